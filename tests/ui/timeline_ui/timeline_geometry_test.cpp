// Geometry, scrolling, construction and the caches of the timeline widget.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>

#include "core/tablet/tablet_bridge.h"
#include "ui/timeline_ui/timeline_fixture.h"

namespace ov::test {
namespace {

// Checks how the timeline widget maps between frames and pixels, scrolls, and reuses what it has
// painted. The offset counts the frames scrolled off to the left, so the first visible frame is
// offset + 1, and sync_range brings it and the scrollbar back in line after the project's range
// changes. The cache tests paint, change the project or the widget, paint again, and then compare
// pixels or image cache keys. They read the widget's underscore members directly, so renaming or
// retyping those affects these tests.
class TimelineGeometry : public TimelineFixture {};

TEST_F(TimelineGeometry, ConstructionMarksNativePenInputAndBridgesTheScrollbar) {
    EXPECT_TRUE(widget->property(NATIVE_TABLET_INPUT_PROPERTY).toBool());
    EXPECT_TRUE(widget->h_scrollbar->property(FORCE_TABLET_BRIDGE_PROPERTY).toBool());
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TabletTracking));
    EXPECT_TRUE(widget->hasMouseTracking());
    EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(widget->h_scrollbar->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(widget->h_scrollbar->orientation(), Qt::Horizontal);
    EXPECT_TRUE(widget->toolTip().contains(QStringLiteral("Ctrl")));
    EXPECT_TRUE(widget->toolTip().contains(QStringLiteral("barrel")));
    // With nothing selected yet, the selection is the current frame, which the fixture sets to 1.
    EXPECT_EQ(widget->selected_frames, (std::set<int>{1}));
    EXPECT_EQ(widget->mode, TimelineMode::idle);
    EXPECT_EQ(widget->cell_width, 28);
}

TEST_F(TimelineGeometry, BandsAndHeightLimitsFollowTheFont) {
    for (int pixels : {8, 13, 24}) {
        SCOPED_TRACE(pixels);
        QFont font = widget->font();
        font.setPixelSize(pixels);
        // The limits are read right after setFont, so the widget has to recompute them on the font
        // change itself.
        widget->setFont(font);
        const int fh = QFontMetrics(font).height();
        const int extent =
            std::max(16, widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget.get()));
        // The expected values repeat the widget's formulas, so both must change together. With a
        // font height of 20 and an extent of 16, the minimum is max(142, 100 + 44 + 16) = 160 and
        // the maximum is max(182, 140 + 54 + 16) = 210. The ruler is then 28 high, the waveform 34
        // and the minimap 13. Small fonts hit the fixed floors instead.
        const int minimum = std::max(142, 5 * fh + 44 + extent);
        EXPECT_EQ(widget->minimumHeight(), minimum);
        EXPECT_EQ(widget->maximumHeight(), std::max(minimum + 22, 7 * fh + 54 + extent));
        widget->resize(WIDTH, minimum);
        const TimelineBands bb = bands();
        EXPECT_EQ(bb.ruler_height, std::max(24, fh + 8));
        EXPECT_EQ(bb.waveform_height, std::max(30, fh + 14));
        EXPECT_EQ(bb.minimap_height, std::max(12, qRound(0.65 * fh)));
        // Within the limits the cells end where the minimap starts.
        EXPECT_EQ(bb.cell_bottom, bb.lower_top());
        EXPECT_GE(bb.cell_bottom, bb.ruler_height + 34);
    }
}

TEST_F(TimelineGeometry, FrameAtAndXForFrame) {
    widget->offset = 10;
    struct Case {
        double x;
        int frame;
    };
    // With an offset of 10 and cells 28 wide, x 0 to just under 28 is frame 11. At x 799 the cell
    // index is 28, which gives frame 39. Positions outside the widget are clamped to the first and
    // last visible frames, so -50 gives 11 and 5000 gives 39.
    const Case cases[] = {{-50, 11}, {0, 11}, {27.9, 11}, {28, 12}, {799, 39}, {5000, 39}};
    for (const Case& c : cases) EXPECT_EQ(widget->frame_at(c.x), c.frame) << c.x;
    EXPECT_EQ(widget->x_for_frame(11), 0);
    // Unlike frame_at, x_for_frame doesn't clamp: frame 5 lies six cells left of frame 11, at
    // -168.
    EXPECT_EQ(widget->x_for_frame(5), -6 * 28);
    // The extra 1 counts the cell cut off at the right edge: 28 whole cells and a partial one make
    // 29.
    EXPECT_EQ(widget->visible_count(), 800 / 28 + 1);
    // Right of the last cell of a short range gives its end.
    project->frame_end = 15;
    widget->sync_range();
    EXPECT_EQ(widget->offset, 0);
    // By pixels alone x 700 would be frame 26, beyond the range that now ends at 15.
    EXPECT_EQ(widget->frame_at(700), 15);
}

TEST_F(TimelineGeometry, ScrollbarFollowsTheRangeAndClampsTheOffset) {
    widget->offset = 500;
    widget->sync_range();
    // The range is 1..120 and 29 cells are visible, so the largest offset is 91, which shows
    // frames 92 to 120. The 500 set above is pulled back to it.
    const int maximum = 120 - 1 - widget->visible_count() + 1;
    EXPECT_EQ(widget->maximum_offset(), maximum);
    EXPECT_EQ(widget->offset, maximum);
    EXPECT_EQ(widget->h_scrollbar->maximum(), maximum);
    EXPECT_EQ(widget->h_scrollbar->value(), maximum);
    EXPECT_EQ(widget->h_scrollbar->pageStep(), widget->visible_count());

    // Ten frames fit into the view, so the maximum stops at 0 instead of turning negative.
    project->frame_end = 10;
    widget->sync_range();
    EXPECT_EQ(widget->h_scrollbar->minimum(), 0);
    EXPECT_EQ(widget->h_scrollbar->maximum(), 0);
    EXPECT_EQ(widget->offset, 0);

    project->frame_end = 120;
    widget->sync_range();
    // The range is widened before this because a scrollbar clamps its value, and with a maximum of
    // 0 the 7 would be lost. From here the link runs the other way: the scrollbar moves the
    // offset.
    widget->h_scrollbar->setValue(7);
    EXPECT_EQ(widget->offset, 7);
}

TEST_F(TimelineGeometry, EnsureFrameVisibleScrollsOnlyWhenNeeded) {
    struct Case {
        int start_offset;
        int frame;
        int offset;
    };
    const int n = widget->visible_count();
    // The view moves just far enough. With n = 29, frame 29 is still visible at offset 0, while
    // frame 30 needs offset 1. A frame to the left becomes the first one shown, so frame 20 gives
    // offset 19. The last frame stops at the maximum, 120 - 29 = 91.
    const Case cases[] = {
        {0, 5, 0}, {0, n, 0}, {0, n + 1, 1}, {30, 20, 19}, {30, 1, 0}, {0, 120, 120 - n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        widget->offset = c.start_offset;
        widget->ensure_frame_visible(c.frame);
        EXPECT_EQ(widget->offset, c.offset);
        EXPECT_EQ(widget->h_scrollbar->value(), c.offset);
    }
}

TEST_F(TimelineGeometry, SetProjectResetsTheViewButKeepsTheRetimeOptions) {
    widget->set_retime_options(true, false);
    widget->offset = 12;
    // The state is given values other than its resting ones, and the paint below fills caches, so
    // the checks after set_project can tell a reset from fields that were never touched.
    widget->_wheel_accumulator = 0.5;
    widget->_last_scrub_frame = 9;
    (void)paint();
    RasterProject other(256, 256, 24);
    other.current_frame = 7;
    widget->set_project(&other);
    EXPECT_EQ(widget->offset, 0);
    EXPECT_EQ(widget->selected_frames, (std::set<int>{7}));
    EXPECT_FALSE(widget->_last_scrub_frame.has_value());
    EXPECT_EQ(widget->_wheel_accumulator, 0.0);
    EXPECT_FALSE(widget->_waveform_cache_key.has_value());
    EXPECT_FALSE(widget->_minimap_cache_key.has_value());
    EXPECT_FALSE(widget->_drawing_frames_cache_valid);
    EXPECT_FALSE(widget->_marker_cache_signature.has_value());
    EXPECT_TRUE(widget->retime_ripple);
    EXPECT_FALSE(widget->retime_snapping);
    // The other project is a local that is destroyed before the widget, so the widget is pointed
    // back at the fixture's project first.
    widget->set_project(project.get());
}

TEST_F(TimelineGeometry, SelectionAndCacheFramesAreShownAsGiven) {
    set_current(4);
    // The duplicate 9 collapses because the selection is a set. An empty selection, as below,
    // falls back to the current frame.
    widget->set_selected_frames({9, 2, 9});
    EXPECT_EQ(widget->selected_frames, (std::set<int>{2, 9}));
    widget->set_selected_frames({});
    EXPECT_EQ(widget->selected_frames, (std::set<int>{4}));
    widget->set_cache_frames({5, 6, 7, 8});
    EXPECT_EQ(widget->cache_frames, (std::set<int>{5, 6, 7, 8}));
}

// Groups the cache tests in their own suite on the same scene, in which layer A has keys at 3, 5
// and 8 with a drawing at 5, and layer B has a key at 10.
class TimelineCaches : public TimelineFixture {};

TEST_F(TimelineCaches, MarkerSetsFollowTheActiveLayerWithoutACall) {
    QImage image = paint();
    EXPECT_EQ(pixel(image, cell_fill_point(3)), QColor(QStringLiteral("#373E44")));
    EXPECT_EQ(pixel(image, cell_fill_point(10)), QColor(QStringLiteral("#343A40")));
    // The project is changed behind the widget's back, so the next paint has to notice by itself
    // that its markers belong to another layer. The fill colours of frames 3 and 10 then swap,
    // because a key on the active layer is filled differently from one on another layer.
    project->active_layer_id = b;
    image = paint();
    EXPECT_EQ(widget->_marker_cache.active_keys, (std::vector<int>{10}));
    EXPECT_EQ(pixel(image, cell_fill_point(10)), QColor(QStringLiteral("#373E44")));
    EXPECT_EQ(pixel(image, cell_fill_point(3)), QColor(QStringLiteral("#343A40")));
    // The drawing frames follow as well: B has none.
    EXPECT_NE(pixel(image, cell_fill_point(5)), QColor(QStringLiteral("#C04040")));
}

TEST_F(TimelineCaches, ReplacedKeySetCountsAsChanged) {
    (void)paint();
    const int revision = project->keys[a]->revision();
    // A new set with the old revision: only its identity tells it apart.
    auto replacement = key_set({4});
    ASSERT_EQ(replacement->revision(), revision);
    // The project held the old set while the new one was built, so the two can't share an address.
    // Frame 3 has no key on any layer afterwards and gets the plain cell colour.
    project->keys[a] = replacement;
    const QImage image = paint();
    EXPECT_EQ(pixel(image, cell_fill_point(4)), QColor(QStringLiteral("#373E44")));
    EXPECT_EQ(pixel(image, cell_fill_point(3)), QColor(QStringLiteral("#292E33")));
}

TEST_F(TimelineCaches, ChangedKeyValueWithTheSameFramesKeepsTheMarkers) {
    project->camera_keys[6] = CameraState();
    (void)paint();
    const auto signature = widget->_marker_cache_signature;
    // Only the camera's values change, while its key stays at frame 6. Markers show where keys
    // are, not what they hold, so the signature must stay the same.
    project->camera_keys[6] = CameraState(40.0, -12.0, 2.0);
    (void)paint();
    EXPECT_EQ(widget->_marker_cache_signature, signature);
}

TEST_F(TimelineCaches, BothBandImagesAreRebuiltAfterAResizeAndAZoom) {
    project->audio_waveform.assign(64, 0.5);
    project->audio_duration_ms = 3000;
    (void)paint();
    qint64 wave = widget->_waveform_cache.cacheKey();
    qint64 mini = widget->_minimap_cache.cacheKey();
    (void)paint();
    // Unchanged keys after a second paint show that the images were reused. Without this check, a
    // widget that rebuilds them on every paint would pass the rest of the test.
    EXPECT_EQ(widget->_waveform_cache.cacheKey(), wave);
    EXPECT_EQ(widget->_minimap_cache.cacheKey(), mini);

    widget->resize(640, widget->height());
    (void)paint();
    EXPECT_NE(widget->_waveform_cache.cacheKey(), wave);
    EXPECT_NE(widget->_minimap_cache.cacheKey(), mini);
    EXPECT_EQ(widget->_waveform_cache.width(), 640);
    EXPECT_EQ(widget->_minimap_cache.width(), 640);
    // The keys are taken again so that the zoom is compared with the resized images and not with
    // the first ones.
    wave = widget->_waveform_cache.cacheKey();
    mini = widget->_minimap_cache.cacheKey();

    // The call has to report a change, or the next paint would have no reason to rebuild. At a
    // width of 640, the visible count drops from 23 cells to 17.
    ASSERT_TRUE(widget->_set_cell_width_anchored(40, 100));
    (void)paint();
    EXPECT_NE(widget->_waveform_cache.cacheKey(), wave);
    EXPECT_NE(widget->_minimap_cache.cacheKey(), mini);
}

TEST_F(TimelineCaches, WaveformImageFollowsThePeakValues) {
    project->audio_waveform.assign(64, 0.5);
    project->audio_duration_ms = 3000;
    (void)paint();
    const qint64 first = widget->_waveform_cache.cacheKey();
    // One peak changes in place while the count and the duration stay the same, so a cache key
    // built from those alone would miss it.
    project->audio_waveform[3] = 0.9;
    (void)paint();
    EXPECT_NE(widget->_waveform_cache.cacheKey(), first);
}

TEST_F(TimelineCaches, MarkFrameDirtyKeepsTheDrawingFramesCurrent) {
    (void)paint();
    ASSERT_TRUE(widget->_drawing_frames_cache_valid);
    project->nonempty.insert(FrameKey{8, a});
    // The project is edited first and the frame is marked afterwards. Marking drops the minimap
    // key and the marker signature, so the next paint rebuilds both.
    widget->mark_frame_dirty(8);
    EXPECT_FALSE(widget->_minimap_cache_key.has_value());
    EXPECT_FALSE(widget->_marker_cache_signature.has_value());
    QImage image = paint();
    EXPECT_EQ(pixel(image, cell_fill_point(8)), QColor(QStringLiteral("#C04040")));
    project->nonempty.erase(FrameKey{5, a});
    widget->mark_frame_dirty(5);
    image = paint();
    EXPECT_EQ(pixel(image, cell_fill_point(5)), QColor(QStringLiteral("#373E44")));
    // The cached frames went from {5} to {5, 8} and then to {8}, so marking handles a drawing that
    // disappears as well as one that is added. Frame 5 keeps its key and falls back to the key
    // colour.
    EXPECT_EQ(widget->_drawing_frames_cache, (std::set<int>{8}));
}

}  // namespace
}  // namespace ov::test

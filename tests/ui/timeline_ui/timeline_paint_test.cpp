// Painting of the timeline widget into images, checked at computed coordinates.

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "ui/timeline_ui/timeline_fixture.h"

namespace ov::test {
namespace {

// Renders the widget into images and compares single pixels with exact colours, at positions
// derived from x_for_frame, cell_width and the band heights. A test sets project and widget
// fields, paints, then samples; an image is a snapshot, so a later change needs another paint. The
// sample points keep clear of marks and outlines drawn over the same cell, and the playhead is
// often moved away for that reason. The waveform tests instead call the waveform painter directly
// on an image of one band.
const QColor KEY_COLOR(QStringLiteral("#C04040"));

class TimelinePaint : public TimelineFixture {};

TEST_F(TimelinePaint, CellColoursFollowTheFirstRowThatHolds) {
    // Layer A: keys 3, 5 (drawing), 8; layer B: key 10. A holds nothing before 3.
    project->nonempty.insert(FrameKey{8, a});
    struct Case {
        const char* name;
        int current;
        int frame;
        QColor fill;
    };
    // The rows run in order of precedence. A drawing keeps its key colour even at the current
    // frame, just lighter, while a key without a drawing gives way to the current-frame fill. Key
    // 10 belongs to the other layer, frame 6 is held by key 5, and frame 2 comes before the first
    // key. The lighter colour passes through rgba() because QColor compares 16-bit channels and a
    // pixel has 8 bits.
    const Case cases[] = {
        {"drawing at the current frame", 5, 5, QColor::fromRgba(KEY_COLOR.lighter(116).rgba())},
        {"drawing", 1, 5, KEY_COLOR},
        {"current frame", 6, 6, QColor(QStringLiteral("#4A555E"))},
        {"current frame on an empty key", 3, 3, QColor(QStringLiteral("#4A555E"))},
        {"empty key of the active layer", 1, 3, QColor(QStringLiteral("#373E44"))},
        {"key of another layer", 1, 10, QColor(QStringLiteral("#343A40"))},
        {"held", 1, 6, QColor(QStringLiteral("#30363B"))},
        {"nothing held", 1, 2, QColor(QStringLiteral("#292E33"))},
    };
    project->nonempty.erase(FrameKey{8, a});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_current(c.current);
        const QImage image = paint();
        EXPECT_EQ(pixel(image, cell_fill_point(c.frame)), c.fill);
    }
}

// The mark on a drawing is nearly black on a light key colour and nearly white on a dark one, so
// that it stays readable. A key without a drawing gets a grey mark.
TEST_F(TimelinePaint, KeyMarksDependOnTheDrawingAndTheKeyColourLightness) {
    struct Case {
        const char* name;
        const char* key_color;
        int frame;
        QColor mark;
    };
    const Case cases[] = {
        {"drawing on a light key colour", "#E0E0E0", 5, QColor(QStringLiteral("#111111"))},
        {"drawing on a dark key colour", "#402020", 5, QColor(QStringLiteral("#F5F7F8"))},
        {"key without a drawing", "#E0E0E0", 3, QColor(QStringLiteral("#8A9399"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->layer(a)->timeline_color = QString::fromLatin1(c.key_color);
        const QImage image = paint();
        const QPointF centre = cell_centre(c.frame);
        // The mark is sampled 12 px below the ruler, at the cell's middle column.
        EXPECT_EQ(pixel(image, QPoint(int(centre.x()), bands().ruler_height + 12)), c.mark);
    }
}

TEST_F(TimelinePaint, InvalidKeyColourPaintsTheDefaultBlue) {
    project->layer(a)->timeline_color = QStringLiteral("not a colour");
    const QImage image = paint();
    const QColor blue(QStringLiteral("#4FC3F7"));
    EXPECT_EQ(pixel(image, cell_fill_point(5)), blue);
    // The minimap marks the drawing key in the same colour.
    const TimelineBands bb = bands();
    const int total = project->frame_end - project->frame_start + 1;
    // The minimap puts the first frame at x 0 and the last at width - 1, so a range of 120 frames
    // has 119 steps, and frame 5 stands 4 / 119 of the way along.
    const int x = qRound((5 - 1) / double(total - 1) * (widget->width() - 1));
    EXPECT_EQ(pixel(image, x, bb.cell_bottom + bb.minimap_height / 2), blue);
}

TEST_F(TimelinePaint, TrackMarkersHaveTheirShapesAndColours) {
    const QString group = project->create_group();
    // The layer has to be in the group for the group's transform keys to concern it.
    project->assign_layers_to_group({a}, group);
    project->camera_keys[6] = CameraState();
    // Drops whatever transform keys the layer had, so that frame 6 holds its only one.
    project->layer_transform_keys[a].clear();
    project->layer_transform_keys[a][6] = LayerTransformState();
    project->group_transform_keys[group][6] = LayerTransformState();
    const QImage image = paint();
    // The three markers have their own places: top centre, bottom centre and the bottom right
    // corner. One cell can therefore carry them together, and the samples below do not meet a
    // neighbour's colour.
    const int x = widget->x_for_frame(6);
    const QRect r(x + 1, bands().ruler_height + 1, widget->cell_width - 2,
                  std::max(12, bands().cell_bottom - bands().ruler_height - 2));
    const int cx = r.center().x();
    EXPECT_EQ(pixel(image, cx, r.top() + 6), QColor(QStringLiteral("#42D4F4")));
    EXPECT_EQ(pixel(image, cx, r.bottom() - 6), QColor(QStringLiteral("#D77BFF")));
    EXPECT_EQ(pixel(image, r.right() - 6, r.bottom() - 7), QColor(QStringLiteral("#65E08A")));
    // The neighbouring cell, without keys, shows none of them.
    const int nx = widget->x_for_frame(7) + (cx - x);
    // Frame 7 is an ordinary held cell, so the same spot shows the held fill.
    EXPECT_EQ(pixel(image, nx, r.top() + 6), QColor(QStringLiteral("#30363B")));
}

TEST_F(TimelinePaint, OutlinesCacheBarsAndHeldLine) {
    widget->cache_frames = {6};
    widget->selected_frames = {7};
    const QImage image = paint();
    const TimelineBands bb = bands();
    const int R = bb.ruler_height;
    const QRect r6(widget->x_for_frame(6) + 1, R + 1, widget->cell_width - 2, bb.cell_bottom - R - 2);
    EXPECT_EQ(pixel(image, r6.left() + 4, r6.bottom() - 2), QColor(QStringLiteral("#49C6A2")));
    // Two rows higher the fill is back, so the two samples enclose the upper edge of the cache
    // bar.
    EXPECT_EQ(pixel(image, r6.left() + 4, r6.bottom() - 4), QColor(QStringLiteral("#30363B")));
    // The selected frame's outline, 2 px wide, fully covers the edge pixel inside r.
    const QRect r7 = r6.translated(widget->cell_width, 0);
    // Taken 10 px below the middle, because frame 7 is held as well and has the dotted line there.
    EXPECT_EQ(pixel(image, r7.left(), r7.center().y() + 10), QColor(QStringLiteral("#66BDE7")));
    // Held frames carry the dotted line across their middle.
    int dots = 0;
    for (int x = r6.left() + 3; x <= r6.right() - 3; ++x) {
        if (pixel(image, x, r6.center().y()) == QColor(QStringLiteral("#788087"))) ++dots;
    }
    // The loop visits r6.width() - 6 columns. More than two hits show that the line exists, and
    // fewer hits than columns show that it has gaps.
    EXPECT_GT(dots, 2);
    EXPECT_LT(dots, r6.width() - 6);
}

TEST_F(TimelinePaint, PlayheadLabelKeepsTwoPixelsFromBothEdges) {
    const QColor yellow(QStringLiteral("#FFD84A"));
    const QColor ruler(QStringLiteral("#656C72"));
    const QFontMetrics metrics(widget->font());
    // The label is the font height plus 6, limited by the ruler height less 5 but at least 18. Its
    // top is at y 2, so the row halfway down lies inside it for any font.
    const int label_height = std::max(18, std::min(bands().ruler_height - 5, metrics.height() + 6));
    const int middle = 2 + label_height / 2;
    {
        SCOPED_TRACE("first cell, narrow cells");
        // At 16 px the label is wider than its cell. Centred on frame 1 it would run past the left
        // edge, so it is pushed right to start at x 2.
        widget->cell_width = 16;
        set_current(1);
        const QImage image = paint();
        EXPECT_EQ(pixel(image, 2, middle), yellow);
        EXPECT_EQ(pixel(image, 1, middle), ruler);
    }
    {
        SCOPED_TRACE("last visible cell");
        widget->cell_width = 28;
        // Twenty whole cells and 22 px of the next one. The middle of cell 21, 14 px in, is still
        // visible, but its label has to be pushed left to end at width - 3.
        widget->resize(28 * 20 + 22, widget->height());
        set_current(21);
        const QImage image = paint();
        const int w = widget->width();
        EXPECT_EQ(pixel(image, w - 3, middle), yellow);
        EXPECT_EQ(pixel(image, w - 2, middle), ruler);
        // The playhead line itself stands at the cell's middle.
        EXPECT_EQ(pixel(image, widget->x_for_frame(21) + 14, bands().ruler_height + 3), yellow);
    }
}

TEST_F(TimelinePaint, PlayheadOutsideTheStripDrawsNoLabelButTheMinimapMarksIt) {
    const QColor yellow(QStringLiteral("#FFD84A"));
    set_current(100);
    const QImage image = paint();
    for (int x = 0; x < widget->width(); ++x) {
        // Row 4 lies within the label's height. The assertion stops at the first yellow column
        // instead of reporting each one.
        ASSERT_NE(pixel(image, x, 4), yellow) << x;
    }
    const TimelineBands bb = bands();
    const int mx = qRound((100 - 1) / 119.0 * (widget->width() - 1));
    EXPECT_EQ(pixel(image, mx, bb.cell_bottom + bb.minimap_height / 2), yellow);
}

TEST_F(TimelinePaint, InEqualToOutMarksBothEdgesOfOneCell) {
    project->playback_start = 5;
    project->playback_end = 5;
    // Keeps the playhead and its label away from the marks.
    set_current(20);
    const QImage image = paint();
    const int left = widget->x_for_frame(5);
    const int right = left + widget->cell_width;
    // Each mark is 2 px wide and straddles its cell edge. With in and out on the same frame, one
    // stands at the left edge and the other at the right edge, so neither hides the other.
    EXPECT_EQ(pixel(image, left, 3), QColor(QStringLiteral("#55C67A")));
    EXPECT_EQ(pixel(image, left - 1, 3), QColor(QStringLiteral("#55C67A")));
    EXPECT_EQ(pixel(image, right, 3), QColor(QStringLiteral("#E4A84D")));
    EXPECT_EQ(pixel(image, right - 1, 3), QColor(QStringLiteral("#E4A84D")));
}

TEST_F(TimelinePaint, PlaybackRangeTintShowsBetweenItsCellsOnly) {
    project->playback_start = 5;
    project->playback_end = 7;
    set_current(20);
    const QImage image = paint();
    // The column between two cells shows what lies under the cells.
    const int row = (bands().ruler_height + bands().cell_bottom) / 2;
    const QColor inside = pixel(image, widget->x_for_frame(6), row);
    const QColor outside = pixel(image, widget->x_for_frame(10), row);
    EXPECT_EQ(outside, QColor(QStringLiteral("#40464B")));
    QColor tinted(QStringLiteral("#40464B"));
    // Blends the tint over the background in a 1 by 1 image with Qt itself, so that its rounding
    // matches and the comparison can be exact.
    QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
    expected.fill(tinted);
    QPainter painter(&expected);
    painter.fillRect(expected.rect(), QColor(60, 96, 74, 34));
    painter.end();
    EXPECT_EQ(inside, pixel(expected, 0, 0));
}

TEST_F(TimelinePaint, ShortRangeLeavesCellsBeyondTheEndUnpainted) {
    project->frame_end = 6;
    project->playback_end = 6;
    widget->sync_range();
    // Six cells fit into the widget, so there is nothing to scroll.
    EXPECT_EQ(widget->maximum_offset(), 0);
    const QImage image = paint();
    EXPECT_EQ(pixel(image, cell_fill_point(6)), QColor(QStringLiteral("#30363B")));
    // Key 5 would hold on through frame 7, but past the end the strip's background shows instead
    // of a held cell.
    EXPECT_EQ(pixel(image, cell_fill_point(7)), QColor(QStringLiteral("#40464B")));
    EXPECT_EQ(pixel(image, cell_fill_point(20)), QColor(QStringLiteral("#40464B")));
}

TEST_F(TimelinePaint, OneFrameRangeMarksTheCurrentFrameAtTheMinimapsLeftEdge) {
    project->frame_start = 1;
    // With one frame the usual minimap formula would divide by total - 1 = 0. The mark is expected
    // at x 0.
    project->frame_end = 1;
    project->playback_end = 1;
    widget->sync_range();
    const QImage image = paint();
    const TimelineBands bb = bands();
    EXPECT_EQ(pixel(image, 0, bb.cell_bottom + bb.minimap_height / 2), QColor(QStringLiteral("#FFD84A")));
}

TEST_F(TimelinePaint, RulerNumbersOnTheStartAndMultiplesOfFive) {
    // A start that is no multiple of 5 and below zero: -7 is numbered as the start, -5 and 0 as
    // multiples. Counting in fives from the start would give -2 and 3 instead.
    project->frame_start = -7;
    project->playback_start = -7;
    project->playback_end = 40;
    set_current(40);
    widget->sync_range();
    const QImage image = paint();
    const QColor ruler(QStringLiteral("#656C72"));
    // Takes any pixel that differs from the ruler colour as part of a number, so the test does not
    // depend on the font. Starting at dx 3 leaves out the in mark at the left edge of frame -7.
    auto has_number = [&](int frame) {
        const int x = widget->x_for_frame(frame);
        for (int y = 2; y < bands().ruler_height - 2; ++y) {
            for (int dx = 3; dx < widget->cell_width - 2; ++dx) {
                if (pixel(image, x + dx, y) != ruler) return true;
            }
        }
        return false;
    };
    for (int frame : {-7, -5, 0, 5, 10}) EXPECT_TRUE(has_number(frame)) << frame;
    for (int frame : {-6, -4, -1, 1, 4, 6}) EXPECT_FALSE(has_number(frame)) << frame;
}

TEST_F(TimelinePaint, RetimeHandlesBoxAndDragPreviews) {
    const QColor green(QStringLiteral("#5ED7A3"));
    widget->selected_frames = {3, 5, 8};
    set_current(20);
    widget->selected_frames = {3, 5, 8};
    QImage image = paint();
    const int R = bands().ruler_height;
    const int left = widget->x_for_frame(3);
    const int right = widget->x_for_frame(8) + widget->cell_width;
    EXPECT_EQ(pixel(image, left, R + 10), green);
    EXPECT_EQ(pixel(image, right, R + 10), green);
    // The handle is wider than a line and reaches at least 2 px outside the selection.
    EXPECT_EQ(pixel(image, left - 2, R + 10), green);

    // The drag state is set by hand instead of through events. Key 5 with a delta of 4 is
    // previewed at frame 9.
    widget->mode = TimelineMode::key_drag;
    widget->press_frame = 5;
    widget->drag_delta = 4;
    image = paint();
    EXPECT_EQ(pixel(image, widget->x_for_frame(9) + 2, R + 20), QColor(QStringLiteral("#48AADB")));

    widget->mode = TimelineMode::retime_right;
    widget->retime_pivot = 3;
    // Preview positions are pivot + (key - pivot) * scale: 3 + 2 * 2 = 7 and 3 + 5 * 2 = 13.
    widget->retime_scale = 2.0;
    image = paint();
    // Key 5 goes to 7 and key 8 to 13.
    EXPECT_EQ(pixel(image, widget->x_for_frame(7) + 3, R + 20), green);
    EXPECT_EQ(pixel(image, widget->x_for_frame(13) + 3, R + 20), green);

    widget->mode = TimelineMode::box_select;
    widget->press_frame = 12;
    // The box runs leftwards from 12 to 10 and must still cover frame 11, so the order of its ends
    // does not matter.
    widget->box_frame = 10;
    image = paint();
    const QColor inside = pixel(image, widget->x_for_frame(11) + 4, R + 5);
    EXPECT_NE(inside, QColor(QStringLiteral("#30363B")));
    EXPECT_EQ(pixel(image, widget->x_for_frame(14) + 4, R + 5), QColor(QStringLiteral("#30363B")));
}

class TimelineWaveform : public TimelineFixture {
protected:
    // A 4 s sound whose only loud peak is the one at 2.0 s.
    void SetUp() override {
        TimelineFixture::SetUp();
        project->audio_path = QStringLiteral("/sounds/beat.wav");
        project->audio_duration_ms = 4000;
        // 400 peaks over 4000 ms are one for each 10 ms, so index 200 lies at 2.0 s.
        project->audio_waveform.assign(400, 0.0);
        project->audio_waveform[200] = 1.0;
    }

    // The image is as high as the band and painted from y 0, so x is the same as on the widget
    // while y counts from the band's top.
    QImage band() {
        const TimelineBands bb = bands();
        QImage image(widget->width(), bb.waveform_height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(QStringLiteral("#24272B")));
        QPainter painter(&image);
        widget->_paint_waveform(painter, 0, bb.waveform_height);
        return image;
    }
};

// At 24 frames a second 2.0 s are 48 frames, and counting from frame 1 that is frame 49.
TEST_F(TimelineWaveform, LoudPeakAtTwoSecondsStandsInFrame49AtTwoZoomLevels) {
    const QColor peak(QStringLiteral("#B9DDE5"));
    for (int cell : {28, 56}) {
        SCOPED_TRACE(cell);
        widget->cell_width = cell;
        widget->offset = 40;
        widget->_sync_scrollbar();
        ASSERT_EQ(widget->offset, 40);
        const QImage image = band();
        // A full peak reaches 0.45 of the band height above the middle; one row further down is
        // still inside it.
        const int top_of_peak = image.height() / 2 - int(0.45 * image.height()) + 1;
        const int x = widget->x_for_frame(49);
        EXPECT_EQ(pixel(image, x, top_of_peak), peak);
        // A peak of 10 ms covers 0.24 of a frame, about 6.7 px at 28 px and 13.4 px at 56 px. A
        // fifth of the cell is inside it and half the cell is past it.
        EXPECT_EQ(pixel(image, x + cell / 5, top_of_peak), peak);
        EXPECT_NE(pixel(image, x - 1, top_of_peak), peak);
        EXPECT_NE(pixel(image, x + cell / 2, top_of_peak), peak);
    }
}

TEST_F(TimelineWaveform, NoSoundShowsTheHintOnItsOwnGrey) {
    project->audio_path.clear();
    project->audio_waveform.clear();
    project->audio_duration_ms = 0;
    const QImage image = band();
    // Sampled near the right edge, away from the hint text.
    EXPECT_EQ(pixel(image, image.width() - 5, image.height() / 2), QColor(QStringLiteral("#555C62")));
    bool text = false;
    for (int x = 8; x < 60 && !text; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // One pixel that differs from the grey is enough to show text, whatever the font.
            if (pixel(image, x, y) != QColor(QStringLiteral("#555C62"))) text = true;
        }
    }
    EXPECT_TRUE(text);
}

TEST_F(TimelineWaveform, ColumnsPastTheSoundsEndDrawNoLine) {
    project->audio_waveform.assign(400, 1.0);
    project->audio_duration_ms = 1000;  // 24 frames
    // All peaks are loud, so a missing line can come from the duration alone. Frame 24 lies in the
    // last part of the sound and frame 26 after its end.
    const QImage image = band();
    const int row = image.height() / 2;
    EXPECT_EQ(pixel(image, widget->x_for_frame(24) + 5, row), QColor(QStringLiteral("#B9DDE5")));
    EXPECT_EQ(pixel(image, widget->x_for_frame(26) + 5, row), QColor(QStringLiteral("#50575D")));
}

TEST_F(TimelineWaveform, NeverShownWidgetPaintsTheSelfTestBand) {
    // An image of fixed size, independent of the widget's own band.
    QImage image(640, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#24272B")));
    QPainter painter(&image);
    widget->_paint_waveform(painter, 0, 44);
    painter.end();
    EXPECT_FALSE(widget->isVisible());
    // The last column shows the background of a band with sound, not the colour filled in
    // beforehand. The loud peak at 2.0 s does not reach this point.
    EXPECT_EQ(pixel(image, image.width() - 1, 2), QColor(QStringLiteral("#50575D")));
}

}  // namespace
}  // namespace ov::test

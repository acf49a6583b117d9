// The workspace window's floating tool windows: their set-up, the panels'
// connections, the show functions and what the mixer and the ghosting panel
// show when opened, with a given 700 x 500 screen area.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QMetaMethod>
#include <QTimer>
#include <QSlider>
#include <QSpinBox>

#include "core/canvas/raster_canvas.h"
#include "core/runtime_health/settings_store.h"
#include "ui/asset_library_panel/pose_shape_library_panel.h"
#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/creative_panels/color_mixer_panel.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/creative_panels/floating_color_panel.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/design_studio_panel/design_studio_panel.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/toolbar/ghosting_panel.h"

namespace ov::test {
namespace {

// Tests the tool windows that a main window builds hidden and opens on request, along with the
// panels inside them. The fixture first gives the floating windows one fixed screen area, so their
// placement does not depend on the monitors of the machine. Tests then open a window through its
// show function or emit a panel's signal in place of a user, and read the outcome from the canvas,
// the panel's widgets or the window. Stored settings take part too, because a window's saved
// geometry is looked up by key when it is shown.
const QRect INSET(6, 6, 688, 488);

class ToolWindowsTest : public MainWindowTest {
protected:
    // Use this instead of window() in tests that show a tool window: the screen area has to be
    // replaced before the first show, when the position is worked out. The replacement ignores
    // which widget asks and always reports a screen.
    MainWindow& built() {
        MainWindow& w = window();
        for (FloatingToolWindow* dock : w.findChildren<FloatingToolWindow*>())
            dock->set_screen_area([](const QWidget&) { return std::optional<QRect>(QRect(0, 0, 700, 500)); });
        return w;
    }
};

TEST_F(ToolWindowsTest, WindowsAreBuiltHiddenWithTheirTitlesNamesSizesAndKeys) {
    MainWindow& w = built();
    // Each row pairs a window with the panel it must contain. The keys do not all follow one
    // pattern: some end in a layout tag such as compact-v3 after the word geometry, so they cannot
    // be derived from the window's name alone.
    const struct {
        FloatingToolWindow* dock;
        QWidget* panel;
        const char* title;
        const char* name;
        QSize size;
        QSize minimum;
        const char* key;
    } cases[] = {
        {w.colour_dock, w.colour_panel, "Colour and Auto Colour", "ProfessionalColourWindow", {390, 700}, {280, 340},
         "floatingWindows/ProfessionalColourWindow/geometry"},
        {w.floating_color_dock, w.floating_color_panel, "Color Wheel", "FloatingColorWheelWindow", {238, 330},
         {210, 260}, "floatingWindows/FloatingColorWheelWindow/geometry/compact-color-v1"},
        {w.floating_brush_dock, w.floating_brush_panel, "Brush Studio", "FloatingBrushStudioWindow", {258, 330},
         {210, 210}, "floatingWindows/FloatingBrushStudioWindow/geometry/compact-v3"},
        {w.color_mixer_dock, w.color_mixer_panel, "Color Mixer", "FloatingColorMixerWindow", {330, 310}, {250, 220},
         "floatingWindows/FloatingColorMixerWindow/geometry"},
        {w.ghosting_dock, w.ghosting_panel, "Ghosting / Onion Skin", "FloatingGhostingWindow", {320, 430}, {250, 300},
         "floatingWindows/FloatingGhostingWindow/geometry"},
        {w.pose_shape_dock, w.pose_shape_panel, "Pose & Shape Library", "PoseShapeLibraryWindow", {430, 650},
         {270, 320}, "floatingWindows/PoseShapeLibraryWindow/geometry"},
        {w.design_studio_dock, w.design_studio_panel, "Poster and Motion Design Studio",
         "PosterMotionDesignStudioWindow", {390, 760}, {320, 430},
         "floatingWindows/PosterMotionDesignStudioWindow/geometry/design-studio-v1"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.dock, nullptr) << c.name;
        ASSERT_NE(c.panel, nullptr) << c.name;
        EXPECT_EQ(c.dock->windowTitle(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(c.dock->objectName(), QString::fromLatin1(c.name)) << c.name;
        // The sizes are read before the first show. That is why the colour window can still be 390
        // x 700 here although the test's screen area is only 500 high.
        EXPECT_EQ(c.dock->size(), c.size) << c.name;
        EXPECT_EQ(c.dock->minimumSize(), c.minimum) << c.name;
        // Saved positions are found through this key, so changing it makes a window forget where
        // the user left it.
        EXPECT_EQ(c.dock->geometry_key(), QString::fromLatin1(c.key)) << c.name;
        EXPECT_EQ(c.dock->content(), c.panel) << c.name;
        // Having the main window as parent ties each tool window's lifetime to it and is also what
        // lets the fixture find them all with findChildren.
        EXPECT_EQ(c.dock->parentWidget(), &w) << c.name;
        EXPECT_FALSE(c.dock->isVisible()) << c.name;
    }
}

// One receiver on each panel signal the builders connect.
TEST_F(ToolWindowsTest, EveryPanelSignalIsConnectedOnce) {
    MainWindow& w = built();
    // The signals are given as member pointers, so a renamed or removed signal stops the test from
    // compiling instead of passing unnoticed. The name is only a label for failures; the wheel's
    // swap_requested carries a prefix because the colour panel has a signal of the same name. A
    // newly connected panel signal needs its own row to be covered.
    const struct {
        const char* name;
        QObject* emitter;
        QMetaMethod signal;
    } cases[] = {
        {"values_changed", w.colour_panel, QMetaMethod::fromSignal(&ColourAdjustmentsPanel::values_changed)},
        {"edit_started", w.colour_panel, QMetaMethod::fromSignal(&ColourAdjustmentsPanel::edit_started)},
        {"edit_finished", w.colour_panel, QMetaMethod::fromSignal(&ColourAdjustmentsPanel::edit_finished)},
        {"auto_requested", w.colour_panel, QMetaMethod::fromSignal(&ColourAdjustmentsPanel::auto_requested)},
        {"reset_requested", w.colour_panel, QMetaMethod::fromSignal(&ColourAdjustmentsPanel::reset_requested)},
        {"primary_requested", w.colour_panel, QMetaMethod::fromSignal(&ColourAdjustmentsPanel::primary_requested)},
        {"secondary_requested", w.colour_panel,
         QMetaMethod::fromSignal(&ColourAdjustmentsPanel::secondary_requested)},
        {"swap_requested", w.colour_panel, QMetaMethod::fromSignal(&ColourAdjustmentsPanel::swap_requested)},
        {"default_colors_requested", w.colour_panel,
         QMetaMethod::fromSignal(&ColourAdjustmentsPanel::default_colors_requested)},
        {"primary_changed", w.floating_color_panel, QMetaMethod::fromSignal(&FloatingColorPanel::primary_changed)},
        {"secondary_changed", w.floating_color_panel,
         QMetaMethod::fromSignal(&FloatingColorPanel::secondary_changed)},
        {"wheel swap_requested", w.floating_color_panel, QMetaMethod::fromSignal(&FloatingColorPanel::swap_requested)},
        {"project_palette_changed", w.floating_color_panel,
         QMetaMethod::fromSignal(&FloatingColorPanel::project_palette_changed)},
        {"mixer_requested", w.floating_color_panel, QMetaMethod::fromSignal(&FloatingColorPanel::mixer_requested)},
        {"preset_requested", w.floating_brush_panel, QMetaMethod::fromSignal(&FloatingBrushPanel::preset_requested)},
        {"size_requested", w.floating_brush_panel, QMetaMethod::fromSignal(&FloatingBrushPanel::size_requested)},
        {"brush_opacity_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::brush_opacity_requested)},
        {"pressure_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::pressure_requested)},
        {"pressure_dynamics_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::pressure_dynamics_requested)},
        {"stroke_taper_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::stroke_taper_requested)},
        {"dynamics_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::dynamics_requested)},
        {"advanced_dynamics_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::advanced_dynamics_requested)},
        {"custom_stamp_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::custom_stamp_requested)},
        {"stamp_recolor_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::stamp_recolor_requested)},
        {"custom_texture_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::custom_texture_requested)},
        {"custom_texture_clear_requested", w.floating_brush_panel,
         QMetaMethod::fromSignal(&FloatingBrushPanel::custom_texture_clear_requested)},
        {"mixed_color_requested", w.color_mixer_panel,
         QMetaMethod::fromSignal(&ColorMixerPanel::mixed_color_requested)},
        {"mixer_brush_requested", w.color_mixer_panel,
         QMetaMethod::fromSignal(&ColorMixerPanel::mixer_brush_requested)},
        {"config_requested", w.ghosting_panel, QMetaMethod::fromSignal(&GhostingPanel::config_requested)},
        {"enabled_requested", w.ghosting_panel, QMetaMethod::fromSignal(&GhostingPanel::enabled_requested)},
        {"template_requested", w.design_studio_panel, QMetaMethod::fromSignal(&DesignStudioPanel::template_requested)},
        {"blank_design_requested", w.design_studio_panel,
         QMetaMethod::fromSignal(&DesignStudioPanel::blank_design_requested)},
        {"element_requested", w.design_studio_panel, QMetaMethod::fromSignal(&DesignStudioPanel::element_requested)},
        {"text_style_requested", w.design_studio_panel,
         QMetaMethod::fromSignal(&DesignStudioPanel::text_style_requested)},
        {"text_color_requested", w.design_studio_panel,
         QMetaMethod::fromSignal(&DesignStudioPanel::text_color_requested)},
        {"background_requested", w.design_studio_panel,
         QMetaMethod::fromSignal(&DesignStudioPanel::background_requested)},
        {"motion_requested", w.design_studio_panel, QMetaMethod::fromSignal(&DesignStudioPanel::motion_requested)},
        {"align_requested", w.design_studio_panel, QMetaMethod::fromSignal(&DesignStudioPanel::align_requested)},
        {"distribute_requested", w.design_studio_panel,
         QMetaMethod::fromSignal(&DesignStudioPanel::distribute_requested)},
        {"palette_requested", w.design_studio_panel, QMetaMethod::fromSignal(&DesignStudioPanel::palette_requested)},
        {"save_template_requested", w.design_studio_panel,
         QMetaMethod::fromSignal(&DesignStudioPanel::save_template_requested)},
        {"open_template_requested", w.design_studio_panel,
         QMetaMethod::fromSignal(&DesignStudioPanel::open_template_requested)},
        {"import_requested", w.pose_shape_panel, QMetaMethod::fromSignal(&PoseShapeLibraryPanel::import_requested)},
        {"export_requested", w.pose_shape_panel, QMetaMethod::fromSignal(&PoseShapeLibraryPanel::export_requested)},
        {"save_pose_requested", w.pose_shape_panel,
         QMetaMethod::fromSignal(&PoseShapeLibraryPanel::save_pose_requested)},
        {"save_shape_requested", w.pose_shape_panel,
         QMetaMethod::fromSignal(&PoseShapeLibraryPanel::save_shape_requested)},
        {"apply_pose_requested", w.pose_shape_panel,
         QMetaMethod::fromSignal(&PoseShapeLibraryPanel::apply_pose_requested)},
        {"apply_shape_requested", w.pose_shape_panel,
         QMetaMethod::fromSignal(&PoseShapeLibraryPanel::apply_shape_requested)},
        {"import_images_requested", w.pose_shape_panel,
         QMetaMethod::fromSignal(&PoseShapeLibraryPanel::import_images_requested)},
    };
    // Zero would mean a control that does nothing, and two a handler that runs twice for one
    // action, so only exactly one receiver passes.
    for (const auto& c : cases) EXPECT_EQ(ReceiverCount::of(c.emitter, c.signal), 1) << c.name;
}

TEST_F(ToolWindowsTest, ColourPanelsSetTheCanvasColour) {
    MainWindow& w = built();
    // Qt signals are public members, so the test can emit them itself and exercise the connection
    // without operating the panel.
    Q_EMIT w.floating_color_panel->primary_changed(QColor(QStringLiteral("#204060")));
    // Comparing the rgb values looks only at the 8-bit channels. QColor's own equality also
    // compares how the colour is stored, which could differ for the same visible colour.
    EXPECT_EQ(w.canvas->color().rgb(), QColor(QStringLiteral("#204060")).rgb());
    Q_EMIT w.color_mixer_panel->mixed_color_requested(QColor(QStringLiteral("#604020")));
    EXPECT_EQ(w.canvas->color().rgb(), QColor(QStringLiteral("#604020")).rgb());
}

TEST_F(ToolWindowsTest, MixerShowsTheCurrentColoursWhenOpened) {
    MainWindow& w = built();
    // The two colours come from different places: the primary one from the canvas, the secondary
    // one from the window's own member. Distinct values would reveal a mix-up.
    w.canvas->set_color(QColor(QStringLiteral("#123456")));
    w.secondary_color = QColor(QStringLiteral("#ABCDEF"));
    w._show_color_mixer();
    EXPECT_TRUE(w.color_mixer_dock->isVisible());
    EXPECT_EQ(w.color_mixer_panel->primary_color().rgb(), QColor(QStringLiteral("#123456")).rgb());
    EXPECT_EQ(w.color_mixer_panel->secondary_color(), QColor(QStringLiteral("#ABCDEF")));
    // Hidden again so that the later visibility check proves the wheel's signal opened the mixer.
    w.color_mixer_dock->hide();

    // The wheel's mixer button opens it the same way, with the newer colour.
    w.canvas->set_color(QColor(QStringLiteral("#654321")));
    Q_EMIT w.floating_color_panel->mixer_requested();
    EXPECT_TRUE(w.color_mixer_dock->isVisible());
    EXPECT_EQ(w.color_mixer_panel->primary_color().rgb(), QColor(QStringLiteral("#654321")).rgb());
}

TEST_F(ToolWindowsTest, GhostingPanelShowsTheCanvasOnionState) {
    MainWindow& w = built();
    RasterCanvas& c = *w.canvas;
    // The values differ between the previous and the next side, and the two side switches are
    // opposite, so a sync that swapped the sides would be caught.
    c.onion_enabled = false;
    c.onion_pre = 3;
    c.onion_post = 2;
    c.onion_pre_opacity = 0.35;
    c.onion_post_opacity = 0.625;
    c.onion_pre_tint = QStringLiteral("#808080");
    c.onion_post_tint = QStringLiteral("#4A8FE7");
    c.onion_mode = QStringLiteral("line");
    c.onion_previous_enabled = false;
    c.onion_next_enabled = true;
    w._show_ghosting_tools();
    GhostingPanel& p = *w.ghosting_panel;
    EXPECT_TRUE(w.ghosting_dock->isVisible());
    EXPECT_FALSE(p.enabled_check->isChecked());
    EXPECT_EQ(p.pre_spin->value(), 3);
    EXPECT_EQ(p.post_spin->value(), 2);
    EXPECT_EQ(p.pre_opacity->value(), 35);
    // The opacity of 0.625 is 62.5 percent, and the slider has to show 62. Rounding halves upwards
    // would give 63.
    EXPECT_EQ(p.post_opacity->value(), 62);
    // A tint that matches none of the named entries is listed as Custom with its value, whereas
    // the colour used for the next side is recognised and shown by its name, Blue.
    EXPECT_EQ(p.pre_tint->currentText(), QStringLiteral("Custom #808080"));
    EXPECT_EQ(p.post_tint->currentText(), QStringLiteral("Blue"));
    EXPECT_EQ(p.onion_mode->currentText(), QStringLiteral("Line-only ghost"));
    EXPECT_FALSE(p.previous_enabled->isChecked());
    EXPECT_TRUE(p.next_enabled->isChecked());

    c.onion_mode = QStringLiteral("FILLED");
    // The window is already open, so this calls the sync directly. The upper-case mode still has
    // to select the filled entry, which shows that letter case is ignored.
    w._sync_ghosting_panel();
    EXPECT_EQ(p.onion_mode->currentText(), QStringLiteral("Filled ghost"));
}

TEST_F(ToolWindowsTest, ShowFunctionsOpenTheirWindowsInsideTheScreenArea) {
    // Stored far away on a monitor that is gone.
    {
        FloatingToolWindow probe(QStringLiteral("probe"), nullptr, QStringLiteral("FloatingBrushStudioWindow"));
        // The position lies far outside the 700 x 500 area. The stored key below has to be the one
        // the brush window uses, otherwise the window would open at a default place and the test
        // would not exercise the correction.
        probe.setGeometry(5000, 4000, 258, 330);
        open_settings_store()->setValue(
            QStringLiteral("floatingWindows/FloatingBrushStudioWindow/geometry/compact-v3"), probe.saveGeometry());
    }
    // Comes after the geometry has been stored, so the brush window finds the distant position
    // when it is first shown.
    MainWindow& w = built();
    // Saved behind the panel's back: showing the library reloads it.
    w.pose_shape_panel->store.save_pose(QStringLiteral("Wave"), QStringLiteral("layer"), Json::object());
    // Pairs each show function with the member holding its window, as pointers to members, so one
    // loop can call and check all seven.
    const struct {
        const char* name;
        void (MainWindow::*show)();
        FloatingToolWindow* MainWindow::*dock;
    } cases[] = {
        {"colour adjustments", &MainWindow::_show_colour_adjustments, &MainWindow::colour_dock},
        {"colour wheel", &MainWindow::_show_color_wheel, &MainWindow::floating_color_dock},
        {"brush studio", &MainWindow::_show_brush_studio, &MainWindow::floating_brush_dock},
        {"mixer", &MainWindow::_show_color_mixer, &MainWindow::color_mixer_dock},
        {"ghosting", &MainWindow::_show_ghosting_tools, &MainWindow::ghosting_dock},
        {"design studio", &MainWindow::_show_design_studio, &MainWindow::design_studio_dock},
        {"library", &MainWindow::_show_pose_shape_library, &MainWindow::pose_shape_dock},
    };
    for (const auto& c : cases) {
        (w.*c.show)();
        FloatingToolWindow* dock = w.*c.dock;
        // Lets events queued by the show run before the geometry is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dock->isVisible()) << c.name;
        // INSET is the screen area less a margin of 6 on each side: 700 - 12 = 688 wide and 500 -
        // 12 = 488 high. A window whose normal size is taller, such as the design studio at 760,
        // therefore has to be shrunk as well as moved.
        EXPECT_TRUE(INSET.contains(dock->geometry())) << c.name;
        // Expected for every window, although this test stored a geometry for the brush studio
        // alone.
        EXPECT_TRUE(dock->geometry_restored()) << c.name;
        dock->hide();
    }
    PoseShapeLibraryPanel& library = *w.pose_shape_panel;
    // Equal signatures mean the panel has taken in the store's present content, including the pose
    // saved after the panel was built.
    EXPECT_EQ(library.last_signature, library.signature());
    // The gallery is filled in batches driven by a timer. Stopping the timer and adding each batch
    // by hand avoids waiting for it; the loop ends when add_batch leaves the timer stopped.
    while (library.batch_timer->isActive()) {
        library.batch_timer->stop();
        library.add_batch();
    }
    // An assertion rather than an expectation, because the next line reads the first item and
    // needs it to exist.
    ASSERT_EQ(library.gallery->count(), 1);
    EXPECT_EQ(library.gallery->item(0)->text(), QStringLiteral("Wave"));
}

TEST_F(ToolWindowsTest, ClosingAndReopeningKeepsThePanelState) {
    MainWindow& w = built();
    w._show_ghosting_tools();
    w.ghosting_panel->pre_spin->setValue(4);
    EXPECT_TRUE(w.ghosting_dock->close());
    EXPECT_FALSE(w.ghosting_dock->isVisible());
    // Gives any work queued by the close a chance to run before the panel is checked, so a panel
    // that did not survive closing would be noticed.
    QCoreApplication::processEvents();
    ASSERT_NE(w.ghosting_panel, nullptr);
    // Opened through the tool window itself, because _show_ghosting_tools would first copy the
    // canvas's state into the panel. The 4 found below must therefore have stayed in the spin box.
    w.ghosting_dock->show_panel();
    EXPECT_EQ(w.ghosting_dock->content(), w.ghosting_panel);
    EXPECT_EQ(w.ghosting_panel->pre_spin->value(), 4);
}

TEST_F(ToolWindowsTest, AnimationControlsShowTheirWindow) {
    MainWindow& w = built();
    // This window is not among the rows of the tables above, so its existence, its hidden start
    // and its show function are checked here.
    ASSERT_NE(w.animation_dock, nullptr);
    EXPECT_FALSE(w.animation_dock->isVisible());
    w._show_animation_controls();
    EXPECT_TRUE(w.animation_dock->isVisible());
}

}  // namespace
}  // namespace ov::test

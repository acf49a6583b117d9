// The window's application-wide event filter, its status routine and the
// synchronisation of the views and tool widgets with the scene and canvas.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/localization/localization.h"
#include "core/numeric.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// ---- Tool family ---------------------------------------------------------------

struct FamilyCase {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* tool_mode;
    const char* preset;
    const char* family;
};

// The rows in draw mode vary the preset; an unknown preset falls back to Brush. The other rows
// vary the mode and pair it with a preset that would give a different family in draw mode.
// Eyedropper with Hard Eraser, for example, has to give Eyedropper and not Eraser Hard, which
// shows that the preset is not consulted there.
const FamilyCase FAMILY_CASES[] = {
    {"PencilCategory", "draw", "Sketch Pencil", "Pencil"},
    {"SmudgeBlends", "draw", "Smudge Blender", "Blend"},
    {"HardEraser", "draw", "Hard Eraser", "Eraser Hard"},
    {"SoftEraser", "draw", "Soft Eraser", "Eraser Soft"},
    {"RoundBrush", "draw", "Round Brush", "Brush"},
    {"UnknownPresetIsBrush", "draw", "No Such Preset", "Brush"},
    {"MoveIsHand", "move", "Sketch Pencil", "Hand"},
    {"Eyedropper", "eyedropper", "Hard Eraser", "Eyedropper"},
    {"WarpIsTransform", "warp", "Sketch Pencil", "Transform"},
    {"Transform", "transform", "Smudge Blender", "Transform"},
    {"PenCurve", "pen_curve", "Round Brush", "Pen Curve"},
    {"Polyline", "polyline", "Round Brush", "Polyline"},
    {"RectangleSelect", "select_rect", "Sketch Pencil", "Select"},
    {"LassoSelect", "select_lasso", "Sketch Pencil", "Select"},
    {"Shape", "shape", "Hard Eraser", "Shape"},
    {"Fill", "fill", "Sketch Pencil", "Fill"},
    {"Text", "text", "Sketch Pencil", "Text"},
    {"Gradient", "gradient", "Sketch Pencil", "Gradient"},
    {"GuideEdit", "guide_edit", "Sketch Pencil", "Guides"},
};

class ToolFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

// Compares family names as plain strings. The same names serve as keys of the rail buttons and
// header actions in the tests further down, so a renamed family affects those lookups as well.
TEST_P(ToolFamilyTest, ToolModeDecidesBeforePreset) {
    const FamilyCase& c = GetParam();
    EXPECT_EQ(tool_family_for(QString::fromLatin1(c.tool_mode), QString::fromLatin1(c.preset)),
              QString::fromLatin1(c.family));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolFamilyTest, ::testing::ValuesIn(FAMILY_CASES),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.name; });

TEST(ToolFamilyNames, BlendWordsInPresetNames) {
    // "Mixer" and "Blender" anywhere in the name count, whatever the category.
    EXPECT_EQ(tool_family_for(QStringLiteral("draw"), QStringLiteral("Paint Mixer Test")), QStringLiteral("Blend"));
    // The name starts with Soft, yet the result has to be Blend and not Eraser Soft.
    EXPECT_EQ(tool_family_for(QStringLiteral("draw"), QStringLiteral("Soft Colour Blender")), QStringLiteral("Blend"));
}

// ---- _sync_tools over the rail, the panel and the header widgets ------------------

class SyncToolsTest : public MainWindowTest {
protected:
    // Header widgets as the header strip would make them; the window owns them.
    void add_header_widgets() {
        MainWindow& w = window();
        // Only some of the families get a header action, so the sync also has to cope with a
        // family that is on the rail but absent from this map.
        for (const char* family : {"Pencil", "Brush", "Blend", "Eraser Hard", "Transform", "Hand"}) {
            auto* action = new QAction(QString::fromLatin1(family), &w);
            action->setCheckable(true);
            w.header_tool_actions[QString::fromLatin1(family)] = action;
        }
        w.header_brush_combo = new QComboBox(&w);
        w.header_brush_combo->addItems({QStringLiteral("Round Brush"), QStringLiteral("Sketch Pencil"),
                                        QStringLiteral("Smudge Blender"), QStringLiteral("Hard Eraser")});
        w.header_size_spin = new QDoubleSpinBox(&w);
        // A QDoubleSpinBox stops at 99.99 by default. A larger brush size would be clipped without
        // this range, and the comparison with the canvas would fail.
        w.header_size_spin->setRange(0, 1000);
        w.header_opacity_spin = new QSpinBox(&w);
        w.header_opacity_spin->setRange(0, 100);
        w.header_tolerance_spin = new QSpinBox(&w);
        w.header_tolerance_spin->setRange(0, 100);
        w.transparent_action = new QAction(QStringLiteral("Transparent"), &w);
        w.transparent_action->setCheckable(true);
    }

    // Collects the families whose rail button is checked. Comparing the whole list with a single
    // entry proves two things at once: the right button is on and no other tool button stayed on.
    QStringList checked_rail_buttons() {
        QStringList out;
        for (const auto& [family, button] : window().left_tools->buttons) {
            // Guides follows the canvas's guides_enabled flag and can be on beside a tool, so it
            // is left out here and checked separately where it matters.
            if (button->isChecked() && family != QLatin1String("Guides")) out.append(family);
        }
        return out;
    }
};

TEST_F(SyncToolsTest, RailPanelAndHeaderFollowTheCanvasSilently) {
    add_header_widgets();
    MainWindow& w = window();
    RasterCanvas& canvas = *w.canvas;

    // The spies record every change signal sent by the widgets from here on. A sync that set a
    // widget without blocking its signals would show up as a count above zero.
    QSignalSpy combo_spy(w.header_brush_combo, &QComboBox::currentIndexChanged);
    QSignalSpy size_spy(w.header_size_spin, &QDoubleSpinBox::valueChanged);
    QSignalSpy opacity_spy(w.header_opacity_spin, &QSpinBox::valueChanged);
    QSignalSpy tolerance_spy(w.header_tolerance_spin, &QSpinBox::valueChanged);
    QSignalSpy transparent_spy(w.transparent_action, &QAction::toggled);
    QSignalSpy panel_preset_spy(w.properties->preset_combo, &QComboBox::currentIndexChanged);
    QSignalSpy pencil_spy(w.header_tool_actions.at(QStringLiteral("Pencil")), &QAction::toggled);

    canvas.set_tool_mode(QStringLiteral("draw"));
    canvas.set_preset(QStringLiteral("Sketch Pencil"));
    canvas.guides_enabled = true;
    {
        // With its signals blocked, the slider takes the value without running the handlers
        // connected to it. The header's tolerance box therefore has to get 37 from the sync.
        const QSignalBlocker blocker(w.properties->colordrop_threshold);
        w.properties->colordrop_threshold->setValue(37);
    }
    w.project->transparent_background = true;
    // Changing the mode and preset above may already have moved these two combos. Clearing their
    // spies limits the final counts to what _sync_tools does.
    combo_spy.clear();
    panel_preset_spy.clear();
    w._sync_tools();

    EXPECT_EQ(checked_rail_buttons(), QStringList{QStringLiteral("Pencil")});
    EXPECT_TRUE((*w.left_tools->buttons.find(QStringLiteral("Guides")))->isChecked());
    for (const auto& [family, action] : w.header_tool_actions) {
        EXPECT_EQ(action->isChecked(), family == QLatin1String("Pencil")) << family.toStdString();
    }
    EXPECT_EQ(w.header_brush_combo->currentText(), QStringLiteral("Sketch Pencil"));
    EXPECT_EQ(combo_source_text(w.properties->preset_combo), QStringLiteral("Sketch Pencil"));
    EXPECT_DOUBLE_EQ(w.header_size_spin->value(), canvas.brush.size());
    // The canvas keeps opacity as a fraction and the header shows whole percent, with halves going
    // to the even neighbour: 0.625 gives 62.5 and is shown as 62.
    EXPECT_EQ(w.header_opacity_spin->value(), round_half_even(canvas.brush.brush_opacity() * 100.0));
    EXPECT_EQ(w.header_tolerance_spin->value(), 37);
    EXPECT_TRUE(w.transparent_action->isChecked());

    // Bringing widgets in line never runs their change handlers.
    EXPECT_EQ(combo_spy.count(), 0);
    EXPECT_EQ(panel_preset_spy.count(), 0);
    EXPECT_EQ(size_spy.count(), 0);
    EXPECT_EQ(opacity_spy.count(), 0);
    EXPECT_EQ(tolerance_spy.count(), 0);
    EXPECT_EQ(transparent_spy.count(), 0);
    EXPECT_EQ(pencil_spy.count(), 0);
}

TEST_F(SyncToolsTest, ToolModeOverridesThePresetOnRailAndHeader) {
    add_header_widgets();
    MainWindow& w = window();
    w.canvas->set_preset(QStringLiteral("Hard Eraser"));
    w._sync_tools();
    // Starting from a checked Eraser Hard button makes the next sync do two jobs: check Transform
    // and clear the button that was on before.
    EXPECT_EQ(checked_rail_buttons(), QStringList{QStringLiteral("Eraser Hard")});

    w.canvas->set_tool_mode(QStringLiteral("transform"));
    w._sync_tools();
    EXPECT_EQ(checked_rail_buttons(), QStringList{QStringLiteral("Transform")});
    EXPECT_TRUE(w.header_tool_actions.at(QStringLiteral("Transform"))->isChecked());
    EXPECT_FALSE(w.header_tool_actions.at(QStringLiteral("Eraser Hard"))->isChecked());
    // The preset combo still shows the canvas's preset.
    EXPECT_EQ(w.header_brush_combo->currentText(), QStringLiteral("Hard Eraser"));
}

TEST_F(SyncToolsTest, MissingHeaderWidgetsAreSkipped) {
    MainWindow& w = window();
    // As while the window is still being built: no header strip members yet.
    w.header_brush_combo = nullptr;
    w.header_tool_actions.clear();
    w.canvas->set_preset(QStringLiteral("Smudge Blender"));
    w._sync_tools();
    // The rail still has to follow the preset. This would fail if the missing combo made the sync
    // stop early.
    EXPECT_EQ(checked_rail_buttons(), QStringList{QStringLiteral("Blend")});
}

// ---- _status and _sync_all -----------------------------------------------------

using StatusTest = MainWindowTest;

TEST_F(StatusTest, PostsToTheHiddenBarAndRefreshesTheTitle) {
    MainWindow& w = window();
    w._status_bar->show();
    // Writing the flag directly does not rebuild the title, so the star is still absent in the
    // check below and can only appear through _status.
    w.project->modified = true;
    ASSERT_FALSE(w.windowTitle().contains(QStringLiteral(" *")));

    w._status(QStringLiteral("Stroke committed"));

    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Untitled *")));
    EXPECT_EQ(w._status_bar->currentMessage(), QStringLiteral("Stroke committed"));
    EXPECT_FALSE(w._status_bar->isVisible());
}

using SyncAllTest = MainWindowTest;

// The sync runs in both directions. Brush settings go from the panel to the canvas, while the
// transparent background and the selected frames go from the scene and the timeline engine to the
// widgets.
TEST_F(SyncAllTest, PanelValuesReachTheCanvasAndSceneValuesReachThePanel) {
    MainWindow& w = window();
    PropertiesPanel& p = *w.properties;
    {
        // Without the blockers the change handlers could pass these values on at once, and the
        // test could succeed even if _sync_all did nothing.
        const QSignalBlocker b1(p.pressure_curve), b2(p.brush_opacity), b3(p.pressure_smoothing);
        p.pressure_curve->setValue(2.0);
        p.pressure_smoothing->setValue(40);
        p.brush_opacity->setValue(35);
    }
    {
        // Blocked for the same reason as the brush settings: the sync should be the first to see
        // these values.
        const QSignalBlocker b1(p.pre_spin), b2(p.post_spin);
        p.pre_spin->setValue(3);
        p.post_spin->setValue(2);
    }
    w.project->transparent_background = true;
    w.project->background_color = QStringLiteral("#336699");
    w.timeline_engine->set_selection({3, 5});

    w._sync_all();

    EXPECT_DOUBLE_EQ(w.canvas->brush.pressure_curve(), 2.0);
    // Percent widgets are scaled to fractions, so 40 becomes 0.4 here and 35 becomes 0.35 below,
    // whereas the pressure curve's 2.0 is passed on unscaled.
    EXPECT_DOUBLE_EQ(w.canvas->brush.pressure_smoothing(), 0.4);
    EXPECT_NEAR(w.canvas->brush.brush_opacity(), 0.35, 1e-9);
    EXPECT_TRUE(p.transparent_check->isChecked());
    EXPECT_EQ(w.timeline_widget->selected_frames, (std::set<int>{3, 5}));
}

// ---- Event filter ----------------------------------------------------------------

class EventFilterTest : public MainWindowTest {
protected:
    void SetUp() override {
        // Mesa's JIT driver registers its code with the unwinder under a lock
        // that the sanitizer's slow unwinder takes again; softpipe compiles nothing.
        qputenv("GALLIUM_DRIVER", "softpipe");
        MainWindow& w = window();
        // Mesa chooses its driver when it is loaded, so the variable above has to be set before
        // the window is shown.
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // A widget reports hasFocus only while its window is the active one. The window therefore
        // has to be exposed and activated before the canvas can be given the focus.
        QApplication::setActiveWindow(&w);
        w.canvas->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(w.canvas->hasFocus());
    }

    // Runs the window's filter as the application would for the canvas.
    bool filter(QEvent::Type type, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false,
                int key = Qt::Key_Space) {
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        // Calling the filter directly exposes its return value. True means the event is consumed
        // and would not reach the canvas; false means it is passed on.
        return window().eventFilter(window().canvas, &event);
    }
};

TEST_F(EventFilterTest, SpacePansWhileHeldAndIgnoresAutoRepeat) {
    RasterCanvas& canvas = *window().canvas;
    EXPECT_TRUE(filter(QEvent::KeyPress));
    EXPECT_TRUE(canvas.temporary_pan);
    // Auto-repeat pairs pass on and leave the pan running.
    EXPECT_FALSE(filter(QEvent::KeyRelease, Qt::NoModifier, true));
    // A held key can arrive as repeated release and press pairs, each flagged as auto-repeat.
    // Taking such a release for a real one would end the pan while the key is still down.
    EXPECT_FALSE(filter(QEvent::KeyPress, Qt::NoModifier, true));
    EXPECT_TRUE(canvas.temporary_pan);
    EXPECT_TRUE(filter(QEvent::KeyRelease));
    EXPECT_FALSE(canvas.temporary_pan);
}

// Here Qt calls the filter itself, which proves that the window is installed as a filter. The
// tests that call eventFilter directly would pass without that installation.
TEST_F(EventFilterTest, KeySentToTheApplicationReachesTheFilter) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(window().canvas, &press);
    EXPECT_TRUE(window().canvas->temporary_pan);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(window().canvas, &release);
    EXPECT_FALSE(window().canvas->temporary_pan);
}

TEST_F(EventFilterTest, DeactivationEndsThePan) {
    ASSERT_TRUE(filter(QEvent::KeyPress));
    QEvent deactivate(QEvent::WindowDeactivate);
    // The filter ends the pan but returns false, so the window still receives its own deactivation
    // event. The key's release may go to another window after this, which would otherwise leave
    // the pan running.
    EXPECT_FALSE(window().eventFilter(&window(), &deactivate));
    EXPECT_FALSE(window().canvas->temporary_pan);
}

TEST_F(EventFilterTest, ModifiedSpaceAndOtherKeysAreNotTaken) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int key;
    };
    // The first two rows keep the key and add a modifier, the third keeps the modifiers empty and
    // changes the key, so each condition is tested alone.
    const Case cases[] = {
        {"Shift+Space", Qt::ShiftModifier, Qt::Key_Space},
        {"Ctrl+Space", Qt::ControlModifier, Qt::Key_Space},
        {"A", Qt::NoModifier, Qt::Key_A},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(filter(QEvent::KeyPress, c.modifiers, false, c.key)) << c.name;
        EXPECT_FALSE(window().canvas->temporary_pan) << c.name;
    }
}

TEST_F(EventFilterTest, SpaceTypedIntoATextFieldIsNotTaken) {
    MainWindow& w = window();
    // Both fields are created before the first pass. The window is their parent, so it still
    // deletes them if an assertion leaves the loop early.
    for (QWidget* field : std::initializer_list<QWidget*>{new QLineEdit(&w), new QSpinBox(&w)}) {
        field->show();
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        EXPECT_FALSE(w.eventFilter(field, &event)) << field->metaObject()->className();
        EXPECT_FALSE(w.canvas->temporary_pan);
        delete field;
    }
}

TEST_F(EventFilterTest, SpaceOverAnotherWindowsCanvasIsLeftToThatWindow) {
    MainWindow other;
    // This window's canvas has the focus; the other window's filter stays out.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // Each window filters the events of the whole application, so both see every key press. If a
    // window did not check whose canvas the event is for, one press would start a pan in both.
    EXPECT_FALSE(other.eventFilter(window().canvas, &event));
    EXPECT_FALSE(other.canvas->temporary_pan);
}

using ShowEventTest = MainWindowTest;

TEST_F(ShowEventTest, DialogsOfAnyCodeAreTranslatedAndDocksFloated) {
    MainWindow& w = window();
    w.interface_language = QStringLiteral("fr");

    QDialog dialog;  // made by code that knows nothing of the window
    auto* button = new QPushButton(QStringLiteral("Save"), &dialog);
    QEvent show(QEvent::Show);
    // Sending the event by hand takes it through the application's filters without putting the
    // dialog on the screen.
    QApplication::sendEvent(&dialog, &show);
    EXPECT_EQ(button->text(), QStringLiteral("Enregistrer"));

    QDockWidget dock;
    dock.setAllowedAreas(Qt::AllDockWidgetAreas);
    QApplication::sendEvent(&dock, &show);
    // All areas were allowed before the event, so an empty set can only come from the filter. With
    // no allowed area the dock cannot be attached to a main window.
    EXPECT_EQ(dock.allowedAreas(), Qt::NoDockWidgetArea);
}

}  // namespace
}  // namespace ov::test

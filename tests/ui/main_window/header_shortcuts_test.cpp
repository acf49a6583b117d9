// The window's own shortcuts on a shown, active window: the hotkey gate with
// focus in each kind of field, the brush size and frame keys, the warp nudge,
// the one binding of Ctrl+Shift+D and tablet tracking.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolBar>
#include <memory>

#include "core/localization/localization.h"
#include "core/timeline/timeline_engine.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/header_fixture.h"
#include "ui/main_window/menu_table.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/toolbar/ghosting_panel.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// Real key presses are sent to a shown, active window, and the tests check what they do to the
// tool family, brush size, frame, warp lattice and design studio dock. Focus decides the outcome:
// while a typing field has it the keys belong to that field, and otherwise they act on the window.
// Tests therefore call focus() before press(), which sends the key to whatever widget holds focus
// at that moment. Helper fields are children of the window and are stacked over it.
class HeaderShortcutsTest : public HeaderShownTest {
protected:
    // Presses a key as typed: to the focus widget of the active window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Resolved anew for each press; with no focus widget the key goes to the window itself,
        // which is how the no-focus case is exercised.
        QWidget* target = QApplication::focusWidget();
        if (!target) target = &window();
        QTest::keyClick(target, key, modifiers);
    }

    // Derived from the canvas's tool mode and brush preset, so it shows the tool really in use and
    // not just which header button is checked.
    QString family() const { return tool_family_for(_window->canvas->tool_mode(), _window->canvas->brush_preset()); }

    // The change goes through the timeline engine, and the assertion confirms that it reached the
    // project.
    void go_to_frame(int frame) {
        window().timeline_engine->set_frame(frame);
        ASSERT_EQ(window().project->current_frame, frame);
    }

    QSlider* size_slider() { return window().properties->size_slider; }

    // A field placed over the window, as a layer name field or an option box
    // would be; the strip may have no room left for more widgets.
    template <class Field>
    Field* field() {
        auto* widget = new Field(&window());
        // Each new field sits 30 pixels below the last, so they do not cover each other: the first
        // at y 20, the third at y 80.
        widget->setGeometry(20, 20 + 30 * int(_fields.size()), 120, 24);
        widget->show();
        widget->raise();
        _fields.push_back(widget);
        return widget;
    }

    // Created once and then reused, so a test can read back the text typed into the same field
    // earlier.
    QLineEdit* line_edit() {
        if (!_line_edit) _line_edit = field<QLineEdit>();
        return _line_edit;
    }

    // The canvas's own text editor, open on a new text layer.
    QPlainTextEdit* canvas_text_editor() {
        MainWindow& w = window();
        EXPECT_TRUE(w.project->add_text_layer(QPointF(200, 200)));
        // The text layer was added straight to the model, so the canvas is handed the project
        // again before its active text is opened for editing.
        w.canvas->set_project(w.project.get());
        EXPECT_TRUE(w.canvas->edit_active_text());
        return CanvasProbe::text(*w.canvas).text_editor.data();
    }

    QLineEdit* _line_edit = nullptr;
    // Not owning: the window deletes the fields as its children. The count sets the position of
    // the next one.
    std::vector<QWidget*> _fields;
};

TEST_F(HeaderShortcutsTest, TwentyFourWindowShortcutsInOrder) {
    MainWindow& w = window();
    // Equal sizes are required first, because the loop uses one index for both lists.
    ASSERT_EQ(w._shortcuts.size(), window_shortcut_keys().size());
    ASSERT_EQ(w._shortcuts.size(), 24);
    for (int i = 0; i < w._shortcuts.size(); ++i) {
        QShortcut* shortcut = w._shortcuts[i];
        EXPECT_EQ(shortcut->key(), window_shortcut_keys()[i]) << i;
        EXPECT_EQ(shortcut->context(), Qt::WindowShortcut) << i;
        EXPECT_EQ(shortcut->parent(), &w) << i;
        EXPECT_TRUE(shortcut->isEnabled()) << i;
    }
    // Built again, the list holds the new shortcuts only.
    w._build_shortcuts();
    EXPECT_EQ(w._shortcuts.size(), 24);
    // Counting the direct children shows that the old shortcuts are really destroyed, not just
    // dropped from the list. Two live shortcuts on one key would be ambiguous to Qt, and neither
    // would emit activated().
    EXPECT_EQ(w.findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly).size(), 24);
}

TEST_F(HeaderShortcutsTest, GateClosesForFieldsThatTakeTyping) {
    MainWindow& w = window();
    struct Case {
        const char* name;
        QWidget* widget;
        bool allowed;
    };
    auto* button = field<QPushButton>();
    button->setFocusPolicy(Qt::StrongFocus);
    const Case cases[] = {
        {"line edit", line_edit(), false},
        {"text edit", field<QTextEdit>(), false},
        {"plain text edit", field<QPlainTextEdit>(), false},
        {"spin box", field<QSpinBox>(), false},
        {"double spin box", field<QDoubleSpinBox>(), false},
        {"button", button, true},
        {"canvas", w.canvas, true},
    };
    for (const Case& c : cases) {
        // The gate's answer depends on the current focus widget, so focus has to arrive before it
        // is asked.
        focus(c.widget);
        EXPECT_EQ(w._hotkeys_allowed(), c.allowed) << c.name;
    }
    // The canvas was the last case and still has focus; the assertion below makes sure the final
    // check really runs with none.
    QApplication::focusWidget()->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(w._hotkeys_allowed()) << "no focus";
}

TEST_F(HeaderShortcutsTest, KeysDoNothingOfTheirOwnWhileAFieldHasFocus) {
    MainWindow& w = window();
    struct Field {
        const char* name;
        // A function and not a widget, so each field is created only when its turn comes, and the
        // canvas text editor opens last.
        std::function<QWidget*()> make;
    };
    const Field fields[] = {
        {"line edit", [&]() -> QWidget* { return line_edit(); }},
        {"spin box", [&]() -> QWidget* { return field<QDoubleSpinBox>(); }},
        {"canvas text editor", [&]() -> QWidget* { return canvas_text_editor(); }},
    };
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_P, "P"}, {Qt::Key_B, "B"}, {Qt::Key_BracketLeft, "["}, {Qt::Key_Left, "Left"}};
    for (const Field& field : fields) {
        QWidget* widget = field.make();
        ASSERT_NE(widget, nullptr) << field.name;
        go_to_frame(5);
        // Frame 5 and size 500 lie away from the ends of their ranges, so a key that got through
        // would show: the bracket would give 482 and Left would give frame 4.
        size_slider()->setValue(500);
        for (const auto& [key, name] : keys) {
            // Focus is set again for each key, so one that moved it could not distort the result
            // of the next.
            focus(widget);
            const QString family_before = family();
            press(key);
            EXPECT_EQ(family(), family_before) << field.name << ", " << name;
            EXPECT_EQ(size_slider()->value(), 500) << field.name << ", " << name;
            EXPECT_EQ(w.project->current_frame, 5) << field.name << ", " << name;
        }
    }
    // The keys were typing: the line edit and the text editor got the characters.
    EXPECT_EQ(line_edit()->text(), QStringLiteral("pb["));
    EXPECT_EQ(CanvasProbe::text(*w.canvas).text_editor->toPlainText(), QStringLiteral("pb["));
}

TEST_F(HeaderShortcutsTest, KeysActAgainOnceFocusLeavesTheField) {
    MainWindow& w = window();
    go_to_frame(5);
    size_slider()->setValue(500);
    focus(line_edit());
    // The bracket goes into the field as text here, so the slider must keep its 500.
    press(Qt::Key_BracketLeft);
    EXPECT_EQ(size_slider()->value(), 500);

    focus(w.canvas);
    // The same key now reaches the shortcut and takes one step of 18 units: 500 - 18 = 482.
    press(Qt::Key_BracketLeft);
    EXPECT_EQ(size_slider()->value(), 482);
    press(Qt::Key_Left);
    EXPECT_EQ(w.project->current_frame, 4);
    press(Qt::Key_P);
    EXPECT_EQ(family(), QStringLiteral("Pencil"));
    press(Qt::Key_B);
    EXPECT_EQ(family(), QStringLiteral("Brush"));
}

TEST_F(HeaderShortcutsTest, LetterKeysSelectFamiliesWithFocusOnTheCanvasAButtonOrNothing) {
    MainWindow& w = window();
    auto* button = field<QPushButton>();
    button->setFocusPolicy(Qt::StrongFocus);
    const std::pair<const char*, QWidget*> places[] = {{"canvas", w.canvas}, {"button", button}, {"nothing", nullptr}};
    for (const auto& [name, widget] : places) {
        // Without this reset a later round would begin with Eraser Soft still selected from the
        // round before.
        w._select_family(QStringLiteral("Brush"));
        ASSERT_EQ(family(), QStringLiteral("Brush"));
        if (widget) {
            // A null widget stands for no focus at all, so whatever has focus is cleared, and
            // press() then falls back to the window.
            focus(widget);
        } else if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        press(Qt::Key_P);
        EXPECT_EQ(family(), QStringLiteral("Pencil")) << name;
        press(Qt::Key_E, Qt::ShiftModifier);
        EXPECT_EQ(family(), QStringLiteral("Eraser Soft")) << name;
        // The header button must follow a change made by key, not only one made by clicking it.
        EXPECT_EQ(w.header_tool_actions.at(QStringLiteral("Eraser Soft"))->isChecked(), true) << name;
    }
}

TEST_F(HeaderShortcutsTest, BracketsStepTheSizeSliderEighteenUnitsWithinItsRange) {
    struct Case {
        int start;
        Qt::Key key;
        int expected;
    };
    // Steps past an end stop at it: 10 - 18 would be -8 and gives 0, and 990 + 18 would be 1008
    // and gives 1000. At an end already, the value stays.
    const Case cases[] = {
        {10, Qt::Key_BracketLeft, 0},      {0, Qt::Key_BracketLeft, 0},        {500, Qt::Key_BracketLeft, 482},
        {990, Qt::Key_BracketRight, 1000}, {1000, Qt::Key_BracketRight, 1000}, {500, Qt::Key_BracketRight, 518},
    };
    focus(window().canvas);
    for (const Case& c : cases) {
        size_slider()->setValue(c.start);
        press(c.key);
        EXPECT_EQ(size_slider()->value(), c.expected) << c.start;
    }
}

TEST_F(HeaderShortcutsTest, ArrowsStepFramesWithoutWrapping) {
    MainWindow& w = window();
    focus(w.canvas);
    // Starting on the first frame makes Left the limiting case: it must stay there and not jump to
    // the last frame.
    go_to_frame(w.project->frame_start);
    press(Qt::Key_Left);
    EXPECT_EQ(w.project->current_frame, w.project->frame_start);
    press(Qt::Key_Right);
    EXPECT_EQ(w.project->current_frame, w.project->frame_start + 1);
    press(Qt::Key_Left);
    EXPECT_EQ(w.project->current_frame, w.project->frame_start);
    // Called directly as well, so the limit is shown to hold in the step itself and not only on
    // the way from the key.
    w._previous_frame();
    EXPECT_EQ(w.project->current_frame, w.project->frame_start);
}

TEST_F(HeaderShortcutsTest, RightDuringAWarpNudgesTheSelectedPointOrExplainsWithoutStepping) {
    MainWindow& w = window();
    paint_active(QRect(100, 100, 200, 200), Qt::red);
    {
        // The combo's signals are held back while the lattice is chosen; starting the warp with W
        // must still pick the choice up, as the row and column counts show.
        const QSignalBlocker blocker(w.properties->warp_mode_combo);
        ASSERT_TRUE(set_combo_source_text(w.properties->warp_mode_combo, QStringLiteral("Lattice 5 x 5")));
    }
    focus(w.canvas);
    press(Qt::Key_W);
    ASSERT_TRUE(w.canvas->warp_active());
    EXPECT_EQ(w.canvas->warp_rows, 5);
    EXPECT_EQ(w.canvas->warp_columns, 5);
    const int frame = w.project->current_frame;

    auto& warp = CanvasProbe::warp(*w.canvas);
    // With no point selected, Right has nothing to nudge. It must then explain itself in the
    // status line and still not fall through to stepping the frame.
    warp.warp_selected_index = -1;
    statuses.clear();
    focus(w.canvas);
    press(Qt::Key_Right);
    EXPECT_EQ(w.project->current_frame, frame);
    EXPECT_EQ(statuses.last(), QStringLiteral("Click a Selection Warp lattice point before using arrow-key nudge"));

    // A 5 by 5 lattice has points 0 to 24, and 12 is the middle one: two full rows of five, plus
    // two.
    warp.warp_selected_index = 12;
    const QPointF before = warp.warp_target_points[12];
    press(Qt::Key_Right);
    // One press moves the target by exactly one unit in x, and the opposite key brings it back to
    // where it was.
    EXPECT_EQ(warp.warp_target_points[12], before + QPointF(1, 0));
    press(Qt::Key_Left);
    EXPECT_EQ(warp.warp_target_points[12], before);
    EXPECT_EQ(w.project->current_frame, frame);
}

TEST_F(HeaderShortcutsTest, CtrlShiftDShowsTheDesignStudioOncePerPressAndNotWhileTyping) {
    MainWindow& w = window();
    const QKeySequence key = QKeySequence::fromString(QStringLiteral("Ctrl+Shift+D"), QKeySequence::PortableText);
    QShortcut* shortcut = nullptr;
    // Found by its key and not by a fixed index, so the test does not depend on the order of the
    // list.
    for (QShortcut* s : w._shortcuts)
        if (s->key() == key) shortcut = s;
    ASSERT_NE(shortcut, nullptr);
    std::vector<std::unique_ptr<QSignalSpy>> entries;
    for (QAction* action : menu_actions_in_order(w.menuBar())) {
        if (action->menu() || action->shortcut() != key) continue;
        // The menu entries carry the same key, but only with widget context. With window context
        // they would compete with the window's shortcut, and Qt would treat the key as ambiguous.
        EXPECT_EQ(action->shortcutContext(), Qt::WidgetShortcut) << action->text().toStdString();
        entries.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
    }
    // Exactly two entries are expected; with an empty list the later loop over the spies would
    // pass without checking anything.
    ASSERT_EQ(entries.size(), 2u);
    QSignalSpy activated(shortcut, &QShortcut::activated);

    // The dock starts hidden so that its visibility can only come from the key press.
    w.design_studio_dock->hide();
    focus(line_edit());
    press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(w.design_studio_dock->isVisible()) << "silenced while a field has focus";

    focus(w.canvas);
    // Compared with a count taken here, because the silenced press in the line edit may already
    // have activated the shortcut.
    const int before = activated.count();
    press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(activated.count(), before + 1);
    EXPECT_TRUE(w.design_studio_dock->isVisible());
    // The key must run the command through the shortcut alone; a triggered menu entry would run it
    // a second time.
    for (const auto& spy : entries) EXPECT_EQ(spy->count(), 0);
    w.design_studio_dock->hide();
}

TEST_F(HeaderShortcutsTest, TabletTrackingReachesTheWidgetsThatExistedAtConstruction) {
    MainWindow& w = window();
    EXPECT_TRUE(w.testAttribute(Qt::WA_TabletTracking));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{w.canvas, w.properties, w.header_size_spin, w.ghosting_panel, w.ghosting_dock})
        EXPECT_TRUE(widget->testAttribute(Qt::WA_TabletTracking)) << widget->metaObject()->className();
    // A child made after construction does not take the attribute over from its parent, so later
    // dialogs stay without tablet tracking.
    auto* later = new QDialog(&w);
    EXPECT_FALSE(later->testAttribute(Qt::WA_TabletTracking));
    delete later;
}

}  // namespace
}  // namespace ov::test

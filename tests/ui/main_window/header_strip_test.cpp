// The header tool strip of an unshown window: its entries in order, the
// family group, the fields and their handlers, the colour swatches and the
// theme entry's tooltip through a language switch.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "core/brushes/brush_presets.h"
#include "core/localization/localization.h"
#include "ui/main_window/header_fixture.h"
#include "ui/toolbar/icons.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

using HeaderStripTest = HeaderWindowTest;

// Renders at 24 x 24, the strip's own icon size, so that two icons are compared by their pixels.
// QIcon has no equality operator, and two icons built separately from the same drawing are still
// different objects.
QImage icon_image(const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage(); }

// One strip entry as "text = tooltip", "|" for a separator, or the name of
// the widget it carries.
QString describe(MainWindow& w, QAction* action) {
    if (action->isSeparator()) return QStringLiteral("|");
    // This branch has to come before the text at the end: an action that carries a widget has no
    // useful text or tooltip, so the strip's fields would be indistinguishable there.
    if (qobject_cast<QWidgetAction*>(action)) {
        QWidget* widget = w.header_toolbar->widgetForAction(action);
        // The match is by pointer, not by widget type, so two spin boxes that swapped places give
        // two different names and the order check notices.
        const std::pair<QWidget*, const char*> members[] = {
            {w.workspace_combo, "workspace_combo"},
            {w.header_brush_combo, "header_brush_combo"},
            {w.header_size_spin, "header_size_spin"},
            {w.header_opacity_spin, "header_opacity_spin"},
            {w.header_tolerance_spin, "header_tolerance_spin"},
            {w.header_fg_button, "header_fg_button"},
            {w.header_bg_button, "header_bg_button"},
            {w.frame_label, "frame_label"},
        };
        for (const auto& [member, name] : members)
            if (widget == member) return QString::fromLatin1(name);
        // Tried after the table, because frame_label is a label too and must be reported by its
        // name. A widget that matches neither gives a fixed text instead of a failure here, so the
        // caller's list comparison shows where it stands.
        if (auto* label = qobject_cast<QLabel*>(widget)) return QStringLiteral("caption ") + label->text();
        return QStringLiteral("unknown widget");
    }
    return action->text() + QStringLiteral(" = ") + action->toolTip();
}

TEST_F(HeaderStripTest, EntriesStandInOrderWithTheirTooltipsAndBindNoKey) {
    // The key in brackets is part of the tooltip only. Most entries repeat their text there;
    // "Transparent" and "Theme" have a wording of their own, and the theme entry's wording depends
    // on the window starting in the dark theme.
    const char* const expected[] = {
        "New = New (Ctrl+N)",
        "Open = Open (Ctrl+O)",
        "Project Manager = Project Manager (Ctrl+Shift+O)",
        "Save = Save (Ctrl+S)",
        "|",
        "Undo = Undo (Ctrl+Z)",
        "Redo = Redo (Ctrl+Y)",
        "Copy Frames = Copy Frames (Alt+C)",
        "Cut Frames = Cut Frames (Alt+X)",
        "Paste Frames = Paste Frames (Alt+V)",
        "Canvas Transfer = Canvas Transfer (Ctrl+Alt+Shift+C)",
        "Delete = Delete (Delete)",
        "Import = Import",
        "Secondary Reference = Secondary Reference",
        "Reset View = Reset View (Home)",
        "Design Studio = Design Studio (Ctrl+Shift+D)",
        "|",
        "Pencil = Pencil (P)",
        "Brush = Brush (B)",
        "Pen Curve = Pen Curve (C)",
        "Polyline = Polyline (Shift+C)",
        "Blend = Blend (M)",
        "Eraser = Eraser (E)",
        "Soft Erase = Soft Erase (Shift+E)",
        "Select = Select (V)",
        "Transform = Transform (T)",
        "Shape = Shape (S)",
        "Fill = Fill (G)",
        "Text = Text (X)",
        "Gradient = Gradient (Shift+G)",
        "Guides = Guides (Ctrl+Shift+P)",
        "Eyedropper = Eyedropper (I)",
        "Hand = Hand (H)",
        "|",
        "Canvas Color = Canvas Color",
        "Transparent = Transparent canvas background",
        "caption Workspace",
        "workspace_combo",
        "caption Brush",
        "header_brush_combo",
        "caption Size",
        "header_size_spin",
        "caption Opacity",
        "header_opacity_spin",
        "caption Tolerance",
        "header_tolerance_spin",
        "header_fg_button",
        "header_bg_button",
        "Theme = Appearance: Dark",
        "|",
        "Previous = Previous (Left)",
        "Set Key = Set Key (K)",
        "Play = Play (Shift+Space)",
        "Next = Next (Right)",
        "frame_label",
    };
    MainWindow& w = window();
    // Both lists are built in full and compared once, so a missing, extra or moved entry fails
    // together with the whole order, separators and captions included.
    QStringList shown;
    for (QAction* action : w.header_toolbar->actions()) shown << describe(w, action);
    QStringList wanted;
    for (const char* entry : expected) wanted << QString::fromLatin1(entry);
    EXPECT_EQ(shown, wanted);

    for (QAction* action : w.header_toolbar->actions()) {
        // The key shown in a tooltip must not be set on the strip's action. Qt treats one key on
        // two active actions of a window as ambiguous and triggers neither, so a shortcut here
        // would disable any other entry with the same key.
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        // Separators and embedded widgets take part in the shortcut check above but have no icon
        // of their own to show, so they leave before the icon and owner checks.
        if (action->isSeparator() || qobject_cast<QWidgetAction*>(action)) continue;
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        EXPECT_EQ(action->parent(), &w) << action->text().toStdString();
    }
    // The status tip need not equal the tooltip: the theme entry keeps the plain "Theme" while its
    // tooltip names the current appearance, whereas a tool family shows its key in both.
    EXPECT_EQ(w.theme_action->statusTip(), QStringLiteral("Theme"));
    EXPECT_EQ(w.header_tool_actions.at(QStringLiteral("Guides"))->statusTip(), QStringLiteral("Guides (Ctrl+Shift+P)"));
    EXPECT_EQ(w.frame_label->minimumWidth(), 90);
}

TEST_F(HeaderStripTest, BarIsAFixedIconOnlyStripWithoutAMenuOfItsOwn) {
    MainWindow& w = window();
    QToolBar* bar = w.header_toolbar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Tool Strip"));
    EXPECT_EQ(bar->objectName(), QStringLiteral("HeaderToolStrip"));
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    // With this policy Qt does not pass a right click on to the parent. Under the default policy
    // it would reach QMainWindow, which offers a menu for hiding its tool bars.
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
    EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea);
    // The search finds labels inside the bar whatever their role, so the frame readout is left out
    // by pointer. The margins read left, top, right, bottom: 4 pixels part a caption from the
    // field before it, and 1 from the field it names.
    for (QLabel* caption : bar->findChildren<QLabel*>()) {
        if (caption == w.frame_label) continue;
        EXPECT_EQ(caption->objectName(), QStringLiteral("MutedLabel")) << caption->text().toStdString();
        EXPECT_EQ(caption->contentsMargins(), QMargins(4, 0, 1, 0));
    }
}

TEST_F(HeaderStripTest, EntriesUseTheirIcons) {
    MainWindow& w = window();
    // An icon's name does not follow from the entry's text: "Project Manager" uses "open", "Canvas
    // Transfer" uses "duplicate_layer" and "Reset View" uses "zoom". A renamed entry therefore
    // needs its row here changed, not its icon.
    const std::pair<const char*, const char*> commands[] = {
        {"New", "new"},
        {"Project Manager", "open"},
        {"Canvas Transfer", "duplicate_layer"},
        {"Reset View", "zoom"},
        {"Design Studio", "canvas"},
        {"Transparent", "transparent"},
        {"Theme", "theme"},
        {"Play", "play"},
        {"Set Key", "key"},
    };
    for (const auto& [text, icon] : commands) {
        QAction* found = nullptr;
        for (QAction* action : w.header_toolbar->actions())
            if (action->text() == QLatin1String(text)) found = action;
        // Stops the test when the text is not on the strip, since the pointer is used on the next
        // line.
        ASSERT_NE(found, nullptr) << text;
        EXPECT_EQ(icon_image(found->icon()), icon_image(action_icon(QString::fromLatin1(icon)))) << text;
    }
    // The map's key, not the button's text, selects the icon. The two can differ: the family
    // "Eraser Soft" stands on the strip as "Soft Erase".
    for (const auto& [family, action] : w.header_tool_actions)
        EXPECT_EQ(icon_image(action->icon()), icon_image(tool_icon(family))) << family.toStdString();
}

TEST_F(HeaderStripTest, OneFamilyIsCheckedAtATime) {
    MainWindow& w = window();
    // The 16 families are the entries from Pencil to Hand in the order test, so a new family
    // button changes both this number and that list.
    ASSERT_EQ(w.header_tool_actions.size(), 16u);
    EXPECT_TRUE(w.header_tool_group->isExclusive());
    // Returns the names of the checked families instead of a count, so a failure tells which ones
    // were on. It also confirms on each call that the actions are checkable and still belong to
    // the one group.
    const auto checked = [&] {
        QStringList out;
        for (const auto& [family, action] : w.header_tool_actions) {
            EXPECT_TRUE(action->isCheckable());
            EXPECT_EQ(action->actionGroup(), w.header_tool_group);
            if (action->isChecked()) out << family;
        }
        return out;
    };
    // An exclusive group may start with nothing checked; it only prevents a second checked action.
    // Hence at most one here, and exactly one after the first trigger below.
    EXPECT_LE(checked().size(), 1);
    // These are map keys, hence "Eraser Soft". Triggering acts like a click: the group checks the
    // new action and releases the one from the round before, so the list must hold just this name.
    for (const char* family : {"Brush", "Fill", "Eraser Soft", "Hand"}) {
        w.header_tool_actions.at(QString::fromLatin1(family))->trigger();
        EXPECT_EQ(checked(), QStringList{QString::fromLatin1(family)}) << family;
    }
    // The tool sync checks the family the canvas shows, and only it.
    w._sync_tools();
    EXPECT_EQ(checked().size(), 1);
}

TEST_F(HeaderStripTest, RightClickOnAFamilyButtonOpensThatFamilysMenu) {
    MainWindow& w = window();
    // The bar makes a button for the action, and the event must be sent to that button, because
    // the bar itself answers a right click differently, as the second half shows.
    QWidget* button = w.header_toolbar->widgetForAction(w.header_tool_actions.at(QStringLiteral("Brush")));
    ASSERT_NE(button, nullptr);
    QStringList opened;
    // Notes the entries of whatever menu is open and then closes it. The texts are copied out
    // first, so nothing here depends on the menu after it has closed.
    const auto close_popup = [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) opened << action->text();
            menu->close();
        }
    };
    // Queued before the event is sent. If the handler runs the menu in its own event loop,
    // sendEvent does not return until the menu closes, and only a timer already waiting can close
    // it; otherwise processEvents below runs it.
    QTimer::singleShot(0, &w, close_popup);
    // The event takes the same point twice, in the button's coordinates and in screen coordinates,
    // and the two must agree for a handler that reads either.
    QContextMenuEvent on_button(QContextMenuEvent::Mouse, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(button, &on_button);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened.isEmpty()) << "the family menu opened";

    // The strip itself offers no menu of its own.
    opened.clear();
    // The first timer fired only once, so a second is needed in case a menu does open. When none
    // does, the lambda finds no popup and the list, cleared just before, stays empty.
    QTimer::singleShot(0, &w, close_popup);
    QContextMenuEvent on_bar(QContextMenuEvent::Mouse, QPoint(2, 2), w.header_toolbar->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w.header_toolbar, &on_bar);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HeaderStripTest, FieldsHaveTheirRangesAndShowTheBrush) {
    MainWindow& w = window();
    QDoubleSpinBox* size = w.header_size_spin;
    EXPECT_DOUBLE_EQ(size->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(size->maximum(), 1000.0);
    EXPECT_EQ(size->decimals(), 1);
    EXPECT_DOUBLE_EQ(size->singleStep(), 1.0);
    EXPECT_EQ(size->suffix(), QStringLiteral(" px"));
    EXPECT_EQ(size->maximumWidth(), 92);
    // The field has one decimal, so it may differ from the brush by half a step: a size of 12.34
    // shows as 12.3, which is 0.04 away and within the 0.05 allowed.
    EXPECT_NEAR(size->value(), w.canvas->brush.size(), 0.05);

    QSpinBox* opacity = w.header_opacity_spin;
    EXPECT_EQ(opacity->minimum(), 1);
    EXPECT_EQ(opacity->maximum(), 100);
    EXPECT_EQ(opacity->suffix(), QStringLiteral(" %"));
    EXPECT_EQ(opacity->maximumWidth(), 78);
    // The brush holds a fraction and the field a whole percentage, so 0.85 shows as 85. The
    // field's minimum of 1 means it cannot show a fully transparent brush.
    EXPECT_EQ(opacity->value(), qRound(w.canvas->brush.brush_opacity() * 100.0));

    QSpinBox* tolerance = w.header_tolerance_spin;
    EXPECT_EQ(tolerance->minimum(), 0);
    EXPECT_EQ(tolerance->maximum(), 100);
    EXPECT_EQ(tolerance->maximumWidth(), 66);
    // The reference here is the slider in the properties panel, not the brush: the two controls
    // show one threshold and must start out equal.
    EXPECT_EQ(tolerance->value(), w.properties->colordrop_threshold->value());

    QComboBox* workspace = w.workspace_combo;
    ASSERT_EQ(workspace->count(), 5);
    EXPECT_EQ(combo_source_text(workspace, 0), QStringLiteral("Compact Workspace"));
    EXPECT_EQ(combo_source_text(workspace, 4), QStringLiteral("Clean-Up Workspace"));
    EXPECT_EQ(combo_source_text(workspace), w.workspace_preset);
    EXPECT_EQ(workspace->minimumContentsLength(), 16);
    EXPECT_EQ(workspace->maximumWidth(), 180);

    QComboBox* brushes = w.header_brush_combo;
    // Row and preset index must be the same number, because a later test picks row 3 and expects
    // BRUSH_PRESETS[3]. The count is asserted first so that the loop cannot read past the table.
    ASSERT_EQ(brushes->count(), int(BRUSH_PRESET_COUNT));
    for (int row = 0; row < brushes->count(); ++row)
        ASSERT_EQ(combo_source_text(brushes, row), QString::fromUtf8(BRUSH_PRESETS[row].name)) << row;
    EXPECT_EQ(combo_source_text(brushes), w.canvas->brush_preset());
    EXPECT_EQ(brushes->maximumWidth(), 145);
}

// The combos travel by English source text, so they work in every language.
TEST_F(HeaderStripTest, CombosAndFieldsRunTheirHandlersWithSourceTexts) {
    MainWindow& w = window();
    // In French the shown text differs from the source text, so a handler that passed on what the
    // combo displays would store a name that the checks below reject.
    w._set_interface_language(QStringLiteral("fr"));
    QComboBox* workspace = w.workspace_combo;
    // Looks for the source text under its own data role, which works in any language. findData
    // gives -1 when nothing matches, so the row is asserted before it is used.
    const int animation = workspace->findData(QStringLiteral("Animation Workspace"), ROLE_SOURCE_TEXT);
    ASSERT_GE(animation, 0);
    EXPECT_NE(workspace->itemText(animation), QStringLiteral("Animation Workspace")) << "shown translated";
    workspace->setCurrentIndex(animation);
    EXPECT_EQ(w.workspace_preset, QStringLiteral("Animation Workspace"));

    QComboBox* brushes = w.header_brush_combo;
    const QString wanted = QString::fromUtf8(BRUSH_PRESETS[3].name);
    // A combo signals only when its row changes. Were preset 3 already in use, the next line would
    // run no handler and the check after it would pass without testing anything.
    ASSERT_NE(w.canvas->brush_preset(), wanted);
    brushes->setCurrentIndex(3);
    EXPECT_EQ(w.canvas->brush_preset(), wanted);
    w._set_interface_language(QStringLiteral("en"));

    // The field counts in percent and the brush in fractions: 40 becomes 0.4, with a tiny
    // allowance for floating point.
    w.header_opacity_spin->setValue(40);
    EXPECT_NEAR(w.canvas->brush.brush_opacity(), 0.4, 1e-9);
}

TEST_F(HeaderStripTest, TypedSizeReachesTheBrushSizeHandler) {
    MainWindow& w = window();
    w._set_brush_size_direct(10.0);
    const double start = w.canvas->brush.size();
    QDoubleSpinBox* size = w.header_size_spin;
    // Selecting everything leaves out the " px" suffix, so the digits replace the old number. By
    // default a spin box reports each keystroke, and the handler sees 3, then 30, then 300.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("300"));
    // The result is kept rather than compared with 300, so the test does not assume how the
    // handler treats the number. It asks only that typing and a direct call end at the same size.
    const double typed = w.canvas->brush.size();
    EXPECT_NE(typed, start);

    // The handler given 300 directly ends at the same size: it had 300 last.
    w._set_brush_size_direct(10.0);
    w._set_brush_size_direct(300.0);
    EXPECT_DOUBLE_EQ(w.canvas->brush.size(), typed);
}

TEST_F(HeaderStripTest, ToleranceFieldDrivesTheFillThresholdSlider) {
    MainWindow& w = window();
    // Both ends of the field's range and one value between them, which must arrive unscaled: 37 in
    // the field is 37 on the slider.
    for (int value : {0, 37, 100}) {
        w.header_tolerance_spin->setValue(value);
        EXPECT_EQ(w.properties->colordrop_threshold->value(), value);
    }
}

TEST_F(HeaderStripTest, ColourButtonsShowSwatchesBesideTheirText) {
    MainWindow& w = window();
    const std::pair<QToolButton*, const char*> buttons[] = {{w.header_fg_button, "Choose Drawing Colour"},
                                                            {w.header_bg_button, "Choose Secondary Colour"}};
    for (const auto& [button, tooltip] : buttons) {
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(tooltip));
        // Equal minimum, maximum and current size make the button fixed, so the bar's layout can
        // neither stretch nor squeeze it.
        EXPECT_EQ(button->size(), QSize(34, 28));
        EXPECT_EQ(button->minimumSize(), QSize(34, 28));
        EXPECT_EQ(button->maximumSize(), QSize(34, 28));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
    EXPECT_EQ(w.header_fg_button->text(), QStringLiteral("FG"));
    EXPECT_EQ(w.header_bg_button->text(), QStringLiteral("BG"));

    // Writing the member repaints nothing by itself, so the update is called by hand. The second
    // swatch takes its colour from the window and the first from the canvas, hence the two sources
    // below.
    w.secondary_color = QColor(20, 200, 60);
    w._update_header_color_buttons();
    EXPECT_EQ(w.header_bg_button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(20, 200, 60));
    EXPECT_EQ(w.header_fg_button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), w.canvas->color());
}

TEST_F(HeaderStripTest, SwatchIsARoundedOutlinedSquareAndBlackForAnInvalidColour) {
    // The colour given and the fill expected. A default QColor is invalid and must come out as
    // black, not as an empty icon; valid colours pass through unchanged.
    const std::pair<QColor, QColor> cases[] = {
        {QColor(255, 0, 0), QColor(255, 0, 0)},
        {QColor(12, 34, 200), QColor(12, 34, 200)},
        {QColor(), QColor(0, 0, 0)},
    };
    for (const auto& [given, filled] : cases) {
        const QImage image = MainWindow::_header_swatch_icon(given).pixmap(16, 16).toImage();
        // Asserted first, since the pixel positions below assume this size: (8, 8) is well inside
        // the fill, and (0, 0) and (15, 15) are opposite corners.
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_EQ(image.pixelColor(8, 8), filled) << given.name().toStdString();
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the rounded corner";
        EXPECT_EQ(image.pixelColor(15, 15).alpha(), 0);
        // The edge carries the grey outline over the fill.
        const QColor edge = image.pixelColor(1, 8);
        EXPECT_GT(edge.alpha(), 0) << given.name().toStdString();
        // rgb() leaves transparency out, so the difference must lie in the colour itself. For the
        // invalid colour this also shows that the outline stands out from black.
        EXPECT_NE(edge.rgb(), filled.rgb()) << given.name().toStdString();
    }
}

TEST_F(HeaderStripTest, ThemeTooltipFollowsTheThemeInTheCurrentLanguage) {
    MainWindow& w = window();
    w._set_interface_theme(QStringLiteral("light"));
    EXPECT_EQ(w.theme_action->toolTip(), QStringLiteral("Appearance: Light"));
    w._set_interface_language(QStringLiteral("fr"));
    // The expected text comes from the translation table, so no French wording is fixed here. The
    // line after it guards against a missing translation, in which case both sides could be the
    // same English text.
    EXPECT_EQ(w.theme_action->toolTip(), translate(QStringLiteral("Appearance: Light"), QStringLiteral("fr")));
    EXPECT_NE(w.theme_action->toolTip(), QStringLiteral("Appearance: Light"));
    w._set_interface_language(QStringLiteral("en"));
    EXPECT_EQ(w.theme_action->toolTip(), QStringLiteral("Appearance: Light"));
    // Changes the theme after the language has gone to French and back, so the tooltip must follow
    // a theme change then as well. It ends on the dark wording that the order test starts from.
    w._set_interface_theme(QStringLiteral("dark"));
    EXPECT_EQ(w.theme_action->toolTip(), QStringLiteral("Appearance: Dark"));
}

TEST_F(HeaderStripTest, ResetViewEntryRunsTheCommand) {
    MainWindow& w = window();
    // Both values are moved off their defaults directly on the canvas, so the checks at the end
    // can pass only if the triggered entry really reset them.
    w.canvas->zoom = 4.0;
    w.canvas->view_flip_x = true;
    for (QAction* action : w.header_toolbar->actions())
        if (action->text() == QLatin1String("Reset View")) action->trigger();
    EXPECT_DOUBLE_EQ(w.canvas->zoom, 1.0);
    EXPECT_FALSE(w.canvas->view_flip_x);
}

// The painted icons take the pen of the sheet in use, and the dark pen again
// after a trip through the light sheet.
TEST_F(HeaderStripTest, IconsAreRepaintedWithTheNewSheetsPen) {
    MainWindow& w = window();
    // The style sheet belongs to the application, not to this window, so it is put back at the end
    // to keep the last theme out of later tests.
    const QString saved = qApp->styleSheet();
    // One menu entry stands for the icons outside the strip, which must be repainted too. The
    // search goes through the menus on the bar and their direct entries, not into submenus.
    QAction* copy_entry = nullptr;
    for (QAction* menu : w.menuBar()->actions()) {
        if (!menu->menu()) continue;
        for (QAction* entry : menu->menu()->actions())
            if (entry->text() == QLatin1String("Copy Selection")) copy_entry = entry;
    }
    ASSERT_NE(copy_entry, nullptr);
    QImage dark_new;
    for (const char* theme : {"dark", "light", "dark"}) {
        SCOPED_TRACE(theme);
        w._set_interface_theme(QString::fromLatin1(theme));
        for (QAction* action : w.header_toolbar->actions()) {
            if (action->text() == QLatin1String("New")) {
                // The expected icon is painted at this moment, under the theme just set, so an
                // entry still holding its icon from the previous theme does not match.
                EXPECT_EQ(icon_image(action->icon()), icon_image(action_icon(QStringLiteral("new"))));
            }
        }
        for (const auto& [family, action] : w.header_tool_actions)
            EXPECT_EQ(icon_image(action->icon()), icon_image(tool_icon(family))) << family.toStdString();
        EXPECT_EQ(icon_image(copy_entry->icon()), icon_image(action_icon(QStringLiteral("copy"))));
        const QImage painted = icon_image(action_icon(QStringLiteral("new")));
        // An empty image marks the first round, as the theme name cannot: "dark" comes twice.
        // Round one stores the reference, the light round must differ from it, and the last round
        // must equal it again, which a stale light icon would not.
        if (dark_new.isNull()) {
            dark_new = painted;
        } else if (QLatin1String(theme) == QLatin1String("light")) {
            EXPECT_NE(painted, dark_new);
        } else {
            EXPECT_EQ(painted, dark_new);
        }
    }
    qApp->setStyleSheet(saved);
}

// Entries that do not fit the strip are reached through its overflow button.
TEST_F(HeaderStripTest, OverflowButtonStaysInsideTheWindowAndOpensTheRest) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server of the test run";
    MainWindow& w = window();
    const QString saved = qApp->styleSheet();
    w._set_interface_theme(QStringLiteral("dark"));
    // "Next" is the last entry with a button; only the frame readout follows it. Overflow takes
    // entries from the end, so this one tells whether the strip has run out of room.
    QAction* next = nullptr;
    for (QAction* action : w.header_toolbar->actions())
        if (action->text() == QLatin1String("Next")) next = action;
    ASSERT_NE(next, nullptr);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        w.showNormal();
        w.resize(size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // A resize on X11 is a request answered later, so the test waits for the width to be
        // reached, for up to two seconds, before it looks at the layout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.header_toolbar->width() > 0 && w.width() == size.width(); }, 2000));
        QCoreApplication::processEvents();
        // This is the object name Qt gives the overflow button inside a tool bar. It is internal
        // to Qt, so the lookup is asserted before use.
        auto* extension = w.header_toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(extension, nullptr);
        auto* last = qobject_cast<QToolButton*>(w.header_toolbar->widgetForAction(next));
        ASSERT_NE(last, nullptr);
        if (!extension->isVisible()) {
            // Everything fits: the last entry is on the strip itself.
            EXPECT_TRUE(last->isVisible());
            continue;
        }
        const QRect window_rect = w.rect();
        // The button's own position is relative to the bar, so it is mapped into the window first.
        // A bar wider than the window would put the button beyond the right edge, out of reach.
        EXPECT_TRUE(window_rect.contains(QRect(extension->mapTo(&w, QPoint(0, 0)), extension->size())))
            << "overflow button at x " << extension->mapTo(&w, QPoint(0, 0)).x() << " in a window "
            << window_rect.width() << " wide";
        EXPECT_FALSE(last->isVisible());
        QTest::mouseClick(extension, Qt::LeftButton);
        // The expanded strip may take a moment to appear, so the entry's visibility is waited for,
        // not checked at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return last->isVisible(); }, 2000));
        EXPECT_TRUE(window_rect.contains(QRect(last->mapTo(&w, QPoint(0, 0)), last->size())));
        // Being visible is not enough: the click on the entry in the expanded strip must also run
        // its command, seen as one frame forward.
        const int frame = w.project->current_frame;
        QTest::mouseClick(last, Qt::LeftButton);
        EXPECT_EQ(w.project->current_frame, frame + 1);
        // Closed again for the next size.
        if (extension->isVisible() && extension->isChecked()) QTest::mouseClick(extension, Qt::LeftButton);
    }
    w.hide();
    qApp->setStyleSheet(saved);
}

}  // namespace
}  // namespace ov::test

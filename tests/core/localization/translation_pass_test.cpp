// The translation pass over a widget tree: every kind of text, the remembered
// sources, blocked signals, layout direction and texts changed between passes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/localization/localization.h"
#include "core/theme/theme.h"
#include "support/canvas_helpers.h"

namespace {

// A window with one of every kind of text the pass handles.
struct Window {
    // Held by value and owner of the rest through Qt's parent links. The pointers below are
    // borrowed and become invalid with the Window.
    QMainWindow window;
    QMenu* file_menu = nullptr;
    QAction* open = nullptr;
    QAction* library = nullptr;
    // A child of the window that sits in no menu or toolbar, so the pass can reach it just through
    // the object tree.
    QAction* loose = nullptr;
    QLabel* label = nullptr;
    // Starts without text, so that a test can fill it after the first pass.
    QLabel* empty_label = nullptr;
    QPushButton* push = nullptr;
    QToolButton* tool = nullptr;
    QCheckBox* check = nullptr;
    QRadioButton* radio = nullptr;
    QGroupBox* group = nullptr;
    QLineEdit* search = nullptr;
    QTabWidget* tabs = nullptr;
    QToolBox* toolbox = nullptr;
    QComboBox* combo = nullptr;
    QTreeWidget* tree = nullptr;
    QTableWidget* table = nullptr;
    QListWidget* list = nullptr;

    Window() {
        window.setWindowTitle(QStringLiteral("Canvas"));
        file_menu = window.menuBar()->addMenu(QStringLiteral("File"));
        // No tooltip is set here. QAction then derives it from the text, and several tests check
        // what the pass makes of that.
        open = file_menu->addAction(QStringLiteral("Open"));
        // In action text "&&" stands for one literal ampersand, while the tooltip needs no escape.
        // Both spellings must lead to the same translation.
        library = file_menu->addAction(QStringLiteral("Pose && Shape Library"));
        library->setToolTip(QStringLiteral("Pose & Shape Library"));
        QToolBar* strip = window.addToolBar(QStringLiteral("Tool Strip"));
        strip->addAction(QStringLiteral("Undo"));
        auto* dock = new QDockWidget(QStringLiteral("Layers"), &window);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        loose = new QAction(QStringLiteral("Zoom"), &window);

        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        label = new QLabel(QStringLiteral("Layers"));
        empty_label = new QLabel;
        push = new QPushButton(QStringLiteral("Apply"));
        // Differs from the button's text, so a mix-up of the two remembered sources would show.
        push->setToolTip(QStringLiteral("Eyedropper"));
        tool = new QToolButton;
        tool->setText(QStringLiteral("Redo"));
        check = new QCheckBox(QStringLiteral("Transparent"));
        radio = new QRadioButton(QStringLiteral("Dark"));
        group = new QGroupBox(QStringLiteral("Symmetry"));
        search = new QLineEdit;
        search->setPlaceholderText(QStringLiteral("Search poses and shapes"));
        tabs = new QTabWidget;
        tabs->addTab(new QWidget, QStringLiteral("Animation"));
        tabs->addTab(new QWidget, QStringLiteral("Playback"));
        toolbox = new QToolBox;
        toolbox->addItem(new QWidget, QStringLiteral("Tools"));
        toolbox->addItem(new QWidget, QStringLiteral("Colour"));
        combo = new QComboBox;
        combo->addItems({QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("System")});
        // The selected item has a French text of its own, so a pass without blocked signals would
        // report a changed current text.
        combo->setCurrentIndex(1);
        tree = new QTreeWidget;
        tree->setHeaderLabels({QStringLiteral("Tool"), QStringLiteral("Size")});
        // A child of the header item, to check that header texts are followed below the top level.
        new QTreeWidgetItem(tree->headerItem(), QStringList{QStringLiteral("Opacity")});
        // Both words have French translations, so a row that stays English shows that the pass
        // leaves rows alone, not that an entry is lacking.
        new QTreeWidgetItem(tree, QStringList{QStringLiteral("Brush"), QStringLiteral("Size")});
        table = new QTableWidget(2, 2);
        table->setHorizontalHeaderLabels({QStringLiteral("Opacity"), QStringLiteral("Tolerance")});
        // Section 0 gets no item, so the pass also meets a null header item.
        table->setVerticalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Next")));
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Pencil")));
        list = new QListWidget;
        list->addItem(QStringLiteral("Eraser"));
        new QObject(central);  // a plain object: nothing to translate
        for (QWidget* w : std::initializer_list<QWidget*>{label, empty_label, push, tool, check, radio, group, search,
                                                          tabs, toolbox, combo, tree, table, list})
            layout->addWidget(w);
        window.setCentralWidget(central);
    }
};

// Every text the pass may touch, with where it sits.
QStringList texts_of(Window& w) {
    // The order depends on the object tree, so two lists can be compared as long as no object is
    // added or removed in between.
    QStringList out;
    const QList<QObject*> objects = w.window.findChildren<QObject*>();
    for (QObject* object : objects) {
        if (auto* action = qobject_cast<QAction*>(object))
            out << QStringLiteral("action:") + action->text() << QStringLiteral("tip:") + action->toolTip();
    }
    out << w.window.windowTitle() << w.label->text() << w.empty_label->text() << w.push->text() << w.push->toolTip()
        << w.tool->text() << w.check->text() << w.radio->text() << w.group->title() << w.search->placeholderText();
    for (int i = 0; i < w.tabs->count(); ++i) out << w.tabs->tabText(i);
    for (int i = 0; i < w.toolbox->count(); ++i) out << w.toolbox->itemText(i);
    for (int i = 0; i < w.combo->count(); ++i) out << w.combo->itemText(i);
    for (int c = 0; c < w.tree->headerItem()->columnCount(); ++c) out << w.tree->headerItem()->text(c);
    // The tree row, the table cell and the list item belong to the list as well, because a pass
    // must leave them as they are.
    out << w.tree->headerItem()->child(0)->text(0) << w.tree->topLevelItem(0)->text(0);
    out << w.table->horizontalHeaderItem(0)->text() << w.table->horizontalHeaderItem(1)->text()
        << w.table->verticalHeaderItem(1)->text() << w.table->item(0, 0)->text() << w.list->item(0)->text();
    return out;
}

class TranslationPass : public ::testing::Test {
protected:
    // Language, layout direction and the property on qApp outlive the test's widgets. A pass
    // without a root sets them back for the next test.
    void TearDown() override { ov::apply_language(nullptr, QStringLiteral("en")); }
};

TEST_F(TranslationPass, FrenchShowsEveryKindTranslated) {
    Window w;
    ov::apply_language(&w.window, QStringLiteral("fr"));
    EXPECT_EQ(ov::current_language(), QStringLiteral("fr"));
    // The current language can also be read from this dynamic property on the application, without
    // calling into ov.
    EXPECT_EQ(qApp->property("ombrevaleLanguage").toString(), QStringLiteral("fr"));

    // A menu's title is the text of its menu action, so it is translated along with the other
    // actions.
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("Fichier"));
    EXPECT_EQ(w.open->text(), QStringLiteral("Ouvrir"));
    EXPECT_EQ(w.open->toolTip(), QStringLiteral("Ouvrir"));
    EXPECT_EQ(w.library->text(), QStringLiteral("Bibliothèque de poses et de formes")) << "&& is a literal ampersand";
    EXPECT_EQ(w.library->toolTip(), QStringLiteral("Bibliothèque de poses et de formes"));
    // French and English agree here, as they do for "Transparent" and "Animation" below. These
    // rows show that the text is left intact, not that it was replaced.
    EXPECT_EQ(w.loose->text(), QStringLiteral("Zoom"));
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("Toile"));
    EXPECT_EQ(w.label->text(), QStringLiteral("Calques"));
    EXPECT_EQ(w.push->text(), QStringLiteral("Appliquer"));
    EXPECT_EQ(w.push->toolTip(), QStringLiteral("Pipette"));
    EXPECT_EQ(w.tool->text(), QStringLiteral("Rétablir"));
    EXPECT_EQ(w.check->text(), QStringLiteral("Transparent"));
    EXPECT_EQ(w.radio->text(), QStringLiteral("Sombre"));
    EXPECT_EQ(w.group->title(), QStringLiteral("Symétrie"));
    EXPECT_EQ(w.search->placeholderText(), QStringLiteral("Rechercher des poses et des formes"));
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Animation"));
    EXPECT_EQ(w.tabs->tabText(1), QStringLiteral("Lecture"));
    EXPECT_EQ(w.toolbox->itemText(0), QStringLiteral("Outils"));
    EXPECT_EQ(w.toolbox->itemText(1), QStringLiteral("Couleur"));
    EXPECT_EQ(w.combo->itemText(0), QStringLiteral("Sombre"));
    EXPECT_EQ(w.combo->itemText(2), QStringLiteral("Système"));
    EXPECT_EQ(w.tree->headerItem()->text(0), QStringLiteral("Outil"));
    EXPECT_EQ(w.tree->headerItem()->text(1), QStringLiteral("Taille"));
    EXPECT_EQ(w.tree->headerItem()->child(0)->text(0), QStringLiteral("Opacité")) << "header children recurse";
    // Translated, this would read "Pinceau".
    EXPECT_EQ(w.tree->topLevelItem(0)->text(0), QStringLiteral("Brush")) << "tree items stay";
    EXPECT_EQ(w.table->horizontalHeaderItem(0)->text(), QStringLiteral("Opacité"));
    EXPECT_EQ(w.table->horizontalHeaderItem(1)->text(), QStringLiteral("Tolérance"));
    EXPECT_EQ(w.table->verticalHeaderItem(1)->text(), QStringLiteral("Suivant"));
    EXPECT_EQ(w.table->item(0, 0)->text(), QStringLiteral("Pencil")) << "cells stay";
    EXPECT_EQ(w.list->item(0)->text(), QStringLiteral("Eraser")) << "list items stay";

    // Where the English sources are kept.
    EXPECT_EQ(w.label->property(ov::SOURCE_TEXT_PROPERTY).toString(), QStringLiteral("Layers"));
    // The tooltip was derived from the text and not set, yet the pass remembers it as a source of
    // its own.
    EXPECT_EQ(w.open->property(ov::SOURCE_TOOLTIP_PROPERTY).toString(), QStringLiteral("Open"));
    EXPECT_EQ(w.window.property(ov::SOURCE_WINDOW_TITLE_PROPERTY).toString(), QStringLiteral("Canvas"));
    EXPECT_EQ(w.group->property(ov::SOURCE_TITLE_PROPERTY).toString(), QStringLiteral("Symmetry"));
    EXPECT_EQ(w.search->property(ov::SOURCE_PLACEHOLDER_PROPERTY).toString(),
              QStringLiteral("Search poses and shapes"));
    // Tab and toolbox sources are kept on the page and not on the container, so they stay with the
    // page when its index changes.
    EXPECT_EQ(w.tabs->widget(1)->property(ov::SOURCE_TAB_TEXT_PROPERTY).toString(), QStringLiteral("Playback"));
    EXPECT_EQ(w.toolbox->widget(0)->property(ov::SOURCE_TOOLBOX_TEXT_PROPERTY).toString(), QStringLiteral("Tools"));
    // Combo and header items are not QObjects and cannot hold properties, so their source is kept
    // as item data under a role.
    EXPECT_EQ(w.combo->itemData(2, ov::ROLE_SOURCE_TEXT).toString(), QStringLiteral("System"));
    EXPECT_EQ(w.tree->headerItem()->data(1, ov::ROLE_SOURCE_TEXT).toString(), QStringLiteral("Size"));
    EXPECT_EQ(w.table->verticalHeaderItem(1)->data(ov::ROLE_SOURCE_TEXT).toString(), QStringLiteral("Next"));
    EXPECT_EQ(ov::combo_source_text(w.combo), QStringLiteral("Light"));
    // Selecting by the English source works while the box shows French, so callers need not know
    // the language on display.
    EXPECT_TRUE(ov::set_combo_source_text(w.combo, QStringLiteral("System")));
    EXPECT_EQ(w.combo->currentText(), QStringLiteral("Système"));
}

// Each pass must start from the remembered English and not from the shown text: after French, a
// lookup of "Calques" would find no Hindi entry and the texts would stick in an earlier language.
TEST_F(TranslationPass, EnglishAfterOtherLanguagesGivesEverySourceBack) {
    Window w;
    // Taken before the first pass, while the objects still hold the texts they were built with.
    const QStringList english = texts_of(w);
    for (const char* code : {"fr", "hi", "ja", "ar", "de", "en"})
        ov::apply_language(&w.window, QString::fromLatin1(code));
    EXPECT_EQ(texts_of(w), english);
    // The text of this action has "&&" and its tooltip "&", and both must return in their own
    // form.
    EXPECT_EQ(w.library->toolTip(), QStringLiteral("Pose & Shape Library"));
}

// Even a pass in English leaves a fixed tooltip behind. Code that changes an action's text after a
// pass therefore has to set the tooltip as well.
TEST_F(TranslationPass, ActionsCarryAnExplicitTooltipAfterThePass) {
    Window w;
    ov::apply_language(&w.window, QStringLiteral("en"));
    // Without the pass before it, Qt would derive the tooltip "Open Recent" from this text.
    w.open->setText(QStringLiteral("Open Recent"));
    EXPECT_EQ(w.open->toolTip(), QStringLiteral("Open")) << "the tooltip no longer follows the text";
}

TEST_F(TranslationPass, ArabicTurnsApplicationAndRootRightToLeftAndBack) {
    Window w;
    QDialog other;
    ov::apply_language(&w.window, QStringLiteral("ar"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.window.layoutDirection(), Qt::RightToLeft);
    // The label has no direction of its own and takes it from the window, so the change reaches
    // widgets below the root.
    EXPECT_EQ(w.label->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("ملف"));
    // Goes straight to another left-to-right language, so turning back must not depend on a pass
    // in English.
    ov::apply_language(&w.window, QStringLiteral("fr"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(w.window.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(w.label->layoutDirection(), Qt::LeftToRight);
}

TEST_F(TranslationPass, ItemViewsReportNoChangeDuringAPass) {
    Window w;
    // Blocked beforehand to show that a pass restores the earlier state instead of simply
    // unblocking at its end. The combo box and the table start unblocked and must come out that
    // way.
    w.tree->blockSignals(true);
    QSignalSpy text_changes(w.combo, &QComboBox::currentTextChanged);
    QSignalSpy index_changes(w.combo, &QComboBox::currentIndexChanged);
    QSignalSpy edits(w.combo, &QComboBox::editTextChanged);
    QSignalSpy tree_changes(w.tree, &QTreeWidget::itemChanged);
    QSignalSpy table_changes(w.table, &QTableWidget::itemChanged);
    // These passes do change texts: the selected item goes from "Light" to "Clair" in the first
    // one, which would fire currentTextChanged if signals were live.
    for (const char* code : {"fr", "de", "en"}) ov::apply_language(&w.window, QString::fromLatin1(code));
    EXPECT_EQ(text_changes.count(), 0);
    EXPECT_EQ(index_changes.count(), 0);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(tree_changes.count(), 0);
    EXPECT_EQ(table_changes.count(), 0);
    EXPECT_TRUE(w.tree->signalsBlocked()) << "a blocked widget stays blocked";
    EXPECT_FALSE(w.combo->signalsBlocked());
    EXPECT_FALSE(w.table->signalsBlocked());
}

TEST_F(TranslationPass, CombosOfTheirOwnAndItemsAddedLater) {
    QComboBox combo;
    combo.addItems({QStringLiteral("Brush"), QStringLiteral("Pencil")});
    // The combo box is itself the root here, so a pass has to handle the object it is given and
    // not just its children.
    ov::apply_language(&combo, QStringLiteral("de"));
    // An item added after a pass has no role data, so its shown text serves as its source, both
    // for reading and for selecting.
    combo.addItem(QStringLiteral("Eraser"));
    EXPECT_EQ(ov::combo_source_text(&combo, 2), QStringLiteral("Eraser")) << "shown text until the next pass";
    EXPECT_TRUE(ov::set_combo_source_text(&combo, QStringLiteral("Eraser")));
    // Running the pass again in the same language picks up the new item: it now shows "Radierer"
    // and has "Eraser" as its recorded source.
    ov::apply_language(&combo, ov::current_language());
    EXPECT_EQ(combo.itemText(2), QStringLiteral("Radierer"));
    EXPECT_EQ(ov::combo_source_text(&combo), QStringLiteral("Eraser"));
    // The older item showed German when the second pass began, and that text must not have
    // replaced its English source.
    EXPECT_EQ(ov::combo_source_text(&combo, 0), QStringLiteral("Brush"));
}

// Texts the program sets after a pass keep their value through later passes.
TEST_F(TranslationPass, TextsChangedBetweenPassesAreTheNewSource) {
    Window w;
    // From here on a pass has to tell its own translation from a text set by the program.
    // "Fichier" is still what the pass put there and keeps its source "File", while "Brush" in
    // place of "Calques" is new and becomes the source.
    ov::apply_language(&w.window, QStringLiteral("fr"));

    w.empty_label->setText(QStringLiteral("Frame 12 / 120"));  // filled after the first pass
    w.label->setText(QStringLiteral("Brush"));                 // changed during the French session
    w.open->setText(QStringLiteral("Stop"));                   // a play action that now stops
    w.push->setToolTip(QStringLiteral("Theme"));
    w.search->setPlaceholderText(QStringLiteral("Search shortcuts..."));
    w.combo->setItemText(1, QStringLiteral("Hand"));
    w.tabs->setTabText(0, QStringLiteral("Layers"));

    // A theme switch re-runs the pass in the same language.
    ov::apply_theme(qApp, QStringLiteral("light"));
    // The language is the same as before, but the pass must still visit the tree, or the new texts
    // would stay in English.
    ov::apply_language(&w.window, QStringLiteral("fr"));
    // "Frame" has no French entry, so the text reads the same. The empty label had no source
    // before and gets one now, which the Hindi pass below brings to light.
    EXPECT_EQ(w.empty_label->text(), QStringLiteral("Frame 12 / 120"));
    EXPECT_EQ(w.label->text(), QStringLiteral("Pinceau"));
    EXPECT_EQ(w.open->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w.push->toolTip(), QStringLiteral("Thème"));
    EXPECT_EQ(w.search->placeholderText(), QStringLiteral("Search shortcuts..."));
    EXPECT_EQ(w.combo->itemText(1), QStringLiteral("Main"));
    // The source under the role has moved from "Light" to "Hand" together with the shown text.
    EXPECT_EQ(ov::combo_source_text(w.combo, 1), QStringLiteral("Hand"));
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Calques"));
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("Fichier")) << "untouched texts keep their translation";

    ov::apply_language(&w.window, QStringLiteral("hi"));
    EXPECT_EQ(w.empty_label->text(), QStringLiteral("फ़्रेम 12 / 120"));
    // Returning to English must give the texts set during the French session and not those from
    // the constructor, such as "Brush" and not "Layers" for the label.
    ov::apply_language(&w.window, QStringLiteral("en"));
    EXPECT_EQ(w.empty_label->text(), QStringLiteral("Frame 12 / 120"));
    EXPECT_EQ(w.label->text(), QStringLiteral("Brush"));
    EXPECT_EQ(w.open->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w.push->toolTip(), QStringLiteral("Theme"));
    EXPECT_EQ(w.combo->itemText(1), QStringLiteral("Hand"));
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Layers"));

    // Changed again in English, then shown in German.
    w.open->setText(QStringLiteral("Play"));
    // In English the shown text and the source are alike, so a change made there must be noticed
    // too: "Play" replaces "Stop" and gives "Abspielen".
    ov::apply_language(&w.window, QStringLiteral("de"));
    EXPECT_EQ(w.open->text(), QStringLiteral("Abspielen"));
    // The theme is applied to qApp and would outlast this test, so it does not end on the light
    // one.
    ov::apply_theme(qApp, QStringLiteral("dark"));
}

TEST_F(TranslationPass, ValueLabelOfADialogShownTwice) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(QStringLiteral("Opacity"));
    // Without letters there is nothing to translate, so this text is the same in each language. It
    // is still subject to the rule for changed texts.
    auto* value = new QLabel(QStringLiteral("0%"));
    layout->addWidget(title);
    layout->addWidget(value);
    dialog.setWindowTitle(QStringLiteral("Preferences"));

    ov::apply_language(&dialog, QStringLiteral("es"));  // first show
    value->setText(QStringLiteral("75%"));
    // The second pass must not put the remembered "0%" back over the value set since the first.
    ov::apply_language(&dialog, QStringLiteral("es"));  // shown again
    EXPECT_EQ(value->text(), QStringLiteral("75%"));
    EXPECT_EQ(title->text(), QStringLiteral("Opacidad"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferencias"));
}

TEST_F(TranslationPass, CodeThatRewritesTheSourcePropertyIsFollowed) {
    // A pass also accepts a plain QAction as its root, without a widget around it.
    QAction action(QStringLiteral("Theme"));
    action.setToolTip(QStringLiteral("Appearance: Dark"));
    ov::apply_language(&action, QStringLiteral("fr"));
    // The program changes the English text for good and shows it.
    action.setProperty(ov::SOURCE_TOOLTIP_PROPERTY, QStringLiteral("Appearance: Light"));
    // Source property and shown text now agree on the new English, while the last translation
    // belonged to "Appearance: Dark". The pass must take the new text and not bring the old one
    // back.
    action.setToolTip(QStringLiteral("Appearance: Light"));
    ov::apply_language(&action, QStringLiteral("fr"));
    // Translated word by word, with the colon and the blank kept between the two words.
    EXPECT_EQ(action.toolTip(), QStringLiteral("Apparence: Clair"));
    ov::apply_language(&action, QStringLiteral("en"));
    // English gives back the rewritten source, so "Dark" is gone for good.
    EXPECT_EQ(action.toolTip(), QStringLiteral("Appearance: Light"));
}

TEST_F(TranslationPass, EmptyTextsStayEmptyAndUnremembered) {
    QWidget widget;
    // Declared after its parent, so it is destroyed first and removes itself from the widget,
    // which then does not delete it a second time.
    QLabel label(&widget);
    ov::apply_language(&widget, QStringLiteral("fr"));
    // Storing even an empty source would add a dynamic property to the object and cost an
    // allocation, on every textless object in a tree.
    EXPECT_TRUE(widget.dynamicPropertyNames().isEmpty()) << "nothing to set, nothing stored";
    EXPECT_TRUE(label.dynamicPropertyNames().isEmpty());
    EXPECT_TRUE(widget.windowTitle().isEmpty());
    EXPECT_TRUE(widget.toolTip().isEmpty());
}

}  // namespace

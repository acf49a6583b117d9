// The translation pass over a real workspace window, built and never shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolBox>
#include <QVBoxLayout>

#include "core/localization/localization.h"
#include "core/theme/theme.h"
#include "support/canvas_helpers.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// Every text the pass handles, named by where it sits.
QStringList texts_of(QObject* root) {
    // Two calls on an unchanged object tree give lists that line up entry by entry, which is what
    // lets the tests compare them by index or as a whole. An object or combo item added between
    // two calls shifts every entry after it.
    QStringList out;
    QList<QObject*> objects = root->findChildren<QObject*>();
    // findChildren searches the whole subtree but leaves out the object it starts from, so the
    // root is put in front to cover the window's own title and tooltip.
    objects.prepend(root);
    for (QObject* object : objects) {
        // Class and object name go before each text so that a failed list comparison shows which
        // widget differs. An object without a name leaves nothing after the colon, as in
        // "QLabel:".
        const QString where =
            QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(':') + object->objectName();
        // An action is no QWidget, so the cast further down would drop it. It has to be read here,
        // before that test.
        if (auto* action = qobject_cast<QAction*>(object)) {
            out << where + QStringLiteral(" text=") + action->text()
                << where + QStringLiteral(" tip=") + action->toolTip();
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) continue;
        // Both entries are written even when the text is empty, so a text that appears or vanishes
        // changes an entry and not the length of the list.
        out << where + QStringLiteral(" title=") + widget->windowTitle()
            << where + QStringLiteral(" tip=") + widget->toolTip();
        if (auto* box = qobject_cast<QGroupBox*>(widget)) out << where + QStringLiteral(" box=") + box->title();
        if (auto* label = qobject_cast<QLabel*>(widget)) out << where + QStringLiteral(" label=") + label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            out << where + QStringLiteral(" button=") + button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            out << where + QStringLiteral(" hint=") + edit->placeholderText();
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            // Tab labels are not child objects that the search could find, so they are read by
            // index.
            for (int i = 0; i < tabs->count(); ++i) out << where + QStringLiteral(" tab=") + tabs->tabText(i);
        }
        if (auto* toolbox = qobject_cast<QToolBox*>(widget)) {
            for (int i = 0; i < toolbox->count(); ++i) out << where + QStringLiteral(" page=") + toolbox->itemText(i);
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // All items are read, not just the current one, so a choice left in the wrong language
            // shows up even while the list is closed.
            for (int i = 0; i < combo->count(); ++i) out << where + QStringLiteral(" item=") + combo->itemText(i);
        }
    }
    return out;
}

// The theme is set on the application, and a language pass also sets the application's layout
// direction, so both outlive the window of a single test. TearDown puts English and dark back;
// without it an Arabic or light test would change what the next one starts from.
class MainWindowLanguage : public MainWindowTest {
protected:
    void TearDown() override {
        ov::apply_language(nullptr, QStringLiteral("en"));
        ov::apply_theme(qobject_cast<QApplication*>(qApp), QStringLiteral("dark"));
    }
};

// The baseline is taken after an English pass and not from the window as built, so the last
// comparison sets one English pass against another. It covers the whole list: a single text that
// does not return to its source fails the test.
TEST_F(MainWindowLanguage, FrenchThenEnglishGivesEveryTextItsSource) {
    MainWindow& w = window();
    auto* file_like = new QAction(QStringLiteral("File"), &w);  // stands in until the menus carry their texts
    ov::apply_language(&w, QStringLiteral("en"));
    const QStringList english = texts_of(&w);
    // Guards the comparison at the end, which two empty lists would also pass.
    ASSERT_GT(english.size(), 50);

    ov::apply_language(&w, QStringLiteral("fr"));
    const QStringList french = texts_of(&w);
    EXPECT_EQ(file_like->text(), QStringLiteral("Fichier"));
    int translated = 0;
    // Each comparison adds 0 or 1, so the sum is the number of entries that French changed. The
    // loop stops at the shorter list, which keeps the index valid if the lengths differ.
    for (int i = 0; i < english.size() && i < french.size(); ++i) translated += english[i] != french[i];
    EXPECT_GT(translated, 0);

    ov::apply_language(&w, QStringLiteral("en"));
    EXPECT_EQ(texts_of(&w), english);
}

// Application and window are checked separately, because a widget can hold a direction that
// differs from the application's. The way back goes to German, so turning left to right again is
// shown not to depend on returning to the source language.
TEST_F(MainWindowLanguage, ArabicTurnsApplicationAndWindowRightToLeftAndBack) {
    MainWindow& w = window();
    ov::apply_language(&w, QStringLiteral("ar"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(ov::current_language(), QStringLiteral("ar"));
    ov::apply_language(&w, QStringLiteral("de"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(w.layoutDirection(), Qt::LeftToRight);
}

// In Qt, changing the text of a combo's current item can emit currentTextChanged, which listeners
// would take for a choice by the user. The spies therefore watch both signals of every combo
// through four passes and must count nothing.
TEST_F(MainWindowLanguage, CombosStaySilentAndKeepTheirSources) {
    MainWindow& w = window();
    const QList<QComboBox*> combos = w.findChildren<QComboBox*>();
    ASSERT_FALSE(combos.isEmpty());
    // A QSignalSpy is a QObject and cannot be copied or moved, so the vector holds pointers to the
    // spies.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList sources;
    for (QComboBox* combo : combos) {
        spies.push_back(std::make_unique<QSignalSpy>(combo, &QComboBox::currentIndexChanged));
        spies.push_back(std::make_unique<QSignalSpy>(combo, &QComboBox::currentTextChanged));
        sources << ov::combo_source_text(combo);
    }
    // The order goes from one translation straight to another, then through English, and ends on
    // Spanish, so the sources below are read while the window shows a translation.
    for (const char* code : {"fr", "ja", "en", "es"}) ov::apply_language(&w, QString::fromLatin1(code));
    // Each combo has two spies, so the signal's signature in the message tells which of the two
    // fired.
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().constData();
    QStringList after;
    for (QComboBox* combo : combos) after << ov::combo_source_text(combo);
    EXPECT_EQ(after, sources) << "choices read in English whatever is shown";
}

// Texts the program sets after a pass survive theme switches and dialog shows.
TEST_F(MainWindowLanguage, LiveTextsKeepTheirValues) {
    // The action starts as "Play" and becomes "Lire" in the first pass, which shows that it is
    // translated at all. Only then is it set to "Stop", so a later pass that put back a remembered
    // text would show "Lire" or "Play".
    MainWindow& w = window();
    auto* play = new QAction(QStringLiteral("Play"), &w);
    auto* readout = new QLabel(&w);
    auto* dialog = new QDialog(&w);
    auto* layout = new QVBoxLayout(dialog);
    // This label already has a text when the dialog's first pass runs, while the readout is still
    // empty at the window's first pass. Both kinds of start must keep the value set afterwards.
    auto* dialog_value = new QLabel(QStringLiteral("0%"));
    layout->addWidget(new QLabel(QStringLiteral("Opacity")));
    layout->addWidget(dialog_value);

    ov::apply_language(&w, QStringLiteral("fr"));
    EXPECT_EQ(play->text(), QStringLiteral("Lire"));
    play->setText(QStringLiteral("Stop"));
    readout->setText(QStringLiteral("Frame 12 / 120"));
    ov::apply_language(dialog, QStringLiteral("fr"));  // the dialog is shown
    dialog_value->setText(QStringLiteral("75%"));

    // The theme switch and the two repeated French passes all come after the values were set, and
    // each could bring back an older text. The checks follow all three.
    ov::apply_theme(qobject_cast<QApplication*>(qApp), QStringLiteral("light"));
    ov::apply_language(&w, QStringLiteral("fr"));
    ov::apply_language(dialog, QStringLiteral("fr"));  // shown a second time
    EXPECT_EQ(play->text(), QStringLiteral("Stop"));
    EXPECT_EQ(readout->text(), QStringLiteral("Frame 12 / 120"));
    EXPECT_EQ(dialog_value->text(), QStringLiteral("75%"));

    // Going back to English is the harder case, since this is where translated texts return to
    // their sources. "Stop" must not become "Play" again, nor "75%" become "0%".
    ov::apply_language(&w, QStringLiteral("en"));
    EXPECT_EQ(play->text(), QStringLiteral("Stop"));
    EXPECT_EQ(readout->text(), QStringLiteral("Frame 12 / 120"));
    EXPECT_EQ(dialog_value->text(), QStringLiteral("75%"));
}

// What a switch may leave behind: the Tools page's widths and the menu bar's
// corner button.
struct Measures {
    // The fields are widths in pixels. The two page values are what its layout asks for, while the
    // corner value is the width the button really has.
    int page_minimum = 0;
    int page_hint = 0;
    int corner_width = 0;
    // Compares all three fields, so one EXPECT_EQ covers the whole measurement.
    bool operator==(const Measures&) const = default;
};

// GoogleTest finds this overload through the namespace of Measures. Without it a failed comparison
// would print the raw bytes of the struct.
void PrintTo(const Measures& m, std::ostream* out) {
    *out << "page minimum " << m.page_minimum << ", page hint " << m.page_hint << ", corner " << m.corner_width;
}

Measures measures_of(MainWindow& w) {
    // Layout changes are posted as events. Handling them first keeps the widths below from being
    // those of the texts or theme before the switch.
    QCoreApplication::processEvents();
    QWidget* page = w.properties->tool_page->widget();
    return {page->minimumSizeHint().width(), page->sizeHint().width(), w.donation_button->width()};
}

// Each case builds a new window, measures it, runs its steps in order and measures again. The last
// step returns to the starting state, so the sizes must be equal; after the steps in between they
// may differ, as a longer text may need more room.
TEST_F(MainWindowLanguage, SwitchingBackGivesTheSizesOfAFreshWindow) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server of the test run";
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        // A pointer to member lets one loop drive the language and the theme through the window's
        // own methods.
        void (MainWindow::*apply)(const QString&);
    };
    const Case cases[] = {
        {"English, French, English", {"fr", "en"}, &MainWindow::_set_interface_language},
        {"English, German, English", {"de", "en"}, &MainWindow::_set_interface_language},
        {"dark, light, dark", {"light", "dark"}, &MainWindow::_set_interface_theme},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The theme has to be set before the window is built, so that the fresh sizes belong to
        // the dark look to which the third case returns. The language is not set here: both
        // language cases end on "en" before the next window is made.
        ov::apply_theme(qobject_cast<QApplication*>(qApp), QStringLiteral("dark"));
        _window = std::make_unique<MainWindow>();
        MainWindow& w = *_window;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const Measures fresh = measures_of(w);
        // A width of 0 would mean that the button has not been laid out, and the comparisons below
        // would then say nothing.
        ASSERT_GT(fresh.corner_width, 0);
        for (const char* step : c.steps) {
            (w.*c.apply)(QString::fromLatin1(step));
            const Measures now = measures_of(w);
            // The corner button never shows less than its whole text.
            EXPECT_GE(now.corner_width, w.donation_button->sizeHint().width()) << step;
        }
        EXPECT_EQ(measures_of(w), fresh);
        // Destroys the window before the next round; otherwise the next one would be constructed
        // while this one still exists.
        _window.reset();
    }
}

TEST_F(MainWindowLanguage, EveryToolsControlCanBeScrolledIntoViewInFrench) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server of the test run";
    // The default look, whatever the tests before left.
    ov::apply_theme(qobject_cast<QApplication*>(qApp), QStringLiteral("dark"));
    MainWindow& w = window();
    w.resize(1920, 1080);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The cap of a 1920-pixel screen.
    w.properties->setMaximumWidth(350);
    w._set_interface_language(QStringLiteral("fr"));
    QScrollArea* area = w.properties->tool_page;
    QWidget* page = area->widget();
    // The page is as wide as its longest texts need once the layouts have
    // run, and scrolling reaches all of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->width() >= page->minimumSizeHint().width(); }, 2000))
        << page->width() << " for " << page->minimumSizeHint().width();
    // A scroll bar's maximum is the distance the page can be moved. With a column of 330 and a
    // page of 400 it must reach at least 70, or the last pixels of the page could never be shown.
    const int column = area->viewport()->width();
    EXPECT_LE(page->width(), column + area->horizontalScrollBar()->maximum());
    if (page->width() > column) {
        EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    }
    int checked = 0;
    for (QWidget* control : page->findChildren<QWidget*>()) {
        // The base classes take in check boxes, tool buttons, sliders and spin boxes of every
        // kind. isVisibleTo(page) ignores whether a control is scrolled out of sight but leaves
        // out those hidden within the page.
        const bool interactive = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                                 qobject_cast<QAbstractSlider*>(control) || qobject_cast<QAbstractSpinBox*>(control);
        if (!interactive || !control->isVisibleTo(page)) continue;
        SCOPED_TRACE(control->metaObject()->className());
        // Inside every box that holds it, so nothing of it is cut off.
        for (QWidget* holder = control->parentWidget(); holder && holder != area->viewport();
             holder = holder->parentWidget()) {
            // mapTo needs an ancestor of the control, which walking up the parents guarantees. The
            // walk includes the page but stops at the viewport, because the page may be larger
            // than the viewport.
            const QRect in_holder(control->mapTo(holder, QPoint(0, 0)), control->size());
            EXPECT_TRUE(holder->rect().contains(in_holder))
                << "at " << in_holder.x() << ".." << in_holder.right() << " in a " << holder->metaObject()->className()
                << " " << holder->width() << " wide";
        }
        // Scrolled to its start, it shows from there, and whole when it is no
        // wider than the column.
        area->ensureWidgetVisible(control, 0, 0);
        QScrollBar* sideways = area->horizontalScrollBar();
        // The control's left edge becomes the scroll position, limited to the bar's maximum. With
        // a maximum of 70, a control at x 40 then shows at 0, and one at x 90 shows at 20.
        sideways->setValue(std::min(control->mapTo(page, QPoint(0, 0)).x(), sideways->maximum()));
        const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        EXPECT_GE(shown.left(), 0);
        if (control->width() <= area->viewport()->width()) {
            // QRect::right() is the last column inside the rectangle, so a control 330 wide at x 0
            // ends at 329. That is why one is taken off the width.
            EXPECT_LE(shown.right(), area->viewport()->width() - 1);
        }
        ++checked;
    }
    // Keeps the test from passing because the filter above skipped nearly everything.
    EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace ov::test

// The translation pass over a real workspace window, built and never shown.
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolBox>
#include <QVBoxLayout>

#include "core/localization/localization.h"
#include "core/theme/theme.h"
#include "support/canvas_helpers.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {
namespace {

// Every text the pass handles, named by where it sits.
QStringList texts_of(QObject* root) {
    QStringList out;
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    for (QObject* object : objects) {
        const QString where =
            QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(':') + object->objectName();
        if (auto* action = qobject_cast<QAction*>(object)) {
            out << where + QStringLiteral(" text=") + action->text()
                << where + QStringLiteral(" tip=") + action->toolTip();
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) continue;
        out << where + QStringLiteral(" title=") + widget->windowTitle()
            << where + QStringLiteral(" tip=") + widget->toolTip();
        if (auto* box = qobject_cast<QGroupBox*>(widget)) out << where + QStringLiteral(" box=") + box->title();
        if (auto* label = qobject_cast<QLabel*>(widget)) out << where + QStringLiteral(" label=") + label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            out << where + QStringLiteral(" button=") + button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            out << where + QStringLiteral(" hint=") + edit->placeholderText();
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) out << where + QStringLiteral(" tab=") + tabs->tabText(i);
        }
        if (auto* toolbox = qobject_cast<QToolBox*>(widget)) {
            for (int i = 0; i < toolbox->count(); ++i) out << where + QStringLiteral(" page=") + toolbox->itemText(i);
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) out << where + QStringLiteral(" item=") + combo->itemText(i);
        }
    }
    return out;
}

class MainWindowLanguage : public MainWindowTest {
protected:
    void TearDown() override {
        ov::apply_language(nullptr, QStringLiteral("en"));
        ov::apply_theme(qobject_cast<QApplication*>(qApp), QStringLiteral("dark"));
    }
};

TEST_F(MainWindowLanguage, FrenchThenEnglishGivesEveryTextItsSource) {
    MainWindow& w = window();
    auto* file_like = new QAction(QStringLiteral("File"), &w);  // stands in until the menus carry their texts
    ov::apply_language(&w, QStringLiteral("en"));
    const QStringList english = texts_of(&w);
    ASSERT_GT(english.size(), 50);

    ov::apply_language(&w, QStringLiteral("fr"));
    const QStringList french = texts_of(&w);
    EXPECT_EQ(file_like->text(), QStringLiteral("Fichier"));
    int translated = 0;
    for (int i = 0; i < english.size() && i < french.size(); ++i) translated += english[i] != french[i];
    EXPECT_GT(translated, 0);

    ov::apply_language(&w, QStringLiteral("en"));
    EXPECT_EQ(texts_of(&w), english);
}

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

TEST_F(MainWindowLanguage, CombosStaySilentAndKeepTheirSources) {
    MainWindow& w = window();
    const QList<QComboBox*> combos = w.findChildren<QComboBox*>();
    ASSERT_FALSE(combos.isEmpty());
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList sources;
    for (QComboBox* combo : combos) {
        spies.push_back(std::make_unique<QSignalSpy>(combo, &QComboBox::currentIndexChanged));
        spies.push_back(std::make_unique<QSignalSpy>(combo, &QComboBox::currentTextChanged));
        sources << ov::combo_source_text(combo);
    }
    for (const char* code : {"fr", "ja", "en", "es"}) ov::apply_language(&w, QString::fromLatin1(code));
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().constData();
    QStringList after;
    for (QComboBox* combo : combos) after << ov::combo_source_text(combo);
    EXPECT_EQ(after, sources) << "choices read in English whatever is shown";
}

// Texts the program sets after a pass survive theme switches and dialog shows.
TEST_F(MainWindowLanguage, LiveTextsKeepTheirValues) {
    MainWindow& w = window();
    auto* play = new QAction(QStringLiteral("Play"), &w);
    auto* readout = new QLabel(&w);
    auto* dialog = new QDialog(&w);
    auto* layout = new QVBoxLayout(dialog);
    auto* dialog_value = new QLabel(QStringLiteral("0%"));
    layout->addWidget(new QLabel(QStringLiteral("Opacity")));
    layout->addWidget(dialog_value);

    ov::apply_language(&w, QStringLiteral("fr"));
    EXPECT_EQ(play->text(), QStringLiteral("Lire"));
    play->setText(QStringLiteral("Stop"));
    readout->setText(QStringLiteral("Frame 12 / 120"));
    ov::apply_language(dialog, QStringLiteral("fr"));  // the dialog is shown
    dialog_value->setText(QStringLiteral("75%"));

    ov::apply_theme(qobject_cast<QApplication*>(qApp), QStringLiteral("light"));
    ov::apply_language(&w, QStringLiteral("fr"));
    ov::apply_language(dialog, QStringLiteral("fr"));  // shown a second time
    EXPECT_EQ(play->text(), QStringLiteral("Stop"));
    EXPECT_EQ(readout->text(), QStringLiteral("Frame 12 / 120"));
    EXPECT_EQ(dialog_value->text(), QStringLiteral("75%"));

    ov::apply_language(&w, QStringLiteral("en"));
    EXPECT_EQ(play->text(), QStringLiteral("Stop"));
    EXPECT_EQ(readout->text(), QStringLiteral("Frame 12 / 120"));
    EXPECT_EQ(dialog_value->text(), QStringLiteral("75%"));
}

}  // namespace
}  // namespace ov::test

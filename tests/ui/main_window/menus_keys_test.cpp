// Menu keys pressed on a shown, active window: a key that several entries
// show runs its command once, the keys two commands share run the entry that
// comes first in menu order, and a key the window's own shortcuts bind stays
// theirs.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <memory>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "support/dialog_seam_fake.h"
#include "ui/help_dialogs/help_dialogs.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/main_window/menu_table.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

QKeySequence key_of(const char* text) {
    return QKeySequence::fromString(QString::fromUtf8(text), QKeySequence::PortableText);
}

QString entry_name(const QAction* action) {
    QString name = action->text();
    for (const QObject* parent = action->parent(); auto* menu = qobject_cast<const QMenu*>(parent);
         parent = parent->parent()) {
        name = menu->title() + QStringLiteral(" > ") + name;
    }
    return name;
}

class MenuKeysTest : public MainWindowTest {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeDialogSeam>();
        seam = fake.get();
        window().set_dialog_seam(std::move(fake));
        AppContext::instance().set_dialog_seam(std::make_unique<FakeDialogSeam>());
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        activate();
        // Keys go where the artist draws, not into a field that would type them.
        window().canvas->setFocus(Qt::OtherFocusReason);
    }
    void TearDown() override {
        close_other_windows();
        AppContext::instance().set_dialog_seam(nullptr);
    }

    // Commands may open tool windows or further workspace windows; the next
    // press must reach this window again.
    void close_other_windows() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget == _window.get() || !widget->isVisible()) continue;
            widget->hide();
        }
        for (const QPointer<MainWindow>& other : MainWindow::_workspace_windows()) {
            if (other && other != _window.get()) other->deleteLater();
        }
        QCoreApplication::processEvents();
        activate();
        window().canvas->setFocus(Qt::OtherFocusReason);
    }

    // Xvfb runs no window manager, so the window is made active by hand.
    void activate() {
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window(), 1000)) QApplication::setActiveWindow(&window());
        ASSERT_EQ(QApplication::activeWindow(), &window());
    }

    // The entries that show `key`, in menu order.
    std::vector<QAction*> entries_with(const QKeySequence& key) {
        std::vector<QAction*> out;
        for (QAction* action : menu_actions_in_order(window().menuBar()))
            if (!action->menu() && action->shortcut() == key) out.push_back(action);
        return out;
    }

    // Presses `key` once; the names of the entries it ran.
    QStringList press(const QKeySequence& key) {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const std::vector<QAction*> entries = entries_with(key);
        for (QAction* action : entries) spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
        const QKeyCombination combination = key[0];
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &window()) target = &window();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        QStringList ran;
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (int n = 0; n < spies[i]->count(); ++n) ran << entry_name(entries[i]);
        return ran;
    }

    FakeDialogSeam* seam = nullptr;
};

struct KeyCase {
    const char* key;
    int entries;        // how many entries show it
    const char* first;  // the entry that runs
};

TEST_F(MenuKeysTest, RepeatedAndSharedKeysRunOneEntryOncePerPress) {
    const KeyCase cases[] = {
        {"Ctrl+Alt+N", 2, "File > New Workspace Window"},
        {"Ctrl+Alt+O", 2, "File > Open in New Workspace Window"},
        {"Ctrl+Alt+Shift+C", 2, "Edit > Canvas Transfer > Copy Merged Canvas"},
        {"Ctrl+Alt+Shift+V", 2, "Edit > Canvas Transfer > Paste Canvas as New Layer"},
        {"Ctrl+Alt+Shift+D", 2, "Edit > Canvas Transfer > Duplicate Merged Canvas to New Window"},
        {"Ctrl+Alt+Shift+I", 2, "File > Import > Pose && Shape Library Bundle"},
        {"Ctrl+Alt+A", 2, "File > Import > Replace Timeline WAV Audio"},
        {"Ctrl+Shift+M", 2, "View > Floating Color Mixer"},
        {"Ctrl+Shift+P", 2, "View > Edit Perspective Guide"},
        {"Ctrl+Shift+L", 3, "File > Library > Open Pose && Shape Library"},
        // Two commands on one key: the first in menu order.
        {"Alt+C", 2, "Edit > Frame Clipboard > Copy Selected Frames"},
        {"Alt+X", 2, "Edit > Frame Clipboard > Cut Selected Frames"},
        {"Ctrl+Alt+W", 2, "View > Unclipped Camera Workspace"},
        // A key on one entry only.
        {"Shift+G", 1, "Creative > Linear Gradient"},
    };
    for (const KeyCase& c : cases) {
        const QKeySequence key = key_of(c.key);
        ASSERT_EQ(int(entries_with(key).size()), c.entries) << c.key;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(press(key), QStringList{QString::fromUtf8(c.first)}) << c.key << ", press " << round + 1;
            close_other_windows();
        }
    }
}

// The window's own Ctrl+Shift+D shortcut is the one binding; the two menu
// entries only show the key.
TEST_F(MenuKeysTest, WindowShortcutKeepsTheKeyItSharesWithTheMenu) {
    const QKeySequence key = key_of("Ctrl+Shift+D");
    QShortcut* shortcut = nullptr;
    for (QShortcut* s : window()._shortcuts)
        if (s->key() == key) shortcut = s;
    std::unique_ptr<QShortcut> stand_in;
    if (!shortcut) {
        stand_in = std::make_unique<QShortcut>(key, &window());
        shortcut = stand_in.get();
    }
    QSignalSpy activated(shortcut, &QShortcut::activated);
    ASSERT_EQ(entries_with(key).size(), 2u);
    EXPECT_EQ(press(key), QStringList());
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(MenuKeysTest, F1OpensTheShortcutHelpWithTheColourRows) {
    int rows = -1;
    seam->on_exec = [&](QDialog* dialog) {
        if (auto* help = qobject_cast<ShortcutHelpDialog*>(dialog)) {
            rows = 0;
            for (QTreeWidgetItemIterator it(help->tree, QTreeWidgetItemIterator::NoChildren); *it; ++it) ++rows;
        }
    };
    EXPECT_EQ(press(key_of("F1")), QStringList{QStringLiteral("Help > Shortcut Help")});
    EXPECT_EQ(rows, 92 + 14);
    EXPECT_EQ(seam->of_kind(QStringLiteral("exec")).size(), 1u);
}

// The layer list keeps Delete while it has focus; elsewhere the key runs
// "Delete Selection".
TEST_F(MenuKeysTest, DeleteGoesToTheLayerListWhileItHasFocus) {
    MainWindow& w = window();
    w._add_layer();
    ASSERT_EQ(w.project->layers.size(), 2u);
    const QKeySequence key = key_of("Delete");

    w.properties->layer_list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.properties->layer_list->hasFocus(); }));
    QStringList ran;
    {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* action : entries_with(key))
            spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
        QTest::keyClick(w.properties->layer_list, Qt::Key_Delete);
        for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0);
    }
    EXPECT_EQ(w.project->layers.size(), 1u);

    w.canvas->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.canvas->hasFocus(); }));
    EXPECT_EQ(press(key), QStringList{QStringLiteral("Edit > Delete Selection")});
    EXPECT_EQ(w.project->layers.size(), 1u);
}

}  // namespace
}  // namespace ov::test

#pragma once
// A never-shown workspace window over temporary settings, data and home
// folders, with a recording dialog seam, and small ways to read its tool
// state and menus.

#include <QAction>
#include <QByteArray>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {

class ToolsTest : public MainWindowTest {
protected:
    ToolsTest() : _saved_home(qgetenv("HOME")) {
        // The test mode of the data folders still lives under the home folder.
        QDir(folders.path()).mkpath(QStringLiteral("home"));
        qputenv("HOME", QDir(folders.path()).filePath(QStringLiteral("home")).toUtf8());
    }
    ~ToolsTest() override {
        _window.reset();
        qputenv("HOME", _saved_home);
    }

    // Builds the window (after any stored settings were written) with the fake seam.
    MainWindow& open() {
        MainWindow& w = window();
        if (!seam) {
            auto fake = std::make_unique<FakeDialogSeam>();
            seam = fake.get();
            w.set_dialog_seam(std::move(fake));
        }
        return w;
    }

    RasterCanvas& canvas() { return *open().canvas; }
    PropertiesPanel& panel() { return *open().properties; }
    QString status() { return open()._status_bar->currentMessage(); }
    QVariant stored(const QString& key) { return open().settings->value(key); }

    // Entries of a menu as lines: "label", "[x] label" / "[ ] label" for
    // checkable ones, "---" for separators and "label >" for submenus.
    static QStringList entries(const QMenu* menu) {
        QStringList out;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                out << QStringLiteral("---");
            } else if (action->menu()) {
                out << action->text() + QStringLiteral(" >");
            } else if (action->isCheckable()) {
                out << (action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + action->text();
            } else {
                out << action->text();
            }
        }
        return out;
    }

    // The entry reached through submenu labels, e.g. {"Brush Size", "100 px"}.
    static QAction* entry(const QMenu* menu, const QStringList& path) {
        const QMenu* current = menu;
        for (qsizetype i = 0; i < path.size(); ++i) {
            QAction* found = nullptr;
            for (QAction* action : current->actions())
                if (!action->isSeparator() && action->text() == path[i]) found = action;
            if (!found) return nullptr;
            if (i + 1 == path.size()) return found;
            if (!found->menu()) return nullptr;
            current = found->menu();
        }
        return nullptr;
    }

    std::unique_ptr<QMenu> menu_for(const QString& family) {
        return std::unique_ptr<QMenu>(open()._build_tool_context_menu(family));
    }

    // Builds the family's menu and triggers the entry at `path`.
    bool trigger(const QString& family, const QStringList& path) {
        const auto menu = menu_for(family);
        if (!menu) return false;
        QAction* action = entry(menu.get(), path);
        if (!action) return false;
        action->trigger();
        return true;
    }

    FakeDialogSeam* seam = nullptr;

private:
    QByteArray _saved_home;
};

}  // namespace ov::test

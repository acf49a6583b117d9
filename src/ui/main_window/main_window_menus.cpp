// Menus and their help, about and donation entries.

#include "ui/main_window/main_window.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSizePolicy>
#include <QUrl>
#include <map>
#include <utility>

#include "core/runtime_health/settings_store.h"
#include "ui/help_dialogs/help_dialogs.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/menu_table.h"
#include "ui/toolbar/icons.h"

namespace ov {

namespace {

// The entry's painted icon, kept in step with the sheet.
void set_menu_icon(QAction* action, const MenuIcon& icon) {
    // An entry whose source is none leaves the action untouched, so it keeps whatever icon it
    // already has.
    switch (icon.source) {
        case MenuIcon::Source::action:
            set_painted_icon(action, PaintedIconSource::action, icon.name);
            break;
        case MenuIcon::Source::tool:
            set_painted_icon(action, PaintedIconSource::tool, icon.name);
            break;
        case MenuIcon::Source::none:
            break;
    }
}

}  // namespace

// Walks the menu table once, in order, and turns each row into a separator, a submenu, a generated
// block or an action. The order of the rows is therefore the order on screen. The check marks, the
// donation button and the shortcut binding follow the loop because they work on what it made.
void MainWindow::_build_menus() {
    QMenuBar* bar = menuBar();
    // Menus by their path from the bar, made when their first row is met.
    std::map<QString, QMenu*> menus;
    // Held in a std::function because the lambda calls itself to reach the parent menu. Qt owns
    // the menus through the bar or their parent menu; the map only finds them again while the
    // table is walked.
    std::function<QMenu*(const QStringList&)> menu_at = [&](const QStringList& path) -> QMenu* {
        // The titles are joined with a control character rather than a printable one, so a title
        // that contains a slash or a space cannot be mistaken for two levels.
        const QString id = path.join(QChar(0x1f));
        if (auto it = menus.find(id); it != menus.end()) return it->second;
        // A path of one title hangs on the bar; a longer one first asks for its parent. For View,
        // Panels the call makes or finds View, then adds Panels to it. The path must hold at least
        // one title, since the recursion ends only at length one.
        QMenu* menu =
            path.size() == 1 ? bar->addMenu(path.front()) : menu_at(path.mid(0, path.size() - 1))->addMenu(path.back());
        menus[id] = menu;
        return menu;
    };

    for (const MenuRow& row : main_menu_rows()) {
        switch (row.kind) {
            case MenuRowKind::separator:
                menu_at(row.path)->addSeparator();
                break;
            case MenuRowKind::submenu:
                // The returned menu is not needed here. Asking for it creates the submenu at this
                // place in its parent, and later rows with the longer path find it in the map.
                menu_at(row.path + QStringList{row.text});
                break;
            case MenuRowKind::generated:
                row.fill(*this, menu_at(row.path));
                break;
            case MenuRowKind::entry: {
                QMenu* menu = menu_at(row.path);
                // The handler is copied out of the row, so the action can run it long after this
                // loop has ended.
                auto run = [this, handler = row.run] { handler(*this); };
                QAction* action = row.colour_key.isEmpty()
                                      ? _menu_action(menu, row.text, run, row.key, row.checkable)
                                      : _colour_menu_action(menu, row.colour_key, row.text, run, row.key);
                // Colour entries get no painted icon from the table; their row is told apart by a
                // colour key that is not empty.
                if (row.colour_key.isEmpty()) set_menu_icon(action, row.icon);
                // Rows that name a member pointer publish their action there, which lets other
                // methods reach it without searching the menus.
                if (row.member) this->*row.member = action;
                break;
            }
        }
    }

    // These pointers must be set by now, as the loop does through row.member. setChecked emits
    // toggled but not triggered, and _menu_action connects to triggered, so showing the starting
    // state does not run the entries' commands.
    resolution_gate_action->setChecked(show_resolution_gate);
    safe_action_gate_action->setChecked(show_safe_action_gate);
    grid_action->setChecked(show_grid);
    offcanvas_workspace_action->setChecked(allow_offcanvas_workspace);
    onion_action->setChecked(true);

    donation_button = new QPushButton(QStringLiteral("Support / Donate"), bar);
    donation_button->setObjectName(QStringLiteral("DonationSupportButton"));
    const QString tip = QStringLiteral("Support Ombrevale - open the donation page in your browser");
    donation_button->setToolTip(tip);
    donation_button->setStatusTip(tip);
    donation_button->setCursor(Qt::PointingHandCursor);
    donation_button->setMinimumHeight(24);
    donation_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    donation_button->setStyleSheet(QString::fromUtf8(DONATION_BUTTON_STYLE));
    connect(donation_button, &QPushButton::clicked, this,
            [this] { run_command(this, QStringLiteral("Support / Donate"), [this] { _open_donation_page(); }); });
    bar->setCornerWidget(donation_button, Qt::TopRightCorner);

    // Comes last, when the bar already holds the actions made from the table.
    bind_menu_shortcuts(bar, window_shortcut_keys());
}

// Shared by plain and colour entries. The callback is not called directly: triggered passes it to
// run_command together with the entry's name.
QAction* MainWindow::_menu_action(QMenu* menu, const QString& text, std::function<void()> callback,
                                  const QString& shortcut, bool checkable, const QIcon& icon) {
    QAction* action = menu->addAction(text);
    action->setCheckable(checkable);
    if (!icon.isNull()) action->setIcon(icon);
    QString command = text;
    // Qt writes a literal ampersand in a menu text as two, so Cut && Paste becomes Cut & Paste in
    // the command name. The action itself keeps the doubled form it needs for display.
    command.replace(QLatin1String("&&"), QLatin1String("&"));
    connect(action, &QAction::triggered, this,
            [this, command, callback = std::move(callback)] { run_command(this, command, callback); });
    // Portable text reads the same whatever the platform's own key names are. An empty string
    // leaves the action without a shortcut.
    if (!shortcut.isEmpty()) action->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    return action;
}

QAction* MainWindow::_colour_menu_action(QMenu* menu, const QString& key, const QString& label,
                                         std::function<void()> callback, const QString& default_sequence) {
    // A stored hotkey wins over the default, and without a settings store the default is used as
    // it is.
    const QString sequence =
        settings ? read_stored_text_setting(*settings, QStringLiteral("colourHotkeys/") + key, default_sequence)
                 : default_sequence;
    QAction* action = _menu_action(menu, label, std::move(callback), sequence);
    // The default is kept beside the action so that it stays known when a stored key is in force.
    // Adding the same key again replaces the old record.
    colour_actions.insert_or_assign(key, std::make_tuple(label, action, default_sequence));
    return action;
}

// Lists the fixed rows first and the colour actions after them.
std::vector<ShortcutHelpRow> MainWindow::_shortcut_help_rows() const {
    std::vector<ShortcutHelpRow> rows;
    for (const ShortcutHelpText& row : fixed_shortcut_help_rows()) {
        rows.emplace_back(QString::fromUtf8(row.category), QString::fromUtf8(row.command),
                          QString::fromUtf8(row.shortcut));
    }
    for (const auto& [key, entry] : colour_actions) {
        const auto& [label, action, default_sequence] = entry;
        // Asks the action for its present shortcut instead of the recorded default, so a changed
        // hotkey shows as it now works. A null action counts as having none and reads Unassigned.
        const QKeySequence sequence = action ? action->shortcut() : QKeySequence();
        rows.emplace_back(
            QStringLiteral("Colour"), label,
            sequence.isEmpty() ? QStringLiteral("Unassigned") : sequence.toString(QKeySequence::NativeText));
    }
    return rows;
}

void MainWindow::_show_shortcut_help() {
    std::vector<ShortcutRow> rows;
    for (const auto& [category, command, shortcut] : _shortcut_help_rows())
        rows.push_back({category, command, shortcut});
    ShortcutHelpDialog dialog(rows, this);
    // The dialog lives on the stack, so exec has to finish before this method returns.
    dialogs().exec(&dialog);
}

void MainWindow::_show_about() {
    AboutDialog dialog(this, &dialogs());
    dialogs().exec(&dialog);
}

void MainWindow::_show_creative_quick_start() {
    CreativeQuickStartDialog dialog(this, &dialogs());
    dialogs().exec(&dialog);
}

void MainWindow::_open_donation_page() {
    const QString address = QString::fromUtf8(DONATION_URL);
    // The outcome decides the message: success goes to the status routine, failure shows a warning
    // that includes the address so the user can copy it by hand.
    if (dialogs().open_url(QUrl(address))) {
        _status(QStringLiteral("Opened Ombrevale support page in your browser"));
        return;
    }
    dialogs().warning(this, QStringLiteral("Support Ombrevale"),
                      QStringLiteral("Could not open the donation page in your default browser.\n\n") + address);
}

}  // namespace ov

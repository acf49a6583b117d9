#pragma once
// The menu bar as one table: each row names the menu that holds it (by the
// titles from the bar down), its text, key, check flag, icon and the command it
// runs. _build_menus walks the rows in order; submenus appear where their first
// row is met. Also the key binding rule for repeated keys, the fixed rows of
// the shortcut help and the rules by which the Design menu lists the studio's
// tables.

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace ov {

class MainWindow;

// Where an entry's icon comes from: a named action icon or a tool family icon.
struct MenuIcon {
    enum class Source { none, action, tool };
    Source source = Source::none;
    QString name;
};

enum class MenuRowKind {
    entry,      // one QAction built by _menu_action (or _colour_menu_action)
    separator,  // a separator in the menu at `path`
    submenu,    // the submenu `text` under `path`, made now even if nothing fills it
    generated,  // entries made by `fill` into the menu at `path`
};

struct MenuRow {
    MenuRowKind kind = MenuRowKind::entry;
    QStringList path;  // menu titles from the bar down to the menu that holds the row
    QString text;      // as shown: a literal "&" is written "&&"
    QString key;       // portable text; for colour entries the default key
    bool checkable = false;
    MenuIcon icon;
    std::function<void(MainWindow&)> run;
    // Set for entries of the colour commands: their key is read from the settings.
    QString colour_key;
    // The window member that keeps the entry, if any.
    QAction* MainWindow::*member = nullptr;
    std::function<void(MainWindow&, QMenu*)> fill;
};

// Every row of the menu bar, in menu order.
const std::vector<MenuRow>& main_menu_rows();

// The keys of the window's own shortcuts. A menu entry with one of these keys
// shows it but leaves the binding to the window shortcut.
const QList<QKeySequence>& window_shortcut_keys();

// Qt runs neither of two enabled shortcuts with one sequence in one window, so
// each sequence is bound once: the first entry in menu order that carries it
// gets the window-wide context, every later one (and every entry whose key is
// in `reserved`) a widget-only context, which still shows the key in the menu.
// Run again after keys change.
void bind_menu_shortcuts(QMenuBar* bar, const QList<QKeySequence>& reserved);

// The actions of the bar in menu order, submenus walked where they stand.
QList<QAction*> menu_actions_in_order(const QMenuBar* bar);

// (category, command, shortcut) rows of the shortcut help that do not depend
// on the colour keys.
struct ShortcutHelpText {
    const char* category;
    const char* command;
    const char* shortcut;
};
const std::vector<ShortcutHelpText>& fixed_shortcut_help_rows();

// The page the "Support / Donate" corner button opens.
extern const char DONATION_URL[];
extern const char DONATION_BUTTON_STYLE[];

// ---- Design menu ----

// The fields of a design table record that the Design menu reads.
struct DesignMenuRecord {
    QString id;
    QString name;
    QString category;
    int width = 0;
    int height = 0;
    bool camera = false;
    bool loop = false;
};

struct DesignMenuTables {
    std::vector<DesignMenuRecord> canvas_presets;
    std::vector<DesignMenuRecord> templates;
    std::vector<DesignMenuRecord> text_styles;
    std::vector<DesignMenuRecord> graphic_elements;
    std::vector<DesignMenuRecord> background_styles;
    std::vector<DesignMenuRecord> motion_presets;
    std::vector<DesignMenuRecord> brand_palettes;
};

// The studio's tables in their order.
const DesignMenuTables& design_menu_tables();

// The record's name, or its id when it has none.
QString design_record_label(const DesignMenuRecord& record);
// "<name> (<width> x <height>)".
QString canvas_preset_label(const DesignMenuRecord& record);

// Templates grouped by category in the order the categories are first met;
// "Graphic" for a record without one.
struct DesignTemplateGroup {
    QString category;
    std::vector<DesignMenuRecord> records;
};
std::vector<DesignTemplateGroup> design_template_groups(const std::vector<DesignMenuRecord>& templates);

// Where a motion preset goes and what it is applied with.
struct MotionMenuChoice {
    bool camera_menu = false;
    QString target;  // "camera" or "selected"
    int frames = 0;
    int stagger = 0;
};
MotionMenuChoice motion_menu_choice(const DesignMenuRecord& record);

}  // namespace ov

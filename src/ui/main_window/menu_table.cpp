// The rows of the menu bar and the rules that go with them.

#include "ui/main_window/menu_table.h"

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <algorithm>
#include <array>
#include <utility>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/design_studio/design_presets.h"
#include "core/export/export_controller.h"
#include "core/localization/localization.h"
#include "core/playback/playback_controller.h"
#include "core/theme/theme.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/view_rules.h"

namespace ov {

const char DONATION_URL[] = "https://www.ombrevale.example/support";

// The selectors match by object name, so the button must be named DonationSupportButton for the
// sheet to apply. The pressed rule comes last because a pressed button is usually hovered too, and
// of two equally specific rules the later one wins. Pressing moves the label down without changing
// the height: the vertical padding is 4 + 4 = 8 normally and 5 + 3 = 8 when pressed.
const char DONATION_BUTTON_STYLE[] =
    "QPushButton#DonationSupportButton {"
    " background: #2F9E44; color: #FFFFFF; border: 1px solid #237A34; border-radius: 5px;"
    " padding: 4px 12px; font-weight: 600; }\n"
    "QPushButton#DonationSupportButton:hover { background: #37B24D; border-color: #2B8A3E; }\n"
    "QPushButton#DonationSupportButton:pressed { background: #237A34; padding-top: 5px; padding-bottom: 3px; }\n";

namespace {

using W = MainWindow;
using Run = std::function<void(W&)>;

// Wraps a MainWindow handler without parameters as a row command. R lets handlers with any return
// type be passed, and their result is dropped. A handler with parameters does not match this
// signature, even if they have defaults, because a member pointer carries no default arguments;
// _activate_selection_warp is wrapped in a lambda further down for that reason.
template <class R>
Run call(R (W::*handler)()) {
    // The window arrives as an argument when the command runs and is not captured, so one row can
    // serve several windows.
    return [handler](W& w) { (w.*handler)(); };
}

// The base of the command rows; the builders below add their own fields to its result. The path is
// the chain of menu titles, so {"File", "Import"} places the row inside Import within File. An
// empty key means no shortcut. The path and the command are taken by value and moved in, which
// spares a second copy.
MenuRow entry(QStringList path, const char* text, const char* key, Run run) {
    MenuRow row;
    row.path = std::move(path);
    row.text = QString::fromUtf8(text);
    row.key = QString::fromUtf8(key);
    row.run = std::move(run);
    return row;
}

// The icon is stored as a source and a name, not as a picture, so the table can be built without
// drawing anything.
MenuRow action_icon_entry(QStringList path, const char* text, const char* key, const char* icon, Run run) {
    MenuRow row = entry(std::move(path), text, key, std::move(run));
    row.icon = {MenuIcon::Source::action, QString::fromUtf8(icon)};
    return row;
}

// These rows have no key parameter and carry an empty shortcut, so bind_menu_shortcuts passes over
// them unless a key is given to the action later. The family here picks just the icon; the command
// is separate, as with Brush Studio, which shows the Brush icon but opens a window.
MenuRow tool_icon_entry(QStringList path, const char* text, const char* family, Run run) {
    MenuRow row = entry(std::move(path), text, "", std::move(run));
    row.icon = {MenuIcon::Source::tool, QString::fromUtf8(family)};
    return row;
}

// A tool family entry: the family's icon, and it selects the family.
MenuRow family_entry(QStringList path, const char* text, const char* family) {
    // The name is copied into a QString that the command owns. The label and the family may
    // differ: the row "Colour Blender" selects the family "Blend".
    const QString name = QString::fromUtf8(family);
    return tool_icon_entry(std::move(path), text, family, [name](W& w) { w._select_family(name); });
}

// The member pointer names the MainWindow field that goes with this row's action, such as
// grid_action. A pointer to member is used because the table is built without a window, so there
// is no object yet whose field could be addressed. Commands such as _toggle_grid set the check
// mark through that same field.
MenuRow checkable_entry(QStringList path, const char* text, const char* key, QAction* W::*member, Run run) {
    MenuRow row = entry(std::move(path), text, key, std::move(run));
    row.checkable = true;
    row.member = member;
    return row;
}

// Two different keys travel with the row: default_key is the shortcut text in row.key, and
// colour_key is an identifier such as "swap" that stays the same whatever shortcut the action has.
MenuRow colour_entry(QStringList path, const char* text, const char* colour_key, const char* default_key, Run run) {
    MenuRow row = entry(std::move(path), text, default_key, std::move(run));
    row.colour_key = QString::fromUtf8(colour_key);
    return row;
}

// A separator has a place but no text and no command, so code that walks the rows must look at the
// kind before using either.
MenuRow separator(QStringList path) {
    MenuRow row;
    row.kind = MenuRowKind::separator;
    row.path = std::move(path);
    return row;
}

// The path is that of the parent menu and the title stands in text. submenu(design, "Brand Kit")
// therefore belongs with rows whose path is {"Design", "Brand Kit"}, and the title has to be
// spelled the same in both places.
MenuRow submenu(QStringList path, const char* title) {
    MenuRow row;
    row.kind = MenuRowKind::submenu;
    row.path = std::move(path);
    row.text = QString::fromUtf8(title);
    return row;
}

// The entries of such a menu come from a function that gets the window and the menu. It runs with
// a real window, so it can read that window's state, for instance to check the current theme. The
// path names the menu to be filled, not its parent.
MenuRow generated(QStringList path, std::function<void(W&, QMenu*)> fill) {
    MenuRow row;
    row.kind = MenuRowKind::generated;
    row.path = std::move(path);
    row.fill = std::move(fill);
    return row;
}

// Runs a canvas command if there is a canvas and does nothing otherwise, so the rows need no test
// of their own.
void canvas_call(W& w, const std::function<void(RasterCanvas&)>& body) {
    if (w.canvas) body(*w.canvas);
}

void export_call(W& w, void (ExportController::*operation)()) {
    // Without an exporter neither the export nor the refusal report below takes place.
    if (!w.exporter) return;
    (w.exporter.get()->*operation)();
    // This follows each operation whatever its outcome, as the operations return nothing that
    // could be tested here. It has to come after the call so that it can report on this export and
    // not on the one before.
    w._show_export_refusal();
}

// HexRgb leaves out the alpha, so a half transparent red gives "#FF0000" just as an opaque one
// does.
QString rgb_text(const QColor& color) { return color.name(QColor::HexRgb).toUpper(); }

// The drawing and secondary colours as they are at the moment of the click.
std::pair<QString, QString> design_colours(W& w) {
    // Black, "#000000", stands in for the drawing colour when there is no canvas. The secondary
    // colour belongs to the window, so it needs no substitute.
    const QString primary = rgb_text(w.canvas ? w.canvas->color() : QColor(Qt::black));
    return {primary, rgb_text(w.secondary_color)};
}

// Adds one action per record, in the order of the records. The label function is used during the
// call, while run is copied into each action because the actions outlive the reference passed in.
// The window is captured by reference, so the actions must not outlive it.
void fill_records(W& w, QMenu* menu, const std::vector<DesignMenuRecord>& records,
                  const std::function<QString(const DesignMenuRecord&)>& label,
                  const std::function<void(W&, const QString&)>& run) {
    for (const DesignMenuRecord& record : records) {
        // The id is copied out of the record, so the command does not depend on the record still
        // existing when it is clicked.
        const QString id = record.id;
        w._menu_action(menu, label(record), [&w, run, id] { run(w, id); });
    }
}

void fill_templates(W& w, QMenu* menu) {
    // The templates make two levels: a submenu per category, in the order in which the categories
    // first appear, and inside it that category's records.
    for (const DesignTemplateGroup& group : design_template_groups(design_menu_tables().templates)) {
        QMenu* category = menu->addMenu(group.category);
        fill_records(w, category, group.records, design_record_label,
                     [](W& window, const QString& id) { window._create_design_template(id); });
    }
}

// The layer submenu takes the presets without the camera flag, the camera
// submenu those with it.
void fill_motion(W& w, QMenu* menu, bool camera) {
    // This runs once for each of the two motion submenus over the same table. The camera test
    // below splits the presets, so each one lands in exactly one of the two menus.
    for (const DesignMenuRecord& record : design_menu_tables().motion_presets) {
        const MotionMenuChoice choice = motion_menu_choice(record);
        if (choice.camera_menu != camera) continue;
        const QString id = record.id;
        w._menu_action(menu, design_record_label(record),
                       [&w, id, choice] { w._apply_design_motion(id, choice.target, choice.frames, choice.stagger); });
    }
}

void fill_workspace_layouts(W& w, QMenu* menu) {
    // The group has the menu as its parent, so it is deleted along with it. Being exclusive, it
    // unchecks the other layouts when the user picks one.
    w.workspace_group = new QActionGroup(menu);
    w.workspace_group->setExclusive(true);
    for (const char* name : WORKSPACE_PRESETS) {
        const QString preset = QString::fromUtf8(name);
        QAction* action = w._menu_action(
            menu, preset, [&w, preset] { w._set_workspace_preset(preset); }, QString(), true);
        w.workspace_group->addAction(action);
        // The first mark comes from the window's present preset, so a menu filled after the preset
        // was restored opens with the right entry checked.
        action->setChecked(preset == w.workspace_preset);
        // _set_workspace_preset finds the entries through this map and compares its keys with the
        // normalized preset name, so the key must be the untranslated name and not the action's
        // text.
        w.workspace_actions[preset] = action;
    }
}

void fill_layer_filters(W& w, QMenu* menu) {
    // Unlike the layouts, these entries join no exclusive group here. The actions are kept under
    // their filter name, so that code changing the filter can find them and set the marks itself.
    for (const char* name : LAYER_FILTERS) {
        const QString filter = QString::fromUtf8(name);
        w.layer_filter_menu_actions[filter] = w._menu_action(
            menu, filter, [&w, filter] { w._set_layer_filter_from_menu(filter); }, QString(), true);
    }
}

void fill_filter_strengths(W& w, QMenu* menu) {
    // The number serves both as label and as argument: 25 is shown as "25%" and passed to the
    // handler as 25. In the pattern only %1 is replaced, and the last percent sign stays as text.
    for (int strength : {25, 50, 75, 100}) {
        w._menu_action(menu, QStringLiteral("%1%").arg(strength),
                       [&w, strength] { w._set_layer_filter_strength_from_menu(strength); });
    }
}

void fill_appearance(W& w, QMenu* menu) {
    // The menu, the group and the actions are kept in the window, because _set_interface_theme
    // later moves the mark from outside this function.
    w.appearance_menu = menu;
    w.appearance_group = new QActionGroup(menu);
    w.appearance_group->setExclusive(true);
    for (const ThemeOption& theme : THEMES) {
        // The code identifies the theme and the label is for display only. The command, the check
        // mark and the map all use the code, so a translated or reworded label does not affect
        // them.
        const QString code = theme.code;
        QAction* action = w._menu_action(
            menu, theme.label, [&w, code] { w._set_interface_theme(code); }, QString(), true);
        w.appearance_group->addAction(action);
        action->setChecked(code == w.interface_theme);
        w.appearance_actions[code] = action;
    }
}

void fill_languages(W& w, QMenu* menu) {
    // Follows the same plan as the appearance menu: an exclusive group, the code as identity and a
    // map that _set_interface_language uses to move the mark.
    w.language_menu = menu;
    w.language_group = new QActionGroup(menu);
    w.language_group->setExclusive(true);
    for (const LanguageOption& language : LANGUAGES) {
        const QString code = language.code;
        QAction* action = w._menu_action(
            menu, language.label, [&w, code] { w._set_interface_language(code); }, QString(), true);
        // The code is also stored in the action itself, so it can be read from an action at hand
        // without a search through the map.
        action->setData(code);
        w.language_group->addAction(action);
        // This compares with the window's field, which _set_interface_language fills with the code
        // returned by the save. A code that is not among the listed languages leaves the menu
        // without a mark.
        action->setChecked(code == w.interface_language);
        w.language_actions[code] = action;
    }
}

// Lists the rows in the order they appear, top menu by top menu. Nothing in it touches a window:
// the commands, the fill functions and the member pointers receive theirs later, which is what
// allows a single list for the whole program. A new command that needs a window must follow the
// same pattern instead of capturing one.
std::vector<MenuRow> build_rows() {
    // The paths are named once so that rows of the same menu cannot drift apart in spelling. A
    // differing title would name a different menu.
    const QStringList file{"File"};
    const QStringList import{"File", "Import"};
    const QStringList library{"File", "Library"};
    const QStringList edit{"Edit"};
    const QStringList frames{"Edit", "Frame Clipboard"};
    const QStringList transfer{"Edit", "Canvas Transfer"};
    const QStringList image{"Image"};
    const QStringList tools{"Tools"};
    const QStringList drawing{"Tools", "Drawing Tools"};
    const QStringList selection{"Tools", "Selection and Transform"};
    const QStringList fill{"Tools", "Fill, Text, Guides and Colour"};
    const QStringList symmetry{"Tools", "Symmetry"};
    const QStringList window{"Window"};
    const QStringList design{"Design"};
    const QStringList poster{"Design", "Poster Design Tools"};
    const QStringList align{"Design", "Poster Design Tools", "Align and Distribute"};
    const QStringList motion{"Design", "Motion Graphics"};
    const QStringList view{"View"};
    const QStringList workspace_windows{"View", "Workspace Windows"};
    const QStringList playback{"Playback"};
    const QStringList layers{"Layers"};
    const QStringList animation{"Animation"};
    const QStringList colour{"Colour"};
    const QStringList filter{"Filter"};
    const QStringList creative{"Creative"};
    const QStringList exports{"Export"};
    const QStringList preferences{"Preferences"};
    const QStringList help{"Help"};

    // The helpers that take an argument return the command with that argument bound in.
    // flip(true), for instance, gives a command that calls _flip_selection(true), and the same
    // helper serves both the Edit and the Image menu.
    auto flip = [](bool horizontal) { return [horizontal](W& w) { w._flip_selection(horizontal); }; };
    auto rotate = [](bool clockwise) { return [clockwise](W& w) { w._rotate_selection(clockwise); }; };
    // No mode is given, so _activate_selection_warp falls back to the mode in the panel's combo
    // or, without a panel, to the canvas's own.
    auto warp = [](W& w) { w._activate_selection_warp(); };
    auto select_all = [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.select_all(); }); };
    auto crop = [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.crop_active_layer_to_selection(); }); };
    // The mode is turned into a QString once, when the row is built, and the returned command
    // keeps its own copy.
    auto auto_colour = [](const char* mode) {
        const QString name = QString::fromUtf8(mode);
        return [name](W& w) { w._auto_colour(name); };
    };
    // The four values are copied into the command. "Disable Symmetry" switches the three kinds off
    // and still passes 2 copies, the lowest count that _symmetry_changed leaves unchanged.
    auto symmetric = [](bool x, bool y, bool radial, int copies) {
        return [=](W& w) { w._symmetry_changed(x, y, radial, copies); };
    };
    // The export is given as a pointer to member and called through export_call, so the test for
    // an exporter and the refusal report apply to each row made here.
    auto exporting = [](void (ExportController::*operation)()) {
        return [operation](W& w) { export_call(w, operation); };
    };
    // The names passed here, "Cycle", "Ping Pong" and "Once", are the modes handed to the window;
    // the row's text, such as "Loop Break / Play Once", may differ from them.
    auto playback_mode = [](const char* mode) {
        const QString name = QString::fromUtf8(mode);
        return [name](W& w) { w._set_playback_mode(name); };
    };
    // Builds the fill function for a menu that lists one of the design tables. The table is given
    // as a pointer to member and looked up when the menu is filled, so building the rows does not
    // yet build the design tables.
    auto records = [](const std::vector<DesignMenuRecord> DesignMenuTables::*table,
                      std::function<QString(const DesignMenuRecord&)> label,
                      std::function<void(W&, const QString&)> run) {
        // The label and the command are moved into the closure, because the parameters end with
        // this call while the fill function stays in the static row list.
        return [table, label = std::move(label), run = std::move(run)](W& w, QMenu* menu) {
            fill_records(w, menu, design_menu_tables().*table, label, run);
        };
    };
    // Adapts a handler that takes an id and two colours to the form fill_records expects. The
    // colours are fetched inside the command, so a menu filled while the pen was black still
    // passes red once the pen is red.
    auto with_colours = [](void (W::*handler)(const QString&, const QString&, const QString&)) {
        return [handler](W& w, const QString& id) {
            const auto [primary, secondary] = design_colours(w);
            (w.*handler)(id, primary, secondary);
        };
    };
    // The lower case word is the argument for the window's handler and separate from the row's
    // label: "Align Middle" passes "middle", the vertical centre, while "Align Center" passes
    // "center".
    auto align_to = [](const char* mode) {
        const QString name = QString::fromUtf8(mode);
        return [name](W& w) { w._align_design_selection(name); };
    };

    // Some commands stand in several menus with the same key, such as Ctrl+Shift+L under File,
    // View and Animation; bind_menu_shortcuts later lets one of them answer. Generated rows come
    // right after the submenu row naming their menu, whereas File / Import and similar paths
    // appear only as row paths. A doubled ampersand shows as one in a menu, since a single one
    // would mark the next letter as mnemonic.
    return {
        // File
        entry(file, "New Project", "Ctrl+N", call(&W::_new_project)),
        entry(file, "Open Project", "Ctrl+O", call(&W::_open_project)),
        entry(file, "New Workspace Window", "Ctrl+Alt+N", call(&W::_new_workspace_window)),
        entry(file, "Open in New Workspace Window", "Ctrl+Alt+O", call(&W::_open_in_new_workspace_window)),
        entry(file, "Project Manager", "Ctrl+Shift+O", call(&W::_project_manager)),
        entry(file, "Save", "Ctrl+S", call(&W::_save_project)),
        entry(file, "Save As", "Ctrl+Shift+S", call(&W::_save_project_as)),
        separator(file),
        entry(import, "Image", "", call(&W::_import_image)),
        entry(import, "Image Sequence", "", call(&W::_import_image_sequence)),
        entry(import, "Movie Reference", "", call(&W::_import_movie)),
        entry(import, "Add Secondary Reference", "", call(&W::_add_secondary_reference)),
        entry(import, "WAV Audio", "", call(&W::_import_audio)),
        entry(import, "Replace Timeline WAV Audio", "Ctrl+Alt+A", call(&W::_replace_timeline_audio)),
        entry(import, "Remove Timeline Audio", "", call(&W::_clear_timeline_audio)),
        separator(import),
        entry(import, "Pose && Shape Library Bundle", "Ctrl+Alt+Shift+I", call(&W::_import_pose_shape_library)),
        separator(file),
        entry(library, "Open Pose && Shape Library", "Ctrl+Shift+L", call(&W::_show_pose_shape_library)),
        entry(library, "Import Library Bundle", "Ctrl+Alt+Shift+I", call(&W::_import_pose_shape_library)),
        entry(library, "Export Library Bundle", "Ctrl+Alt+Shift+E", call(&W::_export_pose_shape_library)),
        separator(file),
        entry(file, "Exit", "Alt+F4", [](W& w) { w.close(); }),

        // Edit
        entry(edit, "Undo", "Ctrl+Z", call(&W::_undo)),
        entry(edit, "Redo", "Ctrl+Y", call(&W::_redo)),
        separator(edit),
        action_icon_entry(edit, "Copy Selection", "Ctrl+C", "copy", call(&W::_copy_canvas_selection)),
        action_icon_entry(edit, "Cut Selection", "Ctrl+X", "cut", call(&W::_cut_canvas_selection)),
        action_icon_entry(edit, "Paste Selection", "Ctrl+V", "paste", call(&W::_paste_canvas_selection)),
        action_icon_entry(edit, "Delete Selection", "Delete", "delete", call(&W::_delete_canvas_selection)),
        separator(edit),
        action_icon_entry(frames, "Copy Selected Frames", "Alt+C", "copy", call(&W::_copy_keys)),
        action_icon_entry(frames, "Cut Selected Frames", "Alt+X", "cut", call(&W::_cut_keys)),
        action_icon_entry(frames, "Paste Frames", "Alt+V", "paste", call(&W::_paste_keys)),
        action_icon_entry(frames, "Delete Selected Frames", "Alt+Delete", "delete", call(&W::_delete_timeline_keys)),
        separator(edit),
        entry(edit, "Add Frame", "Insert", [](W& w) { w._add_frame(); }),
        entry(edit, "Remove Frame", "Shift+Delete", [](W& w) { w._remove_frame(); }),
        separator(edit),
        entry(edit, "Select All Drawing", "Ctrl+A", select_all),
        entry(edit, "Clear Drawing Selection", "Ctrl+Shift+A",
              [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.clear_selection(); }); }),
        entry(transfer, "Copy Merged Canvas", "Ctrl+Alt+Shift+C", call(&W::_copy_merged_canvas)),
        entry(transfer, "Paste Canvas as New Layer", "Ctrl+Alt+Shift+V", call(&W::_paste_canvas_as_new_layer)),
        entry(transfer, "Duplicate Merged Canvas to New Window", "Ctrl+Alt+Shift+D",
              call(&W::_duplicate_merged_canvas_to_new_window)),
        separator(edit),
        entry(edit, "Flip Selection Horizontal", "", flip(true)),
        entry(edit, "Flip Selection Vertical", "", flip(false)),
        entry(edit, "Rotate Selection CCW", "", rotate(false)),
        entry(edit, "Rotate Selection CW", "", rotate(true)),
        entry(edit, "Crop Active Layer to Selection", "", crop),
        separator(edit),
        entry(edit, "Selection Warp / Lattice (W)", "", warp),
        entry(edit, "Apply Selection Warp", "", call(&W::_commit_selection_warp)),
        entry(edit, "Reset Warp Mesh", "",
              [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.reset_selection_warp(); }); }),
        entry(edit, "Cancel Selection Warp", "", call(&W::_cancel_selection_warp)),

        // Image
        entry(image, "Import Image to Active Layer", "", call(&W::_import_image)),
        entry(image, "Import Image as New Layer", "", call(&W::_import_image_as_new_layer)),
        entry(image, "Import Image as Reference Layer", "", call(&W::_import_image_as_reference_layer)),
        entry(image, "Import Image Sequence as Animation", "", call(&W::_import_image_sequence)),
        entry(image, "Import Movie Frames as Animation", "", call(&W::_import_movie)),
        separator(image),
        entry(image, "Open Secondary Reference Window", "Ctrl+Shift+R", call(&W::_show_secondary_reference_window)),
        entry(image, "Add Secondary Reference", "Ctrl+Alt+Shift+R", call(&W::_add_secondary_reference)),
        checkable_entry(image, "Active Layer Is Reference", "", &W::reference_layer_action,
                        call(&W::_toggle_active_reference_layer)),
        separator(image),
        entry(image, "Select All Drawing", "", select_all),
        entry(image, "Clear Drawing Selection", "", call(&W::_clear_canvas_selection)),
        entry(image, "Crop Active Layer to Selection", "", crop),
        entry(image, "Flip Selection Horizontal", "", flip(true)),
        entry(image, "Flip Selection Vertical", "", flip(false)),
        entry(image, "Rotate Selection 90 CCW", "", rotate(false)),
        entry(image, "Rotate Selection 90 CW", "", rotate(true)),
        entry(image, "Selection Warp / Lattice", "", warp),
        separator(image),
        entry(image, "Canvas Background Color", "", call(&W::_choose_canvas_color)),
        entry(image, "Viewport Background Color", "", call(&W::_choose_viewport_color)),
        entry(image, "Export Current Frame PNG", "", exporting(&ExportController::current_png)),

        // Tools
        family_entry(drawing, "Pencil", "Pencil"),
        family_entry(drawing, "Brush", "Brush"),
        family_entry(drawing, "Pen Curve", "Pen Curve"),
        family_entry(drawing, "Polyline", "Polyline"),
        family_entry(drawing, "Colour Blender", "Blend"),
        family_entry(drawing, "Hard Eraser", "Eraser Hard"),
        family_entry(drawing, "Soft Eraser", "Eraser Soft"),
        separator(drawing),
        tool_icon_entry(drawing, "Brush Studio", "Brush", call(&W::_show_brush_studio)),
        action_icon_entry(drawing, "Import Custom Brush Texture", "", "import", call(&W::_import_custom_texture)),
        action_icon_entry(drawing, "Import Custom Stamp", "", "import", call(&W::_import_custom_stamp)),
        family_entry(selection, "Selection Tool", "Select"),
        family_entry(selection, "Transform Tool", "Transform"),
        family_entry(selection, "Shape Tool", "Shape"),
        tool_icon_entry(selection, "Lasso Selection", "Select", [](W& w) { w._selection_mode_changed("Lasso"); }),
        tool_icon_entry(selection, "Rectangle Selection", "Select",
                        [](W& w) { w._selection_mode_changed("Rectangle"); }),
        separator(selection),
        tool_icon_entry(selection, "Selection Warp / Lattice", "Transform", warp),
        action_icon_entry(selection, "Apply Selection Warp", "", "key", call(&W::_commit_selection_warp)),
        action_icon_entry(selection, "Cancel Selection Warp", "", "delete", call(&W::_cancel_selection_warp)),
        action_icon_entry(selection, "Crop Active Layer to Selection", "", "canvas", crop),
        family_entry(fill, "Fill Tool", "Fill"),
        family_entry(fill, "Text Tool", "Text"),
        family_entry(fill, "Gradient Tool", "Gradient"),
        family_entry(fill, "Perspective Guides", "Guides"),
        family_entry(fill, "Eyedropper", "Eyedropper"),
        family_entry(fill, "Hand / Pan", "Hand"),
        separator(fill),
        action_icon_entry(fill, "Floating Color Wheel", "", "theme", call(&W::_show_color_wheel)),
        action_icon_entry(fill, "Color Mixer", "", "theme", call(&W::_show_color_mixer)),
        entry(symmetry, "X Symmetry", "", symmetric(true, false, false, 2)),
        entry(symmetry, "Y Symmetry", "", symmetric(false, true, false, 2)),
        entry(symmetry, "X and Y Symmetry", "", symmetric(true, true, false, 2)),
        entry(symmetry, "Radial Symmetry 4", "", symmetric(false, false, true, 4)),
        entry(symmetry, "Radial Symmetry 8", "", symmetric(false, false, true, 8)),
        entry(symmetry, "Disable Symmetry", "", symmetric(false, false, false, 2)),
        separator(tools),
        action_icon_entry(tools, "Reset View", "", "zoom", call(&W::_reset_view)),
        action_icon_entry(tools, "Application Preferences", "", "theme", call(&W::_preferences)),

        // Window
        entry(window, "New Workspace Window", "Ctrl+Alt+N", call(&W::_new_workspace_window)),
        entry(window, "Open in New Workspace Window", "Ctrl+Alt+O", call(&W::_open_in_new_workspace_window)),
        entry(window, "Duplicate Merged Canvas to New Window", "Ctrl+Alt+Shift+D",
              call(&W::_duplicate_merged_canvas_to_new_window)),
        separator(window),
        entry(window, "Copy Merged Canvas", "Ctrl+Alt+Shift+C", call(&W::_copy_merged_canvas)),
        entry(window, "Paste Canvas as New Layer", "Ctrl+Alt+Shift+V", call(&W::_paste_canvas_as_new_layer)),

        // Design
        entry(design, "Open Poster and Motion Design Studio", "Ctrl+Shift+D", call(&W::_show_design_studio)),
        entry(design, "Save Current Design as Graphic Template", "", call(&W::_save_graphic_template)),
        entry(design, "Open Graphic Template", "", call(&W::_open_graphic_template)),
        separator(design),
        submenu(design, "New Design Canvas"),
        generated({"Design", "New Design Canvas"},
                  records(&DesignMenuTables::canvas_presets, canvas_preset_label,
                          [](W& w, const QString& id) { w._create_blank_design(id); })),
        submenu(design, "Graphic Templates"),
        generated({"Design", "Graphic Templates"}, fill_templates),
        submenu(poster, "Typography Styles"),
        generated({"Design", "Poster Design Tools", "Typography Styles"},
                  records(&DesignMenuTables::text_styles, design_record_label,
                          [](W& w, const QString& id) { w._add_design_text_style(id, QString()); })),
        submenu(poster, "Graphic Elements"),
        generated(
            {"Design", "Poster Design Tools", "Graphic Elements"},
            records(&DesignMenuTables::graphic_elements, design_record_label, with_colours(&W::_add_design_element))),
        submenu(poster, "Generated Backgrounds"),
        generated({"Design", "Poster Design Tools", "Generated Backgrounds"},
                  records(&DesignMenuTables::background_styles, design_record_label,
                          with_colours(&W::_apply_design_background))),
        entry(align, "Align Left", "", align_to("left")),
        entry(align, "Align Center", "", align_to("center")),
        entry(align, "Align Right", "", align_to("right")),
        entry(align, "Align Top", "", align_to("top")),
        entry(align, "Align Middle", "", align_to("middle")),
        entry(align, "Align Bottom", "", align_to("bottom")),
        entry(align, "Distribute Horizontal", "", [](W& w) { w._distribute_design_selection("horizontal"); }),
        entry(align, "Distribute Vertical", "", [](W& w) { w._distribute_design_selection("vertical"); }),
        entry(motion, "Open Motion Presets", "", call(&W::_show_design_studio)),
        entry(motion, "Change Selected Motion Text Color...", "Ctrl+Alt+C", call(&W::_choose_motion_text_color)),
        submenu(motion, "Layer Motion Presets"),
        generated({"Design", "Motion Graphics", "Layer Motion Presets"},
                  [](W& w, QMenu* menu) { fill_motion(w, menu, false); }),
        submenu(motion, "Camera Motion Presets"),
        generated({"Design", "Motion Graphics", "Camera Motion Presets"},
                  [](W& w, QMenu* menu) { fill_motion(w, menu, true); }),
        submenu(design, "Brand Kit"),
        generated({"Design", "Brand Kit"},
                  records(
                      &DesignMenuTables::brand_palettes, [](const DesignMenuRecord& r) { return r.name; },
                      [](W& w, const QString& id) { w._apply_brand_palette(id); })),

        // View
        entry(view, "Reset View", "Home", call(&W::_reset_view)),
        checkable_entry(view, "Full Screen Workspace", "F11", &W::fullscreen_action, call(&W::_toggle_fullscreen)),
        checkable_entry(view, "Resolution Gate", "Ctrl+Alt+R", &W::resolution_gate_action,
                        call(&W::_toggle_resolution_gate)),
        checkable_entry(view, "Safe Action Gate", "Ctrl+Alt+S", &W::safe_action_gate_action,
                        call(&W::_toggle_safe_action_gate)),
        checkable_entry(view, "Grid", "Ctrl+Alt+G", &W::grid_action, call(&W::_toggle_grid)),
        checkable_entry(view, "Unclipped Camera Workspace", "Ctrl+Alt+W", &W::offcanvas_workspace_action,
                        call(&W::_toggle_offcanvas_workspace)),
        entry(view, "Viewport Background Color...", "", call(&W::_choose_viewport_color)),
        checkable_entry(view, "Flip Canvas View", "F", &W::flip_view_action, call(&W::_toggle_view_flip)),
        checkable_entry(view, "Onion Skin", "O", &W::onion_action, call(&W::_toggle_onion)),
        separator(view),
        entry(view, "Floating Color Wheel", "Ctrl+Shift+W", call(&W::_show_color_wheel)),
        entry(view, "Floating Brush Studio", "Ctrl+Shift+B", call(&W::_show_brush_studio)),
        entry(view, "Floating Color Mixer", "Ctrl+Shift+M", call(&W::_show_color_mixer)),
        entry(view, "Floating Ghosting Tools", "Ctrl+Shift+G", call(&W::_show_ghosting_tools)),
        entry(view, "Edit Perspective Guide", "Ctrl+Shift+P", call(&W::_edit_guides)),
        entry(view, "Cleanup Frame Cache", "", call(&W::_cleanup_memory)),
        submenu(view, "Workspace Layout"),
        generated({"View", "Workspace Layout"}, fill_workspace_layouts),
        entry(workspace_windows, "Transform Keys && Auto Tween", "", call(&W::_show_animation_controls)),
        entry(workspace_windows, "Pose && Shape Library", "Ctrl+Shift+L", call(&W::_show_pose_shape_library)),
        entry(workspace_windows, "Secondary Reference Window", "", call(&W::_show_secondary_reference_window)),
        entry(workspace_windows, "Ghosting / Onion Skin", "", call(&W::_show_ghosting_tools)),
        entry(workspace_windows, "Poster and Motion Design Studio", "Ctrl+Shift+D", call(&W::_show_design_studio)),

        // Playback
        entry(playback, "Play / Stop", "Shift+Space",
              [](W& w) {
                  // The same entry starts and stops, as the controller toggles its own state.
                  // Before a controller exists the click does nothing.
                  if (w.playback) w.playback->toggle();
              }),
        entry(playback, "Previous Frame", "-", call(&W::_previous_frame)),
        entry(playback, "Next Frame", "+", call(&W::_next_frame)),
        entry(playback, "Previous Key", ",", call(&W::_previous_key)),
        entry(playback, "Next Key", ".", call(&W::_next_key)),
        separator(playback),
        entry(playback, "Change / Replace Timeline WAV Audio", "Ctrl+Alt+A", call(&W::_replace_timeline_audio)),
        entry(playback, "Remove Timeline Audio", "", call(&W::_clear_timeline_audio)),
        separator(playback),
        entry(playback, "Cycle Playback", "", playback_mode("Cycle")),
        entry(playback, "Ping Pong Playback", "", playback_mode("Ping Pong")),
        entry(playback, "Loop Break / Play Once", "", playback_mode("Once")),

        // Layers
        entry(layers, "Add Raster Layer", "Ctrl+Shift+N", call(&W::_add_layer)),
        entry(layers, "Add Text Layer", "Ctrl+Alt+T", call(&W::_add_text_layer)),
        entry(layers, "Create Group from Selected Layers", "Ctrl+G", call(&W::_add_group)),
        entry(layers, "Duplicate Selected Layers with Animation", "Ctrl+J", call(&W::_duplicate_layer)),
        entry(layers, "Move Selected Layers to Group", "", call(&W::_assign_active_to_group)),
        entry(layers, "Remove Selected Layers from Group", "", call(&W::_ungroup_active_layer)),
        separator(layers),
        entry(layers, "Add White Layer Mask", "", call(&W::_add_layer_mask)),
        entry(layers, "Mask from Artwork Alpha", "", call(&W::_add_layer_mask_from_alpha)),
        entry(layers, "Mask from Canvas Selection", "", call(&W::_add_layer_mask_from_selection)),
        entry(layers, "Enable or Disable Layer Mask", "", call(&W::_toggle_layer_mask)),
        entry(layers, "Invert Layer Mask", "", call(&W::_invert_layer_mask)),
        entry(layers, "Remove Layer Mask", "", call(&W::_remove_layer_mask)),
        entry(layers, "Merge Layer Down", "Ctrl+E", call(&W::_merge_layer_down)),
        separator(layers),
        entry(layers, "Delete Active Group", "", call(&W::_delete_active_group)),
        entry(layers, "Edit Text Layer", "", call(&W::_edit_text_layer)),
        entry(layers, "Rasterize Text Layer", "", call(&W::_rasterize_text_layer)),
        entry(layers, "Delete Layer", "", call(&W::_delete_layer)),
        entry(layers, "Move Layer Up", "", [](W& w) { w._move_layer(1); }),
        entry(layers, "Move Layer Down", "", [](W& w) { w._move_layer(-1); }),
        entry(layers, "Set Layer Key Color...", "", call(&W::_choose_layer_timeline_color)),

        // Animation
        entry(animation, "Show Transform Keys && Auto Tween", "", call(&W::_show_animation_controls)),
        entry(animation, "Show Pose && Shape Library", "Ctrl+Shift+L", call(&W::_show_pose_shape_library)),
        entry(animation, "Set Camera / Layer Key", "K", call(&W::_set_animation_key)),
        entry(animation, "Delete Camera / Layer Key", "Shift+K", call(&W::_delete_animation_key)),
        entry(animation, "Previous Animation Key", "Alt+,", [](W& w) { w._jump_animation_key(-1); }),
        entry(animation, "Next Animation Key", "Alt+.", [](W& w) { w._jump_animation_key(1); }),
        entry(animation, "Create Auto Tween", "Ctrl+Alt+W", call(&W::_create_auto_tween)),
        entry(animation, "Add Assisted In-Between 1/2", "Ctrl+Alt+I", [](W& w) { w._create_ratio_inbetween(0.5); }),
        separator(animation),
        entry(animation, "Copy Transform Key", "", call(&W::_copy_animation_key)),
        entry(animation, "Paste Transform Key", "", call(&W::_paste_animation_key)),
        entry(animation, "Reverse Keys in Playback Range", "", call(&W::_reverse_animation_keys)),
        entry(animation, "Bake Tween Every Frame", "", [](W& w) { w._bake_animation_keys(1); }),
        separator(animation),
        entry(animation, "Create Transform Loop", "Ctrl+Alt+L", [](W& w) { w._create_animation_loop("Cycle"); }),
        entry(animation, "Break Transform Loop", "Ctrl+Alt+B", call(&W::_break_animation_loop)),

        // Colour
        colour_entry(colour, "Show Colour Adjustments", "show_panel", "Ctrl+Shift+C",
                     call(&W::_show_colour_adjustments)),
        separator(colour),
        colour_entry(colour, "Choose Drawing Colour", "primary", "Alt+C", call(&W::_choose_color)),
        colour_entry(colour, "Choose Secondary Colour", "secondary", "Alt+Shift+C", call(&W::_choose_secondary_color)),
        colour_entry(colour, "Swap Primary / Secondary", "swap", "Alt+X", call(&W::_swap_colours)),
        colour_entry(colour, "Reset Primary / Secondary Colours", "defaults", "Alt+D", call(&W::_default_colours)),
        entry(colour, "Color Mixer", "Ctrl+Shift+M", call(&W::_show_color_mixer)),
        separator(colour),
        colour_entry(colour, "Auto Enhance", "auto_enhance", "Ctrl+Alt+E", auto_colour("enhance")),
        colour_entry(colour, "Auto Levels", "auto_levels", "Ctrl+Alt+1", auto_colour("levels")),
        colour_entry(colour, "Auto Contrast", "auto_contrast", "Ctrl+Alt+2", auto_colour("contrast")),
        colour_entry(colour, "Auto White Balance", "auto_white", "Ctrl+Alt+3", auto_colour("white_balance")),
        colour_entry(colour, "Auto Saturation", "auto_saturation", "Ctrl+Alt+4", auto_colour("saturation")),
        colour_entry(colour, "Build Palette from Active Layer", "auto_palette", "Ctrl+Alt+P", auto_colour("palette")),
        separator(colour),
        colour_entry(colour, "Toggle Grayscale", "grayscale", "Ctrl+Alt+5", call(&W::_toggle_grayscale)),
        colour_entry(colour, "Toggle Invert", "invert", "Ctrl+Alt+6", call(&W::_toggle_invert)),
        colour_entry(colour, "Reset Active Layer Colour", "reset_adjustments", "Ctrl+Alt+0",
                     call(&W::_reset_colour_adjustments)),
        separator(colour),
        entry(colour, "Colour Shortcuts and Hotkeys", "", call(&W::_edit_colour_hotkeys)),

        // Filter
        entry(filter, "Show Colour Adjustments", "", call(&W::_show_colour_adjustments)),
        separator(filter),
        entry(filter, "Auto Enhance", "", auto_colour("enhance")),
        entry(filter, "Auto Levels", "", auto_colour("levels")),
        entry(filter, "Auto Contrast", "", auto_colour("contrast")),
        entry(filter, "Auto White Balance", "", auto_colour("white_balance")),
        entry(filter, "Auto Saturation", "", auto_colour("saturation")),
        separator(filter),
        submenu(filter, "Layer Filter"),
        generated({"Filter", "Layer Filter"}, fill_layer_filters),
        submenu(filter, "Filter Strength"),
        generated({"Filter", "Filter Strength"}, fill_filter_strengths),
        entry(filter, "Choose Filter Color", "", call(&W::_choose_filter_color)),
        separator(filter),
        entry(filter, "Toggle Grayscale", "", call(&W::_toggle_grayscale)),
        entry(filter, "Toggle Invert", "", call(&W::_toggle_invert)),
        entry(filter, "Reset Colour Adjustments", "", call(&W::_reset_colour_adjustments)),
        entry(filter, "Remove Layer Filter", "", [](W& w) { w._set_layer_filter_from_menu("None"); }),
        entry(filter, "Reset All Image Filters", "", call(&W::_reset_all_image_filters)),

        // Creative
        entry(creative, "Pen Curve Tool", "", [](W& w) { w._select_family("Pen Curve"); }),
        entry(creative, "Polyline Tool", "", [](W& w) { w._select_family("Polyline"); }),
        entry(creative, "Commit Pen Curve", "",
              [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.commit_pen_curve(false); }); }),
        entry(creative, "Close and Commit Pen Curve", "",
              [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.commit_pen_curve(true); }); }),
        entry(creative, "Delete Pen Curve Point", "",
              [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.delete_pen_curve_point(); }); }),
        entry(creative, "Cancel Pen Curve", "",
              [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.cancel_pen_curve(); }); }),
        separator(creative),
        entry(creative, "Linear Gradient", "Shift+G", [](W& w) { w._gradient_tool_requested("Linear Gradient"); }),
        entry(creative, "Radial Gradient", "", [](W& w) { w._gradient_tool_requested("Radial Gradient"); }),
        entry(creative, "Import Custom Stamp", "", call(&W::_import_custom_stamp)),
        separator(creative),
        entry(creative, "Perspective Guide Edit", "Ctrl+Shift+P", call(&W::_edit_guides)),
        entry(creative, "Reset Perspective Guide", "",
              [](W& w) { canvas_call(w, [](RasterCanvas& c) { c.reset_guides(); }); }),
        entry(creative, "Show Floating Color Wheel", "", call(&W::_show_color_wheel)),
        entry(creative, "Show Floating Brush Studio", "", call(&W::_show_brush_studio)),
        entry(creative, "Import Custom Brush Texture", "Ctrl+Shift+T", call(&W::_import_custom_texture)),
        entry(creative, "Remove Custom Brush Texture", "", call(&W::_clear_custom_texture)),
        entry(creative, "Show Color Mixer", "", call(&W::_show_color_mixer)),

        // Export
        entry(exports, "Current Frame PNG", "", exporting(&ExportController::current_png)),
        entry(exports, "Advanced Still: PSD, SVG, PDF, TIFF, WebP", "", exporting(&ExportController::advanced_still)),
        entry(exports, "Active Layer Still", "", exporting(&ExportController::active_layer_still)),
        entry(exports, "Visible Layers as PNG Files", "", exporting(&ExportController::visible_layers_png)),
        separator(exports),
        entry(exports, "PNG Sequence", "", exporting(&ExportController::png_sequence)),
        entry(exports, "MP4 Movie", "", exporting(&ExportController::mp4)),
        entry(exports, "Animated GIF", "", exporting(&ExportController::gif)),
        separator(exports),
        entry(exports, "Lottie JSON", "", exporting(&ExportController::lottie_json)),
        entry(exports, "WebGL HTML5", "", exporting(&ExportController::webgl_html5)),

        // Preferences
        entry(preferences, "Application Preferences", "", call(&W::_preferences)),
        submenu(preferences, "Appearance"),
        generated({"Preferences", "Appearance"}, fill_appearance),
        submenu(preferences, "Interface Language"),
        generated({"Preferences", "Interface Language"}, fill_languages),

        // Help
        entry(help, "Shortcut Help", "F1", call(&W::_show_shortcut_help)),
        entry(help, "Creative Tools Quick Start", "", call(&W::_show_creative_quick_start)),
        separator(help),
        entry(help, "About Ombrevale 2D", "", call(&W::_show_about)),
    };
}

}  // namespace

// The list is built on the first call and kept until the program ends, so references and pointers
// to its rows stay valid. Initialization of a local static runs once, even if two threads arrive
// together. The rows are const and shared between windows, so state that belongs to one window has
// to live in MainWindow.
const std::vector<MenuRow>& main_menu_rows() {
    static const std::vector<MenuRow> rows = build_rows();
    return rows;
}

const QList<QKeySequence>& window_shortcut_keys() {
    // The lambda is called on the spot, so the list is filled once and can then be const.
    static const QList<QKeySequence> keys = [] {
        QList<QKeySequence> out;
        // Most of these are plain letters for the tools, whose menu rows carry no key themselves.
        // Ctrl+Shift+D is the exception worth knowing: the Design and View menus have it as well.
        // When this list is given to bind_menu_shortcuts as reserved, those menu actions show the
        // key without claiming it across the window.
        for (const char* key :
             {"P", "B",       "C", "Shift+C", "M", "E", "Shift+E", "V", "L", "Shift+L", "T",    "W", "Ctrl+Shift+D",
              "D", "Shift+D", "S", "G",       "X", "H", "I",       "[", "]", "Left",    "Right"}) {
            // PortableText reads the fixed English key names on each platform. The native format
            // follows the platform and its language, so "Shift+C" might not be understood there.
            out.append(QKeySequence::fromString(QString::fromUtf8(key), QKeySequence::PortableText));
        }
        return out;
    }();
    return keys;
}

namespace {

// Walks the tree depth first and puts an action before the contents of its submenu. For the File
// menu the order is File, New Project and so on, then Import, then the entries inside Import, and
// then what follows Import. Titles of submenus and separators are actions too and are part of the
// result.
void collect_actions(const QList<QAction*>& actions, QList<QAction*>& out) {
    for (QAction* action : actions) {
        out.append(action);
        // menu() is null for an ordinary action, which ends the descent. The depth of the calls
        // equals the depth of the menus.
        if (QMenu* menu = action->menu()) collect_actions(menu->actions(), out);
    }
}

}  // namespace

QList<QAction*> menu_actions_in_order(const QMenuBar* bar) {
    QList<QAction*> out;
    // A null bar gives an empty list, so callers such as bind_menu_shortcuts have nothing to walk
    // and need no test of their own.
    if (bar) collect_actions(bar->actions(), out);
    return out;
}

// Qt treats a key held by two active window-wide shortcuts as ambiguous and triggers neither. This
// keeps one owner per key: the first action in menu order gets the window context, and later ones
// with the same key get the widget context. They still show the key in the menu and still work by
// click, but do not compete for the key press.
void bind_menu_shortcuts(QMenuBar* bar, const QList<QKeySequence>& reserved) {
    // Reserved keys count as taken from the start, so no menu action gets them window-wide. The
    // set is local and begins anew with each call, so the function can be run again after
    // shortcuts have changed.
    QSet<QKeySequence> bound(reserved.begin(), reserved.end());
    for (QAction* action : menu_actions_in_order(bar)) {
        const QKeySequence key = action->shortcut();
        // Separators, submenu titles and commands without a key keep the context they have.
        // Without this test the empty sequence would itself be recorded as a bound key.
        if (key.isEmpty()) continue;
        // With nothing reserved, Ctrl+Shift+L is first met under File / Library: it is not in the
        // set, so that action gets the window context and the key is inserted. The entries under
        // View and then Animation find it there and take the branch for the widget context.
        if (bound.contains(key)) {
            action->setShortcutContext(Qt::WidgetShortcut);
        } else {
            // The context is set explicitly, even though it is Qt's default, because an earlier
            // run may have given this action the widget context. If the former owner has lost the
            // key since, this action can take it over here.
            action->setShortcutContext(Qt::WindowShortcut);
            bound.insert(key);
        }
    }
}

// These rows are plain text for display and are not derived from the menu rows, so a key changed
// in build_rows has to be changed here by hand as well. The last column may describe things no key
// sequence can hold, such as "Shift+Drag" or "Click first point or Ctrl+Enter", and should not be
// parsed as one.
const std::vector<ShortcutHelpText>& fixed_shortcut_help_rows() {
    // The first column is a heading for the help and need not be a menu title: "Frames" and
    // "Polyline" are not top menus. Ampersands are single here, while the menu rows double them
    // for the sake of the mnemonics.
    static const std::vector<ShortcutHelpText> rows{
        {"Help", "Shortcut Help", "F1"},
        {"File", "New Project", "Ctrl+N"},
        {"File", "Open Project", "Ctrl+O"},
        {"File", "Project Manager", "Ctrl+Shift+O"},
        {"File", "Save", "Ctrl+S"},
        {"File", "Save As", "Ctrl+Shift+S"},
        {"File", "Exit", "Alt+F4"},
        {"Edit", "Undo", "Ctrl+Z"},
        {"Edit", "Redo", "Ctrl+Y"},
        {"Edit", "Copy Selection", "Ctrl+C"},
        {"Edit", "Cut Selection", "Ctrl+X"},
        {"Edit", "Paste Selection", "Ctrl+V"},
        {"Edit", "Delete Selection", "Delete"},
        {"Frames", "Copy Selected Frames", "Alt+C"},
        {"Frames", "Cut Selected Frames", "Alt+X"},
        {"Frames", "Paste Frames", "Alt+V"},
        {"Frames", "Delete Selected Frames", "Alt+Delete"},
        {"Edit", "Delete Selected Frames", "Delete"},
        {"Edit", "Add Frame", "Insert"},
        {"Edit", "Remove Frame", "Shift+Delete"},
        {"Edit", "Select All Drawing", "Ctrl+A"},
        {"Edit", "Clear Drawing Selection", "Ctrl+Shift+A"},
        {"View", "Reset View", "Home"},
        {"View", "Viewport Zoom", "Shift+Right Drag or Mouse Wheel"},
        {"View", "Resolution Gate", "Ctrl+Alt+R"},
        {"View", "Safe Action Gate", "Ctrl+Alt+S"},
        {"View", "Grid", "Ctrl+Alt+G"},
        {"View", "Unclipped Camera Workspace", "Ctrl+Alt+W"},
        {"View", "Flip Canvas View", "F"},
        {"View", "Onion Skin", "O"},
        {"Interface", "Cycle Dark, Light, System appearance", "Header theme icon"},
        {"Interface", "Switch workspace layout", "Header workspace list"},
        {"Playback", "Play / Stop", "Shift+Space"},
        {"Playback", "Previous Frame", "- or Left Arrow"},
        {"Playback", "Next Frame", "+ or Right Arrow"},
        {"Playback", "Previous Drawing Key", ","},
        {"Playback", "Next Drawing Key", "."},
        {"Drawing Tools", "Pencil", "P"},
        {"Drawing Tools", "Brush", "B"},
        {"Drawing Tools", "Pen Curve", "C"},
        {"Drawing Tools", "Polyline", "Shift+C"},
        {"Polyline", "Commit open polyline", "Enter or Shift+Right Click"},
        {"Polyline", "Close polyline", "Click first point or Ctrl+Enter"},
        {"Polyline", "Delete last point", "Backspace or Delete"},
        {"Polyline", "Cancel active polyline", "Esc"},
        {"Pen Curve", "Commit curve", "Enter or Shift+Right Click"},
        {"Pen Curve", "Close and commit curve", "Ctrl+Enter"},
        {"Pen Curve", "Delete selected curve point", "Backspace or Delete"},
        {"Pen Curve", "Cancel active curve", "Esc"},
        {"Pen Curve", "Break mirrored handle", "Alt+Drag"},
        {"Drawing Tools", "Colour Blender", "M"},
        {"Drawing Tools", "Hard Eraser", "E"},
        {"Drawing Tools", "Soft Eraser", "Shift+E"},
        {"Drawing Tools", "Selection (current mode)", "V"},
        {"Drawing Tools", "Lasso Select", "L"},
        {"Drawing Tools", "Rectangle Select", "Shift+L"},
        {"Drawing Tools", "Transform", "T"},
        {"Selection Warp", "Activate current warp mesh", "W"},
        {"Selection Warp", "Apply active warp", "Enter"},
        {"Selection Warp", "Cancel active warp", "Esc"},
        {"Selection Warp", "Reset lattice points", "R"},
        {"Selection Warp", "Move entire lattice", "Ctrl+Drag inside mesh"},
        {"Selection Warp", "Constrain point movement", "Shift+Drag"},
        {"Drawing Tools", "Edit Transform Pivot", "D"},
        {"Drawing Tools", "Reset Transform Pivot", "Shift+D"},
        {"Drawing Tools", "Shape", "S"},
        {"Drawing Tools", "Fill Tool", "G"},
        {"Drawing Tools", "Text", "X"},
        {"Creative Tools", "Linear Gradient", "Shift+G"},
        {"Creative Tools", "Edit Perspective Guide", "Ctrl+Shift+P"},
        {"Creative Tools", "Floating Color Wheel", "Ctrl+Shift+W"},
        {"Creative Tools", "Floating Brush Studio", "Ctrl+Shift+B"},
        {"Creative Tools", "Import Custom Brush Texture", "Ctrl+Shift+T"},
        {"Design", "Change Selected Motion Text Color", "Ctrl+Alt+C"},
        {"Library", "Pose & Shape Library", "Ctrl+Shift+L"},
        {"Library", "Import Library Bundle", "Ctrl+Alt+Shift+I"},
        {"Library", "Export Library Bundle", "Ctrl+Alt+Shift+E"},
        {"Drawing Tools", "Eyedropper", "I"},
        {"Drawing Tools", "Hand / Pan", "H"},
        {"Drawing Tools", "Decrease Brush Size", "["},
        {"Drawing Tools", "Increase Brush Size", "]"},
        {"Layers", "Add Raster Layer", "Ctrl+Shift+N"},
        {"Layers", "Add Text Layer", "Ctrl+Alt+T"},
        {"Layers", "Create Group from Selected Layers", "Ctrl+G"},
        {"Layers", "Duplicate Selected Layers with Animation", "Ctrl+J"},
        {"Animation", "Set Camera / Layer / Group Key", "K"},
        {"Animation", "Delete Camera / Layer / Group Key", "Shift+K"},
        {"Animation", "Previous Animation Key", "Alt+,"},
        {"Animation", "Next Animation Key", "Alt+."},
        {"Animation", "Create Auto Tween", "Ctrl+Alt+W"},
        {"Animation", "Create Transform Loop", "Ctrl+Alt+L"},
        {"Animation", "Break Transform Loop", "Ctrl+Alt+B"},
    };
    return rows;
}

// ---- Design menu ----

namespace {

// Turns a design table into menu rows, in the order in which the table is iterated. The id is the
// table's key and the name comes from the record, so a record type must have a name member to be
// usable here. What else a menu needs differs by table and is left to fill.
template <class Record, class Fill>
std::vector<DesignMenuRecord> menu_records(const OrderedMap<QString, Record>& table, Fill fill) {
    std::vector<DesignMenuRecord> out;
    for (const auto& [id, record] : table) {
        DesignMenuRecord row;
        row.id = id;
        row.name = record.name;
        // fill runs after the id and name are set, so it can add to the row or replace them.
        // Fields it does not touch keep the defaults of DesignMenuRecord.
        fill(row, record);
        out.push_back(std::move(row));
    }
    return out;
}

// For tables whose menus need nothing beyond id and name. It passes an empty fill, so the copying
// is written in one place.
template <class Record>
std::vector<DesignMenuRecord> menu_records(const OrderedMap<QString, Record>& table) {
    return menu_records(table, [](DesignMenuRecord&, const Record&) {});
}

}  // namespace

const DesignMenuTables& design_menu_tables() {
    // The tables are collected on the first call and reused after that. They hold copies of the
    // few fields the menus need, so a later change in a source table would not show here.
    static const DesignMenuTables tables = [] {
        DesignMenuTables t;
        // The size is kept because canvas_preset_label prints it; the other menus do not show one.
        t.canvas_presets = menu_records(CANVAS_PRESETS, [](DesignMenuRecord& row, const CanvasPreset& preset) {
            row.width = preset.width;
            row.height = preset.height;
        });
        // design_template_groups sorts the templates into submenus by this category.
        t.templates = menu_records(DESIGN_TEMPLATES, [](DesignMenuRecord& row, const DesignTemplate& record) {
            row.category = record.category;
        });
        t.text_styles = menu_records(TEXT_STYLES);
        t.graphic_elements = menu_records(GRAPHIC_ELEMENTS);
        t.background_styles = menu_records(BACKGROUND_STYLES);
        // Both flags are read by motion_menu_choice: camera decides the submenu and the target,
        // and loop the length of a layer motion.
        t.motion_presets = menu_records(MOTION_PRESETS, [](DesignMenuRecord& row, const MotionPreset& preset) {
            row.camera = preset.camera;
            row.loop = preset.loop;
        });
        t.brand_palettes = menu_records(BRAND_PALETTES);
        return t;
    }();
    return tables;
}

// A record without a name is shown by its id, so its menu entry is not blank. Commands use the id
// in either case.
QString design_record_label(const DesignMenuRecord& record) { return record.name.isEmpty() ? record.id : record.name; }

// The size follows the name, so a preset "A" of 800 by 600 reads "A (800 x 600)". The two numbers
// are the width and then the height.
QString canvas_preset_label(const DesignMenuRecord& record) {
    return QStringLiteral("%1 (%2 x %3)").arg(record.name).arg(record.width).arg(record.height);
}

// Groups appear in the order of their first record, and records keep their order within a group.
// Categories X, Y, X from records 1, 2, 3 give X with 1 and 3, then Y with 2. The search is
// linear, which is enough for the handful of categories a menu can show. An empty input gives no
// groups.
std::vector<DesignTemplateGroup> design_template_groups(const std::vector<DesignMenuRecord>& templates) {
    std::vector<DesignTemplateGroup> groups;
    for (const DesignMenuRecord& record : templates) {
        // Records without a category go under "Graphic", together with any that name that category
        // themselves.
        const QString category = record.category.isEmpty() ? QStringLiteral("Graphic") : record.category;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const DesignTemplateGroup& g) { return g.category == category; });
        // insert returns an iterator to the new group, so the next line works for a found and for
        // a new group alike. The iterator from the search could not be reused after the vector has
        // grown, because the elements may have moved.
        if (it == groups.end()) it = groups.insert(groups.end(), DesignTemplateGroup{category, {}});
        it->records.push_back(record);
    }
    return groups;
}

// Decides in one place both where a motion preset is listed and what its command passes on.
// fill_motion compares the first field with the submenu it is filling and hands the other three to
// _apply_design_motion.
MotionMenuChoice motion_menu_choice(const DesignMenuRecord& record) {
    // The camera test comes first, so a camera preset gets 48 frames and no stagger whether or not
    // it loops. The camera is a single target, which leaves nothing to offset.
    if (record.camera) return {true, QStringLiteral("camera"), 48, 0};
    // For layers the loop flag picks the length: a looping preset gets 48 frames and any other 24,
    // both with a stagger of 4.
    return {false, QStringLiteral("selected"), record.loop ? 48 : 24, 4};
}

}  // namespace ov

// Layer list synchronisation, layer, group and mask commands, layer
// properties and filters.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QListWidgetItem>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/localization/localization.h"
#include "core/numeric.h"
#include "core/playback/playback_controller.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/layer_context_menu.h"
#include "ui/main_window/layer_rows.h"
#include "ui/main_window/main_window.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// Each row carries a token made of a prefix and an id, such as "layer:a" or "group:g". The prefix
// tells the kind of row, and cutting it off gives the id back.
const QString LAYER_PREFIX = QStringLiteral("layer:");
const QString GROUP_PREFIX = QStringLiteral("group:");
const QString TEXT_TYPE = QStringLiteral("text");

// Any type other than text counts as raster here, so a new layer type would be offered masks and
// alpha lock without further changes.
bool is_raster(const Layer& layer) { return layer.layer_type != TEXT_TYPE; }

QString app_name() { return QString::fromUtf8(APP_NAME); }

bool has_members(const RasterProject& project, const QString& group_id) {
    // Membership is read from the layers' own group ids, so the cost grows with the number of
    // layers.
    return std::any_of(project.layers.begin(), project.layers.end(),
                       [&](const auto& layer) { return layer->group_id == group_id; });
}

void set_checked_silently(QAbstractButton* button, bool checked) {
    if (!button) return;
    // Setting a check box from code emits its signal just as a click does. Blocking it keeps a
    // refresh of the panel from coming back as an edit of the layer. The two helpers below do the
    // same for sliders and combo boxes.
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

void set_value_silently(QSlider* slider, int value) {
    if (!slider) return;
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void set_source_text_silently(QComboBox* combo, const QString& source) {
    if (!combo) return;
    const QSignalBlocker blocker(combo);
    set_combo_source_text(combo, source);
}

}  // namespace

// ---- Layer list (rows, thumbnails, active-layer controls) ---------------------

void MainWindow::_sync_layers() {
    // The canvas reports the text layer its tool added; older snapshot entries
    // would wipe that layer on undo or redo.
    const bool from_canvas_text_tool =
        canvas && sender() == canvas &&
        senderSignalIndex() == QMetaMethod::fromSignal(&RasterCanvas::layer_structure_changed).methodIndex();
    _guarded("Refresh the layer list", [&] {
        // Stands before the early return, so the history is brought into line even when there is
        // no panel to refresh.
        if (from_canvas_text_tool) _discard_archive_dependent_history();
        if (!project || !properties || !properties->layer_list) return;
        LayerListWidget* list = properties->layer_list;
        // Read before the list is cleared. Without the fallback, an empty selection stays empty
        // here and the active layer is not added to it.
        const QStringList previously_selected = _selected_layer_ids(false);
        const LayerGroup* selected_group = project->group(selected_group_id);
        const QString active_id = project->active_layer().id;
        {
            // Clearing, filling and selecting would otherwise emit signals for half-built rows.
            // The block ends with this scope, before the controls are brought up to date.
            const QSignalBlocker blocker(list);
            list->clear();
            int current_row = 0;
            // Maps a group's id to its header row. It keeps a second header from being added for
            // the same group, and gives folded members a row to stand for them.
            QMap<QString, int> header_rows;

            auto add_group_row = [&](const LayerGroup& group, bool members) {
                auto* item = new QListWidgetItem(group_row_text(group, members));
                item->setData(LayerListWidget::TOKEN_ROLE, GROUP_PREFIX + group.id);
                item->setData(LayerListWidget::NAME_ROLE, group.name);
                item->setData(LayerListWidget::COLLAPSED_ROLE, group.collapsed);
                // A header can be ticked and renamed like a layer row, but it cannot be dragged.
                item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable) & ~Qt::ItemIsDragEnabled);
                item->setCheckState(group.visible ? Qt::Checked : Qt::Unchecked);
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
                item->setToolTip(QStringLiteral("Click the arrow to open or close this group"));
                list->addItem(item);
                return list->count() - 1;
            };

            // The project keeps its layers from the bottom up, while the list shows the top one
            // first: layers A, B, C become rows C, B, A.
            for (auto it = project->layers.rbegin(); it != project->layers.rend(); ++it) {
                const Layer& layer = **it;
                const LayerGroup* group = layer.group_id.isEmpty() ? nullptr : project->group(layer.group_id);
                // The header goes in at the first member met, which is the topmost. With A, B, C,
                // D from the bottom up and B and C in group g, the rows are D, g, C, B, A.
                if (group && !header_rows.contains(group->id)) {
                    const int row = add_group_row(*group, true);
                    header_rows.insert(group->id, row);
                    if (group == selected_group) current_row = row;
                }
                if (group && group->collapsed) {
                    // A folded member has no row of its own, so when it is the active layer the
                    // header becomes the current row.
                    if (!selected_group && layer.id == active_id) current_row = header_rows.value(group->id);
                    continue;
                }
                auto* item = new QListWidgetItem(layer_row_text(layer, project->has_layer_mask(layer.id)));
                item->setData(LayerListWidget::TOKEN_ROLE, LAYER_PREFIX + layer.id);
                item->setData(LayerListWidget::NAME_ROLE, layer.name);
                item->setData(LayerListWidget::KEY_COLOR_ROLE, layer.timeline_color);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
                item->setCheckState(layer.visible ? Qt::Checked : Qt::Unchecked);
                // The icon may be a plain background for now; the landing of the decode replaces
                // it without building the list again.
                item->setIcon(_layer_thumbnail(layer));
                item->setToolTip(QStringLiteral("Animation key color: %1. Drag this layer up or down to reorder.")
                                     .arg(layer.timeline_color));
                list->addItem(item);
                // A selected group takes precedence: while one exists, the active layer does not
                // claim the current row.
                if (!selected_group && layer.id == active_id) current_row = list->count() - 1;
            }
            // The loop above reaches groups through their layers, so groups without any are added
            // here, below all the layers.
            for (auto it = project->groups.rbegin(); it != project->groups.rend(); ++it) {
                const LayerGroup& group = **it;
                if (has_members(*project, group.id)) continue;
                const int row = add_group_row(group, false);
                if (&group == selected_group) current_row = row;
            }
            if (list->count() > 0) {
                // Set before the old selection is restored, because making a row current can
                // replace the selection, depending on the list's mode.
                list->setCurrentRow(current_row);
                for (int row = 0; row < list->count(); ++row) {
                    QListWidgetItem* item = list->item(row);
                    const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
                    if (token.startsWith(LAYER_PREFIX) && previously_selected.contains(token.mid(LAYER_PREFIX.size())))
                        item->setSelected(true);
                }
            }
        }
        // The layer just made by the text tool becomes the one selected layer row, in place of the
        // rows restored above.
        if (from_canvas_text_tool) _select_layer_rows({active_id});
        _sync_active_layer_controls();
        _sync_animation_panel();
    });
}

void MainWindow::_sync_layers_deferred() {
    _guarded("Refresh the layer thumbnails", [this] {
        // Playing, scrubbing and drawing all need this thread to answer quickly, so the rebuild of
        // the rows gives way to them.
        const bool busy = (playback && (playback->playing() || playback->scrubbing())) || (canvas && canvas->drawing());
        if (busy) {
            // The attempt is put off by 260 milliseconds rather than dropped, so the thumbnails
            // catch up once the work is over.
            if (_thumbnail_timer) _thumbnail_timer->start(260);
            return;
        }
        _sync_layers();
    });
}

QIcon MainWindow::_layer_thumbnail(const Layer& layer) {
    // The key's text is both the place in the cache and the tag of a decode request. That lets a
    // finished decode be matched against the layer as it is when the result arrives.
    const LayerThumbnailKey key = layer_thumbnail_key(*project, layer);
    const QString key_text = key.text();
    if (const QIcon* cached = _layer_thumbnail_cache.get(key_text)) return *cached;

    // A drawing still to be read from its bytes is decoded on the pool; the
    // row shows the bare background and key bar until it lands.
    if (key.held_frame) {
        const FrameKey held{*key.held_frame, layer.id};
        ThumbnailDecodes& decodes = _thumbnail_decodes();
        if (decodes.needs_decode(held)) {
            // Without filter or mask the worker makes the thumbnail itself and
            // the full-size drawing never reaches this thread.
            ThumbnailDecodes::Finish finish;
            // With a filter or mask the finish function stays empty. No ready thumbnail comes back
            // then, and the landing has it painted on this thread.
            if (thumbnail_shows_drawing_as_is(*project, layer)) {
                // The colour is copied into the function, since the layer may have changed or gone
                // by the time the worker calls it.
                finish = [colour = QColor(layer.timeline_color)](const QImage& drawing) {
                    return layer_thumbnail_image(drawing, colour);
                };
            }
            // The placeholder is not put in the cache, where it would hide the real picture from
            // later calls. If the request is not taken, the code goes on and paints the thumbnail
            // right here.
            if (decodes.request(held, key_text, std::move(finish)))
                return QIcon(paint_layer_thumbnail(QImage(), QColor(layer.timeline_color)));
        }
    }
    const QIcon icon(paint_layer_thumbnail(layer_thumbnail_picture(*project, layer), QColor(layer.timeline_color)));
    _layer_thumbnail_cache.put(key_text, icon);
    _trim_layer_thumbnail_cache();
    return icon;
}

ThumbnailDecodes& MainWindow::_thumbnail_decodes() {
    // Created on first use, so a session in which no drawing waits to be decoded does without it.
    if (!_layer_thumbnail_decodes) {
        _layer_thumbnail_decodes = std::make_unique<ThumbnailDecodes>(*project);
        _layer_thumbnail_decodes->landed = [this](const FrameKey& key, const QString& tag, const QImage& finished) {
            _land_layer_thumbnail(key, tag, finished);
        };
    }
    return *_layer_thumbnail_decodes;
}

void MainWindow::_land_layer_thumbnail(const FrameKey& key, const QString& tag, const QImage& finished) {
    _guarded("Refresh the layer thumbnails", [&] {
        if (!project) return;
        const Layer* layer = project->layer(key.layer_id);
        // The result is dropped when the layer is gone or the current frame now takes its drawing
        // from another key. A drawing from frame 10 is of no use once the layer shows the one from
        // frame 18.
        if (!layer || project->source_frame(layer->id, project->current_frame) != key.frame) return;
        // Made for the layer as it still is: cached as the rebuild would.
        if (!finished.isNull() && layer_thumbnail_key(*project, *layer).text() == tag) {
            _layer_thumbnail_cache.put(tag, QIcon(QPixmap::fromImage(finished)));
            _trim_layer_thumbnail_cache();
        }
        if (!properties || !properties->layer_list) return;
        LayerListWidget* list = properties->layer_list;
        const QString token = LAYER_PREFIX + layer->id;
        // A layer in a folded group has no row. The loop then ends without a match, and a cached
        // picture waits for the group to be opened.
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (item->data(LayerListWidget::TOKEN_ROLE).toString() != token) continue;
            // This finds the image cached just above, or paints it from the decoded drawing when
            // the worker returned none.
            const QIcon icon = _layer_thumbnail(*layer);
            // Changing an item's icon emits the list's change signal, which would look like a
            // rename or a tick by the user.
            const QSignalBlocker blocker(list);
            item->setIcon(icon);
            return;
        }
    });
}

void MainWindow::_trim_layer_thumbnail_cache(bool aggressive) {
    // Without a project there is no pressure level to read, so the normal limit applies.
    const QString level = project ? project->memory_pressure_level : QStringLiteral("normal");
    _layer_thumbnail_cache.trim(layer_thumbnail_limit(level, aggressive));
    // The pressure may allow more decodes now, or fewer.
    if (_layer_thumbnail_decodes) _layer_thumbnail_decodes->resume();
}

void MainWindow::_sync_active_layer_controls() {
    if (!project) return;
    // The group selected in the list decides what the panel describes. The active layer still
    // exists beside it, so each later step has to ask about the group first.
    const LayerGroup* group = project->group(selected_group_id);
    Layer& layer = project->active_layer();
    const bool raster = is_raster(layer);
    if (properties) {
        PropertiesPanel& p = *properties;
        // Blend, filter, strength and key colour exist only for layers.
        for (QWidget* control :
             {static_cast<QWidget*>(p.blend_combo), static_cast<QWidget*>(p.filter_combo),
              static_cast<QWidget*>(p.filter_strength), static_cast<QWidget*>(p.layer_timeline_color_button)})
            control->setEnabled(!group);
        if (group) {
            // Opacity is stored from 0 to 1 and shown from 0 to 100, so 0.8 sets the slider to 80.
            // The change handler divides by 100 on the way back.
            set_value_silently(p.opacity_slider, round_half_even(group->opacity * 100.0));
            set_checked_silently(p.lock_check, group->locked);
            // Alpha lock belongs to single raster layers, so for a group it is shown unticked and
            // cannot be changed.
            set_checked_silently(p.alpha_lock_check, false);
            p.alpha_lock_check->setEnabled(false);
            p.set_text_controls(nullptr);
        } else {
            set_value_silently(p.opacity_slider, round_half_even(layer.opacity * 100.0));
            set_checked_silently(p.lock_check, layer.locked);
            set_checked_silently(p.alpha_lock_check, layer.alpha_locked);
            // Text layers are refused by the alpha lock handler as well, so the control and the
            // command follow the same rule.
            p.alpha_lock_check->setEnabled(raster);
            set_source_text_silently(p.blend_combo, layer.blend_mode);
            set_source_text_silently(p.filter_combo, layer.filter_name);
            set_value_silently(p.filter_strength, round_half_even(layer.filter_strength * 100.0));
            p.set_filter_color(QColor(layer.filter_color));
            p.set_layer_timeline_color(QColor(layer.timeline_color));
            p.set_text_controls(&layer);
        }
        // A mask needs a raster layer and no selected group. The last value passed adds that the
        // index is above 0: the layer at index 0 has nothing beneath it to merge into.
        const bool mask_raster = !group && raster;
        p.set_layer_mask_state(mask_raster, !group && project->has_layer_mask(layer.id), layer.mask_enabled,
                               mask_raster && project->layer_index(layer.id) > 0);
    }
    if (reference_layer_action) {
        // Ticking an action from code emits its signal too, so it is blocked like the panel
        // controls.
        const QSignalBlocker blocker(reference_layer_action);
        reference_layer_action->setEnabled(!group);
        reference_layer_action->setChecked(!group && layer.reference);
    }
    for (const auto& [name, action] : layer_filter_menu_actions) {
        if (!action) continue;
        const QSignalBlocker blocker(action);
        // Each action's name is compared with the layer's filter, so one menu entry at most is
        // ticked when the names differ; a selected group clears them all.
        action->setChecked(!group && name == layer.filter_name);
    }
    _sync_colour_panel();
}

// Building the menu is kept apart from showing it. What is enabled reflects the selection at the
// time of the call, so a menu has to be built anew for each use.
QMenu* build_layer_context_menu(MainWindow& window, QWidget* parent) {
    auto* menu = new QMenu(parent);
    RasterProject& project = *window.project;
    const bool group_selected = project.group(window.selected_group_id) != nullptr;
    const Layer& layer = project.active_layer();
    const bool raster = !group_selected && is_raster(layer);
    // Derived from the raster flag, so a selected group turns off the mask commands even when the
    // active layer behind it has a mask.
    const bool mask = raster && project.has_layer_mask(layer.id);
    MainWindow* w = &window;
    auto add = [&](const QString& text, bool enabled, void (MainWindow::*command)()) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        // The command is copied into the slot, because the arguments of this helper are gone when
        // the action fires. The window is the context object, so the connection ends when the
        // window is destroyed.
        QObject::connect(action, &QAction::triggered, w, [w, command] { (w->*command)(); });
    };
    add(QStringLiteral("Add Raster Layer"), true, &MainWindow::_add_layer);
    add(QStringLiteral("Add Editable Text Layer"), true, &MainWindow::_add_text_layer);
    add(QStringLiteral("Duplicate Selected Layer with Animation"), true, &MainWindow::_duplicate_layer);
    add(QStringLiteral("Delete Selected Layer or Group"), true, &MainWindow::_delete_layer);
    menu->addSeparator();
    // The three commands that create a mask are on exactly when the raster layer has none, and the
    // three that change one are on when it has.
    add(QStringLiteral("Add White Layer Mask"), raster && !mask, &MainWindow::_add_layer_mask);
    add(QStringLiteral("Mask from Artwork Alpha"), raster && !mask, &MainWindow::_add_layer_mask_from_alpha);
    add(QStringLiteral("Mask from Canvas Selection"), raster && !mask, &MainWindow::_add_layer_mask_from_selection);
    add(QStringLiteral("Enable or Disable Layer Mask"), mask, &MainWindow::_toggle_layer_mask);
    add(QStringLiteral("Invert Layer Mask"), mask, &MainWindow::_invert_layer_mask);
    add(QStringLiteral("Remove Layer Mask"), mask, &MainWindow::_remove_layer_mask);
    add(QStringLiteral("Merge Layer Down"), raster && project.layer_index(layer.id) > 0,
        &MainWindow::_merge_layer_down);
    add(QStringLiteral("Set Layer Key Color..."), !group_selected, &MainWindow::_choose_layer_timeline_color);
    return menu;
}

void MainWindow::_show_layer_context_menu(const QPoint& local_position) {
    _guarded("Show the layer menu", [&] {
        if (!properties || !properties->layer_list) return;
        LayerListWidget* list = properties->layer_list;
        // The menu is deleted when this function ends. As a child of the list alone, each menu
        // shown would stay in memory until the list itself went.
        std::unique_ptr<QMenu> menu(build_layer_context_menu(*this, list));
        // The call blocks until the menu closes, so a chosen command runs while the menu still
        // exists. The position is relative to the viewport, which scrolls apart from the list's
        // frame.
        menu->exec(list->viewport()->mapToGlobal(local_position));
    });
}

// ---- Selection ----------------------------------------------------------------

QStringList MainWindow::_selected_layer_ids(bool fallback_active) {
    QStringList ids;
    if (!project) return ids;
    if (properties && properties->layer_list) {
        const LayerListWidget* list = properties->layer_list;
        // Rows are read from top to bottom, so the ids come in the order seen on screen, the
        // reverse of the order in the project.
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            if (!item->isSelected()) continue;
            const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
            // Headers are passed over: selecting a group's row does not select the layers inside
            // it.
            if (!token.startsWith(LAYER_PREFIX)) continue;
            const QString id = token.mid(LAYER_PREFIX.size());
            // A row can outlive its layer until the next rebuild, so ids unknown to the project
            // are left out.
            if (project->layer(id) && !ids.contains(id)) ids.append(id);
        }
    }
    // The active layer steps in when no layer row is selected, which includes the case where only
    // a group header is.
    if (ids.isEmpty() && fallback_active && project->layer(project->active_layer_id))
        ids.append(project->active_layer_id);
    return ids;
}

void MainWindow::_select_layer_rows(const QStringList& layer_ids, const QString& group_id) {
    if (!properties || !properties->layer_list) return;
    LayerListWidget* list = properties->layer_list;
    const QSignalBlocker blocker(list);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
        // A group id overrides the layer ids: the header of that group is then the one row wanted.
        // Rows that are not wanted are deselected, so this replaces the selection and does not add
        // to it.
        const bool wanted = group_id.isEmpty()
                                ? token.startsWith(LAYER_PREFIX) && layer_ids.contains(token.mid(LAYER_PREFIX.size()))
                                : token == GROUP_PREFIX + group_id;
        item->setSelected(wanted);
    }
}

QStringList MainWindow::_selected_group_ids() {
    // No fallback to the active group here; the command that wants one supplies it itself.
    QStringList ids;
    if (!project || !properties || !properties->layer_list) return ids;
    const LayerListWidget* list = properties->layer_list;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (!item->isSelected()) continue;
        const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
        if (!token.startsWith(GROUP_PREFIX)) continue;
        const QString id = token.mid(GROUP_PREFIX.size());
        if (project->group(id) && !ids.contains(id)) ids.append(id);
    }
    return ids;
}

// ---- Groups -------------------------------------------------------------------

namespace {

// The common refresh of the layer commands.
void refresh_layer_views(MainWindow& w, bool timeline_repaint) {
    // The cached picture is thrown away before the frame is drawn again, or the old one could be
    // shown. The rows come last and read the finished state of the project.
    if (w.canvas) {
        w.canvas->invalidate();
        w.canvas->refresh_frame();
    }
    if (timeline_repaint && w.timeline_widget) w.timeline_widget->update();
    w._sync_layers();
}

}  // namespace

void MainWindow::_add_group() {
    _guarded("Create a layer group", [this] {
        // The ids are collected before the dialog opens, so the group receives the layers that
        // were selected when the command was given.
        const QStringList ids = _selected_layer_ids();
        // With two groups present the proposal is "Group 3". It is a suggestion for the dialog,
        // and the artist may type another name.
        const QString proposed = QStringLiteral("Group %1").arg(project->groups.size() + 1);
        const std::optional<QString> name = dialogs().text(this, QStringLiteral("Create Layer Group"),
                                                           QStringLiteral("Group name:"), QLineEdit::Normal, proposed);
        if (!name) return;
        const QString group_id = project->create_group(name->trimmed());
        project->assign_layers_to_group(ids, group_id);
        // Selecting the new group before the refresh makes its header the current row and turns
        // the panel to the group's values.
        selected_group_id = group_id;
        refresh_layer_views(*this, false);
        _status(
            QStringLiteral("Layer group created with %1 selected layer%2").arg(ids.size()).arg(plural_s(ids.size())));
    });
}

void MainWindow::_assign_active_to_group() {
    _guarded("Move layers to a group", [this] {
        const QStringList ids = _selected_layer_ids();
        if (ids.isEmpty()) {
            _status(QStringLiteral("Select one or more layers first"));
            return;
        }
        // With no group to choose from, the command turns into creating one, which collects the
        // same selection again.
        if (project->groups.empty()) {
            _add_group();
            return;
        }
        QStringList names;
        for (const auto& group : project->groups) names.append(group->name);
        const std::optional<QString> chosen = dialogs().item(this, QStringLiteral("Move Selected Layers to Group"),
                                                             QStringLiteral("Group:"), names, 0, false);
        if (!chosen) return;
        QString group_id;
        for (const auto& group : project->groups) {
            if (group->name == *chosen) {
                group_id = group->id;
                break;
            }
        }
        // No group bears the chosen name, so there is nothing to move the layers to.
        if (group_id.isEmpty()) return;
        const int changed = project->assign_layers_to_group(ids, group_id);
        // The selection returns from the group to the layer, so the panel and the property
        // commands act on the layer again.
        selected_group_id.clear();
        refresh_layer_views(*this, false);
        if (changed > 0) {
            _status(QStringLiteral("Moved %1 selected layer%2 to %3").arg(changed).arg(plural_s(changed), *chosen));
        } else {
            _status(QStringLiteral("Selected layers are already in %1").arg(*chosen));
        }
    });
}

void MainWindow::_ungroup_active_layer() {
    _guarded("Remove layers from their groups", [this] {
        const int changed = project->remove_layers_from_group(_selected_layer_ids());
        // Leaves before the refresh, since nothing in the project changed and the selected group
        // can stay as it is.
        if (changed == 0) {
            _status(QStringLiteral("None of the selected layers are inside a group"));
            return;
        }
        selected_group_id.clear();
        refresh_layer_views(*this, false);
        _status(QStringLiteral("Removed %1 selected layer%2 from groups").arg(changed).arg(plural_s(changed)));
    });
}

namespace {

// Deletes the groups, keeping their layers; gives how many went.
int delete_groups_keeping_layers(RasterProject& project, const QStringList& group_ids) {
    int deleted = 0;
    for (const QString& id : group_ids) {
        // Counts the groups that the project reports as deleted, so an id it refuses does not
        // appear in the message.
        if (project.delete_group(id, true)) ++deleted;
    }
    return deleted;
}

QString groups_removed_text(int count) {
    return QStringLiteral("Removed %1 group%2; member layers were preserved").arg(count).arg(plural_s(count));
}

}  // namespace

void MainWindow::_delete_active_group() {
    _guarded("Delete a layer group", [this] {
        QStringList ids = _selected_group_ids();
        if (ids.isEmpty()) {
            // With no header row selected, the group last selected is taken, and after that the
            // project's active group. The first one that exists is the target.
            if (project->group(selected_group_id)) {
                ids.append(selected_group_id);
            } else if (const LayerGroup* group = project->active_group()) {
                ids.append(group->id);
            }
        }
        if (ids.isEmpty()) {
            _status(QStringLiteral("Select a group first"));
            return;
        }
        const int deleted = delete_groups_keeping_layers(*project, ids);
        if (deleted == 0) return;
        selected_group_id.clear();
        refresh_layer_views(*this, true);
        _status(groups_removed_text(deleted));
    });
}

// ---- Masks and merge ------------------------------------------------------------

void MainWindow::_refresh_layer_behavior_change(const QString& message) {
    if (canvas) {
        canvas->invalidate();
        canvas->refresh_frame();
    }
    if (timeline_widget) timeline_widget->update();
    // Cleared before the rows are rebuilt, because the rebuild would otherwise take the old icons
    // from the cache.
    _layer_thumbnail_cache.clear();
    _sync_layers();
    _status(message);
}

void MainWindow::_add_layer_mask() {
    _guarded("Add a layer mask", [this] {
        const Layer& layer = project->active_layer();
        if (!is_raster(layer)) {
            _status(QStringLiteral("Layer masks require an active raster layer"));
            return;
        }
        // The id is copied before the transaction, so nothing in it depends on a reference to a
        // layer that the edit may replace.
        const QString id = layer.id;
        // The views are refreshed when the edit reports success; otherwise the command ends
        // without a message.
        if (_design_transaction(QStringLiteral("add layer mask"), [&] { return project->add_layer_mask(id); }))
            _refresh_layer_behavior_change(QStringLiteral("White layer mask added"));
    });
}

void MainWindow::_add_layer_mask_from_alpha() {
    _guarded("Create a layer mask from alpha", [this] {
        const Layer& layer = project->active_layer();
        if (!is_raster(layer)) {
            _status(QStringLiteral("Layer masks require an active raster layer"));
            return;
        }
        const QString id = layer.id;
        // Fixed here so that the mask is made from the drawing at the frame the artist was looking
        // at.
        const int frame = project->current_frame;
        if (_design_transaction(QStringLiteral("mask from artwork alpha"),
                                [&] { return project->add_layer_mask_from_alpha(id, frame); }))
            _refresh_layer_behavior_change(QStringLiteral("Layer mask created from artwork alpha"));
    });
}

void MainWindow::_add_layer_mask_from_selection() {
    _guarded("Create a layer mask from the selection", [this] {
        const Layer& layer = project->active_layer();
        // Without a canvas the path is empty, which leads to the same refusal as having no
        // selection.
        const QPainterPath path = canvas ? canvas->selection_path() : QPainterPath();
        if (!is_raster(layer) || path.isEmpty()) {
            _status(QStringLiteral("Create a canvas selection on a raster layer first"));
            return;
        }
        const QString id = layer.id;
        if (_design_transaction(QStringLiteral("mask from selection"),
                                [&] { return project->add_layer_mask_from_path(id, path); }))
            _refresh_layer_behavior_change(QStringLiteral("Layer mask created from selection"));
    });
}

void MainWindow::_toggle_layer_mask() {
    _guarded("Enable or disable the layer mask", [this] {
        const Layer& layer = project->active_layer();
        if (!project->has_layer_mask(layer.id)) {
            _status(QStringLiteral("The active layer has no mask"));
            return;
        }
        const QString id = layer.id;
        // The wanted state is settled before the transaction. The edit then sets a known value,
        // and its result does not depend on when the flag is read.
        const bool enable = !layer.mask_enabled;
        if (_design_transaction(QStringLiteral("toggle layer mask"),
                                [&] { return project->set_layer_mask_enabled(id, enable); })) {
            const Layer* after = project->layer(id);
            // The message follows what the project now holds; the requested value is used if the
            // layer can no longer be found.
            const bool enabled = after ? after->mask_enabled : enable;
            _refresh_layer_behavior_change(enabled ? QStringLiteral("Layer mask enabled")
                                                   : QStringLiteral("Layer mask disabled"));
        }
    });
}

void MainWindow::_invert_layer_mask() {
    _guarded("Invert the layer mask", [this] {
        const QString id = project->active_layer().id;
        // No check comes first here: the project's own result tells whether there was a mask to
        // invert, and a false one leads to the message below.
        if (_design_transaction(QStringLiteral("invert layer mask"), [&] { return project->invert_layer_mask(id); })) {
            _refresh_layer_behavior_change(QStringLiteral("Layer mask inverted"));
        } else {
            _status(QStringLiteral("The active layer has no mask"));
        }
    });
}

void MainWindow::_remove_layer_mask() {
    _guarded("Remove the layer mask", [this] {
        const QString id = project->active_layer().id;
        if (_design_transaction(QStringLiteral("remove layer mask"), [&] { return project->remove_layer_mask(id); })) {
            _refresh_layer_behavior_change(QStringLiteral("Layer mask removed"));
        } else {
            _status(QStringLiteral("The active layer has no mask"));
        }
    });
}

void MainWindow::_merge_layer_down() {
    _guarded("Merge the layer down", [this] {
        // Held as a copy, since a merge changes the list of layers and a reference to the active
        // one might not outlast it.
        const QString id = project->active_layer().id;
        if (_design_transaction(QStringLiteral("merge layer down"), [&] { return project->merge_layer_down(id); })) {
            _refresh_layer_behavior_change(QStringLiteral("Layer merged down across animation keys"));
        } else {
            // One message covers each reason the merge may be refused, such as a text layer or
            // nothing beneath.
            _status(QStringLiteral("Select a raster layer with another raster layer below it"));
        }
    });
}

// ---- Layers -------------------------------------------------------------------

void MainWindow::_add_layer() {
    _guarded("Add a raster layer", [this] {
        // Text being typed is completed first, so that its change is settled before the history is
        // cut and the layers are rearranged.
        if (canvas) canvas->finish_text_edit();
        // Checked before the history is discarded, so running into the limit does not cost the
        // artist any undo steps.
        if (project->layers.size() >= static_cast<std::size_t>(MAX_LAYERS)) {
            dialogs().information(this, app_name(), layer_limit_text());
            return;
        }
        // An older snapshot entry's undo or redo would remove the new layer.
        _discard_archive_dependent_history();
        // The project can still refuse the layer by itself, and the same message is shown then.
        if (!project->add_layer(QStringLiteral("raster"), std::nullopt, QString())) {
            dialogs().information(this, app_name(), layer_limit_text());
            return;
        }
        selected_group_id.clear();
        refresh_layer_views(*this, true);
        // Has to follow the refresh: the new layer has a row only after the rebuild, and the
        // rebuild restores the previous selection.
        _select_layer_rows({project->active_layer_id});
        _status(QStringLiteral("Raster layer added"));
    });
}

void MainWindow::_add_text_layer() {
    _guarded("Add a text layer", [this] {
        if (canvas) canvas->finish_text_edit();
        if (project->layers.size() >= static_cast<std::size_t>(MAX_LAYERS)) {
            dialogs().information(this, app_name(), layer_limit_text());
            return;
        }
        _discard_archive_dependent_history();
        // The text starts a fifth of the width from the left and a quarter of the height from the
        // top. On a canvas of 1920 by 1080 that is the point 384, 270.
        const QPointF position(project->width * 0.2, project->height * 0.25);
        if (!project->add_text_layer(position, QString())) {
            dialogs().information(this, app_name(), layer_limit_text());
            return;
        }
        selected_group_id.clear();
        refresh_layer_views(*this, true);
        _select_layer_rows({project->active_layer_id});
        if (canvas) {
            // The text tool is chosen before editing begins. Both come after the rows are rebuilt,
            // so the editor opens on a layer that the list already shows.
            canvas->set_tool_mode(QStringLiteral("text"));
            canvas->edit_active_text();
        }
        _status(QStringLiteral("Text layer added"));
    });
}

void MainWindow::_edit_text_layer() {
    _guarded("Edit the text layer", [this] {
        if (!canvas) return;
        canvas->set_tool_mode(QStringLiteral("text"));
        // The tools are brought up to date only if editing really began; the tool mode has changed
        // in either case.
        if (canvas->edit_active_text()) _sync_tools();
    });
}

void MainWindow::_rasterize_text_layer() {
    _guarded("Rasterize the text layer", [this] {
        // Text still in the editor is written to the layer first, so the raster drawing contains
        // what was just typed.
        if (canvas) canvas->finish_text_edit();
        const Layer& layer = project->active_layer();
        const QString refused = QStringLiteral("Select an unlocked text layer to rasterize");
        if (layer.layer_type != TEXT_TYPE || project->effective_layer_locked(layer)) {
            _status(refused);
            return;
        }
        const QString id = layer.id;
        // Discarded only after the layer passes the check above, so a command that is refused
        // there keeps the history whole.
        _discard_archive_dependent_history();
        if (!project->rasterize_text_layer(id)) {
            _status(refused);
            return;
        }
        refresh_layer_views(*this, true);
        _status(QStringLiteral("Text layer rasterized at the current frame"));
    });
}

void MainWindow::_text_style_changed(const TextLayerValues& values) {
    _guarded("Change the text style", [&] {
        const Layer& layer = project->active_layer();
        if (layer.layer_type != TEXT_TYPE || project->effective_layer_locked(layer)) return;
        const QString id = layer.id;
        // Taken as stored data rather than a reference, because the update below changes the layer
        // itself.
        const Json before = layer.text_data.to_json();
        try {
            project->update_text_layer(id, values);
        } catch (const InvalidValueError&) {
            // A refused value leaves the layer as it was.
        }
        // Looked up again by id, so the code does not rely on the earlier reference after the
        // update.
        const Layer* after_layer = project->layer(id);
        if (!after_layer) return;
        const Json after = after_layer->text_data.to_json();
        // Comparing the stored forms keeps a change that had no effect, or was refused, out of the
        // history. An empty entry would also clear the redo stack.
        if (before != after) {
            HistoryCommand entry;
            entry.step = TextStep{id, before, after};
            entry.label = QStringLiteral("text style");
            _push_undo(entry);
        }
        // Runs even when nothing changed, so that after a refused value the editor shows what the
        // layer really holds.
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
            canvas->sync_text_editor();
        }
        // Starting a running timer begins its wait again, so a quick run of style changes does not
        // rebuild the thumbnails at every step.
        if (_thumbnail_timer) _thumbnail_timer->start();
    });
}

void MainWindow::_duplicate_layer() {
    _guarded("Duplicate layers", [this] {
        if (canvas) canvas->finish_text_edit();
        QStringList ids = _selected_layer_ids();
        if (ids.isEmpty()) {
            _status(QStringLiteral("Select one or more layers to duplicate"));
            return;
        }
        // The number of layers that still fit. It can be 0 or less, and then nothing is
        // duplicated.
        const int room = MAX_LAYERS - static_cast<int>(project->layers.size());
        if (room <= 0) {
            dialogs().information(this, app_name(), layer_limit_text());
            return;
        }
        if (ids.size() > room) {
            dialogs().information(this, app_name(),
                                  QStringLiteral("Only %1 more layer%2 can be duplicated before the %3-layer limit.")
                                      .arg(room)
                                      .arg(plural_s(room))
                                      .arg(MAX_LAYERS));
            // The ids run from the top of the list down, so the topmost layers are kept. With five
            // selected and room for two, the upper two are duplicated.
            ids = ids.mid(0, room);
        }
        _discard_archive_dependent_history();
        const QStringList copies = project->duplicate_layers(ids);
        if (copies.isEmpty()) {
            _status(QStringLiteral("No layer was duplicated"));
            return;
        }
        selected_group_id.clear();
        refresh_layer_views(*this, true);
        // The selection moves from the originals to the copies, so the next command acts on the
        // new layers.
        _select_layer_rows(copies);
        _status(QStringLiteral("Duplicated %1 layer%2 with complete layer animation")
                    .arg(copies.size())
                    .arg(plural_s(copies.size())));
    });
}

void MainWindow::_delete_layer() {
    _guarded("Delete layers", [this] {
        if (canvas) canvas->finish_text_edit();
        const QStringList group_ids = _selected_group_ids();
        // Group headers come first: if any is selected, just the groups are removed, and layer
        // rows selected along with them are not deleted.
        if (!group_ids.isEmpty()) {
            const int deleted = delete_groups_keeping_layers(*project, group_ids);
            if (deleted > 0) {
                selected_group_id.clear();
                refresh_layer_views(*this, true);
                _status(groups_removed_text(deleted));
            }
            return;
        }
        // The project gives back the ids it really deleted. That may be fewer than were asked for,
        // so the message counts this list and not the selection.
        const QStringList deleted = project->delete_layers(_selected_layer_ids());
        if (deleted.isEmpty()) {
            _status(QStringLiteral("No removable layer is selected"));
            return;
        }
        selected_group_id.clear();
        refresh_layer_views(*this, true);
        _status(QStringLiteral("Deleted %1 layer%2").arg(deleted.size()).arg(plural_s(deleted.size())));
    });
}

void MainWindow::_move_layer(int direction) {
    _guarded("Move the layer", [&] {
        bool moved = false;
        // While a group is selected it moves as a whole; otherwise the active layer moves. A move
        // that the project turns down, for instance at the end of the stack, needs no refresh.
        if (project->group(selected_group_id)) {
            moved = project->move_group(selected_group_id, direction);
        } else {
            moved = project->move_layer(direction);
        }
        if (moved) refresh_layer_views(*this, true);
    });
}

void MainWindow::_reorder_layers(const QStringList& tokens) {
    _guarded("Reorder the layers", [&] {
        // Nothing is redrawn unless the project reports that it took over the new order.
        if (project->reorder_layer_stack(tokens)) refresh_layer_views(*this, false);
    });
}

// ---- Layer properties -----------------------------------------------------------

void MainWindow::_toggle_group_collapsed(const QString& group_id) {
    _guarded("Open or close the group", [&] {
        LayerGroup* group = project->group(group_id);
        if (!group) return;
        group->collapsed = !group->collapsed;
        group->touch();
        project->modified = true;
        // Opening or closing a group also selects it, so its header is the current row after the
        // rebuild. The active layer stays as it was, even if it is now folded away.
        selected_group_id = group->id;
        project->active_group_id = group->id;
        _sync_layers();
    });
}

void MainWindow::_layer_selected(int row) {
    _guarded("Select a layer", [&] {
        if (!properties || !properties->layer_list) return;
        const QListWidgetItem* item = properties->layer_list->item(row);
        // A cleared list reports a row of -1, for which there is no item.
        if (!item) return;
        // Copied before the text edit is finished, because finishing it may rebuild the list and
        // destroy the item.
        const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
        if (canvas) canvas->finish_text_edit();
        const QString group_id = token.startsWith(GROUP_PREFIX) ? token.mid(GROUP_PREFIX.size()) : QString();
        if (!group_id.isEmpty() && project->group(group_id)) {
            selected_group_id = group_id;
            project->active_group_id = group_id;
            const std::vector<Layer*> members = project->group_layers(group_id);
            // An empty group has no member to offer, so the active layer is then left unchanged.
            if (!members.empty()) project->active_layer_id = members.back()->id;
        } else {
            // A token without a known prefix is tried as a bare layer id. The token of a group
            // that no longer exists also comes this way, finds no layer and leaves the selection
            // alone.
            const QString id = token.startsWith(LAYER_PREFIX) ? token.mid(LAYER_PREFIX.size()) : token;
            const Layer* layer = project->layer(id);
            if (!layer) return;
            selected_group_id.clear();
            project->active_layer_id = id;
            // For a layer outside any group this sets an empty id, which clears the active group.
            project->active_group_id = layer->group_id;
        }
        // Only the controls are refreshed. Rebuilding the rows here would destroy the list's items
        // while it is still reporting the selection.
        _sync_active_layer_controls();
        _sync_animation_panel();
        if (timeline_widget) {
            timeline_widget->invalidate_marker_cache();
            timeline_widget->update();
        }
    });
}

void MainWindow::_layer_changed(QListWidgetItem* item) {
    _guarded("Rename or show the layer", [&] {
        if (!item) return;
        const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
        // The row's text holds marks beside the name, so the plain name is stored apart. It serves
        // as the previous name when the new one is worked out from the edited text.
        const QString stored_name = item->data(LayerListWidget::NAME_ROLE).toString();
        const bool visible = item->checkState() == Qt::Checked;
        if (token.startsWith(GROUP_PREFIX)) {
            LayerGroup* group = project->group(token.mid(GROUP_PREFIX.size()));
            if (!group) return;
            const QString previous = stored_name.isEmpty() ? group->name : stored_name;
            // The lock and the members shaped the text of this row, so both are needed to tell its
            // marks from the name.
            group->name = group_name_from_row(item->text(), group->locked, has_members(*project, group->id), previous);
            group->visible = visible;
            group->touch();
        } else {
            const QString id = token.startsWith(LAYER_PREFIX) ? token.mid(LAYER_PREFIX.size()) : token;
            Layer* layer = project->layer(id);
            if (!layer) return;
            const QString previous = stored_name.isEmpty() ? layer->name : stored_name;
            // Worked out before the layer is changed, so it matches the marks that the row was
            // built with.
            const bool has_flags = !layer_flag_text(*layer, project->has_layer_mask(id)).isEmpty();
            layer->name = layer_name_from_row(item->text(), has_flags, previous);
            layer->visible = visible;
            project->touch_layer(id);
        }
        project->modified = true;
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        // Not inside the list's own change signal: the item is still in use.
        QTimer::singleShot(0, this, [this] { _sync_layers(); });
    });
}

void MainWindow::_touch_active_layer() {
    _guarded("Refresh the active layer", [this] {
        const QString id = project->active_layer().id;
        // The shared ending of the simple layer edits. It does not renew thumbnails, so callers
        // whose edit shows in the icon start the thumbnail timer or rebuild the rows themselves.
        project->touch_layer(id);
        project->modified = true;
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        if (timeline_widget) timeline_widget->update();
    });
}

void MainWindow::_layer_opacity_changed(int value) {
    _guarded("Change the layer opacity", [&] {
        // A slider value of 55 becomes 0.55; values outside 0 to 100 end at the nearest limit.
        const double opacity = std::clamp(value / 100.0, 0.0, 1.0);
        if (LayerGroup* group = project->group(selected_group_id)) {
            group->opacity = opacity;
            // A group keeps its own change mark, so this path repeats the canvas refresh instead
            // of using the helper for the active layer.
            group->touch();
            project->modified = true;
            if (canvas) {
                canvas->invalidate();
                canvas->refresh_frame();
            }
            if (timeline_widget) timeline_widget->update();
            return;
        }
        project->active_layer().opacity = opacity;
        _touch_active_layer();
    });
}

void MainWindow::_layer_lock_changed(bool active) {
    _guarded("Lock the layer", [&] {
        if (LayerGroup* group = project->group(selected_group_id)) {
            group->locked = active;
            group->touch();
        } else {
            project->active_layer().locked = active;
        }
        project->modified = true;
        // A lock changes no pixels, so the rows and controls are refreshed and the canvas is not
        // drawn again.
        _sync_layers();
    });
}

void MainWindow::_layer_alpha_lock_changed(bool active) {
    _guarded("Lock the layer alpha", [&] {
        // The control is disabled for a group, but the command may arrive by another way, so the
        // rule is checked here too.
        if (project->group(selected_group_id)) return;
        Layer& layer = project->active_layer();
        if (!is_raster(layer)) return;
        layer.alpha_locked = active;
        _touch_active_layer();
        // The rows are rebuilt as well, so that their marks and the panel agree with the new lock.
        _sync_layers();
        _status(active ? QStringLiteral("Alpha Lock enabled") : QStringLiteral("Alpha Lock disabled"));
    });
}

void MainWindow::_layer_blend_changed(const QString& name) {
    _guarded("Change the blend mode", [&] {
        if (project->group(selected_group_id)) return;
        project->active_layer().blend_mode = name;
        _touch_active_layer();
    });
}

void MainWindow::_layer_filter_changed(const QString& name) {
    _guarded("Change the layer filter", [&] {
        if (project->group(selected_group_id)) return;
        project->active_layer().filter_name = name;
        _touch_active_layer();
        // The thumbnail shows the filtered drawing, so unlike a change of blend mode this one also
        // renews the icons.
        if (_thumbnail_timer) _thumbnail_timer->start();
    });
}

void MainWindow::_set_layer_filter_from_menu(const QString& name) {
    _guarded("Set the layer filter", [&] {
        QString filter = name;
        // A name outside the known filters is replaced with "None" before it reaches the layer or
        // the combo box.
        if (std::none_of(LAYER_FILTERS.begin(), LAYER_FILTERS.end(),
                         [&](const char* known) { return filter == QLatin1String(known); }))
            filter = QStringLiteral("None");
        if (properties && properties->filter_combo) {
            // The earlier blocking state is kept and restored, so a caller that has already
            // blocked the combo box finds it still blocked.
            const bool was_blocked = properties->filter_combo->blockSignals(true);
            set_combo_source_text(properties->filter_combo, filter);
            properties->filter_combo->blockSignals(was_blocked);
        }
        // Called directly, because the blocked combo box does not report the change itself.
        _layer_filter_changed(filter);
        _sync_active_layer_controls();
        _status(QStringLiteral("Layer filter: %1").arg(filter));
    });
}

void MainWindow::_set_layer_filter_strength_from_menu(int value) {
    _guarded("Set the filter strength", [&] {
        const int strength = std::clamp(value, 0, 100);
        if (properties) set_value_silently(properties->filter_strength, strength);
        _layer_filter_strength_changed(strength);
        // A choice from the menu is final, so the preview is brought up to date at once instead of
        // waiting for the timer.
        _flush_layer_filter_preview();
        _sync_active_layer_controls();
        _status(QStringLiteral("Layer filter strength: %1%").arg(strength));
    });
}

void MainWindow::_layer_filter_strength_changed(int value) {
    _guarded("Change the filter strength", [&] {
        if (project->group(selected_group_id)) return;
        Layer& layer = project->active_layer();
        layer.filter_strength = std::clamp(value / 100.0, 0.0, 1.0);
        // Only the filter's cached result is dropped at each step of the slider. Marking the layer
        // as touched and drawing the frame are left to the flush.
        project->invalidate_layer_filter_cache(layer.id);
        project->modified = true;
        if (canvas) canvas->invalidate();
        // The recomposition waits until the slider rests.
        _pending_filter_layer_id = layer.id;
        // Each movement starts the wait again, so while the slider keeps moving in quick steps the
        // costly redraw is held back.
        if (_layer_filter_timer) _layer_filter_timer->start();
    });
}

void MainWindow::_flush_layer_filter_preview() {
    _guarded("Refresh the filter preview", [this] {
        // Takes the id and empties the field in one step. When the menu has flushed already, the
        // timer that fires later finds nothing to do. The stored id is used because another layer
        // may have become active during the wait.
        const QString id = std::exchange(_pending_filter_layer_id, QString());
        // The layer may have been deleted while the timer was running.
        if (id.isEmpty() || !project->layer(id)) return;
        project->touch_layer(id);
        project->invalidate_layer_filter_cache(id);
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        if (_thumbnail_timer) _thumbnail_timer->start();
    });
}

void MainWindow::_reset_all_image_filters() {
    _guarded("Reset the image filters", [this] {
        if (project->group(selected_group_id)) {
            _status(QStringLiteral("Select an individual layer before resetting filters"));
            return;
        }
        Layer& layer = project->active_layer();
        const ColorAdjustments neutral;
        // The strength is compared with a small tolerance because it is a floating-point number;
        // the colour adjustments are compared in their stored form. If all three are neutral, the
        // project is not marked as modified.
        const bool already = layer.filter_name == QStringLiteral("None") &&
                             std::abs(layer.filter_strength - 0.5) <= 1e-9 &&
                             layer.color_adjustments.to_json() == neutral.to_json();
        if (already) {
            _status(QStringLiteral("Active layer filters are already reset"));
            return;
        }
        layer.filter_name = QStringLiteral("None");
        layer.filter_strength = 0.5;
        layer.color_adjustments = neutral;
        project->touch_layer(layer.id);
        // The touch and the filter cache are dealt with separately, so both are needed before the
        // canvas composes the layer without its filter.
        project->invalidate_layer_filter_cache(layer.id);
        project->modified = true;
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        if (timeline_widget) timeline_widget->update();
        _sync_active_layer_controls();
        _sync_colour_panel();
        if (_thumbnail_timer) _thumbnail_timer->start();
        _status(QStringLiteral("All active-layer image filters reset"));
    });
}

void MainWindow::_toggle_active_reference_layer() {
    _guarded("Change the reference mode", [this] {
        if (project->group(selected_group_id)) {
            _status(QStringLiteral("Select an individual layer before changing reference mode"));
            return;
        }
        // The flag is flipped on the active layer alone; other layers keep theirs, so several can
        // be references at once.
        Layer& layer = project->active_layer();
        layer.reference = !layer.reference;
        const bool reference = layer.reference;
        project->touch_layer(layer.id);
        project->modified = true;
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        _sync_layers();
        _status(reference ? QStringLiteral("Active layer marked as reference")
                          : QStringLiteral("Active layer reference mode removed"));
    });
}

void MainWindow::_choose_layer_timeline_color() {
    _guarded("Choose the layer key colour", [this] {
        if (project->group(selected_group_id)) return;
        // The id is kept across the dialog and the layer looked up afterwards, because events are
        // handled while the dialog is open and a reference could go stale.
        const QString id = project->active_layer().id;
        const QColor chosen = dialogs().color(QColor(project->active_layer().timeline_color), this,
                                              QStringLiteral("Layer Animation Key Color"), {});
        Layer* layer = project->layer(id);
        // A cancelled dialog gives an invalid colour, which leaves the layer unchanged.
        if (!chosen.isValid() || !layer) return;
        const QString name = chosen.name(QColor::HexRgb).toUpper();
        // Both sides are in upper case, so "#ff8000" and "#FF8000" count as the same colour.
        // Choosing it again does not mark the project as modified.
        if (name == layer->timeline_color.toUpper()) return;
        layer->timeline_color = name;
        project->touch_layer(id);
        project->modified = true;
        if (properties) properties->set_layer_timeline_color(QColor(name));
        // The icons carry a bar in this colour, so the cached ones are dropped before the rows are
        // built again.
        _layer_thumbnail_cache.clear();
        _sync_layers();
        if (timeline_widget) {
            // The timeline's markers use the layer's colour too, so they are renewed along with
            // the rows.
            timeline_widget->invalidate_marker_cache();
            timeline_widget->sync_range();
        }
        _status(QStringLiteral("Layer key color set to %1").arg(name));
    });
}

void MainWindow::_choose_filter_color() {
    _guarded("Choose the filter colour", [this] {
        if (project->group(selected_group_id)) return;
        const QString id = project->active_layer().id;
        const QColor chosen = dialogs().color(QColor(project->active_layer().filter_color), this,
                                              QStringLiteral("Layer Filter Color"), {});
        // Looked up by id after the dialog, for the same reason as with the key colour. The colour
        // is likewise stored as six upper-case digits without transparency.
        Layer* layer = project->layer(id);
        if (!chosen.isValid() || !layer) return;
        layer->filter_color = chosen.name(QColor::HexRgb).toUpper();
        if (properties) properties->set_filter_color(chosen);
        _touch_active_layer();
    });
}

}  // namespace ov

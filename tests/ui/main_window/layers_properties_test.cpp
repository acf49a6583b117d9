// Layer properties and filters: rows edited in the list, the active-layer
// controls, the filter preview timer and the colour choices.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "layers_fixture.h"

namespace ov::test {
namespace {

// Checks that edits in list rows and property controls reach the right layer or group, and that
// the controls follow when the selection changes. Controls act on the group while
// selected_group_id is set and on the active layer otherwise. Some effects come in two stages: a
// row edit is stored at once but the rows are rebuilt on the next event loop pass, and a dragged
// filter strength is stored at once but the layer's revision rises only when the timer fires.
// Several tests therefore compare revision before and after to tell whether a layer was really
// touched.
struct EditCase {
    const char* name;
    // Chooses the row that is edited and also whose name and visibility are read back.
    bool group_row;
    // Runs when the layer "Sky" and the group "Trees" already exist, and before the sync, so the
    // row text shows whatever it sets.
    std::function<void(RasterProject&, const QString& layer, const QString& group)> setup;
    // Edits the row's text; "" leaves it.
    std::function<QString(const QString& text)> edit;
    // Also gives the expected result: the layer or group must end up visible exactly when this is
    // false.
    bool uncheck;
    const char* expected_name;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// A row's text mixes the name with an arrow or flags, and only the name may be stored. Flags
// precede a layer's name, so "[L] Clouds" gives "Clouds"; they follow a group's name, so "▾ Forest
// [L]" gives "Forest". Brackets that belong to the name, as in "[WIP] Sky" on a layer without
// flags, must be kept, and an emptied text leaves the old name.
const EditCase EDIT_CASES[] = {
    {"locked_grouped_layer_renamed_after_its_flags", false,
     [](RasterProject& p, const QString& layer, const QString& group) {
         p.layer(layer)->locked = true;
         p.assign_layers_to_group({layer}, group);
     },
     [](const QString& text) { return QString(text).replace(QStringLiteral("Sky"), QStringLiteral("Clouds")); }, false,
     "Clouds"},
    {"unflagged_bracket_name_kept_on_visibility_toggle", false,
     [](RasterProject& p, const QString& layer, const QString&) { p.layer(layer)->name = QStringLiteral("[WIP] Sky"); },
     [](const QString& text) { return text; }, true, "[WIP] Sky"},
    {"cleared_text_keeps_previous_name", false, [](RasterProject&, const QString&, const QString&) {},
     [](const QString&) { return QString(); }, false, "Sky"},
    {"locked_group_renamed_between_arrow_and_flag", true,
     [](RasterProject& p, const QString& layer, const QString& group) {
         p.assign_layers_to_group({layer}, group);
         p.group(group)->locked = true;
     },
     [](const QString& text) { return QString(text).replace(QStringLiteral("Trees"), QStringLiteral("Forest")); },
     false, "Forest"},
    {"group_with_bracket_in_its_name", true,
     [](RasterProject& p, const QString& layer, const QString& group) {
         p.assign_layers_to_group({layer}, group);
         // The group is not locked, so the trailing "[A]" is part of the name and must not be cut
         // off as if it were a flag.
         p.group(group)->name = QStringLiteral("Trees [A]");
     },
     [](const QString& text) { return text; }, true, "Trees [A]"},
};

class RowEditTest : public LayersTest, public ::testing::WithParamInterface<EditCase> {};

// Each case makes just one of the two edits, a new text or a cleared check box, so the stored
// result can be traced to a single change signal.
TEST_P(RowEditTest, EditedRowStoresTheNameAndVisibilityThenRebuildsOnTheNextTurn) {
    const EditCase& c = GetParam();
    const QString layer = scene().active_layer_id;
    scene().layer(layer)->name = QStringLiteral("Sky");
    const QString group = scene().create_group(QStringLiteral("Trees"));
    c.setup(scene(), layer, group);
    window()._sync_layers();
    // Kept so that its address can show later whether the row is still the same object.
    QListWidgetItem* row = list().item(row_of(c.group_row ? "group:" + group : "layer:" + layer));
    ASSERT_NE(row, nullptr);
    const QString edited = c.edit(row->text());
    if (edited != row->text()) row->setText(edited);
    if (c.uncheck) row->setCheckState(Qt::Unchecked);
    const QString name = c.group_row ? scene().group(group)->name : scene().layer(layer)->name;
    EXPECT_EQ(name, QString::fromUtf8(c.expected_name));
    const bool visible = c.group_row ? scene().group(group)->visible : scene().layer(layer)->visible;
    EXPECT_EQ(visible, !c.uncheck);
    EXPECT_TRUE(scene().modified);
    // The rows are rebuilt only on the next pass of the event loop.
    EXPECT_EQ(list().item(row_of(c.group_row ? "group:" + group : "layer:" + layer)), row);
    // Lets the deferred rebuild run. Rebuilding inside the change signal would replace the very
    // item that is still being edited.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Compares addresses only. The old item may be gone by now, so row must not be dereferenced
    // from here on.
    EXPECT_NE(list().item(row_of(c.group_row ? "group:" + group : "layer:" + layer)), row);
}

INSTANTIATE_TEST_SUITE_P(LayerProperties, RowEditTest, ::testing::ValuesIn(EDIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// While a group row is current, opacity and lock go to the group and the members keep their own
// values. Controls that have no meaning for a group are disabled.
TEST_F(LayersTest, GroupRowRedirectsOpacityAndLockAndDisablesLayerOnlyControls) {
    MainWindow& w = window();
    PropertiesPanel& p = *w.properties;
    const QString lower = scene().active_layer_id;
    const QString upper = add_raster(QStringLiteral("Upper"));
    const QString group = scene().create_group(QStringLiteral("G"));
    scene().assign_layers_to_group({lower, upper}, group);
    // Starts from the lower layer so that the switch to the upper one is visible when the group is
    // selected.
    scene().active_layer_id = lower;
    w._sync_layers();
    // Unlike select_rows(), this lets the list's signals through, so the window's own selection
    // handling runs.
    list().setCurrentRow(row_of("group:" + group));
    EXPECT_EQ(w.selected_group_id, group);
    EXPECT_EQ(scene().active_layer_id, upper) << "the top-most member";
    EXPECT_FALSE(p.blend_combo->isEnabled());
    EXPECT_FALSE(p.filter_combo->isEnabled());
    EXPECT_FALSE(p.filter_strength->isEnabled());
    EXPECT_FALSE(p.alpha_lock_check->isEnabled());
    EXPECT_FALSE(p.layer_timeline_color_button->isEnabled());
    if (w.reference_layer_action) {
        EXPECT_FALSE(w.reference_layer_action->isEnabled());
    }

    // The slider counts in percent, so 40 is stored as 0.4.
    p.opacity_slider->setValue(40);
    EXPECT_DOUBLE_EQ(scene().group(group)->opacity, 0.4);
    EXPECT_DOUBLE_EQ(scene().layer(upper)->opacity, 1.0);
    p.lock_check->setChecked(true);
    EXPECT_TRUE(scene().group(group)->locked);
    EXPECT_FALSE(scene().layer(upper)->locked);
    EXPECT_EQ(list().item(row_of("group:" + group))->text(), QStringLiteral("▾ G  [L]"));
    // Layer-only signals are ignored.
    w._layer_blend_changed(QStringLiteral("Multiply"));
    // The handlers are called directly because their controls are disabled. They must ignore the
    // call themselves while a group is selected: 90 would otherwise turn the strength from 0.5
    // into 0.9.
    w._layer_alpha_lock_changed(true);
    w._layer_filter_strength_changed(90);
    EXPECT_EQ(scene().layer(upper)->blend_mode, QStringLiteral("Normal"));
    EXPECT_FALSE(scene().layer(upper)->alpha_locked);
    EXPECT_DOUBLE_EQ(scene().layer(upper)->filter_strength, 0.5);

    // A layer row brings the layer's values back.
    list().setCurrentRow(row_of("layer:" + upper));
    EXPECT_TRUE(w.selected_group_id.isEmpty());
    // The layer's own opacity of 1.0 shows as 100; a leftover 40 would mean the slider still held
    // the group's value.
    EXPECT_EQ(p.opacity_slider->value(), 100);
    EXPECT_TRUE(p.blend_combo->isEnabled());
    EXPECT_TRUE(p.alpha_lock_check->isEnabled());
}

// Collapsing leaves a single row, with the arrow pointing sideways and the member hidden. The
// member stays in the group and is merely not listed.
TEST_F(LayersTest, CollapseToggleSelectsTheGroupAndHidesItsMembers) {
    const QString layer = scene().active_layer_id;
    const QString group = scene().create_group(QStringLiteral("G"));
    scene().assign_layers_to_group({layer}, group);
    window()._sync_layers();
    Q_EMIT list().group_toggle_requested(group);
    EXPECT_TRUE(scene().group(group)->collapsed);
    EXPECT_EQ(window().selected_group_id, group);
    EXPECT_EQ(row_texts(), QStringList{"▸ G"});
    // An unknown id must change nothing, so the real group stays collapsed.
    window()._toggle_group_collapsed(QStringLiteral("group_missing"));
    EXPECT_TRUE(scene().group(group)->collapsed);
}

// A drag sends many values, and each is stored right away, but the costly refresh waits until no
// new value has come for 70 ms.
TEST_F(LayersTest, StrengthDragRefreshesOnceAfterTheSliderRests) {
    MainWindow& w = window();
    QTimer& timer = *w._layer_filter_timer;
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 70);
    Layer& layer = scene().active_layer();
    const int revision = layer.revision;
    for (int value : {10, 20, 30}) w.properties->filter_strength->setValue(value);
    EXPECT_DOUBLE_EQ(layer.filter_strength, 0.3);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(w._pending_filter_layer_id, layer.id);
    EXPECT_EQ(layer.revision, revision) << "not recomposited during the drag";
    // Stopped first so that the timer cannot fire a second time by itself. timeout is a private
    // signal that outside code cannot emit, so it is invoked by name, which also spares the test
    // the wait.
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
    // Three slider values cost one refresh, not three.
    EXPECT_EQ(layer.revision, revision + 1);
    EXPECT_TRUE(w._pending_filter_layer_id.isEmpty());
    // A flush without a pending layer does nothing.
    w._flush_layer_filter_preview();
    EXPECT_EQ(layer.revision, revision + 1);
}

TEST_F(LayersTest, FilterFromTheMenuAndItsStrength) {
    MainWindow& w = window();
    w._set_layer_filter_from_menu(QStringLiteral("Glow"));
    EXPECT_EQ(scene().active_layer().filter_name, QStringLiteral("Glow"));
    EXPECT_EQ(w.properties->filter_combo->currentText(), QStringLiteral("Glow"));
    EXPECT_EQ(status(), QStringLiteral("Layer filter: Glow"));
    // A name that is not a known filter falls back to "None" instead of being stored or keeping
    // "Glow".
    w._set_layer_filter_from_menu(QStringLiteral("Sparkle"));
    EXPECT_EQ(scene().active_layer().filter_name, QStringLiteral("None"));
    // Values above the range are clamped: 125 becomes 100 on the slider and 1.0 in the layer.
    w._set_layer_filter_strength_from_menu(125);
    EXPECT_DOUBLE_EQ(scene().active_layer().filter_strength, 1.0);
    EXPECT_EQ(w.properties->filter_strength->value(), 100);
    EXPECT_TRUE(w._pending_filter_layer_id.isEmpty()) << "flushed at once";
    EXPECT_EQ(status(), QStringLiteral("Layer filter strength: 100%"));
}

TEST_F(LayersTest, ResetFiltersOnceAndAgain) {
    Layer& layer = scene().active_layer();
    const int revision = layer.revision;
    // A fresh layer already has the default filter values, so the first reset must report that and
    // leave the revision alone.
    window()._reset_all_image_filters();
    EXPECT_EQ(status(), QStringLiteral("Active layer filters are already reset"));
    EXPECT_EQ(layer.revision, revision);
    layer.filter_name = QStringLiteral("Blur");
    layer.filter_strength = 0.8;
    layer.color_adjustments.saturation = 0.5;
    window()._reset_all_image_filters();
    EXPECT_EQ(status(), QStringLiteral("All active-layer image filters reset"));
    EXPECT_EQ(layer.filter_name, QStringLiteral("None"));
    // The default strength is 0.5, not zero, so a reset goes back to the middle.
    EXPECT_DOUBLE_EQ(layer.filter_strength, 0.5);
    EXPECT_EQ(layer.color_adjustments, ColorAdjustments());
    EXPECT_TRUE(window()._thumbnail_timer->isActive());
}

TEST_F(LayersTest, KeyColourChosenAgainChangesNothing) {
    MainWindow& w = window();
    w._sync_layers();
    Layer& layer = scene().active_layer();
    const QString colour = layer.timeline_color;
    const int revision = layer.revision;
    const std::size_t cached = w._layer_thumbnail_cache.size();
    // QColor carries no letter case, so this answer is the colour the layer already has. The
    // command must see that and skip the refresh, the cache reset and the message.
    seam->colors.push_back(QColor(colour.toLower()));
    w._choose_layer_timeline_color();
    ASSERT_EQ(seam->of_kind(QStringLiteral("color")).size(), 1u);
    EXPECT_EQ(seam->requests.back().title, QStringLiteral("Layer Animation Key Color"));
    EXPECT_EQ(layer.revision, revision);
    EXPECT_EQ(w._layer_thumbnail_cache.size(), cached);
    EXPECT_TRUE(status().isEmpty());

    seam->colors.push_back(QColor(QStringLiteral("#12ab34")));
    w._choose_layer_timeline_color();
    EXPECT_EQ(layer.timeline_color, QStringLiteral("#12AB34"));
    EXPECT_EQ(status(), QStringLiteral("Layer key color set to #12AB34"));
    EXPECT_EQ(w._layer_thumbnail_cache.size(), 1u) << "emptied, then the rebuild's icon";
    // A cancelled dialog changes nothing.
    w._choose_layer_timeline_color();
    // Both queued colours are used up by now, so the third dialog returns without a choice.
    EXPECT_EQ(layer.timeline_color, QStringLiteral("#12AB34"));
}

TEST_F(LayersTest, LockAlphaLockAndReferenceFlags) {
    MainWindow& w = window();
    Layer& layer = scene().active_layer();
    const int revision = layer.revision;
    w._layer_lock_changed(true);
    EXPECT_TRUE(layer.locked);
    EXPECT_EQ(layer.revision, revision) << "lock does not touch the layer";
    w._layer_alpha_lock_changed(true);
    EXPECT_EQ(status(), QStringLiteral("Alpha Lock enabled"));
    w._toggle_active_reference_layer();
    EXPECT_EQ(status(), QStringLiteral("Active layer marked as reference"));
    // The three calls before add up in one prefix, in the fixed order lock, reference, alpha lock.
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("[L R α] ") + layer.name);
    // Alpha lock refuses a text layer silently.
    scene().add_text_layer();
    w._sync_layers();
    // Removes the earlier message, so the empty status below shows that the refused call wrote
    // nothing.
    w._status_bar->clearMessage();
    w._layer_alpha_lock_changed(true);
    EXPECT_FALSE(scene().active_layer().alpha_locked);
    EXPECT_TRUE(status().isEmpty());
}

// QColor::name() gives lower-case hex digits, so the upper-case form needs an explicit conversion
// before it is stored.
TEST_F(LayersTest, FilterColourIsStoredUpperCase) {
    seam->colors.push_back(QColor(QStringLiteral("#a1b2c3")));
    window()._choose_filter_color();
    EXPECT_EQ(seam->requests.back().title, QStringLiteral("Layer Filter Color"));
    EXPECT_EQ(scene().active_layer().filter_color, QStringLiteral("#A1B2C3"));
}

}  // namespace
}  // namespace ov::test

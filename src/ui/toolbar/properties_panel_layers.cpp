// The Layers tab and the "Layer Filter" group of the Tools tab.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <span>

#include "core/constants.h"
#include "ui/toolbar/icons.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"
#include "ui/toolbar/tablet_friendly_push_button.h"
#include "ui/toolbar/wrapping_row_layout.h"

namespace ov {

namespace {

// Builds the Layers page and the layer filter group, and turns their widget events into the
// panel's request signals. It changes no layer itself: buttons, list, sliders and combos only
// announce what the user asked for. Small helpers create the uniform buttons, and requests without
// arguments are wired through one table of buttons and signals. The setters at the end bring
// outside state back into the mask buttons and colour buttons, and need the build methods to have
// run.
QStringList names_of(std::span<const char* const> names) {
    QStringList out;
    for (const char* name : names) out.append(QString::fromLatin1(name));
    return out;
}

// A header button: auto-raised, 30 x 30, with a painted 22 x 22 icon.
QToolButton* make_header_button(const char* icon, const QString& tooltip, const char* object_name) {
    auto* button = new QToolButton;
    // The button is created without a parent; it gets one when the layout holding it belongs to a
    // widget.
    set_painted_icon(button, PaintedIconSource::action, QString::fromLatin1(icon));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(30, 30);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setObjectName(QString::fromLatin1(object_name));
    return button;
}

// A mask or merge button: 34 x 34 with a 25 x 25 studio icon (painted
// `fallback` when the file is missing), drawn by the high-contrast style.
QToolButton* make_mask_button(const char* icon, const char* fallback, const QString& tooltip) {
    auto* button = new QToolButton;
    set_painted_icon(button, PaintedIconSource::studio, QString::fromLatin1(icon), QString::fromLatin1(fallback));
    button->setIconSize(QSize(25, 25));
    button->setFixedSize(34, 34);
    button->setAutoRaise(false);
    button->setProperty("highContrastIconButton", true);
    button->setToolTip(tooltip);
    return button;
}

// Button cannot be deduced from the arguments, so each call names it. The class needs a
// constructor that takes the caption and a setToolTip method, which lets plain and pen-friendly
// buttons share this helper.
template <class Button>
Button* make_push(const QString& text, const QString& tooltip) {
    auto* button = new Button(text);
    button->setToolTip(tooltip);
    return button;
}

}  // namespace

// Strength and colour are separate requests from the filter choice, so changing one does not
// resend the others. The widgets are connected last, which keeps their starting values from being
// sent as requests.
void PropertiesPanel::build_filter_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Layer Filter"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->setSpacing(6);
    filter_combo = make_combo(names_of(LAYER_FILTERS));
    filter_strength = make_slider(0, 100, 50);
    filter_color_button = new QPushButton(QStringLiteral("Filter Color"));
    layout->addWidget(new QLabel(QStringLiteral("Filter")));
    layout->addWidget(filter_combo);
    layout->addWidget(new QLabel(QStringLiteral("Strength")));
    layout->addWidget(filter_strength);
    layout->addWidget(filter_color_button);
    column->addWidget(group);

    // The text delivered by the signal is dropped and the value is read through combo_value, the
    // same way the blend mode combo does it.
    connect(filter_combo, &QComboBox::currentTextChanged, this,
            [this] { Q_EMIT filter_requested(combo_value(filter_combo)); });
    connect(filter_strength, &QSlider::valueChanged, this, &PropertiesPanel::filter_strength_requested);
    connect(filter_color_button, &QPushButton::clicked, this, [this] { Q_EMIT filter_color_requested(); });
}

// Creates the page without a parent and leaves it in layers_page; nothing in this method places it
// in a container. The rows are added from top to bottom in display order, and the connections
// follow once the widgets exist, so setting up the page sends no requests.
void PropertiesPanel::build_layers_page() {
    layers_page = new QWidget;
    auto* page = new QVBoxLayout(layers_page);
    page->setContentsMargins(7, 7, 7, 7);
    page->setSpacing(6);

    auto* header = new QHBoxLayout;
    // Wraps onto a second line in a narrow column rather than losing its end.
    auto* title = new QLabel(QStringLiteral("Raster, text, and transformable layer groups"));
    title->setWordWrap(true);
    header->addWidget(title);
    header->addStretch(1);
    add_raster_button = make_header_button("add_raster", QStringLiteral("Add Raster Layer"), "addRasterLayerButton");
    add_text_button = make_header_button("add_text", QStringLiteral("Add Editable Text Layer"), "addTextLayerButton");
    add_group_button =
        make_header_button("add_group", QStringLiteral("Create Group from Selected Layers"), "addLayerGroupButton");
    duplicate_layer_button =
        make_header_button("duplicate_layer", QStringLiteral("Duplicate Selected Layers with complete layer animation"),
                           "duplicateLayerButton");
    delete_selection_button =
        make_header_button("delete", QStringLiteral("Delete Selected Layers or Group"), "deleteLayerSelectionButton");
    for (QToolButton* button :
         {add_raster_button, add_text_button, add_group_button, duplicate_layer_button, delete_selection_button})
        header->addWidget(button);
    // Until this call the header layout belongs to no widget, so its title and buttons have no
    // parent. Adding it to the page layout makes them children of layers_page, which then owns
    // them.
    page->addLayout(header);

    layer_list = new LayerListWidget;
    layer_list->setIconSize(QSize(52, 34));
    // The list is the only item on the page with a stretch factor, so it takes the spare height
    // while the rows around it keep their natural size.
    page->addWidget(layer_list, 1);

    layer_up_button = make_push<TabletFriendlyPushButton>(
        QStringLiteral("Up"), QStringLiteral("Move selected layer up. Supports mouse click or pen-tip tap."));
    layer_down_button = make_push<TabletFriendlyPushButton>(
        QStringLiteral("Down"), QStringLiteral("Move selected layer down. Supports mouse click or pen-tip tap."));
    layer_timeline_color_button = make_push<QPushButton>(
        QStringLiteral("Key Color"), QStringLiteral("Set the active layer animation keyframe color"));
    assign_group_button = make_push<QPushButton>(QStringLiteral("Selected to Group"),
                                                 QStringLiteral("Move all selected layers into an existing group"));
    ungroup_button =
        make_push<QPushButton>(QStringLiteral("Ungroup Selected"),
                               QStringLiteral("Remove selected layers from their groups without deleting artwork"));
    // One row while the column is wide enough, carried on below otherwise.
    auto* buttons = new WrappingRowLayout;
    // Copied from the page so that the gaps inside the button row match the gaps between the
    // page's rows.
    buttons->setSpacing(page->spacing());
    // The element type is spelled out because a bare braced list needs all its entries to have one
    // type. Here any class derived from QPushButton converts to the base pointer.
    for (QPushButton* button : std::initializer_list<QPushButton*>{
             layer_up_button, layer_down_button, layer_timeline_color_button, assign_group_button, ungroup_button})
        buttons->addWidget(button);
    page->addLayout(buttons);
    delete_group_button = make_push<QPushButton>(
        QStringLiteral("Delete Group"), QStringLiteral("Remove the selected group and preserve its member layers"));
    page->addWidget(delete_group_button);

    auto* masks = new QGroupBox(QStringLiteral("Layer Mask and Merge"));
    auto* mask_row = new QHBoxLayout(masks);
    mask_row->setContentsMargins(6, 7, 6, 7);
    mask_row->setSpacing(3);
    add_mask_button = make_mask_button("layer_mask_add", "add_raster", QStringLiteral("Add white layer mask"));
    mask_alpha_button = make_mask_button("layer_mask_selection", "canvas",
                                         QStringLiteral("Create layer mask from current artwork alpha"));
    mask_selection_button =
        make_mask_button("selection", "canvas", QStringLiteral("Create layer mask from current canvas selection"));
    toggle_mask_button =
        make_mask_button("layer_mask_toggle", "transparent", QStringLiteral("Enable or disable layer mask"));
    // Being checkable, this button flips its own look on a click before the request goes out, and
    // the request carries no state. set_layer_mask_state later sets the look from the actual mask.
    toggle_mask_button->setCheckable(true);
    invert_mask_button = make_mask_button("layer_mask_invert", "transparent", QStringLiteral("Invert layer mask"));
    remove_mask_button = make_mask_button("layer_mask_remove", "delete", QStringLiteral("Remove layer mask"));
    merge_down_button = make_mask_button("layer_merge_down", "duplicate_layer",
                                         QStringLiteral("Merge selected layer down across its animation keys"));
    for (QToolButton* button : {add_mask_button, mask_alpha_button, mask_selection_button, toggle_mask_button,
                                invert_mask_button, remove_mask_button, merge_down_button})
        mask_row->addWidget(button);
    mask_row->addStretch(1);
    page->addWidget(masks);

    auto* locks = new QHBoxLayout;
    lock_check = make_check(QStringLiteral("Lock"), false);
    alpha_lock_check = make_check(QStringLiteral("Alpha Lock"), false);
    alpha_lock_check->setToolTip(QStringLiteral("Paint and fill only inside existing layer alpha"));
    locks->addWidget(lock_check);
    locks->addWidget(alpha_lock_check);
    locks->addStretch(1);
    page->addLayout(locks);
    page->addWidget(new QLabel(QStringLiteral("Opacity")));
    opacity_slider = make_slider(0, 100, 0);
    page->addWidget(opacity_slider);
    page->addWidget(new QLabel(QStringLiteral("Blend mode")));
    blend_combo = make_combo(names_of(BLEND_MODES));
    page->addWidget(blend_combo);

    // Signals are ordinary member functions, so a pointer to one can be stored and called later.
    // The table suits only signals without parameters; the move buttons need a direction and are
    // connected separately. QAbstractButton is the common base that lets tool buttons and push
    // buttons share the list.
    const std::pair<QAbstractButton*, void (PropertiesPanel::*)()> plain_requests[] = {
        {add_raster_button, &PropertiesPanel::add_layer_requested},
        {add_text_button, &PropertiesPanel::add_text_layer_requested},
        {add_group_button, &PropertiesPanel::add_group_requested},
        {duplicate_layer_button, &PropertiesPanel::duplicate_layer_requested},
        {delete_selection_button, &PropertiesPanel::delete_layer_requested},
        {layer_timeline_color_button, &PropertiesPanel::layer_timeline_color_requested},
        {assign_group_button, &PropertiesPanel::assign_group_requested},
        {ungroup_button, &PropertiesPanel::ungroup_requested},
        {delete_group_button, &PropertiesPanel::delete_group_requested},
        {add_mask_button, &PropertiesPanel::add_layer_mask_requested},
        {mask_alpha_button, &PropertiesPanel::add_layer_mask_from_alpha_requested},
        {mask_selection_button, &PropertiesPanel::add_layer_mask_from_selection_requested},
        {toggle_mask_button, &PropertiesPanel::toggle_layer_mask_requested},
        {invert_mask_button, &PropertiesPanel::invert_layer_mask_requested},
        {remove_mask_button, &PropertiesPanel::remove_layer_mask_requested},
        {merge_down_button, &PropertiesPanel::merge_layer_down_requested},
    };
    // The init capture copies the member pointer into the lambda. That copy matters because the
    // table is local and gone by the time a button is clicked. The lambda also drops the checked
    // flag that clicked carries.
    for (const auto& [button, request] : plain_requests)
        connect(button, &QAbstractButton::clicked, this, [this, request = request] { Q_EMIT(this->*request)(); });
    // The argument is the direction: 1 for up and -1 for down.
    connect(layer_up_button, &QPushButton::clicked, this, [this] { Q_EMIT move_layer_requested(1); });
    connect(layer_down_button, &QPushButton::clicked, this, [this] { Q_EMIT move_layer_requested(-1); });

    // The list's signals are passed on unchanged. As in QListWidget, currentRowChanged and
    // itemChanged also fire when code changes the row or an item, so code that refills the list
    // has to block its signals if that should not look like user input.
    connect(layer_list, &LayerListWidget::currentRowChanged, this, &PropertiesPanel::layer_selected);
    connect(layer_list, &LayerListWidget::itemChanged, this, &PropertiesPanel::layer_changed);
    connect(layer_list, &LayerListWidget::order_changed, this, &PropertiesPanel::layer_order_requested);
    connect(layer_list, &LayerListWidget::group_toggle_requested, this, &PropertiesPanel::group_toggle_requested);
    // Shares its signal with the header's delete button, so a deletion started from the list and
    // one started from the button reach the same receivers.
    connect(layer_list, &LayerListWidget::delete_requested, this, &PropertiesPanel::delete_layer_requested);

    // toggled, valueChanged and currentTextChanged fire for changes made by code as well as by the
    // user. Loading another layer's lock, opacity or blend mode into these widgets without
    // blocking signals would therefore send requests back out.
    connect(lock_check, &QCheckBox::toggled, this, &PropertiesPanel::lock_requested);
    connect(alpha_lock_check, &QCheckBox::toggled, this, &PropertiesPanel::alpha_lock_requested);
    connect(opacity_slider, &QSlider::valueChanged, this, &PropertiesPanel::opacity_requested);
    connect(blend_combo, &QComboBox::currentTextChanged, this,
            [this] { Q_EMIT blend_requested(combo_value(blend_combo)); });
}

// Sets which mask actions are available. Creating a mask needs only a raster layer, while
// toggling, inverting and removing also need an existing mask. With raster true and has_mask
// false, the three creating buttons are enabled and the other three are not. Merging depends on
// can_merge alone.
void PropertiesPanel::set_layer_mask_state(bool raster, bool has_mask, bool enabled, bool can_merge) {
    for (QToolButton* button : {add_mask_button, mask_alpha_button, mask_selection_button}) button->setEnabled(raster);
    for (QToolButton* button : {toggle_mask_button, invert_mask_button, remove_mask_button})
        button->setEnabled(raster && has_mask);
    {
        // setChecked does not emit clicked, so the toggle request would not fire in any case; the
        // blocker also keeps toggled from reaching listeners. The inner scope ends the blocking
        // before the merge button is handled.
        const QSignalBlocker blocker(toggle_mask_button);
        // Without a mask the button is shown unchecked even if enabled is true, so a disabled
        // button never looks pressed.
        toggle_mask_button->setChecked(has_mask && enabled);
    }
    merge_down_button->setEnabled(can_merge);
}

void PropertiesPanel::set_filter_color(const QColor& color) {
    // An invalid colour leaves the button with its previous style.
    if (!color.isValid()) return;
    filter_color_button->setStyleSheet(color_button_style(color));
}

// Follows the same rule for invalid colours as set_filter_color. The caption is set to the fixed
// text each time, so only the style shows the colour, unlike the canvas button, which displays the
// hex value.
void PropertiesPanel::set_layer_timeline_color(const QColor& color) {
    if (!color.isValid()) return;
    layer_timeline_color_button->setText(QStringLiteral("Key Color"));
    layer_timeline_color_button->setStyleSheet(color_button_style(color));
}

}  // namespace ov

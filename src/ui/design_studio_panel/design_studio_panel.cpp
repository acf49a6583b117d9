/*
 * Builds four tabs of controls and turns the user's clicks into signals; applying a design, a
 * motion or a palette is left to whoever is connected. Combos and the template list show names but
 * keep ids as item data, read at the moment of the click, so the signals do not depend on the text
 * shown. Two parts also refresh themselves: the filtered template list with its description, and
 * the preview of the chosen brand palette. The builder methods create the widgets these refreshes
 * use, so the tabs come first.
 */
#include "ui/design_studio_panel/design_studio_panel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/design_studio/design_presets.h"
#include "core/localization/localization.h"

namespace ov {

namespace {

// The label has no parent yet; the page takes it over once it is added to that page's layout. The
// object name gives style sheets something to select.
QLabel* section(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("SectionTitle"));
    return label;
}

QLabel* muted(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("MutedLabel"));
    label->setWordWrap(true);
    return label;
}

QPushButton* action_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setMinimumHeight(30);
    return button;
}

// A combo of a table's rows: the row's name shown, its id as data.
template <class Table>
QComboBox* table_combo(const Table& table) {
    // Rows appear in the table's own order, and the first one added becomes the current item, so
    // the combo has an id to give from the start unless the table is empty.
    auto* combo = new QComboBox;
    for (const auto& [id, row] : table) combo->addItem(row.name, id);
    return combo;
}

// Gives an empty text when the combo has no current item, since its data is then an invalid
// variant.
QString current_id(const QComboBox* combo) { return combo->currentData().toString(); }

}  // namespace

DesignStudioPanel::DesignStudioPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesignStudioPanel"));
    color_dialog = [this](const QString& title, const QColor& initial) {
        return QColorDialog::getColor(initial, this, title);
    };
    setMinimumWidth(315);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(7);
    auto* title = new QLabel(QStringLiteral("Design Studio"));
    title->setObjectName(QStringLiteral("PanelTitle"));
    layout->addWidget(title);
    layout->addWidget(muted(QStringLiteral("Poster, graphic design, motion graphics, brand kit, and templates")));
    tabs = new QTabWidget;
    tabs->addTab(_build_templates_tab(), QStringLiteral("Templates"));
    tabs->addTab(_build_poster_tab(), QStringLiteral("Poster"));
    tabs->addTab(_build_motion_tab(), QStringLiteral("Motion"));
    tabs->addTab(_build_brand_tab(), QStringLiteral("Brand"));
    layout->addWidget(tabs, 1);
    // The combos were filled before their signals were connected, so nothing has run these two
    // yet; without the calls the list and the palette strip would start empty.
    _refresh_templates();
    _refresh_palette_preview();
}

// The button asks the panel's color_dialog at click time and does not copy it, so replacing the
// panel's function later reaches buttons already made. With no function set it returns an invalid
// colour, which the button treats as a cancel.
ColorButton* DesignStudioPanel::_color_button(const QString& color, const QString& label) {
    auto* button = new ColorButton(color, label);
    button->color_dialog = [this](const QString& title, const QColor& initial) {
        return color_dialog ? color_dialog(title, initial) : QColor();
    };
    return button;
}

QWidget* DesignStudioPanel::_build_templates_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(5, 7, 5, 7);
    layout->addWidget(section(QStringLiteral("Professional Graphic Templates")));
    template_category = new QComboBox;
    // _refresh_templates compares these words with each template's category, and "All" with a
    // fixed word that turns the filter off, so a change here has to be made there and in the table
    // as well.
    template_category->addItems({QStringLiteral("All"), QStringLiteral("Poster"), QStringLiteral("Social"),
                                 QStringLiteral("Print"), QStringLiteral("Motion")});
    layout->addWidget(template_category);
    template_search = new QLineEdit;
    template_search->setPlaceholderText(QStringLiteral("Search templates"));
    layout->addWidget(template_search);
    template_list = new QListWidget;
    template_list->setAlternatingRowColors(true);
    template_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(template_list, 1);
    template_description = muted(QString());
    template_description->setMinimumHeight(45);
    layout->addWidget(template_description);
    create_template_button = action_button(QStringLiteral("Create Selected Template"));
    create_template_button->setDefault(true);
    layout->addWidget(create_template_button);

    connect(template_category, &QComboBox::currentIndexChanged, this, [this] { _refresh_templates(); });
    connect(template_search, &QLineEdit::textChanged, this, [this] { _refresh_templates(); });
    connect(template_list, &QListWidget::currentRowChanged, this, [this] { _describe_template(); });
    connect(template_list, &QListWidget::itemDoubleClicked, this, [this] { _request_template(); });
    connect(create_template_button, &QPushButton::clicked, this, [this] { _request_template(); });
    return page;
}

QWidget* DesignStudioPanel::_build_poster_tab() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->setSpacing(8);

    layout->addWidget(section(QStringLiteral("Canvas Presets")));
    canvas_preset = new QComboBox;
    for (const auto& [id, preset] : CANVAS_PRESETS) {
        // A preset named "Square" of 1080 by 1080 would read "Square  (1080 x 1080)"; only the id
        // goes out with the signal.
        canvas_preset->addItem(QStringLiteral("%1  (%2 x %3)").arg(preset.name).arg(preset.width).arg(preset.height),
                               id);
    }
    layout->addWidget(canvas_preset);
    create_blank_button = action_button(QStringLiteral("Create Blank Design"));
    layout->addWidget(create_blank_button);

    layout->addWidget(section(QStringLiteral("Background Generator")));
    background_style = table_combo(BACKGROUND_STYLES);
    layout->addWidget(background_style);
    primary_color = _color_button(QStringLiteral("#E83E6C"), QStringLiteral("Primary"));
    secondary_color = _color_button(QStringLiteral("#2B2D42"), QStringLiteral("Secondary"));
    layout->addWidget(primary_color);
    layout->addWidget(secondary_color);
    background_button = action_button(QStringLiteral("Apply Background"));
    layout->addWidget(background_button);

    layout->addWidget(section(QStringLiteral("Graphic Elements")));
    graphic_element = table_combo(GRAPHIC_ELEMENTS);
    layout->addWidget(graphic_element);
    element_button = action_button(QStringLiteral("Add Graphic Element"));
    layout->addWidget(element_button);

    layout->addWidget(section(QStringLiteral("Typography Styles")));
    text_style = table_combo(TEXT_STYLES);
    layout->addWidget(text_style);
    text_override = new QLineEdit;
    text_override->setPlaceholderText(QStringLiteral("Optional replacement text"));
    layout->addWidget(text_override);
    override_text_color = new QCheckBox(QStringLiteral("Override style text color"));
    layout->addWidget(override_text_color);
    poster_text_color = _color_button(QStringLiteral("#FFFFFF"), QStringLiteral("Text Color"));
    // Matches the unticked box above: toggled fires only on a change, so the first state has to be
    // set by hand.
    poster_text_color->setEnabled(false);
    layout->addWidget(poster_text_color);
    text_style_button = action_button(QStringLiteral("Add Styled Text"));
    layout->addWidget(text_style_button);

    layout->addWidget(section(QStringLiteral("Align to Canvas")));
    auto* grid = new QGridLayout;
    const char* const modes[] = {"Left", "Center", "Right", "Top", "Middle", "Bottom"};
    // Three to a row: "Middle" has index 4 and lands in row 1, column 1. Each button captures its
    // own copy of the label and sends it in lower case, here "middle", whatever text the button
    // shows later.
    for (int i = 0; i < 6; ++i) {
        const QString label = QString::fromLatin1(modes[i]);
        QPushButton* button = action_button(label);
        grid->addWidget(button, i / 3, i % 3);
        connect(button, &QPushButton::clicked, this, [this, label] { Q_EMIT align_requested(label.toLower()); });
    }
    layout->addLayout(grid);
    auto* distribute = new QHBoxLayout;
    QPushButton* horizontal = action_button(QStringLiteral("Distribute Horizontal"));
    QPushButton* vertical = action_button(QStringLiteral("Distribute Vertical"));
    distribute->addWidget(horizontal);
    distribute->addWidget(vertical);
    layout->addLayout(distribute);
    layout->addStretch(1);
    // The body gets its layout before it is handed over, which QScrollArea needs in order to size
    // and show it.
    scroll->setWidget(body);

    connect(create_blank_button, &QPushButton::clicked, this,
            [this] { Q_EMIT blank_design_requested(current_id(canvas_preset)); });
    connect(background_button, &QPushButton::clicked, this, [this] {
        Q_EMIT background_requested(current_id(background_style), primary_color->color_name(),
                                    secondary_color->color_name());
    });
    connect(element_button, &QPushButton::clicked, this, [this] {
        Q_EMIT element_requested(current_id(graphic_element), primary_color->color_name(),
                                 secondary_color->color_name());
    });
    connect(override_text_color, &QCheckBox::toggled, poster_text_color, &QWidget::setEnabled);
    connect(text_style_button, &QPushButton::clicked, this, [this] {
        // An unticked box sends an empty text in place of the colour on the button, so the
        // receiver can tell no override from an override with white.
        const QString colour = override_text_color->isChecked() ? poster_text_color->color_name() : QString();
        Q_EMIT text_style_requested(current_id(text_style), text_override->text().trimmed(), colour);
    });
    connect(horizontal, &QPushButton::clicked, this,
            [this] { Q_EMIT distribute_requested(QStringLiteral("horizontal")); });
    connect(vertical, &QPushButton::clicked, this, [this] { Q_EMIT distribute_requested(QStringLiteral("vertical")); });
    return scroll;
}

QWidget* DesignStudioPanel::_build_motion_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(section(QStringLiteral("Motion Presets")));
    auto* form = new QFormLayout;
    motion_target = new QComboBox;
    // The second argument is the word sent with motion_requested, so renaming the visible text
    // leaves the signal as it is.
    motion_target->addItem(QStringLiteral("Selected Layers"), QStringLiteral("selected"));
    motion_target->addItem(QStringLiteral("Active Layer"), QStringLiteral("layer"));
    motion_target->addItem(QStringLiteral("Camera"), QStringLiteral("camera"));
    motion_preset = table_combo(MOTION_PRESETS);
    motion_duration = new QSpinBox;
    // The ranges bound what motion_requested can carry: a duration of 1 to 1000 and a stagger of 0
    // to 120. The suffix is only shown; value() returns the bare number.
    motion_duration->setRange(1, 1000);
    motion_duration->setValue(24);
    motion_duration->setSuffix(QStringLiteral(" frames"));
    motion_stagger = new QSpinBox;
    motion_stagger->setRange(0, 120);
    motion_stagger->setValue(4);
    motion_stagger->setSuffix(QStringLiteral(" frames"));
    form->addRow(QStringLiteral("Target"), motion_target);
    form->addRow(QStringLiteral("Preset"), motion_preset);
    form->addRow(QStringLiteral("Duration"), motion_duration);
    form->addRow(QStringLiteral("Layer stagger"), motion_stagger);
    layout->addLayout(form);
    motion_button = action_button(QStringLiteral("Apply Motion Preset"));
    layout->addWidget(motion_button);

    layout->addSpacing(10);
    layout->addWidget(section(QStringLiteral("Motion Text Color")));
    auto* text_form = new QFormLayout;
    motion_text_target = new QComboBox;
    // These words differ from the motion target's: the active layer is "active" here and "layer"
    // there, so the ids of the two combos can't be exchanged.
    motion_text_target->addItem(QStringLiteral("Selected Text Layers"), QStringLiteral("selected"));
    motion_text_target->addItem(QStringLiteral("Active Text Layer"), QStringLiteral("active"));
    motion_text_target->addItem(QStringLiteral("All Text Layers"), QStringLiteral("all"));
    motion_text_color = _color_button(QStringLiteral("#FFFFFF"), QStringLiteral("Text Color"));
    text_form->addRow(QStringLiteral("Target"), motion_text_target);
    text_form->addRow(QStringLiteral("Color"), motion_text_color);
    layout->addLayout(text_form);
    text_color_button = action_button(QStringLiteral("Apply Text Color to Target"));
    layout->addWidget(text_color_button);
    layout->addWidget(muted(QStringLiteral(
        "Motion starts at the current frame. Entry and exit presets support left, right, top, and bottom "
        "movement. Selected Layers supports staggered animation. Text color remains editable on motion text "
        "layers. Camera presets animate pan and zoom. Loop presets create reusable cycle metadata.")));

    layout->addSpacing(10);
    layout->addWidget(section(QStringLiteral("Motion Workflow")));
    layout->addWidget(
        muted(QStringLiteral("1. Build a poster or use a motion template.\n"
                             "2. Select one or more layers.\n"
                             "3. Move to the desired start frame.\n"
                             "4. Apply a preset, then refine keys in Transform Keys and Auto Tween.")));
    layout->addStretch(1);

    // The preset goes before the target, the reverse of the form's order. Both are texts, so the
    // compiler would not notice a swap.
    connect(motion_button, &QPushButton::clicked, this, [this] {
        Q_EMIT motion_requested(current_id(motion_preset), current_id(motion_target), motion_duration->value(),
                                motion_stagger->value());
    });
    connect(text_color_button, &QPushButton::clicked, this,
            [this] { Q_EMIT text_color_requested(current_id(motion_text_target), motion_text_color->color_name()); });
    return page;
}

QWidget* DesignStudioPanel::_build_brand_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(section(QStringLiteral("Brand Palette")));
    brand_palette = table_combo(BRAND_PALETTES);
    layout->addWidget(brand_palette);
    palette_preview = new QWidget;
    palette_preview->setMinimumHeight(48);
    _palette_strip = new QHBoxLayout(palette_preview);
    _palette_strip->setContentsMargins(0, 3, 0, 3);
    _palette_strip->setSpacing(3);
    layout->addWidget(palette_preview);
    palette_button = action_button(QStringLiteral("Apply Palette to Project"));
    layout->addWidget(palette_button);
    layout->addSpacing(10);
    layout->addWidget(section(QStringLiteral("Reusable Graphic Templates")));
    save_template_button = action_button(QStringLiteral("Save Current Design as Template"));
    open_template_button = action_button(QStringLiteral("Open Graphic Template"));
    layout->addWidget(save_template_button);
    layout->addWidget(open_template_button);
    layout->addWidget(
        muted(QStringLiteral("Custom templates preserve canvas size, layers, text, groups, drawing "
                             "frames, transform animation, palette, and playback range.")));
    layout->addStretch(1);

    connect(brand_palette, &QComboBox::currentIndexChanged, this, [this] { _refresh_palette_preview(); });
    connect(palette_button, &QPushButton::clicked, this,
            [this] { Q_EMIT palette_requested(current_id(brand_palette)); });
    connect(save_template_button, &QPushButton::clicked, this, [this] { Q_EMIT save_template_requested(); });
    connect(open_template_button, &QPushButton::clicked, this, [this] { Q_EMIT open_template_requested(); });
    return page;
}

// Refills the list from the table with the entries that pass both filters, and keeps the selected
// template if it is still among them. It runs on each change of category or search text.
void DesignStudioPanel::_refresh_templates() {
    const QListWidgetItem* current = template_list->currentItem();
    // The id is remembered and not the row, since filtering shifts the rows, and it is copied
    // before clear deletes the item.
    const QString remembered = current ? current->data(Qt::UserRole).toString() : QString();
    const QString category = combo_source_text(template_category);
    // Folding case on both sides makes the search ignore it. The query is one piece of text, so
    // "sale poster" matches only where those words stand together in the name, description and
    // category joined by spaces.
    const QString query = template_search->text().trimmed().toCaseFolded();
    {
        // Clearing the list and setting the row would each change the current row and run
        // _describe_template on a half-built list; with the signals blocked it runs once, after
        // the refill.
        const QSignalBlocker blocker(template_list);
        template_list->clear();
        for (const auto& [id, entry] : DESIGN_TEMPLATES) {
            if (category != QLatin1String("All") && category != entry.category) continue;
            const QString haystack =
                QStringLiteral("%1 %2 %3").arg(entry.name, entry.description, entry.category).toCaseFolded();
            if (!query.isEmpty() && !haystack.contains(query)) continue;
            // Motion wins over the category in the label only: a motion template in the "Social"
            // category is marked [Motion] and still listed under "Social".
            const QString marker = entry.motion               ? QStringLiteral("Motion")
                                   : entry.category.isEmpty() ? QStringLiteral("Graphic")
                                                              : entry.category;
            auto* item = new QListWidgetItem(QStringLiteral("%1  [%2]").arg(entry.name, marker));
            item->setData(Qt::UserRole, id);
            item->setToolTip(entry.description);
            template_list->addItem(item);
        }
        // Row 0 stands unless the remembered id is found, so a selection that was filtered out
        // falls back to the first match. An empty list gets no current row.
        int row = 0;
        for (int i = 0; i < template_list->count(); ++i) {
            if (template_list->item(i)->data(Qt::UserRole).toString() == remembered) row = i;
        }
        if (template_list->count() > 0) template_list->setCurrentRow(row);
    }
    _describe_template();
    // Has to follow _describe_template, which clears the text when there is no current item.
    if (template_list->count() == 0) template_description->setText(QStringLiteral("No matching templates"));
}

// With no current item, or an id the table does not hold, the description is cleared. A canvas
// preset that is not found leaves only the two size numbers blank.
void DesignStudioPanel::_describe_template() {
    const QListWidgetItem* item = template_list->currentItem();
    const DesignTemplate* entry = item ? DESIGN_TEMPLATES.find(item->data(Qt::UserRole).toString()) : nullptr;
    if (!entry) {
        template_description->clear();
        return;
    }
    const CanvasPreset* preset = CANVAS_PRESETS.find(entry->preset);
    const QString kind = entry->motion ? QStringLiteral("Motion template") : QStringLiteral("Static design template");
    const QString width = preset ? QString::number(preset->width) : QString();
    const QString height = preset ? QString::number(preset->height) : QString();
    // For a still template on a 1080 by 1350 canvas the second line reads "Static design template,
    // 1080 x 1350".
    template_description->setText(QStringLiteral("%1\n%2, %3 x %4").arg(entry->description, kind, width, height));
}

void DesignStudioPanel::_refresh_palette_preview() {
    // takeAt hands over the layout item but does not delete the widget it stands for, so both are
    // deleted; the widget goes first because it is reached through the item.
    while (QLayoutItem* item = _palette_strip->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const BrandPalette* palette = BRAND_PALETTES.find(current_id(brand_palette));
    // The strip is already cleared here, so an unknown id shows no swatches instead of those of
    // the former palette.
    if (!palette) return;
    for (const QString& color : palette->colors) {
        auto* swatch = new QFrame;
        swatch->setMinimumSize(34, 34);
        swatch->setToolTip(color);
        swatch->setStyleSheet(
            QStringLiteral("QFrame { background: %1; border: 1px solid #68717C; border-radius: 4px; }").arg(color));
        _palette_strip->addWidget(swatch, 1);
    }
}

// Reached by the button and by a double click. With no match in the list there is no current item,
// and nothing is emitted.
void DesignStudioPanel::_request_template() {
    const QListWidgetItem* item = template_list->currentItem();
    if (!item) return;
    Q_EMIT template_requested(item->data(Qt::UserRole).toString());
}

}  // namespace ov

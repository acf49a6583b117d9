/*
 * Lets the user pick a canvas template or a custom size, previews it, and returns the scene
 * settings as plain values. The two spin boxes hold the current size whichever template is chosen,
 * and the preview, ratio text and result are all read from them. A template choice writes the
 * boxes with their signals blocked and then refreshes once; a custom edit refreshes through the
 * boxes' own signals. The constructor connects signals only after filling in the defaults, and its
 * last step selects a template to bring the whole form into step.
 */
#include "ui/project_dialog/new_project_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/constants.h"
#include "core/localization/localization.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"

namespace ov {

namespace {

// Display texts for a template, kept apart from its size, which comes from PROJECT_PRESETS. The
// name is the link between the two tables.
struct PresetText {
    const char* name;
    const char* title;
    const char* tooltip;
};

// Each name must equal a PROJECT_PRESETS label exactly. A label without a row here still appears
// in the gallery, but under its raw name and with a general tooltip.
constexpr PresetText PRESET_TEXTS[] = {
    {"Half HD 960 x 540", "Half HD", "Lightweight animation and fast previews"},
    {"HD 1280 x 720", "HD", "Standard HD animation"},
    {"Full HD 1920 x 1080", "Full HD", "Film, YouTube and studio delivery"},
    {"2K 2560 x 1440", "2K", "High-detail production canvas"},
    {"4K UHD 3840 x 2160", "4K UHD", "Ultra-high-resolution delivery"},
    {"Instagram Square 1080 x 1080", "Instagram Square", "Square social animation"},
    {"Instagram Portrait 1080 x 1350", "Instagram Portrait", "Portrait social post"},
    {"Instagram Story / Reels 1080 x 1920", "Story / Reels", "Vertical stories and reels"},
    {"Mobile Portrait HD 720 x 1280", "Mobile Portrait HD", "Lightweight vertical animation"},
    {"Mobile Portrait Full HD 1080 x 1920", "Mobile Portrait Full HD", "Full-HD vertical animation"},
    {"Mobile Landscape 1920 x 1080", "Mobile Landscape", "Landscape mobile and presentation"},
    {"Custom", "Custom Size", "Enter any supported canvas size"},
};

const PresetText* preset_text(QLatin1String name) {
    for (const PresetText& row : PRESET_TEXTS) {
        if (name == QLatin1String(row.name)) return &row;
    }
    return nullptr;
}

// Gives null for an unknown name, and the caller then leaves the size boxes as they are.
const ProjectPreset* find_preset(const QString& name) {
    for (const ProjectPreset& preset : PROJECT_PRESETS) {
        if (name == QLatin1String(preset.label)) return &preset;
    }
    return nullptr;
}

const QLatin1String CUSTOM_PRESET("Custom");
const QStringList FPS_CHOICES{"12", "24", "30", "48", "60", "120", "144", "240"};

// A null pointer selects the application's own seam, so callers can pass another one to control
// how dialogs are run and colours chosen.
DialogSeam& seam_or_default(DialogSeam* dialogs) { return dialogs ? *dialogs : AppContext::instance().dialogs(); }

QString size_text(int width, int height) { return QStringLiteral("%1 × %2").arg(width).arg(height); }

}  // namespace

// The cap applies to this derived value only; the frames field keeps the number that was entered.
int NewProjectValues::last_frame() const { return std::min(frames, MAX_FRAME); }

QString canvas_ratio_text(int width, int height) {
    // The divisor is held at 1 or more because gcd(0, 0) is 0 and would divide by zero. For 1920 x
    // 1080 it is 120, which gives 16:9; for 1080 x 1350 it is 270, which gives 4:5.
    const int g = std::max(1, std::gcd(width, height));
    return QStringLiteral("%1:%2").arg(width / g).arg(height / g);
}

QString canvas_orientation(int width, int height) {
    if (width == height) return QStringLiteral("Square");
    return width > height ? QStringLiteral("Landscape") : QStringLiteral("Portrait");
}

// ---------------------------------------------------------------------------
// CanvasPreviewWidget

CanvasPreviewWidget::CanvasPreviewWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(280, 195);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CanvasPreviewWidget::set_canvas(int width, int height, const QColor& color, bool transparent) {
    // Sides stay at 1 or more because canvas_rect() divides by them.
    _width = std::max(1, width);
    _height = std::max(1, height);
    _color = color;
    _transparent = transparent;
    update();
}

// Scales the canvas to fit between the margins and centres it. The margins are 28 left and right,
// 24 on top and 62 below, where the two text lines go. In a 280 x 195 widget the free area is 224
// x 109, so a 1280 x 720 canvas is limited by height: the scale is about 0.151 and the result
// about 193.8 x 109, starting at x = 43.1.
QRectF CanvasPreviewWidget::canvas_rect(const QSizeF& widget_size) const {
    const QRectF area(28.0, 24.0, std::max(0.0, widget_size.width() - 56.0),
                      std::max(0.0, widget_size.height() - 86.0));
    const double scale = std::min(area.width() / _width, area.height() / _height);
    // A widget smaller than its margins gives a scale of 0; the floor of 1 still leaves a
    // rectangle that can be drawn.
    const double w = std::max(1.0, _width * scale);
    const double h = std::max(1.0, _height * scale);
    return {area.x() + (area.width() - w) / 2.0, area.y() + (area.height() - h) / 2.0, w, h};
}

void CanvasPreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x17, 0x1A, 0x20));

    const QRectF canvas = canvas_rect(size());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 105));
    // The shadow goes down before the canvas, which then covers all but the offset edge at the
    // right and bottom.
    painter.drawRoundedRect(canvas.translated(5.0, 6.0), 4.0, 4.0);

    if (_transparent) {
        constexpr double cell = 12.0;
        painter.save();
        // The clip belongs to the checkerboard alone; restore() removes it so that the outline,
        // whose pen straddles the canvas edge, is not cut in half.
        painter.setClipRect(canvas);
        // Rounding up covers the partial cells at the right and bottom: a width of 193.8 needs 17
        // columns of 12, the last of them trimmed by the intersection below.
        const int columns = static_cast<int>(std::ceil(canvas.width() / cell));
        const int rows = static_cast<int>(std::ceil(canvas.height() / cell));
        const QColor light(222, 222, 222);
        const QColor dark(176, 176, 176);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QRectF square(canvas.x() + column * cell, canvas.y() + row * cell, cell, cell);
                painter.fillRect(square.intersected(canvas), (row + column) % 2 == 0 ? light : dark);
            }
        }
        painter.restore();
    } else {
        painter.fillRect(canvas, _color);
    }

    // Without a brush the outline leaves the colour or checkerboard under it visible.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x7E, 0x87, 0x96), 1.5));
    painter.drawRoundedRect(canvas, 3.0, 3.0);

    // Both text lines are placed from the bottom edge: the size from h - 52 to h - 30 and the
    // ratio from h - 29 to h - 11. The canvas area ends at h - 62, so they do not overlap it;
    // changing these offsets means checking the margins in canvas_rect().
    const double w = width();
    const double h = height();
    QFont size_font = font();
    size_font.setBold(true);
    size_font.setPointSize(11);
    painter.setFont(size_font);
    painter.setPen(QColor(0xF1, 0xF3, 0xF7));
    painter.drawText(QRectF(14.0, h - 52.0, w - 28.0, 22.0), Qt::AlignCenter,
                     QStringLiteral("%1 px").arg(size_text(_width, _height)));

    QFont ratio_font = font();
    ratio_font.setBold(false);
    ratio_font.setPointSize(9);
    painter.setFont(ratio_font);
    painter.setPen(QColor(0xAE, 0xB6, 0xC3));
    painter.drawText(QRectF(14.0, h - 29.0, w - 28.0, 18.0), Qt::AlignCenter,
                     QStringLiteral("%1  •  %2").arg(canvas_orientation(_width, _height),
                                                    canvas_ratio_text(_width, _height)));
}

// ---------------------------------------------------------------------------
// NewProjectDialog

NewProjectDialog::NewProjectDialog(QWidget* parent, DialogSeam* dialogs) : QDialog(parent), _dialogs(dialogs) {
    setWindowTitle(QStringLiteral("Create New Scene"));
    setMinimumSize(720, 520);
    // Uses the parent's screen so the size suits the monitor the user is working on, then the
    // primary screen, then a fixed size if there is no screen at all.
    QScreen* screen = parent ? parent->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(980, 740);
    // Leaves 40 pixels of the screen free within fixed limits: 1920 x 1080 gives 940 x 700, and
    // 900 x 600 gives 860 x 560. The lower limits equal the minimum size set above, so a smaller
    // screen does not shrink the dialog further.
    resize(std::clamp(available.width() - 40, 720, 940), std::clamp(available.height() - 40, 520, 700));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(8);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content widget follow the viewport's size, so the gallery can rewrap its thumbnails
    // when the dialog is resized.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 8);
    column->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Choose a canvas template"), content);
    QFont heading_font = heading->font();
    heading_font.setPixelSize(20);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    column->addWidget(heading);
    auto* hint = new QLabel(
        QStringLiteral("Select a thumbnail to preview its real canvas ratio before creating the scene."), content);
    hint->setStyleSheet(QStringLiteral("color: #AEB6C3;"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    preset = new QListWidget(content);
    preset->setObjectName(QStringLiteral("canvasTemplateGallery"));
    preset->setViewMode(QListView::IconMode);
    // Static items cannot be dragged out of their grid places.
    preset->setMovement(QListView::Static);
    preset->setResizeMode(QListView::Adjust);
    preset->setSelectionMode(QAbstractItemView::SingleSelection);
    preset->setIconSize(QSize(126, 76));
    preset->setGridSize(QSize(158, 126));
    preset->setSpacing(4);
    preset->setWordWrap(true);
    preset->setUniformItemSizes(true);
    preset->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preset->setMinimumHeight(235);
    for (const ProjectPreset& entry : PROJECT_PRESETS) {
        const QString name = QString::fromLatin1(entry.label);
        const bool custom = name == CUSTOM_PRESET;
        const PresetText* texts = preset_text(QLatin1String(entry.label));
        const QString title = texts ? QString::fromUtf8(texts->title) : name;
        const QString second = custom ? QStringLiteral("Set width × height") : size_text(entry.width, entry.height);
        // Passing the list as parent both appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(QIcon(_preset_icon(entry.width, entry.height, custom)),
                                         QStringLiteral("%1\n%2").arg(title, second), preset);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The visible text is a short title with a size under it, so the full label is stored
        // separately; current_preset() reads it back to identify the template.
        item->setData(PRESET_ROLE, name);
        item->setToolTip(texts ? QString::fromUtf8(texts->tooltip) : QStringLiteral("Canvas template"));
    }
    column->addWidget(preset, 2);

    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    auto* preview_group = new QGroupBox(QStringLiteral("Canvas preview"), content);
    auto* preview_layout = new QVBoxLayout(preview_group);
    preview = new CanvasPreviewWidget(preview_group);
    preview_layout->addWidget(preview, 3);
    row->addWidget(preview_group, 3);

    auto* settings_group = new QGroupBox(QStringLiteral("Scene settings"), content);
    auto* form = new QFormLayout(settings_group);
    template_name = new QLabel(settings_group);
    QFont name_font = template_name->font();
    name_font.setWeight(QFont::DemiBold);
    template_name->setFont(name_font);
    template_name->setWordWrap(true);
    form->addRow(QStringLiteral("Template"), template_name);

    width_value = new QSpinBox(settings_group);
    height_value = new QSpinBox(settings_group);
    // The range must precede the values below: a new spin box stops at 99 and would cut 1280 and
    // 720 down to that.
    for (QSpinBox* spin : {width_value, height_value}) {
        spin->setRange(64, MAX_CANVAS_DIMENSION);
        spin->setSuffix(QStringLiteral(" px"));
    }
    width_value->setValue(1280);
    height_value->setValue(720);
    auto* size_row = new QHBoxLayout;
    size_row->addWidget(width_value);
    size_row->addWidget(new QLabel(QStringLiteral("×"), settings_group));
    size_row->addWidget(height_value);
    form->addRow(QStringLiteral("Canvas size"), size_row);

    ratio_label = new QLabel(settings_group);
    form->addRow(QStringLiteral("Ratio"), ratio_label);

    fps = new QComboBox(settings_group);
    fps->addItems(FPS_CHOICES);
    fps->setEditable(false);
    // The rate is set here and read in values() through the matching source-text helpers, and the
    // text read back is parsed as a whole number, so the choices must stay plain digits.
    set_combo_source_text(fps, QStringLiteral("24"));
    form->addRow(QStringLiteral("FPS"), fps);

    frames = new QSpinBox(settings_group);
    // As with the size boxes, the range comes first, or the default of 120 would be cut to 99.
    frames->setRange(1, MAX_TIMELINE_LENGTH);
    frames->setValue(120);
    form->addRow(QStringLiteral("Frames"), frames);

    color_button = new QPushButton(settings_group);
    form->addRow(QStringLiteral("Canvas color"), color_button);
    transparent = new QCheckBox(QStringLiteral("Transparent background"), settings_group);
    form->addRow(QStringLiteral("Background"), transparent);
    row->addWidget(settings_group, 2);
    column->addLayout(row, 3);

    scroll->setWidget(content);
    // Only the content scrolls. The button row is added to the outer layout, so it stays in view
    // on a small screen.
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* create = buttons->button(QDialogButtonBox::Ok);
    create->setText(QStringLiteral("Create Scene"));
    create->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* button_row = new QHBoxLayout;
    button_row->setContentsMargins(18, 0, 18, 0);
    button_row->addWidget(buttons);
    outer->addLayout(button_row);

    // Connected after the defaults are in place, so the setValue() calls above do not run these
    // slots on a half-built form.
    connect(preset, &QListWidget::itemSelectionChanged, this, &NewProjectDialog::_preset_changed);
    connect(width_value, &QSpinBox::valueChanged, this, &NewProjectDialog::_custom_size_changed);
    connect(height_value, &QSpinBox::valueChanged, this, &NewProjectDialog::_custom_size_changed);
    connect(transparent, &QCheckBox::toggled, this, &NewProjectDialog::_update_preview);
    connect(color_button, &QPushButton::clicked, this, &NewProjectDialog::_choose_color);

    // The selection below refreshes the preview but not the colour button, so the button needs its
    // own first update.
    _update_color_button();
    // Selecting a row fires _preset_changed(), which fills in the template name, size, ratio and
    // preview. The second template is preferred; a list with a single entry uses the first.
    preset->setCurrentRow(preset->count() > 1 ? 1 : 0);
}

std::optional<NewProjectValues> NewProjectDialog::get_values(QWidget* parent, DialogSeam* dialogs) {
    NewProjectDialog dialog(parent, dialogs);
    // The dialog lives on the stack, so its values are copied out before it is destroyed. Anything
    // but acceptance returns nothing.
    if (seam_or_default(dialogs).exec(&dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.values();
}

// Size comes from the spin boxes even when a fixed template has disabled them, because choosing
// the template wrote its size there.
NewProjectValues NewProjectDialog::values() const {
    NewProjectValues out;
    out.width = width_value->value();
    out.height = height_value->value();
    out.fps = combo_source_text(fps).toInt();
    out.frames = frames->value();
    // name() yields "#RRGGBB" without alpha; transparency travels in its own flag, and the colour
    // is still reported when that flag is set.
    out.color = canvas_color.name().toUpper();
    out.transparent = transparent->isChecked();
    return out;
}

QString NewProjectDialog::current_preset() const {
    // With no current item the name is empty, which _preset_changed() takes as nothing to do.
    const QListWidgetItem* item = preset ? preset->currentItem() : nullptr;
    return item ? item->data(PRESET_ROLE).toString() : QString();
}

// Draws a thumbnail with the canvas shape fitted into a 106 x 58 area inside a 126 x 76 image. For
// 1080 x 1920 the height limits it: the scale is 58 / 1920, the box is about 32.6 x 58, and
// centring puts its left edge at about 46.7.
QPixmap NewProjectDialog::_preset_icon(int width, int height, bool custom) {
    QImage image(126, 76, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x24, 0x29, 0x33));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w_in = std::max(1, width);
    const double h_in = std::max(1, height);
    const double scale = std::min(106.0 / w_in, 58.0 / h_in);
    // Very long shapes keep at least 4 pixels per side: 6400 x 64 would scale to a height of about
    // 1 and be hard to see.
    const double w = std::max(4.0, w_in * scale);
    const double h = std::max(4.0, h_in * scale);
    const QRectF box(10.0 + (106.0 - w) / 2.0, 8.0 + (58.0 - h) / 2.0, w, h);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 95));
    painter.drawRoundedRect(box.translated(3.0, 3.0), 3.0, 3.0);
    painter.setPen(QPen(QColor(0x8C, 0x96, 0xA8), 1.0));
    painter.setBrush(custom ? QColor(0xDC, 0xE7, 0xFF) : QColor(0xF4, 0xF5, 0xF7));
    painter.drawRoundedRect(box, 3.0, 3.0);
    if (custom) {
        const QPointF c = box.center();
        painter.setPen(QPen(QColor(0x3E, 0x6D, 0xB3), 2.0));
        painter.drawLine(QPointF(c.x() - 8.0, c.y()), QPointF(c.x() + 8.0, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - 8.0), QPointF(c.x(), c.y() + 8.0));
    }
    // Painting is finished before the image is converted to a pixmap.
    painter.end();
    return QPixmap::fromImage(image);
}

void NewProjectDialog::_preset_changed() {
    run_command(this, QStringLiteral("Choose canvas template"), [this] {
        const QString name = current_preset();
        // A cleared selection leaves the previous template's name and size in place.
        if (name.isEmpty()) return;
        const bool custom = name == CUSTOM_PRESET;
        // Only the custom template opens the size boxes for editing. Switching to it keeps the
        // last template's size as the starting point.
        width_value->setEnabled(custom);
        height_value->setEnabled(custom);
        template_name->setText(name);
        if (!custom) {
            if (const ProjectPreset* entry = find_preset(name)) {
                // Without the blockers each setValue() would run _custom_size_changed() and
                // preview a mixed size: going from 1280 x 720 to 1080 x 1920 would pass through
                // 1080 x 720. The single refresh below sees both new sides.
                const QSignalBlocker block_width(width_value);
                const QSignalBlocker block_height(height_value);
                width_value->setValue(entry->width);
                height_value->setValue(entry->height);
            }
        }
        _update_preview();
    });
}

void NewProjectDialog::_custom_size_changed() {
    run_command(this, QStringLiteral("Canvas size"), [this] {
        // The custom thumbnail follows the typed size. The name test also guarantees a current
        // item, so the pointer used below is not null.
        if (current_preset() == CUSTOM_PRESET) {
            preset->currentItem()->setIcon(
                QIcon(_preset_icon(width_value->value(), height_value->value(), true)));
        }
        _update_preview();
    });
}

// Pushes the current size, colour and transparency to the ratio label and the preview widget. The
// slots that change one of these end here, and the transparency box is connected to it directly.
void NewProjectDialog::_update_preview() {
    run_command(this, QStringLiteral("Canvas preview"), [this] {
        const int w = width_value->value();
        const int h = height_value->value();
        ratio_label->setText(QStringLiteral("%1 · %2").arg(canvas_ratio_text(w, h), canvas_orientation(w, h)));
        preview->set_canvas(w, h, canvas_color, transparent->isChecked());
    });
}

void NewProjectDialog::_choose_color() {
    run_command(this, QStringLiteral("Canvas Background Color"), [this] {
        const QColor chosen =
            seam_or_default(_dialogs).color(canvas_color, this, QStringLiteral("Canvas Background Color"), {});
        // An invalid colour means nothing was picked, so the current colour, button and preview
        // stay unchanged.
        if (!chosen.isValid()) return;
        canvas_color = chosen;
        // The button and the preview each show the colour and do not update one another, so both
        // calls are needed.
        _update_color_button();
        _update_preview();
    });
}

void NewProjectDialog::_update_color_button() {
    const QString name = canvas_color.name().toUpper();
    // Keeps the colour name readable on its own background: #404040 has lightness 64 and gets
    // white text, while #FFFFFF has 255 and gets near-black.
    const QString text_color = canvas_color.lightness() < 128 ? QStringLiteral("#FFFFFF") : QStringLiteral("#111111");
    color_button->setText(name);
    color_button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; }").arg(name, text_color));
}

}  // namespace ov

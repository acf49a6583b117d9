#include "ui/color_dialog/professional_color_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ov {

namespace {

QString argb_upper(const QColor& color) { return color.name(QColor::HexArgb).toUpper(); }

QString swatch_style(const QColor& color) {
    return QStringLiteral("background: %1; border: 1px solid #69717D; border-radius: 5px;")
        .arg(color.name(QColor::HexArgb));
}

}  // namespace

ProfessionalColorDialog::ProfessionalColorDialog(const QColor& color, QWidget* parent)
    : QDialog(parent), _color(color.isValid() ? color : QColor(QStringLiteral("#2F7FD3"))), _previous(_color) {
    setWindowTitle(QStringLiteral("Color Studio"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Color Studio"), this);
    title->setObjectName(QStringLiteral("PanelTitle"));
    layout->addWidget(title);

    auto* form = new QFormLayout();
    hex_edit = new QLineEdit(this);
    hex_edit->setMaxLength(9);
    form->addRow(QStringLiteral("HEX"), hex_edit);
    auto* previews = new QHBoxLayout();
    previous_preview = new QToolButton(this);
    previous_preview->setFixedHeight(38);
    previous_preview->setToolTip(QStringLiteral("Previous color"));
    previous_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    preview = new QFrame(this);
    preview->setFixedHeight(38);
    previews->addWidget(previous_preview, 1);
    previews->addWidget(preview, 1);
    form->addRow(QStringLiteral("Previous / Current"), previews);
    layout->addLayout(form);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout();
    eyedropper_button = new QPushButton(QStringLiteral("Eyedropper"), this);
    eyedropper_button->setAutoDefault(false);
    bottom->addWidget(eyedropper_button);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_button = buttons->button(QDialogButtonBox::Ok);
    cancel_button = buttons->button(QDialogButtonBox::Cancel);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(hex_edit, &QLineEdit::editingFinished, this, &ProfessionalColorDialog::_hex_changed);
    connect(previous_preview, &QToolButton::clicked, this, [this] { _set_color(_previous); });
    connect(eyedropper_button, &QPushButton::clicked, this, &ProfessionalColorDialog::_choose_eyedropper);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    _set_color(_color, false);
}

void ProfessionalColorDialog::_set_color(const QColor& color, bool emit) {
    if (_updating || !color.isValid()) return;
    _updating = true;
    _color = color;
    hex_edit->setText(argb_upper(_color));
    preview->setStyleSheet(swatch_style(_color));
    previous_preview->setStyleSheet(swatch_style(_previous));
    _updating = false;
    if (emit) Q_EMIT color_changed(QColor(_color));
}

void ProfessionalColorDialog::_hex_changed() {
    if (_updating) return;
    QString text = hex_edit->text().trimmed();
    if (!text.isEmpty() && !text.startsWith(QLatin1Char('#'))) text.prepend(QLatin1Char('#'));
    QColor parsed = QColor::fromString(text);
    if (!parsed.isValid()) {
        hex_edit->setText(argb_upper(_color));
        return;
    }
    if (text.size() <= 7) parsed.setAlpha(_color.alpha());
    _set_color(parsed);
}

void ProfessionalColorDialog::_choose_eyedropper() {
    eyedropper_selected = true;
    reject();
}

}  // namespace ov

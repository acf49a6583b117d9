/*
 * Builds a modal form from a table of rows, one number box per row, and hands the numbers back
 * under the row keys. The constructor fills the boxes map, and values() later reads that same map,
 * so a new table row reaches the result with no further code. get_values() ties the steps
 * together: it builds the dialog, runs it through the seam and reads the boxes only after
 * acceptance.
 */
#include "ui/main_window/transform_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/main_window/dialog_seam.h"

namespace ov {

namespace {

struct Row {
    const char* label;
    const char* key;
    double low;
    double high;
    double step;
};

// The key serves three times: it picks the starting value, names the box object and becomes the
// key in the result, so changing one changes what callers must look up.
constexpr Row ROWS[] = {
    {"Translate X", "translate_x", -4096.0, 4096.0, 1.0},
    {"Translate Y", "translate_y", -4096.0, 4096.0, 1.0},
    {"Rotate", "rotation", -360.0, 360.0, 1.0},
    {"Scale X", "scale_x", -10.0, 10.0, 0.05},
    {"Scale Y", "scale_y", -10.0, 10.0, 0.05},
    {"Pivot X", "pivot_x", -4096.0, 8192.0, 1.0},
    {"Pivot Y", "pivot_y", -4096.0, 8192.0, 1.0},
};

// Starts from the identity: scales at 1, shifts and rotation at 0, with the pivot taken from the
// caller. Any key not named here starts at 0.
double initial_value(const QString& key, QPointF pivot) {
    if (key == QLatin1String("scale_x") || key == QLatin1String("scale_y")) return 1.0;
    if (key == QLatin1String("pivot_x")) return pivot.x();
    if (key == QLatin1String("pivot_y")) return pivot.y();
    return 0.0;
}

}  // namespace

TransformDialog::TransformDialog(QPointF pivot, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Transform Selection - Independent Axes"));
    auto* form = new QFormLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Translate and scale each axis independently, rotate around the pivot, or combine values in one operation."));
    note->setWordWrap(true);
    form->addRow(note);
    for (const Row& row : ROWS) {
        const QString key = QString::fromLatin1(row.key);
        QDoubleSpinBox* box = _number(row.low, row.high, initial_value(key, pivot), row.step);
        box->setObjectName(key);
        boxes[key] = box;
        form->addRow(QString::fromLatin1(row.label), box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Apply"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QDoubleSpinBox* TransformDialog::_number(double low, double high, double value, double step) {
    // Created without a parent; the form's addRow() later gives it to the dialog, which then
    // deletes it.
    auto* box = new QDoubleSpinBox;
    // Decimals and range come before the value because setValue() rounds and clamps with the
    // settings in force. With Qt's default two decimals, 12.345 would already have lost its last
    // digit.
    box->setDecimals(3);
    box->setRange(low, high);
    box->setSingleStep(step);
    // setValue clamps into the range, so an outside pivot shows at the edge.
    box->setValue(value);
    return box;
}

TransformDialog::Values TransformDialog::values() const {
    Values out;
    for (const auto& [key, box] : boxes) out[key] = box->value();
    return out;
}

std::optional<TransformDialog::Values> TransformDialog::get_values(QPointF pivot, QWidget* parent, DialogSeam& seam) {
    TransformDialog dialog(pivot, parent);
    if (seam.exec(&dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.values();
}

}  // namespace ov

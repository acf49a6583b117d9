#pragma once
// TransformDialog: the numeric selection transform. Its seven values go to
// the canvas unchanged, so a zero or negative scale reaches the canvas, which
// decides what it accepts.

#include <QDialog>
#include <QPointF>
#include <QString>
#include <map>
#include <optional>

class QDoubleSpinBox;

namespace ov {

class DialogSeam;

class TransformDialog : public QDialog {
    Q_OBJECT

public:
    using Values = std::map<QString, double>;

    TransformDialog(QPointF pivot, QWidget* parent = nullptr);

    // One real-number box with three decimals.
    static QDoubleSpinBox* _number(double low, double high, double value, double step);

    // The seven values under their keys ("translate_x", "translate_y",
    // "rotation", "scale_x", "scale_y", "pivot_x", "pivot_y").
    Values values() const;

    // Shows the dialog modally through `seam`; nothing unless accepted.
    static std::optional<Values> get_values(QPointF pivot, QWidget* parent, DialogSeam& seam);

    // The value boxes, keyed as in values().
    std::map<QString, QDoubleSpinBox*> boxes;
};

}  // namespace ov

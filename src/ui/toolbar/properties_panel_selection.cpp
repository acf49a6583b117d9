// "Selection and shape" with its nested "Symmetry" group.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QVariant>

#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// Name of the dynamic property on shape_fill_button that holds the fill colour.
// set_shape_fill_color writes it and emit_shape_options reads it, so the button itself is the only
// store and both must use the same key.
const char* const SHAPE_COLOR_PROPERTY = "shapeColor";

}  // namespace

// Creates the group's widgets, lays them out on a two-column grid and only then connects them, so
// filling the combos and setting the starting values sends no request. The handlers capture `this`
// and read the member pointers when a signal arrives. A second call would repoint those members at
// new widgets while the old ones stayed connected.
void PropertiesPanel::build_selection_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Selection and shape"));
    // Passing the group installs the grid as its layout, so each widget added below, inline labels
    // included, becomes a child of the group and is deleted with it.
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 10, 8, 8);
    grid->setSpacing(6);
    // Equal stretch makes the two columns share the spare width evenly, which keeps paired buttons
    // such as the two flips balanced.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    selection_combo = make_combo({QStringLiteral("Rectangle Select"), QStringLiteral("Lasso Select")});
    selection_combo->setToolTip(
        QStringLiteral("Rectangle Select: Shift+L. Lasso Select: L. Switching directly to Pencil/Brush releases the "
                       "selection for free drawing."));
    shape_combo = make_combo({QStringLiteral("Line"), QStringLiteral("Rectangle"), QStringLiteral("Circle"),
                              QStringLiteral("Ellipse"), QStringLiteral("Polygon"), QStringLiteral("Arrow"),
                              QStringLiteral("Speech Bubble"), QStringLiteral("Comic Burst")});
    // The tooltip's modifier keys are not handled in this panel; the combo reports only the
    // operation that is picked in it.
    selection_operation_combo = make_combo(
        {QStringLiteral("Replace"), QStringLiteral("Add"), QStringLiteral("Subtract"), QStringLiteral("Intersect")});
    selection_operation_combo->setToolTip(
        QStringLiteral("Shift temporarily adds; Alt temporarily subtracts; Shift+Alt intersects"));
    transform_mode_combo = make_combo({QStringLiteral("Translate XY"), QStringLiteral("Translate X"),
                                       QStringLiteral("Translate Y"), QStringLiteral("Scale Uniform"),
                                       QStringLiteral("Scale X"), QStringLiteral("Scale Y"), QStringLiteral("Rotate")});
    transform_mode_combo->setToolTip(QStringLiteral(
        "Transform gizmo: drag the center to translate freely; red/green axes translate X/Y; axis squares scale X/Y; "
        "the diagonal square scales uniformly; the rotation ring rotates. Alt-click moves the pivot. Shift-drag "
        "rotates and Ctrl-drag scales uniformly."));
    warp_mode_combo = make_combo({QStringLiteral("Free Warp 2 x 2"), QStringLiteral("Lattice 3 x 3"),
                                  QStringLiteral("Lattice 4 x 4"), QStringLiteral("Lattice 5 x 5")},
                                 1);
    warp_mode_combo->setToolTip(
        QStringLiteral("Choose the Selection Warp mesh density. Lower density is faster; higher density gives local "
                       "deformation control."));

    transform_button = new QPushButton(QStringLiteral("Numeric Translate / Scale / Rotate"));
    transform_button->setToolTip(
        QStringLiteral("Enter independent Translate X/Y, Scale X/Y, rotation, and pivot values"));
    // The one checkable button in this group: its checked state mirrors whether pivot editing is
    // on, and set_pivot_edit_checked changes it from outside.
    pivot_edit_button = make_toggle_button(QStringLiteral("Edit Pivot (D)"));
    pivot_edit_button->setToolTip(
        QStringLiteral("Toggle free pivot editing. Drag anywhere on the canvas to set the selected object's "
                       "transform pivot."));
    pivot_reset_button = new QPushButton(QStringLiteral("Reset Pivot (Shift+D)"));
    pivot_reset_button->setToolTip(QStringLiteral("Reset the pivot to the current selection bounding-box center"));
    flip_horizontal_button = new QPushButton(QStringLiteral("Flip Horizontal"));
    flip_vertical_button = new QPushButton(QStringLiteral("Flip Vertical"));
    rotate_ccw_button = new QPushButton(QStringLiteral("Rotate CCW"));
    rotate_cw_button = new QPushButton(QStringLiteral("Rotate CW"));
    crop_selection_button = new QPushButton(QStringLiteral("Crop Active Layer to Selection"));
    crop_selection_button->setToolTip(QStringLiteral("Keep only active-layer pixels inside the drawing selection"));
    clear_selection_button = new QPushButton(QStringLiteral("Clear Selection"));
    warp_button = new QPushButton(QStringLiteral("Selection Warp (W)"));
    warp_button->setToolTip(
        QStringLiteral("Warp selected raster pixels. Drag lattice points, Ctrl-drag inside the mesh to move all "
                       "points, Shift-drag to constrain an axis, Enter to apply, R to reset, Esc to cancel."));
    warp_apply_button = new QPushButton(QStringLiteral("Apply Warp"));
    warp_apply_button->setToolTip(QStringLiteral("Apply the current warp deformation (Enter)"));
    warp_reset_button = new QPushButton(QStringLiteral("Reset Mesh"));
    warp_reset_button->setToolTip(QStringLiteral("Restore all lattice points to their original positions (R)"));
    warp_cancel_button = new QPushButton(QStringLiteral("Cancel Warp"));
    warp_cancel_button->setToolTip(QStringLiteral("Discard the warp preview (Esc)"));

    // A nested group with a grid of its own, so its rows and margins do not depend on the outer
    // grid, where it takes up row 12 as a single cell.
    auto* symmetry = new QGroupBox(QStringLiteral("Symmetry"));
    auto* symmetry_grid = new QGridLayout(symmetry);
    symmetry_grid->setContentsMargins(7, 9, 7, 7);
    symmetry_x_check = make_check(QStringLiteral("X symmetry"), false);
    symmetry_y_check = make_check(QStringLiteral("Y symmetry"), false);
    radial_symmetry_check = make_check(QStringLiteral("Radial symmetry"), false);
    radial_copies_spin = make_spin(2, 24, 6);
    // toggled reports changes only, so the connection to radial_symmetry_check below cannot set
    // the starting state; it has to be set here.
    radial_copies_spin->setEnabled(false);
    symmetry_grid->addWidget(symmetry_x_check, 0, 0);
    symmetry_grid->addWidget(symmetry_y_check, 0, 1);
    symmetry_grid->addWidget(radial_symmetry_check, 1, 0);
    symmetry_grid->addWidget(new QLabel(QStringLiteral("Radial copies")), 2, 0);
    symmetry_grid->addWidget(radial_copies_spin, 2, 1);

    shape_stroke_check = make_check(QStringLiteral("Stroke"), true);
    shape_fill_check = make_check(QStringLiteral("Fill"), false);
    shape_fill_button = new QPushButton(QStringLiteral("Fill Color"));

    grid->addWidget(selection_combo, 0, 0);
    grid->addWidget(shape_combo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Selection operation")), 1, 0);
    grid->addWidget(selection_operation_combo, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Transform mode")), 2, 0);
    grid->addWidget(transform_mode_combo, 2, 1);
    // The last two arguments are row span and column span: 1, 2 stretches a widget across both
    // columns. The full-width rows below do the same.
    grid->addWidget(transform_button, 3, 0, 1, 2);
    grid->addWidget(pivot_edit_button, 4, 0);
    grid->addWidget(pivot_reset_button, 4, 1);
    grid->addWidget(flip_horizontal_button, 5, 0);
    grid->addWidget(flip_vertical_button, 5, 1);
    grid->addWidget(rotate_ccw_button, 6, 0);
    grid->addWidget(rotate_cw_button, 6, 1);
    grid->addWidget(crop_selection_button, 7, 0, 1, 2);
    grid->addWidget(clear_selection_button, 8, 0, 1, 2);
    grid->addWidget(warp_mode_combo, 9, 0);
    grid->addWidget(warp_button, 9, 1);
    grid->addWidget(warp_apply_button, 10, 0);
    grid->addWidget(warp_reset_button, 10, 1);
    grid->addWidget(warp_cancel_button, 11, 0, 1, 2);
    grid->addWidget(symmetry, 12, 0, 1, 2);
    grid->addWidget(shape_stroke_check, 13, 0);
    grid->addWidget(shape_fill_check, 13, 1);
    grid->addWidget(shape_fill_button, 14, 0, 1, 2);
    // The group was made without a parent; adding it to the column hands it over to the widget
    // that the column lays out.
    column->addWidget(group);

    // currentTextChanged fires only when the text really changes, so picking the entry already
    // shown sends no request. It also fires when code changes the entry, not just the user. The
    // same holds for the three combos below.
    connect(selection_combo, &QComboBox::currentTextChanged, this,
            [this] { Q_EMIT selection_requested(combo_value(selection_combo)); });
    connect(shape_combo, &QComboBox::currentTextChanged, this,
            [this] { Q_EMIT shape_requested(combo_value(shape_combo)); });
    connect(selection_operation_combo, &QComboBox::currentTextChanged, this,
            [this] { Q_EMIT selection_operation_requested(combo_value(selection_operation_combo)); });
    connect(transform_mode_combo, &QComboBox::currentTextChanged, this,
            [this] { Q_EMIT transform_mode_requested(combo_value(transform_mode_combo)); });
    // Carries no values: the combo above says which mode is active, while this button only asks
    // for the numeric transform.
    connect(transform_button, &QPushButton::clicked, this, [this] { Q_EMIT transform_requested(); });
    // toggled passes the new checked state straight on to the signal. It fires for setChecked
    // calls as well as for clicks, which is why set_pivot_edit_checked has to block it.
    connect(pivot_edit_button, &QPushButton::toggled, this, &PropertiesPanel::pivot_edit_requested);
    connect(pivot_reset_button, &QPushButton::clicked, this, [this] { Q_EMIT pivot_reset_requested(); });
    // The flag means horizontal: true from this button, false from Flip Vertical.
    connect(flip_horizontal_button, &QPushButton::clicked, this, [this] { Q_EMIT flip_requested(true); });
    connect(flip_vertical_button, &QPushButton::clicked, this, [this] { Q_EMIT flip_requested(false); });
    // The flag means clockwise: true from this button, false from Rotate CCW.
    connect(rotate_cw_button, &QPushButton::clicked, this, [this] { Q_EMIT rotate_requested(true); });
    connect(rotate_ccw_button, &QPushButton::clicked, this, [this] { Q_EMIT rotate_requested(false); });
    connect(crop_selection_button, &QPushButton::clicked, this, [this] { Q_EMIT crop_selection_requested(); });
    connect(clear_selection_button, &QPushButton::clicked, this, [this] { Q_EMIT clear_selection_requested(); });
    // The mesh travels with the warp request only.
    connect(warp_button, &QPushButton::clicked, this, [this] { Q_EMIT warp_requested(combo_value(warp_mode_combo)); });
    connect(warp_apply_button, &QPushButton::clicked, this, [this] { Q_EMIT warp_apply_requested(); });
    connect(warp_reset_button, &QPushButton::clicked, this, [this] { Q_EMIT warp_reset_requested(); });
    connect(warp_cancel_button, &QPushButton::clicked, this, [this] { Q_EMIT warp_cancel_requested(); });
    // Connected before emit_symmetry, and Qt runs slots in connection order, so the spin box is
    // already enabled or disabled when symmetry_requested goes out.
    connect(radial_symmetry_check, &QCheckBox::toggled, radial_copies_spin, &QSpinBox::setEnabled);
    // toggled carries a bool that emit_symmetry does not take; Qt drops the surplus argument and
    // the slot reads all the controls afresh. Code that changes two of these boxes therefore sends
    // two requests, the first with the second box still in its old state.
    for (QCheckBox* check : {symmetry_x_check, symmetry_y_check, radial_symmetry_check})
        connect(check, &QCheckBox::toggled, this, &PropertiesPanel::emit_symmetry);
    connect(radial_copies_spin, &QSpinBox::valueChanged, this, &PropertiesPanel::emit_symmetry);
    // Either box resends the whole set of shape options, fill colour included.
    for (QCheckBox* check : {shape_stroke_check, shape_fill_check})
        connect(check, &QCheckBox::toggled, this, &PropertiesPanel::emit_shape_options);
    // Changes no colour itself. The stored fill stays as it is until set_shape_fill_color is
    // called with a valid colour.
    connect(shape_fill_button, &QPushButton::clicked, this, [this] { Q_EMIT shape_fill_color_requested(); });
}

// Sends the full symmetry state on each change, so a receiver need not merge partial updates. The
// copy count goes along even while radial symmetry is off, because a disabled spin box keeps its
// value; the third argument tells whether the count applies.
void PropertiesPanel::emit_symmetry() {
    Q_EMIT symmetry_requested(symmetry_x_check->isChecked(), symmetry_y_check->isChecked(),
                              radial_symmetry_check->isChecked(), radial_copies_spin->value());
}

// Sends stroke, fill and fill colour together, read from the widgets at the time of the call. The
// colour is sent even when the fill box is unchecked.
void PropertiesPanel::emit_shape_options() {
    const QVariant stored = shape_fill_button->property(SHAPE_COLOR_PROPERTY);
    // Until a colour has been stored the property is an invalid QVariant, whose type is not
    // QColor, so white is sent. The exact type test also refuses values that QVariant could
    // convert, such as a string holding a colour name.
    const QColor fill = stored.metaType() == QMetaType::fromType<QColor>() ? stored.value<QColor>() : QColor(Qt::white);
    Q_EMIT shape_options_requested(shape_stroke_check->isChecked(), shape_fill_check->isChecked(), fill);
}

void PropertiesPanel::set_shape_fill_color(const QColor& color) {
    // An invalid colour, such as the one QColorDialog returns on cancel, keeps the previous colour
    // and sends nothing.
    if (!color.isValid()) return;
    // Must come before emit_shape_options, which reads the colour back from this property;
    // otherwise the request would carry the previous one.
    shape_fill_button->setProperty(SHAPE_COLOR_PROPERTY, QVariant::fromValue(color));
    shape_fill_button->setStyleSheet(color_button_style(color));
    // Sent on each call with a valid colour, even if it equals the stored one.
    emit_shape_options();
}

// Shows a pivot-edit state that was decided elsewhere. It does not emit pivot_edit_requested, so a
// receiver of that signal can call it without starting a loop.
void PropertiesPanel::set_pivot_edit_checked(bool enabled) {
    if (pivot_edit_button == nullptr) return;
    // The blocker puts back whatever blocked state the button had.
    const QSignalBlocker blocker(pivot_edit_button);
    // Signals are blocked only until the function returns; the button still repaints in its new
    // state.
    pivot_edit_button->setChecked(enabled);
}

}  // namespace ov

/*
 * Lays out the key controls in code and translates between the user's actions and signals. A click
 * or finished edit travels out as a signal, and the receiver reads target_name() and values() for
 * the details that the signal does not carry. State travels back in through set_state, which
 * raises _syncing and blocks widget signals so that loading is not mistaken for editing. For the
 * camera target the panel keeps Scale Y equal to Scale X, because a camera has one zoom. Scales
 * and opacity are percentages in the fields and fractions outside them.
 */
#include "ui/main_window/animation_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <initializer_list>

#include "core/animation/animation.h"
#include "core/localization/localization.h"
#include "ui/main_window/animation_rules.h"

namespace ov {

namespace {

// Bounds the position and rotation fields on both sides. The spin box clamps, so a loaded value
// beyond it is shown, and read back, as the limit.
constexpr double VALUE_LIMIT = 100000.0;

// The caller takes the field without a parent and has to place it in a layout, which then gives it
// one.
QDoubleSpinBox* make_value_field(const char* name, double minimum, double maximum, int decimals, const QString& suffix,
                                 double value) {
    auto* field = new QDoubleSpinBox;
    field->setObjectName(QString::fromLatin1(name));
    // The range has to precede setValue: a new QDoubleSpinBox ends at 99.99, so a scale of 100
    // would be clamped to that.
    field->setRange(minimum, maximum);
    field->setDecimals(decimals);
    field->setSingleStep(1.0);
    field->setSuffix(suffix);
    // Without keyboard tracking, typing 250 does not report 2 and 25 as values on the way.
    field->setKeyboardTracking(false);
    field->setValue(value);
    return field;
}

QPushButton* make_button(const char* name, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Returns the widget with its own type, so creation, naming and assignment to a typed member fit
// in one expression.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A flag raised for a scope, lowered however the scope ends.
class Raised {
public:
    explicit Raised(bool& flag) : _flag(flag) { _flag = true; }
    // Lowers the flag to false rather than to its earlier value, so two of these on the same flag
    // must not be nested: the inner one would end the outer one's protection early.
    ~Raised() { _flag = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& _flag;
};

// The blocker silences the field only until this function returns. Other listeners connected to
// the field are silenced too, not just the panel.
void set_silently(QDoubleSpinBox* field, double value) {
    const QSignalBlocker blocker(field);
    field->setValue(value);
}

}  // namespace

AnimationPanel::AnimationPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(7);

    // 1. Target, values, easing.
    auto* transform_group = new QGroupBox(QStringLiteral("Transform and Tween"));
    auto* form = new QFormLayout(transform_group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The item data identifies the target to the rest of the code, while the text is only for
    // display. Camera comes first and is therefore current from the start.
    target = named(new QComboBox, "target");
    target->addItem(QStringLiteral("Camera"), QStringLiteral("camera"));
    target->addItem(QStringLiteral("Active Layer"), QStringLiteral("layer"));
    target->addItem(QStringLiteral("Active Group"), QStringLiteral("group"));
    form->addRow(QStringLiteral("Animate"), target);
    camera_enabled = named(new QCheckBox(QStringLiteral("Enable camera in preview and export")), "camera_enabled");
    camera_enabled->setChecked(true);
    form->addRow(camera_enabled);
    const QString percent = QStringLiteral(" %");
    position_x = make_value_field("position_x", -VALUE_LIMIT, VALUE_LIMIT, 2, QString(), 0.0);
    position_y = make_value_field("position_y", -VALUE_LIMIT, VALUE_LIMIT, 2, QString(), 0.0);
    // The lower limit of 1 % keeps a scale from reaching zero or going negative; a loaded scale of
    // 0.001 shows as 1 % and reads back as 0.01.
    scale_x = make_value_field("scale_x", 1.0, 10000.0, 2, percent, 100.0);
    scale_y = make_value_field("scale_y", 1.0, 10000.0, 2, percent, 100.0);
    rotation = make_value_field("rotation", -VALUE_LIMIT, VALUE_LIMIT, 2, QStringLiteral("°"), 0.0);
    opacity = make_value_field("opacity", 0.0, 100.0, 1, percent, 100.0);
    form->addRow(QStringLiteral("Pan / TX"), position_x);
    form->addRow(QStringLiteral("Pan / TY"), position_y);
    form->addRow(QStringLiteral("Zoom / Scale X"), scale_x);
    form->addRow(QStringLiteral("Scale Y"), scale_y);
    form->addRow(QStringLiteral("Rotation"), rotation);
    form->addRow(QStringLiteral("Opacity"), opacity);
    interpolation = named(new QComboBox, "interpolation");
    for (const char* mode : INTERPOLATION_MODES) interpolation->addItem(QString::fromLatin1(mode));
    // The default has to be among the modes: findText gives -1 for an unknown text, which would
    // leave the combo with nothing selected.
    interpolation->setCurrentIndex(interpolation->findText(QString::fromLatin1(DEFAULT_INTERPOLATION)));
    form->addRow(QStringLiteral("Interpolation"), interpolation);
    // The panel emits no signal for this box and does not read it; its state is available through
    // the public member.
    auto_key = named(new QCheckBox(QStringLiteral("Auto Key edited values")), "auto_key");
    form->addRow(auto_key);
    column->addWidget(transform_group);

    // 2-4. Key, navigation and tween buttons.
    auto* key_row = new QHBoxLayout;
    set_key = make_button("set_key", QStringLiteral("Set Key"));
    delete_key = make_button("delete_key", QStringLiteral("Delete Key"));
    copy_key = make_button("copy_key", QStringLiteral("Copy"));
    paste_key = make_button("paste_key", QStringLiteral("Paste"));
    for (QPushButton* button : {set_key, delete_key, copy_key, paste_key}) key_row->addWidget(button);
    column->addLayout(key_row);

    auto* navigation_row = new QHBoxLayout;
    previous_key = make_button("previous_key", QStringLiteral("Previous"));
    next_key = make_button("next_key", QStringLiteral("Next"));
    reset_values = make_button("reset_values", QStringLiteral("Reset"));
    for (QPushButton* button : {previous_key, next_key, reset_values}) navigation_row->addWidget(button);
    column->addLayout(navigation_row);

    auto* tween_row = new QHBoxLayout;
    create_tween = make_button("create_tween", QStringLiteral("Create Auto Tween"));
    inbetween_ratio = named(new QComboBox, "inbetween_ratio");
    for (const InbetweenRatio& ratio : INBETWEEN_RATIOS) {
        // The fraction is stored as item data, so 1/3 reaches the signal at full double precision
        // instead of being parsed from the label.
        inbetween_ratio->addItem(QString::fromLatin1(ratio.label), ratio.value);
    }
    inbetween_ratio->setCurrentIndex(DEFAULT_INBETWEEN_RATIO_INDEX);
    create_inbetween = make_button("create_inbetween", QStringLiteral("Add In-between"));
    // Both buttons share the spare width equally, while the ratio combo has no stretch factor.
    tween_row->addWidget(create_tween, 2);
    tween_row->addWidget(inbetween_ratio);
    tween_row->addWidget(create_inbetween, 2);
    column->addLayout(tween_row);

    // 5. Range operations.
    auto* range_group = new QGroupBox(QStringLiteral("Range and Motion Operations"));
    auto* grid = new QGridLayout(range_group);
    loop_mode = named(new QComboBox, "loop_mode");
    loop_mode->addItem(QStringLiteral("Cycle"));
    loop_mode->addItem(QStringLiteral("Ping Pong"));
    create_loop = make_button("create_loop", QStringLiteral("Loop Tween"));
    break_loop = make_button("break_loop", QStringLiteral("Break Loop"));
    reverse_keys = make_button("reverse_keys", QStringLiteral("Reverse Keys"));
    bake_step = named(new QSpinBox, "bake_step");
    bake_step->setRange(BAKE_STEP_MIN, BAKE_STEP_MAX);
    bake_step->setValue(1);
    bake_step->setSuffix(QStringLiteral(" fr"));
    bake_tween = make_button("bake_tween", QStringLiteral("Bake Tween"));
    mirror_x = make_button("mirror_x", QStringLiteral("Mirror X"));
    mirror_y = make_button("mirror_y", QStringLiteral("Mirror Y"));
    grid->addWidget(loop_mode, 0, 0);
    grid->addWidget(create_loop, 0, 1);
    grid->addWidget(break_loop, 0, 2);
    grid->addWidget(reverse_keys, 1, 0);
    grid->addWidget(bake_step, 1, 1);
    grid->addWidget(bake_tween, 1, 2);
    grid->addWidget(mirror_x, 2, 0, 1, 2);
    grid->addWidget(mirror_y, 2, 2);
    column->addWidget(range_group);

    // 6. Status.
    key_status = named(new QLabel(QStringLiteral("No animation key on this frame")), "key_status");
    key_status->setWordWrap(true);
    column->addWidget(key_status);

    // Connections are made after the widgets are filled, because adding the first item to a combo
    // already changes its current index and would run these handlers on a half-built panel.
    connect(target, &QComboBox::currentIndexChanged, this, [this] { _target_changed(); });
    for (QDoubleSpinBox* field : {position_x, position_y, scale_x, scale_y, rotation, opacity}) {
        // editingFinished fires on Enter and on loss of focus, even when the number is unchanged,
        // so values_edited does not prove that a value differs.
        connect(field, &QDoubleSpinBox::editingFinished, this, &AnimationPanel::_value_edit_finished);
    }
    // set_state already blocks this combo's signals; the _syncing check is a second barrier
    // against reporting a loaded mode as the user's choice.
    connect(interpolation, &QComboBox::currentIndexChanged, this, [this] {
        if (!_syncing) Q_EMIT interpolation_changed(combo_source_text(interpolation));
    });
    connect(camera_enabled, &QCheckBox::toggled, this, [this](bool checked) {
        if (!_syncing) Q_EMIT camera_enabled_changed(checked);
    });
    connect(set_key, &QPushButton::clicked, this, [this] { Q_EMIT key_requested(); });
    connect(delete_key, &QPushButton::clicked, this, [this] { Q_EMIT delete_requested(); });
    connect(previous_key, &QPushButton::clicked, this, [this] { Q_EMIT previous_requested(); });
    connect(next_key, &QPushButton::clicked, this, [this] { Q_EMIT next_requested(); });
    connect(reset_values, &QPushButton::clicked, this, [this] { Q_EMIT reset_requested(); });
    connect(create_tween, &QPushButton::clicked, this, [this] { Q_EMIT tween_requested(); });
    connect(create_loop, &QPushButton::clicked, this, [this] { Q_EMIT loop_requested(combo_source_text(loop_mode)); });
    connect(break_loop, &QPushButton::clicked, this, [this] { Q_EMIT break_loop_requested(); });
    connect(copy_key, &QPushButton::clicked, this, [this] { Q_EMIT copy_requested(); });
    connect(paste_key, &QPushButton::clicked, this, [this] { Q_EMIT paste_requested(); });
    connect(reverse_keys, &QPushButton::clicked, this, [this] { Q_EMIT reverse_requested(); });
    // The step is read at the moment of the click, so changing the spin box alone requests
    // nothing.
    connect(bake_tween, &QPushButton::clicked, this, [this] { Q_EMIT bake_requested(bake_step->value()); });
    connect(create_inbetween, &QPushButton::clicked, this, [this] {
        const QVariant data = inbetween_ratio->currentData();
        // With no current item the data is invalid, and the request falls back to the midpoint.
        Q_EMIT inbetween_requested(data.isValid() ? data.toDouble() : 0.5);
    });
    connect(mirror_x, &QPushButton::clicked, this, [this] { Q_EMIT mirror_requested(QStringLiteral("x")); });
    connect(mirror_y, &QPushButton::clicked, this, [this] { Q_EMIT mirror_requested(QStringLiteral("y")); });

    // Applies the camera rules to the initial selection, since no index change happens after the
    // connections. The target_changed it emits comes before outside code can connect to this
    // panel.
    _target_changed();
}

// Falls back to the camera when the combo has no current item, so callers get a usable target
// name.
QString AnimationPanel::target_name() const {
    const QString name = target->currentData().toString();
    return name.isEmpty() ? QStringLiteral("camera") : name;
}

// Reads the fields back as fractions: 50 % becomes 0.5. The result carries the rounding of the
// fields, so a scale of 1/3 is shown as 33.33 % and returns as 0.3333.
AnimationPanelValues AnimationPanel::values() const {
    AnimationPanelValues out;
    out.x = position_x->value();
    out.y = position_y->value();
    out.scale_x = scale_x->value() / 100.0;
    out.scale_y = scale_y->value() / 100.0;
    out.rotation = rotation->value();
    out.opacity = opacity->value() / 100.0;
    return out;
}

// Adapts the fields to the chosen target. Scale Y and opacity are locked for the camera but keep
// showing values, so they are set to match what a camera can express.
void AnimationPanel::_target_changed() {
    const bool camera = target_name() == QLatin1String("camera");
    camera_enabled->setVisible(camera);
    scale_y->setEnabled(!camera);
    opacity->setEnabled(!camera);
    if (camera && !_syncing) {
        set_silently(scale_y, scale_x->value());
        set_silently(opacity, 100.0);
    }
    // Sent after the fields are adjusted, so a listener that calls values() gets matching scales
    // and full opacity for the camera.
    Q_EMIT target_changed(target_name());
}

void AnimationPanel::_value_edit_finished() {
    if (_syncing) return;
    // Scale Y is locked for the camera, so it has to follow an edit of Scale X before listeners
    // read values().
    if (target_name() == QLatin1String("camera")) set_silently(scale_y, scale_x->value());
    Q_EMIT values_edited();
}

// Overwrites the fields with the given state but leaves the target selection alone; the caller
// must pass the state of the target that is currently chosen.
void AnimationPanel::set_state(const AnimationPanelValues& values, const QString& interpolation_name, bool exact_key,
                               int key_count, bool camera_on, const std::optional<Json>& loop_info,
                               bool target_available) {
    // Stays raised until the function returns, including when a call below throws.
    const Raised syncing(_syncing);
    set_silently(position_x, values.x);
    set_silently(position_y, values.y);
    set_silently(scale_x, values.scale_x * 100.0);
    set_silently(scale_y, values.scale_y * 100.0);
    set_silently(rotation, values.rotation);
    set_silently(opacity, values.opacity * 100.0);
    {
        const QSignalBlocker blocker(interpolation);
        set_combo_source_text(interpolation, sanitize_interpolation(interpolation_name));
    }
    {
        const QSignalBlocker blocker(camera_enabled);
        camera_enabled->setChecked(camera_on);
    }
    // Without an enabled loop the combo keeps its current choice, so a mode picked for the next
    // Loop Tween survives a reload.
    if (const std::optional<QString> mode = enabled_loop_mode(loop_info)) {
        const QSignalBlocker blocker(loop_mode);
        set_combo_source_text(loop_mode, *mode);
    }
    key_status->setText(target_available
                            ? animation_key_status(exact_key, key_count, loop_info)
                            : QStringLiteral("No active group. Create or select a layer group first."));
    // Previous, Next and Reset are not in this list, and neither are the value fields; they stay
    // as they are when the target is missing.
    for (QPushButton* button : {set_key, delete_key, copy_key, paste_key, create_tween, create_inbetween, create_loop,
                                break_loop, reverse_keys, bake_tween, mirror_x, mirror_y}) {
        button->setEnabled(target_available);
    }
}

}  // namespace ov

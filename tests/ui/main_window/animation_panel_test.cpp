/*
 * Drives an AnimationPanel through its child widgets and checks what it displays and which signals
 * it emits. Traffic runs two ways: user edits go from a widget to a signal, while set_state fills
 * the widgets from outside and must stay silent. Each test builds its own panels, so no chosen
 * mode or target carries over from another test. A new panel starts on the camera target, where
 * scale_y follows scale_x and opacity shows as full, so tests that need those fields independent
 * switch to the layer target first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <memory>
#include <vector>

#include "core/localization/localization.h"
#include "support/canvas_helpers.h"
#include "ui/main_window/animation_panel.h"

namespace ov::test {
namespace {

// Spies on every signal the panel declares.
struct AllSignals {
    // Counting starts at construction, so build this after the setup steps whose signals should
    // not count.
    explicit AllSignals(AnimationPanel& panel) {
        const QMetaObject& meta = AnimationPanel::staticMetaObject;
        // methodOffset skips the methods inherited from the Qt base classes, while methodCount
        // includes them, so this range covers just the panel's own methods in declaration order.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            // Slots and invokable methods share the same index range as signals.
            if (method.methodType() != QMetaMethod::Signal) continue;
            // Both lists grow together, so one index finds a signal's name and its spy. The name
            // carries no parameter list, so overloads would appear under the same name.
            names.push_back(QString::fromLatin1(method.name()));
            spies.push_back(std::make_unique<QSignalSpy>(&panel, method));
        }
    }
    // Gives the names in declaration order, not emission order, and lists a signal once however
    // often it fired. Counts are never reset, so a later call also covers everything before it.
    QStringList fired() const {
        QStringList out;
        for (size_t i = 0; i < spies.size(); ++i)
            if (spies[i]->count() > 0) out << names[i];
        return out;
    }
    QStringList names;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

// The buttons that need a target to act on. The previous, next and reset buttons are left out
// because they stay usable without one.
std::vector<QPushButton*> operation_buttons(AnimationPanel& p) {
    return {p.set_key,      p.delete_key,  p.copy_key,     p.paste_key,  p.create_tween, p.create_inbetween,
            p.create_loop,  p.break_loop,  p.reverse_keys, p.bake_tween, p.mirror_x,     p.mirror_y};
}

// Compares the whole list, so adding, removing, renaming or reordering a signal fails here.
TEST(AnimationPanel, DeclaresTheEighteenSignalsInOrder) {
    AnimationPanel panel;
    EXPECT_EQ(AllSignals(panel).names,
              (QStringList{"target_changed", "values_edited", "interpolation_changed", "camera_enabled_changed",
                           "key_requested", "delete_requested", "previous_requested", "next_requested",
                           "reset_requested", "tween_requested", "loop_requested", "break_loop_requested",
                           "copy_requested", "paste_requested", "reverse_requested", "bake_requested",
                           "inbetween_requested", "mirror_requested"}));
}

TEST(AnimationPanel, ValueFieldsHaveTheirRangesDecimalsSuffixesAndDefaults) {
    AnimationPanel panel;
    const struct {
        const char* name;
        QDoubleSpinBox* field;
        double minimum, maximum;
        int decimals;
        const char* suffix;
        double value;
    } cases[] = {
        {"position_x", panel.position_x, -100000, 100000, 2, "", 0},
        {"position_y", panel.position_y, -100000, 100000, 2, "", 0},
        {"scale_x", panel.scale_x, 1, 10000, 2, " %", 100},
        {"scale_y", panel.scale_y, 1, 10000, 2, " %", 100},
        {"rotation", panel.rotation, -100000, 100000, 2, "°", 0},
        {"opacity", panel.opacity, 0, 100, 1, " %", 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.field->minimum(), c.minimum) << c.name;
        EXPECT_EQ(c.field->maximum(), c.maximum) << c.name;
        EXPECT_EQ(c.field->decimals(), c.decimals) << c.name;
        // Read as UTF-8 because the degree sign is not ASCII; Latin-1 would turn its two bytes
        // into two characters.
        EXPECT_EQ(c.field->suffix(), QString::fromUtf8(c.suffix)) << c.name;
        EXPECT_EQ(c.field->value(), c.value) << c.name;
        EXPECT_EQ(c.field->singleStep(), 1.0) << c.name;
        // With tracking off, typing does not report each partial number, such as the 1 and 15 on
        // the way to 150.
        EXPECT_FALSE(c.field->keyboardTracking()) << c.name;
    }
    EXPECT_EQ(panel.target_name(), "camera");
    EXPECT_EQ(panel.interpolation->currentText(), "Ease In Out");
    EXPECT_EQ(panel.interpolation->count(), 9);
    EXPECT_EQ(panel.inbetween_ratio->currentText(), "1/2");
    EXPECT_EQ(panel.bake_step->minimum(), 1);
    EXPECT_EQ(panel.bake_step->maximum(), 24);
    EXPECT_EQ(panel.bake_step->suffix(), " fr");
    EXPECT_TRUE(panel.camera_enabled->isChecked());
    EXPECT_FALSE(panel.auto_key->isChecked());
    EXPECT_EQ(panel.key_status->text(), "No animation key on this frame");
}

TEST(AnimationPanel, SwitchingToTheCameraCopiesZoomIntoScaleYAndShowsFullOpacity) {
    AnimationPanel panel;
    // Looks the entry up by its data, which does not depend on the displayed text.
    panel.target->setCurrentIndex(panel.target->findData(QStringLiteral("layer")));
    EXPECT_TRUE(panel.camera_enabled->isHidden());
    EXPECT_TRUE(panel.scale_y->isEnabled());
    EXPECT_TRUE(panel.opacity->isEnabled());
    // Zoom, vertical scale and opacity all differ here, so the switch below has to change the last
    // two: 80 becomes 150 and 40 becomes 100.
    panel.scale_x->setValue(150);
    panel.scale_y->setValue(80);
    panel.opacity->setValue(40);

    // The handler records the fields while the signal is being delivered; reading them after the
    // switch would not show whether they were updated before or after the report.
    QStringList seen;
    QObject::connect(&panel, &AnimationPanel::target_changed, [&](const QString& target) {
        // The fields are already in line when the window hears of the change.
        seen << QStringLiteral("%1 %2 %3").arg(target).arg(panel.scale_y->value()).arg(panel.opacity->value());
    });
    // Created after the move to the layer target, so that earlier target_changed is not counted.
    AllSignals spies(panel);
    panel.target->setCurrentIndex(panel.target->findData(QStringLiteral("camera")));
    EXPECT_EQ(seen, QStringList{QStringLiteral("camera 150 100")});
    // The panel's own adjustment of scale_y and opacity must not come out as values_edited.
    EXPECT_EQ(spies.fired(), QStringList{QStringLiteral("target_changed")});
    EXPECT_FALSE(panel.scale_y->isEnabled());
    EXPECT_FALSE(panel.opacity->isEnabled());
    EXPECT_FALSE(panel.camera_enabled->isHidden());
}

TEST(AnimationPanel, FinishingAZoomEditForTheCameraMakesScaleYFollowBeforeReporting) {
    AnimationPanel panel;
    // Zero lies below the field's minimum of 1, so it cannot be mistaken for a value read by the
    // handler.
    double scale_y_at_report = 0;
    QSignalSpy edited(&panel, &AnimationPanel::values_edited);
    QObject::connect(&panel, &AnimationPanel::values_edited, [&] { scale_y_at_report = panel.scale_y->value(); });
    panel.scale_x->setValue(200);
    // Setting a value from code does not emit editingFinished, so the test emits it by hand in
    // place of the user pressing Enter or leaving the field.
    Q_EMIT panel.scale_x->editingFinished();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(scale_y_at_report, 200);
    const AnimationPanelValues values = panel.values();
    // Percentages are divided by 100, so 200 % reads as 2.0 and the full opacity as 1.0.
    EXPECT_DOUBLE_EQ(values.scale_x, 2.0);
    EXPECT_DOUBLE_EQ(values.scale_y, 2.0);
    EXPECT_DOUBLE_EQ(values.opacity, 1.0);
}

TEST(AnimationPanel, ValuesReadTheFieldsAsFractions) {
    AnimationPanel panel;
    // Under the camera, scale_y could not hold 250 beside a scale_x of 50.
    panel.target->setCurrentIndex(panel.target->findData(QStringLiteral("layer")));
    panel.position_x->setValue(-12.5);
    panel.position_y->setValue(7);
    panel.scale_x->setValue(50);
    panel.scale_y->setValue(250);
    panel.rotation->setValue(33);
    panel.opacity->setValue(25);
    // Position and rotation pass through unscaled; the scales and opacity become fractions, 50 %
    // giving 0.5 and 25 % giving 0.25.
    EXPECT_EQ(panel.values(), (AnimationPanelValues{-12.5, 7, 0.5, 2.5, 33, 0.25}));
}

// The status joins its parts with bars: the exact flag picks the opening words, the count follows
// with the singular used for 1 alone, and an enabled loop adds its mode and range. A loop with no
// mode counts as Cycle.
TEST(AnimationPanel, SetStateShowsKeyCountsAndLoops) {
    const Json ping_pong = {{"enabled", true}, {"start", 1}, {"end", 24}, {"mode", "Ping Pong"}};
    const Json disabled = {{"enabled", false}, {"start", 1}, {"end", 24}, {"mode", "Cycle"}};
    const struct {
        const char* name;
        bool exact;
        int count;
        std::optional<Json> loop;
        const char* status;
        const char* loop_mode;  // after the call; the combo starts on "Cycle"
    } cases[] = {
        {"one key", true, 1, std::nullopt, "Keyframe on current frame  |  1 key", "Cycle"},
        {"no keys", false, 0, std::nullopt, "Interpolated value on current frame  |  0 keys", "Cycle"},
        {"three keys", true, 3, std::nullopt, "Keyframe on current frame  |  3 keys", "Cycle"},
        {"ping pong loop", true, 3, ping_pong, "Keyframe on current frame  |  3 keys  |  Ping Pong loop 1-24",
         "Ping Pong"},
        {"disabled loop", false, 2, disabled, "Interpolated value on current frame  |  2 keys", "Cycle"},
        {"loop without mode", true, 2, Json{{"enabled", true}, {"start", 5}, {"end", 30}},
         "Keyframe on current frame  |  2 keys  |  Cycle loop 5-30", "Cycle"},
    };
    for (const auto& c : cases) {
        // A fresh panel per case, because a disabled loop leaves loop_mode as it was and an
        // earlier Ping Pong would leak into later cases.
        AnimationPanel panel;
        panel.set_state({}, QStringLiteral("Linear"), c.exact, c.count, true, c.loop);
        EXPECT_EQ(panel.key_status->text(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(panel.loop_mode->currentText(), QString::fromUtf8(c.loop_mode)) << c.name;
    }
}

TEST(AnimationPanel, ADisabledLoopLeavesTheChosenLoopModeAlone) {
    AnimationPanel panel;
    // Starts away from Cycle, the mode stored in the disabled loop, so copying that mode by
    // mistake would be visible.
    panel.loop_mode->setCurrentIndex(1);
    panel.set_state({}, QStringLiteral("Linear"), false, 2, true,
                    Json{{"enabled", false}, {"start", 1}, {"end", 9}, {"mode", "Cycle"}});
    EXPECT_EQ(panel.loop_mode->currentText(), "Ping Pong");
}

TEST(AnimationPanel, SetStateEmitsNothingWhateverItChanges) {
    AnimationPanel panel;
    // The layer target lets the two scales and the opacity keep the separate values passed below.
    // It is chosen before the spies exist because it emits target_changed.
    panel.target->setCurrentIndex(panel.target->findData(QStringLiteral("layer")));
    AllSignals spies(panel);
    // Every value differs from the panel's defaults, so each widget really changes and an
    // unblocked one would be heard. The last argument says there is no target, yet the values are
    // still shown.
    panel.set_state({10, 20, 1.5, 0.5, 45, 0.3}, QStringLiteral("Hold"), true, 2, false,
                    Json{{"enabled", true}, {"start", 2}, {"end", 8}, {"mode", "Ping Pong"}}, false);
    EXPECT_EQ(spies.fired(), QStringList());
    EXPECT_EQ(panel.values(), (AnimationPanelValues{10, 20, 1.5, 0.5, 45, 0.3}));
    EXPECT_EQ(panel.interpolation->currentText(), "Hold");
    EXPECT_FALSE(panel.camera_enabled->isChecked());
    EXPECT_EQ(panel.loop_mode->currentText(), "Ping Pong");
    // Finished edits while loading are not the user's.
    panel.set_state({}, QStringLiteral("Linear"), false, 0, true);
    EXPECT_EQ(spies.fired(), QStringList());
}

TEST(AnimationPanel, WithoutATargetOnlyTheOperationButtonsAreDisabled) {
    AnimationPanel panel;
    panel.target->setCurrentIndex(panel.target->findData(QStringLiteral("group")));
    // The final false is what marks the target as absent.
    panel.set_state({}, QStringLiteral("Linear"), false, 0, true, std::nullopt, false);
    EXPECT_EQ(panel.key_status->text(), "No active group. Create or select a layer group first.");
    for (QPushButton* button : operation_buttons(panel)) EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    for (QWidget* usable : std::vector<QWidget*>{panel.previous_key, panel.next_key, panel.reset_values,
                                                 panel.interpolation, panel.position_x, panel.opacity,
                                                 panel.loop_mode, panel.bake_step}) {
        EXPECT_TRUE(usable->isEnabled()) << usable->objectName().toStdString();
    }
    // A target turning up again must re-enable the same buttons.
    panel.set_state({}, QStringLiteral("Linear"), false, 0, true, std::nullopt, true);
    for (QPushButton* button : operation_buttons(panel)) EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
}

TEST(AnimationPanel, AnUnknownInterpolationShowsEaseInOut) {
    AnimationPanel panel;
    // Ease In Out is also the starting choice, so the panel is first moved to Hold to prove that
    // the unknown name causes the fallback.
    panel.set_state({}, QStringLiteral("Hold"), false, 0, true);
    ASSERT_EQ(panel.interpolation->currentText(), "Hold");
    panel.set_state({}, QStringLiteral("Wobbly"), false, 0, true);
    EXPECT_EQ(panel.interpolation->currentText(), "Ease In Out");
}

TEST(AnimationPanel, ButtonsReportTheirRequestsWithTheirArguments) {
    AnimationPanel panel;
    panel.loop_mode->setCurrentIndex(1);
    panel.bake_step->setValue(6);
    panel.inbetween_ratio->setCurrentIndex(panel.inbetween_ratio->findText(QStringLiteral("1/3")));
    QStringList heard;
    // The returned handler copies the name pointer, since the parameter is gone by the time a
    // signal fires, and refers to the shared list, which outlives the clicks.
    auto note = [&](const char* name) { return [&heard, name] { heard << QString::fromLatin1(name); }; };
    QObject::connect(&panel, &AnimationPanel::key_requested, note("key"));
    QObject::connect(&panel, &AnimationPanel::delete_requested, note("delete"));
    QObject::connect(&panel, &AnimationPanel::previous_requested, note("previous"));
    QObject::connect(&panel, &AnimationPanel::next_requested, note("next"));
    QObject::connect(&panel, &AnimationPanel::reset_requested, note("reset"));
    QObject::connect(&panel, &AnimationPanel::tween_requested, note("tween"));
    QObject::connect(&panel, &AnimationPanel::break_loop_requested, note("break"));
    QObject::connect(&panel, &AnimationPanel::copy_requested, note("copy"));
    QObject::connect(&panel, &AnimationPanel::paste_requested, note("paste"));
    QObject::connect(&panel, &AnimationPanel::reverse_requested, note("reverse"));
    QObject::connect(&panel, &AnimationPanel::loop_requested, [&](const QString& mode) { heard << QStringLiteral("loop ") + mode; });
    QObject::connect(&panel, &AnimationPanel::bake_requested,
                     [&](int step) { heard << QStringLiteral("bake %1").arg(step); });
    // One third has no exact decimal form, so it is compared at four places as 0.3333.
    QObject::connect(&panel, &AnimationPanel::inbetween_requested,
                     [&](double ratio) { heard << QStringLiteral("inbetween %1").arg(ratio, 0, 'f', 4); });
    QObject::connect(&panel, &AnimationPanel::mirror_requested, [&](const QString& axis) { heard << QStringLiteral("mirror ") + axis; });
    // The click order matches the expected list below, so a button wired to the wrong signal shows
    // up at its own position.
    for (QPushButton* button :
         {panel.set_key, panel.delete_key, panel.previous_key, panel.next_key, panel.reset_values, panel.create_tween,
          panel.create_loop, panel.break_loop, panel.copy_key, panel.paste_key, panel.reverse_keys, panel.bake_tween,
          panel.create_inbetween, panel.mirror_x, panel.mirror_y}) {
        button->click();
    }
    EXPECT_EQ(heard, (QStringList{"key", "delete", "previous", "next", "reset", "tween", "loop Ping Pong", "break",
                                  "copy", "paste", "reverse", "bake 6", "inbetween 0.3333", "mirror x", "mirror y"}));
}

TEST(AnimationPanel, UserChoicesReportEnglishSourceTexts) {
    AnimationPanel panel;
    // Translated before the handlers are connected, so the choices below are made while the panel
    // is in French.
    apply_language(&panel, QStringLiteral("fr"));
    QStringList modes;
    QObject::connect(&panel, &AnimationPanel::interpolation_changed, [&](const QString& mode) { modes << mode; });
    QSignalSpy camera(&panel, &AnimationPanel::camera_enabled_changed);
    // Chosen by position because the visible text may be translated; index 1 is Linear.
    panel.interpolation->setCurrentIndex(1);
    panel.camera_enabled->setChecked(false);
    // The handlers are still connected here, so the single entry and single count below also show
    // that changing the language is not reported as a user choice.
    apply_language(&panel, QStringLiteral("en"));
    EXPECT_EQ(modes, QStringList{QStringLiteral("Linear")});
    // Stops the test if nothing was recorded, as the next line reads the first entry.
    ASSERT_EQ(camera.count(), 1);
    EXPECT_FALSE(camera.at(0).at(0).toBool());
}

}  // namespace
}  // namespace ov::test

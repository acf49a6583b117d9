#pragma once
// A never-shown workspace window over a small scene for the transform-key
// commands: the panel driven by its own controls, keys written straight into
// the tracks, and a fingerprint that also covers every track's easing.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <memory>

#include "core/timeline/timeline_engine.h"
#include "support/canvas_helpers.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/animation_panel.h"
#include "ui/main_window/history_fixture.h"

namespace ov::test {

class AnimationWindowTest : public HistoryWindowTest {
public:
    void SetUp() override {
        HistoryWindowTest::SetUp();
        auto fake = std::make_unique<FakeDialogSeam>();
        seam = fake.get();
        w().set_dialog_seam(std::move(fake));
        fresh_scene();
    }

    // A new small scene whose every track starts at the timeline's first
    // frame, as the project keeps them after any range change or undo.
    void fresh_scene() {
        w()._replace_project(std::make_unique<RasterProject>(192, 128));
        scene()._normalize_animation_tracks();
        w().undo_stack.clear();
    }

    AnimationPanel& panel() { return *w().animation_panel; }

    // Chooses the Animate entry whose data is `name`, as the user would.
    void choose_target(const QString& name) {
        panel().target->setCurrentIndex(panel().target->findData(name));
    }
    // Types values into the six fields without finishing the edit.
    void type_values(double x, double y, double scale_x_percent, double scale_y_percent, double rotation,
                     double opacity_percent) {
        panel().position_x->setValue(x);
        panel().position_y->setValue(y);
        panel().scale_x->setValue(scale_x_percent);
        panel().scale_y->setValue(scale_y_percent);
        panel().rotation->setValue(rotation);
        panel().opacity->setValue(opacity_percent);
    }
    // Applies at once, as the user's choice does.
    void choose_interpolation(const QString& mode) {
        panel().interpolation->setCurrentIndex(panel().interpolation->findText(mode));
    }
    // Only shows the easing, for the commands that read it from the panel.
    void show_interpolation(const QString& mode) {
        const QSignalBlocker blocker(panel().interpolation);
        panel().interpolation->setCurrentIndex(panel().interpolation->findText(mode));
    }
    void go_to(int frame) { w().timeline_engine->set_frame(frame); }

    // A group holding the active layer, made the active group.
    QString make_active_group() {
        const QString id = scene().create_group(QStringLiteral("Rig"));
        scene().assign_layers_to_group({scene().active_layer_id}, id);
        scene().active_group_id = id;
        return id;
    }
    QString layer_id() { return scene().active_layer_id; }

    // Whole scene plus the easing maps and the camera switch.
    QString animation_fingerprint() {
        QString out = fingerprint();
        for (const auto* easing : {&scene().layer_interpolation, &scene().group_interpolation}) {
            for (const auto& [id, mode] : *easing) out += QStringLiteral("easing %1 %2\n").arg(id, mode);
        }
        out += QStringLiteral("camera enabled %1\n").arg(scene().camera_enabled);
        return out;
    }

    // Undo gives back `before` and redo `after`, each in one step.
    void expect_undo_redo(const QString& before, const QString& after) {
        w()._undo();
        EXPECT_EQ(animation_fingerprint(), before) << "after undo";
        w()._redo();
        EXPECT_EQ(animation_fingerprint(), after) << "after redo";
    }

    const AnimationStep* last_animation_step() {
        if (w().undo_stack.empty()) return nullptr;
        return std::get_if<AnimationStep>(&w().undo_stack.back().step);
    }
    QString last_label() {
        if (w().undo_stack.empty()) return QString();
        return w().undo_stack.back().label.value_or(QString());
    }

    FakeDialogSeam* seam = nullptr;
};

}  // namespace ov::test

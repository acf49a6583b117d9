// Brush, fill and guide options: applied to the canvas, saved as received,
// the Tools tab brought in line silently; custom stamps and grains with the
// program's own grain copy; guide editing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>

#include "core/brushes/brush_engine.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/main_window/tools_fixture.h"

namespace ov::test {
namespace {

// Feeds option values to a live window, by emitting Brush Studio signals, moving Tools tab
// controls or calling the window's own handlers, and then compares what each destination received.
// An out-of-range number ends up in two forms: the limited one on the canvas and in the controls,
// the raw one in the settings. The import tests queue file names on the dialog seam first, since
// the window asks for a file while the import runs. Files go under the fixture's temporary
// folders, and the grain tests also look at the program's data folder on disk.
class ToolsOptions : public ToolsTest {
protected:
    // Opens the window before each test body, because warnings() and the tests that queue file
    // names dereference seam, which is null until open() installs the fake.
    void SetUp() override { open(); }

    // A grey grain with structure, so the brush accepts it as a texture.
    QString write_grain(const QString& name, int period) {
        // RGB32 carries no transparency, so the pattern lies in the grey levels alone.
        QImage image(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Draws a checkerboard whose squares are `period` pixels wide. With period 4,
                // pixel (0,0) gives 0 and is light (200), (4,0) gives 1 and is dark (40), and
                // (4,4) gives 2 and is light again. The period must not be zero, and different
                // periods give different images, which the overwrite test relies on.
                const int v = ((x / period + y / period) % 2) ? 40 : 200;
                image.setPixel(x, y, qRgb(v, v, v));
            }
        const QString path = QDir(folders.path()).filePath(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a path.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Writes plain text under an image name, so the file exists and opens but cannot be decoded.
    // The text reaches the disk when `file` is destroyed on return.
    QString write_junk(const QString& name) {
        const QString path = QDir(folders.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        return path;
    }
    // Works out the copy's location from the platform's data folder instead of asking the window,
    // so the tests can check where the window really wrote it.
    static QString grain_copy_path() {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(QStringLiteral("brush_textures/custom_grain.png"));
    }
    // A file that cannot be opened gives the same empty result as an empty file, so check that the
    // file exists before comparing contents.
    static QByteArray bytes_of(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The fake keeps its requests for the whole test, so an expected size counts the messages
    // since the window was opened, not since the last action.
    std::vector<DialogRequest> warnings() { return seam->of_kind(QStringLiteral("message")); }
    FloatingBrushPanel& studio() { return *open().floating_brush_panel; }
};

// The length is a percentage: 10 would be a scale of 0.10, is raised to the lower limit of 0.25,
// and therefore shows as 25. The settings still keep 10.
TEST_F(ToolsOptions, StudioTaperLengthIsClampedAppliedSavedAsReceivedShownInRange) {
    Q_EMIT studio().stroke_taper_requested(true, false, 10, 115);
    EXPECT_DOUBLE_EQ(canvas().brush.taper_length_scale(), 0.25);
    EXPECT_EQ(stored(QStringLiteral("creative/taperLength")).toInt(), 10);
    EXPECT_EQ(panel().taper_length->value(), 25);
    EXPECT_TRUE(panel().start_taper_check->isChecked());
    EXPECT_TRUE(stored(QStringLiteral("creative/startTaper")).toBool());
    EXPECT_EQ(stored(QStringLiteral("creative/pressureSensitivity")).toInt(), 115);
}

TEST_F(ToolsOptions, PressureOptionsSavedAsReceivedAndMirroredSilently) {
    // The spy is attached before the signal goes out. If mirroring made the panel send its own
    // request, the limited 2.5 and the rounded 12 could replace the stored 5.0 and 0.125.
    QSignalSpy sent(&panel(), &PropertiesPanel::pressure_requested);
    Q_EMIT studio().pressure_requested(5.0, 0.125, false);
    EXPECT_DOUBLE_EQ(canvas().brush.pressure_curve(), 2.5);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/pressureCurve")).toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/pressureSmoothing")).toDouble(), 0.125);
    EXPECT_FALSE(stored(QStringLiteral("creative/tiltEnabled")).toBool());
    EXPECT_DOUBLE_EQ(panel().pressure_curve->value(), 2.5);
    // 0.125 is exact in binary, so 12.5 is a true tie; rounding halves upwards would show 13.
    EXPECT_EQ(panel().pressure_smoothing->value(), 12);  // 12.5 rounds to even
    EXPECT_FALSE(panel().tilt_check->isChecked());
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(ToolsOptions, PressureDynamicsFromStudioBeyondTheToolsTabRange) {
    // 100 lies above the size limit and 40 inside the opacity range, so the first becomes 0.95 on
    // the brush and 95 in the tab, while the second passes through as 0.40 and 40.
    Q_EMIT studio().pressure_dynamics_requested(false, true, 100, 40);
    EXPECT_FALSE(canvas().brush.size_pressure_enabled());
    EXPECT_DOUBLE_EQ(canvas().brush.minimum_size_ratio(), 0.95);
    EXPECT_DOUBLE_EQ(canvas().brush.minimum_opacity_ratio(), 0.40);
    EXPECT_EQ(stored(QStringLiteral("creative/minimumPressureSize")).toInt(), 100);
    EXPECT_EQ(panel().minimum_pressure_size->value(), 95);
    EXPECT_EQ(panel().minimum_pressure_opacity->value(), 40);
    EXPECT_FALSE(panel().size_pressure_check->isChecked());
}

TEST_F(ToolsOptions, BrushOpacityAndStampRecolour) {
    // Zero opacity is raised to 0.01 on the brush, which the tab shows as 1 percent. The stored 0
    // is kept, and a later restore limits it in the same way.
    Q_EMIT studio().brush_opacity_requested(0);
    EXPECT_DOUBLE_EQ(canvas().brush.brush_opacity(), 0.01);
    EXPECT_EQ(stored(QStringLiteral("creative/brushOpacity")).toInt(), 0);
    EXPECT_EQ(panel().brush_opacity->value(), 1);

    Q_EMIT studio().stamp_recolor_requested(true);
    EXPECT_TRUE(canvas().brush.stamp_recolor_enabled());
    EXPECT_TRUE(stored(QStringLiteral("creative/recolorStampWithBrushColor")).toBool());
    EXPECT_EQ(status(), QStringLiteral("Stamp recolour mode enabled"));
    // Switching off has a status text of its own, so both directions are checked.
    Q_EMIT studio().stamp_recolor_requested(false);
    EXPECT_EQ(status(), QStringLiteral("Stamp recolour mode disabled; source colours preserved"));
}

TEST_F(ToolsOptions, BrushDynamicsSavedWithoutMovingTheToolsTab) {
    // Taken before the signal, because the check is that the control stays put, whatever its
    // starting value. A mirrored flow of 0.5 would have moved it to 50.
    const int flow_before = panel().brush_flow->value();
    // Only the spacing is out of range here: 5.0 is limited to 4.0 on the brush but stored as 5.0.
    Q_EMIT studio().dynamics_requested(0.5, 5.0, 0.25, 0.75, 45.0, false);
    const BrushEngine& brush = canvas().brush;
    EXPECT_DOUBLE_EQ(brush.flow(), 0.5);
    EXPECT_DOUBLE_EQ(brush.spacing_multiplier(), 4.0);
    EXPECT_DOUBLE_EQ(brush.scatter(), 0.75);
    EXPECT_FALSE(brush.follow_stroke_rotation());
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/spacing")).toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/rotation")).toDouble(), 45.0);
    EXPECT_FALSE(stored(QStringLiteral("creative/followStrokeRotation")).toBool());
    EXPECT_EQ(panel().brush_flow->value(), flow_before);
}

TEST_F(ToolsOptions, AdvancedDynamicsFillMissingValuesWithDefaults) {
    // Just two fields are set. The others stay missing, and the window has to supply their
    // defaults before it applies or saves anything.
    AdvancedDynamicsOptions partial;
    partial.size_jitter = 0.4;
    // Above the limit on purpose: the brush gets 4.0 and the settings keep 9.0.
    partial.texture_scale = 9.0;
    Q_EMIT studio().advanced_dynamics_requested(partial);
    const BrushEngine& brush = canvas().brush;
    EXPECT_DOUBLE_EQ(brush.size_jitter(), 0.4);
    EXPECT_DOUBLE_EQ(brush.tilt_influence(), 0.28);
    EXPECT_EQ(brush.texture_override(), QString());
    EXPECT_DOUBLE_EQ(brush.texture_scale(), 4.0);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/textureScale")).toDouble(), 9.0);
    // The filled-in defaults are saved as well as applied, so a partial request still leaves
    // values in the store for the fields it did not set.
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/tiltInfluence")).toDouble(), 0.28);
    EXPECT_EQ(stored(QStringLiteral("creative/textureOverride")).toString(), QString());
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/textureRotation")).toDouble(), 0.0);
}

TEST_F(ToolsOptions, FillOptionsFromTheToolsTabReachCanvasStoreAndHeader) {
    // A fresh store starts with gap 0, so 5 is a real change; setting a Qt control to the value it
    // already has sends no signal.
    panel().colordrop_gap->setValue(5);  // the panel sends all six values
    EXPECT_EQ(canvas().colordrop_gap_close, 5);
    EXPECT_EQ(stored(QStringLiteral("creative/colorDropGap")).toInt(), 5);
    // The threshold was not touched, yet its default of 18 is stored, because one moved control
    // saves the whole group.
    EXPECT_EQ(stored(QStringLiteral("creative/colorDropThreshold")).toInt(), 18);
    // Calls the handler directly with values to be corrected: threshold 140 becomes 100 and the
    // unknown reference becomes "all" on the canvas, while the store keeps both as given.
    open()._colordrop_options_changed(140, 2, true, QStringLiteral("elsewhere"), 3, 4);
    EXPECT_EQ(canvas().colordrop_threshold, 100);
    EXPECT_EQ(canvas().colordrop_reference_mode, QStringLiteral("all"));
    EXPECT_EQ(stored(QStringLiteral("creative/colorDropThreshold")).toInt(), 140);
    EXPECT_EQ(stored(QStringLiteral("creative/colorDropReference")).toString(), QStringLiteral("elsewhere"));
    // The header control may be absent, and then there is nothing to compare. When present it must
    // sit at its own upper end for a threshold of 140.
    if (open().header_tolerance_spin) {
        EXPECT_EQ(open().header_tolerance_spin->value(), open().header_tolerance_spin->maximum());
    }
}

// ---- Guides --------------------------------------------------------------------

TEST_F(ToolsOptions, GuideOffFromTheToolsTabLeavesGuideEditingOnly) {
    // Guide editing is the one tool that cannot go on without a guide, so switching the guide off
    // from here has to fall back to drawing.
    open()._edit_guides();
    ASSERT_EQ(canvas().tool_mode(), QStringLiteral("guide_edit"));
    panel().guides_enabled_check->setChecked(false);
    EXPECT_FALSE(canvas().guides_enabled);
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("draw"));

    // The second half starts from another tool, which switching the guide off must leave active.
    open()._select_family(QStringLiteral("Fill"));
    // The box is already off at this point, so it is switched on first; otherwise unchecking it
    // would send no signal and the next check would prove nothing.
    panel().guides_enabled_check->setChecked(true);
    panel().guides_enabled_check->setChecked(false);
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("fill"));
    EXPECT_FALSE(stored(QStringLiteral("creative/perspectiveGuides")).toBool());
}

TEST_F(ToolsOptions, GuideModeSavedAsReceived) {
    // Mode 7 becomes 3 on the canvas but is stored as 7, so loading has to limit it again, as the
    // restore tests check.
    open()._guide_options_changed(true, 7, false);
    EXPECT_EQ(canvas().guide_mode, 3);
    EXPECT_EQ(stored(QStringLiteral("creative/guideMode")).toInt(), 7);
}

TEST_F(ToolsOptions, EditingTheGuideSwitchesItOnAndSaves) {
    // The guide is off in a fresh store, so this one call has to enable it, tick the box, enter
    // the editing tool and save the options, including the untouched mode 2.
    open()._edit_guides();
    EXPECT_TRUE(canvas().guides_enabled);
    EXPECT_TRUE(panel().guides_enabled_check->isChecked());
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("guide_edit"));
    EXPECT_TRUE(stored(QStringLiteral("creative/perspectiveGuides")).toBool());
    EXPECT_EQ(stored(QStringLiteral("creative/guideMode")).toInt(), 2);
    EXPECT_EQ(status(), QStringLiteral("Drag yellow/magenta vanishing points, or drag elsewhere to move the horizon."));
}

TEST_F(ToolsOptions, EditingAGuideAlreadyOnSavesNothing) {
    // Switching the guide on here saves the guide options, which is why the keys are removed again
    // below.
    panel().guides_enabled_check->setChecked(true);
    ASSERT_TRUE(canvas().guides_enabled);
    // With the keys gone, finding one of them afterwards can only mean that a later step wrote it.
    for (const char* key : {"creative/perspectiveGuides", "creative/guideMode", "creative/crossRulers"})
        open().settings->remove(QString::fromLatin1(key));
    open()._edit_guides();
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("guide_edit"));
    // Streaming the key names the culprit when a check inside the loop fails.
    for (const char* key : {"creative/perspectiveGuides", "creative/guideMode", "creative/crossRulers"})
        EXPECT_FALSE(open().settings->contains(QString::fromLatin1(key))) << key;
}

TEST_F(ToolsOptions, GradientTakesTheSecondaryColourWhenActivated) {
    open().secondary_color = QColor(QStringLiteral("#00FF00"));
    // Activating the tool is what copies the window's secondary colour to the canvas.
    open()._gradient_tool_requested(QStringLiteral("Radial Gradient"));
    EXPECT_EQ(canvas().gradient_secondary_color, QColor(QStringLiteral("#00FF00")));
    // A later change reaches the canvas only at the next activation.
    open().secondary_color = QColor(QStringLiteral("#0000FF"));
    // Assigning the field alone sends nothing, so the canvas still holds green until the next
    // request below.
    EXPECT_EQ(canvas().gradient_secondary_color, QColor(QStringLiteral("#00FF00")));
    open()._gradient_tool_requested(QStringLiteral("Linear Gradient"));
    EXPECT_EQ(canvas().gradient_secondary_color, QColor(QStringLiteral("#0000FF")));
    EXPECT_EQ(canvas().gradient_style, QStringLiteral("linear"));
}

// ---- Custom stamp ------------------------------------------------------------------

TEST_F(ToolsOptions, StampImportBypassesTheRememberedPresets) {
    // Gives the Brush family a remembered preset that differs from "Custom Stamp", so that the
    // last check can tell whether the import replaced it.
    open()._set_preset(QStringLiteral("Studio Eraser"));
    const QString stamp = write_grain(QStringLiteral("stamp.png"), 8);
    // The answer must be queued before the import starts. Each dialog uses up one name, and an
    // empty queue acts as a cancelled dialog.
    seam->file_names.push_back(stamp);
    open()._import_custom_stamp();
    const auto asked = seam->of_kind(QStringLiteral("open_file"));
    // ASSERT, because the lines below index the first request.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Import Custom Stamp"));
    EXPECT_EQ(asked[0].dir, QString());
    EXPECT_EQ(asked[0].filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Custom Stamp"));
    EXPECT_FALSE(canvas().brush.custom_stamp().isNull());
    // The stamp setting holds the artist's own file path; unlike the grain, no program copy takes
    // its place.
    EXPECT_EQ(stored(QStringLiteral("creative/customStampPath")).toString(), stamp);
    EXPECT_EQ(status(), QStringLiteral("Custom stamp loaded. Adjust spacing, scatter, and rotation in Brush Studio."));
    EXPECT_EQ(*open().last_preset.find(QStringLiteral("Brush")), QStringLiteral("Studio Eraser"));
}

TEST_F(ToolsOptions, UnreadableStampWarnsAndSavesNothing) {
    seam->file_names.push_back(write_junk(QStringLiteral("bad.png")));
    open()._import_custom_stamp();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0].title, QStringLiteral("Custom Stamp"));
    EXPECT_EQ(warnings()[0].text, QStringLiteral("The selected image could not be loaded."));
    EXPECT_EQ(warnings()[0].icon, QMessageBox::Warning);
    // The key must be absent altogether, so the next start does not try to load the bad file.
    EXPECT_FALSE(open().settings->contains(QStringLiteral("creative/customStampPath")));
    // A cancelled dialog asks nothing more.
    open()._import_custom_stamp();
    // Still the one warning from before: cancelling is not treated as a failed load.
    EXPECT_EQ(warnings().size(), 1u);
}

// ---- Custom grain -------------------------------------------------------------------

TEST_F(ToolsOptions, GrainImportKeepsANormalisedCopyAndASecondImportOverwritesIt) {
    // Period 4 here and 16 for the second import, so the two normalised copies must differ in
    // their bytes.
    const QString first = write_grain(QStringLiteral("first.png"), 4);
    seam->file_names.push_back(first);
    open()._import_custom_texture();
    const auto asked = seam->of_kind(QStringLiteral("open_file"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Import Custom Brush Grain"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
    EXPECT_TRUE(warnings().empty());

    const QString copy = grain_copy_path();
    ASSERT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(stored(QStringLiteral("creative/customTexturePath")).toString(), copy);
    EXPECT_EQ(stored(QStringLiteral("creative/textureOverride")).toString(), QStringLiteral("custom"));
    EXPECT_EQ(canvas().brush.custom_texture_path(), copy);
    EXPECT_EQ(canvas().brush.texture_override(), QStringLiteral("custom"));
    // The saved copy is compared with the texture the brush uses, not with the imported file,
    // since normalising may change the size.
    EXPECT_EQ(QImage(copy).size(), canvas().brush.custom_texture().size());
    EXPECT_EQ(studio().custom_texture_label->text(), QStringLiteral("Custom grain: custom_grain.png"));
    EXPECT_EQ(status(), QStringLiteral("Custom brush grain loaded and applied to compatible pencil and brush presets"));
    // Brush Studio re-sent the brush's own advanced values.
    EXPECT_DOUBLE_EQ(canvas().brush.tilt_influence(), 0.28);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/textureStrength")).toDouble(), canvas().brush.texture_strength());
    // Kept in memory because the second import writes to the same path.
    const QByteArray first_copy = bytes_of(copy);

    seam->file_names.push_back(write_grain(QStringLiteral("second.png"), 16));
    open()._import_custom_texture();
    // The path does not change between imports, so only the contents can show that the copy was
    // replaced.
    EXPECT_NE(bytes_of(copy), first_copy);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(stored(QStringLiteral("creative/customTexturePath")).toString(), copy);
}

TEST_F(ToolsOptions, RemovingTheGrainDeletesOnlyTheProgramsCopy) {
    const QString artist_file = write_grain(QStringLiteral("grain.png"), 4);
    seam->file_names.push_back(artist_file);
    open()._import_custom_texture();
    // Without a copy on disk at this point, the check that it is gone later would pass for no
    // reason.
    ASSERT_TRUE(QFileInfo(grain_copy_path()).isFile());
    open()._clear_custom_texture();
    EXPECT_FALSE(QFileInfo::exists(grain_copy_path()));
    EXPECT_TRUE(QFileInfo::exists(artist_file));
    EXPECT_FALSE(open().settings->contains(QStringLiteral("creative/customTexturePath")));
    EXPECT_EQ(stored(QStringLiteral("creative/textureOverride")).toString(), QString());
    EXPECT_EQ(canvas().brush.texture_override(), QString());
    EXPECT_TRUE(canvas().brush.custom_texture().isNull());
    EXPECT_EQ(studio().custom_texture_label->text(), QStringLiteral("No custom grain texture loaded"));
    EXPECT_EQ(status(), QStringLiteral("Custom brush grain removed"));
}

TEST_F(ToolsOptions, RemovingTheGrainAfterAFailedCopyLeavesTheArtistsFile) {
    // A file where the grain folder belongs: the copy cannot be written.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The data folder may not exist yet, and the blocking file needs a parent folder.
    ASSERT_TRUE(QDir().mkpath(data));
    {
        // A plain file with the folder's name keeps the folder from being created. The inner scope
        // closes it before the import runs.
        QFile blocker(QDir(data).filePath(QStringLiteral("brush_textures")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString artist_file = write_grain(QStringLiteral("grain.png"), 4);
    seam->file_names.push_back(artist_file);
    open()._import_custom_texture();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0].title, QStringLiteral("Custom Grain"));
    EXPECT_EQ(warnings()[0].text,
              QStringLiteral("The texture loaded for this session, but its normalized copy could not be saved."));
    // With no copy to point at, the setting falls back to the artist's file. This makes the
    // removal below risky: deleting whatever the setting names would destroy the artist's work.
    EXPECT_EQ(stored(QStringLiteral("creative/customTexturePath")).toString(), artist_file);
    EXPECT_EQ(canvas().brush.custom_texture_path(), artist_file);
    EXPECT_EQ(canvas().brush.texture_override(), QStringLiteral("custom"));

    open()._clear_custom_texture();
    // Removal forgets the path but must delete a file only if it is the program's own copy.
    EXPECT_TRUE(QFileInfo(artist_file).isFile());
    EXPECT_FALSE(open().settings->contains(QStringLiteral("creative/customTexturePath")));
}

TEST_F(ToolsOptions, UnreadableGrainWarnsAndKeepsThePreviousGrain) {
    seam->file_names.push_back(write_grain(QStringLiteral("good.png"), 4));
    open()._import_custom_texture();
    // Remembered so that the failed import can be shown to leave the setting as it was.
    const QString before = stored(QStringLiteral("creative/customTexturePath")).toString();
    seam->file_names.push_back(write_junk(QStringLiteral("junk.png")));
    open()._import_custom_texture();
    // One warning in total also shows that the good import before it raised none.
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0].title, QStringLiteral("Custom Grain"));
    EXPECT_EQ(warnings()[0].text, QStringLiteral("The selected texture could not be normalized and loaded."));
    EXPECT_EQ(stored(QStringLiteral("creative/customTexturePath")).toString(), before);
    EXPECT_FALSE(canvas().brush.custom_texture().isNull());
}

}  // namespace
}  // namespace ov::test

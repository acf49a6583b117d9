// Restore of the saved tool settings from raw stores: the defaults of a
// fresh store, the one-time migrations, stored zeros, clamps, values that do
// not convert, and the custom grain and stamp.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "core/brushes/brush_engine.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/main_window/tools_fixture.h"

namespace ov::test {
namespace {

// Writes a raw settings store, lets the window load it while it is being built, and reads the
// result from the brush, the canvas, the controls and the store. The window is created by the
// first call to brush(), canvas(), panel(), stored() or open(), so a test must write its store
// before using any of them. A test that needs a second start destroys the window and clears seam,
// and the next such call then builds a new window with a new fake.
class ToolsRestore : public ToolsTest {
protected:
    // Writes the store with these lines in its "creative" group.
    void store_creative(const QByteArray& lines) { folders.write_settings("[creative]\n" + lines); }
    // Builds the window on first use, so calling this before store_creative() would load the
    // settings too early.
    const BrushEngine& brush() { return canvas().brush; }
    // Makes a small checkerboard of 4-pixel squares that serves as a grain or as a stamp, since
    // both need an image that can be decoded.
    QString grain_file(const QString& name) {
        QImage image(32, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                image.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(30, 30, 30) : qRgb(220, 220, 220));
        const QString path = QDir(folders.path()).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

TEST_F(ToolsRestore, FreshStoreGivesTheDefaultsAndWritesBothMarkers) {
    // No store is written first, so this call builds the window on empty settings and every value
    // below is a default.
    const PropertiesPanel& p = panel();
    const RasterCanvas& c = canvas();
    EXPECT_EQ(c.color(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(brush().pressure_curve(), 1.0);
    // The brush works with fractions and the controls with whole percentages, so 0.18 must appear
    // as 18. The pairs below follow the same pattern.
    EXPECT_DOUBLE_EQ(brush().pressure_smoothing(), 0.18);
    EXPECT_EQ(p.pressure_smoothing->value(), 18);
    EXPECT_TRUE(brush().tilt_enabled());
    EXPECT_TRUE(brush().size_pressure_enabled());
    EXPECT_TRUE(brush().opacity_pressure_enabled());
    EXPECT_DOUBLE_EQ(brush().minimum_size_ratio(), 0.02);
    EXPECT_EQ(p.minimum_pressure_size->value(), 2);
    EXPECT_DOUBLE_EQ(brush().minimum_opacity_ratio(), 0.05);
    EXPECT_DOUBLE_EQ(brush().brush_opacity(), 1.0);
    EXPECT_EQ(p.brush_opacity->value(), 100);
    EXPECT_FALSE(brush().start_taper_enabled());
    EXPECT_FALSE(brush().end_taper_enabled());
    EXPECT_DOUBLE_EQ(brush().taper_length_scale(), 1.0);
    EXPECT_DOUBLE_EQ(brush().pressure_sensitivity(), 1.15);
    EXPECT_EQ(p.pressure_sensitivity->value(), 115);
    EXPECT_DOUBLE_EQ(brush().flow(), 1.0);
    EXPECT_DOUBLE_EQ(brush().spacing_multiplier(), 1.0);
    EXPECT_DOUBLE_EQ(brush().streamline(), 0.55);
    EXPECT_EQ(p.brush_streamline->value(), 55);
    EXPECT_DOUBLE_EQ(brush().scatter(), 0.0);
    EXPECT_DOUBLE_EQ(brush().rotation_jitter(), 0.0);
    EXPECT_TRUE(brush().follow_stroke_rotation());
    EXPECT_DOUBLE_EQ(brush().tilt_influence(), 0.28);
    EXPECT_EQ(brush().texture_override(), QString());
    EXPECT_FALSE(c.guides_enabled);
    EXPECT_FALSE(c.rulers_enabled);
    EXPECT_EQ(c.guide_mode, 2);
    EXPECT_EQ(p.guide_mode_combo->currentText(), QStringLiteral("2 Point"));
    EXPECT_EQ(c.colordrop_threshold, 18);
    EXPECT_EQ(p.colordrop_threshold_label->text(), QStringLiteral("18%"));
    EXPECT_EQ(c.colordrop_gap_close, 0);
    EXPECT_TRUE(c.colordrop_contiguous);
    EXPECT_EQ(c.colordrop_reference_mode, QStringLiteral("all"));
    EXPECT_EQ(c.colordrop_expand, 1);
    EXPECT_EQ(c.colordrop_feather, 0);

    // The markers record that the one-time resets have been done. A later start that finds them
    // keeps the artist's own taper and scatter values.
    EXPECT_TRUE(stored(QStringLiteral("creative/thinStrokeDefaultsOffV3280")).toBool());
    EXPECT_TRUE(stored(QStringLiteral("creative/scatterDefaultZeroV3283")).toBool());
    EXPECT_FALSE(stored(QStringLiteral("creative/startTaper")).toBool());
    EXPECT_FALSE(stored(QStringLiteral("creative/endTaper")).toBool());
    // A missing key also reads as 0.0, so only contains() proves that the zero was really written.
    EXPECT_TRUE(open().settings->contains(QStringLiteral("creative/scatter")));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/scatter")).toDouble(), 0.0);
    // Nothing else of the tool settings is written back.
    EXPECT_FALSE(open().settings->contains(QStringLiteral("creative/pressureCurve")));
    // Defaults are applied without being stored, so a missing key keeps meaning that the artist
    // has not chosen a value.
    EXPECT_FALSE(open().settings->contains(QStringLiteral("creative/textureOverride")));
}

TEST_F(ToolsRestore, TaperWithoutItsMarkerIsResetOnceThenHonoured) {
    // Both tapers are on but the marker is missing, so the values count as old defaults and are
    // switched off, in the store as well as on the brush.
    store_creative("startTaper=true\nendTaper=true\n");
    EXPECT_FALSE(brush().start_taper_enabled());
    EXPECT_FALSE(panel().start_taper_check->isChecked());
    EXPECT_FALSE(stored(QStringLiteral("creative/startTaper")).toBool());
    EXPECT_FALSE(stored(QStringLiteral("creative/endTaper")).toBool());
    EXPECT_TRUE(stored(QStringLiteral("creative/thinStrokeDefaultsOffV3280")).toBool());

    // The artist switches the taper on; the next window keeps it.
    open()._stroke_taper_changed(true, false, 100, 115);
    // Destroying the window also destroys the fake it owns, which leaves seam dangling.
    _window.reset();
    // open() installs a fake only while this is null, so without the reset the new window would
    // have none.
    seam = nullptr;
    // This call builds the second window on the same store. The marker is now there, so the start
    // taper is kept.
    EXPECT_TRUE(brush().start_taper_enabled());
    EXPECT_TRUE(panel().start_taper_check->isChecked());
    EXPECT_FALSE(brush().end_taper_enabled());
}

TEST_F(ToolsRestore, ScatterWithoutItsMarkerIsResetOnceThenHonoured) {
    // The same rule as for the taper: without its marker, 0.5 is replaced by 0.0 and the zero is
    // saved.
    store_creative("scatter=0.5\n");
    EXPECT_DOUBLE_EQ(brush().scatter(), 0.0);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("creative/scatter")).toDouble(), 0.0);
    // The old window has to go before the store is rewritten, because the accessors would
    // otherwise keep returning it with the values it has already loaded.
    _window.reset();
    seam = nullptr;
    // The first start overwrote the 0.5, so it is put back, this time with the marker that makes
    // it count.
    store_creative("scatter=0.5\nscatterDefaultZeroV3283=true\n");
    EXPECT_DOUBLE_EQ(brush().scatter(), 0.5);
    EXPECT_EQ(panel().brush_scatter->value(), 50);
}

TEST_F(ToolsRestore, StoredZerosStayZero) {
    // Each of these has a default other than zero (2 percent, 0.55, 18 and 100 percent), so
    // treating a stored zero as missing would show up at once.
    store_creative("minimumPressureSize=0\nstreamline=0.0\ncolorDropThreshold=0\nbrushOpacity=0\n");
    EXPECT_DOUBLE_EQ(brush().minimum_size_ratio(), 0.0);
    EXPECT_EQ(panel().minimum_pressure_size->value(), 0);
    EXPECT_DOUBLE_EQ(brush().streamline(), 0.0);
    EXPECT_EQ(panel().brush_streamline->value(), 0);
    EXPECT_EQ(canvas().colordrop_threshold, 0);
    EXPECT_EQ(panel().colordrop_threshold->value(), 0);
    EXPECT_EQ(panel().colordrop_threshold_label->text(), QStringLiteral("0%"));
    // A stored zero opacity is read as zero and clamped by the brush.
    EXPECT_DOUBLE_EQ(brush().brush_opacity(), 0.01);
}

TEST_F(ToolsRestore, GuideModeAndFillValuesAreClamped) {
    // Each value lies outside its range: mode 7 becomes 3, gap 20 becomes 8, expand -3 becomes 0,
    // feather 99 becomes 12 and threshold 250 becomes 100.
    store_creative("guideMode=7\ncolorDropGap=20\ncolorDropExpand=-3\ncolorDropFeather=99\ncolorDropThreshold=250\n");
    // The control and the canvas are both checked, because they must agree after the limit is
    // applied.
    EXPECT_EQ(panel().guide_mode_combo->currentText(), QStringLiteral("3 Point"));
    EXPECT_EQ(canvas().guide_mode, 3);
    EXPECT_EQ(canvas().colordrop_gap_close, 8);
    EXPECT_EQ(panel().colordrop_gap->value(), 8);
    EXPECT_EQ(canvas().colordrop_expand, 0);
    EXPECT_EQ(canvas().colordrop_feather, 12);
    EXPECT_EQ(panel().colordrop_threshold_label->text(), QStringLiteral("100%"));
}

TEST_F(ToolsRestore, PressureCurveBeyondRangeIsShownAndAppliedClamped) {
    // A number that is too large is limited to 2.5 and not replaced by the default of 1.0; the
    // default is for text that is no number at all.
    store_creative("pressureCurve=5.0\n");
    EXPECT_DOUBLE_EQ(panel().pressure_curve->value(), 2.5);
    EXPECT_DOUBLE_EQ(brush().pressure_curve(), 2.5);
}

TEST_F(ToolsRestore, ValuesThatDoNotConvertCountAsAbsent) {
    // Apart from the last entry, none of these can be used as the type or choice its setting
    // needs, so each falls back to its own default without disturbing the others. The last one, 1,
    // is a valid way to write true and must switch the guides on.
    store_creative(
        "pressureCurve=steep\nguideMode=two\ntiltEnabled=maybe\ncolorDropReference=elsewhere\n"
        "primaryColor=notacolour\nflow=\nperspectiveGuides=1\n");
    // A plain conversion of "steep" to a number gives 0, so the restore has to notice the failure
    // to arrive at 1.0.
    EXPECT_DOUBLE_EQ(brush().pressure_curve(), 1.0);
    EXPECT_EQ(canvas().guide_mode, 2);
    EXPECT_TRUE(brush().tilt_enabled());
    EXPECT_DOUBLE_EQ(brush().flow(), 1.0);
    EXPECT_EQ(canvas().color(), QColor(Qt::black));
    EXPECT_EQ(panel().colordrop_reference->currentIndex(), 0);
    EXPECT_EQ(canvas().colordrop_reference_mode, QStringLiteral("all"));
    EXPECT_TRUE(canvas().guides_enabled);
    EXPECT_TRUE(panel().guides_enabled_check->isChecked());
}

TEST_F(ToolsRestore, StoredValuesReachControlsAndBrush) {
    // The values differ from the defaults, so a setting that is not passed on is noticed. The
    // taper marker is included because endTaper=true would otherwise be reset.
    store_creative(
        "primaryColor=#80112233\npressureSmoothing=0.125\nsizePressure=false\nminimumPressureOpacity=40\n"
        "thinStrokeDefaultsOffV3280=true\nendTaper=true\ntaperLength=150\nflow=0.5\nspacing=2.0\nrotation=30.4\n"
        "followStrokeRotation=false\nrecolorStampWithBrushColor=true\ntextureOverride=graphite\ntextureScale=2.0\n"
        "crossRulers=true\ncolorDropContiguous=false\ncolorDropReference=reference\n");
    const PropertiesPanel& p = panel();
    // Qt reads eight hex digits with the opacity first, so 80 is the alpha and 112233 the colour,
    // while fromRgb takes the alpha last.
    EXPECT_EQ(canvas().color(), QColor::fromRgb(0x11, 0x22, 0x33, 0x80));
    // 0.125 gives 12.5 percent, a tie that goes to the even 12, as it does when the option is
    // changed live.
    EXPECT_EQ(p.pressure_smoothing->value(), 12);
    EXPECT_FALSE(p.size_pressure_check->isChecked());
    EXPECT_FALSE(brush().size_pressure_enabled());
    EXPECT_EQ(p.minimum_pressure_opacity->value(), 40);
    EXPECT_TRUE(brush().end_taper_enabled());
    EXPECT_TRUE(p.end_taper_check->isChecked());
    EXPECT_EQ(p.taper_length->value(), 150);
    EXPECT_EQ(p.brush_flow->value(), 50);
    EXPECT_EQ(p.brush_spacing->value(), 200);
    // The control holds whole numbers and shows 30, but the brush must keep the stored 30.4.
    // Feeding the control's value back would lose the fraction.
    EXPECT_EQ(p.brush_rotation_jitter->value(), 30);
    EXPECT_DOUBLE_EQ(brush().rotation_jitter(), 30.4);
    EXPECT_FALSE(p.follow_stroke_rotation->isChecked());
    EXPECT_TRUE(brush().stamp_recolor_enabled());
    EXPECT_EQ(brush().texture_override(), QStringLiteral("graphite"));
    EXPECT_DOUBLE_EQ(brush().texture_scale(), 2.0);
    EXPECT_TRUE(canvas().rulers_enabled);
    EXPECT_TRUE(p.rulers_enabled_check->isChecked());
    EXPECT_FALSE(p.colordrop_contiguous->isChecked());
    // Compares the entry's data, which is the value stored in the settings, and not its visible
    // text.
    EXPECT_EQ(p.colordrop_reference->currentData().toString(), QStringLiteral("reference"));
    EXPECT_EQ(canvas().colordrop_reference_mode, QStringLiteral("reference"));
}

TEST_F(ToolsRestore, CustomTextureWhoseFileIsGoneIsDropped) {
    // Only the path is made; no file is ever written there.
    const QString gone = QDir(folders.path()).filePath(QStringLiteral("gone.png"));
    store_creative("textureOverride=custom\ncustomTexturePath=" + gone.toUtf8() + "\n");
    EXPECT_EQ(brush().texture_override(), QString());
    EXPECT_TRUE(brush().custom_texture().isNull());
    // A missing key would read back the same as a cleared one, so this shows that the name was
    // overwritten and not just removed.
    EXPECT_TRUE(open().settings->contains(QStringLiteral("creative/textureOverride")));
    EXPECT_EQ(stored(QStringLiteral("creative/textureOverride")).toString(), QString());
    EXPECT_EQ(open().floating_brush_panel->custom_texture_label->text(),
              QStringLiteral("No custom grain texture loaded"));
}

TEST_F(ToolsRestore, CustomTextureAndStampReloadWithoutSwitchingTools) {
    const QString grain = grain_file(QStringLiteral("grain.png"));
    const QString stamp = grain_file(QStringLiteral("stamp.png"));
    // The stored name says graphite while a grain file is also present, which shows which of the
    // two wins.
    store_creative("textureOverride=graphite\ncustomTexturePath=" + grain.toUtf8() +
                   "\ncustomStampPath=" + stamp.toUtf8() + "\n");
    // Loading the grain file selects "custom" on the brush, in place of the stored name.
    EXPECT_EQ(brush().texture_override(), QStringLiteral("custom"));
    EXPECT_EQ(brush().custom_texture_path(), grain);
    EXPECT_FALSE(brush().custom_texture().isNull());
    EXPECT_EQ(open().floating_brush_panel->custom_texture_label->text(), QStringLiteral("Custom grain: grain.png"));
    EXPECT_FALSE(brush().custom_stamp().isNull());
    // The stamp image is loaded but its preset is not chosen, unlike an import, which switches to
    // it straight away.
    EXPECT_NE(brush().preset(), QStringLiteral("Custom Stamp"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("draw"));
    // Only a dropped texture name is written back.
    EXPECT_EQ(stored(QStringLiteral("creative/textureOverride")).toString(), QStringLiteral("graphite"));
}

TEST_F(ToolsRestore, UnreadableStampIsLeftOutSilently) {
    const QString bad = QDir(folders.path()).filePath(QStringLiteral("bad.png"));
    {
        // The inner scope closes the file, so its text is on disk before the window tries to load
        // it.
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("junk");
    }
    store_creative("customStampPath=" + bad.toUtf8() + "\n");
    EXPECT_TRUE(brush().custom_stamp().isNull());
    // The path stays unset together with the image, so the brush does not name a stamp it could
    // not load.
    EXPECT_EQ(brush().custom_stamp_path(), QString());
}

}  // namespace
}  // namespace ov::test

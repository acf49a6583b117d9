// The MP4 settings dialog: its encoder entries for each GPU flag and listing,
// its defaults and the values it hands back in any interface language.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "core/export/export_settings_dialog.h"
#include "core/localization/localization.h"

namespace ov {
namespace {

// Rows are collected in display order, so one comparison with a list covers the texts, their order
// and their number.
QStringList labels(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

TEST(ExportSettingsDialog, EncoderEntriesForEachFlagAndListing) {
    // A set has no order, so the order expected in the first case below must come from the dialog:
    // the automatic entry, GPU encoders for H.264, those for H.265, then the CPU ones.
    const QSet<QString> all{"libx264", "h264_nvenc", "h264_qsv",   "h264_amf", "h264_mf", "libopenh264",
                            "mpeg4",   "libx265",    "hevc_nvenc", "hevc_qsv", "hevc_amf"};
    struct Case {
        const char* name;
        bool gpu;
        QSet<QString> listed;
        QStringList entries;
        QString current;
        QString codec;
    };
    // The GPU flag decides whether the automatic entry is there, not whether listed hardware
    // encoders are: the last case has the flag off and still offers hevc_qsv. Its libx264rgb adds
    // no entry, so a name that merely starts with libx264 does not count. H.264 - CPU is
    // preselected when libx264 is listed; in the other cases the first entry is current. With
    // nothing listed and the flag off, the MPEG-4 entry still appears, so the box is not left
    // empty.
    const Case cases[] = {
        {"everything, GPU on",
         true,
         all,
         {"Automatic GPU / CPU fallback", "H.264 - AMD AMF", "H.264 - Intel Quick Sync", "H.264 - NVIDIA NVENC",
          "H.264 - Windows Media Foundation", "H.265 - AMD AMF", "H.265 - Intel Quick Sync", "H.265 - NVIDIA NVENC",
          "H.264 - CPU", "H.264 - OpenH264", "H.265 - CPU", "MPEG-4 Compatible CPU"},
         "H.264 - CPU",
         "libx264"},
        {"libx264, GPU on",
         true,
         {"libx264"},
         {"Automatic GPU / CPU fallback", "H.264 - CPU"},
         "H.264 - CPU",
         "libx264"},
        {"nothing, GPU on", true, {}, {"Automatic GPU / CPU fallback"}, "Automatic GPU / CPU fallback", "__auto__"},
        {"mpeg4 only, GPU off", false, {"mpeg4"}, {"MPEG-4 Compatible CPU"}, "MPEG-4 Compatible CPU", "mpeg4"},
        {"nothing, GPU off", false, {}, {"MPEG-4 Compatible CPU"}, "MPEG-4 Compatible CPU", "mpeg4"},
        {"no libx264, GPU off",
         false,
         {"libx265", "hevc_qsv", "libx264rgb"},
         {"H.265 - Intel Quick Sync", "H.265 - CPU"},
         "H.265 - Intel Quick Sync",
         "hevc_qsv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSettingsDialog dialog(c.listed, c.gpu);
        EXPECT_EQ(labels(dialog.codec), c.entries);
        EXPECT_EQ(dialog.codec->currentText(), c.current);
        EXPECT_EQ(dialog.values().codec, c.codec);
        // The switch stays, with the automatic entry too.
        EXPECT_TRUE(dialog.hardware_fallback->isVisibleTo(&dialog));
    }
}

TEST(ExportSettingsDialog, DefaultsAndControls) {
    ExportSettingsDialog dialog({"libx264"}, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("MP4 Export Settings"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(labels(dialog.quality), (QStringList{"Draft", "Standard", "High", "Archive"}));
    EXPECT_EQ(labels(dialog.audio_bitrate), (QStringList{"128k", "192k", "256k", "320k"}));
    EXPECT_EQ(dialog.bitrate->minimum(), 0);
    EXPECT_EQ(dialog.bitrate->maximum(), 200);
    EXPECT_EQ(dialog.bitrate->suffix(), QStringLiteral(" Mbps (0 = quality mode)"));
    EXPECT_EQ(dialog.hardware_fallback->text(), QStringLiteral("Fall back to CPU encoder if GPU encoding fails"));
    EXPECT_EQ(dialog.values(),
              (Mp4Settings{
                  .codec = "libx264", .quality = "Archive", .bitrate = 0, .audio_bitrate = "192k", .fallback = true}));

    // The four controls leave their defaults, so a control that values() failed to read would
    // still report its old value below. Row 0 is Draft, row 3 is 320k, and 35 lies within the
    // range 0 to 200.
    dialog.quality->setCurrentIndex(0);
    dialog.bitrate->setValue(35);
    dialog.audio_bitrate->setCurrentIndex(3);
    dialog.hardware_fallback->setChecked(false);
    EXPECT_EQ(dialog.values(),
              (Mp4Settings{
                  .codec = "libx264", .quality = "Draft", .bitrate = 35, .audio_bitrate = "320k", .fallback = false}));
    // An entry without a value stands for libx264.
    dialog.codec->addItem(QStringLiteral("Custom"));
    // The added row carries no item data, and its text must not end up as the codec name.
    dialog.codec->setCurrentIndex(dialog.codec->count() - 1);
    EXPECT_EQ(dialog.values().codec, QStringLiteral("libx264"));
}

TEST(ExportSettingsDialog, ValuesStayEnglishUnderATranslatedInterface) {
    ExportSettingsDialog dialog({"libx264", "mpeg4"}, true);
    // The choices are made before the texts change. Row 2 is 256k, and the codec is found by its
    // data because its row depends on the flag and the listing.
    dialog.quality->setCurrentIndex(0);
    dialog.audio_bitrate->setCurrentIndex(2);
    dialog.codec->setCurrentIndex(dialog.codec->findData(QStringLiteral("mpeg4")));
    apply_language(&dialog, QStringLiteral("de"));
    // Every entry shown in another text, its English source remembered as the
    // translation pass does.
    for (QComboBox* combo : {dialog.quality, dialog.audio_bitrate, dialog.codec}) {
        for (int i = 0; i < combo->count(); ++i) {
            // A source text that is already there must stay: the entry may show German by now, and
            // storing that as the source would lose the English word.
            if (!combo->itemData(i, ROLE_SOURCE_TEXT).isValid())
                combo->setItemData(i, combo->itemText(i), ROLE_SOURCE_TEXT);
            // The visible text becomes just the row number in quotes, such as «0» for Draft, so
            // values() can't succeed by reading what is displayed.
            combo->setItemText(i, QStringLiteral("«%1»").arg(i));
        }
    }
    EXPECT_EQ(
        dialog.values(),
        (Mp4Settings{.codec = "mpeg4", .quality = "Draft", .bitrate = 0, .audio_bitrate = "256k", .fallback = true}));
    apply_language(&dialog, QStringLiteral("en"));
}

}  // namespace
}  // namespace ov

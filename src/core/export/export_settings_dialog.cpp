/*
 * Builds the modal MP4 settings form and turns what the user chose into an Mp4Settings. The
 * constructor fills the codec list from EXPORT_CODECS, keeping only encoders named in the given
 * set, and stores each encoder name as item data beside its label. values() later reads the
 * widgets directly, so nothing is cached and it can be called once the dialog has closed, as long
 * as the object lives.
 */
#include "core/export/export_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/constants.h"
#include "core/localization/localization.h"
#include "core/media_accel/media_capabilities.h"

namespace ov {

namespace {

// Decides only where an entry is listed, not whether it is offered. The prefix test counts any
// "hevc_" name as hardware even when HARDWARE_ENCODERS does not hold it.
bool is_hardware_entry(const QString& encoder) {
    if (encoder.startsWith(QLatin1String("hevc_"))) return true;
    return std::any_of(HARDWARE_ENCODERS.begin(), HARDWARE_ENCODERS.end(),
                       [&](const char* name) { return encoder == QLatin1String(name); });
}

}  // namespace

ExportSettingsDialog::ExportSettingsDialog(const QSet<QString>& available_encoders, bool gpu_enabled, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("MP4 Export Settings"));
    setModal(true);

    codec = new QComboBox(this);
    if (gpu_enabled) codec->addItem(QStringLiteral("Automatic GPU / CPU fallback"), AUTO_ENCODER);
    std::vector<std::pair<QString, QString>> hardware;
    std::vector<std::pair<QString, QString>> others;
    for (const ExportCodec& entry : EXPORT_CODECS) {
        const QString encoder = QString::fromLatin1(entry.encoder);
        if (!available_encoders.contains(encoder)) continue;
        (is_hardware_entry(encoder) ? hardware : others).emplace_back(QString::fromLatin1(entry.label), encoder);
    }
    // Pairs compare by label first and encoder name second, so each group is alphabetical.
    // Hardware entries are then added ahead of the others.
    std::sort(hardware.begin(), hardware.end());
    std::sort(others.begin(), others.end());
    for (const auto* group : {&hardware, &others})
        for (const auto& [label, encoder] : *group) codec->addItem(label, encoder);
    // Reached only with GPU use off and no known encoder available, because the automatic entry
    // alone already makes the count 1. It keeps the list from being empty.
    if (codec->count() == 0) codec->addItem(QStringLiteral("MPEG-4 Compatible CPU"), QStringLiteral("mpeg4"));
    // findData gives -1 when libx264 is not listed, and index 0 is then used: the automatic entry
    // with GPU use on, otherwise the first sorted one.
    const int cpu = codec->findData(QStringLiteral("libx264"));
    codec->setCurrentIndex(cpu >= 0 ? cpu : 0);

    quality = new QComboBox(this);
    quality->addItems(
        {QStringLiteral("Draft"), QStringLiteral("Standard"), QStringLiteral("High"), QStringLiteral("Archive")});
    quality->setCurrentIndex(3);

    bitrate = new QSpinBox(this);
    bitrate->setRange(0, 200);
    bitrate->setSuffix(QStringLiteral(" Mbps (0 = quality mode)"));
    bitrate->setValue(0);

    audio_bitrate = new QComboBox(this);
    audio_bitrate->addItems(
        {QStringLiteral("128k"), QStringLiteral("192k"), QStringLiteral("256k"), QStringLiteral("320k")});
    audio_bitrate->setCurrentIndex(1);

    hardware_fallback = new QCheckBox(QStringLiteral("Fall back to CPU encoder if GPU encoding fails"), this);
    hardware_fallback->setChecked(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Codec"), codec);
    form->addRow(QStringLiteral("Quality"), quality);
    form->addRow(QStringLiteral("Video bitrate"), bitrate);
    form->addRow(QStringLiteral("Audio bitrate"), audio_bitrate);
    form->addRow(hardware_fallback);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

Mp4Settings ExportSettingsDialog::values() const {
    Mp4Settings settings;
    const QString encoder = codec->currentData().toString();
    // A combo box without a selection gives an invalid QVariant, which reads as an empty string
    // and becomes libx264.
    settings.codec = encoder.isEmpty() ? QStringLiteral("libx264") : encoder;
    settings.quality = combo_source_text(quality);
    settings.bitrate = bitrate->value();
    settings.audio_bitrate = combo_source_text(audio_bitrate);
    settings.fallback = hardware_fallback->isChecked();
    return settings;
}

}  // namespace ov

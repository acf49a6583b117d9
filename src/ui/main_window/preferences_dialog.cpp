/*
 * Builds a dialog of four tabs whose controls start from the constructor's values and stay
 * readable through public pointers. Each control has a parent inside the dialog, so those pointers
 * hold until the dialog is destroyed. Browsing for FFmpeg writes only into its text field. OK and
 * Cancel just close the dialog with a result; nothing here applies or stores a value.
 */
#include "ui/main_window/preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/localization/localization.h"
#include "core/theme/theme.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"

namespace ov {

namespace {

QLabel* muted_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("MutedLabel"));
    // Lets long notes follow the width of the tab instead of forcing the dialog wider.
    label->setWordWrap(true);
    return label;
}

// Selects the entry carrying `code`, the first one when none does.
void select_code(QComboBox* combo, const QString& code) {
    // findData compares the stored item data, not the shown label, and gives -1 for an unknown
    // code, which becomes entry 0. An outdated setting therefore still ends on a real choice.
    const int index = combo->findData(code);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

// `dialogs` may be null and is only borrowed: it is kept for _browse_ffmpeg and must stay alive as
// long as the user can press Browse.
PreferencesDialog::PreferencesDialog(bool low_memory_value, bool frame_accurate_value, const QString& ffmpeg_value,
                                     bool gpu_media_value, const QString& appearance_value,
                                     const QString& language_value, QWidget* parent, DialogSeam* dialogs)
    : QDialog(parent), _dialogs(dialogs) {
    setWindowTitle(QStringLiteral("Ombrevale 2D Preferences"));
    setMinimumSize(610, 430);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Preferences"), this);
    heading->setObjectName(QStringLiteral("PanelTitle"));
    layout->addWidget(heading);
    auto* description = new QLabel(QStringLiteral("Production, playback, media and tablet behavior"), this);
    description->setObjectName(QStringLiteral("MutedLabel"));
    layout->addWidget(description);

    tabs = new QTabWidget(this);
    // The stretch of 1 gives the tabs all spare height; the heading and the buttons keep theirs.
    layout->addWidget(tabs, 1);

    // Performance.
    auto* performance = new QWidget(tabs);
    auto* performance_layout = new QVBoxLayout(performance);
    low_memory = new QCheckBox(QStringLiteral("Low-memory mode"), performance);
    low_memory->setChecked(low_memory_value);
    low_memory->setToolTip(
        QStringLiteral("Uses smaller caches and a shorter undo history for constrained workstations"));
    frame_accurate = new QCheckBox(QStringLiteral("Strict frame-by-frame preview"), performance);
    frame_accurate->setChecked(frame_accurate_value);
    frame_accurate->setToolTip(
        QStringLiteral("Prioritizes exact visual frames over playback smoothness in heavy scenes"));
    performance_layout->addWidget(low_memory);
    performance_layout->addWidget(frame_accurate);
    performance_layout->addWidget(
        muted_label(QStringLiteral("Realtime preview is recommended for animation work. Enable strict preview only "
                                   "when frame-accurate inspection is required."),
                    performance));
    performance_layout->addStretch(1);
    tabs->addTab(performance, QStringLiteral("Performance"));

    // Media.
    auto* media = new QWidget(tabs);
    auto* media_layout = new QFormLayout(media);
    // Some platform styles keep form fields at their size hint; this policy lets the path field
    // grow with the dialog.
    media_layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    gpu_media = new QCheckBox(QStringLiteral("Use supported GPU acceleration for media decode and export"), media);
    gpu_media->setChecked(gpu_media_value);
    // A row with one widget spans both columns, so the long check box text is not squeezed into
    // the field column.
    media_layout->addRow(gpu_media);
    auto* ffmpeg_row = new QWidget(media);
    auto* ffmpeg_layout = new QHBoxLayout(ffmpeg_row);
    // Without its own margins the nested row lines up with the label beside it.
    ffmpeg_layout->setContentsMargins(0, 0, 0, 0);
    ffmpeg_path = new QLineEdit(ffmpeg_value, ffmpeg_row);
    ffmpeg_path->setPlaceholderText(QStringLiteral("Automatic detection"));
    browse_button = new QPushButton(QStringLiteral("Browse…"), ffmpeg_row);
    ffmpeg_layout->addWidget(ffmpeg_path, 1);
    ffmpeg_layout->addWidget(browse_button);
    // With `this` as the context object the connection ends with the dialog, so the captured
    // pointer can't be used after it.
    connect(browse_button, &QPushButton::clicked, this,
            [this] { run_command(this, QStringLiteral("Locate FFmpeg"), [this] { _browse_ffmpeg(); }); });
    media_layout->addRow(QStringLiteral("FFmpeg executable"), ffmpeg_row);
    tabs->addTab(media, QStringLiteral("Media"));

    // Tablet & Input.
    auto* tablet = new QWidget(tabs);
    auto* tablet_layout = new QVBoxLayout(tablet);
    auto* tablet_note = new QLabel(
        QStringLiteral("Pen pressure, tilt and high-frequency input use Qt 6 native tablet events. Windows Ink or "
                       "Wintab routing is controlled by the installed tablet driver and Qt platform backend."),
        tablet);
    tablet_note->setWordWrap(true);
    tablet_layout->addWidget(tablet_note);
    tablet_layout->addStretch(1);
    // "&&": a single ampersand would make a mnemonic and vanish from the tab.
    tabs->addTab(tablet, QStringLiteral("Tablet && Input"));

    // Interface.
    auto* interface_tab = new QWidget(tabs);
    auto* interface_layout = new QFormLayout(interface_tab);
    interface_layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    appearance = new QComboBox(interface_tab);
    // The code goes in as item data, which is what select_code searches and what stays the same
    // when a label changes.
    for (const ThemeOption& theme : THEMES) appearance->addItem(theme.label, theme.code);
    // The theme is normalized before the lookup; the language below goes in as given and relies on
    // the fallback of select_code.
    select_code(appearance, normalize_theme(appearance_value));
    language = new QComboBox(interface_tab);
    for (const LanguageOption& option : LANGUAGES) language->addItem(option.label, option.code);
    select_code(language, language_value);
    interface_layout->addRow(QStringLiteral("Appearance"), appearance);
    interface_layout->addRow(QStringLiteral("Interface Language"), language);
    interface_layout->addRow(
        muted_label(QStringLiteral("The complete interface updates after you press OK."), interface_tab));
    tabs->addTab(interface_tab, QStringLiteral("Interface"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The controls keep their edited values after Cancel too, so a caller has to check the
    // dialog's result before reading them.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Passes the field's current text to the file browser as its starting path. The fallback seam is
// looked up at each call, not in the constructor, so the one in force at the click is used.
void PreferencesDialog::_browse_ffmpeg() {
    DialogSeam& seam = _dialogs ? *_dialogs : AppContext::instance().dialogs();
    const QString chosen = seam.open_file_name(this, QStringLiteral("Locate FFmpeg"), ffmpeg_path->text(),
                                               QStringLiteral("FFmpeg executable (ffmpeg.exe ffmpeg)"), nullptr);
    // An empty result leaves the typed path as it was, so it can't be wiped by leaving the browser
    // without a choice.
    if (!chosen.isEmpty()) ffmpeg_path->setText(chosen);
}

}  // namespace ov

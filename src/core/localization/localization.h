#pragma once
// Interface languages and the run-time translation pass. Every visible text is
// written in English; the pass swaps it for the catalogue's translation and
// remembers the English source on the object itself, so it can run again for
// any language at any time.

#include <array>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <Qt>

class QComboBox;
class QObject;
class QSettings;

namespace ov {

struct LanguageOption {
    QString code;
    QString label;  // in the language's own script
};

// The twelve interface languages in menu order; "en" is the source language.
extern const std::array<LanguageOption, 12> LANGUAGES;

// Item-data roles: the remembered English source and the value the pass last set.
inline constexpr int ROLE_SOURCE_TEXT = Qt::UserRole + 141;
inline constexpr int ROLE_APPLIED_TEXT = Qt::UserRole + 142;

// Dynamic properties holding the remembered English sources.
inline constexpr const char* SOURCE_TEXT_PROPERTY = "_ombrevale_source_text";
inline constexpr const char* SOURCE_TOOLTIP_PROPERTY = "_ombrevale_source_tooltip";
inline constexpr const char* SOURCE_WINDOW_TITLE_PROPERTY = "_ombrevale_source_window_title";
inline constexpr const char* SOURCE_TITLE_PROPERTY = "_ombrevale_source_title";
inline constexpr const char* SOURCE_PLACEHOLDER_PROPERTY = "_ombrevale_source_placeholder";
inline constexpr const char* SOURCE_TAB_TEXT_PROPERTY = "_ombrevale_source_tab_text";
inline constexpr const char* SOURCE_TOOLBOX_TEXT_PROPERTY = "_ombrevale_source_toolbox_text";

// The application property that holds the language in force.
inline constexpr const char* LANGUAGE_PROPERTY = "ombrevaleLanguage";

using TranslationTable = QHash<QString, QString>;

// The merged catalogue of one language (empty for "en" and unknown codes).
const TranslationTable& translations(const QString& code);
// The single-word entries of that catalogue, used for word-by-word fallback.
const TranslationTable& word_translations(const QString& code);

// Any code, locale name or English language name to one of the twelve codes.
QString normalize_language(const QString& value);

// Where the start-up language can come from. current() reads the process.
struct LanguageEnvironment {
    QStringList arguments;  // command-line arguments after the program name
    QString appdata;
    QString local_appdata;
    QString executable_dir;  // empty when the executable path cannot be resolved
    QString locale_name;     // for example "de_DE"

    static LanguageEnvironment current();
};

// The candidate language files, in search order.
QStringList language_file_candidates(const LanguageEnvironment& env);

QString load_language_preference(QSettings* settings = nullptr);
QString load_language_preference(QSettings* settings, const LanguageEnvironment& env);
QString save_language_preference(const QString& code, QSettings* settings = nullptr);
QString save_language_preference(const QString& code, QSettings* settings, const LanguageEnvironment& env);

// One English source text in the given language.
QString translate(const QString& text, const QString& code);

// The language the last pass recorded on the application, "en" without one.
QString current_language();

// English source text of the item at index (the current item when left out).
QString combo_source_text(const QComboBox* combo, std::optional<int> index = std::nullopt);
// Selects the first item whose English source equals source; signals stay live.
bool set_combo_source_text(QComboBox* combo, const QString& source);

// The translation pass over root and every object below it.
void apply_language(QObject* root, const QString& code);

}  // namespace ov

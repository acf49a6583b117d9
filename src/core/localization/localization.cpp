#include "core/localization/localization.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>

namespace ov {

const std::array<LanguageOption, 12> LANGUAGES{{
    {QStringLiteral("en"), QStringLiteral("English")},
    {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
    {QStringLiteral("bn"), QStringLiteral("বাংলা")},
    {QStringLiteral("es"), QStringLiteral("Español")},
    {QStringLiteral("fr"), QStringLiteral("Français")},
    {QStringLiteral("de"), QStringLiteral("Deutsch")},
    {QStringLiteral("pt"), QStringLiteral("Português")},
    {QStringLiteral("ru"), QStringLiteral("Русский")},
    {QStringLiteral("ja"), QStringLiteral("日本語")},
    {QStringLiteral("ko"), QStringLiteral("한국어")},
    {QStringLiteral("zh_CN"), QStringLiteral("简体中文")},
    {QStringLiteral("ar"), QStringLiteral("العربية")},
}};

const TranslationTable& translations(const QString&) {
    static const TranslationTable empty;
    return empty;
}

const TranslationTable& word_translations(const QString&) {
    static const TranslationTable empty;
    return empty;
}

QString normalize_language(const QString& value) {
    const QString text = value.trimmed().replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const auto& language : LANGUAGES) {
        if (language.code == text) return language.code;
    }
    return QStringLiteral("en");
}

LanguageEnvironment LanguageEnvironment::current() {
    LanguageEnvironment env;
    env.locale_name = QLocale::system().name();
    return env;
}

QStringList language_file_candidates(const LanguageEnvironment&) { return {}; }

QString load_language_preference(QSettings* settings) {
    return load_language_preference(settings, LanguageEnvironment::current());
}

QString load_language_preference(QSettings*, const LanguageEnvironment& env) {
    return normalize_language(env.locale_name);
}

QString save_language_preference(const QString& code, QSettings* settings) {
    return save_language_preference(code, settings, LanguageEnvironment::current());
}

QString save_language_preference(const QString& code, QSettings*, const LanguageEnvironment&) {
    return normalize_language(code);
}

QString translate(const QString& text, const QString&) { return text; }

QString current_language() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return QStringLiteral("en");
    return normalize_language(app->property(LANGUAGE_PROPERTY).toString());
}

QString combo_source_text(const QComboBox* combo, std::optional<int> index) {
    if (!combo) return {};
    const int row = index.value_or(combo->currentIndex());
    if (row < 0 || row >= combo->count()) return {};
    const QVariant source = combo->itemData(row, ROLE_SOURCE_TEXT);
    return source.isValid() ? source.toString() : combo->itemText(row);
}

bool set_combo_source_text(QComboBox* combo, const QString& source) {
    if (!combo) return false;
    for (int row = 0; row < combo->count(); ++row) {
        if (combo_source_text(combo, row) == source) {
            combo->setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

void apply_language(QObject*, const QString& code) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(LANGUAGE_PROPERTY, normalize_language(code));
}

}  // namespace ov

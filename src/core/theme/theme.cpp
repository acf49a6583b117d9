#include "core/theme/theme.h"

#include <QApplication>

namespace ov {

const std::array<ThemeOption, 3> THEMES{{
    {QStringLiteral("dark"), QStringLiteral("Dark")},
    {QStringLiteral("light"), QStringLiteral("Light")},
    {QStringLiteral("system"), QStringLiteral("System")},
}};

const char DARK_STYLE[] = "";
const char LIGHT_STYLE[] = "";

QString normalize_theme(const QString& value) {
    const QString text = value.trimmed().toLower();
    if (text == QLatin1String("light") || text == QLatin1String("system")) return text;
    return QStringLiteral("dark");
}

QString resolved_theme(const QApplication*, const QString& value) {
    const QString code = normalize_theme(value);
    return code == QLatin1String("system") ? QStringLiteral("dark") : code;
}

QString apply_theme(QApplication* app, const QString& value) {
    const QString code = normalize_theme(value);
    if (app) app->setStyleSheet(QString::fromUtf8(resolved_theme(app, code) == QLatin1String("dark") ? DARK_STYLE : LIGHT_STYLE));
    return code;
}

}  // namespace ov

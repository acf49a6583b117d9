#pragma once
// The dark and light looks: one application style sheet over Fusion, chosen by
// a theme code ("dark", "light" or "system", resolved when applied).

#include <array>

#include <QString>

class QApplication;

namespace ov {

struct ThemeOption {
    QString code;
    QString label;  // English source text, translated by the language pass
};

// Appearance choices in menu order.
extern const std::array<ThemeOption, 3> THEMES;

// The two application style sheets; same rules and sizes, different colours.
extern const char DARK_STYLE[];
extern const char LIGHT_STYLE[];

// Any value to "dark", "light" or "system"; unknown values give "dark".
QString normalize_theme(const QString& value);
// "dark" or "light"; "system" is replaced by the detected colour scheme.
QString resolved_theme(const QApplication* app, const QString& value);
// Installs the resolved sheet on app and returns the normalised code.
QString apply_theme(QApplication* app, const QString& value);
// Whether the light sheet is the one installed (on the application object
// when none is given).
bool light_sheet_installed(const QApplication* app = nullptr);

}  // namespace ov

/*
 * Turns a free-form theme setting into one of two complete application style sheets. The setting
 * is first reduced to a known code, then "system" is settled by asking Qt for the desktop's colour
 * scheme and, failing that, by measuring the palette. Installing a theme replaces the
 * application's whole sheet, and the sheet text itself is the only record of which look is active.
 * Nothing is cached, so the desktop scheme is looked up again on each call that resolves "system".
 */
#include "core/theme/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleHints>

namespace ov {

// The codes must stay lower case, because normalize_theme lowers its input before comparing it
// with them. A new code also needs a branch in resolved_theme or apply_theme, since a resolved
// value other than "dark" installs the light sheet.
const std::array<ThemeOption, 3> THEMES{{
    {QStringLiteral("dark"), QStringLiteral("Dark")},
    {QStringLiteral("light"), QStringLiteral("Light")},
    {QStringLiteral("system"), QStringLiteral("System")},
}};

// One rule per line, in the same order in both sheets.
const char DARK_STYLE[] = R"css(QMainWindow, QWidget { background:#1E2024; color:#E8EBEF; font-size:11px; }
QMenuBar { background:#15171A; color:#F1F3F5; border-bottom:1px solid #32363D; padding:3px 5px; }
QMenuBar::item { padding:5px 9px; border-radius:4px; }
QMenuBar::item:selected, QMenu::item:selected { background:#E83E6C; color:#FFFFFF; }
QMenu { background:#24272C; border:1px solid #444A53; padding:6px; }
QMenu::separator { background:#3A3F47; height:1px; margin:5px 8px; }
QToolBar { background:#17191D; border:none; border-bottom:1px solid #343942; spacing:3px; padding:4px; }
QToolBar#HeaderToolStrip { min-height:38px; }
QToolBar QToolButton { min-height:26px; min-width:27px; padding:3px; border-radius:5px; }
QToolBar QToolButton#qt_toolbar_ext_button { min-width:0px; min-height:0px; padding:0px; }
QFrame { background:#25282D; }
QFrame#PrimaryToolRail { background:#181A1E; border:none; border-right:1px solid #343942; }
QLabel#RailTitle { color:#858D98; font-size:9px; font-weight:700; letter-spacing:1px; }
QScrollArea#PrimaryToolRailScroll, QWidget#PrimaryToolRailPage { background:transparent; border:none; }
QToolButton#PrimaryToolButton { min-width:92px; max-width:92px; min-height:62px; max-height:62px; padding:5px 3px 6px 3px; margin:0px; font-size:10px; font-weight:500; }
QToolButton#PrimaryToolButton:checked { font-weight:700; }
QToolButton[highContrastIconButton="true"] { background:#31363E; border:1px solid #59616C; border-radius:6px; padding:4px; }
QToolButton[highContrastIconButton="true"]:hover { background:#414852; border-color:#8793A2; }
QToolButton[highContrastIconButton="true"]:disabled { background:#292D33; border-color:#454C56; color:#A0A9B5; }
QLabel#PanelTitle { color:#F5F7FA; font-size:16px; font-weight:700; }
QLabel#MutedLabel { color:#9CA4AF; }
QWidget#InsetPanel { background:#1B1D21; border:1px solid #3A4049; border-radius:7px; }
QGroupBox { border:1px solid #3C424B; border-radius:7px; margin-top:9px; padding:10px 7px 7px 7px; font-weight:600; }
QGroupBox::title { color:#CBD1D8; subcontrol-origin:margin; left:9px; padding:0 5px; }
QTabWidget::pane { border:1px solid #3C424B; border-radius:6px; top:-1px; }
QTabBar::tab { background:#292D33; border:1px solid #3C424B; border-bottom:none; padding:7px 13px; }
QTabBar::tab:selected { background:#E83E6C; color:#FFFFFF; }
QTabBar::tab:hover:!selected { background:#373C44; }
QToolButton, QPushButton, QComboBox, QSpinBox, QDoubleSpinBox, QLineEdit, QPlainTextEdit, QTextEdit { background:#30343B; border:1px solid #4A515B; color:#F0F2F4; border-radius:6px; padding:5px 7px; }
QToolButton:hover, QPushButton:hover, QComboBox:hover { background:#3A4048; border-color:#69727E; }
QToolButton:pressed, QPushButton:pressed { background:#262A30; }
QToolButton:checked { background:#E83E6C; color:#FFFFFF; border-color:#FF6C93; }
QToolButton:disabled, QPushButton:disabled { color:#666D77; background:#272A2F; }
QSlider::groove:horizontal { background:#111317; border:1px solid #343942; height:6px; border-radius:3px; }
QSlider::sub-page:horizontal { background:#31B9D8; border-radius:3px; }
QSlider::handle:horizontal { background:#F4F6F8; border:2px solid #2B3037; width:14px; margin:-5px 0; border-radius:7px; }
QListWidget, QTreeWidget, QTableWidget { background:#191B1F; alternate-background-color:#23262B; border:1px solid #3B414A; border-radius:6px; outline:0; }
QListWidget::item { padding:5px; border-radius:4px; }
QListWidget::item:selected, QTreeWidget::item:selected, QTableWidget::item:selected { background:#E83E6C; color:#FFFFFF; }
QListWidget::item:hover:!selected, QTreeWidget::item:hover:!selected { background:#30353C; }
QScrollArea { border:none; background:transparent; }
QScrollBar:vertical { background:#1A1C20; width:10px; margin:0px; }
QScrollBar::handle:vertical { background:#4A515B; min-height:24px; border-radius:5px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height:0px; }
QStatusBar { background:#141619; color:#B5BCC6; border-top:1px solid #32363D; }
QCheckBox { spacing:6px; }
QCheckBox::indicator { width:15px; height:15px; }
QCheckBox::indicator:checked { background:#E83E6C; border:1px solid #FF86A6; border-radius:3px; }
QDockWidget::title { background:#1B1D21; border-bottom:1px solid #343942; padding:6px; }
QToolTip { background:#16181B; color:#F1F3F5; border:1px solid #58616D; padding:5px; }
)css";

// Order matters where selectors are equally specific, since the later rule wins.
// QToolButton:checked follows :hover, so a checked button keeps its accent colour under the
// pointer, and :disabled follows both. QScrollArea is a QFrame, so its transparent background has
// to come after the QFrame rule. A rule present in only one sheet would make widgets change shape
// on a theme switch, because nothing carries over from the sheet being replaced.
const char LIGHT_STYLE[] = R"css(QMainWindow, QWidget { background:#E9EDF2; color:#20252B; font-size:11px; }
QMenuBar { background:#F8FAFC; color:#20252B; border-bottom:1px solid #C9D0D9; padding:3px 5px; }
QMenuBar::item { padding:5px 9px; border-radius:4px; }
QMenuBar::item:selected, QMenu::item:selected { background:#D93664; color:#FFFFFF; }
QMenu { background:#FFFFFF; color:#20252B; border:1px solid #BFC7D1; padding:6px; }
QMenu::separator { background:#D8DEE6; height:1px; margin:5px 8px; }
QToolBar { background:#F7F9FB; border:none; border-bottom:1px solid #C7CED7; spacing:3px; padding:4px; }
QToolBar#HeaderToolStrip { min-height:38px; }
QToolBar QToolButton { min-height:26px; min-width:27px; padding:3px; border-radius:5px; }
QToolBar QToolButton#qt_toolbar_ext_button { min-width:0px; min-height:0px; padding:0px; }
QFrame { background:#F2F5F8; }
QFrame#PrimaryToolRail { background:#F8FAFC; border:none; border-right:1px solid #C7CED7; }
QLabel#RailTitle { color:#65707D; font-size:9px; font-weight:700; letter-spacing:1px; }
QScrollArea#PrimaryToolRailScroll, QWidget#PrimaryToolRailPage { background:transparent; border:none; }
QToolButton#PrimaryToolButton { min-width:92px; max-width:92px; min-height:62px; max-height:62px; padding:5px 3px 6px 3px; margin:0px; font-size:10px; font-weight:500; }
QToolButton#PrimaryToolButton:checked { font-weight:700; }
QToolButton[highContrastIconButton="true"] { background:#EDF1F5; border:1px solid #A6B0BC; border-radius:6px; padding:4px; }
QToolButton[highContrastIconButton="true"]:hover { background:#FFFFFF; border-color:#6F7C8B; }
QToolButton[highContrastIconButton="true"]:disabled { background:#E3E8ED; border-color:#B9C1CA; color:#6E7884; }
QLabel#PanelTitle { color:#171B20; font-size:16px; font-weight:700; }
QLabel#MutedLabel { color:#626D79; }
QWidget#InsetPanel { background:#FFFFFF; border:1px solid #C7CED7; border-radius:7px; }
QGroupBox { border:1px solid #C3CBD5; border-radius:7px; margin-top:9px; padding:10px 7px 7px 7px; font-weight:600; }
QGroupBox::title { color:#424B55; subcontrol-origin:margin; left:9px; padding:0 5px; }
QTabWidget::pane { border:1px solid #C3CBD5; border-radius:6px; top:-1px; }
QTabBar::tab { background:#E4E9EF; border:1px solid #C3CBD5; border-bottom:none; padding:7px 13px; }
QTabBar::tab:selected { background:#D93664; color:#FFFFFF; }
QTabBar::tab:hover:!selected { background:#D9E0E8; }
QToolButton, QPushButton, QComboBox, QSpinBox, QDoubleSpinBox, QLineEdit, QPlainTextEdit, QTextEdit { background:#FFFFFF; border:1px solid #B9C2CD; color:#20252B; border-radius:6px; padding:5px 7px; }
QToolButton:hover, QPushButton:hover, QComboBox:hover { background:#F0F4F8; border-color:#8794A3; }
QToolButton:pressed, QPushButton:pressed { background:#E1E7ED; }
QToolButton:checked { background:#D93664; color:#FFFFFF; border-color:#B91F4D; }
QToolButton:disabled, QPushButton:disabled { color:#99A2AD; background:#E7EBF0; }
QSlider::groove:horizontal { background:#D4DAE2; border:1px solid #B6BFC9; height:6px; border-radius:3px; }
QSlider::sub-page:horizontal { background:#199DBD; border-radius:3px; }
QSlider::handle:horizontal { background:#FFFFFF; border:2px solid #687482; width:14px; margin:-5px 0; border-radius:7px; }
QListWidget, QTreeWidget, QTableWidget { background:#FFFFFF; alternate-background-color:#F3F6F9; border:1px solid #C3CBD5; border-radius:6px; outline:0; }
QListWidget::item { padding:5px; border-radius:4px; }
QListWidget::item:selected, QTreeWidget::item:selected, QTableWidget::item:selected { background:#D93664; color:#FFFFFF; }
QListWidget::item:hover:!selected, QTreeWidget::item:hover:!selected { background:#E9EEF4; }
QScrollArea { border:none; background:transparent; }
QScrollBar:vertical { background:#E7EBF0; width:10px; margin:0px; }
QScrollBar::handle:vertical { background:#A9B3BF; min-height:24px; border-radius:5px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height:0px; }
QStatusBar { background:#F7F9FB; color:#4B5662; border-top:1px solid #C7CED7; }
QCheckBox { spacing:6px; }
QCheckBox::indicator { width:15px; height:15px; }
QCheckBox::indicator:checked { background:#D93664; border:1px solid #B91F4D; border-radius:3px; }
QDockWidget::title { background:#EFF3F7; border-bottom:1px solid #C7CED7; padding:6px; }
QToolTip { background:#20252B; color:#FFFFFF; border:1px solid #596574; padding:5px; }
)css";

// Trims and lowers the text, maps the aliases, then accepts only a code listed in THEMES. For
// example, " Auto " becomes "auto", then "system". Normalising a result again gives the same
// result, which lets the other functions here call this freely on values already normalised.
QString normalize_theme(const QString& value) {
    QString text = value.trimmed().toLower();
    // A value of nothing but blanks ends here too, since it was trimmed first.
    if (text.isEmpty()) return QStringLiteral("dark");
    // Aliases are replaced before the lookup because THEMES does not list them; without this step
    // "white" would fall through to "dark".
    if (text == QLatin1String("black")) text = QStringLiteral("dark");
    if (text == QLatin1String("white")) text = QStringLiteral("light");
    if (text == QLatin1String("auto") || text == QLatin1String("default")) text = QStringLiteral("system");
    for (const ThemeOption& theme : THEMES) {
        if (theme.code == text) return theme.code;
    }
    return QStringLiteral("dark");
}

namespace {

// Window lightness below the middle of the HSL range counts as a dark scheme.
QString scheme_from_palette(const QApplication* app) {
    // Without an application object to ask, the static palette is used, so a null app is allowed
    // here.
    const QPalette palette = app ? app->palette() : QGuiApplication::palette();
    // QColor lightness runs from 0 to 255, so a window grey of 127 is dark and one of 128 is
    // light.
    return palette.color(QPalette::Window).lightness() < 128 ? QStringLiteral("dark") : QStringLiteral("light");
}

// Prefers the scheme the platform reports and measures the palette only when there is no clear
// report. Builds against Qt older than 6.5 have no colorScheme(), so there the palette decides
// alone.
QString detected_scheme(const QApplication* app) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return QStringLiteral("dark");
        case Qt::ColorScheme::Light:
            return QStringLiteral("light");
        // Qt answers Unknown when the platform states no preference; leaving the switch hands the
        // decision to the palette below.
        default:
            break;
    }
#endif
    return scheme_from_palette(app);
}

}  // namespace

// The result is never "system", so callers can treat it as a choice of two. An explicit "dark" or
// "light" is returned without looking at the desktop at all.
QString resolved_theme(const QApplication* app, const QString& value) {
    const QString code = normalize_theme(value);
    return code == QLatin1String("system") ? detected_scheme(app) : code;
}

// Compares the application's entire sheet with LIGHT_STYLE. One extra rule appended to the
// installed sheet would make this false, and false does not prove that the dark sheet is there: it
// is also the answer before a theme has been applied or when no application exists.
bool light_sheet_installed(const QApplication* app) {
    // The cast gives null when there is no instance or when the instance is not a QApplication,
    // such as a console program's QCoreApplication.
    if (!app) app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && app->styleSheet() == QLatin1String(LIGHT_STYLE);
}

// Returns the normalised choice, not the look it led to: "AUTO" on a dark desktop installs
// DARK_STYLE but returns "system". A caller that stores the result therefore keeps following the
// desktop. A later change of the desktop scheme shows only after another call.
QString apply_theme(QApplication* app, const QString& value) {
    const QString code = normalize_theme(value);
    // Done before the theme is resolved, so that a palette lookup asks the same application that
    // receives the sheet.
    if (!app) app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // With no application the code is still normalised and returned; only the installation is
    // skipped.
    if (app) {
        const char* sheet = resolved_theme(app, code) == QLatin1String("dark") ? DARK_STYLE : LIGHT_STYLE;
        // Replaces any application sheet set before, and makes Qt restyle the existing widgets,
        // which is slow enough to keep out of frequently run code. The Latin-1 conversion has to
        // match the comparison in light_sheet_installed, so the sheets must hold only Latin-1
        // text.
        app->setStyleSheet(QString::fromLatin1(sheet));
    }
    return code;
}

}  // namespace ov

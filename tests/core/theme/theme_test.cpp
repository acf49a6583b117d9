// Theme codes, the system scheme rule and the two style sheets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>

#include "core/theme/theme.h"
#include "support/canvas_helpers.h"

namespace {

// Input is trimmed and matched without regard to case, then aliases are mapped: black to dark,
// white to light, auto and default to system. Null, empty and unknown text falls back to dark.
TEST(NormalizeTheme, AliasesAndFallback) {
    const std::pair<QString, const char*> cases[] = {
        {QString(), "dark"},
        {QStringLiteral(""), "dark"},
        {QStringLiteral("blue"), "dark"},
        {QStringLiteral(" Black "), "dark"},
        {QStringLiteral("WHITE"), "light"},
        {QStringLiteral("Auto"), "system"},
        {QStringLiteral("default"), "system"},
        {QStringLiteral("dark"), "dark"},
        {QStringLiteral(" Light\n"), "light"},
        {QStringLiteral("SYSTEM"), "system"},
        {QStringLiteral("lightish"), "dark"},
    };
    for (const auto& [value, code] : cases)
        EXPECT_EQ(ov::normalize_theme(value), QString::fromLatin1(code)) << value.toStdString();
    // A fatal check, because the lines below index the first three entries. Joining code and label
    // tests both at once, and the index fixes their order.
    ASSERT_EQ(ov::THEMES.size(), 3u);
    EXPECT_EQ(ov::THEMES[0].code + ov::THEMES[0].label, QStringLiteral("darkDark"));
    EXPECT_EQ(ov::THEMES[1].code + ov::THEMES[1].label, QStringLiteral("lightLight"));
    EXPECT_EQ(ov::THEMES[2].code + ov::THEMES[2].label, QStringLiteral("systemSystem"));
}

// The palette and style sheet belong to the whole application, so the fixture stores them when it
// is constructed, before the test body changes anything.
class ApplyTheme : public ::testing::Test {
protected:
    QPalette saved_palette = QApplication::palette();
    QString saved_sheet = qApp->styleSheet();

    // Runs even after a fatal assertion in the test body, so later tests start from the original
    // look.
    void TearDown() override {
        qApp->setStyleSheet(saved_sheet);
        QApplication::setPalette(saved_palette);
    }

    static void set_window_lightness(int lightness) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, QColor::fromHsl(210, 40, lightness));
        QApplication::setPalette(palette);
        // Confirms that the palette really reports the requested value; an error of one would
        // spoil the test at the 127/128 boundary. A failure here leaves only this helper, not the
        // calling test.
        ASSERT_EQ(QApplication::palette().color(QPalette::Window).lightness(), lightness);
    }
};

// The boundary lies between 127 and 128: a window lightness of 128 resolves to light, 127 to dark.
// The return value of apply_theme stays "system" in both cases, so a caller that stores it keeps
// following the system.
TEST_F(ApplyTheme, SystemFollowsTheWindowLightness) {
    auto* app = qobject_cast<QApplication*>(qApp);
    set_window_lightness(128);
    EXPECT_EQ(ov::resolved_theme(app, QStringLiteral("system")), QStringLiteral("light"));
    EXPECT_EQ(ov::apply_theme(app, QStringLiteral("auto")), QStringLiteral("system"))
        << "the code, not the resolved theme";
    EXPECT_EQ(app->styleSheet(), QString::fromLatin1(ov::LIGHT_STYLE));

    // The light sheet is still applied at this point, so the dark result must come from the
    // palette and not from the current sheet.
    set_window_lightness(127);
    EXPECT_EQ(ov::resolved_theme(app, QStringLiteral("system")), QStringLiteral("dark"));
    EXPECT_EQ(ov::apply_theme(app, QStringLiteral("system")), QStringLiteral("system"));
    EXPECT_EQ(app->styleSheet(), QString::fromLatin1(ov::DARK_STYLE));

    // The window is still dark here, yet an explicit light request wins.
    EXPECT_EQ(ov::resolved_theme(app, QStringLiteral("light")), QStringLiteral("light")) << "only system is detected";
    EXPECT_EQ(ov::resolved_theme(app, QStringLiteral("nonsense")), QStringLiteral("dark"));
}

// Goes dark, light and dark again, comparing the full text each time after the first, so a sheet
// that was appended to the previous one would fail.
TEST_F(ApplyTheme, EachSwitchReplacesTheWholeSheet) {
    auto* app = qobject_cast<QApplication*>(qApp);
    EXPECT_EQ(ov::apply_theme(app, QStringLiteral("dark")), QStringLiteral("dark"));
    EXPECT_EQ(ov::apply_theme(app, QStringLiteral("white")), QStringLiteral("light"));
    EXPECT_EQ(app->styleSheet(), QString::fromLatin1(ov::LIGHT_STYLE));
    EXPECT_EQ(ov::apply_theme(app, QStringLiteral("dark")), QStringLiteral("dark"));
    EXPECT_EQ(app->styleSheet(), QString::fromLatin1(ov::DARK_STYLE));
}

struct Rule {
    QString selector;
    QString body;
};

// Splits a sheet into rules in source order. Text up to an opening brace is the selector and text
// up to the closing brace is the body, both trimmed: "QMenu { padding:6px; }" gives "QMenu" and
// "padding:6px;". Nested braces are not supported.
std::vector<Rule> rules_of(const char* sheet) {
    std::vector<Rule> rules;
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^{}]*)\})"));
    auto it = rule.globalMatch(QString::fromLatin1(sheet));
    while (it.hasNext()) {
        const auto m = it.next();
        rules.push_back({m.captured(1).trimmed(), m.captured(2).trimmed()});
    }
    return rules;
}

TEST(StyleSheets, SameRulesAndSizesDifferingInColoursAndTheLightMenuText) {
    const auto dark = rules_of(ov::DARK_STYLE);
    const auto light = rules_of(ov::LIGHT_STYLE);
    // Equal sizes must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(dark.size(), 50u);
    ASSERT_EQ(light.size(), 50u);
    // Matches six uppercase hex digits only. A colour written in another form stays in the text
    // and is compared literally.
    static const QRegularExpression colour(QStringLiteral("#[0-9A-F]{6}"));
    for (size_t i = 0; i < dark.size(); ++i) {
        SCOPED_TRACE(dark[i].selector.toStdString());
        EXPECT_EQ(dark[i].selector, light[i].selector);
        QString d = dark[i].body;
        QString l = light[i].body;
        d.replace(colour, QStringLiteral("#"));
        l.replace(colour, QStringLiteral("#"));
        // The light menu sets a text colour that the dark one lacks. After the exact check, that
        // declaration is cut out with its leading space, leaving "background:#; border:1px solid
        // #; padding:6px;" to compare with the dark body.
        if (dark[i].selector == QLatin1String("QMenu")) {
            EXPECT_EQ(l, QStringLiteral("background:#; color:#; border:1px solid #; padding:6px;"));
            l.remove(QStringLiteral(" color:#;"));
        }
        EXPECT_EQ(d, l);
    }
    EXPECT_EQ(dark.front().selector, QStringLiteral("QMainWindow, QWidget"));
    EXPECT_EQ(dark.back().selector, QStringLiteral("QToolTip"));
}

TEST(StyleSheets, AccentColours) {
    const auto dark = rules_of(ov::DARK_STYLE);
    const auto light = rules_of(ov::LIGHT_STYLE);
    for (const char* selector :
         {"QMenuBar::item:selected, QMenu::item:selected", "QTabBar::tab:selected",
          "QListWidget::item:selected, QTreeWidget::item:selected, QTableWidget::item:selected"}) {
        SCOPED_TRACE(selector);
        // Looks for the complete selector list, not a part of it. If no rule matches, the null
        // string differs from the expected body and the check fails.
        const auto find = [&](const std::vector<Rule>& rules) {
            for (const Rule& r : rules)
                if (r.selector == QLatin1String(selector)) return r.body;
            return QString();
        };
        EXPECT_EQ(find(dark), QStringLiteral("background:#E83E6C; color:#FFFFFF;"));
        EXPECT_EQ(find(light), QStringLiteral("background:#D93664; color:#FFFFFF;"));
    }
}

}  // namespace

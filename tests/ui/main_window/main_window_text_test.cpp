// Window title and progress label texts.

#include <gtest/gtest.h>

#include "ui/main_window/main_window_text.h"

namespace ov {
namespace {

// Checks the functions that build the window title and the progress label by calling them
// directly, with no window involved. Each table row holds the inputs and the exact text expected,
// and its name becomes part of the test's name. Both tables include the edge inputs: no path,
// foreign separators, values outside 0 to 100 and an empty label.
struct TitleCase {
    const char* name;
    // A null path stands for a project without a file and gives Untitled and Unsaved project in
    // place of the name and the path.
    QString path;
    bool modified;
    // Passed in as a parameter, so the Windows form can be tested on any system. With a backslash,
    // C:/Art/walk.ombrevale2d is shown as C:\\Art\\walk.ombrevale2d.
    QChar separator;
    QString expected;
};

class WindowTitleText : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleText, NamesFileStateAndApplication) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(window_title_text(c.path, c.modified, c.separator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTitleText,
    ::testing::Values(
        TitleCase{"Untitled", QString(), false, QLatin1Char('/'),
                  QStringLiteral("Untitled | Unsaved project | Ombrevale 2D 3.4.298")},
        TitleCase{"UntitledModified", QString(), true, QLatin1Char('/'),
                  QStringLiteral("Untitled * | Unsaved project | Ombrevale 2D 3.4.298")},
        TitleCase{"UnixPath", QStringLiteral("/home/art/walk.ombrevale2d"), false, QLatin1Char('/'),
                  QStringLiteral("walk.ombrevale2d | /home/art/walk.ombrevale2d | Ombrevale 2D 3.4.298")},
        TitleCase{"WindowsSeparatorsModified", QStringLiteral("C:/Art/walk.ombrevale2d"), true, QLatin1Char('\\'),
                  QStringLiteral("walk.ombrevale2d * | C:\\Art\\walk.ombrevale2d | Ombrevale 2D 3.4.298")},
        TitleCase{"WindowsPathGivenNative", QStringLiteral("C:\\Art\\walk.ombrevale2d"), false, QLatin1Char('\\'),
                  QStringLiteral("walk.ombrevale2d | C:\\Art\\walk.ombrevale2d | Ombrevale 2D 3.4.298")},
        TitleCase{"BareFileName", QStringLiteral("walk.ombrevale2d"), false, QLatin1Char('/'),
                  QStringLiteral("walk.ombrevale2d | walk.ombrevale2d | Ombrevale 2D 3.4.298")}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

struct ProgressCase {
    const char* name;
    int value;
    QString label;
    int clamped;
    QString expected;
};

class ProgressLabelText : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLabelText, ClampsAndKeepsTheLabel) {
    const ProgressCase& c = GetParam();
    EXPECT_EQ(clamp_progress(c.value), c.clamped);
    // Gets the raw value, not the clamped one, so the label function has to clamp by itself: 150
    // must read 100%. Two spaces separate label and number, and they remain even when the label is
    // empty.
    EXPECT_EQ(progress_label_text(c.label, c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLabelText,
    ::testing::Values(ProgressCase{"Within", 57, QStringLiteral("Indexing project artwork"), 57,
                                   QStringLiteral("Indexing project artwork  57%")},
                      ProgressCase{"Above", 150, QStringLiteral("Writing"), 100, QStringLiteral("Writing  100%")},
                      ProgressCase{"Below", -5, QStringLiteral("Reading"), 0, QStringLiteral("Reading  0%")},
                      ProgressCase{"Bounds", 100, QString(), 100, QStringLiteral("  100%")}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov

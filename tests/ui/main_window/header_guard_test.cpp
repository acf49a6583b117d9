// A model error raised behind a strip entry or a window shortcut stays inside
// it: the window reports it in a box naming the command, and goes on.

#include <gtest/gtest.h>

#include <QAction>
#include <QShortcut>

#include "core/constants.h"
#include "core/errors.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/header_fixture.h"

namespace ov::test {
namespace {

// Errors thrown by a header entry and by a window shortcut must be caught at the point of the call
// and turned into message boxes. The fixture adds a second fake seam to the application context,
// since that is where these reports arrive, and boxes() flattens them to "title | text" for one
// comparison.
class HeaderGuardTest : public HeaderWindowTest {
protected:
    void SetUp() override {
        HeaderWindowTest::SetUp();
        auto fake = std::make_unique<FakeDialogSeam>();
        app_seam = fake.get();
        AppContext::instance().set_dialog_seam(std::move(fake));
    }
    // Takes the fake out of the shared context, which would otherwise carry it into later tests.
    void TearDown() override { AppContext::instance().set_dialog_seam(nullptr); }

    QStringList boxes() const {
        QStringList out;
        for (const DialogRequest& r : app_seam->of_kind(QStringLiteral("message"))) out << r.title + " | " + r.text;
        return out;
    }

    FakeDialogSeam* app_seam = nullptr;
};

TEST_F(HeaderGuardTest, ErrorsBehindEntriesAndShortcutsAreReportedNotThrown) {
    MainWindow& w = window();
    const auto fail = [] { throw FileError(QStringLiteral("The drawing could not be read")); };

    QAction* entry = w._header_action(nullptr, QStringLiteral("Broken Entry"), QIcon(), fail);
    EXPECT_NO_THROW(entry->trigger());

    w._add_shortcut(QStringLiteral("F9"), fail);
    // The newly added shortcut is the last in the list.
    QShortcut* shortcut = w._shortcuts.last();
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::Key_F9));
    // Emitting the signal runs the connected handler directly, so an escaping exception would
    // surface here.
    EXPECT_NO_THROW(Q_EMIT shortcut->activated());

    const QString app = QString::fromUtf8(APP_NAME);
    EXPECT_EQ(boxes(), (QStringList{app + " | Broken Entry failed.\n\nThe drawing could not be read",
                                    app + " | F9 failed.\n\nThe drawing could not be read"}));
}

}  // namespace
}  // namespace ov::test

// The start-up splash: its countdown, its single end and the About pause.
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "core/localization/localization.h"
#include "support/canvas_helpers.h"
#include "support/dialog_seam_fake.h"
#include "ui/help_dialogs/help_dialogs.h"
#include "ui/help_dialogs/startup_splash.h"
#include "ui/main_window/app_context.h"

namespace {

// Each test gets a hidden splash, a fake that records dialog requests, and a spy that counts
// continue_requested. That count is the measure of how often the splash has ended.
class Splash : public ::testing::Test {
protected:
    // Borrowed: the application context owns the fake after SetUp, so the pointer is good until
    // TearDown resets the context.
    ov::test::FakeDialogSeam* seam = nullptr;
    std::unique_ptr<ov::StartupSplash> splash = std::make_unique<ov::StartupSplash>();
    std::unique_ptr<QSignalSpy> ended;

    void SetUp() override {
        auto fake = std::make_unique<ov::test::FakeDialogSeam>();
        // The address must be taken before the move below, which leaves the local pointer empty.
        seam = fake.get();
        ov::AppContext::instance().set_dialog_seam(std::move(fake));
        ended = std::make_unique<QSignalSpy>(splash.get(), &ov::StartupSplash::continue_requested);
    }
    void TearDown() override {
        // The order matters: the spy goes before the splash it watches, and the splash before the
        // context, so its destructor still runs with the fake seam in place.
        ended.reset();
        splash.reset();
        ov::AppContext::instance().reset();
        ov::apply_language(nullptr, QStringLiteral("en"));
    }

    QTimer* timer() const { return splash->timer(); }
};

TEST_F(Splash, BuiltHiddenWithoutCountdown) {
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(timer()->isActive());
    EXPECT_TRUE(timer()->isSingleShot());
    EXPECT_EQ(splash->size(), QSize(560, 330));
    // Equal minimum and maximum sizes mean that the splash cannot be resized.
    EXPECT_EQ(splash->minimumSize(), splash->maximumSize());
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash->windowType(), Qt::SplashScreen);
    // With this attribute set, closing would delete a splash that the unique_ptr also deletes.
    EXPECT_FALSE(splash->testAttribute(Qt::WA_DeleteOnClose));
    auto* frame = splash->findChild<QWidget*>(QStringLiteral("SplashFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 560, 330));
    EXPECT_EQ(splash->progress->minimum(), 0);
    // A minimum and maximum of 0 put a QProgressBar into its busy state, which moves without
    // showing a share of work done.
    EXPECT_EQ(splash->progress->maximum(), 0);
    EXPECT_FALSE(splash->progress->isTextVisible());
    EXPECT_EQ(splash->progress->maximumHeight(), 7);
    EXPECT_EQ(splash->about_button->text(), QStringLiteral("About"));
    EXPECT_EQ(splash->open_button->text(), QStringLiteral("Open Workspace"));
    EXPECT_GE(splash->about_button->minimumWidth(), 110);
    EXPECT_GE(splash->open_button->minimumWidth(), 145);
}

TEST_F(Splash, CountdownIsAtLeastHalfASecondAndRestarts) {
    // Each pair holds the time asked for and the time armed. 100 and -5 are raised to 500, 500 is
    // the limit itself, and larger values pass unchanged. The calls follow each other without a
    // stop, so each one also restarts a running timer.
    const std::pair<int, int> cases[] = {{100, 500}, {-5, 500}, {500, 500}, {2200, 2200}, {4000, 4000}};
    for (const auto& [asked, armed] : cases) {
        splash->begin_auto_close(asked);
        EXPECT_TRUE(timer()->isActive()) << asked;
        EXPECT_EQ(timer()->interval(), armed) << asked;
    }
    splash->begin_auto_close();
    EXPECT_EQ(timer()->interval(), 2200) << "the default";
    EXPECT_EQ(ended->count(), 0);
    // Called directly, so the test need not wait for the countdown.
    splash->finish();  // what the timer's expiry runs
    EXPECT_EQ(ended->count(), 1);
    EXPECT_TRUE(splash->completed());
    EXPECT_EQ(splash->result(), QDialog::Accepted);
}

// After the click, every other way to end or restart the splash is tried: a new countdown, About,
// finish and close. The count must stay at 1, because listeners would otherwise be told twice to
// continue.
TEST_F(Splash, OpenWorkspaceEndsAtOnceAndNothingFiresAfter) {
    splash->begin_auto_close(2200);
    splash->open_button->click();
    EXPECT_EQ(ended->count(), 1);
    EXPECT_FALSE(timer()->isActive());
    splash->begin_auto_close(100);
    EXPECT_FALSE(timer()->isActive()) << "no countdown after the end";
    splash->about_button->click();
    EXPECT_TRUE(seam->requests.empty()) << "no About box after the end";
    splash->finish();
    splash->close();
    EXPECT_EQ(ended->count(), 1);
}

// Closing takes the same single end as the button. The first close is accepted and reported, and
// the second close and the finish add no signal.
TEST_F(Splash, CloseRequestEndsOnce) {
    splash->begin_auto_close(2200);
    EXPECT_TRUE(splash->close());
    EXPECT_EQ(ended->count(), 1);
    EXPECT_FALSE(timer()->isActive());
    splash->close();
    splash->finish();
    EXPECT_EQ(ended->count(), 1);
}

TEST_F(Splash, AboutPausesTheCountdownAndRestartsItAt1200) {
    splash->begin_auto_close(2200);
    bool paused = false;
    // The fake runs this handler while the dialog would be open, so the timer is sampled during
    // the pause and not after it.
    seam->on_exec = [&](QDialog* dialog) {
        paused = !timer()->isActive();
        EXPECT_NE(qobject_cast<ov::AboutDialog*>(dialog), nullptr);
        EXPECT_EQ(dialog->parentWidget(), splash.get());
        EXPECT_TRUE(dialog->isModal());
    };
    splash->about_button->click();
    ASSERT_EQ(seam->of_kind(QStringLiteral("exec")).size(), 1u);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(timer()->isActive());
    // The countdown gets a fixed 1200 after About, not what was left of the 2200.
    EXPECT_EQ(timer()->interval(), 1200);
    EXPECT_EQ(ended->count(), 0);

    // Before the countdown started, the About box still restarts it.
    seam->on_exec = nullptr;
    // The handler was cleared first because it expects the fixture's splash as the dialog's
    // parent, which would fail for this second one.
    ov::StartupSplash fresh;
    fresh.about_button->click();
    EXPECT_EQ(fresh.timer()->interval(), 1200);
    EXPECT_TRUE(fresh.timer()->isActive());
}

// Ending from inside the handler imitates an end that arrives while About is open. Once the dialog
// returns, the usual restart at 1200 must be left out.
TEST_F(Splash, EndedWhileAboutWasOpenStaysEnded) {
    splash->begin_auto_close(2200);
    seam->on_exec = [&](QDialog*) { splash->finish(); };
    splash->about_button->click();
    EXPECT_EQ(ended->count(), 1);
    EXPECT_FALSE(timer()->isActive());
}

// Direct connections run inside the emit, so an uncaught exception would come out of finish()
// itself. The splash must still count as completed, and the error must reach the user in one
// message.
TEST_F(Splash, ListenerErrorDoesNotEscapeTheEnd) {
    QObject::connect(splash.get(), &ov::StartupSplash::continue_requested,
                     [] { throw std::runtime_error("reveal failed"); });
    splash->finish();
    EXPECT_TRUE(splash->completed());
    ASSERT_EQ(seam->of_kind(QStringLiteral("message")).size(), 1u);
    EXPECT_TRUE(seam->of_kind(QStringLiteral("message"))[0].text.contains(QStringLiteral("reveal failed")));
}

TEST_F(Splash, SpanishShowsTheWordTranslations) {
    ov::apply_language(splash.get(), QStringLiteral("es"));
    auto* subtitle = splash->findChild<QLabel*>(QStringLiteral("SplashSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // The translation works word by word: "Animation" and "Open" change, while the other words
    // stay English within the same text.
    EXPECT_EQ(subtitle->text(), QStringLiteral("Professional 2D Animación Software  |  Version 3.4.298"));
    EXPECT_EQ(splash->open_button->text(), QStringLiteral("Abrir Workspace"));
    EXPECT_EQ(splash->about_button->text(), QStringLiteral("About"));
    bool title_kept = false;
    for (QLabel* label : splash->findChildren<QLabel*>())
        title_kept = title_kept || label->text() == QStringLiteral("Ombrevale 2D");
    EXPECT_TRUE(title_kept);

    ov::apply_language(splash.get(), QStringLiteral("ar"));
    // A hidden window does not lay itself out, so the layout is run by hand; otherwise the
    // positions compared below could still be the old ones.
    splash->findChild<QWidget*>(QStringLiteral("SplashFrame"))->layout()->activate();
    EXPECT_EQ(splash->layoutDirection(), Qt::RightToLeft) << "the button row is mirrored";
    // Mirrored, About must lie to the right of Open Workspace.
    EXPECT_GT(splash->about_button->mapTo(splash.get(), QPoint()).x(),
              splash->open_button->mapTo(splash.get(), QPoint()).x());
}

TEST_F(Splash, LogoFollowsTheFile) {
    auto* logo = splash->findChild<QLabel*>(QStringLiteral("SplashLogo"));
    ASSERT_NE(logo, nullptr);
    // Either branch can apply, depending on whether the logo file exists where the test runs.
    // Without it the splash must still be built, with an empty label and no icon.
    if (QFile::exists(ov::_logo_path())) {
        ASSERT_FALSE(logo->pixmap().isNull());
        // The limit applies to the longer side: 100 by 60 passes, 60 by 120 does not.
        EXPECT_LE(std::max(logo->pixmap().width(), logo->pixmap().height()), 100);
        EXPECT_FALSE(splash->windowIcon().isNull());
    } else {
        EXPECT_TRUE(logo->pixmap().isNull());
        EXPECT_TRUE(splash->windowIcon().isNull());
    }
}

}  // namespace

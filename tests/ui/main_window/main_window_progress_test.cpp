// The project progress dialog, its report function and loading under it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <vector>

#include "core/errors.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {
namespace {

// Checks the progress dialog that a main window builds, the report function that comes with it,
// and project loading run under both. The fixture swaps the window's event pump for a recorder, so
// a report processes no events through it and only leaves the flags it asked for in a shared list.
// Tests read that list after reporting, and look up the dialog among the window's children when a
// load has created it internally. One test uses a plain window instead, so that the real pump
// stays in place.
class ProgressTest : public MainWindowTest {
protected:
    void SetUp() override {
        window().progress_event_pump = [this](QEventLoop::ProcessEventsFlags flags) { pumped.push_back(flags); };
    }

    // Gives null both when there is no dialog and when there are several, so a non-null result
    // proves there is exactly one. findChildren also returns hidden dialogs, which is why a closed
    // one is still found until it is deleted.
    QProgressDialog* only_dialog() {
        const QList<QProgressDialog*> dialogs = window().findChildren<QProgressDialog*>();
        return dialogs.size() == 1 ? dialogs.front() : nullptr;
    }

    std::vector<QEventLoop::ProcessEventsFlags> pumped;
};

TEST_F(ProgressTest, DialogStartsShownAtZeroWithoutCancel) {
    ProjectProgress progress = window()._project_progress_dialog(QStringLiteral("Saving Project"));
    QProgressDialog* dialog = progress.dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), &window());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Saving Project"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Preparing..."));
    // The absence of any push button is how the test establishes that the user cannot cancel.
    EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(dialog->minimum(), 0);
    EXPECT_EQ(dialog->maximum(), 100);
    EXPECT_EQ(dialog->value(), 0);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->minimumDuration(), 0);
    EXPECT_FALSE(dialog->autoClose());
    EXPECT_FALSE(dialog->autoReset());
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

TEST_F(ProgressTest, ReportClampsLabelsAndPumpsWithoutUserInput) {
    struct Report {
        int value;
        const char* label;
        int shown;
        const char* text;
    };
    const Report reports[] = {
        {57, "Indexing project artwork", 57, "Indexing project artwork  57%"},
        {150, "Writing archive", 100, "Writing archive  100%"},
        {-5, "Reading", 0, "Reading  0%"},
    };
    ProjectProgress progress = window()._project_progress_dialog(QStringLiteral("Loading Project"));
    for (const Report& r : reports) {
        SCOPED_TRACE(r.label);
        progress.report(r.value, QString::fromUtf8(r.label));
        EXPECT_EQ(progress.dialog->value(), r.shown);
        EXPECT_EQ(progress.dialog->labelText(), QString::fromUtf8(r.text));
    }
    ASSERT_EQ(pumped.size(), std::size(reports));
    for (QEventLoop::ProcessEventsFlags flags : pumped) {
        EXPECT_EQ(flags, QEventLoop::ProcessEventsFlags(QEventLoop::ExcludeUserInputEvents));
    }
    // Reaching 100 neither hides nor resets the dialog.
    EXPECT_TRUE(progress.dialog->isVisible());
    progress.dialog->close();
}

TEST(ProgressReport, RealPumpRunsPendingWorkDuringTheReport) {
    TemporaryUserFolders folders;
    MainWindow window;
    ProjectProgress progress = window._project_progress_dialog(QStringLiteral("Saving Project"));
    bool ran = false;
    // The queued connection posts the lambda to the window's event queue instead of calling it
    // here, so the flag can turn true only if report itself processes events.
    QMetaObject::invokeMethod(
        &window, [&] { ran = true; }, Qt::QueuedConnection);
    progress.report(10, QStringLiteral("Encoding frames"));
    EXPECT_TRUE(ran);
    progress.dialog->close();
}

TEST_F(ProgressTest, ReportAfterTheDialogIsGoneDoesNothing) {
    ProjectProgress progress = window()._project_progress_dialog(QStringLiteral("Loading Project"));
    delete progress.dialog;
    progress.report(40, QStringLiteral("Late"));
    // An empty list shows that report gave up before pumping events once its dialog had been
    // deleted.
    EXPECT_TRUE(pumped.empty());
}

TEST_F(ProgressTest, FailingLoadLeavesTheDialogAtHundredAndClosedBeforeTheError) {
    const QString missing = folders.path() + QStringLiteral("/missing.ombrevale2d");
    bool caught = false;
    try {
        window()._load_project_with_progress(missing);
    } catch (const ModelError&) {
        caught = true;
        QProgressDialog* dialog = only_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Loading Project"));
        EXPECT_EQ(dialog->value(), 100);
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_TRUE(caught);
    // A closed dialog is never shown again: it goes away with the next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The catch block found exactly one dialog, so null here means it was deleted. The deferred
    // delete has to be delivered by hand because no event loop runs between the failed load and
    // this check.
    EXPECT_EQ(only_dialog(), nullptr);
}

TEST_F(ProgressTest, LoadReportsThroughTheDialogAndClosesIt) {
    const QString path = folders.path() + QStringLiteral("/walk.ombrevale2d");
    {
        // The inner block destroys this scene before the load, so the width and frame rate checked
        // below come from the saved file.
        RasterProject scene(320, 200, 12);
        scene.save(path);
    }
    std::unique_ptr<RasterProject> loaded = window()._load_project_with_progress(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 320);
    EXPECT_EQ(loaded->fps, 12);
    // The window's own scene is not replaced.
    EXPECT_EQ(window().project->width, 1920);
    EXPECT_FALSE(pumped.empty());
    for (QEventLoop::ProcessEventsFlags flags : pumped) {
        EXPECT_EQ(flags, QEventLoop::ProcessEventsFlags(QEventLoop::ExcludeUserInputEvents));
    }
    QProgressDialog* dialog = only_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->value(), 100);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace ov::test

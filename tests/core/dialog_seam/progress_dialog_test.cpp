// Qt's progress dialog behind the seam: what it shows, that writing it runs no
// events, Cancel, and that it is gone once closed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "core/dialog_seam/dialog_seam.h"

namespace ov {
namespace {

// The search goes through the parent's whole object tree and gives null when it holds no dialog,
// so these tests depend on the seam making the passed widget the dialog's parent.
QProgressDialog* open_dialog(QWidget& parent) { return parent.findChild<QProgressDialog*>(); }

TEST(QtProgressDialog, OpensAsSpecified) {
    struct Case {
        const char* name;
        ProgressOptions options;
        bool visible;
    };
    const Case cases[] = {
        {"frame range, shown at once",
         {QStringLiteral("Exporting MP4..."), QStringLiteral("Cancel"), -3, 12, true, 0},
         true},
        {"busy bar", {QStringLiteral("Importing movie frames..."), QStringLiteral("Cancel"), 0, 0, true, 0}, true},
        {"held back by its minimum duration",
         {QStringLiteral("Saving"), QStringLiteral("Stop"), 0, 10, false, 3600 * 1000},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parent per case, so the search cannot find a dialog left by the case before.
        QWidget parent;
        QtDialogSeam seam;
        std::unique_ptr<ProgressDialog> progress = seam.progress(&parent, c.options);
        QProgressDialog* dialog = open_dialog(parent);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->labelText(), c.options.label);
        EXPECT_EQ(dialog->minimum(), c.options.minimum);
        EXPECT_EQ(dialog->maximum(), c.options.maximum);
        EXPECT_EQ(dialog->windowModality(), c.options.window_modal ? Qt::WindowModal : Qt::NonModal);
        EXPECT_EQ(dialog->minimumDuration(), c.options.minimum_duration_ms);
        // With a minimum duration of 3600 * 1000 ms, one hour, the dialog exists but is still
        // hidden; with 0 it shows without an event loop turn.
        EXPECT_EQ(dialog->isVisible(), c.visible);
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), c.options.cancel_text);
        EXPECT_FALSE(progress->was_canceled());
    }
}

TEST(QtProgressDialog, WritingTheValueAndLabelRunsNoEvents) {
    QWidget parent;
    QtDialogSeam seam;
    auto progress = seam.progress(&parent, {QStringLiteral("Exporting GIF..."), QStringLiteral("Cancel"), 1, 24});
    QProgressDialog* dialog = open_dialog(parent);
    ASSERT_TRUE(dialog && dialog->isVisible());
    bool ran = false;
    // A zero timer fires as soon as events are processed. QProgressDialog::setValue() processes
    // events itself when the dialog is modal, so a seam that merely forwarded the value to a modal
    // dialog would set the flag here.
    QTimer::singleShot(0, dialog, [&] { ran = true; });
    for (int frame = 1; frame <= 24; ++frame) progress->set_value(frame);
    progress->set_label_text(QStringLiteral("Exporting GIF... 24"));
    EXPECT_FALSE(ran);
    EXPECT_EQ(dialog->findChild<QProgressBar*>()->value(), 24);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Exporting GIF... 24"));
    // The last value neither reset nor hid the dialog.
    EXPECT_TRUE(dialog->isVisible());
    // Shows that the timer was armed all along, so the false flag above was no accident.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(QtProgressDialog, CancelIsSeenAndClosingReleasesTheDialog) {
    QWidget parent;
    QtDialogSeam seam;
    auto progress =
        seam.progress(&parent, {QStringLiteral("Importing raster frames..."), QStringLiteral("Cancel"), 0, 8});
    // QPointer turns null when the dialog is deleted, which lets the test see the deletion without
    // touching freed memory.
    QPointer<QProgressDialog> dialog = open_dialog(parent);
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton*>()->click();
    EXPECT_TRUE(progress->was_canceled());
    progress->close();
    EXPECT_TRUE(dialog.isNull());
    // The cancelled state outlives the dialog, so a caller may ask after closing. A second close
    // and a late value must also do no harm once the dialog is gone.
    EXPECT_TRUE(progress->was_canceled());
    progress->close();
    progress->set_value(3);

    auto second = seam.progress(&parent, {QStringLiteral("again")});
    QPointer<QProgressDialog> other = open_dialog(parent);
    ASSERT_TRUE(other);
    // Dropping the handle without close() has to delete the dialog as well.
    second.reset();
    EXPECT_TRUE(other.isNull());
}

TEST(QtProgressDialog, NoCancelTextMeansNoCancelButton) {
    QWidget parent;
    QtDialogSeam seam;
    auto progress = seam.progress(&parent, {QStringLiteral("Preparing..."), QString(), 0, 100});
    ASSERT_NE(open_dialog(parent), nullptr);
    // Cancel is the one push button the other tests find, so null here means that a null cancel
    // text removed it.
    EXPECT_EQ(open_dialog(parent)->findChild<QPushButton*>(), nullptr);
}

}  // namespace
}  // namespace ov

/*
 * Answers the dialog interface with Qt's own dialogs. The message shorthands are built on the
 * virtual message(), so a seam that overrides that one method also answers information(),
 * warning(), critical() and question(). The input dialogs turn Qt's ok flag into an optional,
 * while the file and colour dialogs pass Qt's result straight on. Progress dialogs are wrapped in
 * a class that writes the bar directly, decides itself when to show, and remembers a cancel after
 * the Qt dialog is gone.
 */
#include "core/dialog_seam/dialog_seam.h"

#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>

namespace ov {

DialogSeam::~DialogSeam() = default;

ProgressDialog::~ProgressDialog() = default;

// The bar is found as a child widget of the dialog. If none is found the value goes through
// setValue, which may process events. A null dialog is ignored.
void set_progress_bar_value(QProgressDialog* dialog, int value) {
    if (!dialog) return;
    if (auto* bar = dialog->findChild<QProgressBar*>()) {
        bar->setValue(value);
    } else {
        dialog->setValue(value);
    }
}

namespace {

// The Qt dialog belongs to its parent widget and can be deleted along with it, so the public
// methods test the guarded pointer before using it. After close() they do nothing, apart from
// was_canceled(), which still answers.
class QtProgressDialog final : public ProgressDialog {
public:
    QtProgressDialog(QWidget* parent, const ProgressOptions& options)
        : _dialog(new QProgressDialog(parent)), _minimum_duration_ms(options.minimum_duration_ms) {
        _dialog->setLabelText(options.label);
        // A new QProgressDialog already has a Cancel button, so an empty text has to remove it
        // explicitly.
        if (options.cancel_text.isEmpty()) {
            _dialog->setCancelButton(nullptr);
        } else {
            _dialog->setCancelButtonText(options.cancel_text);
        }
        _dialog->setRange(options.minimum, options.maximum);
        _dialog->setWindowModality(options.window_modal ? Qt::WindowModal : Qt::NonModal);
        _dialog->setMinimumDuration(options.minimum_duration_ms);
        // The bar is written directly, so the dialog never resets or hides itself.
        _dialog->setAutoClose(false);
        _dialog->setAutoReset(false);
        // The value before the explicit show: the other order makes every later
        // setValue process all pending events.
        _dialog->setValue(options.minimum);
        // The clock starts once the dialog is set up. With a minimum duration of 0 the call below
        // shows it at once; with 500 it stays hidden until a set_value() that comes at least 500
        // ms later.
        _opened.start();
        _show_when_due();
    }
    ~QtProgressDialog() override { close(); }

    void set_value(int value) override {
        if (!_dialog) return;
        // Writing to the bar skips the show logic inside QProgressDialog::setValue, so the due
        // check has to follow here. repaint() then paints immediately instead of waiting for the
        // event loop, which a busy loop may not reach for a while.
        set_progress_bar_value(_dialog, value);
        _show_when_due();
        if (_dialog->isVisible()) _dialog->repaint();
    }
    void set_label_text(const QString& text) override {
        if (_dialog) _dialog->setLabelText(text);
    }
    // While the dialog lives its own flag decides; after close() the saved copy does.
    bool was_canceled() const override { return _canceled || (_dialog && _dialog->wasCanceled()); }
    void close() override {
        if (!_dialog) return;
        // Saved before the delete, because a loop may ask was_canceled() after closing.
        _canceled = _dialog->wasCanceled();
        // QProgressDialog::close would reset the value through its cancel path.
        _dialog->hide();
        // Deleting clears the QPointer, so a second close(), such as the one from the destructor,
        // returns at its first line.
        delete _dialog.data();
    }

private:
    // The dialog's own timer shows it only from inside setValue: shown here
    // once the minimum duration has passed.
    void _show_when_due() {
        // The callers must have made sure that the dialog still exists. With a minimum of 500 ms,
        // a call at 300 ms leaves it hidden and one at 520 ms shows it; once it is visible the
        // call does nothing.
        if (_dialog->isVisible() || _opened.elapsed() < _minimum_duration_ms) return;
        _dialog->show();
    }

    // Becomes null by itself when the parent deletes the dialog, which a plain pointer would not.
    QPointer<QProgressDialog> _dialog;
    int _minimum_duration_ms = 0;
    QElapsedTimer _opened;
    bool _canceled = false;  // kept once the dialog is gone
};

}  // namespace

// Offers OK alone and names no default button, as warning() and critical() do; only the icon
// differs.
QMessageBox::StandardButton DialogSeam::information(QWidget* parent, const QString& title,
                                                    const QString& text) {
    return message(QMessageBox::Information, parent, title, text, QMessageBox::Ok,
                   QMessageBox::NoButton);
}

QMessageBox::StandardButton DialogSeam::warning(QWidget* parent, const QString& title,
                                                const QString& text) {
    return message(QMessageBox::Warning, parent, title, text, QMessageBox::Ok,
                   QMessageBox::NoButton);
}

QMessageBox::StandardButton DialogSeam::critical(QWidget* parent, const QString& title,
                                                 const QString& text) {
    return message(QMessageBox::Critical, parent, title, text, QMessageBox::Ok,
                   QMessageBox::NoButton);
}

QMessageBox::StandardButton DialogSeam::question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) {
    return message(QMessageBox::Question, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton QtDialogSeam::message(QMessageBox::Icon icon, QWidget* parent,
                                                  const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, parent);
    // Passing NoButton matches no button of the box, so Qt picks the default itself.
    box.setDefaultButton(default_button);
    box.exec();
    // Maps the clicked button back to its enum value, so callers compare with QMessageBox::Yes and
    // the like rather than with exec()'s result.
    return box.standardButton(box.clickedButton());
}

QString QtDialogSeam::open_file_name(QWidget* parent, const QString& caption,
                                     const QString& dir, const QString& filter,
                                     QString* selected_filter) {
    // selected_filter may be null; otherwise Qt reads the initially selected filter from it and
    // writes the user's choice back.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selected_filter);
}

QStringList QtDialogSeam::open_file_names(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter,
                                          QString* selected_filter) {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selected_filter);
}

QString QtDialogSeam::save_file_name(QWidget* parent, const QString& caption,
                                     const QString& dir, const QString& filter,
                                     QString* selected_filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selected_filter);
}

QString QtDialogSeam::existing_directory(QWidget* parent, const QString& caption,
                                         const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QColor QtDialogSeam::color(const QColor& initial, QWidget* parent, const QString& title,
                           QColorDialog::ColorDialogOptions options) {
    return QColorDialog::getColor(initial, parent, title, options);
}

std::optional<QString> QtDialogSeam::text(QWidget* parent, const QString& title,
                                          const QString& label, QLineEdit::EchoMode mode,
                                          const QString& value) {
    // An accepted empty text and a cancel both give an empty string, so only the flag tells them
    // apart.
    bool ok = false;
    const QString result = QInputDialog::getText(parent, title, label, mode, value, &ok);
    if (!ok) return std::nullopt;
    return result;
}

std::optional<int> QtDialogSeam::integer(QWidget* parent, const QString& title,
                                         const QString& label, int value, int minimum,
                                         int maximum, int step) {
    // On cancel Qt returns the start value: opened at 5 and cancelled, the result is 5 with ok
    // false. Without the flag that would look like a confirmed 5. real() needs it for the same
    // reason.
    bool ok = false;
    const int result =
        QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, &ok);
    if (!ok) return std::nullopt;
    return result;
}

std::optional<double> QtDialogSeam::real(QWidget* parent, const QString& title,
                                         const QString& label, double value, double minimum,
                                         double maximum, int decimals) {
    bool ok = false;
    const double result =
        QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, &ok);
    if (!ok) return std::nullopt;
    return result;
}

std::optional<QString> QtDialogSeam::item(QWidget* parent, const QString& title,
                                          const QString& label, const QStringList& items,
                                          int current, bool editable) {
    // A cancelled list hands back the entry at current, so the flag is needed here too. With
    // editable set, the accepted text need not be one of the items.
    bool ok = false;
    const QString result =
        QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
    if (!ok) return std::nullopt;
    return result;
}

// A null dialog counts as rejected, so callers see the same result as for a cancel. The caller
// keeps ownership of the dialog.
int QtDialogSeam::exec(QDialog* dialog) { return dialog ? dialog->exec() : QDialog::Rejected; }

// Lives in the base class, so a seam that fills in only the pure virtual methods still gets a
// working progress dialog. Dropping the returned pointer closes it.
std::unique_ptr<ProgressDialog> DialogSeam::progress(QWidget* parent, const ProgressOptions& options) {
    return std::make_unique<QtProgressDialog>(parent, options);
}

bool QtDialogSeam::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace ov

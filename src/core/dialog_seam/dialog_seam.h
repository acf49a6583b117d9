#pragma once
// DialogSeam: every modal question, message box, file, colour and input
// dialog, every progress dialog of a long loop, every exec of our own dialogs
// and every request to open a URL goes through this interface, so tests can
// answer them and read what was asked. Windows hold one (MainWindow::dialogs);
// controllers reach it through their window's hooks.

#include <QColor>
#include <QColorDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QDialog;
class QProgressDialog;
class QWidget;

namespace ov {

// How a long loop's progress dialog opens.
struct ProgressOptions {
    QString label;
    QString cancel_text = QStringLiteral("Cancel");  // empty: no cancel button
    int minimum = 0;
    int maximum = 0;  // minimum == maximum == 0: a busy bar
    bool window_modal = true;
    int minimum_duration_ms = 0;  // 0: shown at once
};

// An open progress dialog. Writing the value or the label runs no events:
// the loop hands the event loop its slices itself (process_ui_events), which
// is when the dialog repaints and a click on Cancel arrives. Destroying it
// closes it.
class ProgressDialog {
public:
    virtual ~ProgressDialog();
    virtual void set_value(int value) = 0;
    virtual void set_label_text(const QString& text) = 0;
    // Whether the user pressed Cancel (or closed the dialog).
    virtual bool was_canceled() const = 0;
    // Hides and releases the dialog; later calls do nothing.
    virtual void close() = 0;
};

class DialogSeam {
public:
    virtual ~DialogSeam();

    // A message box; the clicked button (the escape button when closed).
    virtual QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) = 0;

    // An empty result means the dialog was cancelled.
    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selected_filter) = 0;
    virtual QStringList open_file_names(QWidget* parent, const QString& caption,
                                        const QString& dir, const QString& filter,
                                        QString* selected_filter) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selected_filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption,
                                       const QString& dir) = 0;

    // An invalid colour means the dialog was cancelled.
    virtual QColor color(const QColor& initial, QWidget* parent, const QString& title,
                         QColorDialog::ColorDialogOptions options) = 0;

    // nullopt means the dialog was cancelled.
    virtual std::optional<QString> text(QWidget* parent, const QString& title,
                                        const QString& label, QLineEdit::EchoMode mode,
                                        const QString& value) = 0;
    virtual std::optional<int> integer(QWidget* parent, const QString& title,
                                       const QString& label, int value, int minimum,
                                       int maximum, int step) = 0;
    virtual std::optional<double> real(QWidget* parent, const QString& title,
                                       const QString& label, double value, double minimum,
                                       double maximum, int decimals) = 0;
    virtual std::optional<QString> item(QWidget* parent, const QString& title,
                                        const QString& label, const QStringList& items,
                                        int current, bool editable) = 0;

    // QDialog::exec on one of our own dialogs; its result code.
    virtual int exec(QDialog* dialog) = 0;

    // Opens a progress dialog over parent. Qt's own unless a seam answers
    // otherwise; it never waits for the user, so a seam may leave it as it is.
    virtual std::unique_ptr<ProgressDialog> progress(QWidget* parent, const ProgressOptions& options);

    // QDesktopServices::openUrl; whether the desktop reported success.
    virtual bool open_url(const QUrl& url) = 0;

    // Shorthands over message().
    QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                            const QString& text);
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                        const QString& text);
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title,
                                         const QString& text);
    QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
};

// The real dialogs of Qt, with exactly the caller's titles, texts, filters and
// buttons.
class QtDialogSeam : public DialogSeam {
public:
    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selected_filter) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter, QString* selected_filter) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selected_filter) override;
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override;
    QColor color(const QColor& initial, QWidget* parent, const QString& title,
                 QColorDialog::ColorDialogOptions options) override;
    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                QLineEdit::EchoMode mode, const QString& value) override;
    std::optional<int> integer(QWidget* parent, const QString& title, const QString& label,
                               int value, int minimum, int maximum, int step) override;
    std::optional<double> real(QWidget* parent, const QString& title, const QString& label,
                               double value, double minimum, double maximum,
                               int decimals) override;
    std::optional<QString> item(QWidget* parent, const QString& title, const QString& label,
                                const QStringList& items, int current, bool editable) override;
    int exec(QDialog* dialog) override;
    bool open_url(const QUrl& url) override;
};

// Writes the value into the dialog's own bar: QProgressDialog::setValue runs a
// full event pass, user input included, once the dialog has shown itself.
void set_progress_bar_value(QProgressDialog* dialog, int value);

}  // namespace ov

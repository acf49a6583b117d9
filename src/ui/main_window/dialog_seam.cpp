/*
 * Puts Qt's modal dialogs behind one interface, so that code asking the user something need not
 * name Qt's static functions. The four plain boxes in the base class differ in icon and buttons
 * and all go through message(), which QtDialogSeam implements with a QMessageBox. File and colour
 * dialogs report a cancel through an empty or invalid value, while the input dialogs turn it into
 * nullopt.
 */
#include "ui/main_window/dialog_seam.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace ov {

DialogSeam::~DialogSeam() = default;

QMessageBox::StandardButton DialogSeam::information(QWidget* parent, const QString& title,
                                                    const QString& text) {
    // NoButton as the default leaves the choice to Qt, which here has the OK button alone to
    // choose from.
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
    // The box lives on the stack and is destroyed on return, even with a parent. exec() runs a
    // nested event loop, so timers and other events may be handled before this method returns.
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(default_button);
    box.exec();
    // If the box ends with no button clicked, clickedButton() is null and the result is NoButton.
    // A caller that tests for "not No" would take that as consent, so compare with the wanted
    // button.
    return box.standardButton(box.clickedButton());
}

QString QtDialogSeam::open_file_name(QWidget* parent, const QString& caption,
                                     const QString& dir, const QString& filter,
                                     QString* selected_filter) {
    // A cancelled dialog gives a null string, so an empty result means that nothing was chosen.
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
    // The chosen file need not exist yet; cancelling gives a null string.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selected_filter);
}

QString QtDialogSeam::existing_directory(QWidget* parent, const QString& caption,
                                         const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QColor QtDialogSeam::color(const QColor& initial, QWidget* parent, const QString& title,
                           QColorDialog::ColorDialogOptions options) {
    // Cancelling gives an invalid colour, not the initial one, so check isValid() before using the
    // result.
    return QColorDialog::getColor(initial, parent, title, options);
}

std::optional<QString> QtDialogSeam::text(QWidget* parent, const QString& title,
                                          const QString& label, QLineEdit::EchoMode mode,
                                          const QString& value) {
    bool ok = false;
    const QString result = QInputDialog::getText(parent, title, label, mode, value, &ok);
    // The flag separates a cancel from an empty text that the user accepted; both would otherwise
    // be an empty string.
    if (!ok) return std::nullopt;
    return result;
}

std::optional<int> QtDialogSeam::integer(QWidget* parent, const QString& title,
                                         const QString& label, int value, int minimum,
                                         int maximum, int step) {
    bool ok = false;
    const int result =
        QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, &ok);
    // getInt() returns the initial value on cancel: with 24 offered, a cancel and an accepted 24
    // look alike except for ok.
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
    bool ok = false;
    const QString result =
        QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
    // The result tests ok because a cancelled getItem() still returns the current item. With
    // editable set, an accepted text may be one that items does not contain.
    if (!ok) return std::nullopt;
    return result;
}

// A null dialog counts as rejected. The dialog is not deleted here.
int QtDialogSeam::exec(QDialog* dialog) { return dialog ? dialog->exec() : QDialog::Rejected; }

// The result tells whether a handler for the URL was started, not whether the target could be
// loaded.
bool QtDialogSeam::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace ov

#pragma once
// The Help menu's dialogs: the About box, the creative tools quick start and
// the searchable list of keyboard shortcuts, with the logo and the application
// icon that they and the start-up splash share.

#include <vector>

#include <QDialog>
#include <QIcon>
#include <QString>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;

namespace ov {

class DialogSeam;

// The address the About box opens.
extern const char OFFICIAL_WEBSITE[];
extern const char ABOUT_HTML[];
extern const char CREATIVE_HELP_HTML[];

// assets/icons/ombrevale_logo.png beside the program, whether it exists or not.
QString _logo_path();
// An icon of the logo, or an empty icon when the file is missing.
QIcon _application_icon();
// The logo scaled to fit size x size (aspect kept, smooth); empty when missing.
QPixmap _logo_pixmap(int size);

struct ShortcutRow {
    QString category;
    QString command;
    QString shortcut;
};

// dialogs: where links and the web site are opened; the process-wide seam when null.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr, DialogSeam* dialogs = nullptr);

    QTextBrowser* document = nullptr;
    QLabel* logo = nullptr;

private:
    DialogSeam* _dialogs;
};

class CreativeQuickStartDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreativeQuickStartDialog(QWidget* parent = nullptr, DialogSeam* dialogs = nullptr);

    QTextBrowser* browser = nullptr;

private:
    DialogSeam* _dialogs;
};

class ShortcutHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutHelpDialog(const std::vector<ShortcutRow>& rows, QWidget* parent = nullptr);

    QLineEdit* search = nullptr;
    QTreeWidget* tree = nullptr;

private Q_SLOTS:
    void _filter(const QString& text);
};

}  // namespace ov

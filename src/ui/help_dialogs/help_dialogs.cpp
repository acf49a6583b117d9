/*
 * Builds three Qt dialogs in their constructors and supplies the logo they display. Link clicks in
 * the two document dialogs and the website button go through run_command to a DialogSeam, either
 * the one passed in or the application's own. The shortcut dialog turns its rows into a two-level
 * tree once, and from then on typing in the search box only hides or shows the existing items.
 */
#include "ui/help_dialogs/help_dialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/constants.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"

namespace ov {

// Resolved from the program's own folder, not the working directory, so the start location does
// not matter. Qt needs the application object to exist before this is called.
QString _logo_path() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/icons/ombrevale_logo.png"));
}

// Only the file's presence is tested. A file that exists but cannot be decoded still goes into the
// icon, whereas _logo_pixmap also checks the decoded picture.
QIcon _application_icon() {
    const QString path = _logo_path();
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

// A missing file and an undecodable one both give a null pixmap, so callers need no separate error
// path. With size 76, a 512 x 256 logo becomes 76 x 38.
QPixmap _logo_pixmap(int size) {
    const QString path = _logo_path();
    if (!QFile::exists(path)) return {};
    const QPixmap logo(path);
    if (logo.isNull()) return {};
    return logo.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

namespace {

// Called when a link or button is clicked, not when the dialog is built, so a null pointer picks
// up the application's seam at that moment. A seam passed in must outlive the dialog.
DialogSeam& seam_or_default(DialogSeam* dialogs) { return dialogs ? *dialogs : AppContext::instance().dialogs(); }

// Links leave through the seam, so they reach the desktop's browser the one way.
void route_links(QTextBrowser* browser, QWidget* owner, DialogSeam* dialogs) {
    // Without this the browser would try to load the clicked address in place of the document. The
    // anchorClicked signal is still emitted.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    // The owner is the connection's context object, so Qt drops the handler when the dialog is
    // destroyed. The dialogs pointer is captured by value because this function's parameters are
    // gone by the time of a click.
    QObject::connect(browser, &QTextBrowser::anchorClicked, owner, [owner, dialogs](const QUrl& url) {
        run_command(owner, QStringLiteral("Open link"), [&] { seam_or_default(dialogs).open_url(url); });
    });
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, DialogSeam* dialogs) : QDialog(parent), _dialogs(dialogs) {
    const QString app_name = QString::fromUtf8(APP_NAME);
    setWindowTitle(QStringLiteral("About ") + app_name);
    setWindowIcon(_application_icon());
    resize(760, 620);
    setMinimumSize(560, 440);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    logo = new QLabel;
    // The fixed box keeps the header's shape even when the pixmap is null. A 76 pixel logo leaves
    // 4 pixels on each side.
    logo->setFixedSize(84, 84);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(_logo_pixmap(76));
    header->addWidget(logo);
    auto* heading = new QVBoxLayout;
    heading->addStretch(1);
    auto* title = new QLabel(app_name);
    title->setStyleSheet(QStringLiteral("font-size:24px; font-weight:700; color:#F1C75B;"));
    heading->addWidget(title);
    auto* version = new QLabel(QStringLiteral("Version ") + QString::fromUtf8(APP_VERSION) +
                               QStringLiteral(" | Windows 10/11 64-bit"));
    version->setStyleSheet(QStringLiteral("color:#C9CDD2; font-size:12px;"));
    heading->addWidget(version);
    heading->addStretch(1);
    header->addLayout(heading, 1);
    layout->addLayout(header);

    auto* panel = new QFrame;
    panel->setFrameShape(QFrame::StyledPanel);
    // A QFrame selector also matches subclasses, so this rule reaches the text browser inside the
    // panel. The browser's own style sheet wins where both set the same property.
    panel->setStyleSheet(QStringLiteral("QFrame { background:#24272B; border:1px solid #50555C; border-radius:6px; }"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(1, 1, 1, 1);
    document = new QTextBrowser;
    document->setFrameShape(QFrame::NoFrame);
    document->setStyleSheet(QStringLiteral("QTextBrowser { padding:18px; background:#24272B; }"));
    document->setAccessibleName(QStringLiteral("Scrollable About Ombrevale 2D document"));
    route_links(document, this, _dialogs);
    document->setHtml(QString::fromUtf8(ABOUT_HTML));
    panel_layout->addWidget(document);
    layout->addWidget(panel, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // An ActionRole button triggers neither accepted nor rejected, so the dialog stays open after
    // the site is requested.
    QPushButton* website = buttons->addButton(QStringLiteral("Open Official Website"), QDialogButtonBox::ActionRole);
    connect(website, &QPushButton::clicked, this, [this] {
        run_command(this, QStringLiteral("Open Official Website"),
                    [this] { seam_or_default(_dialogs).open_url(QUrl(QString::fromLatin1(OFFICIAL_WEBSITE))); });
    });
    // Close has the reject role, so its click arrives as rejected and is turned into accept.
    // Escape still ends the dialog through reject, so the result code tells how it was closed, not
    // a choice made by the user.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
}

CreativeQuickStartDialog::CreativeQuickStartDialog(QWidget* parent, DialogSeam* dialogs)
    : QDialog(parent), _dialogs(dialogs) {
    setWindowTitle(QString::fromUtf8(APP_NAME) + QStringLiteral(" Creative Tools Quick Start"));
    setWindowIcon(_application_icon());
    resize(760, 650);
    setMinimumSize(560, 440);

    auto* layout = new QVBoxLayout(this);
    browser = new QTextBrowser;
    browser->setAccessibleName(QStringLiteral("Scrollable creative tools beginner guide"));
    route_links(browser, this, _dialogs);
    browser->setHtml(QString::fromUtf8(CREATIVE_HELP_HTML));
    layout->addWidget(browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// The rows are read only during construction and their text goes into tree items. Later shortcut
// changes do not appear in a dialog that is already built.
ShortcutHelpDialog::ShortcutHelpDialog(const std::vector<ShortcutRow>& rows, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(APP_NAME) + QStringLiteral(" Shortcut Help"));
    setWindowIcon(_application_icon());
    resize(820, 650);
    setMinimumSize(620, 440);
    // Non-modal, so the list can stay open beside the main window when it is opened with show.
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(9);
    auto* heading = new QLabel(QStringLiteral("Keyboard Shortcuts"));
    heading->setStyleSheet(QStringLiteral("font-size:21px; font-weight:700; color:#F1C75B;"));
    layout->addWidget(heading);
    auto* note =
        new QLabel(QStringLiteral("Search by command, category, or key. Colour-menu shortcuts may be changed from "
                                  "Colour → Colour Shortcuts and Hotkeys."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#C9CDD2;"));
    layout->addWidget(note);
    search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Search shortcuts..."));
    search->setClearButtonEnabled(true);
    layout->addWidget(search);

    tree = new QTreeWidget;
    tree->setColumnCount(3);
    tree->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut"), QStringLiteral("Context")});
    tree->setRootIsDecorated(true);
    tree->setAlternatingRowColors(true);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    tree->setAccessibleName(QStringLiteral("Scrollable Ombrevale 2D keyboard shortcut list"));
    layout->addWidget(tree, 1);

    // Used for lookup only. Groups appear in the order their category first occurs in rows, not in
    // hash order.
    QHash<QString, QTreeWidgetItem*> categories;
    for (const ShortcutRow& row : rows) {
        const QString category = row.category.isEmpty() ? QStringLiteral("General") : row.category;
        // The reference matters: a new key inserts a null pointer, and the assignment below stores
        // the new item in the hash itself. Categories Edit, View, Edit give two groups, with the
        // third row under the first. Keys are case-sensitive, and an empty category shares the
        // group General.
        QTreeWidgetItem*& parent_item = categories[category];
        if (!parent_item) {
            parent_item = new QTreeWidgetItem(tree, QStringList{category, QString(), QString()});
            QFont bold = parent_item->font(0);
            bold.setBold(true);
            parent_item->setFont(0, bold);
        }
        const QString shortcut = row.shortcut.isEmpty() ? QStringLiteral("Unassigned") : row.shortcut;
        // The result is not kept because the constructor attaches the item to its parent, which
        // then owns it.
        new QTreeWidgetItem(parent_item, QStringList{row.command, shortcut, category});
    }
    // Must follow the loop, since it expands only items that already exist. Matches are then
    // visible without opening groups by hand.
    tree->expandAll();
    connect(search, &QLineEdit::textChanged, this, &ShortcutHelpDialog::_filter);

    auto* close_row = new QHBoxLayout;
    close_row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    close_row->addWidget(close);
    layout->addLayout(close_row);
}

// Recomputes every item's visibility from the current text, so nothing carries over from the
// previous search and clearing the box restores the full list.
void ShortcutHelpDialog::_filter(const QString& text) {
    const QString query = text.trimmed().toCaseFolded();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = tree->topLevelItem(i);
        // An empty query is contained in any string, so this is true for every category when the
        // box is blank.
        const bool category_matches = category->text(0).toCaseFolded().contains(query);
        bool any_shown = false;
        for (int c = 0; c < category->childCount(); ++c) {
            QTreeWidgetItem* child = category->child(c);
            // Joining the columns with spaces lets a query span them: "undo ctrl" matches a row
            // with Undo and Ctrl+Z. Both sides are case-folded.
            const QString haystack =
                (child->text(0) + QLatin1Char(' ') + child->text(1) + QLatin1Char(' ') + child->text(2)).toCaseFolded();
            // A match on the group's name shows all its rows.
            const bool shown = query.isEmpty() || category_matches || haystack.contains(query);
            child->setHidden(!shown);
            any_shown = any_shown || shown;
        }
        // A group stays visible while it has a visible child, because hiding a parent would hide
        // its children too.
        category->setHidden(!query.isEmpty() && !category_matches && !any_shown);
    }
}

}  // namespace ov

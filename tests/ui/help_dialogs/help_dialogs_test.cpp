// The About box, the quick start and the shortcut list, built unshown.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include "core/localization/localization.h"
#include "core/theme/theme.h"
#include "support/canvas_helpers.h"
#include "support/dialog_seam_fake.h"
#include "ui/help_dialogs/help_dialogs.h"
#include "ui/main_window/app_context.h"

namespace {

// Receives the URLs the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // In order of arrival, one entry for each opened address.
    QList<QUrl> urls;
public Q_SLOTS:
    // Must be a slot, because QDesktopServices calls it by its name through the meta-object
    // system. That is also why this source file includes its own moc output at the end.
    void open(const QUrl& url) { urls << url; }
};

// Takes the first button below root with exactly this text. Null is returned without recording a
// failure, so the caller decides whether that matters.
QPushButton* button_with_text(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

class HelpDialogs : public ::testing::Test {
protected:
    // The context and the language are shared by the whole process. Without this a test that
    // switches to German or French would change the texts that later tests expect.
    void TearDown() override {
        ov::AppContext::instance().reset();
        ov::apply_language(nullptr, QStringLiteral("en"));
    }
};

TEST_F(HelpDialogs, WindowSetUp) {
    ov::AboutDialog about;
    ov::CreativeQuickStartDialog guide;
    // An empty list of rows is valid input and still gives a complete window.
    ov::ShortcutHelpDialog shortcuts({});
    struct Case {
        QDialog* dialog;
        const char* title;
        QSize size;
        QSize minimum;
        bool modal;
    };
    // Only the About box is modal; the two help windows can stay open beside the work they
    // explain.
    const Case cases[] = {
        {&about, "About Ombrevale 2D", {760, 620}, {560, 440}, true},
        {&guide, "Ombrevale 2D Creative Tools Quick Start", {760, 650}, {560, 440}, false},
        {&shortcuts, "Ombrevale 2D Shortcut Help", {820, 650}, {620, 440}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.dialog->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.dialog->size(), c.size);
        EXPECT_EQ(c.dialog->minimumSize(), c.minimum);
        EXPECT_EQ(c.dialog->isModal(), c.modal);
        // The icon is missing exactly when the logo file is, so the check holds with and without
        // the assets on disk.
        EXPECT_EQ(c.dialog->windowIcon().isNull(), !QFile::exists(ov::_logo_path()));
    }
    EXPECT_TRUE(ov::_logo_path().endsWith(QStringLiteral("/assets/icons/ombrevale_logo.png")));
    EXPECT_EQ(about.document->accessibleName(), QStringLiteral("Scrollable About Ombrevale 2D document"));
    EXPECT_EQ(guide.browser->accessibleName(), QStringLiteral("Scrollable creative tools beginner guide"));
    EXPECT_EQ(shortcuts.tree->accessibleName(), QStringLiteral("Scrollable Ombrevale 2D keyboard shortcut list"));
    EXPECT_EQ(about.logo->size(), QSize(84, 84));
    // Without the logo file there is no pixmap to measure. When there is one, its longer side
    // stays 8 px below the 84 px label.
    if (!about.logo->pixmap().isNull()) {
        EXPECT_LE(std::max(about.logo->pixmap().width(), about.logo->pixmap().height()), 76);
    }
}

TEST_F(HelpDialogs, DocumentsCarryTheirContent) {
    ov::AboutDialog about;
    ov::CreativeQuickStartDialog guide;
    const QString about_text = about.document->toPlainText();
    EXPECT_TRUE(about_text.startsWith(QStringLiteral("About Ombrevale 2D")));
    EXPECT_TRUE(about_text.trimmed().endsWith(QStringLiteral("Created with passion for animators worldwide.")));
    // Ties the link in the text to the constant that the website button opens, so the two cannot
    // drift apart.
    EXPECT_TRUE(QString::fromUtf8(ov::ABOUT_HTML)
                    .contains(QStringLiteral("href=\"%1\"").arg(QString::fromLatin1(ov::OFFICIAL_WEBSITE))));
    EXPECT_TRUE(QString::fromUtf8(ov::ABOUT_HTML).contains(QStringLiteral("charset=\"utf-8\"")));
    const QString guide_text = guide.browser->toPlainText();
    EXPECT_TRUE(guide_text.startsWith(QStringLiteral("Creative Tools Quick Start")));
    // Position of the last section found. Each search starts there, so a section that comes too
    // early is not found and fails like a missing one.
    int at = 0;
    for (const char* section :
         {"1. Choose a brush", "2. Paint inside a selection", "3. Warp or lattice-deform a selection",
          "4. Apply a gradient", "5. Use perspective and rulers", "6. Fill enclosed areas", "7. Create a custom stamp",
          "Performance:"}) {
        const int found = guide_text.indexOf(QString::fromUtf8(section), at);
        EXPECT_GT(found, at) << section << " in order";
        // A failed search gives -1. Keeping the larger value lets the remaining sections be
        // checked from the last good position.
        at = std::max(at, found);
    }
    EXPECT_TRUE(guide_text.contains(QStringLiteral("Streamline")));
    EXPECT_TRUE(guide_text.contains(QStringLiteral("View → Floating Brush Studio")));
}

TEST_F(HelpDialogs, WebsiteReachesTheDesktopAndLeavesTheBoxOpen) {
    UrlSink sink;
    // Catches https addresses inside the process, so the click starts no browser. It has to be in
    // place before the click.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    ov::AboutDialog about;
    QSignalSpy finished(&about, &QDialog::finished);
    QPushButton* website = button_with_text(&about, QStringLiteral("Open Official Website"));
    ASSERT_NE(website, nullptr);
    website->click();
    // Removed before the first assertion that could leave the test, because the sink is a local
    // object and must not stay registered after it is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(sink.urls.size(), 1);
    EXPECT_EQ(sink.urls[0], QUrl(QString::fromLatin1(ov::OFFICIAL_WEBSITE)));
    // Opening the website must not end the dialog.
    EXPECT_EQ(finished.count(), 0);

    // A window's own seam is used when given.
    ov::test::FakeDialogSeam seam;
    ov::AboutDialog owned(nullptr, &seam);
    button_with_text(&owned, QStringLiteral("Open Official Website"))->click();
    // Emitted by hand in place of a click on a link in the text. Links and the button have to take
    // the same way out through the seam.
    Q_EMIT owned.document->anchorClicked(QUrl(QStringLiteral("https://www.ombrevale.example/help")));
    // The first request is from the button and the second from the link. The size is asserted
    // before requests[1] is read.
    ASSERT_EQ(seam.of_kind(QStringLiteral("open_url")).size(), 2u);
    EXPECT_EQ(seam.requests[1].url, QUrl(QStringLiteral("https://www.ombrevale.example/help")));
}

TEST_F(HelpDialogs, CloseAcceptsEveryDialog) {
    ov::AboutDialog about;
    ov::CreativeQuickStartDialog guide;
    for (QDialog* dialog : std::initializer_list<QDialog*>{&about, &guide}) {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        // In Qt a standard Close button has the reject role, so acceptance does not come by
        // itself. A fresh dialog's result equals Rejected, so only the click can produce the
        // expected value.
        box->button(QDialogButtonBox::Close)->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->windowTitle().toStdString();
    }
    ov::ShortcutHelpDialog shortcuts({});
    // Found by its text here, while the other two dialogs are reached through their button box.
    button_with_text(&shortcuts, QStringLiteral("Close"))->click();
    EXPECT_EQ(shortcuts.result(), QDialog::Accepted);
}

TEST_F(HelpDialogs, TranslatedWhenShownInAnotherLanguage) {
    ov::AboutDialog about;
    ov::apply_language(&about, QStringLiteral("de"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Über Ombrevale 2D"));
    // The words in this row are ordinary interface terms, so a translation that reached into the
    // rows could change them.
    const std::vector<ov::ShortcutRow> rows{{QStringLiteral("Edit"), QStringLiteral("Undo"), QStringLiteral("Ctrl+Z")}};
    ov::ShortcutHelpDialog shortcuts(rows);
    ov::apply_language(&shortcuts, QStringLiteral("fr"));
    EXPECT_EQ(shortcuts.tree->topLevelItem(0)->text(0), QStringLiteral("Edit")) << "rows stay as the caller gave them";
    EXPECT_EQ(shortcuts.tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Undo"));
    // The header keeps its English source beside the shown text, so it can be translated again
    // from the original word.
    EXPECT_EQ(shortcuts.tree->headerItem()->data(0, ov::ROLE_SOURCE_TEXT).toString(), QStringLiteral("Command"));
}

// The shortcut list, its categories and its filter.
class ShortcutList : public HelpDialogs {
protected:
    // Chosen for the edge cases: Edit appears twice with other rows between, one category is
    // empty, one shortcut is empty, and "Edit" is also part of a command in Layers.
    const std::vector<ov::ShortcutRow> rows{
        {QStringLiteral("Edit"), QStringLiteral("Undo"), QStringLiteral("Ctrl+Z")},
        {QStringLiteral("Frames"), QStringLiteral("Next Frame"), QStringLiteral(".")},
        {QString(), QStringLiteral("Help"), QStringLiteral("F1")},
        {QStringLiteral("Edit"), QStringLiteral("Redo"), QStringLiteral("Ctrl+Y")},
        {QStringLiteral("General"), QStringLiteral("Quit"), QStringLiteral("Ctrl+Q")},
        {QStringLiteral("Colour"), QStringLiteral("Swap Colours"), QString()},
        {QStringLiteral("Layers"), QStringLiteral("Edit Layer Name"), QStringLiteral("F2")},
    };
    // Must follow rows, since members are initialised in the order of their declaration and the
    // dialog is built from that list.
    ov::ShortcutHelpDialog dialog{rows};

    // Shown rows as "category/command", in tree order.
    QStringList shown() const {
        QStringList out;
        for (int i = 0; i < dialog.tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* category = dialog.tree->topLevelItem(i);
            // Hiding a category does not mark its children as hidden, so they have to be skipped
            // here along with it.
            if (category->isHidden()) continue;
            for (int c = 0; c < category->childCount(); ++c) {
                if (!category->child(c)->isHidden())
                    out << category->text(0) + QLatin1Char('/') + category->child(c)->text(0);
            }
        }
        return out;
    }
};

TEST_F(ShortcutList, CategoriesInFirstSeenOrder) {
    QTreeWidget* tree = dialog.tree;
    EXPECT_EQ(tree->columnCount(), 3);
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Command"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Shortcut"));
    EXPECT_EQ(tree->headerItem()->text(2), QStringLiteral("Context"));
    QStringList categories;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        categories << item->text(0);
        EXPECT_TRUE(item->font(0).bold());
        EXPECT_TRUE(item->isExpanded());
        // Category lines use the first column only; shortcut and context belong to the commands
        // below them.
        EXPECT_TRUE(item->text(1).isEmpty() && item->text(2).isEmpty());
    }
    // General stands third because the Help row with its empty category creates it, before Quit
    // names it. The second Edit row joins the existing group and adds no new one.
    EXPECT_EQ(categories, (QStringList{"Edit", "Frames", "General", "Colour", "Layers"}));
    QTreeWidgetItem* edit = tree->topLevelItem(0);
    ASSERT_EQ(edit->childCount(), 2);
    EXPECT_EQ(edit->child(1)->text(0), QStringLiteral("Redo"));
    QTreeWidgetItem* general = tree->topLevelItem(2);
    ASSERT_EQ(general->childCount(), 2) << "empty categories join General";
    EXPECT_EQ(general->child(0)->text(0), QStringLiteral("Help"));
    // The context column shows the category the row was placed in, not the empty one it was given.
    EXPECT_EQ(general->child(0)->text(2), QStringLiteral("General"));
    EXPECT_EQ(general->child(1)->text(0), QStringLiteral("Quit"));
    QTreeWidgetItem* swap = tree->topLevelItem(3)->child(0);
    // An empty shortcut is shown as a word, and the filter can find it by that word.
    EXPECT_EQ(swap->text(1), QStringLiteral("Unassigned"));
    EXPECT_EQ(swap->text(2), QStringLiteral("Colour"));
    EXPECT_EQ(dialog.search->placeholderText(), QStringLiteral("Search shortcuts..."));
    EXPECT_TRUE(dialog.search->isClearButtonEnabled());
}

TEST_F(ShortcutList, FilterIsCaseFoldedOverAllThreeColumns) {
    const QStringList all = shown();
    // Guards the cases below, which use this list as the result of an empty query.
    ASSERT_EQ(all.size(), 7);
    struct Case {
        const char* query;
        QStringList expected;
    };
    // A row matches if any of its columns contains the trimmed query. "f" finds Next Frame, Help
    // through F1 and Edit Layer Name through F2. "general" finds its two rows only through the
    // context column, and "edit" finds the Layers row through its command.
    const Case cases[] = {
        {"ctrl+z", {"Edit/Undo"}},
        {"edit", {"Edit/Undo", "Edit/Redo", "Layers/Edit Layer Name"}},
        {"  FRAMES ", {"Frames/Next Frame"}},
        {"unassigned", {"Colour/Swap Colours"}},
        {"general", {"General/Help", "General/Quit"}},
        {"f", {"Frames/Next Frame", "General/Help", "Layers/Edit Layer Name"}},
        {"zzz", {}},
        {"   ", all},
        {"", all},
    };
    // All queries run on the same dialog, so each one must also bring back rows that the query
    // before it had hidden.
    for (const Case& c : cases) {
        dialog.search->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(shown(), c.expected) << '"' << c.query << '"';
    }
    dialog.search->setText(QStringLiteral("quit"));
    EXPECT_TRUE(dialog.tree->topLevelItem(0)->isHidden()) << "a category whose rows all fail is hidden";
    dialog.search->setText(QStringLiteral("redo"));
    EXPECT_FALSE(dialog.tree->topLevelItem(0)->isHidden()) << "and shown again when one matches";
    dialog.search->clear();
    EXPECT_EQ(shown(), all);
}

}  // namespace

namespace {

// Brightness as the eye weighs it, from 0 for black to 1 for white; the three weights add up to 1.
// It feeds the contrast ratio below.
double relative_luminance(QRgb rgb) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        // Undoes the sRGB curve, which is linear near black and a power above that. A channel of
        // 10 gives 0.0392 and takes the linear part, 11 gives 0.0431 and takes the power.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The order of the colours does not matter, since the lighter one is always on top. White on black
// gives 1.05 / 0.05 = 21, equal colours give 1, and the added 0.05 keeps black from dividing by
// zero.
double contrast(QRgb a, QRgb b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every painted row of the list: its commonest colour is the background, the
// pixel that stands out most from it is the text.
TEST_F(ShortcutList, EveryRowIsReadableUnderEitherSheet) {
    auto* app = qobject_cast<QApplication*>(qApp);
    // The style sheet belongs to the whole application, so the old one is put back at the end for
    // the tests that follow.
    const QString saved = app->styleSheet();
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        ov::apply_theme(app, QString::fromLatin1(theme));
        // Built after the theme is applied, so it is painted with that theme's colours. The
        // fixture's own dialog is not used here.
        ov::ShortcutHelpDialog painted{rows};
        painted.resize(760, 620);
        // A selected or current row may be painted in highlight colours, and this test is about
        // the plain rows.
        painted.tree->clearSelection();
        painted.tree->setCurrentItem(nullptr);
        // grab paints the widget without showing it. The conversion gives every pixel full alpha,
        // so equal colours count as one key.
        const QImage image = painted.tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int rows_seen = 0;
        for (QTreeWidgetItemIterator it(painted.tree); *it; ++it) {
            // One pixel is cut off at the top and bottom, so that borders and neighbouring rows do
            // not enter the count.
            const QRect row = painted.tree->visualItemRect(*it).adjusted(0, 1, 0, -1);
            // Rows that start outside the painted viewport have no pixels to judge and are left
            // out.
            if (row.isEmpty() || !image.rect().contains(row.topLeft())) continue;
            QHash<QRgb, int> counts;
            // The row may run past the lower edge of the image, so the loop stops at whichever
            // ends first.
            for (int y = row.top(); y <= row.bottom() && y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
            QRgb background = 0;
            int most = 0;
            for (auto c = counts.cbegin(); c != counts.cend(); ++c) {
                if (c.value() > most) {
                    most = c.value();
                    background = c.key();
                }
            }
            // 1.0 is the contrast of a colour with itself, so a row whose text cannot be told from
            // its background stays there and fails. Smoothed glyph edges are mixed colours, which
            // is why the strongest pixel is used and not an average.
            double best = 1.0;
            for (auto c = counts.cbegin(); c != counts.cend(); ++c)
                best = std::max(best, contrast(c.key(), background));
            // 4.5 is the minimum contrast that WCAG level AA asks of normal-sized text.
            EXPECT_GE(best, 4.5) << (*it)->text(0).toStdString() << " on " << QColor(background).name().toStdString();
            ++rows_seen;
        }
        // The tree has 12 lines, 7 commands and 5 categories. Requiring 8 keeps the test from
        // passing because most of them were skipped.
        EXPECT_GE(rows_seen, 8);
    }
    app->setStyleSheet(saved);
}

}  // namespace

#include "help_dialogs_test.moc"

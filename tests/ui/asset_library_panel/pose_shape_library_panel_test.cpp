// The pose and shape library panel over a store in a temporary folder: the
// batch fill and its timers, the search filter, reload skipping, the buttons
// per kind, the context menu, deleting, and the icons.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "core/json_util.h"
#include "ui/asset_library_panel/pose_shape_library_panel.h"

namespace ov {
namespace {

// The icon test compares single pixels with these exact colours, so a change to the panel's icon
// colours has to be made here too.
const QColor BACKDROP(QStringLiteral("#1A1D22"));
const QColor FIGURE(QStringLiteral("#E83E6C"));

// Gives each test its own empty library folder, so saved items do not carry over. The tests never
// wait for the panel's timers: they check that a timer is armed, stop it and call its slot
// themselves, which keeps the results independent of timing.
class LibraryPanelTest : public ::testing::Test {
protected:
    // Outlives the panels, which are locals of the tests, so the folder is removed only after they
    // are gone.
    QTemporaryDir root;

    std::unique_ptr<PoseShapeLibraryPanel> make_panel() {
        auto panel = std::make_unique<PoseShapeLibraryPanel>(nullptr, root.path());
        panel->resize(430, 650);
        return panel;
    }

    // Runs the batch timer to the end of the fill; the number of batches that
    // added items.
    static int fill(PoseShapeLibraryPanel& panel) {
        int batches = 0;
        // add_batch arms the timer again while items remain, so an idle timer means the fill is
        // complete. Called on an idle panel, the loop is skipped and the result is 0.
        while (panel.batch_timer->isActive()) {
            EXPECT_TRUE(panel.batch_timer->isSingleShot());
            // 0 ms before the first batch, 1 ms between the later ones.
            EXPECT_EQ(panel.batch_timer->interval(), panel.gallery->count() == 0 ? 0 : 1);
            const int before = panel.gallery->count();
            // The slot is called directly, so the timer has to be stopped by hand. Left running,
            // it would still read as active after the last batch, and the loop depends on that
            // state.
            panel.batch_timer->stop();
            panel.add_batch();
            if (panel.gallery->count() > before) ++batches;
        }
        return batches;
    }

    static void select_kind(PoseShapeLibraryPanel& panel, const QString& kind) {
        // Looks the kind up by its stored id, not by the visible label; findData gives -1 for an
        // unknown id. The assertion then leaves only this helper, and the calling test goes on
        // with the old kind.
        const int row = panel.kind->findData(kind);
        ASSERT_GE(row, 0) << kind.toStdString();
        panel.kind->setCurrentIndex(row);
    }

    // A small opaque picture saved as a user shape.
    Json save_shape(PoseShapeLibraryPanel& panel, const QString& name, QColor colour = Qt::red,
                    QSize size = QSize(40, 20)) {
        // The returned record is the one the store made, so a test can hand it straight to
        // shape_thumbnail.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return panel.store.save_shape(name, image);
    }

    static QStringList names(const PoseShapeLibraryPanel& panel) {
        QStringList out;
        // Texts come in gallery order, so comparing with an expected list checks the sorting as
        // well as the contents.
        for (int row = 0; row < panel.gallery->count(); ++row) out << panel.gallery->item(row)->text();
        return out;
    }
};

TEST_F(LibraryPanelTest, TypingRestartsTheFilterTimerAndReloadsOnceWhenItFires) {
    auto panel = make_panel();
    for (const char* name : {"Walk", "Run", "Wave"}) panel->store.save_pose(name, "layer", Json::object());
    panel->refresh(true);
    fill(*panel);
    ASSERT_EQ(panel->gallery->count(), 3);

    // Each text stands for one more keystroke. Of the three poses only Walk contains the final
    // "wal"; Wave matches no further than "wa".
    for (const char* typed : {"w", "wa", "wal"}) {
        panel->search->setText(QString::fromLatin1(typed));
        EXPECT_TRUE(panel->filter_timer->isActive());
        EXPECT_TRUE(panel->filter_timer->isSingleShot());
        EXPECT_EQ(panel->filter_timer->interval(), 120);
        // Nothing reloads while typing goes on.
        EXPECT_EQ(panel->gallery->count(), 3);
        EXPECT_FALSE(panel->batch_timer->isActive());
    }
    panel->filter_timer->stop();
    // The call is not forced, yet it reloads because the search text differs from that of the last
    // load.
    panel->refresh();  // the filter timer's slot
    EXPECT_EQ(fill(*panel), 1);
    EXPECT_EQ(names(*panel), QStringList{QStringLiteral("Walk")});

    // The clear button clears the text, which restarts the timer the same way.
    auto* clear = panel->search->findChild<QToolButton*>();
    // Qt's clear button is a tool button inside the line edit, so it can be found as a child of
    // the search field.
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(panel->search->text().isEmpty());
    EXPECT_TRUE(panel->filter_timer->isActive());
    // The text is already empty, but the filtered result stays until the timer's slot runs.
    EXPECT_EQ(panel->gallery->count(), 1);
    panel->filter_timer->stop();
    panel->refresh();
    fill(*panel);
    EXPECT_EQ(panel->gallery->count(), 3);
}

TEST_F(LibraryPanelTest, FillsInBatchesOfTheKindsSize) {
    // 400 shapes written straight into the index, all naming one small file.
    QDir(root.path()).mkpath(QStringLiteral("shapes"));
    // One tiny picture serves all 400 records, so the test covers a long list without writing 400
    // files.
    QImage picture(6, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QDir(root.path()).filePath(QStringLiteral("shapes/one.png"))));
    Json shapes = Json::array();
    for (int i = 0; i < 400; ++i) {
        // The updated time rises with i, which makes Shape 399 the newest and therefore the first
        // item in the gallery.
        shapes.push_back({{"id", "shape_" + std::to_string(i)},
                          {"name", "Shape " + std::to_string(i)},
                          {"file", "one.png"},
                          {"width", 6},
                          {"height", 4},
                          {"updated", 1000.0 + i}});
    }
    const Json index = {{"schema", 1}, {"poses", Json::array()}, {"shapes", shapes}};
    QFile file(QDir(root.path()).filePath(QStringLiteral("library.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json_dump(index));
    file.close();

    auto panel = make_panel();
    select_kind(*panel, QStringLiteral("shapes"));
    EXPECT_EQ(panel->status->text(), QStringLiteral("Loading library\u2026"));
    // The first batch is run by hand so that the status text can be checked while the fill is
    // still under way.
    panel->batch_timer->stop();
    panel->add_batch();
    EXPECT_EQ(panel->gallery->count(), 8);
    EXPECT_EQ(panel->status->text(), QStringLiteral("Loading\u2026 8 items"));
    // fill counts the batches after the one run by hand: 49, plus that one, makes 50, which is 400
    // items at 8 each.
    EXPECT_EQ(fill(*panel) + 1, 50);
    EXPECT_EQ(panel->gallery->count(), 400);
    EXPECT_EQ(panel->status->text(), QStringLiteral("400 item(s)"));
    EXPECT_EQ(panel->gallery->item(0)->text(), QStringLiteral("Shape 399"));  // newest first
    // Each record has its own updated time and so its own cache key. All 400 pass through the
    // cache, which must still hold no more than 160 thumbnails.
    EXPECT_LE(panel->thumbnail_cache.size(), 160u);

    // A built-in category of 12 fills in one batch; a reload in the middle of
    // the earlier fill discards the rest of it.
    panel->refresh(true);
    // Leaves a shapes fill unfinished, so the kind change below has pending items to discard; any
    // left over would show up in the count of 12.
    panel->batch_timer->stop();
    panel->add_batch();
    select_kind(*panel, QStringLiteral("builtin_mouth"));
    EXPECT_EQ(panel->gallery->count(), 0);
    EXPECT_EQ(fill(*panel), 1);
    EXPECT_EQ(panel->gallery->count(), 12);
    EXPECT_EQ(panel->status->text(), QStringLiteral("12 item(s)"));
}

TEST_F(LibraryPanelTest, ReloadWithoutForceIsSkippedOnlyWhenNothingChanged) {
    auto panel = make_panel();
    select_kind(*panel, QStringLiteral("builtin_mouth"));
    fill(*panel);
    // Kept as a mark: the same pointer at row 0 later on shows that the gallery was not rebuilt.
    QListWidgetItem* first = panel->gallery->item(0);
    panel->refresh();
    EXPECT_FALSE(panel->batch_timer->isActive());
    EXPECT_EQ(panel->gallery->item(0), first);

    // A user kind reloads once its index file changed.
    select_kind(*panel, QStringLiteral("poses"));
    // Nothing has been saved in this folder yet, hence the zeros. Saving a pose makes the stamp
    // non-zero, and that difference lets the unforced refresh below reload.
    EXPECT_EQ(panel->signature(), (LibrarySignature{QStringLiteral("poses"), 0, 0, QString()}));
    fill(*panel);
    panel->store.save_pose(QStringLiteral("Idle"), QStringLiteral("camera"), Json::object());
    EXPECT_NE(panel->signature().stamp, 0);
    panel->refresh();
    fill(*panel);
    EXPECT_EQ(names(*panel), QStringList{QStringLiteral("Idle")});
    first = panel->gallery->item(0);
    panel->refresh();
    EXPECT_EQ(panel->gallery->item(0), first);
    // The Refresh button always reloads.
    panel->refresh_button->click();
    // The click empties the gallery and arms the timer at once, but no batch has run yet, so the
    // count is 0 although a pose is stored.
    EXPECT_TRUE(panel->batch_timer->isActive());
    EXPECT_EQ(panel->gallery->count(), 0);
}

TEST_F(LibraryPanelTest, TheCurrentItemIsCurrentAgainAfterAReload) {
    auto panel = make_panel();
    select_kind(*panel, QStringLiteral("builtin_mouth"));
    fill(*panel);
    panel->gallery->setCurrentRow(10);
    // The item's id is kept under Qt::UserRole. The reload creates new items, so the id is what
    // can be compared across it, not the pointer.
    const QString id = panel->gallery->currentItem()->data(Qt::UserRole).toString();
    panel->refresh(true);
    // The reload has cleared the gallery, so nothing can be current until a batch brings the item
    // back.
    EXPECT_EQ(panel->gallery->currentItem(), nullptr);
    fill(*panel);
    ASSERT_NE(panel->gallery->currentItem(), nullptr);
    EXPECT_EQ(panel->gallery->currentItem()->data(Qt::UserRole).toString(), id);
    EXPECT_EQ(panel->gallery->currentRow(), 10);
    // Making the item current again must also update the buttons, or Apply would stay disabled
    // with an item selected.
    EXPECT_TRUE(panel->apply_button->isEnabled());
    EXPECT_FALSE(panel->delete_button->isEnabled());  // built-in
}

TEST_F(LibraryPanelTest, ASearchWithoutMatchesShowsNoItemsAndDisablesTheButtons) {
    auto panel = make_panel();
    save_shape(*panel, QStringLiteral("Star"));
    select_kind(*panel, QStringLiteral("shapes"));
    fill(*panel);
    panel->gallery->setCurrentRow(0);
    EXPECT_TRUE(panel->delete_button->isEnabled());
    panel->search->setText(QStringLiteral("  MOON "));
    panel->filter_timer->stop();
    panel->refresh();
    // This text is set by the reload itself. The batch that follows finds nothing to add and
    // replaces it with the count.
    EXPECT_EQ(panel->status->text(), QStringLiteral("No matching items"));
    panel->batch_timer->stop();
    panel->add_batch();
    EXPECT_EQ(panel->status->text(), QStringLiteral("0 item(s)"));
    // The buttons were in use for Star a moment ago, so this checks that losing the current item
    // turns them off again.
    EXPECT_FALSE(panel->apply_button->isEnabled());
    EXPECT_FALSE(panel->delete_button->isEnabled());
    // The query is trimmed and case-folded.
    panel->search->setText(QStringLiteral(" sTaR "));
    panel->refresh();
    fill(*panel);
    EXPECT_EQ(panel->gallery->count(), 1);
}

TEST_F(LibraryPanelTest, ControlsShownPerKind) {
    struct Case {
        const char* kind;
        bool target;
        bool save;  // name field, save button and Delete
        bool import_images;
        const char* save_text;
    };
    // The save button is hidden for built-in kinds, but its text is still checked: in these cases
    // every kind except poses carries the shape wording.
    const Case cases[] = {
        {"poses", true, true, false, "Save Current Pose"},
        {"shapes", false, true, true, "Save Selected Shape"},
        {"builtin_mouth", false, false, false, "Save Selected Shape"},
        {"builtin_manga_symbols", false, false, false, "Save Selected Shape"},
    };
    auto panel = make_panel();
    // Poses is the kind a new panel starts with, so selecting it changes nothing, and the first
    // pass sees the load begun at construction. The later passes check real kind changes.
    for (const Case& c : cases) {
        select_kind(*panel, QString::fromLatin1(c.kind));
        SCOPED_TRACE(c.kind);
        // The panel is never shown, so isVisible would be false for every control. isHidden tells
        // whether the control itself was hidden.
        EXPECT_EQ(!panel->target_combo->isHidden(), c.target);
        EXPECT_EQ(!panel->name_edit->isHidden(), c.save);
        EXPECT_EQ(!panel->save_button->isHidden(), c.save);
        EXPECT_EQ(!panel->delete_button->isHidden(), c.save);
        EXPECT_EQ(!panel->import_images_button->isHidden(), c.import_images);
        EXPECT_EQ(panel->save_button->text(), QString::fromLatin1(c.save_text));
        // A kind change always reloads.
        EXPECT_TRUE(panel->batch_timer->isActive());
    }
    EXPECT_EQ(panel->kind->count(), 11);
    EXPECT_EQ(panel->kind->itemText(2), QStringLiteral("Mouth / Lip Sync"));
}

TEST_F(LibraryPanelTest, SignalsCarryTheFieldsAndTheRecord) {
    auto panel = make_panel();
    QSignalSpy save_pose(panel.get(), &PoseShapeLibraryPanel::save_pose_requested);
    QSignalSpy save_shape_spy(panel.get(), &PoseShapeLibraryPanel::save_shape_requested);
    QSignalSpy apply_pose(panel.get(), &PoseShapeLibraryPanel::apply_pose_requested);
    QSignalSpy apply_shape(panel.get(), &PoseShapeLibraryPanel::apply_shape_requested);

    panel->name_edit->setText(QStringLiteral("  Jump "));
    panel->target_combo->setCurrentIndex(panel->target_combo->findData(QStringLiteral("camera")));
    panel->save_button->click();
    ASSERT_EQ(save_pose.count(), 1);
    // The name goes out trimmed: "  Jump " in the field becomes "Jump" in the signal.
    EXPECT_EQ(save_pose.at(0).at(0).toString(), QStringLiteral("Jump"));
    EXPECT_EQ(save_pose.at(0).at(1).toString(), QStringLiteral("camera"));

    select_kind(*panel, QStringLiteral("shapes"));
    panel->save_button->click();
    ASSERT_EQ(save_shape_spy.count(), 1);
    // The name field keeps its text after a save and across the kind change, so the same name goes
    // out again.
    EXPECT_EQ(save_shape_spy.at(0).at(0).toString(), QStringLiteral("Jump"));

    // Apply with no current item does nothing; a pose goes out as a pose.
    const Json pose = panel->store.save_pose(QStringLiteral("Lean"), QStringLiteral("group"), Json::object());
    select_kind(*panel, QStringLiteral("poses"));
    fill(*panel);
    panel->apply_button->click();
    // A fresh fill makes no item current, so the click has nothing to send.
    EXPECT_EQ(apply_pose.count(), 0);
    panel->gallery->setCurrentRow(0);
    panel->apply_button->click();
    ASSERT_EQ(apply_pose.count(), 1);
    // The signal carries the whole record, equal to the one save_pose returned, not just its name
    // or id.
    EXPECT_EQ(apply_pose.at(0).at(0).value<Json>(), pose);
    EXPECT_EQ(apply_shape.count(), 0);
}

TEST_F(LibraryPanelTest, TheContextMenuOffersDeleteOnlyForUserKinds) {
    auto panel = make_panel();
    save_shape(*panel, QStringLiteral("Cloud"));
    QSignalSpy apply_shape(panel.get(), &PoseShapeLibraryPanel::apply_shape_requested);
    QStringList offered;
    // Takes the place of the blocking menu. It notes the entries and returns the first one, Apply,
    // as the user's choice, so each opened menu also sends one apply signal. An empty menu would
    // give null, the same as a dismissed one.
    panel->run_menu = [&](QMenu& menu, const QPoint&) -> QAction* {
        offered.clear();
        for (QAction* action : menu.actions()) offered << action->text();
        return menu.actions().value(0);
    };
    struct Case {
        const char* kind;
        QStringList entries;
    };
    const Case cases[] = {
        {"builtin_emoji", {QStringLiteral("Apply")}},
        {"shapes", {QStringLiteral("Apply"), QStringLiteral("Delete")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        select_kind(*panel, QString::fromLatin1(c.kind));
        fill(*panel);
        // The gallery is not on screen, so it gets a size and a forced layout here; the item
        // rectangle used for the click depends on both.
        panel->gallery->resize(400, 400);
        panel->gallery->doItemsLayout();
        const QRect where = panel->gallery->visualItemRect(panel->gallery->item(0));
        ASSERT_FALSE(where.isEmpty());
        const int before = apply_shape.count();
        panel->show_context_menu(where.center());
        EXPECT_EQ(offered, c.entries);
        // The menu acts on the item under the pointer, so that item must have become current
        // although no row was selected beforehand.
        EXPECT_EQ(panel->gallery->currentRow(), 0);
        EXPECT_EQ(apply_shape.count(), before + 1);
    }
    // A click beside every item opens nothing.
    offered.clear();
    // Two pixels inside the lower right corner. The gallery holds only the Cloud shape now, laid
    // out from the top left, so no item lies there.
    panel->show_context_menu(QPoint(panel->gallery->viewport()->width() - 2, panel->gallery->viewport()->height() - 2));
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(LibraryPanelTest, DeleteAsksAndRemovesOnlyOnDelete) {
    auto panel = make_panel();
    // The order of saving matters: the newest item comes first, so row 0 is New, the name the
    // dialog text must show.
    save_shape(*panel, QStringLiteral("Old"));
    save_shape(*panel, QStringLiteral("New"));
    select_kind(*panel, QStringLiteral("shapes"));
    fill(*panel);
    ASSERT_EQ(panel->thumbnail_cache.size(), 2u);

    QString answer;
    QMessageBox* asked = nullptr;
    // Takes the place of the dialog's blocking exec: it checks the message box, then clicks the
    // button chosen in answer. Any other dialog leaves asked null, which the assertion after the
    // first click catches.
    panel->exec_dialog = [&](QDialog* dialog) {
        asked = qobject_cast<QMessageBox*>(dialog);
        if (!asked) return 0;
        EXPECT_EQ(asked->windowTitle(), QStringLiteral("Delete Library Item"));
        EXPECT_EQ(asked->text(), QStringLiteral("Delete \"New\" from the reusable library?"));
        EXPECT_EQ(asked->informativeText(),
                  QStringLiteral("This removes the user-created library item and cannot be undone."));
        EXPECT_EQ(asked->icon(), QMessageBox::Warning);
        // Cancel is the default, so pressing Enter by reflex deletes nothing.
        EXPECT_EQ(asked->defaultButton(), asked->button(QMessageBox::Cancel));
        if (answer == QLatin1String("Cancel")) {
            asked->button(QMessageBox::Cancel)->click();
        } else {
            for (QAbstractButton* button : asked->buttons()) {
                if (button->text() == answer) button->click();
            }
        }
        // Both answers return 0, so the panel has to tell them apart by the button clicked, not by
        // this result.
        return 0;
    };

    panel->gallery->setCurrentRow(0);
    answer = QStringLiteral("Cancel");
    panel->delete_button->click();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(panel->store.items(QStringLiteral("shapes")).size(), 2u);
    EXPECT_EQ(panel->gallery->count(), 2);

    answer = QStringLiteral("Delete");
    panel->delete_button->click();
    EXPECT_EQ(panel->store.items(QStringLiteral("shapes")).size(), 1u);
    EXPECT_EQ(panel->status->text(), QStringLiteral("Deleted \"New\""));
    // The whole cache is emptied, not just the entry for New, so the refill below has to decode
    // Old again and ends with one entry.
    EXPECT_TRUE(panel->thumbnail_cache.empty());
    fill(*panel);
    EXPECT_EQ(names(*panel), QStringList{QStringLiteral("Old")});
    EXPECT_EQ(panel->status->text(), QStringLiteral("1 item(s)"));
    EXPECT_EQ(panel->thumbnail_cache.size(), 1u);  // decoded again
}

TEST_F(LibraryPanelTest, ARefusedDeleteKeepsTheGallery) {
    auto panel = make_panel();
    save_shape(*panel, QStringLiteral("Gone"));
    select_kind(*panel, QStringLiteral("shapes"));
    fill(*panel);
    panel->gallery->setCurrentRow(0);
    // Another window removed it in the meantime.
    const QString id = panel->gallery->item(0)->data(Qt::UserRole).toString();
    // A second store on the same folder deletes the record, so the panel still lists an item that
    // its own store can no longer delete.
    ASSERT_TRUE(UserLibraryStore(root.path()).delete_item(QStringLiteral("shapes"), id));
    panel->exec_dialog = [](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QLatin1String("Delete")) button->click();
        return 0;
    };
    panel->delete_current();
    EXPECT_EQ(panel->status->text(), QStringLiteral("The library item could not be deleted. Refresh and try again."));
    EXPECT_EQ(panel->gallery->count(), 1);
    // No reload starts after a refusal, so the outdated item stays in view until the user
    // refreshes, as the message asks.
    EXPECT_FALSE(panel->batch_timer->isActive());
}

TEST_F(LibraryPanelTest, IconsAreDrawnOnTheBackdrop) {
    auto panel = make_panel();
    const QImage pose = panel->pose_icon(QStringLiteral("group")).pixmap(112, 82).toImage();
    ASSERT_EQ(pose.size(), QSize(112, 82));
    EXPECT_EQ(pose.pixelColor(2, 80), BACKDROP);
    EXPECT_EQ(pose.pixelColor(56, 45), FIGURE);  // the body
    EXPECT_EQ(pose.pixelColor(56, 21), BACKDROP);  // inside the head
    // A newly drawn pixmap would get a new cache key, so equal keys show that the second call
    // reuses the first icon.
    EXPECT_EQ(panel->pose_icon(QStringLiteral("group")).cacheKey(),
              panel->pose_icon(QStringLiteral("group")).cacheKey());

    // A 40 x 20 red shape fits as 112 x 56, centred 13 pixels down.
    const Json record = save_shape(*panel, QStringLiteral("Red"));
    const QImage thumb = panel->shape_thumbnail(record).pixmap(112, 82).toImage();
    ASSERT_EQ(thumb.size(), QSize(112, 82));
    EXPECT_EQ(thumb.pixelColor(56, 41), QColor(Qt::red));
    // The scale is 112 / 40 = 2.8, so the height is 20 * 2.8 = 56 and the red fills rows 13 to 68.
    // Rows 15 and 41 lie inside it, rows 11 and 71 outside.
    EXPECT_EQ(thumb.pixelColor(56, 15), QColor(Qt::red));
    EXPECT_EQ(thumb.pixelColor(56, 11), BACKDROP);
    EXPECT_EQ(thumb.pixelColor(56, 71), BACKDROP);

    // A missing file gives an empty icon; the item still lists.
    Json broken = record;
    // The file name is part of the thumbnail key, so the cached picture of Red cannot be returned
    // for this record.
    broken["file"] = "missing.png";
    broken["id"] = "shape_missing";
    EXPECT_TRUE(panel->shape_thumbnail(broken).isNull());
}

TEST_F(LibraryPanelTest, ThumbnailKeysSurviveHostileNumbers) {
    struct Case {
        Json updated;
        const char* millis;
    };
    // Seconds become whole milliseconds: 1.5 gives 1500. Huge values are held at plus or minus
    // 9e18, which still fits a signed 64-bit integer, and a text counts as 0.
    const Case cases[] = {{1.5, "1500"}, {1e300, "9000000000000000000"}, {-1e300, "-9000000000000000000"},
                          {"abc", "0"}};
    for (const Case& c : cases) {
        const Json record = {{"id", "a"}, {"updated", c.updated}, {"file", "x/y.png"}};
        // The character 0x1f separates the five fields. Of the path "x/y.png" only the file name
        // goes into the key.
        const QStringList parts = library_thumbnail_key(record).split(QChar(0x1f));
        ASSERT_EQ(parts.size(), 5);
        EXPECT_EQ(parts[1], QString::fromLatin1(c.millis)) << c.updated.dump();
        EXPECT_EQ(parts[2], QStringLiteral("y.png"));
    }
    // A width of 1e300 is held at 1000000000. A height of 0 is treated like a missing one and
    // becomes 82, while the negative width below is raised to 1.
    EXPECT_EQ(library_record_size({{"width", 1e300}, {"height", 0}}), QSize(1000000000, 82));
    EXPECT_EQ(library_record_size({{"width", -5}}), QSize(1, 82));
}

}  // namespace
}  // namespace ov

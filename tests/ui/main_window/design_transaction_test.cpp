// A design edit that fails part way stays undoable: the change it made is
// recorded as one "design" entry, and the error still reaches its command's box.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/errors.h"
#include "support/image_assert.h"
#include "support/raster_history.h"
#include "ui/main_window/history_fixture.h"

namespace ov::test {
namespace {

class DesignTransactionTest : public HistoryWindowTest {
public:
    std::vector<DialogRequest> failure_boxes() {
        std::vector<DialogRequest> out;
        for (const DialogRequest& r : boxes->of_kind(QStringLiteral("message"))) {
            if (r.icon == QMessageBox::Critical) out.push_back(r);
        }
        return out;
    }
};

TEST_F(DesignTransactionTest, AFailingEditKeepsItsPartialChangeUndoable) {
    const QString id = scene().active_layer().id;
    const QString old_name = scene().active_layer().name;
    run_command(&w(), QStringLiteral("Rename for the test"), [&] {
        w()._design_transaction(QStringLiteral("rename for the test"), [&] {
            scene().layer(id)->name = QStringLiteral("Half Done");
            throw FileError("The drawing could not be read");
        });
    });
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(w().undo_stack.back().type(), QStringLiteral("design"));
    EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("rename for the test"));
    EXPECT_EQ(scene().layer(id)->name, QStringLiteral("Half Done"));
    const auto failed = failure_boxes();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text, QStringLiteral("Rename for the test failed.\n\nThe drawing could not be read"));

    // The layers panel shows the partial change, and undo takes it back.
    w()._undo();
    EXPECT_EQ(scene().layer(id)->name, old_name);
    EXPECT_TRUE(w().undo_stack.empty());
    w()._redo();
    EXPECT_EQ(scene().layer(id)->name, QStringLiteral("Half Done"));

    // The window goes on working: a later edit records as usual.
    w()._add_layer();
    EXPECT_EQ(scene().layers.size(), 2u);
}

TEST_F(DesignTransactionTest, AFailureWithoutAChangePushesNothing) {
    const QString before = fingerprint();
    bool reached = false;
    run_command(&w(), QStringLiteral("Fail at once"), [&] {
        w()._design_transaction(QStringLiteral("fail at once"), [&]() -> int { throw InvalidValueError("refused"); });
        reached = true;
    });
    EXPECT_FALSE(reached);
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_EQ(fingerprint(), before);
    ASSERT_EQ(failure_boxes().size(), 1u);
    EXPECT_EQ(failure_boxes()[0].text, QStringLiteral("Fail at once failed.\n\nrefused"));
}

TEST_F(DesignTransactionTest, MergeDownFailingAtItsSecondFrameUndoesWhole) {
    // Two layers with keys at 1 and 2, saved and read back so the keys come
    // from the file. Frame 2 is merged first; frame 1's keys are read only
    // after the file is emptied, and that read fails.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("merge.ombrevale2d"));
    {
        RasterProject source(96, 64);
        source.frame_end = 4;
        source.add_layer();
        const QString lower = source.layers[0]->id;
        const QString upper = source.layers[1]->id;
        for (int frame : {1, 2}) {
            paint_key_rect(source, frame, lower, QRect(5 * frame, 5, 30, 20), QColor(20, 120, 200));
            paint_key_rect(source, frame, upper, QRect(20, 10 * frame, 25, 25), QColor(220, 40, 40, 160));
        }
        source.save(file);
    }
    auto loaded = RasterProject::load(file);
    loaded->background_encodes = false;
    w()._replace_project(std::move(loaded));
    const QString lower = scene().layers[0]->id;
    const QString upper = scene().layers[1]->id;
    const QImage lower2 = *scene().decode(2, lower);
    const QImage upper2 = *scene().decode(2, upper);
    const Json records = Json::array({scene().layers[0]->to_json(), scene().layers[1]->to_json()});
    // Frame 1 as the window drew it is forgotten, so merging reads it again.
    for (const QString& id : {lower, upper}) scene().decoded.erase(FrameKey{1, id});
    scene().filter_cache.clear();
    scene().scene_cache.clear();
    scene().raster_proxy_cache.clear();
    QByteArray stored;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        stored = f.readAll();
    }
    // Emptied in place: a reader that still holds the file open fails too.
    ASSERT_TRUE(QFile::resize(file, 0));
    scene().unreadable_found = [] { throw FileError("The project file is gone"); };

    scene().active_layer_id = upper;
    w()._merge_layer_down();
    ASSERT_EQ(failure_boxes().size(), 1u);
    EXPECT_EQ(failure_boxes()[0].text, QStringLiteral("Merge the layer down failed.\n\nThe project file is gone"));
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("merge layer down"));
    scene().unreadable_found = nullptr;

    // The undone keys read from the file again, once it is back.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(stored);
    }
    w()._undo();
    ASSERT_EQ(scene().layers.size(), 2u);
    EXPECT_EQ(Json::array({scene().layers[0]->to_json(), scene().layers[1]->to_json()}), records);
    EXPECT_IMAGES_EQ(*scene().decode(2, lower), lower2);
    EXPECT_IMAGES_EQ(*scene().decode(2, upper), upper2);
}

}  // namespace
}  // namespace ov::test

// Creating, opening, saving and replacing the window's scene, the save
// question and the recent-projects list, every dialog answered through the seam.

#include <gtest/gtest.h>

#include <QDialog>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QListWidget>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/errors.h"
#include "core/localization/localization.h"
#include "core/layers/archive_reader.h"
#include "core/playback/playback_controller.h"
#include "core/runtime_health/settings_store.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/project_dialog/new_project_dialog.h"
#include "ui/project_manager/project_manager_dialog.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "support/dialog_seam_fake.h"

namespace ov::test {
namespace {

// ---- Pure rules ------------------------------------------------------------------

TEST(RecentProjects, NewestFirstWithoutRepeatsOrEmptyEntries) {
    struct Case {
        const char* name;
        QStringList recent;
        QString path;
        QStringList expected;
    };
    // Expected entries go through the same normaliser as the code under test, so the table does
    // not depend on the exact form it gives a path.
    const QString a = normalized_project_path(QStringLiteral("/p/a.ombrevale2d"));
    const QString b = normalized_project_path(QStringLiteral("/p/b.ombrevale2d"));
    const Case cases[] = {
        {"IntoEmpty", {}, QStringLiteral("/p/a.ombrevale2d"), {a}},
        {"RepeatMovesToHead", {b, a}, QStringLiteral("/p/a.ombrevale2d"), {a, b}},
        {"EmptyEntriesDropped", {QString(), b, QString()}, QStringLiteral("/p/a.ombrevale2d"), {a, b}},
        {"PathNormalised", {a}, QStringLiteral("/p//./a.ombrevale2d"), {a}},
        // Older entries keep the text they were written with.
        {"OlderKeptAsWritten", {QStringLiteral("/q//c.ombrevale2d")}, QStringLiteral("/p/a.ombrevale2d"),
         {a, QStringLiteral("/q//c.ombrevale2d")}},
    };
    for (const Case& c : cases) EXPECT_EQ(remembered_projects(c.recent, c.path), c.expected) << c.name;
}

TEST(RecentProjects, FiftyFirstPushesTheOldestOut) {
    QStringList recent;
    // Paths 0 to 49 are all different, so they fill the list to exactly 50 entries with 49 at the
    // head and 0 at the tail.
    for (int i = 0; i < 50; ++i) recent = remembered_projects(recent, QStringLiteral("/p/%1.ombrevale2d").arg(i));
    ASSERT_EQ(recent.size(), 50);
    recent = remembered_projects(recent, QStringLiteral("/p/50.ombrevale2d"));
    ASSERT_EQ(recent.size(), 50);
    EXPECT_EQ(recent.front(), normalized_project_path(QStringLiteral("/p/50.ombrevale2d")));
    // Adding path 50 drops only path 0. Path 1, now the oldest, has to survive, which pins the
    // limit at 50 from both sides.
    EXPECT_FALSE(recent.contains(normalized_project_path(QStringLiteral("/p/0.ombrevale2d"))));
    EXPECT_TRUE(recent.contains(normalized_project_path(QStringLiteral("/p/1.ombrevale2d"))));
}

TEST(SaveAsName, ExtensionAddedUnlessPresentInAnyCase) {
    struct Case {
        const char* chosen;
        const char* saved;
    };
    // Only the complete extension counts, in any letter case. The lite extension merely begins
    // with it and so gets a second one, and an unrelated extension such as .png is kept and added
    // to, not replaced.
    const Case cases[] = {
        {"/p/scene", "/p/scene.ombrevale2d"},
        {"/p/scene.ombrevale2d", "/p/scene.ombrevale2d"},
        {"/p/SCENE.OMBREVALE2D", "/p/SCENE.OMBREVALE2D"},
        {"/p/old.ombrevale2dlite", "/p/old.ombrevale2dlite.ombrevale2d"},
        {"/p/picture.png", "/p/picture.png.ombrevale2d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(project_save_path(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.saved)) << c.chosen;
    }
}

// ---- Fixture -----------------------------------------------------------------------

// Paints a rectangle into a key as one raster history entry.
HistoryCommand paint_entry(RasterProject& project, int frame, const QString& layer_id, const QRect& rect,
                           const QColor& color) {
    ImageHandle image = project.edit_image(frame, layer_id);
    TileUndo undo(project, frame, layer_id, image);
    // The capture has to come before the painting, because the undo entry needs the pixels as they
    // were. finish() then builds the command from that state and the painted image.
    undo.capture(rect);
    {
        // The inner scope ends the painter before the key is marked dirty and the undo entry is
        // finished, so both see the completed drawing.
        QPainter painter(image.get());
        painter.fillRect(rect, color);
    }
    project.mark_dirty(frame, layer_id);
    std::optional<HistoryCommand> command = undo.finish();
    // A fatal assertion cannot be used in a function that returns a value. If no command came out,
    // the test is marked failed and an empty command is handed back.
    EXPECT_TRUE(command.has_value());
    return command.value_or(HistoryCommand{});
}

QRgb pixel_at(RasterProject& project, int frame, const QString& layer_id, QPoint point) {
    ImageHandle image = project.decode(frame, layer_id);
    // A missing drawing reads as 0, the same as a fully transparent pixel, so callers that need to
    // know a drawing exists must check for an opaque value.
    return image ? image->pixel(point) : 0;
}

// Runs `unzip -t` on the file; empty when it passes, else its output.
QString zip_test_failure(const QString& path) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    // The wait is up to one minute. It also returns false when the program could not be started,
    // so a machine without unzip gets this text too.
    if (!unzip.waitForFinished(60000)) return QStringLiteral("unzip did not finish");
    // The exit code means something only after a normal exit, so the exit status is checked with
    // it.
    if (unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0) return QString();
    return QString::fromLocal8Bit(unzip.readAllStandardOutput() + unzip.readAllStandardError());
}

// Each test queues answers on `fake`, calls the window, then reads back the recorded requests.
// Buttons, file names and exec results have separate queues, so only the order within one queue
// matters. With nothing queued, a file dialog or an executed dialog counts as cancelled.
class LifecycleTest : public MainWindowTest {
protected:
    void SetUp() override {
        auto seam = std::make_unique<FakeDialogSeam>();
        // The address is taken before the move, since the window owns the seam from then on.
        // `fake` is therefore valid only while that window lives.
        fake = seam.get();
        window().set_dialog_seam(std::move(seam));
        // A box from the last line of an entry point must not wait for a click.
        AppContext::instance().set_dialog_seam(std::make_unique<FakeDialogSeam>());
    }
    void TearDown() override {
        // The window is destroyed first, so its destructor still runs with the application context
        // in place.
        _window.reset();
        AppContext::instance().reset();
    }

    QString file(const QString& name) const { return QDir(folders.path()).filePath(name); }
    QStringList recent() { return read_text_list_setting(*window().settings, QStringLiteral("recentProjects")); }
    std::vector<DialogRequest> boxes() const { return fake->of_kind(QStringLiteral("message")); }

    // The window's scene saved under `name` through Save As.
    void save_as(const QString& name) {
        // The answer must be queued before the call, because the dialog is answered during it.
        fake->file_names.push_back(file(name));
        // A failure here returns only from this helper. The calling test is marked failed but
        // carries on.
        ASSERT_TRUE(window()._save_project_as());
    }

    FakeDialogSeam* fake = nullptr;
};

// ---- Save question ---------------------------------------------------------------------

TEST_F(LifecycleTest, UnmodifiedSceneIsNeverAsked) {
    EXPECT_TRUE(window()._confirm_save());
    EXPECT_TRUE(fake->requests.empty());
}

TEST_F(LifecycleTest, QuestionAnswers) {
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool goes_on;
    };
    const Case cases[] = {
        {"Discard", QMessageBox::Discard, true},
        {"Cancel", QMessageBox::Cancel, false},
    };
    for (const Case& c : cases) {
        // Both cases share one window and one fake, so earlier requests are cleared to let the box
        // count below stand for this case alone.
        fake->requests.clear();
        window().project->modified = true;
        fake->buttons.push_back(c.answer);
        EXPECT_EQ(window()._confirm_save(), c.goes_on) << c.name;
        // boxes() returns a new vector, so it is kept in a local to keep the reference taken from
        // it below valid.
        const std::vector<DialogRequest> asked = boxes();
        ASSERT_EQ(asked.size(), 1u) << c.name;
        const DialogRequest& box = asked.front();
        EXPECT_EQ(box.title, QStringLiteral("Ombrevale 2D"));
        EXPECT_EQ(box.text, QStringLiteral("Save changes before continuing?"));
        EXPECT_EQ(box.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // Discard only lets the caller go on. The flag stays set, and it is the replacement of the
        // scene that ends the unsaved state.
        EXPECT_TRUE(window().project->modified) << c.name;
    }
}

TEST_F(LifecycleTest, SaveOnANeverSavedSceneOpensSaveAsWhoseCancelCancelsEverything) {
    MainWindow& w = window();
    w.project->modified = true;
    // The scene's address serves as its identity: had the window replaced the scene, project would
    // point to another object.
    RasterProject* scene = w.project.get();
    fake->buttons.push_back(QMessageBox::Save);
    // No file name queued: the Save As dialog is cancelled.
    w._open_project();

    // Cancelling Save As makes the save fail, the failed save makes the question answer no, and so
    // the open stops before the scene, its path or its flag is touched.
    EXPECT_EQ(w.project.get(), scene);
    EXPECT_TRUE(w.project->path.isEmpty());
    EXPECT_TRUE(w.project->modified);
    const std::vector<DialogRequest> saves = fake->of_kind(QStringLiteral("save_file"));
    ASSERT_EQ(saves.size(), 1u);
    const DialogRequest& save = saves.front();
    EXPECT_EQ(save.title, QStringLiteral("Save Project"));
    // A scene without a path is offered this default file name, with no folder in front of it.
    EXPECT_EQ(save.dir, QStringLiteral("Ombrevale2D_Project.ombrevale2d"));
    EXPECT_EQ(save.filter, QStringLiteral("Ombrevale 2D (*.ombrevale2d)"));
    // The question came first and the open dialog never showed.
    EXPECT_TRUE(fake->of_kind(QStringLiteral("open_file")).empty());
    EXPECT_TRUE(recent().isEmpty());
}

// ---- Save and Save As ----------------------------------------------------------------------

TEST_F(LifecycleTest, SaveAsWritesAVerifiedArchiveAndRemembersItOnce) {
    MainWindow& w = window();
    w.project->modified = true;
    // The name is queued without an extension, so the file checked below exists only if the save
    // added one.
    save_as(QStringLiteral("scene"));

    const QString saved = file(QStringLiteral("scene.ombrevale2d"));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(zip_test_failure(saved), QString());
    EXPECT_EQ(w.project->path, saved);
    EXPECT_FALSE(w.project->modified);
    // The title starts with the file name and carries " *" while there are unsaved changes, so
    // both checks together show that it was refreshed after the save.
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("scene.ombrevale2d |")));
    EXPECT_FALSE(w.windowTitle().contains(QStringLiteral(" *")));
    EXPECT_EQ(w._status_bar->currentMessage(), QStringLiteral("Project saved and verified"));
    EXPECT_TRUE(boxes().empty());

    // The second save already has a path. The count of file dialogs must stay at 1, the recent
    // list must not gain a repeat, and the file that was there before must be kept next to the new
    // one as .bak.
    w.project->modified = true;
    ASSERT_TRUE(w._save_project());
    EXPECT_EQ(fake->of_kind(QStringLiteral("save_file")).size(), 1u);
    EXPECT_EQ(recent(), QStringList{normalized_project_path(saved)});
    EXPECT_TRUE(QFile::exists(saved + QStringLiteral(".bak")));
    EXPECT_EQ(zip_test_failure(saved), QString());
}

TEST_F(LifecycleTest, SaveAsKeepsTypedCapitalExtension) {
    // The capital extension is accepted as it stands, so the path keeps the typed spelling and no
    // second extension is added.
    save_as(QStringLiteral("SCENE.OMBREVALE2D"));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("SCENE.OMBREVALE2D"))));
    EXPECT_EQ(window().project->path, file(QStringLiteral("SCENE.OMBREVALE2D")));
}

TEST_F(LifecycleTest, FailedSaveKeepsModifiedAndTheFileOnDisk) {
    MainWindow& w = window();
    save_as(QStringLiteral("kept.ombrevale2d"));
    const QString saved = w.project->path;
    QFile original(saved);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // These bytes are the reference for the comparison at the end. The file is closed afterwards
    // so that nothing holds it open during the save and it can be opened again later.
    const QByteArray before = original.readAll();
    original.close();

    // The returned history entry is not needed. The stroke makes the scene differ from the file,
    // so a save that replaced the file by mistake would show up in the byte comparison.
    paint_entry(*w.project, 1, w.project->active_layer_id, QRect(0, 0, 40, 40), Qt::red);
    w.project->modified = true;
    // The hook is called with the name of each save step. Throwing at "verify" makes the save fail
    // late, when the new archive is being checked, and the exception's text has to reach the error
    // box.
    w.project->_save_step_hook = [](const QString& step, const QString&) {
        if (step == QLatin1String("verify")) throw FileError("Saved project could not be verified");
    };
    EXPECT_FALSE(w._save_project());

    EXPECT_TRUE(w.project->modified);
    EXPECT_EQ(w.project->path, saved);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front().icon, QMessageBox::Critical);
    EXPECT_EQ(boxes().front().title, QStringLiteral("Ombrevale 2D"));
    EXPECT_EQ(boxes().front().text, QStringLiteral("Could not save project safely:\nSaved project could not be verified"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    // The progress dialog is gone on the failing path too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The progress dialog is deleted through a posted event, which the line above delivers.
    // Without that pass the dialog could still be found among the window's children.
    EXPECT_TRUE(w.findChildren<QProgressDialog*>().isEmpty());
}

TEST_F(LifecycleTest, FailedSaveAsKeepsTheFileOpenBefore) {
    // A file where the folder must go, and a folder where the file must go.
    QFile blocker(file(QStringLiteral("not_a_folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QDir(folders.path()).mkpath(QStringLiteral("taken.ombrevale2d")));
    const QStringList targets{file(QStringLiteral("not_a_folder/scene")), file(QStringLiteral("taken.ombrevale2d"))};
    // Two starting states times two bad targets give four rounds.
    for (bool saved_before : {false, true}) {
        for (const QString& target : targets) {
            SCOPED_TRACE((saved_before ? "saved before, " : "never saved, ") + target.toStdString());
            // Every round builds a new window and a new fake by running SetUp() again. The
            // temporary folder stays the same, so the settings and files of earlier rounds remain,
            // and the recent list is compared with its own earlier state and not with an empty
            // one.
            _window.reset();
            SetUp();
            MainWindow& w = window();
            if (saved_before) save_as(QStringLiteral("before.ombrevale2d"));
            const QString path_before = w.project->path;
            const QString title_before = w.windowTitle();
            const QStringList recent_before = recent();
            w.project->modified = true;
            // The flag was set directly on the scene, so the title is refreshed by hand. The
            // failed save must leave exactly this title, with its unsaved mark.
            w._update_window_title();
            const QString modified_title = w.windowTitle();
            fake->requests.clear();

            fake->file_names.push_back(target);
            EXPECT_FALSE(w._save_project_as());
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_TRUE(boxes().front().text.startsWith(QStringLiteral("Could not save project safely:\n")));
            EXPECT_EQ(w.project->path, path_before);
            EXPECT_EQ(w.windowTitle(), modified_title);
            EXPECT_TRUE(w.project->modified);
            EXPECT_EQ(recent(), recent_before);

            // Ctrl+S saves the file open before, or asks for a name again.
            fake->requests.clear();
            // With an earlier file the save goes straight to it and succeeds. Without one it has
            // to ask for a name, and as none is queued that dialog is cancelled and the save
            // returns false.
            EXPECT_EQ(w._save_project(), saved_before);
            EXPECT_EQ(fake->of_kind(QStringLiteral("save_file")).size(), saved_before ? 0u : 1u);
            if (saved_before) {
                EXPECT_FALSE(w.project->modified);
                // After the successful save the title is back to the one taken before the flag was
                // set, which shows that the failed target left no trace in it.
                EXPECT_EQ(w.windowTitle(), title_before);
                EXPECT_NE(RasterProject::load(path_before), nullptr);
            }
        }
    }
}

TEST_F(LifecycleTest, SaveDropsTimelineStepsAndWhatDependsOnThemButUndoStillRevertsOtherStrokes) {
    MainWindow& w = window();
    RasterProject& scene = *w.project;
    const QString a = scene.active_layer_id;
    ASSERT_TRUE(scene.add_layer());
    const QString b = scene.active_layer_id;
    // Adding a layer makes it the active one. The strokes below need two different layers to show
    // which entries depend on the key move.
    ASSERT_NE(a, b);
    const QPoint inside(10, 10);

    // A stroke on each layer, then a key move on layer a.
    w._push_undo(paint_entry(scene, 1, a, QRect(0, 0, 32, 32), Qt::red));
    w._push_undo(paint_entry(scene, 1, b, QRect(0, 0, 32, 32), Qt::blue));
    scene.active_layer_id = a;
    // The second argument is an offset: the key on frame 1 of layer a moves by 4 to frame 5, which
    // is where its drawing is looked for at the end.
    w._move_timeline_keys({1}, 4);
    // Two strokes and one key move. The move must be the last entry and of the timeline type,
    // otherwise the rest of the test would prove nothing.
    ASSERT_EQ(w.undo_stack.size(), 3u);
    ASSERT_EQ(w.undo_stack.back().type(), QStringLiteral("timeline"));

    save_as(QStringLiteral("history.ombrevale2d"));

    // The key move and the stroke on the key it moved went; b's stroke stays.
    ASSERT_EQ(w.undo_stack.size(), 1u);
    ASSERT_TRUE(w.undo_stack.front().is_raster());
    EXPECT_EQ(w.undo_stack.front().raster()->layer, b);
    // The pixel is checked as opaque before the undo, so the transparent value after it is the
    // work of this one step.
    ASSERT_EQ(qAlpha(pixel_at(*w.project, 1, b, inside)), 255);
    w._undo();
    EXPECT_EQ(qAlpha(pixel_at(*w.project, 1, b, inside)), 0);
    // a's drawing is where the move put it.
    EXPECT_EQ(qRed(pixel_at(*w.project, 5, a, inside)), 255);
}

// ---- Save under timers -------------------------------------------------------------------------

// A scene with drawings on several layers and frames, the same every call.
std::unique_ptr<RasterProject> busy_scene() {
    auto scene = std::make_unique<RasterProject>(256, 192, 12);
    while (scene->layers.size() < 3) scene->add_layer();
    // The counter runs on across layers and frames, so with three layers it takes the values 0 to
    // 11. Hue repeats after nine steps (9 * 40 = 360, back to 0), but the rectangle has moved by
    // then: drawing 0 starts at (7, 0) and drawing 9, on frame 3, at (21, 99). Every drawing is
    // therefore different, and a mix-up between keys would be noticed.
    int shade = 0;
    for (const auto& layer : scene->layers) {
        for (int frame : {1, 3, 6, 9}) {
            ImageHandle image = scene->edit_image(frame, layer->id);
            QPainter painter(image.get());
            painter.fillRect(QRect(frame * 7, shade * 11, 60, 40), QColor::fromHsv((shade * 40) % 360, 200, 220));
            // The painter would otherwise live until the end of the loop body, so it is ended by
            // hand before the key is marked dirty.
            painter.end();
            scene->mark_dirty(frame, layer->id);
            ++shade;
        }
    }
    scene->current_frame = 3;
    return scene;
}

// Every member of the archive, by name.
std::map<QString, QByteArray> archive_members(const QString& path) {
    std::map<QString, QByteArray> out;
    ArchiveReader reader(path);
    ArchiveSession session = reader.open();
    // A name that occurred twice would keep only the last content read, so the size of the map
    // counts distinct names.
    for (const ArchiveMember& member : session.members()) out[member.name] = session.read(member);
    return out;
}

TEST_F(LifecycleTest, SaveWhileTimersEvictAndDecodeGivesTheQuietSavesArchive) {
    // Separate folders let both archives have the same file name, so the name cannot be a cause of
    // differences.
    QDir(folders.path()).mkdir(QStringLiteral("quiet"));
    QDir(folders.path()).mkdir(QStringLiteral("busy"));
    const QString quiet = file(QStringLiteral("quiet/scene.ombrevale2d"));
    const QString busy = file(QStringLiteral("busy/scene.ombrevale2d"));
    // The reference archive is written by the scene alone, with no window and no timer running.
    busy_scene()->save(quiet);

    MainWindow& w = window();
    w._replace_project(busy_scene());
    // Fires at every progress report's event pass, like the health check and
    // the thumbnail rebuild would.
    int fired = 0;
    QTimer meddler;
    // An interval of 0 makes the timer fire whenever the event loop gets a turn.
    meddler.setInterval(0);
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        ++fired;
        RasterProject& scene = *w.project;
        // Each tick first lets the scene drop what it holds in memory and then decodes every
        // drawing again, so the images change hands in the middle of the save.
        scene.cleanup_memory(scene.current_frame, true);
        for (const auto& layer : scene.layers) {
            for (int frame : {1, 3, 6, 9}) scene.decode(frame, layer->id);
        }
    });
    meddler.start();
    // The path is set directly so that the save goes to this file without opening a dialog.
    w.project->path = busy;
    ASSERT_TRUE(w._save_project());
    meddler.stop();

    // Nothing between start and stop runs the event loop except the save itself, so these ticks
    // happened during it. Without this check the test could pass with no interference at all.
    EXPECT_GT(fired, 3);
    EXPECT_EQ(zip_test_failure(busy), QString());
    // Layer ids differ between the two scenes: compare layer by layer.
    std::unique_ptr<RasterProject> expected = RasterProject::load(quiet);
    std::unique_ptr<RasterProject> actual = RasterProject::load(busy);
    ASSERT_EQ(actual->layers.size(), expected->layers.size());
    // Only the number of members is compared here. The contents are compared after loading, by
    // layer position, key list and decoded pixels.
    EXPECT_EQ(archive_members(busy).size(), archive_members(quiet).size());
    for (std::size_t i = 0; i < expected->layers.size(); ++i) {
        const QString expected_id = expected->layers[i]->id;
        const QString actual_id = actual->layers[i]->id;
        EXPECT_EQ(actual->_sorted_layer_keys(actual_id), expected->_sorted_layer_keys(expected_id));
        for (int frame : {1, 3, 6, 9}) {
            // The images are compared after decoding, so the check is about what the user would
            // see and not about the bytes they were stored as.
            const QImage want = *expected->decode(frame, expected_id);
            const QImage got = *actual->decode(frame, actual_id);
            EXPECT_TRUE(got == want) << "layer " << i << " frame " << frame;
        }
    }
}

// ---- Open -----------------------------------------------------------------------------------

TEST_F(LifecycleTest, OpenLoadsTheFileIntoAFreshHistoryAndRemembersIt) {
    MainWindow& w = window();
    auto stored = busy_scene();
    const QString path = file(QStringLiteral("opened.ombrevale2d"));
    stored->save(path);
    // The history entry and the group selection are put in place only to be cleared: on a window
    // that had neither, the checks below would pass without the open doing anything.
    w._push_undo(paint_entry(*w.project, 1, w.project->active_layer_id, QRect(0, 0, 20, 20), Qt::green));
    w.selected_group_id = QStringLiteral("group_000000000001");

    fake->buttons.push_back(QMessageBox::Discard);
    fake->file_names.push_back(path);
    w.project->modified = true;
    w._open_project();

    const auto opens = fake->of_kind(QStringLiteral("open_file"));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens.front().title, QStringLiteral("Open Project"));
    EXPECT_EQ(opens.front().filter, QStringLiteral("Ombrevale 2D (*.ombrevale2d *.ombrevale2dlite)"));
    EXPECT_EQ(w.project->path, path);
    // 256 is the width busy_scene() uses, so this shows that the size came from the file.
    EXPECT_EQ(w.project->width, 256);
    EXPECT_FALSE(w.project->modified);
    EXPECT_TRUE(w.undo_stack.empty());
    EXPECT_TRUE(w.selected_group_id.isEmpty());
    EXPECT_EQ(w.canvas->project(), w.project.get());
    EXPECT_EQ(recent(), QStringList{normalized_project_path(path)});
    EXPECT_EQ(w._status_bar->currentMessage(), QStringLiteral("Opened opened.ombrevale2d"));
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("opened.ombrevale2d |")));
}

TEST_F(LifecycleTest, UnreadableFilesLeaveSceneHistoryAndFlagAsTheyWere) {
    struct Case {
        const char* name;
        // A null array differs from an empty one: isNull() is what tells the missing file from a
        // file without content.
        QByteArray content;  // null: no file at all
    };
    const Case cases[] = {
        {"NotAZip", QByteArray("just some text, not an archive")},
        {"Missing", QByteArray()},
    };
    MainWindow& w = window();
    // The entry is pushed once, before the loop, so the same single entry has to survive both
    // failed opens.
    w._push_undo(paint_entry(*w.project, 1, w.project->active_layer_id, QRect(0, 0, 20, 20), Qt::green));
    for (const Case& c : cases) {
        const QString path = file(QStringLiteral("%1.ombrevale2d").arg(QString::fromLatin1(c.name)));
        if (!c.content.isNull()) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.content);
        }
        fake->requests.clear();
        RasterProject* scene = w.project.get();
        w.project->modified = true;
        // Discard is answered, so the window is free to drop the scene. That it is still there
        // afterwards shows that the file is read before anything is replaced.
        fake->buttons.push_back(QMessageBox::Discard);
        w._open_project_path(path);

        EXPECT_EQ(w.project.get(), scene) << c.name;
        EXPECT_EQ(w.undo_stack.size(), 1u) << c.name;
        EXPECT_TRUE(w.project->modified) << c.name;
        EXPECT_TRUE(w.project->path.isEmpty()) << c.name;
        ASSERT_EQ(boxes().size(), 2u) << c.name;  // the question, then the failure
        EXPECT_EQ(boxes().back().icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes().back().text.startsWith(QStringLiteral("Could not open project:\n"))) << c.name;
        // The text must be longer than its fixed first line, so a box that gives no reason fails
        // here.
        EXPECT_GT(boxes().back().text.size(), QStringLiteral("Could not open project:\n").size()) << c.name;
    }
    EXPECT_TRUE(recent().isEmpty());
}

TEST_F(LifecycleTest, GalleryOpenWithCancelKeepsTheSceneAndAnEmptyPathDoesNothing) {
    MainWindow& w = window();
    const QString path = file(QStringLiteral("card.ombrevale2d"));
    busy_scene()->save(path);
    RasterProject* scene = w.project.get();

    // An empty path ends the call before any dialog, so there is not even a box about a file that
    // cannot be opened.
    w._open_project_path(QString());
    EXPECT_TRUE(fake->requests.empty());

    w.project->modified = true;
    fake->buttons.push_back(QMessageBox::Cancel);
    w._open_project_path(path);
    EXPECT_EQ(w.project.get(), scene);
    // The single box is the save question. A second one would mean that the window went on after
    // Cancel.
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(LifecycleTest, GalleryRequestsReachTheWindow) {
    MainWindow& w = window();
    const QString path = file(QStringLiteral("from_gallery.ombrevale2d"));
    busy_scene()->save(path);
    // The hook runs at the point where the dialog would be waiting for the user, and sends the
    // signal that asks for a file. The path is captured by value because the fake stores the hook.
    // Other dialogs passing through are ignored by the cast.
    fake->on_exec = [path](QDialog* dialog) {
        if (auto* gallery = qobject_cast<ProjectManagerDialog*>(dialog)) Q_EMIT gallery->open_requested(path);
    };
    w._project_manager();
    ASSERT_FALSE(fake->of_kind(QStringLiteral("exec")).empty());
    EXPECT_EQ(w.project->path, path);
    EXPECT_EQ(recent().front(), normalized_project_path(path));
}

// ---- New scene and replacement ----------------------------------------------------------------

TEST_F(LifecycleTest, NewSceneTakesTheDialogsValues) {
    struct Case {
        const char* name;
        int width, height, fps, frames;
        bool transparent;
        int last_frame;
    };
    // The second case asks for 1000000 frames and must end at 999999, in both the frame range and
    // the playback range, while 48 comes through unchanged.
    const Case cases[] = {
        {"Portrait", 1080, 1350, 30, 48, false, 48},
        {"MillionFrames", 640, 480, 12, 1000000, true, 999999},
    };
    MainWindow& w = window();
    for (const Case& c : cases) {
        // The hook holds the case by reference, so each pass of the loop has to install its own.
        fake->on_exec = [&c](QDialog* dialog) {
            auto* scene = qobject_cast<NewProjectDialog*>(dialog);
            // A failed assertion leaves only this lambda, and the test function goes on.
            ASSERT_NE(scene, nullptr);
            scene->preset->setCurrentRow(scene->preset->count() - 1);  // Custom
            scene->width_value->setValue(c.width);
            scene->height_value->setValue(c.height);
            set_combo_source_text(scene->fps, QString::number(c.fps));
            scene->frames->setValue(c.frames);
            scene->canvas_color = QColor(QStringLiteral("#336699"));
            scene->transparent->setChecked(c.transparent);
        };
        fake->exec_results.push_back(QDialog::Accepted);
        // Gives the history something to lose, so that the empty stack checked below is a result
        // of the replacement.
        w._push_undo(paint_entry(*w.project, 1, w.project->active_layer_id, QRect(0, 0, 8, 8), Qt::black));
        // Clearing the flag keeps the save question out of the way, as no button is queued for it.
        w.project->modified = false;
        w._new_project();

        const RasterProject& p = *w.project;
        EXPECT_EQ(p.width, c.width) << c.name;
        EXPECT_EQ(p.height, c.height) << c.name;
        EXPECT_EQ(p.fps, c.fps) << c.name;
        EXPECT_EQ(p.frame_start, 1) << c.name;
        EXPECT_EQ(p.frame_end, c.last_frame) << c.name;
        EXPECT_EQ(p.playback_end, c.last_frame) << c.name;
        EXPECT_EQ(p.background_color, QStringLiteral("#336699")) << c.name;
        EXPECT_EQ(p.transparent_background, c.transparent) << c.name;
        EXPECT_TRUE(p.path.isEmpty()) << c.name;
        EXPECT_FALSE(p.modified) << c.name;
        EXPECT_EQ(p.layers.size(), 1u) << c.name;
        EXPECT_TRUE(w.undo_stack.empty()) << c.name;
        EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Untitled | Unsaved project"))) << c.name;
    }
}

TEST_F(LifecycleTest, CancelledNewSceneDialogChangesNothing) {
    RasterProject* scene = window().project.get();
    // No result is queued for the dialog, which counts as a cancel. It must still have been shown
    // exactly once.
    window()._new_project();
    EXPECT_EQ(fake->of_kind(QStringLiteral("exec")).size(), 1u);
    EXPECT_EQ(window().project.get(), scene);
}

TEST_F(LifecycleTest, ReplacementHandsTheSceneToEveryHolderAndAppliesTheWindowsMemoryState) {
    struct Case {
        const char* name;
        const char* low_memory_setting;  // null: never written
        bool scene_flag;
        bool expected;
    };
    // A stored setting decides in both directions, against the scene's own flag. With nothing
    // stored, the flag the scene came with is kept.
    const Case cases[] = {
        {"UnwrittenKeepsScenes", nullptr, true, true},
        {"WrittenFalseWins", "false", true, false},
        {"WrittenTrueWins", "true", false, true},
    };
    for (const Case& c : cases) {
        MainWindow& w = window();
        if (c.low_memory_setting) {
            // Written as text, the form in which an INI store hands values back, so "false" has to
            // be read as false and not as a non-empty string.
            w.settings->setValue(QStringLiteral("lowMemory"), QString::fromLatin1(c.low_memory_setting));
        } else {
            // The window and its store are shared by all cases, so the key is removed and not just
            // left alone.
            w.settings->remove(QStringLiteral("lowMemory"));
        }
        // The window keeps the last known pressure level and must pass it to the incoming scene,
        // which has not received a report of its own.
        w._last_memory_pressure = QStringLiteral("constrained");
        // Empty commands are enough here: they only make both stacks non-empty before the
        // replacement.
        w.undo_stack.push_back(HistoryCommand{});
        w.redo_stack.push_back(HistoryCommand{});
        auto scene = std::make_unique<RasterProject>(320, 240, 8);
        scene->low_memory_mode = c.scene_flag;
        // Taken before ownership moves to the window, to compare every holder of the scene with it
        // afterwards.
        RasterProject* raw = scene.get();
        w._replace_project(std::move(scene));

        EXPECT_EQ(w.project.get(), raw) << c.name;
        EXPECT_EQ(raw->low_memory_mode, c.expected) << c.name;
        EXPECT_EQ(raw->memory_pressure_level, QStringLiteral("constrained")) << c.name;
        EXPECT_EQ(w.canvas->project(), raw) << c.name;
        EXPECT_TRUE(w.undo_stack.empty() && w.redo_stack.empty()) << c.name;
        // The new scene's sync queues the current colour for the history.
        EXPECT_TRUE(w._color_history_timer->isActive()) << c.name;
        // The colour waiting for the history must be the one the canvas now paints with, not one
        // left over from the scene before.
        EXPECT_EQ(w._pending_history_color, w.canvas->color()) << c.name;
    }
}

// ---- One visible window per project file -------------------------------------------------------

class OpenElsewhereTest : public LifecycleTest {
protected:
    void SetUp() override {
        // Mesa's JIT driver registers its code with the unwinder under a lock
        // that the sanitizer's slow unwinder takes again; softpipe compiles nothing.
        qputenv("GALLIUM_DRIVER", "softpipe");
        // The base setup comes first because it creates this test's own window and fake. The
        // second window then gets a separate fake, so the requests of the two are never mixed.
        LifecycleTest::SetUp();
        other = std::make_unique<MainWindow>();
        auto seam = std::make_unique<FakeDialogSeam>();
        other_fake = seam.get();
        other->set_dialog_seam(std::move(seam));
        shared = file(QStringLiteral("shared.ombrevale2d"));
        busy_scene()->save(shared);
        // The second window opens the file the normal way, so its path is set by the code the
        // tests rely on. The window list is filled in only afterwards, and this open is not
        // checked against it.
        other->_open_project_path(shared);
        ASSERT_EQ(other->project->path, shared);
        AppContext::instance()._ombrevale_workspace_windows = {&window(), other.get()};
    }
    void TearDown() override {
        // The second window goes before the base class destroys the first one and resets the
        // application context, in whose list it was entered.
        other.reset();
        LifecycleTest::TearDown();
    }
    void show(MainWindow& w) {
        w.resize(900, 700);
        w.show();
        // Waits until the window is really on screen, because the tests depend on which windows
        // are visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    std::unique_ptr<MainWindow> other;
    FakeDialogSeam* other_fake = nullptr;
    QString shared;
};

TEST_F(OpenElsewhereTest, OpeningRaisesTheOtherWindowAndKeepsThisScene) {
    show(window());
    show(*other);
    RasterProject* scene = window().project.get();
    // With unsaved changes a save question would be due, so the absence of any box shows that the
    // other window was found first.
    window().project->modified = true;
    window()._open_project_path(shared);

    EXPECT_EQ(window().project.get(), scene);
    // Found before the save question.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(window()._status_bar->currentMessage(),
              QStringLiteral("shared.ombrevale2d is already open in another workspace window"));

    // The same attempt through the open dialog. Here the question comes before the file is chosen,
    // so Discard is queued to get past it, and the scene must still be kept.
    fake->file_names.push_back(shared);
    fake->buttons.push_back(QMessageBox::Discard);
    window()._open_project();
    EXPECT_EQ(window().project.get(), scene);
}

TEST_F(OpenElsewhereTest, SaveAsOntoItFailsAndLeavesThePath) {
    show(window());
    show(*other);
    QFile file_on_disk(shared);
    ASSERT_TRUE(file_on_disk.open(QIODevice::ReadOnly));
    // The bytes of the file as the other window left it, to show that the refused save wrote
    // nothing over them.
    const QByteArray before = file_on_disk.readAll();
    file_on_disk.close();

    fake->file_names.push_back(shared);
    // The check has to come before any writing, and the refusal goes through the same error box as
    // other failed saves.
    EXPECT_FALSE(window()._save_project_as());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front().text,
              QStringLiteral("Could not save project safely:\nThe file is open in another workspace window"));
    EXPECT_TRUE(window().project->path.isEmpty());
    ASSERT_TRUE(file_on_disk.open(QIODevice::ReadOnly));
    EXPECT_EQ(file_on_disk.readAll(), before);
    // The other window still saves its own file.
    other->project->modified = true;
    // A window does not block itself: the file counts as taken only for the others.
    EXPECT_TRUE(other->_save_project());
}

TEST_F(OpenElsewhereTest, HiddenWindowsAndTheWindowsOwnFileDoNotCount) {
    // Only this window is shown. The second one stays in the list with the file open but hidden,
    // so it must not stand in the way.
    show(window());
    // The other window holds the file but is not shown.
    window()._open_project_path(shared);
    EXPECT_EQ(window().project->path, shared);
    // Re-opening its own file works as ever.
    RasterProject* first = window().project.get();
    window()._open_project_path(shared);
    // A different scene object with the same path shows that the file was really loaded again and
    // not just recognised as already open.
    EXPECT_NE(window().project.get(), first);
    EXPECT_EQ(window().project->path, shared);
}

}  // namespace
}  // namespace ov::test

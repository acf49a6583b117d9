// Images imported into the active, a new or a reference layer; image
// sequences and movies through the exporter; the timeline's WAV audio.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>

#include "core/export/export_controller.h"
#include "core/playback/playback_controller.h"
#include "ui/main_window/files_fixture.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov::test {
namespace {

// ---- Images ------------------------------------------------------------------------------

TEST_F(FilesWindowTest, WideImageIsEnlargedToTheCanvasWidthAndCentred) {
    // On a 1920 x 1080 canvas the width limits the scale: 100 x 50 grows 19.2 times to 1920 x 960,
    // and the 120 rows left over are split evenly, which puts the top at 60.
    w()._replace_project(std::make_unique<RasterProject>(1920, 1080));
    // Read after the replacement, because the id has to belong to a layer of the new project.
    const QString id = scene().active_layer().id;
    fake->file_names.push_back(write_image(QStringLiteral("wide.png"), filled_image(100, 50, Qt::red)));
    w()._import_image();
    EXPECT_EQ(alpha_bounds(drawing_of(id)), QRect(0, 60, 1920, 960));
    EXPECT_EQ(status(), QStringLiteral("Image imported: wide.png"));
    ASSERT_EQ(w().undo_stack.size(), 1u);
    const RasterStep* step = w().undo_stack.back().raster();
    // Stops here on an entry without a raster step, since the checks below dereference the
    // pointer.
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->layer, id);
    EXPECT_EQ(step->frame, 1);
    // The flags are optionals, so an empty one fails here too: each has to be set, and set to
    // false. Frame 1 already has its key, so the import neither makes one nor copies a held
    // drawing.
    EXPECT_EQ(step->created_key, std::optional<bool>(false));
    EXPECT_EQ(step->duplicate_held, std::optional<bool>(false));
    EXPECT_EQ(step->held_tiles_copied, std::optional<bool>(false));
    const auto dialogs = fake->of_kind(QStringLiteral("open_file"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Import Image"));
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp)"));
}

// Importing at a frame that only shows a held drawing makes a key there. Undo has to take away
// that key as well as the pixels, so that the drawing from frame 1 shows through again, and redo
// has to bring both back.
TEST_F(FilesWindowTest, KeyCreatedAtAHeldFrameGoesAgainOnUndo) {
    const QString id = scene().active_layer().id;
    stroke({20, 20}, {120, 90});
    // Kept for the comparison after undo, when frame 5 has to show exactly this drawing again.
    const QImage held = drawing_of(id);
    scene().current_frame = 5;
    // Precondition for the rest: with a key already at frame 5 the import would have none to
    // create, and created_key would be false.
    ASSERT_FALSE(scene().exact(id, 5));
    // Counted after the stroke, so that the difference below is the import's own entry and nothing
    // else.
    const std::size_t entries = w().undo_stack.size();

    fake->file_names.push_back(write_image(QStringLiteral("over.png"), filled_image(64, 64, QColor(0, 0, 255, 128))));
    w()._import_image();
    ASSERT_TRUE(scene().exact(id, 5));
    ASSERT_EQ(w().undo_stack.size(), entries + 1);
    EXPECT_EQ(w().undo_stack.back().raster()->created_key, std::optional<bool>(true));
    // A blank key: the held drawing was not copied under the image.
    const QImage imported = drawing_of(id);
    // 64 x 64 is doubled to fill the height of 128, and (192 - 128) / 2 puts its left edge at 32.
    // The stroke's start at (20, 20) therefore lies outside the image, where paint could only come
    // from a copied drawing.
    EXPECT_EQ(alpha_bounds(imported), QRect(32, 0, 128, 128));
    // Without paint at this point in the held drawing, the check on the next line would pass
    // without proving anything.
    ASSERT_GT(qAlpha(held.pixel(20, 20)), 0);
    EXPECT_EQ(qAlpha(imported.pixel(20, 20)), 0);

    w()._undo();
    EXPECT_FALSE(scene().exact(id, 5));
    EXPECT_IMAGES_EQ(held, drawing_of(id));
    w()._redo();
    ASSERT_TRUE(scene().exact(id, 5));
    EXPECT_IMAGES_EQ(imported, drawing_of(id));
}

// An import that changes no pixel still reports success in the status line, but must leave the
// undo stack and the keys as they were.
TEST_F(FilesWindowTest, TransparentImageLeavesNoEntryAndNoKey) {
    const QString id = scene().active_layer().id;
    stroke({20, 20}, {120, 90});
    const std::size_t entries = w().undo_stack.size();
    const QString transparent = write_image(QStringLiteral("clear.png"), filled_image(40, 40, Qt::transparent));
    struct Case {
        const char* name;
        int frame;
    };
    // At a held frame the key it made goes again; on a key nothing is recorded.
    for (const Case& c : {Case{"HeldFrame", 7}, Case{"OnTheKey", 1}}) {
        SCOPED_TRACE(c.name);
        scene().current_frame = c.frame;
        // False at frame 7 and true at frame 1, so the one comparison below covers both
        // directions: a temporary key has to be removed, and a key that was there before must
        // survive.
        const bool had_key = scene().exact(id, c.frame);
        // Each import asks for a file once, so the name is queued again for every case.
        fake->file_names.push_back(transparent);
        w()._import_image();
        EXPECT_EQ(scene().exact(id, c.frame), had_key);
        EXPECT_EQ(w().undo_stack.size(), entries);
        EXPECT_EQ(status(), QStringLiteral("Image imported: clear.png"));
    }
}

// Importing turns the picture upright as its orientation tag asks, while opening it as a scene
// takes the pixels as stored. The same file therefore gives two different shapes.
TEST_F(FilesWindowTest, OrientationIsAppliedOnImportButNotWhenOpened) {
    // 100 x 50 stored, 50 x 100 when viewed upright.
    const QString path =
        write_file(QStringLiteral("turned.jpg"), jpeg_with_orientation_6(filled_image(100, 50, Qt::white)));
    const QString id = scene().active_layer().id;
    fake->file_names.push_back(path);
    w()._import_image();
    // 50 x 100 fitted into 192 x 128 gives 64 x 128.
    EXPECT_EQ(alpha_bounds(drawing_of(id)), QRect(64, 0, 64, 128));

    fake->file_names.push_back(path);
    w()._open_in_new_workspace_window();
    ASSERT_EQ(spawned().size(), 1u);
    RasterProject& opened = *spawned().front()->project;
    // The stored 100 x 50 picture is too low for a scene, so the height is raised to 64. The
    // picture is not stretched to match: it keeps its size at the top left corner and the 14 rows
    // below stay empty.
    EXPECT_EQ(QSize(opened.width, opened.height), QSize(100, 64));
    EXPECT_EQ(alpha_bounds(*opened.decode(1, opened.layers[0]->id)), QRect(0, 0, 100, 50));
}

// Both commands name the layer after the file without its suffix. The reference variant also sets
// the reference flag and lowers the opacity to 0.65.
TEST_F(FilesWindowTest, NewAndReferenceLayersAreNamedAfterTheFile) {
    struct Case {
        const char* name;
        bool reference;
        QString file;
        QString layer;
        double opacity;
        QString status;
        QString title;
    };
    // Longer than a layer name may be: the name is cut to 64 characters, while the status line
    // still shows all 80 and the suffix.
    const QString long_base(80, QLatin1Char('L'));
    const Case cases[] = {
        {"Reference", true, QStringLiteral("photo.jpg"), QStringLiteral("photo"), 0.65,
         QStringLiteral("Reference image layer added: photo.jpg"), QStringLiteral("Import Image as Reference Layer")},
        {"LongNameCut", false, long_base + QStringLiteral(".png"), QString(64, QLatin1Char('L')), 1.0,
         QStringLiteral("Image layer added: %1.png").arg(long_base), QStringLiteral("Import Image as New Layer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the record of the previous case, so that front() below is this case's own
        // dialog.
        fake->requests.clear();
        const std::size_t layers = scene().layers.size();
        fake->file_names.push_back(write_image(c.file, filled_image(30, 30, Qt::darkGreen)));
        if (c.reference) {
            w()._import_image_as_reference_layer();
        } else {
            w()._import_image_as_new_layer();
        }
        ASSERT_EQ(scene().layers.size(), layers + 1);
        const Layer& layer = top_layer();
        EXPECT_EQ(layer.name, c.layer);
        EXPECT_EQ(layer.reference, c.reference);
        EXPECT_DOUBLE_EQ(layer.opacity, c.opacity);
        EXPECT_TRUE(layer.group_id.isEmpty());
        EXPECT_EQ(scene().active_layer_id, layer.id);
        // 30 x 30 is scaled to the canvas height, giving 128 x 128, with (192 - 128) / 2 = 32
        // empty columns on each side. Both kinds of layer are placed by the same fit as an import
        // into the active layer.
        EXPECT_EQ(alpha_bounds(drawing_of(layer.id)), QRect(32, 0, 128, 128));
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(fake->of_kind(QStringLiteral("open_file")).front().title, c.title);
        // The layer was there before the pixels: the entry is no new key.
        EXPECT_EQ(w().undo_stack.back().raster()->created_key, std::optional<bool>(false));
    }
}

// The paste puts a "design" entry on the stack, and the import that follows has to remove it.
// Undoing such an entry takes the layer stack back to an earlier state, one that knows nothing of
// the imported layer.
TEST_F(FilesWindowTest, NewLayerImportDropsOlderSnapshotEntriesFirst) {
    clipboard.set_image(filled_image(10, 10, Qt::red));
    w()._paste_canvas_as_new_layer();
    // Makes sure there is an entry to drop; otherwise the loop below would pass on a stack that
    // never held one.
    ASSERT_EQ(w().undo_stack.back().type(), QStringLiteral("design"));
    fake->file_names.push_back(write_image(QStringLiteral("next.png"), filled_image(10, 10, Qt::blue)));
    w()._import_image_as_new_layer();
    for (const HistoryCommand& entry : w().undo_stack) EXPECT_NE(entry.type(), QStringLiteral("design"));
    // Undoing everything keeps the imported layer.
    const QString imported = top_layer().id;
    while (!w().undo_stack.empty()) w()._undo();
    // The entries that remain concern the pixels, so undoing them all may empty the layer but must
    // not remove it.
    EXPECT_NE(scene().layer(imported), nullptr);
}

// The limit is checked after a file has been chosen, so the order of the two requests matters:
// first the file dialog, then the information box.
TEST_F(FilesWindowTest, FullStackShowsTheLimitAfterTheFileDialog) {
    while (scene().layers.size() < 128) ASSERT_TRUE(scene().add_layer());
    fake->file_names.push_back(write_image(QStringLiteral("one.png"), filled_image(10, 10, Qt::red)));
    w()._import_image_as_new_layer();
    ASSERT_EQ(fake->requests.size(), 2u);
    EXPECT_EQ(fake->requests[0].kind, QStringLiteral("open_file"));
    EXPECT_EQ(fake->requests[1].icon, QMessageBox::Information);
    EXPECT_EQ(fake->requests[1].text, QStringLiteral("The project supports a maximum of 128 layers."));
    EXPECT_EQ(scene().layers.size(), 128u);
    // The refusal must come before anything is recorded, or undo would have a step that changed
    // nothing.
    EXPECT_TRUE(w().undo_stack.empty());
}

TEST_F(FilesWindowTest, UnreadableImageShowsTheReadersText) {
    // The name has an image suffix but the bytes are no image, so the failure comes from reading
    // the file and not from its name.
    fake->file_names.push_back(write_file(QStringLiteral("broken.png"), QByteArray("garbage")));
    const QString before = fingerprint();
    w()._import_image();
    const auto messages = fake->of_kind(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].title, QStringLiteral("Ombrevale 2D"));
    // The wording belongs to the image reader and may differ, so only two things are fixed: there
    // is a text, and it has no blanks at either end.
    EXPECT_FALSE(messages[0].text.isEmpty());
    EXPECT_EQ(messages[0].text, messages[0].text.trimmed());
    // The failed import must leave the scene as it was, with no empty key left behind.
    EXPECT_EQ(fingerprint(), before);
}

// The drawing under the import is read from a project file that has gone
// since: it shows empty, the import lands on it as on an empty key, and the
// window says once that the drawing could not be read.
TEST_F(FilesWindowTest, ArchiveGoneUnderTheImportIsToldAndTheImportLands) {
    const QString path = folders.path() + QStringLiteral("/gone.ombrevale2d");
    stroke({20, 20}, {120, 90});
    // Saving and opening again makes the project refer to the drawing in the file, which is what
    // lets the later removal of the file matter.
    scene().save(path);
    w()._open_project_path(path);
    ASSERT_EQ(scene().path, path);
    const QString id = scene().active_layer().id;
    // Drops the decoded copies held in memory. Together with removing the file this leaves nowhere
    // to read the drawing from; with a copy still cached the import would not notice the loss.
    scene().decoded.clear();
    ASSERT_TRUE(QFile::remove(path));
    fake->file_names.push_back(write_image(QStringLiteral("over.png"), filled_image(10, 10, Qt::red)));

    w()._import_image();
    // Lets queued events run first, so that a message shown from the event loop has arrived before
    // the recorders are checked.
    QCoreApplication::processEvents();
    // Two recorders are used here: boxes has to stay empty, while fake receives the one notice
    // about the drawing.
    EXPECT_TRUE(boxes->of_kind(QStringLiteral("message")).empty()) << "no command failed";
    const auto told = fake->of_kind(QStringLiteral("message"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().icon, QMessageBox::Information);
    EXPECT_TRUE(told.front().text.startsWith(QStringLiteral("The drawing at frame 1 of layer")))
        << told.front().text.toStdString();
    EXPECT_TRUE(scene().exact(id, 1));
    EXPECT_EQ(w().undo_stack.size(), 1u);
}

// ---- Refusals before any dialog ---------------------------------------------------------

TEST_F(FilesWindowTest, LockedOrTextLayersAreRefusedBeforeAnyDialog) {
    int exporter_calls = 0;
    set_frame_media_import([&](ExportController&, FrameMedia) { return ++exporter_calls, 0; });
    struct Case {
        const char* name;
        // A pointer to the command, so that one loop can run all three import commands against the
        // same layers.
        void (MainWindow::*command)();
        bool text_layer;
        QString status;
    };
    const Case cases[] = {
        {"ImageLocked", &MainWindow::_import_image, false, QStringLiteral("Active layer is locked")},
        {"SequenceLocked", &MainWindow::_import_image_sequence, false, QStringLiteral("Active layer is locked")},
        {"MovieLocked", &MainWindow::_import_movie, false, QStringLiteral("Active layer is locked")},
        {"ImageText", &MainWindow::_import_image, true,
         QStringLiteral("Rasterize the text layer or select a raster layer before importing an image")},
        {"SequenceText", &MainWindow::_import_image_sequence, true,
         QStringLiteral("Select a raster layer before importing frame media")},
    };
    const QString raster = scene().active_layer().id;
    ASSERT_TRUE(scene().add_text_layer());
    // Adding the text layer made it the active one, so its id is taken from there. The raster
    // layer's id had to be read before that.
    const QString text = scene().active_layer().id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().active_layer_id = c.text_layer ? text : raster;
        // The raster layer is locked only in the locked cases. In the text cases no lock is set
        // here, so the refusal has to come from the kind of layer.
        scene().layer(raster)->locked = !c.text_layer;
        (w().*c.command)();
        EXPECT_EQ(status(), c.status);
    }
    // Checked once after the loop: not one of the cases may have opened a file dialog or a message
    // box on its way to the refusal.
    EXPECT_TRUE(fake->requests.empty());
    EXPECT_EQ(exporter_calls, 0);
}

// ---- Image sequences and movies ----------------------------------------------------------

TEST_F(FilesWindowTest, FrameMediaReportsTheCountAndDropsOlderSnapshotEntries) {
    // Both commands hand the work to the exporter and then act on the count it returns. They
    // differ in the status text and in whether the timeline audio is prepared again.
    struct Case {
        const char* name;
        FrameMedia media;
        void (MainWindow::*command)();
        QString status;
        // A movie's import prepares the timeline audio afresh.
        bool prepares_audio;
    };
    const Case cases[] = {
        {"Sequence", FrameMedia::ImageSequence, &MainWindow::_import_image_sequence,
         QStringLiteral("Imported 3 image-sequence frames"), false},
        {"Movie", FrameMedia::Movie, &MainWindow::_import_movie, QStringLiteral("Imported 3 movie frames"), true},
    };
    // Linked before the loop, so that a movie import has audio to prepare. The sequence case runs
    // with the same link and must leave it alone.
    ASSERT_TRUE(w()._set_timeline_audio(write_file(QStringLiteral("tone.wav"), wav_bytes())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read just before the command, since linking the audio may already have moved the
        // counter. Only an increase during the command counts.
        const int extractions = w().playback->waveform_generation();
        clipboard.set_image(filled_image(10, 10, Qt::red));
        w()._paste_canvas_as_new_layer();
        // Every round needs its own snapshot entry, because the import of the round before has
        // dropped the last one.
        ASSERT_EQ(w().undo_stack.back().type(), QStringLiteral("design"));
        std::optional<FrameMedia> asked;
        // Stands in for the exporter: three frames into the active layer.
        set_frame_media_import([&](ExportController& exporter, FrameMedia media) {
            asked = media;
            RasterProject& project = *exporter.project();
            const QString id = project.active_layer().id;
            // Writes keys at frames 10, 11 and 12, which matches the count of 3 returned at the
            // end and the new end of at least frame 12.
            for (int frame = 10; frame < 13; ++frame)
                project.set_frame_image(frame, id, filled_image(20, 20, Qt::yellow));
            project.current_frame = 10;
            // The range is only ever extended: a project that already ends later than frame 12
            // keeps its end.
            project.frame_end = std::max(project.frame_end, 12);
            return 3;
        });
        (w().*c.command)();
        EXPECT_EQ(asked, std::optional<FrameMedia>(c.media));
        EXPECT_EQ(status(), c.status);
        for (const HistoryCommand& entry : w().undo_stack) EXPECT_NE(entry.type(), QStringLiteral("design"));
        // Frame 11 is the middle of the three, so finding its key shows that the command kept what
        // the exporter wrote.
        EXPECT_TRUE(scene().exact(scene().active_layer().id, 11));
        EXPECT_EQ(w().playback->waveform_generation() > extractions, c.prepares_audio);
    }
}

TEST_F(FilesWindowTest, NothingStoredLeavesTheWindowSilent) {
    set_frame_media_import([](ExportController&, FrameMedia) { return 0; });
    // A marker text: if it still stands after both commands, neither of them has posted a status.
    w()._status(QStringLiteral("before"));
    w()._import_image_sequence();
    w()._import_movie();
    EXPECT_EQ(status(), QStringLiteral("before"));
}

// A real import into a blank project: the range views follow the new end
// and the new keys; a cancel before the first frame leaves the window silent.
TEST_F(FilesWindowTest, ImportedSequenceResyncsTheRangeViews) {
    w()._replace_project(std::make_unique<RasterProject>(96, 64));
    ASSERT_NE(w().timeline_controls, nullptr);
    ASSERT_NE(w().timeline_widget, nullptr);
    const QString id = scene().active_layer().id;
    // The timeline has drawn once and cached the layer's drawing frames.
    w().timeline_widget->_drawing_frames();
    QStringList files;
    // Every file gets its own shade: the red value i * 10 runs from 10 to 240 and so stays within
    // the 255 a colour allows.
    for (int i = 1; i <= 24; ++i)
        files << write_image(QStringLiteral("f%1.png").arg(i), filled_image(24, 16, QColor(i * 10, 20, 30)));

    // First pass: the progress dialog is cancelled before any frame is stored, so the marker
    // status and the range, which ends at 120, have to stay.
    fake->progress_cancel_from = FakeProgress::CANCEL_AT_ONCE;
    fake->file_lists.push_back(files);
    w()._status(QStringLiteral("before"));
    w()._import_image_sequence();
    EXPECT_EQ(status(), QStringLiteral("before"));
    EXPECT_TRUE(fake->of_kind(QStringLiteral("message")).empty());
    EXPECT_EQ(scene().frame_end, 120);

    // Lifts the cancel for the second pass. The files are queued again, because the first command
    // has already taken its list.
    fake->progress_cancel_from.reset();
    fake->file_lists.push_back(files);
    w()._import_image_sequence();
    EXPECT_EQ(status(), QStringLiteral("Imported 24 image-sequence frames"));
    // In a blank project the range shrinks to the imported frames, from 120 down to 24, and the
    // spin box has to follow.
    EXPECT_EQ(scene().frame_end, 24);
    EXPECT_EQ(w().timeline_controls->end_spin->value(), 24);
    std::set<int> expected;
    for (int frame = 1; frame <= 24; ++frame) expected.insert(frame);
    // The widget had cached its frames before the import. Getting 1 to 24 here means that the
    // cache was discarded, not merely that the project has the keys.
    EXPECT_EQ(w().timeline_widget->_drawing_frames(), expected);
    EXPECT_TRUE(scene().exact(id, 24));
    EXPECT_TRUE(fake->of_kind(QStringLiteral("message")).empty());
}

// ---- Timeline audio --------------------------------------------------------------------

class FilesAudioTest : public FilesWindowTest {
protected:
    // The base has to run first, so that the fixture is ready before its helper writes the two
    // files.
    void SetUp() override {
        FilesWindowTest::SetUp();
        wav = write_file(QStringLiteral("tone.wav"), wav_bytes());
        // The capital suffix checks that .WAVE is accepted as well as .wav, and the different name
        // tells a replaced link from the first one.
        other_wav = write_file(QStringLiteral("other.WAVE"), wav_bytes(400));
    }
    QString wav;
    QString other_wav;
};

TEST_F(FilesAudioTest, SettingReplacingAndImportingLinkTheFile) {
    struct Case {
        const char* name;
        void (MainWindow::*command)();
        QString file;
        QString title;
        QString status;
    };
    // The order of the cases matters. The first finds nothing linked and the second finds the link
    // left by the first, which is why the same command shows "Set" and then "Replace" in its
    // title.
    const Case cases[] = {
        {"Set", &MainWindow::_replace_timeline_audio, wav, QStringLiteral("Set Timeline WAV Audio"),
         QStringLiteral("Timeline audio: tone.wav")},
        {"Replace", &MainWindow::_replace_timeline_audio, other_wav, QStringLiteral("Replace Timeline WAV Audio"),
         QStringLiteral("Timeline audio replaced: other.WAVE")},
        {"Import", &MainWindow::_import_audio, wav, QStringLiteral("Import WAV Audio Reference"),
         QStringLiteral("WAV audio reference: tone.wav")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->requests.clear();
        scene().modified = false;
        // Plants leftovers of an earlier file: a waveform, a duration and a filled cache key in
        // the timeline. Linking has to clear all three, or the timeline would go on drawing the
        // wrong sound.
        scene().audio_waveform = {0.5, 0.25};
        scene().audio_duration_ms = 1234;
        w().timeline_widget->_waveform_cache_key.emplace();
        // The blanks around the path have to be trimmed; the link is compared below with the path
        // without them.
        fake->file_names.push_back(QStringLiteral("  ") + c.file + QStringLiteral(" "));
        (w().*c.command)();
        // One request means the file dialog alone: a successful link shows no message box.
        ASSERT_EQ(fake->requests.size(), 1u);
        EXPECT_EQ(fake->requests[0].title, c.title);
        EXPECT_EQ(fake->requests[0].filter, QStringLiteral("WAV Audio (*.wav *.wave)"));
        EXPECT_EQ(scene().audio_path, normalized_project_path(c.file));
        EXPECT_TRUE(scene().audio_waveform.empty());
        EXPECT_EQ(scene().audio_duration_ms, 0);
        EXPECT_TRUE(scene().modified);
        EXPECT_FALSE(w().timeline_widget->_waveform_cache_key.has_value());
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(FilesAudioTest, NonWavIsRefusedAndTheOldLinkStays) {
    ASSERT_TRUE(w()._set_timeline_audio(wav));
    const QString linked = scene().audio_path;
    // The file exists, so the refusal is about its format and cannot be confused with the message
    // for a file that is not found.
    fake->file_names.push_back(write_file(QStringLiteral("song.mp3"), QByteArray("ID3 not a wave")));
    w()._replace_timeline_audio();
    const auto messages = fake->of_kind(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].title, QStringLiteral("Ombrevale 2D"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Only WAV audio is supported on the timeline. Please choose a .wav file."));
    EXPECT_EQ(status(), QStringLiteral("Timeline audio rejected: WAV only"));
    // The check comes before the old link is touched, so a refused file costs the user nothing.
    EXPECT_EQ(scene().audio_path, linked);
}

// A blank path fails without a word, a path to no file fails with a status text, and a cancelled
// dialog does neither. None of them may link anything.
TEST_F(FilesAudioTest, MissingOrEmptyPathsLinkNothing) {
    // Cleared first, so that a link made by mistake would also show up as a modified project.
    scene().modified = false;
    EXPECT_FALSE(w()._set_timeline_audio(QStringLiteral("   ")));
    EXPECT_TRUE(fake->requests.empty());
    EXPECT_FALSE(w()._set_timeline_audio(folders.path() + QStringLiteral("/gone.wav")));
    // Only the file name is shown, not the folder it was looked for in.
    EXPECT_EQ(status(), QStringLiteral("Audio file not found: gone.wav"));
    EXPECT_TRUE(scene().audio_path.isEmpty());
    EXPECT_FALSE(scene().modified);
    // Cancelling the dialog changes nothing either.
    w()._replace_timeline_audio();
    EXPECT_TRUE(scene().audio_path.isEmpty());
}

TEST_F(FilesAudioTest, RemovingTwiceSaysNothingIsLinked) {
    ASSERT_TRUE(w()._set_timeline_audio(wav));
    // Filled by hand, so that the checks below see the removal clear the values and not just find
    // them empty.
    scene().audio_waveform = {0.5};
    scene().audio_duration_ms = 100;
    scene().modified = false;
    w()._clear_timeline_audio();
    EXPECT_EQ(status(), QStringLiteral("Removed timeline audio: tone.wav"));
    EXPECT_TRUE(scene().audio_path.isEmpty());
    EXPECT_TRUE(scene().audio_waveform.empty());
    EXPECT_EQ(scene().audio_duration_ms, 0);
    EXPECT_TRUE(scene().modified);
    // The player has to go together with the link, or it could still play a file the project no
    // longer names.
    EXPECT_EQ(w().playback->audio_player(), nullptr);
    // With the path already empty, the second call has no name to report and gives the other text.
    w()._clear_timeline_audio();
    EXPECT_EQ(status(), QStringLiteral("No timeline audio is linked"));
}

}  // namespace
}  // namespace ov::test

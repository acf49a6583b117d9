// The reference window: its interface, stored state, loading, choosing,
// clearing, drops, buttons, close and shutdown.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

#include "reference_fixture.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/app_context.h"
#include "ui/reference_window/reference_image_view.h"

namespace ov::test {
namespace {

using ReferenceWindow = ReferenceWindowTest;

TEST_F(ReferenceWindow, IsItsOwnTopLevelWindowWithTheSpecifiedControls) {
    // The flags are compared as a whole, so one extra bit, such as the stay-on-top hint, fails
    // this test just as a missing button hint does.
    SecondaryReferenceWindow& w = window();
    EXPECT_EQ(w.windowFlags(), Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                   Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.objectName(), "SecondaryReferenceWindow");
    EXPECT_EQ(w.windowTitle(), "Secondary Reference");
    // Closing must leave the object alive, because the reference stays loaded behind the hidden
    // window and the window can be shown again.
    EXPECT_FALSE(w.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_EQ(w.minimumSize(), QSize(320, 220));
    EXPECT_EQ(w.size(), QSize(480, 360));
    EXPECT_FALSE(w.isVisible());

    struct Button {
        QToolButton* button;
        const char* text;
        const char* tooltip;
    };
    const Button buttons[] = {
        {w.open_button, "Add", "Add image or movie reference"},
        {w.clear_button, "Clear", "Clear the secondary reference"},
        {w.fit_button, "Fit", "Fit the reference inside the compact window"},
        {w.actual_button, "1:1", "Show image reference at 100 percent"},
        {w.view_button, "View", "Rotate or mirror the image reference"},
        {w.play_button, "Play", "Play or stop the synchronized main and reference timelines"},
    };
    for (const Button& b : buttons) {
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_EQ(b.button->toolTip(), b.tooltip) << b.text;
    }
    EXPECT_EQ(w.view_button->popupMode(), QToolButton::InstantPopup);
    QStringList entries;
    // Separators are written as "-" so that one list comparison checks the texts, their order and
    // the grouping together.
    for (QAction* action : w.view_button->menu()->actions()) entries << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(entries, QStringList({"Rotate Left", "Rotate Right", "-", "Flip Horizontal", "Flip Vertical"}));

    EXPECT_EQ(w.always_on_top->text(), "Top");
    EXPECT_EQ(w.always_on_top->toolTip(), "Always on top");
    EXPECT_EQ(w.sync_label->text(), "Timeline linked both ways");
    EXPECT_EQ(w.sync_label->objectName(), "MutedLabel");
    EXPECT_EQ(w.opacity_slider->minimum(), 25);
    EXPECT_EQ(w.opacity_slider->maximum(), 100);
    EXPECT_EQ(w.opacity_slider->maximumWidth(), 82);
    EXPECT_EQ(w.position_slider->minimum(), 1);
    EXPECT_EQ(w.position_slider->maximum(), 100);
    EXPECT_EQ(w.position_slider->toolTip(), "Scrub both the reference and main software timelines");
    EXPECT_EQ(w.frame_spin->prefix(), "F ");
    // With keyboard tracking off, the spin box reports a typed number only when the entry is
    // finished. Typing 40 therefore does not first ask for frame 4.
    EXPECT_FALSE(w.frame_spin->keyboardTracking());
    EXPECT_EQ(w.frame_spin->maximumWidth(), 78);
    EXPECT_EQ(w.mute_check->text(), "Mute");
    // The box is ticked but cannot be changed at this point, since no movie is loaded.
    EXPECT_TRUE(w.mute_check->isChecked());
    EXPECT_FALSE(w.mute_check->isEnabled());
    EXPECT_EQ(w.info_label->text(), "Drop an image or movie here, or choose Add");
    EXPECT_EQ(w.info_label->objectName(), "MutedLabel");
    EXPECT_EQ(w.info_label->contentsMargins(), QMargins(7, 3, 7, 3));
    EXPECT_EQ(w.stack->currentWidget(), w.image_view);
    // A single-shot timer of 16 ms fires once per start, so at most about 60 seeks a second can
    // come from it.
    EXPECT_EQ(w._seek_timer->interval(), 16);
    EXPECT_TRUE(w._seek_timer->isSingleShot());
    // The media back end loads only with the first movie.
    EXPECT_EQ(w.player, nullptr);
    // The fixture's player pointer is still null here, which shows that building the window does
    // not call the player factory.
    EXPECT_EQ(fake, nullptr);
}

TEST_F(ReferenceWindow, FreshStoreGetsTheCompactGeometryVersionAndDefaults) {
    SecondaryReferenceWindow& w = window();
    // The version is written while the window is being built, without a save or a close. A later
    // start then finds 2 and leaves the stored size alone.
    EXPECT_EQ(store().value("secondaryReference/compactGeometryVersion").toInt(), 2);
    EXPECT_EQ(w.opacity_slider->value(), 100);
    EXPECT_DOUBLE_EQ(w.windowOpacity(), 1.0);
    EXPECT_FALSE(w.always_on_top->isChecked());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// A stored zero and unreadable text count as "no value" and give 100, while other numbers are
// clamped. So 0 becomes 100, but -5 and 10 become 25.
TEST_F(ReferenceWindow, StoredOpacityIsClampedInto25To100) {
    struct Case {
        const char* name;
        QVariant stored;
        int expected;
    };
    const Case cases[] = {
        {"absent", QVariant(), 100}, {"zero", 0, 100},    {"unreadable", "half", 100},
        {"below", 10, 25},           {"lowest", 25, 25},  {"inside", 60, 60},
        {"text form", "70", 70},     {"above", 150, 100}, {"negative", -5, 25},
    };
    for (const Case& c : cases) {
        // Stored values are read when a window is built. The old window has to go first, so that
        // window() builds a new one from the value set for this case.
        _window.reset();
        store().clear();
        // An invalid QVariant stands for a missing key, so nothing is written for it.
        if (c.stored.isValid()) store().setValue("secondaryReference/opacity", c.stored);
        SecondaryReferenceWindow& w = window();
        EXPECT_EQ(w.opacity_slider->value(), c.expected) << c.name;
        // Qt keeps the opacity in steps of 1/255, about 0.0039, so 0.25 cannot come back exactly.
        // The tolerance is slightly more than one step.
        EXPECT_NEAR(w.windowOpacity(), c.expected / 100.0, 0.005) << c.name;
    }
}

TEST_F(ReferenceWindow, OpacitySliderSetsTheWindowAndNeverGoesBelow25) {
    SecondaryReferenceWindow& w = window();
    w.opacity_slider->setValue(40);
    EXPECT_NEAR(w.windowOpacity(), 0.40, 0.005);
    // The slider's own minimum turns 5 into 25 before the window hears of it, so the opacity and
    // the saved value need no clamp of their own on this path.
    w.opacity_slider->setValue(5);
    EXPECT_EQ(w.opacity_slider->value(), 25);
    EXPECT_NEAR(w.windowOpacity(), 0.25, 0.005);
    w._save_state();
    EXPECT_EQ(store().value("secondaryReference/opacity").toInt(), 25);
}

// Geometry stored under a version below 2 keeps only its position, and the size falls back to 480
// x 360. Under version 2 the stored size is used as it is.
TEST_F(ReferenceWindow, OldGeometryKeepsItsPlaceButGetsTheCompactSize) {
    QByteArray wide;
    {
        // A real window makes the geometry bytes, because their format belongs to Qt. Anything
        // this window leaves in the store is cleared at the start of each case below.
        SecondaryReferenceWindow other(store());
        other.setGeometry(120, 90, 700, 520);
        wide = other.saveGeometry();
    }
    struct Case {
        const char* name;
        QVariant version;
        QSize expected;
    };
    const Case cases[] = {
        {"no version", QVariant(), QSize(480, 360)},
        {"version 1", 1, QSize(480, 360)},
        {"unreadable version", "x", QSize(480, 360)},
        {"version 2 keeps the size", 2, QSize(700, 520)},
    };
    for (const Case& c : cases) {
        _window.reset();
        // Clearing also removes the version written by the previous case. Without this, the "no
        // version" case could find a 2.
        store().clear();
        store().setValue("secondaryReference/geometry", wide);
        if (c.version.isValid()) store().setValue("secondaryReference/compactGeometryVersion", c.version);
        SecondaryReferenceWindow& w = window();
        EXPECT_EQ(w.size(), c.expected) << c.name;
        EXPECT_EQ(w.pos(), QPoint(120, 90)) << c.name;
        // The version is raised in each case, so the size is reset only once and a size chosen
        // afterwards survives the next start.
        EXPECT_EQ(store().value("secondaryReference/compactGeometryVersion").toInt(), 2) << c.name;
    }
}

TEST_F(ReferenceWindow, UnrestorableGeometryIsIgnored) {
    store().setValue("secondaryReference/geometry", QByteArray("not a geometry"));
    // Version 2 matters here. With an older version the compact size would be applied anyway, and
    // the test would pass even if the bad bytes had changed the size.
    store().setValue("secondaryReference/compactGeometryVersion", 2);
    EXPECT_EQ(window().size(), QSize(480, 360));
}

TEST_F(ReferenceWindow, TopBoxIsReadFromTheStoreAndWrittenOnEachChange) {
    // The value is stored as text because settings kept in a text format come back as strings.
    // "true" must count as ticked.
    store().setValue("secondaryReference/alwaysOnTop", "true");
    SecondaryReferenceWindow& w = window();
    EXPECT_TRUE(w.always_on_top->isChecked());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    w.show();
    w.always_on_top->setChecked(false);
    // Changing the flags hides the window; it is shown again.
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(store().value("secondaryReference/alwaysOnTop").toBool());
    w.hide();
    // This is the other half of the rule: a window that was hidden before the flags changed stays
    // hidden, while the new value is still stored.
    w.always_on_top->setChecked(true);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(store().value("secondaryReference/alwaysOnTop").toBool());
}

TEST_F(ReferenceWindow, CloseSavesHidesAndKeepsTheReference) {
    const QString path = write_image("still.png");
    SecondaryReferenceWindow& w = window();
    w.show();
    ASSERT_TRUE(w.load_reference(path));
    w.opacity_slider->setValue(55);
    w.setGeometry(50, 60, 500, 400);
    // A new close event starts out accepted, so finding it not accepted below proves that the
    // window's handler refused it and hid the window instead.
    QCloseEvent event;
    QApplication::sendEvent(&w, &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w._current_path, path);
    EXPECT_EQ(store().value("secondaryReference/opacity").toInt(), 55);
    EXPECT_EQ(store().value("secondaryReference/compactGeometryVersion").toInt(), 2);

    // A second window built on the same store proves the round trip. Because version 2 was saved
    // too, the 500 x 400 size comes back instead of the compact one.
    _window.reset();
    SecondaryReferenceWindow& again = window();
    EXPECT_EQ(again.geometry(), QRect(50, 60, 500, 400));
    EXPECT_EQ(again.opacity_slider->value(), 55);
}

TEST_F(ReferenceWindow, CloseDuringAMoviePausesAndStopsTheSeekTimer) {
    FakeReferencePlayer& player = movie();
    window().show();
    window().sync_from_main_playback(true);
    // The clock moves on before the frame arrives, and this order leaves a seek waiting on the
    // timer. The assertion below confirms it, as otherwise the final timer check would pass
    // without proving anything.
    clock.advance(2.0);
    window().sync_from_main_frame(5);
    ASSERT_TRUE(window()._seek_timer->isActive());
    QCloseEvent event;
    QApplication::sendEvent(&window(), &event);
    // Closing only pauses, in keeping with the reference staying loaded. Clearing and shutdown go
    // further and stop the player.
    EXPECT_EQ(player.state, QMediaPlayer::PausedState);
    EXPECT_FALSE(window()._seek_timer->isActive());
}

TEST_F(ReferenceWindow, ShutdownSavesStopsAndDropsTheMovie) {
    FakeReferencePlayer& player = movie();
    window().show();
    window().sync_from_main_playback(true);
    clock.advance(2.0);
    window().sync_from_main_frame(5);
    window().opacity_slider->setValue(80);
    // Shutdown has to end the waiting seek as well as the timer, so that nothing is left to be
    // sent to a player whose source has been emptied.
    window().shutdown();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(window()._seek_timer->isActive());
    EXPECT_FALSE(window()._pending_seek_ms.has_value());
    EXPECT_EQ(player.state, QMediaPlayer::StoppedState);
    // The last source given to the player is empty, so it no longer refers to the movie file.
    EXPECT_TRUE(player.sources.back().isEmpty());
    EXPECT_EQ(store().value("secondaryReference/opacity").toInt(), 80);
    EXPECT_FALSE(store().value("secondaryReference/geometry").toByteArray().isEmpty());
}

// ---- Loading ----

TEST_F(ReferenceWindow, RefusedLoadsReportAndKeepTheShownReference) {
    // A good image is loaded first, so that each refusal below has a path, title, info line and
    // picture that it could wrongly change.
    const QString shown = write_image("shown.png");
    // This file exists and has an image suffix, so it gets past the checks on path and format and
    // fails only when it is decoded.
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is no picture");
    broken.close();
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("text");
    notes.close();
    // The folder carries an image suffix on purpose. A check of the suffix alone, or of mere
    // existence, would let it through.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));

    struct Case {
        const char* name;
        QString path;
        QString status;
    };
    const Case cases[] = {
        {"missing file", dir.filePath("gone.png"), "Secondary reference file was not found"},
        {"empty path", QString(), "Secondary reference file was not found"},
        {"a folder", dir.filePath("folder.png"), "Secondary reference file was not found"},
        {"unsupported", dir.filePath("notes.txt"), "Unsupported secondary reference format"},
    };
    SecondaryReferenceWindow& w = window();
    ASSERT_TRUE(w.load_reference(shown));
    const QString title = w.windowTitle();
    const QString info = w.info_label->text();
    for (const Case& c : cases) {
        EXPECT_FALSE(w.load_reference(c.path)) << c.name;
        EXPECT_EQ(last_status(), c.status) << c.name;
        EXPECT_EQ(w._current_path, shown) << c.name;
        EXPECT_EQ(w.windowTitle(), title) << c.name;
        EXPECT_EQ(w.info_label->text(), info) << c.name;
        EXPECT_TRUE(w.image_view->has_image()) << c.name;
    }
    // An image that does not decode reports the reader's reason.
    EXPECT_FALSE(w.load_reference(dir.filePath("broken.png")));
    EXPECT_FALSE(last_status().isEmpty());
    EXPECT_NE(last_status(), "Secondary image reference loaded: broken.png");
    EXPECT_EQ(w._current_path, shown);
}

TEST_F(ReferenceWindow, ImageLoadShowsItOnTheImagePage) {
    const QString path = write_image("sketch.png", QSize(64, 48));
    SecondaryReferenceWindow& w = window();
    // The last number is the current frame, set before the load, so the info line must start at
    // frame 7 and not at 1.
    w.configure_timeline(1, 50, 24.0, 7);
    ASSERT_TRUE(w.load_reference(path));
    EXPECT_EQ(last_status(), "Secondary image reference loaded: sketch.png");
    EXPECT_EQ(w.windowTitle(), "Secondary Reference - sketch.png");
    EXPECT_EQ(w.info_label->text(), "Frame 7 | Image: sketch.png | 64 x 48");
    EXPECT_EQ(w.stack->currentWidget(), w.image_view);
    EXPECT_TRUE(w.image_view->has_image());
    EXPECT_EQ(w._duration_ms, 0);
    EXPECT_TRUE(w.actual_button->isEnabled());
    EXPECT_TRUE(w.rotate_left_action->isEnabled());
    // The next frame rewrites the info line without the pixel size, which is shown only straight
    // after the load.
    w.sync_from_main_frame(9);
    EXPECT_EQ(w.info_label->text(), "Frame 9 | Image: sketch.png");
}

TEST_F(ReferenceWindow, ImageOrientationFromTheFileIsApplied) {
    // A JPEG saying "turned 90 degrees" is shown upright: 30 x 20 becomes 20 x 30.
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString path = dir.filePath("turned.jpg");
    ASSERT_TRUE(image.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // APP1 Exif segment with one IFD entry: Orientation (0x0112) = 6.
    const QByteArray exif = QByteArray::fromHex(
        "FFE10022457869660000"
        "4D4D002A00000008"
        "0001"
        "011200030000000100060000"
        "00000000");
    // A JPEG begins with a two-byte start marker, and the segment must come directly after it. At
    // offset 0 the file would no longer be recognised as a JPEG.
    bytes.insert(2, exif);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    ASSERT_TRUE(window().load_reference(path));
    // The info line gives the size after the turn, so a reader that ignored the orientation would
    // show 30 x 20 here.
    EXPECT_EQ(window().info_label->text(), "Frame 1 | Image: turned.jpg | 20 x 30");
}

TEST_F(ReferenceWindow, MovieLoadShowsTheMoviePageAndSeeksToTheMirroredFrame) {
    SecondaryReferenceWindow& w = window();
    w.configure_timeline(1, 100, 24.0, 49, false);
    // The upper-case suffix checks that formats are matched without regard to case, while the name
    // is shown as written.
    const QString path = write_movie("walk.MOV");
    ASSERT_TRUE(w.load_reference(path));
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(last_status(), "Secondary movie reference loaded: walk.MOV");
    EXPECT_EQ(w.windowTitle(), "Secondary Reference - walk.MOV");
    EXPECT_EQ(w.stack->currentWidget(), w.video_page);
    EXPECT_EQ(fake->sources.back(), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // Frame 49 of a timeline that starts at 1, at 24 frames per second, is (49 - 1) / 24 = 2
    // seconds, hence a single seek to 2000 ms.
    EXPECT_EQ(fake->seeks, std::vector<qint64>({2000}));
    EXPECT_EQ(fake->plays, 0);
    // The position comes from the mirrored frame, so it reads 00:02 at once. The length reads
    // 00:00 because the fake player has reported no duration.
    EXPECT_EQ(w.info_label->text(), "Frame 49 | 00:02 / 00:00 | walk.MOV");
    // The image controls are off; "View" and "Fit" stay on.
    EXPECT_FALSE(w.actual_button->isEnabled());
    for (QAction* action : {w.rotate_left_action, w.rotate_right_action, w.flip_h_action, w.flip_v_action})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(w.view_button->isEnabled());
    EXPECT_TRUE(w.fit_button->isEnabled());
}

TEST_F(ReferenceWindow, MovieLoadedDuringPlaybackStartsAtTheMirroredTime) {
    SecondaryReferenceWindow& w = window();
    w.configure_timeline(1, 100, 24.0, 25, true);
    ASSERT_TRUE(w.load_reference(write_movie()));
    // Frame 25 gives (25 - 1) / 24 = 1 second. The last argument of configure_timeline says that
    // the main timeline is playing, so the load also starts the movie, unlike in the test above.
    EXPECT_EQ(fake->seeks, std::vector<qint64>({1000}));
    EXPECT_EQ(fake->state, QMediaPlayer::PlayingState);
}

TEST_F(ReferenceWindow, ImageLoadStopsAPlayingMovie) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_playback(true);
    ASSERT_EQ(player.state, QMediaPlayer::PlayingState);
    ASSERT_TRUE(window().load_reference(write_image("over.png")));
    EXPECT_EQ(player.state, QMediaPlayer::StoppedState);
    EXPECT_EQ(window().stack->currentWidget(), window().image_view);
    EXPECT_TRUE(window().actual_button->isEnabled());
    EXPECT_EQ(window()._duration_ms, 0);
}

TEST_F(ReferenceWindow, WithoutAMediaBackEndMoviesAreRefused) {
    // This window gets a factory that returns null, the way a missing back end shows itself. It is
    // separate from the fixture's window, so it needs its own spy on the status signal.
    SecondaryReferenceWindow w(store(), nullptr, [](QObject*) -> ReferencePlayerPort* { return nullptr; });
    QSignalSpy spy(&w, &SecondaryReferenceWindow::status_changed);
    const QString shown = write_image("kept.png");
    ASSERT_TRUE(w.load_reference(shown));
    EXPECT_FALSE(w.load_reference(write_movie()));
    EXPECT_EQ(spy.last().at(0).toString(), "Movie reference playback is unavailable in this Qt runtime");
    EXPECT_FALSE(w.video_available);
    EXPECT_EQ(w.player, nullptr);
    EXPECT_EQ(w._current_path, shown);
    // The explanation is put on the movie page, but the window stays on the image page because the
    // image is still the loaded reference.
    EXPECT_EQ(w.stack->currentWidget(), w.image_view);
    QLabel* label = w.video_page->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Movie reference playback is unavailable in this Qt runtime.");
    EXPECT_TRUE(label->wordWrap());
    // A second try reports the same and builds no second label.
    EXPECT_FALSE(w.load_reference(write_movie()));
    EXPECT_EQ(w.video_page->findChildren<QLabel*>().size(), 1);
}

TEST_F(ReferenceWindow, ClearDropsEverything) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_playback(true);
    clock.advance(3.0);
    // As in the close test, this leaves a seek waiting, so the checks below show that clearing
    // removes it and does not merely find nothing.
    window().sync_from_main_frame(10);
    ASSERT_TRUE(window()._seek_timer->isActive());
    window().clear_reference();
    EXPECT_EQ(last_status(), "Secondary reference cleared");
    EXPECT_EQ(player.state, QMediaPlayer::StoppedState);
    EXPECT_TRUE(player.sources.back().isEmpty());
    EXPECT_FALSE(window()._seek_timer->isActive());
    EXPECT_FALSE(window()._pending_seek_ms.has_value());
    EXPECT_EQ(window().stack->currentWidget(), window().image_view);
    EXPECT_FALSE(window().image_view->has_image());
    // The movie had switched the image controls off. Clearing returns to the image page, so they
    // must come back on.
    EXPECT_TRUE(window().actual_button->isEnabled());
    EXPECT_TRUE(window()._current_path.isEmpty());
    EXPECT_EQ(window()._duration_ms, 0);
    EXPECT_EQ(window().info_label->text(), "Drop an image or movie here, or choose Add");
    EXPECT_EQ(window().windowTitle(), "Secondary Reference");
    // Nothing loaded: frames leave the info line alone.
    window().sync_from_main_frame(20);
    EXPECT_EQ(window().info_label->text(), "Drop an image or movie here, or choose Add");
}

// ---- Choosing ----

TEST_F(ReferenceWindow, AddAsksThroughTheSeamStartingInTheLoadedFolder) {
    FakeDialogSeam seam;
    SecondaryReferenceWindow& w = window();
    w.set_dialogs([&]() -> DialogSeam& { return seam; });
    const QString first = write_image("one.png");
    // The fake hands out queued file names as answers. One is queued, so the click loads it and
    // the later request finds none, which acts as a cancel.
    seam.file_names.push_back(first);
    w.open_button->click();
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].kind, "open_file");
    EXPECT_EQ(seam.requests[0].title, "Add Secondary Reference");
    // With nothing loaded there is no folder to start in. The second request below starts in the
    // folder of the loaded image.
    EXPECT_TRUE(seam.requests[0].dir.isEmpty());
    EXPECT_EQ(
        seam.requests[0].filter,
        "Reference Media (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.gif *.mp4 *.mov *.m4v *.avi *.mkv *.webm "
        "*.wmv *.mpeg *.mpg);;Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.gif);;Movies (*.mp4 *.mov "
        "*.m4v *.avi *.mkv *.webm *.wmv *.mpeg *.mpg)");
    EXPECT_EQ(w._current_path, first);

    // Cancelled: nothing changes.
    w.choose_reference();
    ASSERT_EQ(seam.requests.size(), 2u);
    EXPECT_EQ(seam.requests[1].dir, QFileInfo(first).absolutePath());
    EXPECT_EQ(w._current_path, first);
}

TEST_F(ReferenceWindow, ShowingChoosesOnlyWhenAskedAndEmpty) {
    FakeDialogSeam seam;
    SecondaryReferenceWindow& w = window();
    w.set_dialogs([&]() -> DialogSeam& { return seam; });
    w.show_reference_window(false);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(seam.requests.empty());
    w.show_reference_window(true);
    // No answer was queued, so this request is cancelled and the window stays empty. Once an image
    // is loaded, the same call must not ask again, and the count stays at 1.
    EXPECT_EQ(seam.requests.size(), 1u);
    ASSERT_TRUE(w.load_reference(write_image("a.png")));
    w.show_reference_window(true);
    EXPECT_EQ(seam.requests.size(), 1u);
}

// ---- Buttons ----

TEST_F(ReferenceWindow, ImageButtonsActOnTheImagePageOnly) {
    SecondaryReferenceWindow& w = window();
    ASSERT_TRUE(w.load_reference(write_image("page.png", QSize(200, 100))));
    w.rotate_right_action->trigger();
    EXPECT_EQ(w.image_view->rotation_degrees(), 90.0);
    w.rotate_left_action->trigger();
    w.rotate_left_action->trigger();
    // The angle wraps into the range from 0 up to 360: 90 goes to 0 with the first turn left, and
    // then to 270 instead of -90.
    EXPECT_EQ(w.image_view->rotation_degrees(), 270.0);
    w.flip_h_action->trigger();
    w.flip_v_action->trigger();
    EXPECT_TRUE(w.image_view->flipped_x());
    EXPECT_TRUE(w.image_view->flipped_y());
    // The scale is set by hand to give 1:1 something to undo. The identity that follows, with both
    // mirrors still on, shows that mirroring is not part of this transform.
    w.image_view->setTransform(QTransform::fromScale(3.0, 3.0));
    w.actual_button->click();
    EXPECT_TRUE(w.image_view->transform().isIdentity());
    w.fit_button->click();
    EXPECT_FALSE(w.image_view->transform().isIdentity());

    // On the movie page the mirrors and 1:1 leave the image view alone.
    ASSERT_TRUE(w.load_reference(write_movie()));
    // The methods are called directly because the actions are disabled on the movie page and
    // triggering them would do nothing. If a call did get through, it would switch a mirror off
    // and fail the checks below.
    w.image_view_flip_horizontal();
    w.image_view_flip_vertical();
    const QTransform kept = w.image_view->transform();
    w.image_view_actual_pixels();
    w.fit_reference();
    EXPECT_TRUE(w.image_view->flipped_x());
    EXPECT_TRUE(w.image_view->flipped_y());
    EXPECT_EQ(w.image_view->transform(), kept);
}

TEST_F(ReferenceWindow, PlayButtonAsksTheMainPlaybackToToggle) {
    // The button sends one request even with no movie loaded, since it concerns the main playback
    // and not just the reference.
    QSignalSpy toggles(&window(), &SecondaryReferenceWindow::playback_toggle_requested);
    window().play_button->click();
    EXPECT_EQ(toggles.size(), 1);
}

// ---- Drops ----

// The application's dispatch lets a drop through only during a real drag, so
// the window's own event handling gets it directly.
void deliver(QWidget& target, QEvent& event) { static_cast<QObject&>(target).event(&event); }

// The caller owns the result. A drop event only points to its data, so the data must live longer
// than the event, which is why callers hold it in a unique_ptr declared first.
QMimeData* urls_data(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

TEST_F(ReferenceWindow, DragIsAcceptedOnlyForLocalImagesAndMovies) {
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
    };
    // The /tmp files are not created here, so a drag is judged by its URL and suffix and not by
    // whether the file exists. A missing file is refused only at the drop.
    const Case cases[] = {
        {"local image", {QUrl::fromLocalFile("/tmp/a.png")}, true},
        {"local movie", {QUrl::fromLocalFile("/tmp/a.webm")}, true},
        {"remote image", {QUrl("https://example.com/a.png")}, false},
        {"folder", {QUrl::fromLocalFile(dir.path())}, false},
        {"unsupported", {QUrl::fromLocalFile("/tmp/a.ora")}, false},
        {"one usable among others", {QUrl("https://example.com/b.png"), QUrl::fromLocalFile("/tmp/c.jpg")}, true},
        {"no urls", {}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(urls_data(c.urls));
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Starting from "not accepted" means that a true result can come only from the handler.
        event.setAccepted(false);
        deliver(window(), event);
        EXPECT_EQ(event.isAccepted(), c.accepted) << c.name;
    }
}

TEST_F(ReferenceWindow, DropTakesTheFirstUrlThatLoads) {
    const QString second = write_image("second.png");
    const QString third = write_image("third.png");
    std::unique_ptr<QMimeData> data(
        urls_data({QUrl("https://example.com/x.png"), QUrl::fromLocalFile(dir.filePath("gone.png")),
                   QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)}));
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    deliver(window(), event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(window()._current_path, second);
    QStringList texts;
    for (const QList<QVariant>& args : *statuses) texts << args.at(0).toString();
    // Two refusals and one success are reported. The remote URL is skipped without a message, the
    // missing file and the folder each report, and the third image is not tried once the second
    // has loaded.
    EXPECT_EQ(texts, QStringList({"Secondary reference file was not found", "Secondary reference file was not found",
                                  "Secondary image reference loaded: second.png"}));
}

TEST_F(ReferenceWindow, DropOfNothingLoadableIsIgnored) {
    std::unique_ptr<QMimeData> data(urls_data({QUrl::fromLocalFile(dir.filePath("gone.png"))}));
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // This starts from "accepted", so the false result below shows that the handler actively
    // ignored the drop.
    event.setAccepted(true);
    deliver(window(), event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(window()._current_path.isEmpty());
}

// ---- Errors stay inside the window ----

class ThrowingPlayer : public FakeReferencePlayer {
public:
    using FakeReferencePlayer::FakeReferencePlayer;
    // Only seeking fails, so a movie can still be loaded and the error arises later, inside a
    // handler or a timer call.
    void set_position(qint64) override { throw std::runtime_error("seek failed in the back end"); }
};

TEST_F(ReferenceWindow, AnErrorInAHandlerOrTimerDoesNotEscape) {
    auto seam = std::make_unique<FakeDialogSeam>();
    FakeDialogSeam* boxes = seam.get();
    // This window gets no dialogs of its own, so its error boxes go through the application-wide
    // seam. Ownership moves there, and the raw pointer is kept only to read the messages.
    AppContext::instance().set_dialog_seam(std::move(seam));
    {
        SecondaryReferenceWindow w(store(), nullptr,
                                   [](QObject* parent) -> ReferencePlayerPort* { return new ThrowingPlayer(parent); });
        // Frame 1 is time 0, and loading there must raise no error box, since exactly two messages
        // are expected in the end.
        w.configure_timeline(1, 100, 24.0, 1);
        ASSERT_TRUE(w.load_reference(write_movie()));
        w.frame_spin->setValue(40);
        // The waiting seek is set by hand so that the timer has something to send, whatever the
        // failed frame change left behind.
        w._pending_seek_ms = 100;
        fire(w._seek_timer);
    }
    // The messages are copied out before the seam is replaced, as the raw pointer must not be used
    // after that. The replacement comes before the count is asserted, so a wrong count does not
    // leave the fake in place for later tests.
    const auto shown = boxes->of_kind("message");
    AppContext::instance().set_dialog_seam(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Set the frame failed.\n\nseek failed in the back end");
    EXPECT_EQ(shown[1].text, "Seek the reference movie failed.\n\nseek failed in the back end");
}

}  // namespace
}  // namespace ov::test

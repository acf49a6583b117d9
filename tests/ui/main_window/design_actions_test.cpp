// The main window's design actions: status texts, the history entries they
// leave and how those undo, the brand palette, text colour and motion
// targets, align and distribute on the selection, and the scene-replacing
// and template file actions.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <functional>

#include "core/constants.h"
#include "core/design_studio/design_artwork.h"
#include "core/design_studio/design_edits.h"
#include "core/design_studio/design_presets.h"
#include "core/design_studio/design_snapshot.h"
#include "core/playback/playback_controller.h"
#include "support/image_assert.h"
#include "support/raster_history.h"
#include "ui/design_studio_panel/design_studio_panel.h"
#include "ui/main_window/history_fixture.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// Calls the main window's design actions directly and checks what each leaves behind: status text,
// undo entries, scene content and files. Each test starts from a small scene without history.
// Dialog answers are queued on the window's fake seam before an action runs, and the recorded
// requests are read back afterwards; an empty queue stands for a cancelled dialog. The derived
// fixture adds a project saved to disk, for the actions that write or open templates.
class DesignActionsTest : public HistoryWindowTest {
public:
    void SetUp() override {
        // The base part comes first, since the window and the second seam used below are
        // inherited.
        HistoryWindowTest::SetUp();
        auto window_seam = std::make_unique<FakeDialogSeam>();
        // The pointer is taken before ownership moves to the window, which then keeps the fake
        // alive.
        seam = window_seam.get();
        w().set_dialog_seam(std::move(window_seam));
        fresh_scene();
    }
    // A 192 x 128 scene with one square on its only layer, and no history.
    void fresh_scene() {
        auto project = std::make_unique<RasterProject>(192, 128);
        project->background_encodes = false;
        project->frame_end = 60;
        project->playback_end = 60;
        paint_key_rect(*project, 1, project->active_layer().id, QRect(10, 10, 40, 30), Qt::darkGreen);
        // Cleared after the painting, so the window receives a project without unsaved changes.
        project->modified = false;
        w()._replace_project(std::move(project));
        w()._sync_layers();
    }

    // Selects exactly these layers' rows in the layers panel.
    void select(const QStringList& ids) {
        // The scene may have gained layers directly, so the rows are rebuilt before they are
        // searched.
        w()._sync_layers();
        LayerListWidget& list = *w().properties->layer_list;
        for (int row = 0; row < list.count(); ++row) {
            const QString token = list.item(row)->data(LayerListWidget::TOKEN_ROLE).toString();
            // The layer id is what follows the first colon: a token "x:ab" gives "ab". Without a
            // colon indexOf gives -1 and the whole token is compared. Rows not asked for are
            // deselected, so an earlier selection cannot linger.
            list.item(row)->setSelected(ids.contains(token.mid(token.indexOf(QLatin1Char(':')) + 1)));
        }
    }
    // Relies on add_layer making the new layer active. The square is keyed at frame 1.
    QString add_square(const QRect& rect) {
        scene().add_layer();
        const QString id = scene().active_layer().id;
        paint_key_rect(scene(), 1, id, rect, Qt::blue);
        return id;
    }
    // The colour is written straight into the layer, so the setup leaves no undo entry for a test
    // to count.
    QString add_text(const QString& color) {
        EXPECT_TRUE(scene().add_text_layer());
        scene().active_layer().text_data.color = color;
        return scene().active_layer().id;
    }
    // Critical boxes of the window and of the guard, in that order.
    std::vector<DialogRequest> critical_boxes() {
        std::vector<DialogRequest> out;
        for (const FakeDialogSeam* answers : {seam, boxes}) {
            for (const DialogRequest& r : answers->of_kind(QStringLiteral("message"))) {
                if (r.icon == QMessageBox::Critical) out.push_back(r);
            }
        }
        return out;
    }

    // Answers the window's own dialogs.
    FakeDialogSeam* seam = nullptr;
};

// Each case runs on its own fresh scene. The state is captured before and after the action, then
// undo must return the first capture and redo the second, which covers the whole design state
// rather than one chosen field.
TEST_F(DesignActionsTest, EachEditRecordsOneEntryThatUndoesAndRedoes) {
    const struct {
        const char* name;
        std::function<void(DesignActionsTest&)> prepare;
        std::function<void(MainWindow&)> run;
        QString status;
        QString type;
        QString label;
    } cases[] = {
        {"element", nullptr, [](MainWindow& m) { m._add_design_element("circle", "#E83E6C", "#2B2D42"); },
         "Graphic element added as an editable raster layer", "design", "add graphic element"},
        {"text style", nullptr, [](MainWindow& m) { m._add_design_text_style("hero_bold", "Launch", "#123456"); },
         "Styled text layer added", "design", "add styled text"},
        {"text colour",
         [](DesignActionsTest& t) {
             // Two text layers make the plural status appear, and the target written as "ALL"
             // shows that its letter case does not matter.
             t.add_text("#FFFFFF");
             t.add_text("#FFFFFF");
         },
         [](MainWindow& m) { m._apply_design_text_color("ALL", "#FF8800"); }, "Changed text color on 2 layers",
         "design", "change motion text color"},
        {"text colour active", [](DesignActionsTest& t) { t.add_text("#FFFFFF"); },
         [](MainWindow& m) { m._apply_design_text_color("active", "#FF8800"); }, "Changed text color on 1 layer",
         "design", "change motion text color"},
        {"background", nullptr, [](MainWindow& m) { m._apply_design_background("linear", "#102030", "#405060"); },
         "Design background applied", "design", "apply design background"},
        {"palette", nullptr, [](MainWindow& m) { m._apply_brand_palette("ocean"); }, "Applied brand palette: Ocean",
         "design", "apply brand palette"},
        {"motion", nullptr, [](MainWindow& m) { m._apply_design_motion("fade_in", "layer", 10, 4); },
         "Applied motion preset to 1 target", "timeline", "apply motion graphic preset"},
        {"camera", nullptr, [](MainWindow& m) { m._apply_design_motion("camera_pan", "camera", 48, 0); },
         "Applied motion preset to 1 target", "timeline", "apply motion graphic preset"},
        {"align", nullptr, [](MainWindow& m) { m._align_design_selection("left"); }, "Aligned 1 layer to canvas",
         "timeline", "align design layers left"},
        {"distribute",
         [](DesignActionsTest& t) {
             // The squares span 10 to 50, 100 to 120 and 50 to 70. The one in the middle touches
             // its left neighbour, so even spacing has to move it; the order of selection is not
             // the order on the canvas.
             const QString first = t.scene().active_layer().id;
             const QString b = t.add_square(QRect(100, 10, 20, 20));
             const QString c = t.add_square(QRect(50, 10, 20, 20));
             t.select({first, b, c});
         },
         [](MainWindow& m) { m._distribute_design_selection("horizontal"); }, "Distributed 3 selected layers",
         "timeline", "distribute design layers horizontal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_scene();
        if (c.prepare) c.prepare(*this);
        // The preparation changes the scene behind the panels' backs, so they are brought up to
        // date before the action reads them.
        w()._sync_layers();
        // Taken after the preparation, so that undo is measured against the prepared scene.
        const DesignSnapshot before = snapshot_design_state(scene());
        const std::size_t entries = w().undo_stack.size();
        c.run(w());
        EXPECT_EQ(status(), c.status);
        // Stops here on failure, since the next lines read the last entry.
        ASSERT_EQ(w().undo_stack.size(), entries + 1);
        EXPECT_EQ(w().undo_stack.back().type(), c.type);
        EXPECT_EQ(w().undo_stack.back().label, c.label);
        const DesignSnapshot after = snapshot_design_state(scene());
        // Without a real change the undo and redo comparisons below would hold for an action that
        // did nothing.
        EXPECT_FALSE(after == before);
        w()._undo();
        EXPECT_TRUE(snapshot_design_state(scene()) == before);
        w()._redo();
        EXPECT_TRUE(snapshot_design_state(scene()) == after);
        EXPECT_TRUE(critical_boxes().empty());
    }
}

// The cases share one scene, which works because none of them may change it. The fingerprint is
// taken anew before each action, so a failure points at the case that caused it.
TEST_F(DesignActionsTest, RefusalsPushNothingAndSayWhy) {
    // Kept now, because adding a text layer later makes another layer active.
    const QString raster = scene().active_layer().id;
    const struct {
        const char* name;
        std::function<void(MainWindow&)> run;
        QString status;
    } cases[] = {
        {"unknown element", [](MainWindow& m) { m._add_design_element("nope", "#000000", "#FFFFFF"); },
         "Graphic element could not be added"},
        {"unknown style", [](MainWindow& m) { m._add_design_text_style("nope"); }, "Styled text could not be added"},
        {"all without text layers", [](MainWindow& m) { m._apply_design_text_color("all", "#FF0000"); },
         "Select an editable text layer or choose a different text color"},
        {"raster target", [](MainWindow& m) { m._apply_design_text_color("", "#FF0000"); },
         "Select an editable text layer or choose a different text color"},
        {"unknown motion", [](MainWindow& m) { m._apply_design_motion("nope", "selected", 24, 4); },
         "Motion preset could not be applied in the available timeline range"},
        {"unknown align mode", [](MainWindow& m) { m._align_design_selection("diagonal"); },
         "No visible selected layer content was available to align"},
        {"distribute one layer", [](MainWindow& m) { m._distribute_design_selection("vertical"); },
         "Select at least three visible layers to distribute"},
        {"unknown template", [](MainWindow& m) { m._create_design_template("nope"); },
         "Select a valid graphic template"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene().modified = true;  // an unknown template must not ask to save
        const QString before = fingerprint();
        c.run(w());
        EXPECT_EQ(status(), c.status);
        // The scene starts without history, so an empty stack after each case means that no
        // refusal so far has pushed anything.
        EXPECT_TRUE(w().undo_stack.empty());
        EXPECT_EQ(fingerprint(), before);
    }
    // Checked on both seams after the loop, so a refusal may speak through the status bar but not
    // through a dialog.
    EXPECT_TRUE(seam->requests.empty());
    EXPECT_TRUE(boxes->requests.empty());

    // A text colour every target already has changes nothing.
    const QString text = add_text("#FF0000");
    // The layer is a valid target here, so only the equal colour can be the reason for the
    // refusal.
    select({text});
    w()._apply_design_text_color("selected", "#FF0000");
    EXPECT_EQ(status(), QStringLiteral("Select an editable text layer or choose a different text color"));
    EXPECT_TRUE(w().undo_stack.empty());

    // Two layers with content are too few to distribute.
    select({raster, add_square(QRect(90, 40, 10, 10))});
    // The text layer from the step above still exists but is not selected, so the count must come
    // from the selection and not from the scene.
    w()._distribute_design_selection("horizontal");
    EXPECT_EQ(status(), QStringLiteral("Select at least three visible layers to distribute"));
    EXPECT_TRUE(w().undo_stack.empty());
}

// Align is checked by exact offsets, distribute by its count and label. The status counts the
// layers with visible content, not the selected rows: four are selected and two are aligned.
TEST_F(DesignActionsTest, AlignAndDistributeActOnTheSelectedRows) {
    // A layer faded to 0 and an empty one are passed over.
    const QString a = scene().active_layer().id;
    const QString faded = add_square(QRect(0, 0, 10, 10));
    // The last value is the opacity. The explicit key also gives the check below an offset to read
    // on this layer.
    scene().set_layer_transform_key(faded, 1, LayerTransformState(0, 0, 1, 1, 0, 0));
    scene().add_layer();
    const QString empty = scene().active_layer().id;
    const QString b = add_square(QRect(120, 80, 20, 20));
    select({a, faded, empty, b});
    w()._align_design_selection("right");
    EXPECT_EQ(status(), QStringLiteral("Aligned 2 layers to canvas"));
    // 192 x 128 canvas, margin 9.6: right edges at 182.4.
    EXPECT_DOUBLE_EQ(scene().layer_transform_keys[a].at(1).translate_x(), 182.4 - 50);
    // The square at 120 with width 20 ends at 140, so it moves by 42.4. The first square, from 10
    // with width 40, ends at 50 and moves by 132.4.
    EXPECT_DOUBLE_EQ(scene().layer_transform_keys[b].at(1).translate_x(), 182.4 - 140);
    // Had it been aligned, its right edge at 10 would have moved by 172.4.
    EXPECT_EQ(scene().layer_transform_keys[faded].at(1).translate_x(), 0);

    // Five layers: the middle three move, the status names all five.
    const QString c = add_square(QRect(60, 0, 10, 10));
    const QString d = add_square(QRect(80, 0, 10, 10));
    const QString e = add_square(QRect(100, 0, 10, 10));
    // The selection replaces the earlier one, so the faded and the empty layer no longer take
    // part.
    select({a, b, c, d, e});
    w()._distribute_design_selection("horizontal");
    EXPECT_EQ(status(), QStringLiteral("Distributed 5 selected layers"));
    EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("distribute design layers horizontal"));
}

// The palette is part of the undo entry while the two drawing colours are not. Undo must therefore
// restore one and leave the others where the action put them.
TEST_F(DesignActionsTest, BrandPaletteSetsColoursOutsideItsEntry) {
    // All three starting values differ from the editorial ones, so each later comparison shows a
    // real change.
    w().canvas->set_color(QColor(QStringLiteral("#010203")));
    w()._set_secondary_color(QColor(QStringLiteral("#040506")));
    scene().project_palette = {QStringLiteral("#ABCDEF")};
    w()._apply_brand_palette("editorial");
    EXPECT_EQ(scene().project_palette, BRAND_PALETTES.find("editorial")->colors);
    EXPECT_TRUE(scene().modified);
    // rgb() leaves the alpha out of the comparison.
    EXPECT_EQ(w().canvas->color().rgb(), QColor(QStringLiteral("#111111")).rgb());
    EXPECT_EQ(w().secondary_color.rgb(), QColor(QStringLiteral("#F5F0E8")).rgb());
    EXPECT_EQ(status(), QStringLiteral("Applied brand palette: Editorial"));

    // Undo brings the old palette back and leaves both colours.
    w()._undo();
    EXPECT_EQ(scene().project_palette, QStringList{QStringLiteral("#ABCDEF")});
    EXPECT_EQ(w().canvas->color().rgb(), QColor(QStringLiteral("#111111")).rgb());
    EXPECT_EQ(w().secondary_color.rgb(), QColor(QStringLiteral("#F5F0E8")).rgb());

    // The palette already in place pushes nothing but still sets and posts.
    w()._redo();
    // Counted after the redo, which puts the editorial palette back in place; the next call then
    // has no palette change to record.
    const std::size_t entries = w().undo_stack.size();
    // Both the colour and the status are moved away first, otherwise the values left from the
    // first call would satisfy the checks.
    w().canvas->set_color(Qt::black);
    w()._status(QString());
    w()._apply_brand_palette("editorial");
    EXPECT_EQ(w().undo_stack.size(), entries);
    EXPECT_EQ(w().canvas->color().rgb(), QColor(QStringLiteral("#111111")).rgb());
    EXPECT_EQ(status(), QStringLiteral("Applied brand palette: Editorial"));

    // An unknown id does nothing at all.
    w()._status(QStringLiteral("kept"));
    const QString before = fingerprint();
    w()._apply_brand_palette("nope");
    EXPECT_EQ(status(), QStringLiteral("kept"));
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(w().undo_stack.size(), entries);
}

// The first call has no colour queued and so counts as cancelled. The second has a text layer
// selected and must open with that layer's own colour.
TEST_F(DesignActionsTest, MotionTextColourDialogSeedsShowsAndApplies) {
    // Active raster layer: seeded white; a cancel changes nothing.
    w()._choose_motion_text_color();
    ASSERT_EQ(seam->of_kind("color").size(), 1u);
    EXPECT_EQ(seam->of_kind("color")[0].title, QStringLiteral("Motion Graphics Text Color"));
    EXPECT_EQ(seam->of_kind("color")[0].initial_color, QColor(QStringLiteral("#FFFFFF")));
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_EQ(w().design_studio_panel->motion_text_color->color_name(), QStringLiteral("#FFFFFF"));

    const QString text = add_text("#336699");
    select({text});
    // Queued before the call, because the dialog is answered while the action is running.
    seam->colors.push_back(QColor(QStringLiteral("#C04020")));
    w()._choose_motion_text_color();
    // The requests add up over the test, so index 1 is the second dialog.
    EXPECT_EQ(seam->of_kind("color")[1].initial_color, QColor(QStringLiteral("#336699")));
    EXPECT_EQ(w().design_studio_panel->motion_text_color->color_name(), QStringLiteral("#C04020"));
    // Compared as a colour, so the way the layer writes its colour text does not matter.
    EXPECT_EQ(QColor(scene().layer(text)->text_data.color).rgb(), QColor(QStringLiteral("#C04020")).rgb());
    EXPECT_EQ(status(), QStringLiteral("Changed text color on 1 layer"));
    EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("change motion text color"));
}

TEST_F(DesignActionsTest, MotionPresetGrowsAPosterRangeOnTheControlBar) {
    w()._replace_project(create_blank_design("instagram_square"));
    // The test means something only if the design starts with a single frame.
    ASSERT_EQ(scene().frame_end, 1);
    w()._apply_design_motion("fade_in", "selected", 24, 4);
    // The preset needs 24 frames counted from frame 1, so the end grows to 1 + 24 = 25.
    EXPECT_EQ(scene().frame_end, 25);
    EXPECT_EQ(status(), QStringLiteral("Applied motion preset to 1 target"));
    // The control bar must follow the scene's new end; a spin box left at 1 would show a range
    // that no longer holds.
    EXPECT_EQ(w().timeline_controls->end_spin->value(), 25);
}

// The entry of a menu path, "&" marks ignored; null when there is none.
QAction* menu_entry(MainWindow& window, const QStringList& path) {
    // Goes down one menu level per path part, starting at the menu bar. Each round replaces the
    // list with the entries of the submenu just found.
    QList<QAction*> actions = window.menuBar()->actions();
    for (int depth = 0; depth < path.size(); ++depth) {
        QAction* found = nullptr;
        for (QAction* action : actions) {
            // text() returns a copy, so removing the marks leaves the menu itself unchanged. The
            // loop has no break: of two equal names on a level the later one is taken.
            if (action->text().remove(QLatin1Char('&')) == path[depth]) found = action;
        }
        if (!found) return nullptr;
        // The last part is returned before a submenu is asked for, so a path may end at a plain
        // command or at a menu.
        if (depth + 1 == path.size()) return found;
        if (!found->menu()) return nullptr;
        actions = found->menu()->actions();
    }
    // Reached only with an empty path, as a longer one returns inside the loop.
    return nullptr;
}

TEST_F(DesignActionsTest, AMenuElementTakesBothColoursAsRgbTexts) {
    // A translucent drawing colour: the element gets it without its alpha.
    w().canvas->set_color(QColor(0x12, 0xAB, 0x3C, 0x80));
    w()._set_secondary_color(QColor(0xF0, 0xE0, 0xD0));
    // The name comes from the element table, which serves for both the menu path and the layer
    // name, so a renamed element does not break the test.
    const GraphicElement& ring = *GRAPHIC_ELEMENTS.find("ring");
    QAction* entry = menu_entry(w(), {QStringLiteral("Design"), QStringLiteral("Poster Design Tools"),
                                      QStringLiteral("Graphic Elements"), ring.name});
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // One layer from the fresh scene and one for the element.
    ASSERT_EQ(scene().layers.size(), 2u);
    EXPECT_EQ(scene().active_layer().name, ring.name);
    // Rendered by the same function with the opaque texts. If the alpha 0x80 had reached the
    // element, its pixels would differ from this image.
    const QImage expected =
        render_element(scene().width, scene().height, ring.kind, QStringLiteral("#12AB3C"), QStringLiteral("#F0E0D0"));
    EXPECT_IMAGES_EQ(*scene().decode(1, scene().active_layer().id), expected);
}

// The colours as upper-case "#RRGGBB", however they are written.
QStringList rgb_texts(const QStringList& colors) {
    QStringList out;
    // HexRgb drops the alpha: "#ff2f7fd3" and "#2F7FD3" both give "#2F7FD3". A text that is no
    // colour gives "#000000".
    for (const QString& color : colors) out << QColor(color).name(QColor::HexRgb).toUpper();
    return out;
}

// Scenes bound to a project file on disk, for the template file actions.
class DesignTemplateFilesTest : public DesignActionsTest {
public:
    // Saves a two-layer scene with a text layer to `name` and opens it.
    QString open_saved_project(const QString& name) {
        // The project is built apart from the window, saved, then opened through the window, so
        // the scene under test is bound to a file and carries no edits of its own.
        const QString file = folders.path() + QLatin1Char('/') + name;
        RasterProject source(160, 96);
        source.background_encodes = false;
        source.frame_end = 3;
        paint_key_rect(source, 1, source.active_layer().id, QRect(5, 5, 50, 40), Qt::red);
        // A second key at the last frame lets a test compare drawings at both ends of the range.
        paint_key_rect(source, 3, source.active_layer().id, QRect(60, 30, 30, 30), Qt::blue);
        EXPECT_TRUE(source.add_text_layer());
        source.active_layer().text_data.text = QStringLiteral("Headline");
        source.save(file);
        w()._open_project_path(file);
        EXPECT_EQ(scene().path, QFileInfo(file).absoluteFilePath());
        // The scene's own path is returned, so later comparisons use the same absolute form.
        return scene().path;
    }
    std::string layers_of(RasterProject& project) {
        std::string out;
        // One layer per line in stack order, so a changed order shows up as well as a changed
        // layer.
        for (const auto& layer : project.layers) out += layer->to_json().dump() + "\n";
        return out;
    }
};

// A template is a copy written beside the project. Path, modified flag, title, history and the
// archive that the frames are read from must all stay as they were, and a later project save must
// still reach the project's file.
TEST_F(DesignTemplateFilesTest, SavingATemplateKeepsTheSceneBoundToItsOwnFile) {
    const QString project_file = open_saved_project(QStringLiteral("own.ombrevale2d"));
    // One recorded edit and an unsaved change.
    w()._apply_brand_palette("ocean");
    ASSERT_EQ(w().undo_stack.size(), 1u);
    const QString title = w().windowTitle();
    // Copied before any saving, as the reference for the drawing in both files.
    const QImage key1 = *scene().decode(1, scene().layers[0]->id);

    // The name has no extension; the action must add it, giving poster.ov2dtemplate.
    seam->file_names.push_back(folders.path() + QStringLiteral("/poster"));
    w()._save_graphic_template();
    const QString template_file = folders.path() + QStringLiteral("/poster.ov2dtemplate");
    ASSERT_TRUE(QFileInfo::exists(template_file));
    const auto asked = seam->of_kind("save_file");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Save Graphic Template"));
    EXPECT_EQ(asked[0].dir, QStringLiteral("Ombrevale_Graphic_Template.ov2dtemplate"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Ombrevale Graphic Template (*.ov2dtemplate)"));
    EXPECT_EQ(status(), QStringLiteral("Graphic template saved: poster.ov2dtemplate"));
    EXPECT_EQ(scene().path, project_file);
    EXPECT_TRUE(scene().modified);
    EXPECT_EQ(w().windowTitle(), title);
    EXPECT_EQ(w().undo_stack.size(), 1u);
    // The frame store must go on naming the project as its archive; moving it to the template
    // would tie the scene's drawings to a file the user may delete.
    EXPECT_EQ(scene().encoded.snapshot().archive_path, project_file);

    // The template is a sound archive that opens with the same content.
    QProcess unzip;
    // The -t option tests the entries against their checksums without extracting them. The test
    // needs the unzip tool on the path.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), template_file});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    auto copy = RasterProject::load(template_file);
    EXPECT_EQ(layers_of(*copy), layers_of(scene()));
    // Compared as RGB texts, since the palette's spelling may change on its way through the file.
    EXPECT_EQ(rgb_texts(copy->project_palette), rgb_texts(scene().project_palette));
    EXPECT_EQ(copy->frame_end, 3);
    EXPECT_IMAGES_EQ(*copy->decode(1, copy->layers[0]->id), key1);

    // A later project save goes to the project's own file, its unchanged
    // keys still read from it.
    ASSERT_TRUE(w()._save_project());
    EXPECT_EQ(scene().path, project_file);
    auto reopened = RasterProject::load(project_file);
    EXPECT_IMAGES_EQ(*reopened->decode(1, reopened->layers[0]->id), key1);
    // Frame 3 has no earlier copy to compare with, so the project and the template check each
    // other.
    EXPECT_IMAGES_EQ(*reopened->decode(3, reopened->layers[0]->id), *copy->decode(3, copy->layers[0]->id));
    EXPECT_EQ(rgb_texts(reopened->project_palette), BRAND_PALETTES.find("ocean")->colors);
}

// A save takes design entries out of the history and leaves the stroke. The next undo must
// therefore reach the stroke at once instead of spending a step on a palette change that is
// already saved.
TEST_F(DesignTemplateFilesTest, AnUndoAfterSavesPassesOverNoDesignEntry) {
    open_saved_project(QStringLiteral("saved.ombrevale2d"));
    const QString drawing = scene().layers[0]->id;
    // The saved scene also has a text layer, so the raster layer is made active for the stroke to
    // land on it.
    scene().active_layer_id = drawing;
    w()._sync_layers();
    w()._apply_brand_palette("ocean");
    ASSERT_TRUE(w()._save_project());
    // Copied just before the stroke; the undo has to bring this image back.
    const QImage unpainted = *scene().decode(1, drawing);
    stroke({20, 20}, {120, 70});
    w()._apply_brand_palette("editorial");
    // Proves that a design entry lies on top of the stroke before the second save.
    ASSERT_EQ(w().undo_stack.back().type(), QStringLiteral("design"));
    ASSERT_TRUE(w()._save_project());
    for (const HistoryCommand& entry : w().undo_stack) EXPECT_NE(entry.type(), QStringLiteral("design"));
    // An emptied history would pass the loop above, yet the stroke must still be there to undo.
    ASSERT_FALSE(w().undo_stack.empty());

    // The undo takes back the stroke; the saved palette stays.
    w()._undo();
    EXPECT_IMAGES_EQ(*scene().decode(1, drawing), unpainted);
    EXPECT_EQ(scene().project_palette, BRAND_PALETTES.find("editorial")->colors);
    // The undo must not move a design entry onto the redo side either.
    for (const HistoryCommand& entry : w().redo_stack) EXPECT_NE(entry.type(), QStringLiteral("design"));
}

TEST_F(DesignTemplateFilesTest, TemplateNamesAndFailedWrites) {
    open_saved_project(QStringLiteral("names.ombrevale2d"));
    // An upper-case extension stays as typed.
    seam->file_names.push_back(folders.path() + QStringLiteral("/KEEP.OV2DTEMPLATE"));
    w()._save_graphic_template();
    EXPECT_TRUE(QFileInfo::exists(folders.path() + QStringLiteral("/KEEP.OV2DTEMPLATE")));
    // A case-sensitive check of the extension would add a second one and create this name.
    EXPECT_FALSE(QFileInfo::exists(folders.path() + QStringLiteral("/KEEP.OV2DTEMPLATE.ov2dtemplate")));

    // A folder where the file must go: the failure box, nothing rebound.
    const QString blocked = folders.path() + QStringLiteral("/blocked.ov2dtemplate");
    // A directory of that name makes the write fail without depending on file permissions.
    ASSERT_TRUE(QDir().mkpath(blocked));
    // Set beforehand, so a failed save that wrongly counted as done would show by clearing it.
    scene().modified = true;
    const QString path = scene().path;
    const FrameStoreSnapshot frames = scene().encoded.snapshot();
    seam->file_names.push_back(blocked);
    w()._save_graphic_template();
    const auto failed = critical_boxes();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].title, QString::fromUtf8(APP_NAME));
    // Only the beginning is compared; the reason after the line break depends on the failure.
    EXPECT_TRUE(failed[0].text.startsWith(QStringLiteral("Could not save graphic template:\n")));
    EXPECT_EQ(scene().path, path);
    EXPECT_TRUE(scene().modified);
    EXPECT_TRUE(scene().encoded.snapshot() == frames);

    // A cancelled file dialog does nothing.
    const std::size_t asked = seam->requests.size();
    w()._save_graphic_template();
    // No name is queued now, so the dialog counts as cancelled. Exactly one more request means
    // that no box followed it.
    EXPECT_EQ(seam->requests.size(), asked + 1);
    EXPECT_EQ(critical_boxes().size(), 1u);
}

// Writing over an archive that another window still reads would pull its drawings away. The save
// must be refused before the file is touched, which the byte comparison at the end proves.
TEST_F(DesignTemplateFilesTest, ATemplateOverAFileAnotherWindowReadsIsRefused) {
    // Mesa reads this variable to choose its software renderer, so it is set before the second
    // window is shown.
    qputenv("GALLIUM_DRIVER", "softpipe");
    // Another window has a template open: its scene reads drawings from it.
    const QString shared = folders.path() + QStringLiteral("/shared.ov2dtemplate");
    RasterProject(120, 80).save(shared);
    std::unique_ptr<MainWindow> other(w()._spawn_workspace_window());
    other->_open_project_path(shared);
    // An empty path would mean that the file was not opened and that there is nothing to protect.
    ASSERT_FALSE(other->project->path.isEmpty());
    other->resize(700, 500);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    // Read inside a lambda so that the file is closed again before the save is tried.
    const QByteArray bytes = [&] {
        QFile f(shared);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    seam->file_names.push_back(shared);
    w()._save_graphic_template();
    const auto failed = critical_boxes();
    ASSERT_EQ(failed.size(), 1u);
    // The whole text is compared here, because the reason is the application's own wording.
    EXPECT_EQ(failed[0].text,
              QStringLiteral("Could not save graphic template:\nThe file is open in another workspace window"));
    QFile f(shared);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    other->hide();
}

// The opened template must not be bound to its file: the path is empty and the scene counts as
// modified, so the user has to name a new project. The template also stays out of the recent
// projects.
TEST_F(DesignTemplateFilesTest, OpeningATemplateGivesAnUntitledModifiedScene) {
    const QString project_file = open_saved_project(QStringLiteral("source.ombrevale2d"));
    // Taken before the template is saved, as the content that the opened scene must show again.
    const std::string layers = layers_of(scene());
    seam->file_names.push_back(folders.path() + QStringLiteral("/t"));
    w()._save_graphic_template();
    const QString template_file = folders.path() + QStringLiteral("/t.ov2dtemplate");
    // Made after the template was written. It leaves unsaved work and an undo entry, so the save
    // question appears and the cleared history can be seen.
    w()._apply_brand_palette("ocean");
    ASSERT_FALSE(w().undo_stack.empty());
    QSettings settings(QStringLiteral("Ombrevale"), QStringLiteral("Ombrevale2D"));
    const QVariant recent = settings.value(QStringLiteral("recentProjects"));

    // Answers the save question, which comes before the file dialog.
    seam->buttons.push_back(QMessageBox::Discard);
    seam->file_names.push_back(template_file);
    w()._open_graphic_template();
    const auto asked = seam->of_kind("open_file");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Open Graphic Template"));
    EXPECT_EQ(asked[0].filter,
              QStringLiteral("Ombrevale Graphic Template (*.ov2dtemplate);;Ombrevale 2D Project (*.ombrevale2d)"));
    EXPECT_EQ(status(), QStringLiteral("Opened graphic template: t.ov2dtemplate"));
    EXPECT_TRUE(scene().path.isEmpty());
    EXPECT_TRUE(scene().modified);
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_EQ(layers_of(scene()), layers);
    EXPECT_EQ(
        QSettings(QStringLiteral("Ombrevale"), QStringLiteral("Ombrevale2D")).value(QStringLiteral("recentProjects")),
        recent);

    // A file that does not load keeps the current scene.
    const QString broken = folders.path() + QStringLiteral("/broken.ov2dtemplate");
    {
        // The inner block closes the file, so its text is on disk before the window tries to load
        // it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an archive");
    }
    const QString before = fingerprint();
    // The scene opened above counts as modified, so the question comes a second time.
    seam->buttons.push_back(QMessageBox::Discard);
    seam->file_names.push_back(broken);
    w()._open_graphic_template();
    const auto failed = critical_boxes();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].text.startsWith(QStringLiteral("Could not open graphic template:\n")));
    // Discarding permits the replacement, but the old scene may go only once the new one has
    // loaded.
    EXPECT_EQ(fingerprint(), before);
    (void)project_file;
}

// The three actions share one rule: ask about unsaved work first, and on Cancel stop before
// anything else happens.
TEST_F(DesignTemplateFilesTest, ACancelledSaveQuestionStopsEverySceneReplacement) {
    const struct {
        const char* name;
        std::function<void(MainWindow&)> run;
    } cases[] = {
        {"template", [](MainWindow& m) { m._create_design_template("bold_sale"); }},
        {"blank", [](MainWindow& m) { m._create_blank_design("instagram_square"); }},
        {"open", [](MainWindow& m) { m._open_graphic_template(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round, since an unmodified scene would raise no question.
        scene().modified = true;
        // The address is compared, so even a replacement with equal content would be noticed.
        const RasterProject* before = w().project.get();
        seam->buttons.push_back(QMessageBox::Cancel);
        c.run(w());
        EXPECT_EQ(w().project.get(), before);
        // The question has to come before the file dialog; otherwise the user would pick a file
        // for nothing.
        EXPECT_TRUE(seam->of_kind("open_file").empty());
    }
}

TEST_F(DesignTemplateFilesTest, TemplatesAndBlankDesignsReplaceTheScene) {
    // Gives the scene an unsaved change and an undo entry, so that the question is asked and the
    // cleared history means something.
    w()._apply_brand_palette("ocean");
    seam->buttons.push_back(QMessageBox::Discard);
    std::vector<QString> posted;
    QObject::connect(w()._status_bar, &QStatusBar::messageChanged, [&](const QString& text) {
        // Clearing the bar also emits this signal, with an empty text, which is left out so that
        // front and back are real messages.
        if (!text.isEmpty()) posted.push_back(text);
    });
    w()._create_design_template("bold_sale");
    EXPECT_EQ(scene().width, 1080);
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_EQ(w().workspace_preset, QStringLiteral("Design Workspace"));
    ASSERT_GE(posted.size(), 2u);
    // The layout is switched first and posts its own name. The creation message has to come last,
    // or the user would be left reading the layout's.
    EXPECT_EQ(posted.front(), QStringLiteral("Design Workspace"));
    EXPECT_EQ(posted.back(), QStringLiteral("Created template: Bold Sale Campaign"));

    // A blank design keeps the layout.
    w()._set_workspace_preset(QStringLiteral("Drawing Workspace"));
    // No answer is queued for this part, so the scene is marked unmodified and the save question
    // does not arise.
    scene().modified = false;
    w()._create_blank_design("x_header");
    EXPECT_EQ(scene().width, 1500);
    EXPECT_EQ(scene().height, 500);
    EXPECT_EQ(status(), QStringLiteral("Created blank design canvas"));
    EXPECT_EQ(w().workspace_preset, QStringLiteral("Drawing Workspace"));
}

}  // namespace
}  // namespace ov::test

// Template projects: what each of the twenty templates builds, the text and
// element layers of the layouts, their animation, and builds that repeat.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "core/constants.h"
#include "core/design_studio/design_artwork.h"
#include "core/design_studio/design_presets.h"
#include "core/design_studio/template_projects.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Names come in stacking order from the bottom up, so comparing the list checks both which layers
// exist and how they overlap.
QStringList layer_names(const RasterProject& project) {
    QStringList out;
    for (const auto& item : project.layers) out << item->name;
    return out;
}

// The counter is lowered only on a name match, because && skips the second half otherwise. With
// occurrence 1 the first match sees 1 and lowers it to 0, and the second match is returned. A
// missing name throws, which GoogleTest reports as a failure, so callers need no null check.
const Layer& named(const RasterProject& project, const QString& name, int occurrence = 0) {
    for (const auto& item : project.layers) {
        if (item->name == name && occurrence-- == 0) return *item;
    }
    throw std::runtime_error("no layer " + name.toStdString());
}

// Lists run from the bottom layer to the top one. The name Caption appears twice here, so tests of
// this layout must pass an occurrence to reach the upper one.
const QStringList EDITORIAL{"Background",      "Layout Frame", "Graphic Pattern", "Caption",
                            "Editorial Serif", "Subheading",   "Caption"};
const QStringList SALE{"Background", "Offer Burst", "Underline", "Hero Bold", "Price Badge Text", "Caption"};
const QStringList CINEMATIC{"Background", "Atmosphere Orb", "Orbital Ring", "Condensed Title", "Caption"};
const QStringList PHOTO{"Background", "Replace with Photo", "Information Card", "Hero Bold", "Subheading", "Caption"};
const QStringList QUOTE{"Background", "Decorative Blob", "Quote", "Caption"};
const QStringList LOWER_THIRD{"Background", "Lower Third Bar", "Lower Third Name", "Lower Third Role"};
const QStringList KINETIC{"Background", "Kinetic Band", "Hero Bold", "Caption"};
const QStringList FALLBACK{"Background", "Graphic Ring", "Hero Bold", "Subheading"};

// One expected row per template. The value last serves as both the frame end and the playback end,
// and is 1 for a still design.
struct TemplateCase {
    const char* id;
    int width, height, fps, last;
    QStringList layers;
    const char* palette;
};

// The rows copy the layer lists above, so this table must stay below them: objects in one source
// file are initialised in the order they are defined, and a list defined later would still be
// unconstructed here.
const TemplateCase TEMPLATE_CASES[] = {
    {"minimal_event", 1080, 1350, 24, 1, EDITORIAL, "editorial"},
    {"bold_sale", 1080, 1080, 24, 1, SALE, "fashion"},
    {"film_poster", 2400, 3600, 24, 1, CINEMATIC, "midnight_neon"},
    {"food_promo", 1080, 1350, 24, 1, PHOTO, "food"},
    {"fashion_editorial", 1080, 1350, 24, 1, PHOTO, "fashion"},
    {"conference", 2480, 3508, 24, 1, EDITORIAL, "ocean"},
    {"education", 1080, 1350, 24, 1, QUOTE, "pastel"},
    {"real_estate", 1080, 1350, 24, 1, PHOTO, "earth"},
    {"youtube_creator", 1920, 1080, 30, 1, PHOTO, "ombrevale"},
    {"social_quote", 1080, 1080, 24, 1, QUOTE, "pastel"},
    {"album_cover", 1080, 1080, 24, 1, CINEMATIC, "midnight_neon"},
    {"story_launch", 1080, 1920, 30, 120, SALE, "ombrevale"},
    {"business_flyer", 2480, 3508, 24, 1, EDITORIAL, "ocean"},
    {"portfolio_cover", 2480, 3508, 24, 1, EDITORIAL, "editorial"},
    {"kinetic_title", 1920, 1080, 30, 90, KINETIC, "ombrevale"},
    {"lower_third", 1920, 1080, 30, 96, LOWER_THIRD, "ocean"},
    {"logo_reveal", 1080, 1080, 24, 72, CINEMATIC, "midnight_neon"},
    {"motion_quote", 1080, 1080, 24, 96, QUOTE, "pastel"},
    {"product_spotlight", 1920, 1080, 30, 120, PHOTO, "fashion"},
    {"vertical_promo", 1080, 1920, 30, 120, SALE, "food"},
    // The first row's canvas and colours, the fallback layout.
    {"no_such_template", 1080, 1350, 24, 1, FALLBACK, "editorial"},
};

// GoogleTest finds this through the argument's namespace and uses it in failure messages. Without
// it a row would be printed as raw bytes.
void PrintTo(const TemplateCase& c, std::ostream* out) { *out << c.id; }

// One build per template: the print sizes cost seconds each.
class EveryTemplate : public ::testing::TestWithParam<TemplateCase> {};

// All the checks for a template share the one build, so a new check of the canvas, range or layers
// costs least when added here.
TEST_P(EveryTemplate, BuildsItsLayoutCanvasAndRange) {
    const TemplateCase& c = GetParam();
    const auto project = build_template_project(c.id);
    EXPECT_EQ(project->width, c.width);
    EXPECT_EQ(project->height, c.height);
    EXPECT_EQ(project->fps, c.fps);
    EXPECT_EQ(project->frame_start, 1);
    EXPECT_EQ(project->frame_end, c.last);
    EXPECT_EQ(project->playback_start, 1);
    EXPECT_EQ(project->playback_end, c.last);
    EXPECT_EQ(project->current_frame, 1);
    EXPECT_EQ(layer_names(*project), c.layers);
    EXPECT_EQ(project->project_palette, _palette_colors(c.palette));
    // The topmost layer is the selected one, which depends on the builder's order of adding or on
    // an explicit choice at the end.
    EXPECT_EQ(project->active_layer_id, project->layers.back()->id);
    // A build adds layers, keys and colours, yet the result must look untouched: not modified, not
    // tied to a path and with an empty colour history.
    EXPECT_FALSE(project->modified);
    EXPECT_TRUE(project->path.isEmpty());
    EXPECT_TRUE(project->color_history.isEmpty());
    // This overlay has a transparent background and black as its colour instead of the first
    // palette entry. Its own test below checks both.
    if (QLatin1String(c.id) != QLatin1String("lower_third")) {
        EXPECT_EQ(project->background_color, _palette_colors(c.palette).front());
        EXPECT_FALSE(project->transparent_background);
    }
    for (const auto& item : project->layers) EXPECT_TRUE(item->group_id.isEmpty());
}

// The name function puts the template id in the test name, so a single one can be run with a
// filter ending in /bold_sale. Names must be unique, so an id may appear in the table only once.
INSTANTIATE_TEST_SUITE_P(TemplateProjects, EveryTemplate, ::testing::ValuesIn(TEMPLATE_CASES),
                         [](const ::testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.id); });

TEST(TemplateProjects, BoldSaleBoxesSizesAndColours) {
    const auto project = build_template_project(QStringLiteral("bold_sale"));
    const struct {
        const char* layer;
        QString text;
        double x, y, width, height, size;
    } cases[] = {
        {"Hero Bold", "BIG\nSALE", 86.4, 140.4, 669.6, 324, 144},
        {"Price Badge Text", "50% OFF", 594, 626.4, 388.8, 183.6, 87.36},
        {"Caption", "LIMITED TIME  |  SHOP NOW", 97.2, 907.2, 820.8, 86.4, 22.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const Layer& layer = named(*project, c.layer);
        const TextData& data = layer.text_data;
        EXPECT_EQ(layer.layer_type, QStringLiteral("text"));
        EXPECT_EQ(data.text, c.text);
        EXPECT_NEAR(data.x, c.x, 1e-9);
        EXPECT_NEAR(data.y, c.y, 1e-9);
        EXPECT_NEAR(data.box_width, c.width, 1e-9);
        EXPECT_NEAR(data.box_height, c.height, 1e-9);
        EXPECT_NEAR(data.font_size, c.size, 1e-9);
        EXPECT_EQ(data.color, QStringLiteral("#08D9D6"));
    }
    // Font, alignment and spacing stay the style's.
    EXPECT_EQ(named(*project, "Price Badge Text").text_data.font_family, QStringLiteral("Arial Black"));
    EXPECT_EQ(named(*project, "Price Badge Text").text_data.alignment, QStringLiteral("Center"));
    EXPECT_DOUBLE_EQ(named(*project, "Hero Bold").text_data.letter_spacing, -2.0);

    // Two pixels of the same row near opposite edges differ, dark on the left and light on the
    // right, so the background varies across the width.
    const QImage background = *project->decode(1, project->layers.front()->id);
    EXPECT_EQ(background.pixelColor(10, 10), QColor(0x0A, 0x0A, 0x0A));
    EXPECT_EQ(background.pixelColor(1070, 10), QColor(0xF5, 0xF5, 0xF5));
    // Rendering the element directly with the same size and colours must give the same pixels.
    // This also pins which colour is passed first, since swapping the two would change the
    // drawing.
    EXPECT_IMAGES_EQ(
        render_element(1080, 1080, QStringLiteral("burst"), QStringLiteral("#FF2E63"), QStringLiteral("#08D9D6")),
        *project->decode(1, named(*project, "Offer Burst").id));
}

// The two captions share one style but not one size: the upper is 24 * 0.8 = 19.2. Occurrence 0 is
// the lower one in the stack.
TEST(TemplateProjects, MinimalEventFontSizes) {
    const auto project = build_template_project(QStringLiteral("minimal_event"));
    EXPECT_NEAR(named(*project, "Caption", 0).text_data.font_size, 24.0, 1e-9);
    EXPECT_NEAR(named(*project, "Editorial Serif").text_data.font_size, 113.4, 1e-9);
    EXPECT_NEAR(named(*project, "Subheading").text_data.font_size, 34.44, 1e-9);
    EXPECT_NEAR(named(*project, "Caption", 1).text_data.font_size, 19.2, 1e-9);
    EXPECT_EQ(named(*project, "Caption", 1).text_data.text,
              QStringLiteral("14 MAY 2027  |  HARBOUR HALL  |  EXAMPLE.COM"));
    EXPECT_EQ(named(*project, "Editorial Serif").text_data.color, QStringLiteral("#D94C3D"));
    EXPECT_IMAGES_EQ(
        render_background(1080, 1350, QStringLiteral("linear"), QStringLiteral("#111111"), QStringLiteral("#F5F0E8")),
        *project->decode(1, project->layers.front()->id));
}

// The three parts start 5 frames apart and each runs for 28 frames, ending on 29, 34 and 39. They
// begin at 0.55 * 1920 = 1056 to the left of their place, matching the slide_left preset.
TEST(TemplateProjects, LowerThirdIsATransparentOverlayThatSlidesIn) {
    const auto project = build_template_project(QStringLiteral("lower_third"));
    EXPECT_TRUE(project->transparent_background);
    EXPECT_EQ(project->background_color, QStringLiteral("#000000"));
    // The background layer still exists, so the layer list keeps its shape, but it has no visible
    // pixel that would cover the footage below an overlay.
    EXPECT_FALSE(image_has_visible_alpha(*project->decode(1, project->layers.front()->id)));
    EXPECT_EQ(named(*project, "Lower Third Name").text_data.text, QStringLiteral("MAYA LINDQVIST"));
    EXPECT_EQ(named(*project, "Lower Third Role").text_data.text, QStringLiteral("ANIMATOR  |  OMBREVALE"));
    const struct {
        const char* layer;
        int from;
    } cases[] = {{"Lower Third Bar", 1}, {"Lower Third Name", 6}, {"Lower Third Role", 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const QString id = named(*project, c.layer).id;
        const auto& track = project->layer_transform_keys.at(id);
        // Checked first because at() on a missing frame would throw. Only this frame and the last
        // are examined, since a part that starts after frame 1 may also hold its original key
        // there.
        ASSERT_TRUE(track.count(c.from));
        EXPECT_EQ(track.rbegin()->first, c.from + 28);
        EXPECT_DOUBLE_EQ(track.at(c.from).translate_x(), -1056.0);
        EXPECT_DOUBLE_EQ(track.at(c.from).opacity(), 0.0);
        EXPECT_DOUBLE_EQ(track.rbegin()->second.translate_x(), 0.0);
        EXPECT_DOUBLE_EQ(track.rbegin()->second.opacity(), 1.0);
        EXPECT_EQ(project->layer_interpolation.at(id), QStringLiteral("Ease Out"));
    }
}

// The sign of start_x gives the side: 1056 enters from the right and -1056 from the left, both
// 0.55 of the 1920 width. Rows with 0 do not slide sideways. The rows all begin fully transparent,
// so a layer's first frame never shows it in place.
TEST(TemplateProjects, MotionTemplatesAnimateTheirNamedLayers) {
    const struct {
        const char* id;
        const char* layer;
        int first, last;
        double start_x;
        const char* easing;
    } cases[] = {
        {"kinetic_title", "Kinetic Band", 1, 27, 1056.0, "Ease Out"},
        {"kinetic_title", "Hero Bold", 8, 40, 0.0, "Back Ease"},
        {"kinetic_title", "Caption", 24, 48, 0.0, "Ease Out"},
        {"logo_reveal", "Atmosphere Orb", 1, 25, 0.0, "Back Ease"},
        {"logo_reveal", "Orbital Ring", 8, 44, 0.0, "Ease Out"},
        {"motion_quote", "Quote", 1, 37, 0.0, "Back Ease"},
        {"product_spotlight", "Replace with Photo", 1, 51, 0.0, "Ease Out"},
        {"product_spotlight", "Hero Bold", 12, 50, -1056.0, "Ease Out"},
    };
    // Keeps each built project so that rows naming the same template share it. The keys are
    // std::string so that equal ids match by content; const char* keys would compare addresses.
    std::map<std::string, std::unique_ptr<RasterProject>> built;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.layer);
        // Indexing creates an empty pointer on first use, which the next line fills. The reference
        // stays valid because a std::map does not move its elements when others are added.
        auto& project = built[c.id];
        if (!project) project = build_template_project(c.id);
        const QString id = named(*project, c.layer).id;
        const auto& track = project->layer_transform_keys.at(id);
        ASSERT_TRUE(track.count(c.first));
        EXPECT_EQ(track.rbegin()->first, c.last);
        EXPECT_DOUBLE_EQ(track.at(c.first).translate_x(), c.start_x);
        EXPECT_DOUBLE_EQ(track.at(c.first).opacity(), 0.0);
        EXPECT_EQ(project->layer_interpolation.at(id), QLatin1String(c.easing));
    }
    // The other layers keep their single identity key.
    const auto& quote = built.at("motion_quote");
    EXPECT_EQ(quote->layer_transform_keys.at(named(*quote, "Caption").id).size(), 1u);
    EXPECT_TRUE(quote->camera_keys.size() == 1 && quote->animation_loops.empty());
}

// On this small canvas the caption size is first raised to a minimum of 12 and then multiplied by
// 0.8, giving 9.6. With the steps reversed the result could not fall below 12.
TEST(TemplateProjects, TextFactorsApplyAfterTheMinimumSize) {
    RasterProject project(1584, 396);
    const QString id = _template_add_text(project, QStringLiteral("caption"), QStringLiteral("SMALL"),
                                          QStringLiteral("#123456"), 0.1, 0.2, 0.3, 0.4, 0.8);
    ASSERT_FALSE(id.isEmpty());
    const TextData& data = project.layer(id)->text_data;
    EXPECT_NEAR(data.font_size, 9.6, 1e-9);
    // The equal numbers come from different sides: x is 0.1 * 1584 and the box height is 0.4 *
    // 396. A mix-up of width and height would give 39.6 or 633.6 instead.
    EXPECT_DOUBLE_EQ(data.x, 158.4);
    EXPECT_DOUBLE_EQ(data.box_height, 158.4);
    EXPECT_EQ(data.color, QStringLiteral("#123456"));
    EXPECT_EQ(data.text, QStringLiteral("SMALL"));

    // A given name wins; without one the layer is named after the element, as the second call
    // shows with Ring.
    const QString element = _template_add_element(project, QStringLiteral("ring"), {}, {}, QStringLiteral("Halo"));
    EXPECT_EQ(project.layer(element)->name, QStringLiteral("Halo"));
    const QString unnamed = _template_add_element(project, QStringLiteral("ring"), {}, {});
    EXPECT_EQ(project.layer(unnamed)->name, QStringLiteral("Ring"));
    // An unknown style or element gives an empty id rather than an exception, even when a layer
    // name is supplied, so a caller has to test the id before looking the layer up.
    EXPECT_TRUE(_template_add_element(project, QStringLiteral("nothing"), {}, {}, QStringLiteral("X")).isEmpty());
    EXPECT_TRUE(_template_add_text(project, QStringLiteral("nothing"), {}, {}, 0, 0, 1, 1).isEmpty());
}

// Everything a build makes, with layers taken by position instead of id.
struct Built {
    explicit Built(const QString& template_id) : project(build_template_project(template_id)) {}

    // Compares two builds field by field. The assertion on the layer count must come first, since
    // the loop indexes both lists with the same i. A failed ASSERT only returns from this
    // function, which therefore has to return void.
    void expect_equal(Built& other) {
        RasterProject& a = *project;
        RasterProject& b = *other.project;
        ASSERT_EQ(a.layers.size(), b.layers.size());
        EXPECT_EQ(std::tie(a.width, a.height, a.fps, a.frame_start, a.frame_end, a.playback_start, a.playback_end),
                  std::tie(b.width, b.height, b.fps, b.frame_start, b.frame_end, b.playback_start, b.playback_end));
        EXPECT_EQ(a.project_palette, b.project_palette);
        EXPECT_EQ(a.background_color, b.background_color);
        EXPECT_EQ(a.transparent_background, b.transparent_background);
        EXPECT_EQ(a.camera_keys, b.camera_keys);
        EXPECT_EQ(a.camera_interpolation, b.camera_interpolation);
        for (std::size_t i = 0; i < a.layers.size(); ++i) {
            SCOPED_TRACE(a.layers[i]->name.toStdString());
            // Ids differ between builds, so each project's keys, easing and loops are looked up
            // with that project's own id for the same position.
            const QString ia = a.layers[i]->id, ib = b.layers[i]->id;
            Json ra = a.layers[i]->to_json(), rb = b.layers[i]->to_json();
            // The id is the one field allowed to differ. With it removed, everything else a layer
            // serialises, including its text settings, must match.
            ra.erase("id");
            rb.erase("id");
            EXPECT_EQ(ra, rb);
            EXPECT_EQ(a.layer_transform_keys.at(ia), b.layer_transform_keys.at(ib));
            EXPECT_EQ(a.layer_interpolation.at(ia), b.layer_interpolation.at(ib));
            EXPECT_EQ(a.animation_loop("layer", ia), b.animation_loop("layer", ib));
            EXPECT_EQ(a._sorted_layer_keys(ia), b._sorted_layer_keys(ib));
            // Only raster layers have pixels to decode. Text layers are already covered by the
            // JSON comparison above.
            if (a.layers[i]->layer_type == QLatin1String("raster")) {
                EXPECT_IMAGES_EQ(*a.decode(1, ia), *b.decode(1, ib));
            }
        }
    }

    std::unique_ptr<RasterProject> project;
};

class BuiltTwice : public ::testing::TestWithParam<const char*> {};

// Guards against anything that varies from run to run in a build, such as unseeded randomness in a
// drawing or an animation that depends on generated ids.
TEST_P(BuiltTwice, GivesEqualScenesApartFromLayerIds) {
    Built first(GetParam()), second(GetParam());
    first.expect_equal(second);
}

// Every value costs two full builds, so this is a selection: the kinetic layout, two photo
// layouts, the overlay and the fallback.
INSTANTIATE_TEST_SUITE_P(TemplateProjects, BuiltTwice,
                         ::testing::Values("kinetic_title", "product_spotlight", "food_promo", "lower_third",
                                           "no_such_template"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A freshly drawn frame is marked dirty until its PNG has been stored. This test takes the PNG
// bytes of the drawing beforehand and checks that exactly those arrive, so encoding in the
// background cannot change the picture.
TEST(TemplateProjects, DrawingsLandAsTheirPngsOnceEncoded) {
    const auto project = build_template_project(QStringLiteral("social_quote"));
    std::vector<std::pair<FrameKey, QByteArray>> expected;
    for (const auto& item : project->layers) {
        if (item->layer_type != QLatin1String("raster")) continue;
        const FrameKey key{1, item->id};
        EXPECT_TRUE(project->dirty.count(key)) << item->name.toStdString();
        expected.emplace_back(key, png_bytes(*project->decode(1, item->id)));
    }
    // Background and Decorative Blob are the two raster layers of this layout. The count also
    // keeps the loop below from passing on an empty list.
    ASSERT_EQ(expected.size(), 2u);
    project->wait_for_encodes();
    // No event loop runs inside the test, so events already posted to this thread are delivered by
    // hand. It has to follow the wait, or results posted later would be missed.
    QCoreApplication::sendPostedEvents();
    for (const auto& [key, bytes] : expected) {
        EXPECT_FALSE(project->dirty.count(key));
        // A missing entry comes back as the empty default, which cannot equal real PNG bytes, so
        // it fails here without a separate check.
        EXPECT_EQ(project->encoded.get(key, QByteArray()), bytes);
    }
    // Storing the encoded frames is bookkeeping, not an edit, so the new project must still count
    // as unmodified afterwards.
    EXPECT_FALSE(project->modified);
}

}  // namespace
}  // namespace ov

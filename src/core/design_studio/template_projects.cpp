/*
 * Builds a ready-made design from a template id. The template row supplies the canvas preset,
 * palette and motion flag, while a layout table supplies the drawing, elements, texts and
 * animations. build_template_project paints the background, adds elements and then texts, and
 * collects their layer ids in that order, because the animation rows refer to layers by position
 * in that list. Timing comes after the layers, and the modified flag is cleared last.
 */
#include "core/design_studio/template_projects.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <vector>

#include "core/design_studio/design_artwork.h"
#include "core/design_studio/design_edits.h"
#include "core/design_studio/design_presets.h"
#include "core/design_studio/motion_presets.h"

namespace ov {

namespace {

// Colours are palette positions, 1 to 5.
struct ElementSpec {
    QString kind;
    // Position 1 is the first palette colour; build_template_project subtracts 1 to index the
    // list.
    int primary = 1;
    int secondary = 1;
    // When empty, the layer keeps the name it was created with.
    QString name;
};

struct TextSpec {
    QString style;
    QString text;
    int color = 1;
    // Fractions of the project size, so one layout serves every canvas: x = 0.1 on a width of 1080
    // is 108.
    double x = 0, y = 0, width = 0, height = 0;
    // Multiplies the font size the text style has set; 1.0 keeps it.
    double factor = 1.0;
};

// `layer` counts the layout's added layers: its elements, then its texts.
struct AnimationSpec {
    // Counted from 0 without the background: with one element, 0 is that element and 1 the first
    // text. Adding an element to a layout shifts the number of every text.
    std::size_t layer = 0;
    QString preset;
    int from = 1;
    int frames = 1;
};

struct Layout {
    // The background layer's drawing; ignored for a transparent overlay.
    QString background;
    int background_primary = 1;
    int background_secondary = 2;
    bool transparent = false;
    std::vector<ElementSpec> elements;
    std::vector<TextSpec> texts;
    // The range and the playback range end here when set.
    int range_end = 0;
    std::vector<AnimationSpec> animations{};
};

// Works on its own copy, so a layout shared by several templates stays still for the others.
Layout with_animation(Layout layout, int range_end, std::vector<AnimationSpec> animations) {
    layout.range_end = range_end;
    layout.animations = std::move(animations);
    return layout;
}

std::map<QString, Layout> make_layouts() {
    // The rows below are filled by position, so reordering the fields of a spec struct changes
    // what they mean, often without a compile error.
    const Layout editorial{
        "linear",
        1,
        2,
        false,
        {{"frame", 3, 4, "Layout Frame"}, {"dot_grid", 3, 4, "Graphic Pattern"}},
        {{"caption", "OMBREVALE PRESENTS", 3, 0.1, 0.08, 0.78, 0.08, 1.0},
         {"editorial_serif", "CREATIVE\nDESIGN EVENT", 3, 0.1, 0.18, 0.78, 0.3, 1.05},
         {"subheading", "Ideas, craft, motion, and visual storytelling.", 3, 0.1, 0.53, 0.72, 0.12, 0.82},
         {"caption", "14 MAY 2027  |  HARBOUR HALL  |  EXAMPLE.COM", 3, 0.1, 0.82, 0.78, 0.08, 0.8}},
    };
    const Layout sale{
        "diagonal",
        1,
        2,
        false,
        {{"burst", 3, 4, "Offer Burst"}, {"underline", 4, 3, "Underline"}},
        {{"hero_bold", "BIG\nSALE", 4, 0.08, 0.13, 0.62, 0.3, 1.2},
         {"price", "50% OFF", 4, 0.55, 0.58, 0.36, 0.17, 0.78},
         {"caption", "LIMITED TIME  |  SHOP NOW", 4, 0.09, 0.84, 0.76, 0.08, 0.95}},
    };
    const Layout cinematic{
        "dark_vignette",
        1,
        2,
        false,
        {{"gradient_orb", 2, 3, "Atmosphere Orb"}, {"ring", 4, 3, "Orbital Ring"}},
        {{"condensed_title", "BEYOND\nTHE FRAME", 5, 0.08, 0.58, 0.84, 0.24, 1.0},
         {"caption", "AN ORIGINAL VISUAL EXPERIENCE", 4, 0.12, 0.84, 0.76, 0.06, 0.82}},
    };
    const Layout photo{
        "paper",
        4,
        5,
        false,
        {{"photo_placeholder", 2, 5, "Replace with Photo"}, {"rounded_card", 1, 5, "Information Card"}},
        {{"hero_bold", "MAKE IT\nUNMISSABLE", 5, 0.08, 0.1, 0.68, 0.28, 0.95},
         {"subheading", "Add your product, project, service, or story here.", 5, 0.1, 0.7, 0.72, 0.12, 0.78},
         {"caption", "BOOK YOUR VISIT  |  EXAMPLE.COM", 5, 0.1, 0.84, 0.74, 0.07, 0.78}},
    };
    const Layout quote{
        "mesh",
        4,
        1,
        false,
        {{"blob", 1, 5, "Decorative Blob"}},
        {{"quote", "CREATE WITH\nPURPOSE AND PLAY", 3, 0.12, 0.25, 0.76, 0.34, 1.0},
         {"caption", "OMBREVALE CREATIVE STUDIO", 3, 0.18, 0.72, 0.64, 0.08, 0.82}},
    };
    // The drawing name can stay empty because a transparent layout never reads it. Bar, name and
    // role slide in 5 frames apart; the last run starts at 11 and ends at 39, well inside the
    // range of 96.
    const Layout lower_third{
        {},
        1,
        2,
        true,
        {{"rounded_card", 2, 5, "Lower Third Bar"}},
        {{"lower_third_name", "MAYA LINDQVIST", 5, 0.1, 0.72, 0.55, 0.1, 1.0},
         {"lower_third_role", "ANIMATOR  |  OMBREVALE", 5, 0.1, 0.81, 0.55, 0.08, 1.0}},
        96,
        {{0, "slide_left", 1, 28}, {1, "slide_left", 6, 28}, {2, "slide_left", 11, 28}},
    };
    // The runs overlap: band from 1 to 27, headline from 8 to 40, caption from 24 to 48.
    const Layout kinetic{
        "linear",
        3,
        1,
        false,
        {{"diagonal_band", 2, 4, "Kinetic Band"}},
        {{"hero_bold", "MOVE\nWITH IDEAS", 5, 0.12, 0.24, 0.72, 0.3, 1.1},
         {"caption", "MOTION GRAPHICS BY OMBREVALE", 5, 0.13, 0.66, 0.7, 0.08, 0.9}},
        90,
        {{0, "slide_right", 1, 26}, {1, "pop_in", 8, 32}, {2, "fade_in", 24, 24}},
    };

    std::map<QString, Layout> layouts;
    for (const char* id : {"minimal_event", "conference", "business_flyer", "portfolio_cover"}) layouts[id] = editorial;
    for (const char* id : {"bold_sale", "story_launch", "vertical_promo"}) layouts[id] = sale;
    for (const char* id : {"album_cover", "film_poster"}) layouts[id] = cinematic;
    // Layers 0 and 1 are the orb and the ring, so only the graphics move and both texts stand
    // still.
    layouts["logo_reveal"] = with_animation(cinematic, 72, {{0, "pop_in", 1, 24}, {1, "spin_in", 8, 36}});
    for (const char* id : {"food_promo", "real_estate", "youtube_creator", "fashion_editorial"}) layouts[id] = photo;
    // Photo has two elements, so layer 2 is its first text, the headline.
    layouts["product_spotlight"] = with_animation(photo, 120, {{0, "zoom_in", 1, 50}, {2, "slide_left", 12, 38}});
    for (const char* id : {"education", "social_quote"}) layouts[id] = quote;
    // Quote has a single element, so layer 1 is the quotation itself.
    layouts["motion_quote"] = with_animation(quote, 96, {{1, "pop_in", 1, 36}});
    layouts["lower_third"] = lower_third;
    layouts["kinetic_title"] = kinetic;
    return layouts;
}

// The table is built on the first call and not changed afterwards, so the returned reference stays
// valid. An id without an entry gets the fallback layout.
const Layout& layout_for(const QString& template_id) {
    static const std::map<QString, Layout> layouts = make_layouts();
    static const Layout fallback{
        "mesh",
        1,
        2,
        false,
        {{"ring", 4, 5, "Graphic Ring"}},
        {{"hero_bold", "CREATE\nYOUR STORY", 5, 0.1, 0.18, 0.8, 0.3, 1.0},
         {"subheading", "A professional graphic template ready to customize.", 5, 0.11, 0.58, 0.72, 0.12, 0.8}},
    };
    auto found = layouts.find(template_id);
    return found == layouts.end() ? fallback : found->second;
}

}  // namespace

// An empty id from add_graphic_element is handed back as it is, with no layer renamed.
QString _template_add_element(RasterProject& project, const QString& element_id, const QString& primary,
                              const QString& secondary, const QString& name) {
    const QString id = add_graphic_element(project, element_id, primary, secondary);
    if (!id.isEmpty() && !name.isEmpty()) {
        project.layer(id)->name = name;
        project.touch_layer(id);
    }
    return id;
}

QString _template_add_text(RasterProject& project, const QString& style_id, const QString& text, const QString& color,
                           double x, double y, double width, double height, double factor) {
    const QString id = add_text_style(project, style_id, text, color);
    if (id.isEmpty()) return {};
    // The style has already filled the text data; only its place, box and font size are adjusted.
    // On a 1920 x 1080 project, x = 0.1 and width = 0.55 give 192 and 1056.
    TextData& data = project.layer(id)->text_data;
    data.x = x * project.width;
    data.y = y * project.height;
    data.box_width = width * project.width;
    data.box_height = height * project.height;
    data.font_size *= factor;
    project.touch_layer(id);
    return id;
}

std::unique_ptr<RasterProject> build_template_project(const QString& template_id) {
    const DesignTemplate& row = design_template(template_id);
    const QStringList palette = _palette_colors(row.palette);
    // QStringList::value gives an empty string for a position beyond the palette instead of
    // failing.
    const auto colour = [&](int position) { return palette.value(position - 1); };
    const Layout& layout = layout_for(template_id);

    // The background layer gets the layout's drawing straight away: the
    // solid fill and the first linear gradient it would replace are never seen.
    auto project = _blank_design(row.preset, colour(1), [&](const RasterProject& scene) {
        if (layout.transparent) return _new_image(scene.width, scene.height);
        return render_background(scene.width, scene.height, layout.background, colour(layout.background_primary),
                                 colour(layout.background_secondary));
    });
    project->project_palette = palette;
    if (layout.transparent) {
        project->transparent_background = true;
        project->background_color = QStringLiteral("#000000");
    }

    // Every spec takes a slot, with an empty id when its layer could not be added, so the
    // positions used by the animations still match.
    std::vector<QString> added;
    for (const ElementSpec& element : layout.elements) {
        added.push_back(_template_add_element(*project, element.kind, colour(element.primary),
                                              colour(element.secondary), element.name));
    }
    for (const TextSpec& text : layout.texts) {
        added.push_back(_template_add_text(*project, text.style, text.text, colour(text.color), text.x, text.y,
                                           text.width, text.height, text.factor));
    }
    // Set before the animations so that their runs already fit and apply_motion_preset has no need
    // to grow the range.
    if (layout.range_end > 0) {
        project->frame_end = layout.range_end;
        project->playback_end = layout.range_end;
    }
    for (const AnimationSpec& animation : layout.animations) {
        // at() throws when a layout names a layer it does not have; an empty id only skips that
        // animation.
        const QString& id = added.at(animation.layer);
        if (id.isEmpty()) continue;
        apply_motion_preset(*project, animation.preset, QStringLiteral("layer"), animation.from, animation.frames,
                            {id});
    }
    // For a motion template whose range is still a single frame. It gets the canvas preset's frame
    // count but at least 72: 48 becomes 72, 120 stays 120. A layout with its own range_end is past
    // this test.
    if (row.motion && project->frame_end <= 1) {
        const int end = std::max(72, canvas_preset(row.preset).frames);
        project->frame_end = end;
        project->playback_end = end;
    }
    project->current_frame = 1;
    // Has to follow all the edits above, since apply_motion_preset sets the flag; the new project
    // then starts out unmodified.
    project->modified = false;
    return project;
}

}  // namespace ov

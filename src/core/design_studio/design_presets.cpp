/*
 * Fills the design studio's constant tables during static initialization and answers lookups by
 * id. Small helpers turn string literals into records, `table` gathers rows into an ordered map,
 * and the globals are built in the order they are defined here. Templates name their canvas and
 * palette by id string, so those ids have to match rows of the two earlier tables; nothing checks
 * this when the tables are built. The three lookups at the end fall back to a table's first row on
 * an unknown id, so which row stands first matters and the tables they read must not be empty.
 */
#include "core/design_studio/design_presets.h"

#include <initializer_list>
#include <utility>

namespace ov {

namespace {

// The callers name V explicitly, as in table<CanvasPreset>, because the compiler cannot deduce it
// from nested braces.
template <class V>
OrderedMap<QString, V> table(std::initializer_list<std::pair<const char*, V>> rows) {
    OrderedMap<QString, V> out;
    // Rows go in as written, so the source order becomes the order of the map. The elements of an
    // initializer_list are const, so the record is copied, not moved. Ids are read as Latin-1,
    // which agrees with the UTF-8 used for the other text as long as ids stay plain ASCII.
    for (const auto& [id, record] : rows) out.insert_or_assign(QString::fromLatin1(id), record);
    return out;
}

// Decodes as UTF-8, so a display text may hold characters beyond ASCII if the source file is saved
// in that encoding.
QString s(const char* text) { return QString::fromUtf8(text); }

// The braces fill the struct by position, so the argument order has to follow the field order of
// CanvasPreset; width and height, or fps and frames, would swap without a compile error.
CanvasPreset canvas(const char* name, int width, int height, int fps, int frames) {
    return {s(name), width, height, fps, frames};
}

// Colours keep the order given, which matters because they are addressed by position. The count is
// not enforced here: a row with four colours would compile and leave position 4 out of range.
BrandPalette palette(const char* name, std::initializer_list<const char*> colors) {
    BrandPalette out{s(name), {}};
    for (const char* color : colors) out.colors.append(s(color));
    return out;
}

// The six trailing numbers are box x, y, width, height and then letter spacing, with the font size
// standing earlier between font and colour. All are doubles filled by position, so a changed field
// order in TextStyle would shift values silently.
TextStyle style(const char* name, const char* text, const char* font, double size, const char* color,
                const char* alignment, double x, double y, double width, double height, double letter) {
    return {s(name), s(text), s(font), size, s(color), s(alignment), x, y, width, height, letter};
}

// Takes the id first but stores the name first: the id becomes the record's `kind`, so an
// element's kind equals its key in GRAPHIC_ELEMENTS.
GraphicElement element(const char* id, const char* name) { return {s(name), s(id)}; }

// Both flags default to false, so a plain row needs two texts. Setting `camera` alone means
// writing `false` for `loop` before it, as the camera rows do.
MotionPreset motion(const char* name, const char* interpolation, bool loop = false, bool camera = false) {
    return {s(name), s(interpolation), loop, camera};
}

// Goes through the public _template so that both ways of making a template share one field order.
// Inside this body the parameters `palette` and `motion` hide the helper functions of those names.
DesignTemplate tpl(const char* name, const char* category, const char* preset, const char* palette,
                   const char* description, bool motion = false) {
    return _template(s(name), s(category), s(preset), s(palette), s(description), motion);
}

// Built by its own loop instead of `table` because the id is needed twice, as the key and as the
// record's kind; this way a row states it once and the two cannot drift apart.
OrderedMap<QString, GraphicElement> elements() {
    OrderedMap<QString, GraphicElement> out;
    // The list type is spelled out because a range-for cannot deduce it from nested braces.
    for (const auto& [id, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"rounded_card", "Rounded Card"},
             {"circle", "Circle"},
             {"ring", "Ring"},
             {"blob", "Organic Blob"},
             {"diagonal_band", "Diagonal Band"},
             {"gradient_orb", "Gradient Orb"},
             {"dot_grid", "Dot Grid"},
             {"line_grid", "Line Grid"},
             {"frame", "Poster Frame"},
             {"burst", "Sale Burst"},
             {"arrow", "Graphic Arrow"},
             {"underline", "Headline Underline"},
             {"speech_bubble", "Speech Bubble"},
             {"star", "Star"},
             {"wave", "Wave Strip"},
             {"photo_placeholder", "Photo Placeholder"},
             {"qr_placeholder", "QR Placeholder"},
         })
        out.insert_or_assign(s(id), element(id, name));
    return out;
}

}  // namespace

// Lies outside the unnamed namespace because the header declares it for other files. The default
// for `motion` is in the header and must not be repeated here.
DesignTemplate _template(const QString& name, const QString& category, const QString& preset, const QString& palette,
                         const QString& description, bool motion) {
    return {name, category, preset, palette, description, motion};
}

// Sizes are in pixels. The A4 rows are the paper size at 300 dots per inch (210 mm / 25.4 * 300 is
// about 2480), and the 24 x 36 poster works out at 100 pixels per inch. Two rows hold more than
// one frame: story_reel runs 120 / 30 = 4 seconds and youtube_motion 180 / 30 = 6 seconds. The
// first row is the fallback of canvas_preset.
const OrderedMap<QString, CanvasPreset> CANVAS_PRESETS = table<CanvasPreset>({
    {"instagram_square", canvas("Instagram Square", 1080, 1080, 24, 1)},
    {"instagram_portrait", canvas("Instagram Portrait", 1080, 1350, 24, 1)},
    {"story_reel", canvas("Story / Reel", 1080, 1920, 30, 120)},
    {"youtube_thumbnail", canvas("YouTube Thumbnail", 1920, 1080, 30, 1)},
    {"youtube_motion", canvas("YouTube Motion Graphic", 1920, 1080, 30, 180)},
    {"facebook_post", canvas("Facebook Post", 1200, 1500, 24, 1)},
    {"linkedin_banner", canvas("LinkedIn Banner", 1584, 396, 24, 1)},
    {"x_header", canvas("X Header", 1500, 500, 24, 1)},
    {"a4_portrait", canvas("A4 Portrait 300 DPI", 2480, 3508, 24, 1)},
    {"a4_landscape", canvas("A4 Landscape 300 DPI", 3508, 2480, 24, 1)},
    {"poster_24x36", canvas("Poster 24 x 36 Ratio", 2400, 3600, 24, 1)},
    {"presentation_hd", canvas("Presentation 16:9", 1920, 1080, 30, 1)},
});

// A colour's position is its identity to readers of the list, so reordering a row recolours
// whatever uses it. The first row is also what _palette_colors gives for an unknown id.
const OrderedMap<QString, BrandPalette> BRAND_PALETTES = table<BrandPalette>({
    {"ombrevale", palette("Ombrevale Studio", {"#E83E6C", "#F7B32B", "#2B2D42", "#EDF2F4", "#FFFFFF"})},
    {"midnight_neon", palette("Midnight Neon", {"#0B1020", "#5B5BF7", "#28D7C0", "#F75CFF", "#F5F7FF"})},
    {"editorial", palette("Editorial", {"#111111", "#F5F0E8", "#D94C3D", "#D6B65A", "#FFFFFF"})},
    {"earth", palette("Earth and Craft", {"#283618", "#606C38", "#DDA15E", "#BC6C25", "#FEFAE0"})},
    {"ocean", palette("Ocean", {"#003049", "#0077B6", "#00B4D8", "#90E0EF", "#CAF0F8"})},
    {"fashion", palette("Fashion Contrast", {"#0A0A0A", "#F5F5F5", "#FF2E63", "#08D9D6", "#252A34"})},
    {"food", palette("Food Warmth", {"#4A1C1C", "#C44536", "#F2A65A", "#F6E8EA", "#2E4057"})},
    {"pastel", palette("Soft Pastel", {"#F7CAD0", "#F4ACB7", "#9D8189", "#D8E2DC", "#FFE5D9"})},
});

// Box fractions follow the canvas they land on: hero_bold starts at 0.1 * 1080 = 108 pixels on a
// 1080-wide canvas and ends at (0.1 + 0.78) * 1080 = 950.4. In these rows x + width and y + height
// stay below 1, which keeps the boxes inside the canvas. The two lower-third rows share their left
// edge and width so that they line up when used together.
const OrderedMap<QString, TextStyle> TEXT_STYLES = table<TextStyle>({
    {"hero_bold", style("Hero Bold", "YOUR BIG IDEA", "Arial Black", 120, "#FFFFFF", "Left", 0.1, 0.14, 0.78, 0.24,
                        -2.0)},
    {"editorial_serif", style("Editorial Serif", "Editorial\nHeadline", "Georgia", 108, "#111111", "Left", 0.12, 0.12,
                              0.76, 0.32, -1.0)},
    {"condensed_title", style("Condensed Title", "DESIGN FOR IMPACT", "Arial Narrow", 96, "#FFFFFF", "Center", 0.08,
                              0.18, 0.84, 0.18, 3.0)},
    {"subheading", style("Subheading", "A clear supporting message goes here", "Arial", 42, "#E8E8E8", "Left", 0.12,
                         0.42, 0.72, 0.14, 0.4)},
    {"caption",
     style("Caption", "CATEGORY / DATE / LOCATION", "Arial", 24, "#FFFFFF", "Left", 0.12, 0.78, 0.72, 0.08, 3.0)},
    {"price", style("Price Badge Text", "$49", "Arial Black", 112, "#FFFFFF", "Center", 0.58, 0.64, 0.32, 0.18, -2.0)},
    {"quote", style("Quote", "Create work that makes people stop and look.", "Georgia", 64, "#202020", "Center", 0.12,
                    0.28, 0.76, 0.38, 0.0)},
    {"lower_third_name",
     style("Lower Third Name", "MAYA LINDQVIST", "Arial Black", 54, "#FFFFFF", "Left", 0.1, 0.74, 0.54, 0.1, 0.5)},
    {"lower_third_role",
     style("Lower Third Role", "Animator and Creator", "Arial", 30, "#FFFFFF", "Left", 0.1, 0.82, 0.54, 0.08, 0.3)},
});

const OrderedMap<QString, GraphicElement> GRAPHIC_ELEMENTS = elements();

// A record here is just a display name, so whatever draws a background has to tell them apart by
// the id.
const OrderedMap<QString, BackgroundStyle> BACKGROUND_STYLES = table<BackgroundStyle>({
    {"solid", {s("Solid")}},
    {"linear", {s("Linear Gradient")}},
    {"radial", {s("Radial Gradient")}},
    {"diagonal", {s("Diagonal Split")}},
    {"sunset", {s("Sunset Gradient")}},
    {"mesh", {s("Soft Mesh Gradient")}},
    {"paper", {s("Paper Grain")}},
    {"dark_vignette", {s("Dark Vignette")}},
});

// The slide ids follow two conventions: slide_left enters from the left and slide_up from the
// bottom, while the slide_out ids name the side the motion leaves by. Pulse, float and shake set
// `loop`; the two camera rows set `camera`; no row sets both.
const OrderedMap<QString, MotionPreset> MOTION_PRESETS = table<MotionPreset>({
    {"fade_in", motion("Fade In", "Ease Out")},
    {"fade_out", motion("Fade Out", "Ease In")},
    {"slide_left", motion("Slide In from Left", "Ease Out")},
    {"slide_right", motion("Slide In from Right", "Ease Out")},
    {"slide_up", motion("Slide In from Bottom", "Ease Out")},
    {"slide_down", motion("Slide In from Top", "Ease Out")},
    {"slide_out_left", motion("Slide Out to Left", "Ease In")},
    {"slide_out_right", motion("Slide Out to Right", "Ease In")},
    {"slide_out_top", motion("Slide Out to Top", "Ease In")},
    {"slide_out_bottom", motion("Slide Out to Bottom", "Ease In")},
    {"pop_in", motion("Pop In", "Back Ease")},
    {"zoom_in", motion("Zoom In", "Ease Out")},
    {"zoom_out", motion("Zoom Out", "Ease In Out")},
    {"spin_in", motion("Spin In", "Ease Out")},
    {"wipe_x", motion("Horizontal Reveal", "Ease In Out")},
    {"wipe_y", motion("Vertical Reveal", "Ease In Out")},
    {"pulse", motion("Pulse Loop", "Ease In Out", true)},
    {"float", motion("Float Loop", "Ease In Out", true)},
    {"shake", motion("Graphic Shake", "Linear", true)},
    {"camera_push", motion("Camera Push In", "Ease In Out", false, true)},
    {"camera_pan", motion("Camera Pan", "Ease In Out", false, true)},
});

// The third and fourth arguments are the CANVAS_PRESETS and BRAND_PALETTES ids. The `motion` flag
// is set on exactly the rows of category "Motion" and cannot be derived from the canvas:
// logo_reveal has it on a one-frame preset, while story_launch lacks it on a 120-frame one.
const OrderedMap<QString, DesignTemplate> DESIGN_TEMPLATES = table<DesignTemplate>({
    {"minimal_event", tpl("Minimal Event Poster", "Poster", "instagram_portrait", "editorial",
                          "Bold editorial event layout with framed typography.")},
    {"bold_sale", tpl("Bold Sale Campaign", "Poster", "instagram_square", "fashion",
                      "High-contrast sale design with burst and price badge.")},
    {"film_poster", tpl("Cinematic Film Poster", "Poster", "poster_24x36", "midnight_neon",
                        "Dark cinematic composition with atmospheric orb and credits.")},
    {"food_promo", tpl("Food Promotion", "Poster", "instagram_portrait", "food",
                       "Warm restaurant promotion with product frame and offer badge.")},
    {"fashion_editorial", tpl("Fashion Editorial", "Poster", "instagram_portrait", "fashion",
                              "Clean fashion campaign with oversized type and image frame.")},
    {"conference", tpl("Creative Conference", "Poster", "a4_portrait", "ocean",
                       "Professional conference poster with schedule hierarchy.")},
    {"education", tpl("Education Workshop", "Poster", "instagram_portrait", "pastel",
                      "Friendly workshop poster with cards and clear information blocks.")},
    {"real_estate", tpl("Real Estate Listing", "Poster", "instagram_portrait", "earth",
                        "Property promotion with photograph placeholder and feature strip.")},
    {"youtube_creator", tpl("Creator Thumbnail", "Social", "youtube_thumbnail", "ombrevale",
                            "High-impact YouTube thumbnail layout with title and image zone.")},
    {"social_quote", tpl("Social Quote Card", "Social", "instagram_square", "pastel",
                         "Balanced quote card with decorative shapes.")},
    {"album_cover", tpl("Album Cover", "Social", "instagram_square", "midnight_neon",
                        "Abstract music cover with orbital geometry and bold title.")},
    {"story_launch", tpl("Story Product Launch", "Social", "story_reel", "ombrevale",
                         "Vertical launch story with CTA and product placeholder.")},
    {"business_flyer", tpl("Business Flyer", "Print", "a4_portrait", "ocean",
                           "Structured services flyer with header, cards, and contact footer.")},
    {"portfolio_cover", tpl("Portfolio Cover", "Print", "a4_portrait", "editorial",
                            "Minimal portfolio cover for artists and designers.")},
    {"kinetic_title", tpl("Kinetic Title Opener", "Motion", "youtube_motion", "ombrevale",
                          "Animated title opener with staggered type and moving bands.", true)},
    {"lower_third", tpl("Professional Lower Third", "Motion", "youtube_motion", "ocean",
                        "Transparent lower-third package with name and role animation.", true)},
    {"logo_reveal", tpl("Logo Reveal", "Motion", "instagram_square", "midnight_neon",
                        "Simple emblem reveal with ring, pulse, and title animation.", true)},
    {"motion_quote", tpl("Motion Quote", "Motion", "instagram_square", "pastel",
                         "Animated quote composition for social media.", true)},
    {"product_spotlight", tpl("Product Spotlight", "Motion", "youtube_motion", "fashion",
                              "Product feature motion card with animated callouts.", true)},
    {"vertical_promo", tpl("Vertical Promo Reel", "Motion", "story_reel", "food",
                           "Vertical promotional motion graphic with offer and CTA.", true)},
});

QStringList _palette_colors(const QString& palette_id) {
    const BrandPalette* found = BRAND_PALETTES.find(palette_id);
    // The caller gets the first palette's colours with no sign that the id was unknown; code that
    // must tell the cases apart has to look in BRAND_PALETTES itself.
    if (!found) found = &BRAND_PALETTES.begin()->second;
    return QStringList(found->colors);
}

// Returns a reference into the constant table, so it stays valid while the program runs and costs
// no copy. An unknown id yields instagram_square, the row standing first.
const CanvasPreset& canvas_preset(const QString& preset_id) {
    const CanvasPreset* found = CANVAS_PRESETS.find(preset_id);
    return found ? *found : CANVAS_PRESETS.begin()->second;
}

// Works like canvas_preset on the template table, so an unknown id yields minimal_event. The
// result's `preset` and `palette` are ids to pass on to canvas_preset and _palette_colors.
const DesignTemplate& design_template(const QString& template_id) {
    const DesignTemplate* found = DESIGN_TEMPLATES.find(template_id);
    return found ? *found : DESIGN_TEMPLATES.begin()->second;
}

}  // namespace ov

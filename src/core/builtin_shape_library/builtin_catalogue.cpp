/*
 * Turns constant tables of shape keys into library records, and turns a key into its picture. Each
 * table row takes its size from the key at compile time, by the same natural_size rules that
 * builtin_shape_size applies to a QString at run time, so a record and a later size query agree.
 * SPECS gathers the row tables, and the lookups by kind scan it, yielding nothing for an unknown
 * kind. Pictures take a separate path: render_builtin_shape looks in IMAGE_CACHE, on a miss picks
 * a drawing routine by the key's prefix, and stores the result.
 */
#include "core/builtin_shape_library/builtin_catalogue.h"

#include <algorithm>
#include <string>

#include "core/builtin_shape_library/comic_drawing.h"
#include "core/builtin_shape_library/face_drawing.h"

namespace ov {

namespace {

// The prefix decides both the size and the drawing routine, so natural_size and draw_shape must
// know the same prefixes. None of the four is the beginning of another, so the order in which they
// are tested does not matter.
constexpr std::string_view MOUTH_PREFIX = "mouth_";
constexpr std::string_view EXPRESSION_PREFIX = "expression_";
constexpr std::string_view EMOJI_PREFIX = "emoji_";
constexpr std::string_view COMIC_PREFIX = "comic_";

struct PixelSize {
    int width = 0;
    int height = 0;
};

constexpr PixelSize MOUTH_SIZE{320, 160};
constexpr PixelSize EXPRESSION_SIZE{360, 360};
constexpr PixelSize EMOJI_SIZE{320, 320};
// What a comic key outside COMIC_SIZES draws on.
constexpr PixelSize OTHER_COMIC_SIZE{420, 320};

struct ComicSize {
    std::string_view key;
    PixelSize size;
};

// Searched from the top for an exact match, so the order is free, but a key entered twice would
// take the size of its first entry.
constexpr ComicSize COMIC_SIZES[] = {
    {"comic_speech", {420, 320}},
    {"comic_speech_left", {420, 320}},
    {"comic_speech_right", {420, 320}},
    {"comic_speech_round", {420, 320}},
    {"comic_speech_square", {420, 320}},
    {"comic_thought", {420, 320}},
    {"comic_thought_soft", {420, 320}},
    {"comic_burst", {420, 320}},
    {"comic_shout_burst", {420, 320}},
    {"comic_whisper_dashed", {420, 320}},
    {"comic_speed", {420, 320}},
    {"comic_impact", {420, 320}},
    {"comic_explosion", {420, 320}},
    {"comic_halftone", {420, 320}},
    {"comic_heart", {360, 360}},
    {"comic_sparkle", {360, 360}},
    {"comic_anger", {360, 360}},
    {"comic_sleep_z", {360, 360}},
    {"comic_surprise_rays", {420, 420}},
    {"comic_manga_focus", {420, 420}},
    {"comic_sweat", {300, 360}},
    {"comic_tear", {300, 360}},
    {"comic_lightning", {320, 420}},
    {"comic_speed_vertical", {320, 420}},
    {"comic_question", {300, 420}},
    {"comic_exclamation", {260, 420}},
    {"comic_question_exclamation", {340, 420}},
    {"comic_caption_box", {420, 180}},
    {"comic_caption_round", {420, 180}},
    {"comic_speech_wide", {520, 260}},
    {"comic_speech_vertical", {300, 460}},
    {"comic_sound_bang", {520, 280}},
    {"comic_sound_boom", {520, 280}},
    {"comic_sound_wham", {520, 280}},
    {"comic_blush", {360, 260}},
};

// The size of a key of a known prefix; {0, 0} for any other key.
template <class Key, class StartsWith, class Equals>
constexpr PixelSize natural_size(const Key& key, StartsWith starts_with, Equals equals) {
    if (starts_with(key, MOUTH_PREFIX)) return MOUTH_SIZE;
    if (starts_with(key, EXPRESSION_PREFIX)) return EXPRESSION_SIZE;
    if (starts_with(key, EMOJI_PREFIX)) return EMOJI_SIZE;
    if (starts_with(key, COMIC_PREFIX)) {
        // The whole key has to match: comic_speech is also the beginning of comic_speech_wide,
        // which is 520 x 260 and not 420 x 320.
        for (const ComicSize& comic : COMIC_SIZES) {
            if (equals(key, comic.key)) return comic.size;
        }
        // Reached for run-time keys only, since row refuses an unlisted comic key while compiling.
        return OTHER_COMIC_SIZE;
    }
    // The zero width is what callers test: row refuses the key, and builtin_shape_size turns it
    // into an invalid size.
    return {};
}

// The compile-time form, comparing string views. builtin_shape_size passes QString comparisons
// instead, which cannot run in a constant expression.
constexpr PixelSize table_size(std::string_view key) {
    return natural_size(
        key, [](std::string_view k, std::string_view prefix) { return k.starts_with(prefix); },
        [](std::string_view a, std::string_view b) { return a == b; });
}

// A row takes its size from the key; a comic key missing from COMIC_SIZES
// does not compile.
consteval BuiltinShapeSpec row(std::string_view key, std::string_view name) {
    // The table is searched here first because natural_size would hide a missing entry behind
    // OTHER_COMIC_SIZE. Reaching a throw while a consteval function is evaluated is a compile
    // error, never an exception at run time.
    if (key.starts_with(COMIC_PREFIX) && std::none_of(std::begin(COMIC_SIZES), std::end(COMIC_SIZES),
                                                      [&](const ComicSize& comic) { return comic.key == key; })) {
        throw "comic key without a size";
    }
    const PixelSize size = table_size(key);
    if (size.width <= 0) throw "key of no known prefix";
    return {key, name, size.width, size.height};
}

// Row order is the order of the records from builtin_items. The key also forms the record's id, is
// the cache key and goes to the drawing routine, so renaming one affects all three.
constexpr BuiltinShapeSpec MOUTH_ROWS[] = {
    row("mouth_rest", "Rest"), row("mouth_mbp", "M B P"),     row("mouth_ai", "A I"), row("mouth_e", "E"),
    row("mouth_o", "O"),       row("mouth_uwq", "U W Q"),     row("mouth_fv", "F V"), row("mouth_l", "L"),
    row("mouth_th", "TH"),     row("mouth_chjsh", "CH J SH"), row("mouth_r", "R"),    row("mouth_smile", "Smile"),
};

constexpr BuiltinShapeSpec EXPRESSION_ROWS[] = {
    row("expression_neutral", "Neutral"),   row("expression_happy", "Happy"),       row("expression_sad", "Sad"),
    row("expression_angry", "Angry"),       row("expression_surprise", "Surprise"), row("expression_blink", "Blink"),
    row("expression_wink", "Wink"),         row("expression_laugh", "Laugh"),       row("expression_cry", "Cry"),
    row("expression_confused", "Confused"), row("expression_sleepy", "Sleepy"),     row("expression_shock", "Shock"),
};

constexpr BuiltinShapeSpec COMIC_ROWS[] = {
    row("comic_speech", "Speech Bubble"), row("comic_thought", "Thought Bubble"),
    row("comic_burst", "Shout Burst"),    row("comic_speed", "Speed Lines"),
    row("comic_impact", "Impact Star"),   row("comic_heart", "Heart"),
    row("comic_sweat", "Sweat Drop"),     row("comic_tear", "Tear Drop"),
    row("comic_sparkle", "Sparkle"),      row("comic_lightning", "Lightning"),
    row("comic_question", "Question"),    row("comic_exclamation", "Exclamation"),
};

// Names belong to the row and not to the key: comic_shout_burst is "Shout Burst" here and "Burst
// Speech Balloon" in SPEECH_BALLOON_ROWS, yet both rows draw the same picture.
constexpr BuiltinShapeSpec COMIC_SYMBOL_ROWS[] = {
    row("comic_speech_round", "Speech Balloon Round"),
    row("comic_speech_square", "Speech Balloon Square"),
    row("comic_thought_soft", "Thought Bubble"),
    row("comic_shout_burst", "Shout Burst"),
    row("comic_whisper_dashed", "Whisper Balloon"),
    row("comic_caption_box", "Caption Box"),
    row("comic_question", "Question Mark"),
    row("comic_exclamation", "Exclamation Mark"),
    row("comic_question_exclamation", "Question Exclamation"),
    row("comic_heart", "Heart Symbol"),
    row("comic_sweat", "Sweat Drop"),
    row("comic_anger", "Anger Mark"),
    row("comic_surprise_rays", "Surprise Rays"),
    row("comic_halftone", "Comic Halftone"),
};

constexpr BuiltinShapeSpec SPEECH_BALLOON_ROWS[] = {
    row("comic_speech", "Speech Balloon Classic"),
    row("comic_speech_left", "Speech Balloon Left Tail"),
    row("comic_speech_right", "Speech Balloon Right Tail"),
    row("comic_speech_wide", "Speech Balloon Wide"),
    row("comic_speech_vertical", "Speech Balloon Vertical"),
    row("comic_thought", "Thought Balloon"),
    row("comic_shout_burst", "Burst Speech Balloon"),
    row("comic_whisper_dashed", "Dashed Whisper Balloon"),
    row("comic_caption_box", "Caption Box"),
    row("comic_caption_round", "Rounded Caption Box"),
};

constexpr BuiltinShapeSpec ACTION_FX_ROWS[] = {
    row("comic_speed", "Speed Lines"),
    row("comic_speed_vertical", "Vertical Speed Lines"),
    row("comic_impact", "Impact Star"),
    row("comic_explosion", "Explosion"),
    row("comic_lightning", "Lightning"),
    row("comic_sparkle", "Sparkle"),
    row("comic_manga_focus", "Manga Focus Lines"),
    row("comic_sound_bang", "BANG Text FX"),
    row("comic_sound_boom", "BOOM Text FX"),
    row("comic_sound_wham", "WHAM Text FX"),
};

constexpr BuiltinShapeSpec EMOTION_FX_ROWS[] = {
    row("comic_heart", "Heart"),
    row("comic_sweat", "Sweat Drop"),
    row("comic_tear", "Tear Drop"),
    row("comic_anger", "Anger Mark"),
    row("comic_surprise_rays", "Surprise Marks"),
    row("comic_question", "Question Mark"),
    row("comic_exclamation", "Exclamation Mark"),
    row("comic_question_exclamation", "Question / Exclamation"),
    row("comic_sleep_z", "Sleep Z"),
    row("comic_blush", "Blush Marks"),
};

constexpr BuiltinShapeSpec MANGA_SYMBOL_ROWS[] = {
    row("comic_manga_focus", "Focus Lines"),
    row("comic_speed", "Horizontal Speed Lines"),
    row("comic_speed_vertical", "Vertical Speed Lines"),
    row("comic_halftone", "Halftone Screen"),
    row("comic_anger", "Manga Anger"),
    row("comic_sweat", "Manga Sweat"),
    row("comic_surprise_rays", "Shock Rays"),
    row("comic_whisper_dashed", "Soft Whisper Bubble"),
};

constexpr BuiltinShapeSpec EMOJI_ROWS[] = {
    row("emoji_smile", "Smile"),       row("emoji_laugh", "Laugh"), row("emoji_love", "Love"),
    row("emoji_wink", "Wink"),         row("emoji_cool", "Cool"),   row("emoji_sad", "Sad"),
    row("emoji_cry", "Cry"),           row("emoji_angry", "Angry"), row("emoji_surprise", "Surprise"),
    row("emoji_confused", "Confused"), row("emoji_sleep", "Sleep"), row("emoji_celebrate", "Celebrate"),
};

// Placement of every item: its natural size centred in this reference frame.
constexpr int SOURCE_WIDTH = 1920;
constexpr int SOURCE_HEIGHT = 1080;

// A view of the same bytes without a copy, so it must not outlive them. Each byte is read as one
// Latin-1 character, which fits the ASCII keys and labels in the tables.
QLatin1String latin(std::string_view value) {
    return QLatin1String(value.data(), static_cast<qsizetype>(value.size()));
}
// Unlike latin, this copies the characters, so the result may be kept.
QString text(std::string_view value) { return QString(latin(value)); }

// The id is made from the key alone, so comic_heart has the id builtin_comic_heart in all three
// categories that list it. Telling those records apart takes the category as well.
Json item_record(std::string_view kind, const BuiltinShapeSpec& spec) {
    const std::string key(spec.key);
    const std::string category(kind);
    Json metadata = Json::object();
    metadata["builtin"] = true;
    metadata["category"] = category;
    metadata["shapeKey"] = key;
    metadata["sourceWidth"] = SOURCE_WIDTH;
    metadata["sourceHeight"] = SOURCE_HEIGHT;
    // The top left corner that centres the shape: a 320 x 160 mouth lands at (800, 460). The
    // integer division is exact because the sizes in use are even; an odd size would sit half a
    // pixel off centre.
    metadata["sourceX"] = (SOURCE_WIDTH - spec.width) / 2;
    metadata["sourceY"] = (SOURCE_HEIGHT - spec.height) / 2;
    metadata["savedWidth"] = spec.width;
    metadata["savedHeight"] = spec.height;

    Json record = Json::object();
    record["id"] = "builtin_" + key;
    record["name"] = std::string(spec.name);
    record["builtin"] = true;
    record["category"] = category;
    record["shapeKey"] = key;
    record["width"] = spec.width;
    record["height"] = spec.height;
    record["metadata"] = std::move(metadata);
    record["updated"] = 0.0;
    return record;
}

// The comparison is case-sensitive and covers the whole string. The pointer leads into SPECS and
// so stays valid while the program runs; it is null for an unknown kind.
const BuiltinCategorySpec* find_category(const QString& kind) {
    const auto it =
        std::find_if(SPECS.begin(), SPECS.end(), [&](const BuiltinCategorySpec& c) { return kind == latin(c.kind); });
    return it == SPECS.end() ? nullptr : &*it;
}

// Expressions and emoji share _draw_face, and the flag tells it which set the key belongs to. The
// null image for an unknown prefix is what keeps render_builtin_shape from caching such keys.
QImage draw_shape(const QString& key) {
    if (key.startsWith(latin(MOUTH_PREFIX))) return _draw_mouth(key);
    if (key.startsWith(latin(EXPRESSION_PREFIX))) return _draw_face(key, false);
    if (key.startsWith(latin(COMIC_PREFIX))) return _draw_comic(key);
    if (key.startsWith(latin(EMOJI_PREFIX))) return _draw_face(key, true);
    return {};
}

}  // namespace

// The spans refer to the constexpr arrays above and the string views to literals, so copying a
// spec copies no rows. The kinds are spelled again in BUILTIN_KINDS and COMIC_SYMBOL_KINDS in the
// header, so a new or renamed kind has to change in both places.
const std::array<BuiltinCategorySpec, 9> SPECS{{
    {"builtin_mouth", "Mouth / Lip Sync", MOUTH_ROWS},
    {"builtin_expression", "Expressions", EXPRESSION_ROWS},
    {"builtin_comic", "Comic Shapes", COMIC_ROWS},
    {"builtin_comic_symbols", "Comic Symbols Library", COMIC_SYMBOL_ROWS},
    {"builtin_speech_balloons", "Speech Balloons", SPEECH_BALLOON_ROWS},
    {"builtin_action_fx", "Action FX", ACTION_FX_ROWS},
    {"builtin_emotion_fx", "Emotion FX", EMOTION_FX_ROWS},
    {"builtin_manga_symbols", "Manga Symbols", MANGA_SYMBOL_ROWS},
    {"builtin_emoji", "Emoji", EMOJI_ROWS},
}};

LruMap<QString, QImage> IMAGE_CACHE;

bool is_builtin_kind(const QString& kind) { return find_category(kind) != nullptr; }

OrderedMap<QString, QString> category_labels() {
    OrderedMap<QString, QString> labels;
    for (const BuiltinCategorySpec& category : SPECS)
        labels.insert_or_assign(text(category.kind), text(category.label));
    return labels;
}

std::vector<Json> builtin_items(const QString& kind) {
    std::vector<Json> records;
    if (const BuiltinCategorySpec* category = find_category(kind)) {
        records.reserve(category->rows.size());
        for (const BuiltinShapeSpec& spec : category->rows) records.push_back(item_record(category->kind, spec));
    }
    return records;
}

QSize builtin_shape_size(const QString& key) {
    const PixelSize size = natural_size(
        key, [](const QString& k, std::string_view prefix) { return k.startsWith(latin(prefix)); },
        [](const QString& a, std::string_view b) { return a == latin(b); });
    // QSize() is -1 x -1 and therefore invalid, while QSize(0, 0) would pass isValid().
    return size.width > 0 ? QSize(size.width, size.height) : QSize();
}

QImage render_builtin_shape(const QString& key) {
    // The image is returned by value, sharing its pixels by reference count, so the caller's
    // picture survives when a later trim drops the cache entry.
    if (const QImage* cached = IMAGE_CACHE.get(key)) return *cached;
    QImage picture = draw_shape(key);
    // A comic key without a drawing of its own passes this test too: it has a transparent 420 x
    // 320 picture, which is cached like the rest.
    if (!picture.isNull()) {
        IMAGE_CACHE.put(key, picture);
        // The limit is below the 71 distinct keys of the catalogue, so going through all of them
        // drops some pictures, which are drawn again when next asked for.
        IMAGE_CACHE.trim(MAX_IMAGE_CACHE);
    }
    return picture;
}

}  // namespace ov

#pragma once
// The built-in shape catalogue: lip-sync mouths, expression and emoji faces and
// comic symbols, all drawn from code on first use and kept in a small cache.
// Items are offered as records of the same form as the user's shape records.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/lru_map.h"
#include "core/ordered_map.h"

namespace ov {

// Version of the drawings; part of the library panel's thumbnail keys, so that
// pictures of an older set are never reused.
inline constexpr int BUILTIN_LIBRARY_VERSION = 2;

inline const QStringList BUILTIN_KINDS{QStringLiteral("builtin_mouth"), QStringLiteral("builtin_expression"),
                                       QStringLiteral("builtin_comic"), QStringLiteral("builtin_emoji")};
inline const QStringList COMIC_SYMBOL_KINDS{
    QStringLiteral("builtin_comic_symbols"), QStringLiteral("builtin_speech_balloons"),
    QStringLiteral("builtin_action_fx"), QStringLiteral("builtin_emotion_fx"), QStringLiteral("builtin_manga_symbols")};
inline const QStringList ALL_BUILTIN_KINDS = BUILTIN_KINDS + COMIC_SYMBOL_KINDS;

// One item of a category: the shape key chooses the drawing, the size is the
// size of the picture that key draws.
struct BuiltinShapeSpec {
    std::string_view key;
    std::string_view name;
    int width = 0;
    int height = 0;
};

// One category, with its label and its items in display order.
struct BuiltinCategorySpec {
    std::string_view kind;
    std::string_view label;
    std::span<const BuiltinShapeSpec> rows;
};

// The nine categories in display order: 100 items, 71 distinct keys. A key
// listed in several categories has one size.
extern const std::array<BuiltinCategorySpec, 9> SPECS;

// True when `kind` is exactly one of the nine category kinds.
bool is_builtin_kind(const QString& kind);

// A fresh map kind -> label, in display order.
OrderedMap<QString, QString> category_labels();

// Fresh item records of a category in table order, placed at their natural
// size in the middle of a 1920 x 1080 frame; empty for any other kind.
std::vector<Json> builtin_items(const QString& kind);

// The pixel size a key draws at; invalid for a key of no known prefix.
QSize builtin_shape_size(const QString& key);

// Most recently used finished pictures by shape key. GUI thread only.
inline constexpr int MAX_IMAGE_CACHE = 64;
extern LruMap<QString, QImage> IMAGE_CACHE;

// The key's picture in Format_ARGB32_Premultiplied, drawn on first use and
// then served from IMAGE_CACHE. The result shares its pixels with the cache
// until the caller paints on it. A key of no known prefix gives a null image,
// which is not cached.
QImage render_builtin_shape(const QString& key);

}  // namespace ov

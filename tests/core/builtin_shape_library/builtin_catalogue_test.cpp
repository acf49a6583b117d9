/*
 * Checks the built-in shapes from their table to the finished pictures: the records and labels of
 * each category, the rendering of each key, and the cache of recent pictures. Several categories
 * list the same key, so 100 table rows come down to 71 keys, and the cache works by key alone.
 * ov::IMAGE_CACHE is shared by the whole test program and holds up to 64 pictures, so the cache
 * tests first fill it with known keys in a known order.
 */
#include "core/builtin_shape_library/builtin_catalogue.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/builtin_shape_library/comic_drawing.h"
#include "support/image_assert.h"

namespace {

using ov::Json;

// The 71 shape keys in the order they first appear in the table.
QStringList distinct_keys() {
    QStringList keys;
    for (const ov::BuiltinCategorySpec& category : ov::SPECS) {
        for (const ov::BuiltinShapeSpec& spec : category.rows) {
            const QString key = QString::fromLatin1(spec.key.data(), static_cast<qsizetype>(spec.key.size()));
            // Repeats are skipped because fill_cache needs 64 different keys; with a repeated one,
            // an older entry could stay in the cache.
            if (!keys.contains(key)) keys.append(key);
        }
    }
    return keys;
}

// Draws 64 keys in order; afterwards the cache holds exactly these, the first
// one the least recently used, whatever it held before.
void fill_cache(const QStringList& keys) {
    // A failed ASSERT marks the test as failed but returns just from this helper, so the calling
    // test carries on.
    ASSERT_EQ(keys.size(), ov::MAX_IMAGE_CACHE);
    for (const QString& key : keys) ov::render_builtin_shape(key);
    ASSERT_EQ(ov::IMAGE_CACHE.size(), static_cast<std::size_t>(ov::MAX_IMAGE_CACHE));
}

TEST(BuiltinCatalogue, RecordsHoldNamesSizesAndCentredPlacement) {
    struct Case {
        const char* kind;
        int index;
        const char* key;
        const char* name;
        int width, height, source_x, source_y;
    };
    // The position centres the shape on a 1920 by 1080 frame: the 420 by 320 speech bubble gets
    // (1920 - 420) / 2 = 750 and (1080 - 320) / 2 = 380. comic_heart is listed in three
    // categories, where the name may differ but the size does not.
    const Case cases[] = {
        {"builtin_emoji", 0, "emoji_smile", "Smile", 320, 320, 800, 380},
        {"builtin_mouth", 11, "mouth_smile", "Smile", 320, 160, 800, 460},
        {"builtin_comic", 0, "comic_speech", "Speech Bubble", 420, 320, 750, 380},
        {"builtin_comic", 5, "comic_heart", "Heart", 360, 360, 780, 360},
        {"builtin_comic_symbols", 9, "comic_heart", "Heart Symbol", 360, 360, 780, 360},
        {"builtin_emotion_fx", 0, "comic_heart", "Heart", 360, 360, 780, 360},
        {"builtin_speech_balloons", 4, "comic_speech_vertical", "Speech Balloon Vertical", 300, 460, 810, 310},
        {"builtin_action_fx", 7, "comic_sound_bang", "BANG Text FX", 520, 280, 700, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.key);
        const std::vector<Json> items = ov::builtin_items(QString::fromLatin1(c.kind));
        ASSERT_GT(items.size(), static_cast<std::size_t>(c.index));
        const Json& record = items[c.index];
        // The id is built from the key without the category, so the three comic_heart records
        // share one id and it cannot tell them apart.
        EXPECT_EQ(record["id"], std::string("builtin_") + c.key);
        EXPECT_EQ(record["name"], c.name);
        EXPECT_EQ(record["category"], c.kind);
        EXPECT_EQ(record["shapeKey"], c.key);
        EXPECT_EQ(record["width"], c.width);
        EXPECT_EQ(record["height"], c.height);
        EXPECT_EQ(record["metadata"]["sourceX"], c.source_x);
        EXPECT_EQ(record["metadata"]["sourceY"], c.source_y);
        EXPECT_EQ(record["metadata"]["savedWidth"], c.width);
        EXPECT_EQ(record["metadata"]["savedHeight"], c.height);
    }
    EXPECT_EQ(ov::builtin_items(QStringLiteral("builtin_emoji")).size(), 12u);
}

TEST(BuiltinCatalogue, RecordKeepsItsStoredFormAndKeyOrder) {
    const Json record = ov::builtin_items(QStringLiteral("builtin_emoji")).front();
    // Comparing the dumped text fixes the order of the keys and the form of the numbers, such as
    // 0.0 rather than 0 for updated, which a field by field check would let through.
    EXPECT_EQ(record.dump(),
              R"({"id":"builtin_emoji_smile","name":"Smile","builtin":true,"category":"builtin_emoji",)"
              R"("shapeKey":"emoji_smile","width":320,"height":320,"metadata":{"builtin":true,)"
              R"("category":"builtin_emoji","shapeKey":"emoji_smile","sourceWidth":1920,"sourceHeight":1080,)"
              R"("sourceX":800,"sourceY":380,"savedWidth":320,"savedHeight":320},"updated":0.0})");
}

TEST(BuiltinCatalogue, OnlyTheNineKindsInTheirExactSpellingAreBuiltIn) {
    for (const QString& kind : ov::ALL_BUILTIN_KINDS) {
        EXPECT_TRUE(ov::is_builtin_kind(kind)) << kind.toStdString();
        EXPECT_FALSE(ov::builtin_items(kind).empty()) << kind.toStdString();
    }
    // Matching is exact: a different case, a trailing space or the bare prefix gives an empty list
    // rather than an error.
    for (const char* kind : {"poses", "shapes", "BUILTIN_EMOJI", "Builtin_mouth", "builtin_emoji ", "builtin", ""}) {
        EXPECT_FALSE(ov::is_builtin_kind(QString::fromLatin1(kind))) << kind;
        EXPECT_TRUE(ov::builtin_items(QString::fromLatin1(kind)).empty()) << kind;
    }
    EXPECT_EQ(ov::BUILTIN_KINDS.size() + ov::COMIC_SYMBOL_KINDS.size(), 9);
    EXPECT_EQ(ov::ALL_BUILTIN_KINDS.mid(0, 4), ov::BUILTIN_KINDS);
    EXPECT_EQ(ov::ALL_BUILTIN_KINDS.mid(4), ov::COMIC_SYMBOL_KINDS);
}

TEST(BuiltinCatalogue, CategoriesCountsAndLabels) {
    const std::pair<const char*, const char*> expected_labels[] = {
        {"builtin_mouth", "Mouth / Lip Sync"},
        {"builtin_expression", "Expressions"},
        {"builtin_comic", "Comic Shapes"},
        {"builtin_comic_symbols", "Comic Symbols Library"},
        {"builtin_speech_balloons", "Speech Balloons"},
        {"builtin_action_fx", "Action FX"},
        {"builtin_emotion_fx", "Emotion FX"},
        {"builtin_manga_symbols", "Manga Symbols"},
        {"builtin_emoji", "Emoji"},
    };
    const std::size_t expected_counts[] = {12, 12, 12, 14, 10, 10, 10, 8, 12};

    ov::OrderedMap<QString, QString> labels = ov::category_labels();
    // Stops the test on a wrong size, since a tenth label would read past the ends of both arrays.
    ASSERT_EQ(labels.size(), 9u);
    std::size_t i = 0;
    std::size_t rows = 0;
    for (const auto& [kind, label] : labels) {
        EXPECT_EQ(kind, QString::fromLatin1(expected_labels[i].first));
        EXPECT_EQ(label, QString::fromLatin1(expected_labels[i].second));
        EXPECT_EQ(ov::builtin_items(kind).size(), expected_counts[i]) << kind.toStdString();
        rows += ov::builtin_items(kind).size();
        ++i;
    }
    EXPECT_EQ(rows, 100u);

    // The map is the caller's own.
    labels.insert_or_assign(QStringLiteral("builtin_mouth"), QStringLiteral("Changed"));
    labels.insert_or_assign(QStringLiteral("poses"), QStringLiteral("Poses"));
    EXPECT_EQ(*ov::category_labels().find(QStringLiteral("builtin_mouth")), QStringLiteral("Mouth / Lip Sync"));
    EXPECT_EQ(ov::category_labels().size(), 9u);
    EXPECT_FALSE(ov::is_builtin_kind(QStringLiteral("poses")));
}

TEST(BuiltinCatalogue, SeventyOneKeysEachWithOneSize) {
    std::map<std::string, std::pair<int, int>> sizes;
    std::map<std::string, int> by_prefix;
    for (const QString& kind : ov::ALL_BUILTIN_KINDS) {
        for (const Json& record : ov::builtin_items(kind)) {
            const std::string key = record["shapeKey"];
            const std::pair<int, int> size{record["width"], record["height"]};
            // emplace leaves an existing entry alone and returns it, so a key listed again is
            // compared with the size from its first row and is not counted twice by prefix.
            const auto [it, fresh] = sizes.emplace(key, size);
            EXPECT_EQ(it->second, size) << key;
            if (fresh) ++by_prefix[key.substr(0, key.find('_'))];
        }
    }
    EXPECT_EQ(sizes.size(), 71u);
    EXPECT_EQ(by_prefix, (std::map<std::string, int>{{"comic", 35}, {"emoji", 12}, {"expression", 12}, {"mouth", 12}}));
    EXPECT_EQ(distinct_keys().size(), 71);
}

TEST(BuiltinCatalogue, EveryKeyRendersAtItsTableSizeOnTransparent) {
    std::map<QString, QSize> table_sizes;
    for (const QString& kind : ov::ALL_BUILTIN_KINDS) {
        for (const Json& record : ov::builtin_items(kind)) {
            table_sizes[ov::to_qstring(record["shapeKey"])] = QSize(record["width"], record["height"]);
        }
    }
    ASSERT_EQ(table_sizes.size(), 71u);
    for (const auto& [key, size] : table_sizes) {
        SCOPED_TRACE(key.toStdString());
        const QImage image = ov::render_builtin_shape(key);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(ov::builtin_shape_size(key), size);
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
        }
        // The highest alpha in the picture shows that something was drawn, since a blank picture
        // of the right size would pass the checks above.
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) strongest = std::max(strongest, qAlpha(line[x]));
        }
        // "?!" stands in the application's small default font, whose
        // antialiased strokes may stay below full cover.
        EXPECT_GE(strongest, key == QStringLiteral("comic_question_exclamation") ? 128 : 255);
    }
}

TEST(BuiltinCatalogue, KeysOutsideTheTable) {
    // An unknown prefix or a null string gives a null image, while an unknown comic_ key gives a
    // blank 420 by 320 picture, so isNull alone does not tell a caller that a key is missing from
    // the table.
    EXPECT_TRUE(ov::render_builtin_shape(QStringLiteral("pose_smile")).isNull());
    EXPECT_TRUE(ov::render_builtin_shape(QString()).isNull());
    EXPECT_FALSE(ov::builtin_shape_size(QStringLiteral("pose_smile")).isValid());

    const QImage blank = ov::render_builtin_shape(QStringLiteral("comic_nothing"));
    ASSERT_EQ(blank.size(), QSize(420, 320));
    QImage transparent(blank.size(), QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    EXPECT_IMAGES_EQ(transparent, blank);

    const QImage word = ov::render_builtin_shape(QStringLiteral("comic_sound_zap"));
    ASSERT_EQ(word.size(), QSize(420, 320));
    EXPECT_FALSE(ov::test::images_equal(transparent, word));
}

// --- Cache -----------------------------------------------------------------

TEST(BuiltinCache, OneKeyInThreeCategoriesIsDrawnOnce) {
    QStringList keys = distinct_keys();
    // The heart is left out so that it is not in the cache when the test asks for it; 70 keys
    // remain, enough for the 64 places.
    keys.removeAll(QStringLiteral("comic_heart"));
    fill_cache(keys.mid(0, ov::MAX_IMAGE_CACHE));
    ASSERT_FALSE(ov::IMAGE_CACHE.contains(QStringLiteral("comic_heart")));

    // Images that share their pixel data have the same cacheKey, so one entry in the set means
    // that the three requests returned one picture; drawing it each time would give three.
    std::set<qint64> pictures;
    for (const char* kind : {"builtin_comic", "builtin_comic_symbols", "builtin_emotion_fx"}) {
        for (const Json& record : ov::builtin_items(QString::fromLatin1(kind))) {
            if (record["shapeKey"] == "comic_heart") {
                pictures.insert(ov::render_builtin_shape(ov::to_qstring(record["shapeKey"])).cacheKey());
            }
        }
    }
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(*pictures.begin(), ov::IMAGE_CACHE.peek(QStringLiteral("comic_heart"))->cacheKey());
    EXPECT_EQ(ov::IMAGE_CACHE.size(), static_cast<std::size_t>(ov::MAX_IMAGE_CACHE));

    // Drawing directly goes round the cache and gives a new image with its own cacheKey, so equal
    // pixels show that the cached picture is what the drawing code produces.
    const QImage fresh = ov::_draw_comic(QStringLiteral("comic_heart"));
    EXPECT_NE(fresh.cacheKey(), *pictures.begin());
    EXPECT_IMAGES_EQ(fresh, ov::render_builtin_shape(QStringLiteral("comic_heart")));
}

TEST(BuiltinCache, TheLeastRecentlyUsedPictureGoesFirst) {
    const QStringList keys = distinct_keys();
    fill_cache(keys.mid(0, ov::MAX_IMAGE_CACHE));
    const QString& first = keys[0];
    const QString& second = keys[1];
    const QString& extra = keys[ov::MAX_IMAGE_CACHE];

    // After the fill the order runs from keys[0], the oldest, to keys[63]. Asking for keys[0]
    // again moves it to the end, which leaves keys[1] as the next to go.
    const qint64 first_picture = ov::render_builtin_shape(first).cacheKey();  // now the newest
    // Held as an image of its own, since the entry behind the pointer from peek is evicted below.
    // peek has to leave the order alone, or keys[1] would become the newest and survive.
    const QImage second_before = *ov::IMAGE_CACHE.peek(second);

    ov::render_builtin_shape(extra);
    EXPECT_EQ(ov::IMAGE_CACHE.size(), static_cast<std::size_t>(ov::MAX_IMAGE_CACHE));
    EXPECT_TRUE(ov::IMAGE_CACHE.contains(extra));
    EXPECT_TRUE(ov::IMAGE_CACHE.contains(first));
    EXPECT_FALSE(ov::IMAGE_CACHE.contains(second));

    // keys[1] is drawn again and takes the place of keys[2], now the oldest, so keys[0] still
    // gives the same picture afterwards.
    const QImage second_again = ov::render_builtin_shape(second);
    EXPECT_NE(second_again.cacheKey(), second_before.cacheKey());
    EXPECT_IMAGES_EQ(second_before, second_again);
    EXPECT_EQ(ov::render_builtin_shape(first).cacheKey(), first_picture);
}

TEST(BuiltinCache, PaintingOnAResultLeavesTheCachedPicture) {
    const QStringList keys = distinct_keys();
    fill_cache(keys.mid(0, ov::MAX_IMAGE_CACHE));
    const QString key = QStringLiteral("emoji_love");
    QImage mine = ov::render_builtin_shape(key);
    ASSERT_EQ(mine.cacheKey(), ov::IMAGE_CACHE.peek(key)->cacheKey());
    const QImage before = mine.copy();
    {
        // mine shares its pixels with the cached picture until it is painted on, when Qt gives it
        // a copy of its own. The enclosing block ends the painter before the images are compared.
        QPainter painter(&mine);
        painter.fillRect(mine.rect(), Qt::red);
    }
    const QImage next = ov::render_builtin_shape(key);
    EXPECT_NE(next.cacheKey(), mine.cacheKey());
    EXPECT_IMAGES_EQ(before, next);
}

TEST(BuiltinCache, NullPicturesAreNotKeptUnknownComicsAre) {
    const QStringList keys = distinct_keys();
    fill_cache(keys.mid(0, ov::MAX_IMAGE_CACHE));
    const QString oldest = keys[0];
    EXPECT_TRUE(ov::render_builtin_shape(QStringLiteral("shape_1234")).isNull());
    EXPECT_FALSE(ov::IMAGE_CACHE.contains(QStringLiteral("shape_1234")));
    EXPECT_EQ(ov::IMAGE_CACHE.size(), static_cast<std::size_t>(ov::MAX_IMAGE_CACHE));
    // The null result took no place, so nothing was pushed out. contains must not count as a use
    // here, or the oldest key would survive the next step.
    EXPECT_TRUE(ov::IMAGE_CACHE.contains(oldest));

    // An unknown comic_ key gives a blank but real picture, which is kept like the others and
    // pushes out the oldest entry.
    ov::render_builtin_shape(QStringLiteral("comic_unlisted"));
    EXPECT_TRUE(ov::IMAGE_CACHE.contains(QStringLiteral("comic_unlisted")));
    EXPECT_FALSE(ov::IMAGE_CACHE.contains(oldest));
}

}  // namespace

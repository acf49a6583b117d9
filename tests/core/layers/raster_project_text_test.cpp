/*
 * Exercises text layers of a raster project from two sides: the pixels that render_text_layer
 * draws, and the way update_text_layer converts, stores or refuses values. The tests build a
 * TextScene, alter its text data directly or through an update, and judge the result by ink
 * bounds, peak alpha, whole-image equality or cacheKey. The scene's text_cache ties both sides
 * together: rendering visible text fills it, an accepted update empties it and a refused one
 * leaves it alone. Expected positions are measured from the box corner at (40, 30), with
 * tolerances for glyph bearings and rounding.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <functional>
#include <limits>

#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Shared by the scene and metrics_of, so that the heights a test computes belong to the font that
// is drawn.
const QString FAMILY = QStringLiteral("DejaVu Sans");

// The smallest rectangle holding every pixel with alpha; null when none.
QRect ink_bounds(const QImage& image) {
    // The limits start inverted, so the first inked pixel replaces all four of them.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb requires a 32-bit image format.
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Both corner points are inclusive: ink from x = 42 to x = 44 gives a width of 3.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Antialiased edges have lower alpha, so the peak comes from fully covered pixels and shows the
// opacity of the layer. A blank image gives 0.
int highest_alpha(const QImage& image) {
    int highest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) highest = std::max(highest, qAlpha(row[x]));
    }
    return highest;
}

// The cast drops any fraction of the size. Letter spacing is not applied, so the result serves for
// vertical measures.
QFontMetricsF metrics_of(const TextData& data) {
    QFont font(FAMILY);
    font.setPixelSize(static_cast<int>(data.font_size));
    return QFontMetricsF(font);
}

// A 400 x 300 scene whose active layer is a text layer in DejaVu Sans 20 px
// with its box at (40, 30), 300 x 200.
struct TextScene {
    RasterProject scene{400, 300};
    // Borrowed from scene.layers, which owns the layer; valid only while that layer stays in the
    // scene.
    Layer* text = nullptr;

    TextScene() {
        scene.add_text_layer(QPointF(40, 30));
        // The new layer sits at the back of the list; the one at the front is the raster layer
        // that several tests use.
        text = scene.layers.back().get();
        TextData& data = text->text_data;
        data.font_family = FAMILY;
        data.font_size = 20;
        data.box_width = 300;
        data.box_height = 200;
        data.color = "#000000";
        // Cleared so that a test can tell whether its own update set the flag.
        scene.modified = false;
    }

    // Renders with changed text data; each call a fresh revision.
    QImage render(const std::function<void(TextData&)>& change, double scale = 1.0) {
        // Changes pile up: the callback edits the scene's live data, so a later call keeps each
        // field it does not set again.
        change(text->text_data);
        // Must follow the change and precede the render, or the image cached for the earlier data
        // could be returned.
        text->touch();
        return scene.render_text_layer(*text, scale);
    }
};

// ---- Rendering ---------------------------------------------------------------

TEST(TextLayers, EmptyOrRasterRendersTransparentUncached) {
    TextScene t;
    const QImage empty = t.render([](TextData& d) { d.text.clear(); });
    EXPECT_EQ(empty.size(), QSize(400, 300));
    EXPECT_EQ(empty.format(), argb32());
    EXPECT_FALSE(image_has_visible_alpha(empty));
    EXPECT_TRUE(t.scene.text_cache.empty());

    // A layer that holds no text gets the same blank image instead of an error.
    const Layer& raster = *t.scene.layers.front();
    EXPECT_FALSE(image_has_visible_alpha(t.scene.render_text_layer(raster)));
    EXPECT_TRUE(t.scene.text_cache.empty());
}

TEST(TextLayers, ImageSizeFollowsTheScale) {
    struct Case {
        // Extreme scales are limited: 0.001 gives the size of 0.02, 400 x 0.02 = 8 by 300 x 0.02 =
        // 6, and 9.0 gives that of 4.
        double scale;
        QSize size;
    };
    // 400 x 300 scene: 0.125 -> 50 x 37.5, which ties to 38.
    const std::vector<Case> cases{{1.0, {400, 300}}, {0.125, {50, 38}}, {0.001, {8, 6}}, {9.0, {1600, 1200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        TextScene t;
        t.text->text_data.text.clear();
        EXPECT_EQ(t.scene.render_text_layer(*t.text, c.scale).size(), c.size);
    }
}

TEST(TextLayers, RendersIntoTheBoxAndCaches) {
    TextScene t;
    const QImage image = t.render([](TextData& d) {
        d.text = "Hello";
        d.color = "#FF0000";
    });
    const QRect ink = ink_bounds(image);
    ASSERT_FALSE(ink.isNull());
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = ink.left(); x <= ink.right(); ++x) {
            // Channels are premultiplied, so in pure red the red value equals alpha even on a soft
            // edge: half coverage reads about 128 in both. Fully transparent pixels pass as 0 = 0.
            ASSERT_TRUE(qRed(row[x]) == qAlpha(row[x]) && qGreen(row[x]) == 0 && qBlue(row[x]) == 0)
                << "drawn in the colour at " << x << "," << y;
        }
    }
    EXPECT_GE(ink.left(), 40);
    EXPECT_LE(ink.left(), 44);
    EXPECT_GE(ink.top(), 30);
    EXPECT_LE(ink.bottom(), 30 + 25);

    EXPECT_EQ(t.scene.text_cache.size(), 1u);
    // Copies of a QImage share their cacheKey until one is modified, so equal keys mean the stored
    // image came back without a new drawing.
    EXPECT_EQ(t.scene.render_text_layer(*t.text).cacheKey(), image.cacheKey()) << "hit";
    EXPECT_EQ(t.scene.render_text_layer(*t.text, 1.00001).cacheKey(), image.cacheKey()) << "same scale to 4 places";
    EXPECT_NE(t.scene.render_text_layer(*t.text, 0.5).cacheKey(), image.cacheKey());
    EXPECT_EQ(t.scene.text_cache.size(), 2u);

    const QImage doubled = t.scene.render_text_layer(*t.text, 2.0);
    const QRect big = ink_bounds(doubled);
    // Scaling starts at the scene origin, so the distance from the left edge doubles too: ink at
    // 42 moves to about 84.
    EXPECT_NEAR(big.left(), 2 * ink.left(), 3);
    EXPECT_NEAR(big.width(), 2 * ink.width(), 4);
}

TEST(TextLayers, AlignmentWithinTheBox) {
    TextScene t;
    // Text and box stay the same between calls, so any shift of the ink comes from the alignment
    // alone.
    const auto ink_for = [&](const char* alignment) {
        return ink_bounds(t.render([&](TextData& d) {
            d.text = "Mid";
            d.alignment = alignment;
        }));
    };
    const QRect left = ink_for("Left");
    const QRect center = ink_for("Center");
    const QRect right = ink_for("Right");
    EXPECT_NEAR(left.left(), 40, 3);
    EXPECT_NEAR(right.right(), 40 + 300, 3);
    EXPECT_NEAR((center.left() + center.right()) / 2.0, 40 + 150, 3);
    EXPECT_NEAR(center.width(), left.width(), 1);
    EXPECT_EQ(right.top(), left.top());
}

TEST(TextLayers, LineBreaks) {
    struct Case {
        const char* name;
        QString text;
        // The same lines written with plain \n, whose render serves as the reference.
        QString same_as;
    };
    // The first literal is split because a hex escape swallows every hex digit after it: \x0c
    // followed directly by E would be read as the single character 0xCE.
    const std::vector<Case> cases{
        {"every break kind",
         QString::fromUtf16(u"A\rB\r\nC\x0b"
                            "D\x0c"
                            "E\x1c"
                            "F\x1d"
                            "G\x1e"
                            "H\x85I\u2028J\u2029K"),
         "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK"},
        {"separators and CRLF", QString::fromUtf16(u"a\u2028b\r\nc\n"), "a\nb\nc"},
        {"two carriage returns", "a\r\rb", "a\n\nb"},
        {"final break adds no line", "a\n", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScene t;
        // All eleven lines must fit in the box. Otherwise a wrong break near the end could be cut
        // from both images and go unnoticed.
        t.text->text_data.font_size = 12;
        t.text->text_data.box_height = 280;
        const QImage expected = t.render([&](TextData& d) { d.text = c.same_as; });
        const QImage actual = t.render([&](TextData& d) { d.text = c.text; });
        EXPECT_IMAGES_EQ(expected, actual);
    }
}

TEST(TextLayers, LineStepNeverBelowOneFontHeight) {
    TextScene t;
    const QImage one = t.render([](TextData& d) {
        d.text = "A\nB";
        d.line_spacing = 1.0;
    });
    // Still draws "A\nB" from the call above; only the spacing differs.
    const QImage half = t.render([](TextData& d) { d.line_spacing = 0.5; });
    EXPECT_IMAGES_EQ(one, half);
    const QImage wide = t.render([](TextData& d) { d.line_spacing = 2.0; });
    const double height = metrics_of(t.text->text_data).height();
    // Two lines have one gap between them. Doubling the spacing widens it from one font height to
    // two, so the ink grows by one height.
    EXPECT_NEAR(ink_bounds(wide).height() - ink_bounds(one).height(), height, 1.5);
}

TEST(TextLayers, LinesStopBelowTheBox) {
    TextScene t;
    const QFontMetricsF metrics = metrics_of(t.text->text_data);
    // Baselines at ascent + i * height; the third lies past box height + descent.
    const double box_height = metrics.ascent() + 1.5 * metrics.height() - metrics.descent();
    // The limit, box height plus descent, works out at ascent + 1.5 heights. The second baseline,
    // at ascent + 1 height, is inside it and the third, at ascent + 2 heights, is outside, each by
    // half a height.
    const QImage two = t.render([&](TextData& d) {
        d.text = "A\nB";
        d.box_height = box_height;
    });
    const QImage three = t.render([](TextData& d) { d.text = "A\nB\nC\nD"; });
    EXPECT_IMAGES_EQ(two, three);

    // The first line is tested too: a 72 px font in a 24 px box draws nothing.
    const QImage none = t.render([](TextData& d) {
        d.text = "Big";
        d.font_size = 72;
        d.box_height = 24;
    });
    EXPECT_FALSE(image_has_visible_alpha(none));
    // One entry for each of the three renders: touching the layer adds a revision but does not
    // remove older images, unlike an update.
    EXPECT_EQ(t.scene.text_cache.size(), 3u) << "a render that drew nothing is still cached";
}

TEST(TextLayers, WideLinesOverhangTheBox) {
    TextScene t;
    const QRect ink = ink_bounds(t.render([](TextData& d) {
        d.text = "A rather long line of text";
        d.box_width = 24;
    }));
    // The box ends at x = 64, so ink beyond 140 shows that the line is neither wrapped nor
    // clipped.
    EXPECT_GT(ink.right(), 40 + 100);
}

TEST(TextLayers, OpacityRotationAndScaleAboutTheCorner) {
    TextScene t;
    const QImage plain = t.render([](TextData& d) { d.text = "Hello"; });
    const QRect ink = ink_bounds(plain);
    EXPECT_EQ(highest_alpha(plain), 255);
    // Half of 255 is 127.5, hence 128 with a tolerance of 1.
    EXPECT_NEAR(highest_alpha(t.render([](TextData& d) { d.opacity = 0.5; })), 128, 1);
    // The value 9 stays in the data for the renders below, where it still counts as 1.
    EXPECT_EQ(highest_alpha(t.render([](TextData& d) { d.opacity = 9; })), 255) << "limited to 1";

    // A quarter turn clockwise about (40, 30): the text runs down, left of x.
    const QRect turned = ink_bounds(t.render([](TextData& d) { d.rotation = 90; }));
    EXPECT_LE(turned.right(), 40);
    // The gap between corner and ink turns from horizontal to vertical: ink starting at x = 42
    // starts near y = 32 after the turn.
    EXPECT_GE(turned.top(), 30 + ink.left() - 40 - 1);
    EXPECT_NEAR(turned.height(), ink.width(), 2);

    const QRect stretched = ink_bounds(t.render([](TextData& d) {
        // The rotation from the previous render would otherwise persist.
        d.rotation = 0;
        d.scale_x = 2;
    }));
    // Stretching keeps the corner fixed, so only the gap to it doubles: ink at 42 moves to 44, not
    // 84.
    EXPECT_NEAR(stretched.left() - 40, 2 * (ink.left() - 40), 2);
    EXPECT_NEAR(stretched.width(), 2 * ink.width(), 3);
    EXPECT_NEAR(stretched.top(), ink.top(), 1);
}

TEST(TextLayers, TextBounds) {
    TextScene t;
    TextData& data = t.text->text_data;
    data.scale_x = 2;
    data.scale_y = 0.5;
    data.rotation = 45;
    // Each side is multiplied by its scale, 300 x 2 = 600 and 200 x 0.5 = 100, while the corner
    // stays put and the 45 degree rotation is left out.
    EXPECT_EQ(t.scene.text_bounds(*t.text), QRectF(40, 30, 600, 100));
}

// ---- Edits -------------------------------------------------------------------

TEST(TextLayers, UpdateStoresConvertedValues) {
    struct Case {
        const char* key;
        QVariant value;
        std::function<bool(const TextData&)> stored;
    };
    // Values are converted to the field's type first, then limited: a box width of 10 becomes 24,
    // whereas a rotation of 400 is kept. Unknown alignments and colour names do not make the
    // update fail.
    const std::vector<Case> cases{
        {"text", 42, [](const TextData& d) { return d.text == "42"; }},
        {"x", "12.5", [](const TextData& d) { return d.x == 12.5; }},
        {"y", true, [](const TextData& d) { return d.y == 1.0; }},
        {"box_width", 10, [](const TextData& d) { return d.box_width == 24.0; }},
        {"box_height", 500.5, [](const TextData& d) { return d.box_height == 500.5; }},
        {"font_family", "", [](const TextData& d) { return d.font_family == "Arial"; }},
        {"font_family", QVariant(), [](const TextData& d) { return d.font_family == "Arial"; }},
        {"font_family", "Serif", [](const TextData& d) { return d.font_family == "Serif"; }},
        {"font_size", 0.2, [](const TextData& d) { return d.font_size == 1.0; }},
        {"letter_spacing", -3, [](const TextData& d) { return d.letter_spacing == -3.0; }},
        {"line_spacing", 0.1, [](const TextData& d) { return d.line_spacing == 0.25; }},
        {"opacity", 3, [](const TextData& d) { return d.opacity == 1.0; }},
        {"opacity", -1, [](const TextData& d) { return d.opacity == 0.0; }},
        {"alignment", "right", [](const TextData& d) { return d.alignment == "Right"; }},
        {"alignment", "CENTER", [](const TextData& d) { return d.alignment == "Center"; }},
        {"alignment", "justify", [](const TextData& d) { return d.alignment == "Left"; }},
        {"rotation", 400, [](const TextData& d) { return d.rotation == 400.0; }},
        {"scale_x", 0, [](const TextData& d) { return d.scale_x == 0.02; }},
        {"scale_y", 1000, [](const TextData& d) { return d.scale_y == 100.0; }},
        {"color", "#abc", [](const TextData& d) { return d.color == "#AABBCC"; }},
        {"color", "red", [](const TextData& d) { return d.color == "#FF0000"; }},
        {"color", "no such colour", [](const TextData& d) { return d.color == "#000000"; }},
        {"colour", "red", [](const TextData& d) { return d.color == "#000000"; }},  // unknown key ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << c.value.toString().toStdString());
        TextScene t;
        // Puts an image in the cache, without which the check that the update empties it would
        // prove nothing.
        t.scene.render_text_layer(*t.text);
        const int revision = t.text->revision;
        // Succeeds for the unknown key as well, which also raises the revision, sets the modified
        // flag and empties the cache.
        ASSERT_TRUE(t.scene.update_text_layer(t.text->id, {{c.key, c.value}}));
        EXPECT_TRUE(c.stored(t.text->text_data));
        EXPECT_GT(t.text->revision, revision);
        EXPECT_TRUE(t.scene.modified);
        EXPECT_TRUE(t.scene.text_cache.empty()) << "the old render is dropped";
    }
}

TEST(TextLayers, UpdateAppliesInOrder) {
    TextScene t;
    // The values form an ordered list in which a key may repeat; the later x, 7, overwrites the 5.
    ASSERT_TRUE(t.scene.update_text_layer(t.text->id, {{"x", 5}, {"text", "one"}, {"x", 7}}));
    EXPECT_EQ(t.text->text_data.x, 7.0);
    EXPECT_EQ(t.text->text_data.text, "one");
}

TEST(TextLayers, UpdateRefusals) {
    struct Case {
        const char* name;
        // Sets up the obstacle and returns the id that the update is then tried on.
        std::function<QString(TextScene&)> prepare;
    };
    const std::vector<Case> cases{
        {"unknown id", [](TextScene&) { return QStringLiteral("nobody"); }},
        {"raster layer", [](TextScene& t) { return t.scene.layers.front()->id; }},
        {"locked layer",
         [](TextScene& t) {
             t.text->locked = true;
             return t.text->id;
         }},
        {"locked group",
         [](TextScene& t) {
             const QString g = t.scene.create_group("G");
             t.scene.assign_layers_to_group({t.text->id}, g);
             // The layer's own flag stays unset here, so the refusal has to come from the group.
             t.scene.group(g)->locked = true;
             // Reset after the setup calls, so that the final check concerns the update alone.
             t.scene.modified = false;
             return t.text->id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScene t;
        const QString id = c.prepare(t);
        // Read after prepare, so that a revision raised during setup is not blamed on the update.
        const int revision = t.text->revision;
        EXPECT_FALSE(t.scene.update_text_layer(id, {{"text", "changed"}}));
        EXPECT_EQ(t.text->text_data.text, "Text");
        // The raster layer carries text data too, and one case aims the update at it.
        EXPECT_EQ(t.scene.layers.front()->text_data.text, "Text");
        EXPECT_EQ(t.text->revision, revision);
        EXPECT_FALSE(t.scene.modified);
    }
}

TEST(TextLayers, UpdateWithABadValueChangesNothing) {
    struct Case {
        const char* name;
        TextLayerValues values;
        // A missing value for a number raises WrongTypeError; unreadable text, a list, nan or
        // infinity raises InvalidValueError.
        bool wrong_type;  // else an invalid value
    };
    // Two rows put a good value before the bad one. In the first, x = 10 is acceptable but must
    // not be stored once "abc" fails as a font size: an update applies as a whole or not at all.
    const std::vector<Case> cases{
        {"text that is no number", {{"x", 10}, {"font_size", "abc"}}, false},
        {"not finite", {{"opacity", "nan"}}, false},
        {"infinite", {{"rotation", std::numeric_limits<double>::infinity()}}, false},
        {"a list", {{"y", QVariantList{1, 2}}}, false},
        {"missing value", {{"text", "kept?"}, {"x", QVariant()}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScene t;
        const QImage before = t.scene.render_text_layer(*t.text);
        const int revision = t.text->revision;
        if (c.wrong_type) {
            EXPECT_THROW(t.scene.update_text_layer(t.text->id, c.values), WrongTypeError);
        } else {
            EXPECT_THROW(t.scene.update_text_layer(t.text->id, c.values), InvalidValueError);
        }
        EXPECT_EQ(t.text->text_data.x, 40.0);
        EXPECT_EQ(t.text->text_data.text, "Text");
        EXPECT_EQ(t.text->revision, revision);
        EXPECT_FALSE(t.scene.modified);
        // The same key shows that the failed update left the cached image in place.
        EXPECT_EQ(t.scene.render_text_layer(*t.text).cacheKey(), before.cacheKey());
    }
}

}  // namespace
}  // namespace ov

/*
 * Drives the mask of a RasterProject layer through its life: made white, from an image, from a
 * drawing's alpha or from a path, then applied, switched, removed, stored and read back from a
 * zip. The tests start from a Scene, a 96 by 64 project with its first layer, and judge a call by
 * the stored pixels, the layer's mask revision and what masked_red gets after the mask is applied.
 * The archive tests plant the archive path and index entry by hand, so the mask exists as a zip
 * member until layer_mask reads it. Steps inside a test build on each other, because flags and
 * revisions carry over.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <cstdlib>
#include <map>

#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"
#include "support/zip_fixture.h"

namespace ov {
namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, argb32());
    image.fill(colour);
    return image;
}

// The fill writes value straight into each one-byte pixel, so it is the grey level itself and has
// to lie in 0 to 255.
QImage grey(int width, int height, int value) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(static_cast<uint>(value));
    return image;
}

// Reads one raw byte, so the mask must be non-null with one byte per pixel, and x and y must lie
// inside it; nothing here checks that.
int grey_at(const QImage& mask, int x, int y) { return mask.constScanLine(y)[x]; }

using test::write_zip;

struct Scene {
    RasterProject project{96, 64};
    // Has to stay below project: members are initialised in declaration order, and this one reads
    // the project's layer list.
    QString id = project.layers.front()->id;
    Layer& layer() { return *project.layer(id); }
    // Uses find so that asking never inserts an entry. A layer without an entry counts as revision
    // 0.
    int revision() const {
        auto it = project.layer_mask_revisions.find(id);
        return it == project.layer_mask_revisions.end() ? 0 : it->second;
    }
    // Gives both caches one entry, so a later check on empty() tells a cleared cache from one that
    // never held anything.
    void fill_render_caches() {
        project.filter_cache.put(FilterCacheKey{}, filled(2, 2, Qt::red), 16);
        project.scene_cache.put(SceneCacheKey{{qint64(1)}}, filled(2, 2, Qt::red), 16);
    }
};

// The premultiplied pixel (0, 0) of an opaque red image after masking.
QRgb masked_red(RasterProject& project, const Layer& layer) {
    // The 8 by 8 image is smaller than the canvas, so the mask is scaled on the way. Callers use
    // masks of one even value, which lets a single pixel stand for the whole result.
    const QImage out = project._apply_layer_mask(filled(8, 8, Qt::red), layer);
    // Reads the stored word directly, because QImage::pixel would undo the premultiplication and
    // hide the scaled colour channels.
    return reinterpret_cast<const QRgb*>(out.constScanLine(0))[0];
}

// ---- Making masks ------------------------------------------------------------

TEST(LayerMasks, AddStoresACanvasSizedGreyMaskAndTouches) {
    Scene s;
    // The flags, the archive entry and the caches are first put in the state that adding a mask
    // has to undo; on a fresh scene several of the checks below would pass by themselves.
    s.layer().mask_enabled = false;
    s.layer().mask_inverted = true;
    s.project.layer_mask_archive_entries[s.id] = "masks/old.png";
    s.fill_render_caches();
    const int layer_revision = s.layer().revision;

    ASSERT_TRUE(s.project.add_layer_mask(s.id));
    const QImage mask = s.project.layer_mask(s.id);
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(mask.size(), QSize(96, 64));
    EXPECT_IMAGES_EQ(grey(96, 64, 255), mask);
    EXPECT_TRUE(s.layer().mask_enabled);
    EXPECT_FALSE(s.layer().mask_inverted);
    EXPECT_FALSE(s.project.layer_mask_archive_entries.count(s.id));
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(s.layer().revision, layer_revision + 1);
    EXPECT_TRUE(s.project.filter_cache.empty());
    EXPECT_TRUE(s.project.scene_cache.empty());
    EXPECT_TRUE(s.project.modified);

    // A given image of another size is scaled to the canvas; replacing counts.
    ASSERT_TRUE(s.project.add_layer_mask(s.id, grey(10, 10, 100)));
    EXPECT_EQ(s.project.layer_mask(s.id).size(), QSize(96, 64));
    // An evenly grey source stays at 100 however it is scaled, so the position read here does not
    // matter.
    EXPECT_EQ(grey_at(s.project.layer_mask(s.id), 50, 30), 100);
    EXPECT_EQ(s.revision(), 2);
}

TEST(LayerMasks, AddRefusesTextLayersAndUnknownIds) {
    Scene s;
    ASSERT_TRUE(s.project.add_text_layer());
    const QString text_id = s.project.layers.back()->id;
    // Cleared after the text layer is added, so that the last check speaks for the refused calls
    // alone.
    s.project.modified = false;
    QPainterPath square;
    // The path is not empty, since an empty one is refused for any layer and would hide whether
    // the id was the reason.
    square.addRect(0, 0, 10, 10);
    for (const QString& id : {text_id, QStringLiteral("layer_nobody")}) {
        EXPECT_FALSE(s.project.add_layer_mask(id));
        EXPECT_FALSE(s.project.add_layer_mask_from_alpha(id));
        EXPECT_FALSE(s.project.add_layer_mask_from_path(id, square));
        EXPECT_FALSE(s.project.has_layer_mask(id));
    }
    // A refusal must not even leave an entry of 0 behind, which is why the map itself is checked.
    EXPECT_TRUE(s.project.layer_mask_revisions.empty());
    EXPECT_FALSE(s.project.modified);
}

TEST(LayerMasks, FromAlphaTakesTheHeldDrawingsAlpha) {
    Scene s;
    // The single key at 3 is held on later frames, so frame 5 resolves to its drawing, while frame
    // 1 comes before it and holds nothing.
    s.project.keys[s.id] = std::make_shared<KeyframeSet>(std::vector<int>{3});
    ImageHandle drawing = s.project.edit_image(3, s.id);
    // Painting on an empty drawing keeps the colour's own alpha, here 77 and then 200. Each
    // temporary painter ends with its statement, so two are never active on the drawing at once.
    QPainter(drawing.get()).fillRect(10, 10, 20, 20, QColor(255, 255, 255, 77));
    QPainter(drawing.get()).fillRect(40, 10, 20, 20, QColor(0, 0, 255, 200));
    s.project.mark_dirty(3, s.id);

    ASSERT_TRUE(s.project.add_layer_mask_from_alpha(s.id, 5));
    const QImage mask = s.project.layer_mask(s.id);
    EXPECT_EQ(grey_at(mask, 15, 15), 77);
    EXPECT_EQ(grey_at(mask, 45, 15), 200) << "alpha, not luminance";
    EXPECT_EQ(grey_at(mask, 80, 50), 0);

    // No key held at the frame: a white mask.
    ASSERT_TRUE(s.project.add_layer_mask_from_alpha(s.id, 1));
    EXPECT_IMAGES_EQ(grey(96, 64, 255), s.project.layer_mask(s.id));
}

TEST(LayerMasks, FromPathIsWhiteInsideBlackOutsideWithSoftEdges) {
    Scene s;
    EXPECT_FALSE(s.project.add_layer_mask_from_path(s.id, QPainterPath()));
    EXPECT_FALSE(s.project.has_layer_mask(s.id));
    QPainterPath circle;
    // The circle spans x 28 to 68 and y 12 to 52, which puts (2, 2) well outside it and its edge.
    circle.addEllipse(QPointF(48, 32), 20, 20);
    ASSERT_TRUE(s.project.add_layer_mask_from_path(s.id, circle));
    const QImage mask = s.project.layer_mask(s.id);
    EXPECT_EQ(grey_at(mask, 48, 32), 255);
    EXPECT_EQ(grey_at(mask, 2, 2), 0);
    int partial = 0;
    for (int y = 0; y < mask.height(); ++y) {
        // The condition adds 1 for a value strictly between black and white and 0 otherwise, so
        // partial counts edge pixels.
        for (int x = 0; x < mask.width(); ++x) partial += grey_at(mask, x, y) > 0 && grey_at(mask, x, y) < 255;
    }
    EXPECT_GT(partial, 0) << "antialiased edge";
}

// ---- Flags and removal -------------------------------------------------------

TEST(LayerMasks, ValueInvertAndEnableFlagsReachTheMaskedImage) {
    Scene s;
    ASSERT_TRUE(s.project.add_layer_mask(s.id, grey(96, 64, 128)));
    const QRgb half = masked_red(s.project, s.layer());
    // Full red times 128/255 gives alpha 128 and, as the pixel is premultiplied, red 128 too. The
    // tolerance of 1 allows for rounding.
    EXPECT_LE(std::abs(qAlpha(half) - 128), 1);
    EXPECT_LE(std::abs(qRed(half) - 128), 1);
    EXPECT_EQ(qGreen(half), 0);

    ASSERT_TRUE(s.project.add_layer_mask(s.id, grey(96, 64, 0)));
    EXPECT_EQ(masked_red(s.project, s.layer()), 0u);

    ASSERT_TRUE(s.project.add_layer_mask(s.id));
    const QRgb red = qRgba(255, 0, 0, 255);
    EXPECT_EQ(masked_red(s.project, s.layer()), red);
    // Inversion is a flag used when the mask is applied: white acts as 0 and empties the pixel,
    // while the stored mask stays white.
    ASSERT_TRUE(s.project.invert_layer_mask(s.id));
    EXPECT_TRUE(s.layer().mask_inverted);
    EXPECT_EQ(masked_red(s.project, s.layer()), 0u);
    EXPECT_IMAGES_EQ(grey(96, 64, 255), s.project.layer_mask(s.id)) << "stored pixels stay";
    ASSERT_TRUE(s.project.invert_layer_mask(s.id));
    EXPECT_EQ(masked_red(s.project, s.layer()), red);

    // With a black mask the pixel is empty while the mask is on and full red while it is off, so
    // the switch shows clearly.
    ASSERT_TRUE(s.project.add_layer_mask(s.id, grey(96, 64, 0)));
    const int revision = s.revision();
    ASSERT_TRUE(s.project.set_layer_mask_enabled(s.id, false));
    EXPECT_EQ(masked_red(s.project, s.layer()), red);
    EXPECT_TRUE(s.project._mask_alpha_image(s.layer(), QSize(8, 8)).isNull());
    EXPECT_TRUE(s.project.has_layer_mask(s.id)) << "disabling keeps the mask";
    EXPECT_EQ(s.revision(), revision + 1);
    // The value it already has: true, and nothing changes.
    s.fill_render_caches();
    EXPECT_TRUE(s.project.set_layer_mask_enabled(s.id, false));
    EXPECT_EQ(s.revision(), revision + 1);
    EXPECT_FALSE(s.project.scene_cache.empty());
    ASSERT_TRUE(s.project.set_layer_mask_enabled(s.id, true));
    EXPECT_EQ(masked_red(s.project, s.layer()), 0u);
}

TEST(LayerMasks, AlphaImageIsScaledToTheSizeItIsAppliedAt) {
    Scene s;
    QImage left_black = grey(96, 64, 255);
    // One byte per pixel, so 48 bytes blacken the left half of each 96-pixel row.
    for (int y = 0; y < 64; ++y) memset(left_black.scanLine(y), 0, 48);
    ASSERT_TRUE(s.project.add_layer_mask(s.id, left_black));
    // At width 40 the edge moves from 48 to 20, so columns 5 and 35 lie far enough away not to be
    // touched by smoothing.
    const QImage alpha = s.project._mask_alpha_image(s.layer(), QSize(40, 27));
    ASSERT_EQ(alpha.format(), QImage::Format_Alpha8);
    ASSERT_EQ(alpha.size(), QSize(40, 27));
    EXPECT_EQ(alpha.constScanLine(10)[5], 0);
    EXPECT_EQ(alpha.constScanLine(10)[35], 255);
    const QImage proxy = s.project._apply_layer_mask(filled(40, 27, Qt::red), s.layer());
    EXPECT_EQ(proxy.format(), argb32());
    EXPECT_EQ(proxy.pixel(5, 10), 0u);
    EXPECT_EQ(proxy.pixel(35, 10), qRgba(255, 0, 0, 255));
    // The image given in is left as it was.
    const QImage source = filled(96, 64, Qt::red);
    // The result is dropped on purpose; the call is made to see whether source gets written to.
    s.project._apply_layer_mask(source, s.layer());
    EXPECT_EQ(source.pixel(5, 10), qRgba(255, 0, 0, 255));
    EXPECT_TRUE(s.project._apply_layer_mask(QImage(), s.layer()).isNull());
}

TEST(LayerMasks, RemoveResetsFlagsAndRestartsTheRevision) {
    Scene s;
    EXPECT_FALSE(s.project.remove_layer_mask(s.id));
    EXPECT_FALSE(s.project.set_layer_mask_enabled(s.id, false));
    EXPECT_FALSE(s.project.invert_layer_mask(s.id));
    ASSERT_TRUE(s.project.add_layer_mask(s.id));
    ASSERT_TRUE(s.project.invert_layer_mask(s.id));
    ASSERT_TRUE(s.project.set_layer_mask_enabled(s.id, false));
    s.project.layer_mask_archive_entries[s.id] = "masks/x.png";
    // One step each for adding, inverting and disabling.
    ASSERT_EQ(s.revision(), 3);

    ASSERT_TRUE(s.project.remove_layer_mask(s.id));
    EXPECT_FALSE(s.project.has_layer_mask(s.id));
    EXPECT_FALSE(s.project.layer_mask_archive_entries.count(s.id));
    EXPECT_TRUE(s.layer().mask_enabled);
    EXPECT_FALSE(s.layer().mask_inverted);
    // The count of 3 is dropped and the removal counts as the first change after it. A revision
    // can therefore fall, so a higher number does not mean a newer mask.
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(masked_red(s.project, s.layer()), qRgba(255, 0, 0, 255));
}

// ---- Stored form -------------------------------------------------------------

TEST(LayerMasks, StoredFormOfFlagsAndPixels) {
    Scene s;
    s.layer().mask_enabled = false;
    s.layer().mask_inverted = true;
    s.layer().mask_linked = false;
    const Json stored = s.layer().to_json();
    // The key names are spelled out because the round trip below would still pass if writer and
    // reader were renamed together.
    EXPECT_EQ(stored.at("maskEnabled"), false);
    EXPECT_EQ(stored.at("maskInverted"), true);
    EXPECT_EQ(stored.at("maskLinked"), false);
    const Layer read = Layer::from_json(stored);
    EXPECT_FALSE(read.mask_enabled);
    EXPECT_TRUE(read.mask_inverted);
    EXPECT_FALSE(read.mask_linked);

    QImage mask = grey(96, 64, 30);
    // The bright diagonal makes each row different, so a shifted row would show. With 64 rows, y
    // stays inside the width of 96.
    for (int y = 0; y < 64; ++y) mask.scanLine(y)[y] = 250;
    ASSERT_TRUE(s.project.add_layer_mask(s.id, mask));
    const QByteArray payload = s.project._layer_mask_payload(s.id);
    const QImage back = QImage::fromData(payload, "PNG");
    EXPECT_EQ(back.format(), QImage::Format_Grayscale8) << "8-bit greyscale PNG";
    EXPECT_IMAGES_EQ(mask, back);
    EXPECT_TRUE(s.project._layer_mask_payload("layer_nobody").isEmpty());
}

// ---- Archived masks ----------------------------------------------------------

TEST(LayerMasks, ArchivedMaskIsReadOnFirstUseAndKept) {
    test::TempDir dir;
    Scene s;
    const QString archive = dir.file("scene.ombrevale2d");
    const QByteArray bytes = png_bytes(grey(96, 64, 90));
    const QString member = QStringLiteral("masks/%1.png").arg(s.id);
    write_zip(archive, {{member, bytes}});
    s.project.layer_mask_archive_path = archive;
    s.project.layer_mask_archive_entries[s.id] = member;

    EXPECT_TRUE(s.project.has_layer_mask(s.id));
    // Must be checked before layer_mask is called, since that call reads the member and fills
    // layer_masks.
    EXPECT_TRUE(s.project.layer_masks.empty()) << "nothing read yet";
    // A mask still in the archive has to come out byte for byte as stored.
    EXPECT_EQ(s.project._layer_mask_payload(s.id), bytes);
    const QImage mask = s.project.layer_mask(s.id);
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey_at(mask, 3, 3), 90);
    EXPECT_TRUE(s.project.layer_masks.count(s.id));
    EXPECT_EQ(s.project.layer_mask_archive_entries.at(s.id), member) << "the index entry stays";
}

TEST(LayerMasks, VanishedArchiveMeansNoMaskAndSavingRaises) {
    test::TempDir dir;
    Scene s;
    const QString archive = dir.file("scene.ombrevale2d");
    write_zip(archive, {{"masks/a.png", png_bytes(grey(96, 64, 0))}, {"masks/bad.png", "not a png"}});
    s.project.layer_mask_archive_path = archive;
    s.project.layer_mask_archive_entries[s.id] = "masks/a.png";
    ASSERT_TRUE(QFile::remove(archive));

    // The answer comes from the index entry, so it can be true while the image is null; code that
    // needs pixels has to test the image as well.
    EXPECT_TRUE(s.project.has_layer_mask(s.id));
    EXPECT_TRUE(s.project.layer_mask(s.id).isNull());
    EXPECT_FALSE(s.project.set_layer_mask_enabled(s.id, false));
    EXPECT_FALSE(s.project.invert_layer_mask(s.id));
    EXPECT_EQ(masked_red(s.project, s.layer()), qRgba(255, 0, 0, 255)) << "composited unmasked";
    // An empty payload is what an unknown layer gives, so a lost archive has to throw or the mask
    // would vanish from a save unnoticed.
    try {
        s.project._layer_mask_payload(s.id);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.what(), "Archive-backed layer mask source is unavailable: " + archive.toStdString());
    }
    // Removing the mask is still possible.
    EXPECT_TRUE(s.project.remove_layer_mask(s.id));

    // Other unreadable masks: a member that does not decode, a missing member, no path.
    write_zip(archive, {{"masks/bad.png", "not a png"}});
    // Removing the mask dropped the index entry, so it is planted again for each case.
    s.project.layer_mask_archive_entries[s.id] = "masks/bad.png";
    EXPECT_TRUE(s.project.layer_mask(s.id).isNull());
    s.project.layer_mask_archive_entries[s.id] = "masks/missing.png";
    EXPECT_TRUE(s.project.layer_mask(s.id).isNull());
    // The archive can be opened and just lacks the member, which gives an empty payload and not
    // the exception above.
    EXPECT_TRUE(s.project._layer_mask_payload(s.id).isEmpty());
    s.project.layer_mask_archive_path.clear();
    EXPECT_TRUE(s.project.layer_mask(s.id).isNull());
}

}  // namespace
}  // namespace ov

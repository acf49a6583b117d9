// What the gallery reads from project files: candidates, records, the frame
// preview, placeholder and card pictures, cache names, and the bounds kept on
// foreign archives.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/layers/archive_reader.h"
#include "gallery_fixture.h"
#include "support/zip_fixture.h"

namespace {

using ov::Json;
using ov::ProjectManagerDialog;
using ov::ProjectRecord;
using ov::test::GalleryTest;

// The complete record that other tests start from. Its numbers reappear in the expected strings:
// frames 1 to 48, current frame 12 and two layers, which are counted although both are empty
// objects.
Json walk_cycle_meta() {
    Json meta = Json::object();
    meta["projectName"] = "Walk Cycle";
    meta["width"] = 1920;
    meta["height"] = 1080;
    meta["fps"] = 24;
    meta["frameStart"] = 1;
    meta["frameEnd"] = 48;
    meta["currentFrame"] = 12;
    meta["layers"] = Json::array({Json::object(), Json::object()});
    return meta;
}

class GalleryRecords : public GalleryTest {};

TEST_F(GalleryRecords, ValuesAreTakenAllTogether) {
    struct Case {
        const char* name;
        // A function rather than a path, because the file can only be written once the fixture's
        // temporary folder exists, and each case builds it in its own way.
        std::function<QString(GalleryRecords&)> make;
        const char* expected;  // name size_label fps start end current layers thumbnail
    };
    auto project = [](const char* file, Json meta, std::map<QString, QByteArray> members = {}) {
        // Captured by value: file name, record and members are parameters of the outer lambda and
        // would be gone by the time the loop calls the inner one.
        return [=](GalleryRecords& t) { return t.write_project(QString::fromLatin1(file), meta, members); };
    };
    auto raw = [](const char* file, QByteArray bytes) {
        return [=](GalleryRecords& t) {
            const QString path = t.projects.file(QString::fromLatin1(file));
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            return path;
        };
    };
    // A single value that cannot be read as a number discards the whole record. Even the valid
    // project name is dropped, and the name falls back to the file name without its extension.
    Json partial = walk_cycle_meta();
    partial["fps"] = "fast";
    // Missing numbers get defaults instead of making the record unreadable: sizes and rate become
    // 0 and the end becomes 1, even though the start is 5. The current frame follows the start, so
    // it is 5 as well. Layers that are no list count as 0.
    Json defaults = Json::object();
    defaults["frameStart"] = 5;
    defaults["layers"] = "none";
    // Text holding digits is accepted as a number, 359.9 is cut to 359 instead of rounded, and
    // true counts as 1. An empty project name is treated like a missing one.
    Json texts = Json::object();
    texts["projectName"] = "";
    texts["width"] = "640";
    texts["height"] = 359.9;
    texts["fps"] = true;
    // In the first case the thumbnail member holds a single letter and is still reported, so the
    // flag tells only that the member is present, not that it can be decoded.
    const Case cases[] = {
        {"a full record", project("walk.ombrevale2d", walk_cycle_meta(), {{"thumbnail.png", QByteArray("x")}}),
         "Walk Cycle|1920 × 1080|24|1|48|12|2|true"},
        {"defaults, current from start", project("empty.ombrevale2d", defaults),
         "empty|0 × 0|0|5|1|5|0|false"},
        {"numbers from text, reals and flags", project("texts.ombrevale2d", texts), "texts|640 × 359|1|1|1|1|0|false"},
        {"one value that is no number", project("partial.ombrevale2d", partial), "partial|? × ?|?|?|?|?|?|false"},
        {"broken project.json",
         [](GalleryRecords& t) {
             const QString path = t.projects.file(QStringLiteral("broken.ombrevale2d"));
             ov::test::write_zip(path, {{QStringLiteral("project.json"), QByteArray("{\"width\": 19")}});
             return path;
         },
         "broken|? × ?|?|?|?|?|?|false"},
        {"not a ZIP file", raw("plain.ombrevale2d", QByteArray("this is no archive at all")),
         "plain|? × ?|?|?|?|?|?|false"},
        {"no project.json",
         [](GalleryRecords& t) {
             const QString path = t.projects.file(QStringLiteral("bare.ombrevale2dlite"));
             ov::test::write_zip(path, {{QStringLiteral("notes.txt"), QByteArray("hello")}});
             return path;
         },
         "bare|? × ?|?|?|?|?|?|false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make(*this);
        const ProjectRecord record = ProjectManagerDialog::_metadata(path);
        // The fields are joined into one string so that a case is compared as a whole. A question
        // mark stands for an empty optional, which keeps an unread value apart from a real 0.
        const QString got = QStringList{record.name,
                                        record.size_label(),
                                        record.fps ? QString::number(*record.fps) : QStringLiteral("?"),
                                        record.start ? QString::number(*record.start) : QStringLiteral("?"),
                                        record.end ? QString::number(*record.end) : QStringLiteral("?"),
                                        record.current ? QString::number(*record.current) : QStringLiteral("?"),
                                        record.layers ? QString::number(*record.layers) : QStringLiteral("?"),
                                        record.thumbnail ? QStringLiteral("true") : QStringLiteral("false")}
                                .join(QLatin1Char('|'));
        EXPECT_EQ(got, QString::fromUtf8(c.expected));
        // File-based values stay whatever the archive holds.
        EXPECT_TRUE(record.exists);
        EXPECT_EQ(record.path, path);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                        .match(record.modified)
                        .hasMatch())
            << record.modified.toStdString();
        EXPECT_NE(record.size, QStringLiteral("0 B"));
    }
}

TEST_F(GalleryRecords, ListInProjectJsonKeepsDefaults) {
    // The text is valid JSON but its top level is a list, so there are no named values to take and
    // the sizes stay empty.
    const QString path = write_project(QStringLiteral("list.ombrevale2d"), Json::array({1, 2}));
    const ProjectRecord record = ProjectManagerDialog::_metadata(path);
    EXPECT_FALSE(record.width);
    EXPECT_EQ(record.name, QStringLiteral("list"));
}

TEST_F(GalleryRecords, MissingFile) {
    const QString path = projects.file(QStringLiteral("gone.ombrevale2d"));
    const ProjectRecord record = ProjectManagerDialog::_metadata(path);
    EXPECT_FALSE(record.exists);
    EXPECT_EQ(record.name, QStringLiteral("gone"));
    EXPECT_EQ(record.modified, QStringLiteral("Missing"));
    EXPECT_EQ(record.size, QStringLiteral("0 B"));
    EXPECT_EQ(record.size_label(), QStringLiteral("? × ?"));
    // The seven question marks are width, height, rate, start, end, current frame and layers. The
    // two flags at the end tell whether the file exists and whether it has a thumbnail; both are
    // false here.
    EXPECT_EQ(record.search_text(), QStringLiteral("gone ? ? ? ? ? ? ? missing 0 b %1 false false").arg(path.toLower()));
}

TEST_F(GalleryRecords, TooltipAndSearchText) {
    const QString path = write_project(QStringLiteral("Walk.ombrevale2d"), walk_cycle_meta());
    const ProjectRecord record = ProjectManagerDialog::_metadata(path);
    const QStringList lines = record.tooltip().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Walk Cycle"));
    EXPECT_EQ(lines[1], QStringLiteral("1920 × 1080  •  24 FPS  •  Frames 1-48"));
    // Size and time of change depend on the file just written, so the expected text takes them
    // from the record itself.
    EXPECT_EQ(lines[2], QStringLiteral("2 layers  •  %1  •  Modified %2").arg(record.size, record.modified));
    EXPECT_EQ(lines[3], path);
    // The search text is lower case throughout, and width and height are separate words without
    // the multiplication sign.
    EXPECT_EQ(record.search_text(), QStringLiteral("walk cycle 1920 1080 24 1 48 12 2 %1 %2 %3 true false")
                                        .arg(record.modified, record.size.toLower(), path.toLower()));
}

TEST(GallerySizeText, Units) {
    // Only an empty file is shown in bytes. Kilobytes are rounded to whole numbers, so 1 byte
    // gives 0 KB and 10.88 becomes 11 KB. The unit is chosen before rounding, which is why one
    // byte below a megabyte reads 1024 KB and not 1.0 MB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},          {1, "0 KB"},          {1024, "1 KB"},         {10 * 1024 + 900, "11 KB"},
        {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(ov::gallery_size_text(bytes), QString::fromLatin1(text)) << bytes;
}

TEST_F(GalleryRecords, ProjectJsonPastTheBoundIsUnreadable) {
    // Valid JSON, one byte past the shared bound: the archive loader would
    // refuse it, so the gallery reads none of its values.
    QByteArray text = ov::json_dump(walk_cycle_meta());
    // Trailing spaces keep the text valid JSON. The count fills it up to the bound and adds one,
    // so only the length can be the reason for refusing it.
    text.append(QByteArray(qsizetype(ov::MAX_PROJECT_JSON_BYTES) - text.size() + 1, ' '));
    const QString path = projects.file(QStringLiteral("padded.ombrevale2d"));
    ov::test::write_zip(path, {{QStringLiteral("project.json"), text}});
    const ProjectRecord record = ProjectManagerDialog::_metadata(path);
    EXPECT_EQ(record.name, QStringLiteral("padded"));
    EXPECT_FALSE(record.width);
    EXPECT_FALSE(record.layers);
}

// ---------------------------------------------------------------------------
// Candidates

TEST_F(GalleryRecords, CandidatesMergeAndSortNewestFirst) {
    const QString folder = projects.file(QStringLiteral("library"));
    const QString shared = write_project(QStringLiteral("library/shared.ombrevale2d"), walk_cycle_meta());
    // The scan has to go down more than one level and must know the second extension too.
    const QString nested = write_project(QStringLiteral("library/deep/er/nested.ombrevale2dlite"), walk_cycle_meta());
    const QString hidden = write_project(QStringLiteral("library/.hidden/in_hidden.ombrevale2d"), walk_cycle_meta());
    // This file and the next one sit in the scanned folder but are missing from the expected list:
    // another extension does not count, and neither does the right one in upper case.
    write_project(QStringLiteral("library/other.zip"), walk_cycle_meta());
    write_project(QStringLiteral("library/upper.OMBREVALE2D"), walk_cycle_meta());
    const QString outside = write_project(QStringLiteral("outside.ombrevale2d"), walk_cycle_meta());
    const QString in_home = home.file(QStringLiteral("home.ombrevale2d"));
    QFile::copy(outside, in_home);
    const QString missing = projects.file(QStringLiteral("missing.ombrevale2d"));
    // The times are set explicitly and after the copy, because files written in quick succession
    // could otherwise carry nearly the same time and leave the order to chance.
    ov::test::set_mtime(outside, -400);
    ov::test::set_mtime(shared, -300);
    ov::test::set_mtime(in_home, -200);
    ov::test::set_mtime(hidden, -150);
    ov::test::set_mtime(nested, -100);

    // The recent entry names the shared file through a "." component: one card.
    const QString shared_other_spelling = projects.file(QStringLiteral("library/./shared.ombrevale2d"));
    // Recent paths come first and folders second. Empty strings in both lists are skipped, and the
    // tilde is expanded to the home folder that SetUp redirected to a temporary one.
    const std::vector<QString> found = ov::gallery_candidates(
        {missing, shared_other_spelling, QString(), outside, QStringLiteral("~/home.ombrevale2d")}, {folder, QString()});
    // From 100 to 400 seconds old, with the missing file last since it has no time to sort by. It
    // is kept because it was named as a recent project. The shared file appears once, in its plain
    // spelling.
    const std::vector<QString> expected{nested, hidden, in_home, shared, outside, missing};
    EXPECT_EQ(found, expected);
}

TEST_F(GalleryRecords, LinkCycleBelowAFolderEndsTheScan) {
    const QString folder = projects.file(QStringLiteral("root"));
    const QString project = write_project(QStringLiteral("root/a/walk.ombrevale2d"), walk_cycle_meta());
    // Relative to its own folder this link leads to the parent of root, which contains root again;
    // the next one leads straight back to root. Followed without a check, both would never end.
    // The project is expected once, under its path without links.
    ASSERT_TRUE(QFile::link(QStringLiteral("../.."), projects.file(QStringLiteral("root/a/loop"))));
    ASSERT_TRUE(QFile::link(folder, projects.file(QStringLiteral("root/a/self"))));
    const std::vector<QString> found = ov::gallery_candidates({}, {folder});
    EXPECT_EQ(found, std::vector<QString>{project});
}

// ---------------------------------------------------------------------------
// Pictures

TEST_F(GalleryRecords, FramePreviewPaintsVisibleRasterLayersAtTheCurrentFrame) {
    Json meta = Json::object();
    meta["width"] = 200;
    meta["height"] = 100;
    // The painted picture of a layer is the one at its largest integer key that is not past this
    // frame.
    meta["currentFrame"] = 10;
    meta["transparentBackground"] = true;
    Json layers = Json::array();
    // Of the keys of this layer only 1 remains usable at frame 10, so frames/1/base.png has to be
    // chosen.
    Json base = ov::test::raster_layer(QStringLiteral("base"), {1});
    base["keys"].push_back("9");  // not an integer: ignored
    base["keys"].push_back(11);   // after the frame
    layers.push_back(base);
    // The layer type says raster, but the separate type entry marks it as text, and that is enough
    // to leave it out.
    Json text = ov::test::raster_layer(QStringLiteral("words"), {1});
    text["type"] = "text";
    layers.push_back(text);
    Json hidden = ov::test::raster_layer(QStringLiteral("hidden"), {1});
    hidden["visible"] = false;
    layers.push_back(hidden);
    // The first key of this layer comes after the current frame, so it has nothing to show yet.
    // The layer after it has a usable key but no stored picture, and is passed over without
    // spoiling the rest.
    layers.push_back(ov::test::raster_layer(QStringLiteral("later"), {20}));
    layers.push_back(ov::test::raster_layer(QStringLiteral("unstored"), {1}));
    // Key 10 equals the current frame and is still allowed, so it wins over key 2.
    Json glaze = ov::test::raster_layer(QStringLiteral("glaze"), {2, 10});
    glaze["opacity"] = 0.5;
    layers.push_back(glaze);
    meta["layers"] = layers;
    const QSize canvas(200, 100);
    // Yellow marks each picture that must not be painted. It contains green while red and blue do
    // not, so a wrongly chosen picture shows up in the green channel below.
    const QString path = write_project(
        QStringLiteral("frames.ombrevale2d"), meta,
        {{QStringLiteral("frames/1/base.png"), ov::test::solid_png(canvas, Qt::red)},
         {QStringLiteral("frames/9/base.png"), ov::test::solid_png(canvas, Qt::yellow)},
         {QStringLiteral("frames/11/base.png"), ov::test::solid_png(canvas, Qt::yellow)},
         {QStringLiteral("frames/1/words.png"), ov::test::solid_png(canvas, Qt::yellow)},
         {QStringLiteral("frames/1/hidden.png"), ov::test::solid_png(canvas, Qt::yellow)},
         {QStringLiteral("frames/20/later.png"), ov::test::solid_png(canvas, Qt::yellow)},
         {QStringLiteral("frames/2/glaze.png"), ov::test::solid_png(canvas, Qt::yellow)},
         {QStringLiteral("frames/10/glaze.png"), ov::test::solid_png({50, 25}, Qt::blue)}});

    ov::ArchiveReader reader(path);
    ov::ArchiveSession session = reader.open();
    const QImage preview = ProjectManagerDialog::_legacy_thumbnail(session, ov::json_dump(meta));
    // The canvas of 200 x 100 is scaled by 1.36 to fill the card width of 272, which makes it 136
    // high.
    ASSERT_EQ(preview.size(), QSize(272, 136));
    // Half blue over red, the small frame stretched to the whole canvas.
    const QColor mixed = preview.pixelColor(260, 130);
    EXPECT_NEAR(mixed.red(), 127, 2);
    EXPECT_EQ(mixed.green(), 0);
    EXPECT_NEAR(mixed.blue(), 128, 2);
    EXPECT_EQ(mixed.alpha(), 255);

    // The same file through the gallery's own read.
    auto dialog = make_dialog();
    // The archive has no stored thumbnail, so the dialog falls back to the same frame preview.
    // Both images are converted to one format to keep the comparison about their pixels.
    EXPECT_IMAGES_EQ(preview.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     dialog->_thumbnail(path).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(GalleryRecords, FramePreviewStopsAfterTwelveLayers) {
    Json meta = Json::object();
    meta["width"] = 64;
    meta["height"] = 64;
    Json layers = Json::array();
    std::map<QString, QByteArray> members;
    // All layers cover the whole canvas. The thirteenth is green and would hide the red ones, so a
    // red result proves that painting stopped before it.
    for (int i = 0; i < 13; ++i) {
        const QString id = QStringLiteral("l%1").arg(i);
        layers.push_back(ov::test::raster_layer(id, {1}));
        members[QStringLiteral("frames/1/%1.png").arg(id)] =
            ov::test::solid_png({64, 64}, i == 12 ? QColor(Qt::green) : QColor(Qt::red));
    }
    layers.push_back("not a layer");
    meta["layers"] = layers;
    const QString path = write_project(QStringLiteral("many.ombrevale2d"), meta, members);
    ov::ArchiveReader reader(path);
    ov::ArchiveSession session = reader.open();
    const QImage preview = ProjectManagerDialog::_legacy_thumbnail(session, ov::json_dump(meta));
    // Small canvases are enlarged as well: 64 x 64 grows until it meets the card height of 164.
    ASSERT_EQ(preview.size(), QSize(164, 164));
    EXPECT_EQ(preview.pixelColor(80, 80), QColor(Qt::red));
}

TEST_F(GalleryRecords, FramePreviewBackgrounds) {
    struct Case {
        const char* name;
        Json extra;
        // A transparent project without painted layers yields a null image, not an empty picture,
        // which lets the caller tell that there is nothing to show.
        std::optional<QColor> expected;  // nullopt: no preview
    };
    Json transparent = Json::object();
    transparent["transparentBackground"] = true;
    Json coloured = Json::object();
    coloured["backgroundColor"] = "#336699";
    Json invalid = Json::object();
    invalid["backgroundColor"] = "nope";
    const Case cases[] = {
        {"transparent with nothing painted", transparent, std::nullopt},
        {"stored colour", coloured, QColor(0x33, 0x66, 0x99)},
        {"invalid colour gives white", invalid, QColor(Qt::white)},
        {"no colour gives white", Json::object(), QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json meta = c.extra;
        // The shape is very wide on purpose: the height becomes a fraction, and the size check
        // pins down how it is rounded.
        meta["width"] = 1000;
        meta["height"] = 100;
        const QString path = write_project(QStringLiteral("bg.ombrevale2d"), meta);
        ov::ArchiveReader reader(path);
        ov::ArchiveSession session = reader.open();
        const QImage preview = ProjectManagerDialog::_legacy_thumbnail(session, ov::json_dump(meta));
        if (!c.expected) {
            EXPECT_TRUE(preview.isNull());
            continue;
        }
        // 272 x 27.2 rounds to 27.
        ASSERT_EQ(preview.size(), QSize(272, 27));
        EXPECT_EQ(preview.pixelColor(5, 5), *c.expected);
    }
}

TEST(GalleryPictures, CardIconCentresTheImage) {
    // Twice the card width, so the picture has to be scaled by one half. The 123 rows left over
    // are split into 61 above and 62 below, and red covers rows 61 to 101. The probes lie just
    // inside and just outside these borders.
    QImage wide(544, 82, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    const QImage card = ProjectManagerDialog::_card_icon(wide);
    ASSERT_EQ(card.size(), QSize(272, 164));
    // Scaled to 272 x 41, placed at y = 61.
    EXPECT_EQ(card.pixelColor(136, 59), QColor(0x16, 0x1A, 0x20));
    EXPECT_EQ(card.pixelColor(136, 62), QColor(Qt::red));
    EXPECT_EQ(card.pixelColor(136, 101), QColor(Qt::red));
    EXPECT_EQ(card.pixelColor(136, 104), QColor(0x16, 0x1A, 0x20));
    const QColor edge = card.pixelColor(0, 80);
    EXPECT_NE(edge, QColor(0x16, 0x1A, 0x20)) << "outline drawn";

    // A null image is accepted and leaves the plain card background in the middle.
    const QImage empty = ProjectManagerDialog::_card_icon(QImage());
    EXPECT_EQ(empty.pixelColor(136, 82), QColor(0x16, 0x1A, 0x20));
}

TEST(GalleryPictures, PlaceholderShowsSizeOrMissing) {
    ProjectRecord known;
    known.exists = true;
    known.width = 1920;
    known.height = 1080;
    ProjectRecord unknown;
    unknown.exists = true;
    // A default record does not exist, so it stands for the missing file without further settings.
    // The three pictures have to differ because each state is painted in its own way.
    ProjectRecord missing;
    const QImage a = ProjectManagerDialog::_placeholder(known);
    const QImage b = ProjectManagerDialog::_placeholder(unknown);
    const QImage c = ProjectManagerDialog::_placeholder(missing);
    ASSERT_EQ(a.size(), QSize(272, 164));
    EXPECT_EQ(a.pixelColor(10, 10), QColor(0x1A, 0x1E, 0x25));
    EXPECT_EQ(a.pixelColor(60, 40), QColor(0x25, 0x2B, 0x34));
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    ProjectRecord unknown_again;
    unknown_again.exists = true;
    // Only the name differs from the earlier record and the pictures must still be equal, so the
    // placeholder does not depend on the name.
    unknown_again.name = QStringLiteral("other name");
    EXPECT_EQ(b, ProjectManagerDialog::_placeholder(unknown_again));
}

TEST_F(GalleryRecords, CacheNameFollowsTheFileState) {
    const QString path = write_project(QStringLiteral("cache.ombrevale2d"), walk_cycle_meta());
    const QString first = ov::gallery_cache_name(path);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}\\.png$")).match(first).hasMatch());
    EXPECT_EQ(ov::gallery_cache_name(projects.file(QStringLiteral("./cache.ombrevale2d"))), first)
        << "the resolved path names the file";
    const ov::GalleryFileState state = ov::gallery_file_state(path);
    // The name is the hash of resolved path, modification time and size, joined by bars. The test
    // builds it independently, so a change of order, separator or time unit in the key is noticed
    // here.
    const QString key = QStringLiteral("%1|%2|%3").arg(QFileInfo(path).canonicalFilePath()).arg(state.mtime_ns).arg(state.size);
    EXPECT_EQ(first, QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
                         QStringLiteral(".png"));

    // One second back is enough to differ from the time of writing. The content stays the same, so
    // the new name comes from the time alone, and a picture cached under the old name is no longer
    // found.
    ov::test::set_mtime(path, -1);
    EXPECT_NE(ov::gallery_cache_name(path), first);
    const QString missing = projects.file(QStringLiteral("none.ombrevale2d"));
    // A missing file has neither time nor size, and its path cannot be resolved, so the path as
    // given is hashed alone.
    EXPECT_EQ(ov::gallery_cache_name(missing),
              QString::fromLatin1(QCryptographicHash::hash(missing.toUtf8(), QCryptographicHash::Sha256).toHex()) +
                  QStringLiteral(".png"));
}

// ---------------------------------------------------------------------------
// Bounds on foreign archives

TEST_F(GalleryRecords, MembersOutsideTheBoundsLeaveNoPicture) {
    Json meta = Json::object();
    meta["width"] = 300;
    meta["height"] = 300;
    // Needed for the null result below: with an opaque background the frame preview would still
    // return a plain coloured picture after its only layer was refused.
    meta["transparentBackground"] = true;
    meta["layers"] = Json::array({ov::test::raster_layer(QStringLiteral("ink"), {1})});
    const QByteArray huge = ov::test::huge_greyscale_png(9000, 9000);
    struct Case {
        const char* name;
        std::map<QString, QByteArray> members;
        const char* patched;  // member whose declared size is made huge
    };
    // In the first case both sources are refused, the stored thumbnail and the frame used in its
    // place. The other two use small valid pictures, so only the declared size can be the reason
    // for refusing them.
    const Case cases[] = {
        {"thumbnail and frame of huge dimensions",
         {{QStringLiteral("thumbnail.png"), huge}, {QStringLiteral("frames/1/ink.png"), huge}},
         nullptr},
        {"thumbnail declaring a huge size",
         {{QStringLiteral("thumbnail.png"), ov::test::solid_png({30, 30}, Qt::red)}},
         "thumbnail.png"},
        {"frame declaring a huge size",
         {{QStringLiteral("frames/1/ink.png"), ov::test::solid_png({30, 30}, Qt::red)}},
         "frames/1/ink.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_project(QStringLiteral("bounds.ombrevale2d"), meta, c.members);
        // The patch comes after writing, because the archive writer records the true size. The
        // value is close to 4 GB but stays below 0xFFFFFFFF, which ZIP reserves as a marker for a
        // size stored elsewhere.
        if (c.patched) ov::test::patch_declared_size(path, QString::fromLatin1(c.patched), 0xF0000000u);
        auto dialog = make_dialog();
        EXPECT_TRUE(dialog->_thumbnail(path).isNull());
    }
}

}  // namespace

// The HTML5 player page export without a browser: the file name, the page's
// structure and manifest, and failures that keep an earlier page.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/json_util.h"
#include "movie_export_fixture.h"

namespace ov {
namespace {

using test::file_bytes;

// The manifest the page holds.
Json page_manifest(const QByteArray& page) {
    // The manifest is cut out between the assignment and the first semicolon followed by a line
    // break. The semicolons inside the data URIs do not end it, because "base64" follows them.
    const QByteArray start("var animation = ");
    const qsizetype from = page.indexOf(start);
    // A page without the assignment gives a null manifest, which makes the callers' checks fail.
    if (from < 0) return {};
    const qsizetype to = page.indexOf(";\n", from);
    return json_parse(page.mid(from + start.size(), to - from - start.size()));
}

// Each test starts with a scene of the four frames 10 to 13. Status texts go to statuses and
// dialogs to seam, so a test can see both what was reported and what was asked.
class Html5ExportTest : public test::MovieExportTest {
protected:
    QStringList statuses;

    void SetUp() override {
        test::MovieExportTest::SetUp();
        make_scene(67, 65, 24, 10, 13);
        exporter->set_hooks(
            {.status = [this](const QString& text) { statuses << text; }, .dialogs = [this] { return &seam; }});
    }
};

TEST_F(Html5ExportTest, TheChosenNameKeepsOrGetsAnHtmlSuffix) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Both .htm and .html are accepted in any case and kept as typed. Any other suffix is
    // replaced, so anim.txt becomes anim.html and no anim.txt appears.
    for (const Case c : {Case{"anim.htm", "anim.htm"}, Case{"anim.HTML", "anim.HTML"}, Case{"anim.txt", "anim.html"},
                         Case{"anim", "anim.html"}}) {
        SCOPED_TRACE(c.chosen);
        export_as(&ExportController::webgl_html5, QString::fromLatin1(c.chosen),
                  {"Export WebGL HTML5", "Ombrevale2D_WebGL.html", "HTML5 Document (*.html)"});
        EXPECT_TRUE(QFileInfo(dir.file(QString::fromLatin1(c.written))).isFile());
        EXPECT_EQ(statuses.back(), QStringLiteral("WebGL HTML5 exported: ") + QString::fromLatin1(c.written));
    }
    EXPECT_EQ(seam.progress_dialogs.back()->options.label, QStringLiteral("Building WebGL HTML5 animation..."));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("anim.txt"))));
}

TEST_F(Html5ExportTest, ThePageHoldsTheManifestAndNothingToFetch) {
    draw_marker(12, 0);  // frame 12 repeats frame 10
    const QString path = dir.file(QStringLiteral("page.html"));
    const auto outcome = exporter->_export_html5_file(path);
    ASSERT_TRUE(outcome && outcome->first);
    const QByteArray page = file_bytes(path);
    EXPECT_TRUE(page.startsWith("<!doctype html>\n<html lang=\"en\">"));
    EXPECT_TRUE(page.contains("<title>Ombrevale 2D WebGL Animation</title>"));
    EXPECT_TRUE(page.contains("<canvas id=\"stage\"></canvas>"));
    EXPECT_TRUE(
        page.contains("var animation = {\"width\":67,\"height\":65,\"fps\":24.0,\"firstFrame\":10,\"assets\":["
                      "\"data:image/png;base64,"));
    const Json manifest = page_manifest(page);
    std::vector<std::string> keys;
    for (const auto& item : manifest.items()) keys.push_back(item.key());
    // The order of the keys is compared too, so this relies on Json keeping them in the order of
    // the text instead of sorting them.
    EXPECT_EQ(keys, (std::vector<std::string>{"width", "height", "fps", "firstFrame", "assets", "frames"}));
    // Each entry is an index into assets: frames 10, 11, 12 and 13 give 0, 1, 0 and 2, because
    // frame 12 shares the picture of frame 10.
    EXPECT_EQ(manifest["frames"], Json::array({0, 1, 0, 2}));
    ASSERT_EQ(manifest["assets"].size(), 3u);
    const std::string second = manifest["assets"][1];
    // The prefix "data:image/png;base64," is 22 characters long, so the Base64 text starts there.
    // Asset 1 was first used by frame 11.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(second.substr(22))),
              exporter->_png_bytes(exporter->frame_image(11)));
    // No attribute loads anything: every src or href is a data URI (the
    // player sets each image's src from the manifest).
    const QRegularExpression attribute(QStringLiteral("(?<![.\\w])(src|href)\\s*=\\s*(?![\"']?data:)"));
    // The pattern passes over script assignments such as image.src, where a dot stands before the
    // name, and over values that begin with data:.
    EXPECT_FALSE(attribute.match(QString::fromUtf8(page)).hasMatch());
    EXPECT_FALSE(page.contains("http:") || page.contains("https:"));
}

TEST_F(Html5ExportTest, OneFrameGivesOneAsset) {
    make_scene(64, 64, 24, 4, 4);
    const QString path = dir.file(QStringLiteral("one.html"));
    ASSERT_TRUE(exporter->_export_html5_file(path)->first);
    const Json manifest = page_manifest(file_bytes(path));
    EXPECT_EQ(manifest["assets"].size(), 1u);
    EXPECT_EQ(manifest["frames"], Json::array({0}));
    EXPECT_EQ(manifest["firstFrame"], 4);
}

TEST_F(Html5ExportTest, CancelAndFailuresKeepTheEarlierPage) {
    const QString path = dir.file(QStringLiteral("page.html"));
    ASSERT_TRUE(test::write_file(path, "<p>earlier</p>"));
    seam.progress_cancel_from = 2;
    seam.file_names = {path};
    exporter->webgl_html5();
    EXPECT_TRUE(seam.of_kind(QStringLiteral("message")).empty());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
    // The cancel has to be lifted before the failure cases, which expect an error box where a
    // cancel shows none.
    seam.progress_cancel_from.reset();

    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool folder_stays;
    };
    // The order matters. The first case puts a folder where the temporary file should go, and it
    // must survive the failed export. The second removes that folder first, since otherwise the
    // export would stop there again and never show the encoder's failure.
    const Case cases[] = {
        {"temporary blocked by a folder", [&] { QDir(dir.path()).mkdir(QStringLiteral("page.html.tmp")); }, true},
        {"encoding fails",
         [&] {
             QDir(dir.file(QStringLiteral("page.html.tmp"))).removeRecursively();
             exporter->web_png_encoder = [](const QImage&) { return QByteArray(); };
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        seam.requests.clear();
        seam.file_names = {path};
        exporter->webgl_html5();
        const auto boxes = seam.of_kind(QStringLiteral("message"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("WebGL HTML5 export failed.\n\n")));
        // The reason for the blocked temporary file is not fixed here, so the loop only requires
        // that some text follows the heading.
        EXPECT_GT(boxes[0].text.size(), QStringLiteral("WebGL HTML5 export failed.\n\n").size());
        EXPECT_EQ(QFileInfo::exists(path + QStringLiteral(".tmp")), c.folder_stays);
    }
    // Requests are cleared at the start of each round, so after the loop this is still the box of
    // the encoding failure.
    EXPECT_EQ(seam.of_kind(QStringLiteral("message"))[0].text,
              QStringLiteral("WebGL HTML5 export failed.\n\nA rendered frame could not be encoded as PNG"));
    // One check covers the cancel and both failures, since nothing rewrites the earlier page in
    // between.
    EXPECT_EQ(file_bytes(path), QByteArray("<p>earlier</p>"));
    EXPECT_TRUE(statuses.isEmpty());
}

}  // namespace
}  // namespace ov

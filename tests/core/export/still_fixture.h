#pragma once
// What the still and layered export tests share: a small scene with blend
// modes, hidden layers and groups, an alpha-locked and a text layer; running
// the independent readers as programs with argument lists; reading back.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "support/dialog_seam_fake.h"
#include "support/image_assert.h"
#include "support/outside_programs.h"
#include "support/script_fixture.h"

namespace ov::test {

struct ProgramRun {
    bool started = false;
    int code = -1;
    QByteArray out;
    QByteArray err;
};

inline ProgramRun run_program(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.start(program, arguments);
    ProgramRun run;
    run.started = child.waitForStarted(30000);
    if (!run.started) return run;
    child.closeWriteChannel();
    child.waitForFinished(120000);
    run.code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.out = child.readAllStandardOutput();
    run.err = child.readAllStandardError();
    return run;
}

// Debian's own python3 carries psd-tools; another python3 earlier on PATH
// may not.
inline constexpr const char* SYSTEM_PYTHON = "/usr/bin/python3";

// Prints one line per layer record, "name|visible|opacity|BLEND|protected",
// and writes layer_<i>.png and merged.png into the folder.
inline constexpr const char* PSD_TOOLS_SCRIPT = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
out = sys.argv[2]
for index, layer in enumerate(psd):
    flags = layer._record.flags
    print("%s|%d|%d|%s|%d" % (layer.name, int(layer.visible), layer.opacity, layer.blend_mode.name,
                              int(flags.transparency_protected)))
    layer.topil().save("%s/layer_%d.png" % (out, index))
psd.topil().save("%s/merged.png" % out)
)PY";

// True when psd-tools answers under the system python3.
inline bool psd_tools_available() {
    const ProgramRun run = run_program(QString::fromLatin1(SYSTEM_PYTHON), {"-c", "import psd_tools"});
    return run.started && run.code == 0;
}

#define OV_REQUIRE_PSD_TOOLS()                                                           \
    if (!::ov::test::psd_tools_available()) {                                            \
        if (::ov::test::running_in_ci()) FAIL() << "python3-psd-tools is not installed"; \
        GTEST_SKIP() << "python3-psd-tools is not installed";                            \
    }

// A drawing of one colour over part of the canvas.
inline QImage patch(const RasterProject& scene, const QRect& area, const QColor& color) {
    QImage image(scene.width, scene.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(area, color);
    return image;
}

// Layers bottom first: A (alpha-locked, with a half-transparent corner),
// B (Multiply) and C (Screen) over A, Hidden (hidden), Grouped (visible, in a hidden
// group), Half (0.5 in a group at 0.5), Text (a text layer).
struct LayeredScene {
    std::unique_ptr<RasterProject> scene = std::make_unique<RasterProject>(96, 64, 24);
    QString group_hidden;
    QString group_half;

    explicit LayeredScene(bool panned_camera = false) {
        RasterProject& s = *scene;
        s.background_color = QStringLiteral("#80C0FF");
        while (s.layers.size() < 6) s.add_layer();
        const char* names[] = {"A", "B", "C", "Hidden", "Grouped", "Half"};
        // B and C blend over A only: the program lays the background under
        // the blended layers, while an SVG blends with its background too.
        const QRect areas[] = {QRect(4, 4, 60, 40), QRect(30, 8, 30, 30),  QRect(40, 20, 22, 22),
                               QRect(0, 0, 96, 64), QRect(10, 40, 30, 20), QRect(60, 2, 30, 20)};
        const QColor colors[] = {QColor(255, 0, 0), QColor(0, 200, 255), QColor(40, 200, 40),
                                 QColor(0, 0, 0),   QColor(255, 255, 0), QColor(120, 0, 200)};
        for (int i = 0; i < 6; ++i) {
            Layer& layer = *s.layers[i];
            layer.name = QString::fromLatin1(names[i]);
            QImage drawing = patch(s, areas[i], colors[i]);
            if (i == 0) QPainter(&drawing).fillRect(4, 30, 20, 14, QColor(255, 0, 0, 128));
            s.set_frame_image(1, layer.id, drawing);
        }
        s.layers[0]->alpha_locked = true;
        s.layers[1]->blend_mode = QStringLiteral("Multiply");
        s.layers[2]->blend_mode = QStringLiteral("Screen");
        s.layers[3]->visible = false;
        group_hidden = s.create_group(QStringLiteral("Hidden group"));
        s.assign_layers_to_group({s.layers[4]->id}, group_hidden);
        s.group(group_hidden)->visible = false;
        group_half = s.create_group(QStringLiteral("Half group"));
        s.assign_layers_to_group({s.layers[5]->id}, group_half);
        s.group(group_half)->opacity = 0.5;
        s.layers[5]->opacity = 0.5;
        s.add_text_layer(QPointF(8, 8));
        Layer* text_layer = nullptr;
        for (const auto& layer : s.layers)
            if (layer->layer_type == QLatin1String("text")) text_layer = layer.get();
        Layer& text = *text_layer;
        text.name = QStringLiteral("Text");
        text.text_data.font_size = 18;
        text.text_data.box_width = 80;
        text.text_data.box_height = 30;
        text.text_data.color = QStringLiteral("#202020");
        text.touch();
        if (panned_camera) s.set_camera_key(1, CameraState(9, -5));
        s.current_frame = 1;
    }
    // Layer names bottom first.
    QStringList names() const {
        QStringList out;
        for (const auto& layer : scene->layers) out << layer->name;
        return out;
    }
};

// The controller with the fake seam answering.
struct SeamedExporter {
    FakeDialogSeam seam;
    QWidget parent;
    ExportController exporter;

    explicit SeamedExporter(RasterProject* scene) : exporter(&parent, scene) {
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
    }
    std::vector<DialogRequest> boxes() const { return seam.of_kind(QStringLiteral("message")); }
    // The one save dialog asked since the requests were last cleared.
    void expect_save_dialog(const QString& title, const QString& proposal, const QString& filter) const {
        const auto asked = seam.of_kind(QStringLiteral("save_file"));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].parent, &parent);
        EXPECT_EQ(asked[0].title, title);
        EXPECT_EQ(asked[0].dir, proposal);
        EXPECT_EQ(asked[0].filter, filter);
    }
};

// What the body raised, or "(nothing raised)".
inline std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing raised)";
}

// The image read back as premultiplied ARGB32.
inline QImage read_image(const QString& path) {
    QImage image(path);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Every channel of every pixel within `tolerance`, same size.
inline ::testing::AssertionResult images_near(const QImage& expected, const QImage& actual, int tolerance) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ: " << expected.width() << "x" << expected.height()
                                             << " against " << actual.width() << "x" << actual.height();
    const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = ra[x];
            const QRgb q = rb[x];
            // Colour under full transparency carries no meaning.
            if (qAlpha(p) == 0 && qAlpha(q) <= tolerance) continue;
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") expected "
                       << QColor::fromRgba(p).name(QColor::HexArgb).toStdString() << " got "
                       << QColor::fromRgba(q).name(QColor::HexArgb).toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ov::test

// The design studio at print sizes: generated artwork next to a plain fill of
// the same image, the design edits next to the render and synchronous PNG
// encode they avoid, content bounds next to the alpha pass they take, and
// template builds next to the renders they make and the window's part.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "bench_support.h"
#include "core/design_studio/align_distribute.h"
#include "core/design_studio/design_artwork.h"
#include "core/design_studio/design_edits.h"
#include "core/design_studio/template_projects.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "ui/main_window/main_window.h"

namespace {

constexpr int A4_WIDTH = 2480;
constexpr int A4_HEIGHT = 3508;

const QString PRIMARY = QStringLiteral("#0077B6");
const QString SECONDARY = QStringLiteral("#CAF0F8");

void label_a4(benchmark::State& state, const std::string& what) {
    state.SetLabel(what + " at 2480x3508 (A4, 300 dpi)");
}

// ---- Artwork -------------------------------------------------------------

void BM_DesignImageFill(benchmark::State& state) {
    QImage image = ov::_new_image(A4_WIDTH, A4_HEIGHT);
    for (auto _ : state) {
        image.fill(QColor(0x11, 0x22, 0x33));
        benchmark::DoNotOptimize(image.constBits());
    }
    label_a4(state, "QImage::fill");
}
BENCHMARK(BM_DesignImageFill)->Unit(benchmark::kMillisecond);

const char* const BACKGROUNDS[] = {"paper", "mesh"};
const char* const ELEMENTS[] = {"qr_placeholder", "gradient_orb"};

void BM_DesignRenderBackground(benchmark::State& state) {
    const QString style = QString::fromLatin1(BACKGROUNDS[state.range(0)]);
    for (auto _ : state) {
        const QImage image = ov::render_background(A4_WIDTH, A4_HEIGHT, style, PRIMARY, SECONDARY);
        benchmark::DoNotOptimize(image.constBits());
    }
    label_a4(state, "background " + style.toStdString());
}
BENCHMARK(BM_DesignRenderBackground)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_DesignRenderElement(benchmark::State& state) {
    const QString kind = QString::fromLatin1(ELEMENTS[state.range(0)]);
    for (auto _ : state) {
        const QImage image = ov::render_element(A4_WIDTH, A4_HEIGHT, kind, PRIMARY, SECONDARY);
        benchmark::DoNotOptimize(image.constBits());
    }
    label_a4(state, "element " + kind.toStdString());
}
BENCHMARK(BM_DesignRenderElement)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// ---- Edits ---------------------------------------------------------------
// Each edit runs on a fresh A4 scene; making the scene, and dropping the last
// one (which waits for its running encodes), is not timed.

std::unique_ptr<ov::RasterProject> a4_scene() {
    auto project = std::make_unique<ov::RasterProject>(A4_WIDTH, A4_HEIGHT);
    project->active_layer().name = QStringLiteral("Background");
    return project;
}

// Times `edit` on a fresh A4 scene per iteration.
template <class Edit>
void time_edit_on_a4(benchmark::State& state, const Edit& edit) {
    std::unique_ptr<ov::RasterProject> project;
    for (auto _ : state) {
        state.PauseTiming();
        project.reset();
        project = a4_scene();
        state.ResumeTiming();
        const QString id = edit(*project);
        benchmark::DoNotOptimize(id.constData());
    }
}

void BM_DesignAddGraphicElement(benchmark::State& state) {
    time_edit_on_a4(state, [](ov::RasterProject& project) {
        return ov::add_graphic_element(project, QStringLiteral("gradient_orb"), PRIMARY, SECONDARY);
    });
    label_a4(state, "add_graphic_element gradient_orb");
}
BENCHMARK(BM_DesignAddGraphicElement)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_DesignApplyBackground(benchmark::State& state) {
    time_edit_on_a4(state, [](ov::RasterProject& project) {
        return ov::apply_background(project, QStringLiteral("mesh"), PRIMARY, SECONDARY);
    });
    label_a4(state, "apply_background mesh");
}
BENCHMARK(BM_DesignApplyBackground)->Iterations(6)->Unit(benchmark::kMillisecond);

// What set_frame_image would cost the same edits: the render and its encode.
void BM_DesignRenderThenPngBytes(benchmark::State& state) {
    const bool background = state.range(0) == 1;
    for (auto _ : state) {
        const QImage image =
            background ? ov::render_background(A4_WIDTH, A4_HEIGHT, QStringLiteral("mesh"), PRIMARY, SECONDARY)
                       : ov::render_element(A4_WIDTH, A4_HEIGHT, QStringLiteral("gradient_orb"), PRIMARY, SECONDARY);
        const QByteArray png = ov::png_bytes(image);
        benchmark::DoNotOptimize(png.constData());
    }
    label_a4(state, background ? "render mesh + png_bytes" : "render gradient_orb + png_bytes");
}
BENCHMARK(BM_DesignRenderThenPngBytes)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Content bounds ------------------------------------------------------

constexpr int BOUNDS_SIZE = 4096;

// One layer with line art across a 4096 x 4096 scene.
std::unique_ptr<ov::RasterProject> bounds_scene() {
    auto project = std::make_unique<ov::RasterProject>(BOUNDS_SIZE, BOUNDS_SIZE);
    project->background_encodes = false;
    project->set_frame_image(project->current_frame, project->active_layer().id,
                             ov::bench::make_line_art(BOUNDS_SIZE, BOUNDS_SIZE, 4242u, 360));
    return project;
}

void BM_DesignLayerContentBounds(benchmark::State& state) {
    auto project = bounds_scene();
    const QString id = project->active_layer().id;
    for (auto _ : state) benchmark::DoNotOptimize(ov::layer_content_bounds(*project, id));
    state.SetLabel("layer_content_bounds at 4096x4096");
}
BENCHMARK(BM_DesignLayerContentBounds)->Unit(benchmark::kMillisecond);

// The least the bounds can cost: the alpha plane and one pass over it.
void BM_DesignAlpha8AndScan(benchmark::State& state) {
    auto project = bounds_scene();
    const QImage drawing = *project->decode(project->current_frame, project->active_layer().id);
    for (auto _ : state) {
        const QImage alpha = drawing.convertToFormat(QImage::Format_Alpha8);
        // Every byte read once: which rows hold any alpha.
        int top = -1, bottom = -1;
        for (int y = 0; y < alpha.height(); ++y) {
            const uchar* row = alpha.constScanLine(y);
            uchar any = 0;
            for (int x = 0; x < alpha.width(); ++x) any |= row[x];
            if (!any) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        benchmark::DoNotOptimize(top + bottom);
    }
    state.SetLabel("convertToFormat(Alpha8) + one scan at 4096x4096");
}
BENCHMARK(BM_DesignAlpha8AndScan)->Unit(benchmark::kMillisecond);

// ---- Templates -----------------------------------------------------------

struct TemplateCase {
    const char* id;
    int width, height;
    // The drawings the build renders: its background and two elements.
    const char* background;
    QString background_colours[2];
    const char* elements[2];
    QString element_colours[2][2];
};

const TemplateCase TEMPLATES[] = {
    {"film_poster",
     2400,
     3600,
     "dark_vignette",
     {"#0B1020", "#5B5BF7"},
     {"gradient_orb", "ring"},
     {{"#5B5BF7", "#28D7C0"}, {"#F75CFF", "#28D7C0"}}},
    {"conference",
     2480,
     3508,
     "linear",
     {"#003049", "#0077B6"},
     {"frame", "dot_grid"},
     {{"#00B4D8", "#90E0EF"}, {"#00B4D8", "#90E0EF"}}},
};

void BM_DesignBuildTemplate(benchmark::State& state) {
    const TemplateCase& c = TEMPLATES[state.range(0)];
    std::unique_ptr<ov::RasterProject> project;
    int pending = 0;
    for (auto _ : state) {
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
        project = ov::build_template_project(QString::fromLatin1(c.id));
        pending = project->pending_encode_count();
    }
    state.counters["encodes_queued"] = pending;
    state.SetLabel(std::string(c.id) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
}
BENCHMARK(BM_DesignBuildTemplate)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DesignTemplateRenders(benchmark::State& state) {
    const TemplateCase& c = TEMPLATES[state.range(0)];
    for (auto _ : state) {
        QImage images[3] = {
            ov::render_background(c.width, c.height, QString::fromLatin1(c.background), c.background_colours[0],
                                  c.background_colours[1]),
            ov::render_element(c.width, c.height, QString::fromLatin1(c.elements[0]), c.element_colours[0][0],
                               c.element_colours[0][1]),
            ov::render_element(c.width, c.height, QString::fromLatin1(c.elements[1]), c.element_colours[1][0],
                               c.element_colours[1][1]),
        };
        benchmark::DoNotOptimize(images[2].constBits());
    }
    state.SetLabel(std::string(c.id) + " renders at " + std::to_string(c.width) + "x" + std::to_string(c.height));
}
BENCHMARK(BM_DesignTemplateRenders)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The whole command in a window never shown: the build, the scene swap and
// the resync of every view; compare with BM_DesignBuildTemplate/0. With 1 the
// last template's encodes finish untimed, as the build alone has them.
void BM_DesignCreateTemplateInWindow(benchmark::State& state) {
    const bool settle = state.range(0) != 0;
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    auto window = std::make_unique<ov::MainWindow>();
    for (auto _ : state) {
        state.PauseTiming();
        // The last template stays unsaved; nothing to ask before the next.
        window->project->modified = false;
        if (settle) window->project->wait_for_encodes();
        state.ResumeTiming();
        window->_create_design_template(QStringLiteral("film_poster"));
    }
    state.SetLabel("_create_design_template(film_poster) at 2400x3600");
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_DesignCreateTemplateInWindow)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

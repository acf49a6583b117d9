// Image-sequence import: the command, the natural order and frame limit, the
// target layer, the FFmpeg path through a concat list, and the frame-range
// update that the movie import shares.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/errors.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/runtime_health/memory_health.h"

namespace ov {

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool has_control_character(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// FFmpeg's concat list reads every entry with the decoder of the first one,
// so a mixed selection would end at its first file of another kind.
QString picture_kind(const QString& path) {
    // Two spellings of one format compare equal: "a.JPEG" and "b.jpg" both give "jpg".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpeg")) return QStringLiteral("jpg");
    if (suffix == QLatin1String("tiff")) return QStringLiteral("tif");
    return suffix;
}

// The list must not be empty, as front() is read; the caller checks that first.
bool one_picture_kind(const QStringList& paths) {
    const QString first = picture_kind(paths.front());
    return std::all_of(paths.begin(), paths.end(),
                       [&first](const QString& path) { return picture_kind(path) == first; });
}

}  // namespace

// ---- Order, list lines and the fit filter ------------------------------------------------

std::strong_ordering ExportController::NaturalKey::operator<=>(const NaturalKey& other) const {
    // Runs are compared pairwise, text at even and digits at odd positions. "a2.png" sorts before
    // "a10.png" because the digit run "2" is shorter than "10". No run is turned into a number, so
    // long digit runs cannot overflow.
    const qsizetype shared = std::min(runs.size(), other.runs.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const QString& a = runs[i];
        const QString& b = other.runs[i];
        // Odd runs are digits without leading zeros: a longer one is larger.
        if (i % 2 == 1 && a.size() != b.size()) return a.size() <=> b.size();
        if (const int order = a.compare(b); order != 0) return order <=> 0;
    }
    // With all shared runs equal, the name with fewer runs comes first.
    return runs.size() <=> other.runs.size();
}

// Splits the lower-case file name, without its folder, into alternating text and digit runs:
// "Shot007.PNG" becomes "shot", "7", ".png".
ExportController::NaturalKey ExportController::_natural_key(const QString& path) {
    const QString name = QFileInfo(path).fileName().toLower();
    NaturalKey key;
    QString run;
    bool digits = false;
    auto close_run = [&] {
        if (digits) {
            // A run of zeros alone becomes empty and so sorts below every other number.
            qsizetype zeros = 0;
            while (zeros < run.size() && run[zeros] == QLatin1Char('0')) ++zeros;
            run.remove(0, zeros);
        }
        key.runs.append(run);
        run.clear();
    };
    for (const QChar c : name) {
        // The first run counts as text. A name that begins with a digit therefore gets an empty
        // first run, "12a" giving "", "12", "a", and digits stay at the odd positions.
        if (is_digit(c) != digits) {
            close_run();
            digits = !digits;
        }
        run.append(c);
    }
    close_run();
    // Every digit run is followed by a text run, empty at the end.
    if (digits) key.runs.append(QString());
    return key;
}

QStringList ExportController::_ordered_import_paths(const QStringList& paths, int start) {
    std::vector<std::pair<NaturalKey, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString& path : paths) keyed.emplace_back(_natural_key(path), path);
    // "a01.png" and "a1.png" have equal keys, as do equal names in different folders; the stable
    // sort leaves those in the order they were given. Sorting an ordered list again thus changes
    // nothing, which matters because both _store_images and _store_images_ffmpeg call this.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The number of frames from start up to the limit, both included: one when start is
    // MAX_FRAMES, none beyond it. Pictures past that are dropped from the end of the sorted list.
    const qint64 limit = std::max<qint64>(0, qint64(MAX_FRAMES) - start + 1);
    QStringList ordered;
    for (const auto& entry : keyed) {
        if (ordered.size() >= limit) break;
        ordered.append(entry.second);
    }
    return ordered;
}

QString ExportController::_concat_file_line(const QString& path) {
    QString value = absolute_media_path(path);
#ifdef Q_OS_WIN
    value.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    // Elsewhere a backslash is a name character, which FFmpeg reads
    // literally inside the quotes.
    value.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QStringLiteral("file '%1'").arg(value);
}

// Scales the picture to fit inside the canvas, keeping its proportions, and centres it with
// padding. A 1000 x 1000 picture on a 1920 x 1080 canvas becomes 1080 x 1080 with 420 columns on
// each side. The closing format=rgba fixes four bytes per pixel, as the raw movie path expects.
QString ExportController::_fit_to_project_filter(int width, int height) {
    // The scale filter reads a size of 0 as the input's own size, so at least 1 is passed.
    const int w = std::max(1, width);
    const int h = std::max(1, height);
    return QStringLiteral(
               "scale=%1:%2:force_original_aspect_ratio=decrease:flags=lanczos+accurate_rnd+full_chroma_int+full_"
               "chroma_inp,pad=%1:%2:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,format=rgba")
        .arg(w)
        .arg(h);
}

// ---- Target layer and frame range -----------------------------------------------------

QString ExportController::_raster_import_layer() {
    RasterProject& scene = *_project;
    const Layer& active = scene.active_layer();
    // The active layer is reused only when it is a raster layer and not locked, by the effective
    // lock rather than a flag of its own; otherwise a new layer is added and its id is read from
    // active_layer_id.
    if (active.layer_type == QLatin1String("raster") && !scene.effective_layer_locked(active)) return active.id;
    if (!scene.add_layer(QStringLiteral("raster")))
        throw ModelError("A writable raster layer could not be created for media import");
    return scene.active_layer_id;
}

bool ExportController::_project_is_blank() const {
    const RasterProject& scene = *_project;
    // The cheap test comes first; stored frames are fetched only when nothing is listed as
    // nonempty. An entry with empty data does not count as a drawing.
    if (!scene.nonempty.empty()) return false;
    for (const FrameKey& key : scene.encoded) {
        try {
            if (!scene.encoded.get(key).isEmpty()) return false;
        } catch (const std::exception&) {
            // An unreadable stored key still counts as a drawing.
            return false;
        }
    }
    return true;
}

// Both import commands end here once frames are stored; imported_end is the last stored frame, not
// one past it.
void ExportController::_finish_frame_import(const QString& layer_id, int start, int imported_end, bool was_blank) {
    RasterProject& scene = *_project;
    scene.finalize_frame_batch(layer_id);
    scene.current_frame = start;
    // A blank project takes the length of the import, even if that is shorter: an end of 100
    // becomes 24 after importing frames 1 to 24. A project with drawings can only grow, so there
    // it stays 100.
    scene.frame_end = was_blank ? imported_end : std::max(scene.frame_end, imported_end);
    scene.evict_around(start);
}

bool ExportController::_import_memory_critical(int count) const {
    // Pressure is looked up on every eighth stored frame to keep its cost low. Zero needs its own
    // test, since 0 % 8 is 0 as well.
    if (count <= 0 || count % 8 != 0) return false;
    // The import_memory_pressure callback, when set, takes the place of the process-wide reading.
    const QString level = import_memory_pressure ? import_memory_pressure() : memory_pressure();
    return level == QLatin1String("critical");
}

void ExportController::_show_memory_stop(int count) {
    dialogs().information(
        _parent, QString::fromUtf8(APP_NAME),
        QStringLiteral("Import stopped early because memory is nearly full. %1 frames were imported.").arg(count));
}

// ---- The command and its two paths ----------------------------------------------------

int ExportController::import_image_sequence() {
    _last_outcome = {};
    if (!_project) return 0;
    const QStringList paths = dialogs().open_file_names(
        _parent, QStringLiteral("Import Image Sequence"), QString(),
        QStringLiteral("Image Sequence (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp)"), nullptr);
    if (paths.isEmpty()) return 0;
    return _store_images(paths, _project->current_frame);
}

// Tries FFmpeg first and turns to Qt only when FFmpeg stored nothing and was not cancelled. One
// stored frame is enough to settle on the FFmpeg result, so the two paths never both write frames.
int ExportController::_store_images(const QStringList& paths, int start) {
    if (!_project) return 0;
    const QStringList ordered = _ordered_import_paths(paths, start);
    if (ordered.isEmpty()) return 0;
    // Read before the layer is chosen and frames arrive, because it describes the project as it
    // was.
    const bool blank = _project_is_blank();
    const QString layer_id = _raster_import_layer();
    const StreamResult streamed = _store_images_ffmpeg(ordered, start, layer_id);
    if (streamed.count > 0) {
        _finish_frame_import(layer_id, start, start + streamed.count - 1, blank);
        return streamed.count;
    }
    if (streamed.cancelled) return 0;
    return _store_images_qt(ordered, start, layer_id);
}

ExportController::StreamResult ExportController::_store_images_ffmpeg(const QStringList& paths, int start,
                                                                      const QString& layer_id) {
    const QString program = _ffmpeg(false);
    const QStringList ordered = _ordered_import_paths(paths, start);
    // An empty result means no frames and no cancel, which sends _store_images on to the Qt path.
    if (program.isEmpty() || ordered.isEmpty() || !_project) return {};
    // A line break in a name would end its list line, and files of several
    // kinds would not all be read: such selections are left to the Qt path.
    if (std::any_of(ordered.begin(), ordered.end(), has_control_character)) return {};
    if (!one_picture_kind(ordered)) return {};

    // The object deletes the list file when it goes out of scope, so it has to live until the
    // stream call below has returned.
    QTemporaryFile list(QDir::temp().absoluteFilePath(QStringLiteral("ombrevale_imgseq_XXXXXX.ffconcat")));
    list.setAutoRemove(true);
    if (!list.open()) return {0, false, list.errorString()};
    const int fps = _project->fps > 0 ? _project->fps : 24;
    // Fixed notation with nine decimals, never an exponent: 24 fps gives "duration 0.041666667".
    const QString duration = QStringLiteral("duration %1").arg(1.0 / std::max(1, fps), 0, 'f', 9);
    QString text = QStringLiteral("ffconcat version 1.0\n");
    for (const QString& path : ordered) {
        text += _concat_file_line(path);
        text += QLatin1Char('\n');
        text += duration;
        text += QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    // The text must be complete on disk before FFmpeg opens the list by name. Closing does not
    // delete the file.
    if (list.write(bytes) != bytes.size() || !list.flush()) return {0, false, list.errorString()};
    list.close();

    // "-safe 0" lets the concat reader accept the absolute paths in the list. "-vsync 0" passes
    // frames through without repeating or dropping any to suit the timing, so that each picture
    // yields one frame, and "-frames:v" caps the output at the number of pictures.
    const QStringList command{program,
                              QStringLiteral("-hide_banner"),
                              QStringLiteral("-loglevel"),
                              QStringLiteral("error"),
                              QStringLiteral("-f"),
                              QStringLiteral("concat"),
                              QStringLiteral("-safe"),
                              QStringLiteral("0"),
                              QStringLiteral("-i"),
                              absolute_media_path(list.fileName()),
                              QStringLiteral("-vf"),
                              _fit_to_project_filter(_project->width, _project->height),
                              QStringLiteral("-vsync"),
                              QStringLiteral("0"),
                              QStringLiteral("-frames:v"),
                              QString::number(ordered.size()),
                              QStringLiteral("-f"),
                              QStringLiteral("image2pipe"),
                              QStringLiteral("-vcodec"),
                              QStringLiteral("png"),
                              QStringLiteral("-compression_level"),
                              QStringLiteral("1"),
                              QStringLiteral("pipe:1")};
    return _store_ffmpeg_png_stream(command, start, layer_id, static_cast<int>(ordered.size()),
                                    QStringLiteral("Importing raster frames..."), true);
}

}  // namespace ov

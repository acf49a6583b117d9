#pragma once
// ExportController: the exports and media imports of one main window. Its
// commands take no arguments and run their own dialogs on the GUI thread.
// What they share is here: preparing the scene for a final render, the final
// render of a frame, the frame feed into FFmpeg (raw RGBA frames on its
// standard input, with a progress dialog, Cancel and the child's own error
// text), finding FFmpeg and asking what it can encode.
//
// The controller sees its window only through ExportHooks, each used only
// when it is set, so a bare parent widget (or none) works as well.

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/export/export_settings_dialog.h"

class QFileDevice;
class QWidget;

namespace ov {

class DialogSeam;
class MediaProcess;
class ProgressDialog;
class RasterProject;
class SliceControl;
struct Layer;

// What the controller may ask of its window; every member may be empty.
struct ExportHooks {
    // The canvas's sync_text_editor: brings an open on-canvas text editor in
    // line with its layer.
    std::function<void()> sync_text_editor = {};
    // The window's _flush_layer_filter_preview: applies a pending layer-filter
    // change at once.
    std::function<void()> flush_layer_filter_preview = {};
    // The window's status routine.
    std::function<void(const QString&)> status = {};
    // The window's current dialog seam, asked at each use; Qt's dialogs when
    // empty or null.
    std::function<DialogSeam*()> dialogs = {};
};

// Closes a command's progress dialog and trims the scene's render caches when
// it goes out of scope, on every way out of the command.
struct ExportProgressRelease {
    std::unique_ptr<ProgressDialog>& progress;
    RasterProject& scene;
    ~ExportProgressRelease();
};

// The outcome of the last refused operation: ok, or the reason it did not run.
struct ExportOutcome {
    bool ok = true;
    QString reason;
};

class ExportController {
public:
    // parent: the window whose dialogs and boxes this controller opens.
    ExportController(QWidget* parent, RasterProject* project);
    ~ExportController();

    void set_project(RasterProject* project);
    RasterProject* project() const { return _project; }
    QWidget* parent_widget() const { return _parent; }
    void set_hooks(ExportHooks hooks) { _hooks = std::move(hooks); }
    const ExportHooks& hooks() const { return _hooks; }
    // The seam every dialog of the controller goes through.
    DialogSeam& dialogs();

    // ---- FFmpeg and its encoders ----
    // Stores find_ffmpeg of the path (empty when nothing is found) and drops
    // the available-encoder set.
    void set_ffmpeg_path(const QString& path);
    void set_gpu_media_acceleration(bool enabled);
    // The FFmpeg program to use now, or empty. A program found from the
    // remembered path is remembered. With ask and nothing found, the user may
    // pick one: it is remembered as chosen, unchecked, and never stored in
    // the settings; the encoder set stays.
    QString _ffmpeg(bool ask = true);
    // The EXPORT_CODECS encoders the program lists (listed, not tested);
    // kept from the first query made while a program is known.
    QSet<QString> available_encoders();
    // A working hardware encoder when the GPU flag is on, else the first
    // available of libx264, libopenh264, mpeg4; empty when none.
    QString preferred_encoder();

    // ---- Rendering and the frame feed ----
    // The project's final render of the frame (premultiplied ARGB32, canvas
    // size); transparent where nothing covers it when the background is
    // transparent and not forced.
    QImage frame_image(int frame, bool force_background = false);
    // Brings pending edits into the layers and clears the scene cache before
    // a final render: (true, "") or (false, "Could not finalize the {label}
    // before export: {error}").
    std::pair<bool, QString> _prepare_export_state();
    // The raw frame of the image: width x height x 4 bytes of RGBA with
    // straight alpha, rows without padding. An image of another size is
    // stretched to the canvas first. Throws MediaError on a wrong byte count.
    QByteArray _rgba_bytes(const QImage& image) const;
    // The same raw frame as a Format_RGBA8888 image, whose bits the feed
    // writes without a copy.
    QImage _rgba_frame(const QImage& image) const;
    // Writes all bytes into the child's standard input in 1 MiB chunks,
    // keeping events running while the child is slow to take them. False when
    // Cancel was pressed meanwhile; throws MediaError with the failure's text.
    bool _write_pipe_all(MediaProcess& child, const QByteArray& data, SliceControl& control);
    // The last `limit` characters of the error output file, trimmed.
    static QString _read_process_error(QFileDevice& error_file, int limit = 12000);
    // Feeds every frame from frame_start to frame_end, over the background,
    // into the command (program and arguments; never a shell). (true, error
    // tail) once the child exited with status 0; otherwise (false, the text to
    // show), "Export cancelled" after Cancel.
    std::pair<bool, QString> _stream_frames_to_ffmpeg(const QStringList& command, const QString& task_name);
    // Media worker threads for frames of frame_bytes; at least 1.
    int _worker_count(qint64 frame_bytes = 0) const;

    // ---- Exports ----
    void current_png();
    void advanced_still();
    void active_layer_still();
    void visible_layers_png();
    void png_sequence();
    void mp4();
    void gif();
    void lottie_json();
    void webgl_html5();

    // ---- Stills, per-layer files, the PNG sequence and the layered files ----
    // The still by the lower-cased suffix of the path (png, jpg/jpeg, tif/tiff,
    // bmp, webp, pdf), encoded in memory before the target is opened. Throws
    // MediaError ("Unsupported still-image format: {suffix}", "Qt could not
    // write {FORMAT} output", "Could not create PDF output") or FileError.
    void _write_still(const QImage& image, const QString& path, int quality = 95);
    // A one-page PDF of the image, one point per pixel at 72 dpi; resolution
    // clamped to 36..1200, 0 meaning 72.
    void _export_pdf(const QImage& image, const QString& path, int resolution = 72);
    // (visible, opacity): the layer's and its group's visibility; their
    // opacities, each clamped to 0..1, multiplied. No "Opacity FX", no tracks.
    std::pair<bool, double> _effective_layer_state(const Layer& layer) const;
    // The layer alone at the current frame on a transparent canvas, without
    // the camera; with bake_opacity its effective opacity (below 0.999) is
    // drawn in.
    QImage _layer_export_image(const Layer& layer, bool bake_opacity);
    // PNG bytes with Qt's default settings; throws MediaError.
    static QByteArray _image_png_bytes(const QImage& image);
    // The current frame with every layer apart, bottom layer first; the
    // document is built in memory before the target is replaced.
    void _export_layered_psd(const QString& path);
    void _export_layered_svg(const QString& path);
    static QString _svg_blend_mode(const QString& blend_mode);
    // What the last PNG sequence export ran with: its workers and the most
    // frame copies alive at once outside the project.
    struct PngSequenceStats {
        int workers = 0;
        int peak_frames = 0;
    };
    PngSequenceStats png_sequence_stats;

    // ---- Movie and web exports: MP4, GIF, Lottie JSON, HTML5 player page ----
    // The start of these commands: the scene prepared (else its critical box)
    // and, given a text, FFmpeg found or picked (else that information box).
    // Whether the command goes on.
    bool _begin_export_command(const QString& requires_ffmpeg_text = QString());
    // The start of every FFmpeg command: program, "-y", quiet logging, and raw
    // RGBA frames at the canvas size and frame rate from pipe:0.
    QStringList _raw_pipe_command(const QString& program) const;
    // The result of an MP4 file export: the encoder that wrote the file, or
    // the one running when the user cancelled.
    struct Mp4Result {
        bool ok = false;
        QString detail;
        QString encoder;
    };
    // Exports frame_start..frame_end to the path with the settings, without
    // dialogs other than the progress dialog. The file appears only once it
    // has been verified; an existing one stays untouched until then.
    Mp4Result _export_mp4_file(const QString& output_path, const Mp4Settings& settings);
    // The encoders to try, in order: tested, without repeats.
    QStringList _codec_candidates(const QString& program, const QString& requested, bool allow_fallback);
    static QStringList _quality_args(const QString& encoder, const QString& quality, int bitrate_mbps);
    static QString _video_filter(const QString& encoder, const QString& quality = QStringLiteral("High"));
    // Whether the WAV file can be muxed: an existing .wav/.wave file holding an
    // audio stream (assumed without ffprobe).
    bool _audio_input_usable(const QString& path);
    QStringList _build_mp4_command(const QString& program, const QString& encoder, const Mp4Settings& settings,
                                   const QString& output_path, const QString& audio_path = QString());
    std::pair<bool, QString> _verify_video_output(const QString& path);
    // With the linked WAV, also fails when the audio ends more than a frame
    // (and more than 0.05 s) before the shorter of the video and the WAV.
    std::pair<bool, QString> _verify_audio_output(const QString& path, const QString& wav_path = QString());
    // A new hidden partial file beside the destination:
    // ".{stem}.ombrevale-{32 hex digits}.partial{suffix}".
    static QString _partial_mp4_path(const QString& destination);
    static QString _partial_path(const QString& destination, const QString& suffix);

    // Exports frame_start..frame_end as a looping GIF to the path through a
    // partial file: (true, "") or (false, the text to show, "Export cancelled"
    // after Cancel). An existing file changes only on success.
    std::pair<bool, QString> _export_gif_file(const QString& output_path);

    // The distinct PNG pictures of the range in order of first appearance,
    // and for each frame the index of its picture.
    struct EmbeddedFrames {
        std::vector<QByteArray> payloads;
        std::vector<int> frame_payloads;
    };
    // nullopt after Cancel; throws MediaError when a frame cannot be encoded.
    std::optional<EmbeddedFrames> _collect_embedded_frames(const QString& label);
    // PNG bytes at quality 3; throws MediaError on failure.
    QByteArray _png_bytes(const QImage& image);
    // The encoder _png_bytes uses; empty: Qt's PNG writer. Tests inject failures.
    std::function<QByteArray(const QImage&)> web_png_encoder = {};
    void _export_status(const QString& message);
    // Write the Lottie document or the player page to the path through
    // "{path}.tmp": (true, "") or (false, error); nullopt after Cancel.
    std::optional<std::pair<bool, QString>> _export_lottie_file(const QString& output_path);
    std::optional<std::pair<bool, QString>> _export_html5_file(const QString& output_path);
    // A web document: its text before the payloads, the text around payload j
    // and the text after them.
    struct WebDocument {
        QByteArray head;
        std::function<std::pair<QByteArray, QByteArray>(std::size_t)> wrap;
        QByteArray tail;
    };
    WebDocument _lottie_document(const EmbeddedFrames& frames) const;
    // Collects the frames under the label, builds the document and writes it.
    std::optional<std::pair<bool, QString>> _export_web_file(
        const QString& output_path, const QString& label,
        const std::function<WebDocument(const EmbeddedFrames&)>& build);
    // What a web command asks and says.
    struct WebExportCommand {
        QString caption;
        QString proposed_name;
        QString filter;
        QStringList kept_suffixes;  // the first replaces any other
        QString failure;            // "Lottie export failed."
        QString status;             // "Lottie JSON exported: %1"
        std::optional<std::pair<bool, QString>> (ExportController::*write)(const QString&);
    };
    void _run_web_export_command(const WebExportCommand& command);

    // ---- Imports: the number of frames stored ----
    int import_image_sequence();
    int import_movie();

    // ---- Image-sequence and movie import ----
    // What the FFmpeg path and the PNG stream store give back.
    struct StreamResult {
        int count = 0;
        bool cancelled = false;
        QString detail;
    };
    // The files in natural order, at most MAX_FRAMES - start + 1 of them,
    // imported as keys from the start frame on; the number stored.
    int _store_images(const QStringList& paths, int start);
    StreamResult _store_images_ffmpeg(const QStringList& paths, int start, const QString& layer_id);
    // Decodes and fits the files on a private pool; each file keeps its own
    // frame, an undecodable one leaves a gap. An empty layer id means the
    // target layer.
    int _store_images_qt(const QStringList& paths, int start, const QString& layer_id = {});
    // The active raster layer when it may be written, else a new one; throws
    // ModelError when no layer can be added.
    QString _raster_import_layer();
    // Name-only sort key: text runs in lower case, digit runs by value.
    struct NaturalKey {
        QStringList runs;  // text, digits, text, ...; digits without leading zeros
        std::strong_ordering operator<=>(const NaturalKey& other) const;
        bool operator==(const NaturalKey& other) const { return (*this <=> other) == 0; }
    };
    static NaturalKey _natural_key(const QString& path);
    // The paths in natural order (stable), cut to the frame limit from start.
    static QStringList _ordered_import_paths(const QStringList& paths, int start);
    // One "file '...'" line of the concat list for the path, made absolute.
    static QString _concat_file_line(const QString& path);
    // Scales into width x height with the aspect kept, centred on transparency.
    static QString _fit_to_project_filter(int width, int height);
    // Runs the command and stores each PNG file of its standard output as the
    // key at start + n; a limit of 0 means none. determinate: the dialog shows
    // count against limit, else a busy bar.
    StreamResult _store_ffmpeg_png_stream(const QStringList& command, int start, const QString& layer_id, int limit,
                                          const QString& title, bool determinate = true);
    // Ends an import of count frames from start: one batch finish, the
    // current frame at start, frame_end widened (set when the scene was
    // blank) to the imported end, the caches trimmed around start.
    void _finish_frame_import(const QString& layer_id, int start, int imported_end, bool was_blank);
    // Whether no key holds a drawing and no stored PNG has bytes.
    bool _project_is_blank() const;
    // After every 8th stored frame: true when memory is critical; the caller
    // stops as after a cancel.
    bool _import_memory_critical(int count) const;
    // The information box after such a stop.
    void _show_memory_stop(int count);
    // The raw-RGBA movie path, after the PNG path delivered nothing.
    int _import_movie_raw(const QStringList& command, int start, const QString& layer_id, int budget, bool was_blank);
    // Ends an import's child after a cancel: asked to end, its further output
    // read and dropped (a child blocked on a full pipe would not see the
    // request), killed when it is still running after the cancel limit.
    static void _stop_import_child(MediaProcess& child, SliceControl& control);
    // "normal", "constrained" or "critical"; memory_pressure() when empty.
    std::function<QString()> import_memory_pressure = {};

    ExportOutcome last_outcome() const { return _last_outcome; }

    QString ffmpeg_path;
    bool gpu_media_acceleration = true;

private:
    QWidget* _parent = nullptr;
    RasterProject* _project = nullptr;
    ExportHooks _hooks;
    std::unique_ptr<DialogSeam> _qt_dialogs;  // when no window seam answers
    std::optional<QSet<QString>> _available_encoders;
    ExportOutcome _last_outcome;
};

}  // namespace ov

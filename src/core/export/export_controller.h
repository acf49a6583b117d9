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
//
// Commands still to be filled refuse with "{Operation} is not available yet."
// (last_outcome) and change nothing.

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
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
class RasterProject;
class SliceControl;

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

    ExportOutcome last_outcome() const { return _last_outcome; }

    QString ffmpeg_path;
    bool gpu_media_acceleration = true;

private:
    void refuse(const QString& operation);

    QWidget* _parent = nullptr;
    RasterProject* _project = nullptr;
    ExportHooks _hooks;
    std::unique_ptr<DialogSeam> _qt_dialogs;  // when no window seam answers
    std::optional<QSet<QString>> _available_encoders;
    ExportOutcome _last_outcome;
};

}  // namespace ov

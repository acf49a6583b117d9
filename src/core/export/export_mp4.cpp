// The MP4 export: the settings dialog and the file dialog, the tested encoder
// candidates, the command, the encode into a hidden partial file, its checks
// with ffprobe and the move over the destination.

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_media_files.h"
#include "core/export/ffmpeg_discovery.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"
#include "core/playback/audio_path.h"

namespace ov {

namespace {

// Serves as a signal as well as a message: a cancelled encode is recognised by comparing its
// detail with this text, so both sides have to use the same constant.
const QString CANCELLED = QStringLiteral("Export cancelled");
const QString NO_ENCODER = QStringLiteral("No working MP4 encoder was found in this FFmpeg installation.");

// Qualities outside the four known ones count as "High".
QString known_quality(const QString& quality) {
    // The comparison is case-sensitive, so "draft" is not recognised and gives "High".
    for (const char* name : {"Draft", "Standard", "High", "Archive"})
        if (quality == QLatin1String(name)) return quality;
    return QStringLiteral("High");
}

// The index into the four-value tables of _quality_args, from Draft at 0 to Archive at 3. An
// unknown quality gives 2.
int quality_column(const QString& quality) {
    const QString known = known_quality(quality);
    if (known == QLatin1String("Draft")) return 0;
    if (known == QLatin1String("Standard")) return 1;
    if (known == QLatin1String("High")) return 2;
    return 3;
}

bool is_software_encoder(const QString& encoder) {
    return std::any_of(SOFTWARE_ENCODERS.begin(), SOFTWARE_ENCODERS.end(),
                       [&](const char* name) { return encoder == QLatin1String(name); });
}

bool is_wav_name(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("wav") || suffix == QLatin1String("wave");
}

// A duration ffprobe printed, or nullopt.
std::optional<double> probed_duration(const QString& ffprobe, const QString& entries, const QString& stream,
                                      const QString& path) {
    // An empty stream leaves out the selector, which is what a query on the whole container, such
    // as format=duration, needs. The output options drop section names and keys, so a bare number
    // like 12.500000 is printed.
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
    if (!stream.isEmpty()) arguments << QStringLiteral("-select_streams") << stream;
    arguments << QStringLiteral("-show_entries") << entries << QStringLiteral("-of")
              << QStringLiteral("default=noprint_wrappers=1:nokey=1") << path;
    const ProbeResult probe = run_probe(ffprobe, arguments, MP4_PROBE_TIMEOUT_MS);
    if (!probe.finished || probe.return_code != 0) return std::nullopt;
    bool ok = false;
    // Reads the first line alone. Text such as "N/A", which ffprobe prints for an unknown
    // duration, fails the conversion and gives nullopt.
    const double value = probe.output.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// (ok, detail) of a stream check: a readable stream prints something.
std::pair<bool, QString> stream_check(const ProbeResult& probe, const QString& last_resort) {
    if (!probe.started) return {false, probe.error};
    if (!probe.finished) return {false, probe.error};
    // The exit code is not enough: ffprobe can end with 0 when the selector matches no stream, and
    // then the empty output is the only sign.
    if (probe.return_code != 0 || probe.output.trimmed().isEmpty())
        return {false, probe.error.isEmpty() ? last_resort : probe.error};
    return {true, QString()};
}

}  // namespace

// ---- The command -------------------------------------------------------------------------

bool ExportController::_begin_export_command(const QString& requires_ffmpeg_text) {
    // Cleared before the first check, so a command that is refused does not leave the outcome of
    // an earlier one behind.
    _last_outcome = {};
    const QString title = QString::fromLatin1(APP_NAME);
    if (const auto [ready, message] = _prepare_export_state(); !ready) {
        dialogs().critical(_parent, title, message);
        return false;
    }
    // An empty text means that the command does not need FFmpeg, and the search for it is skipped.
    if (!requires_ffmpeg_text.isEmpty() && _ffmpeg(true).isEmpty()) {
        dialogs().information(_parent, title, requires_ffmpeg_text);
        return false;
    }
    return true;
}

// The start of a command that reads bare RGBA frames from standard input. Such data has no header,
// so format, size and rate have to be stated, and before "-i", because FFmpeg applies options to
// the input or output that follows them. A frame of 640 by 360 is expected as 921,600 bytes.
QStringList ExportController::_raw_pipe_command(const QString& program) const {
    const int width = _project ? _project->width : 0;
    const int height = _project ? _project->height : 0;
    // Kept at 1 or more, since a zero frame rate would be refused and is also used as a divisor
    // for the duration.
    const int fps = std::max(1, _project ? _project->fps : 1);
    return {program,
            QStringLiteral("-y"),
            QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("rgba"),
            QStringLiteral("-video_size"),
            QStringLiteral("%1x%2").arg(width).arg(height),
            QStringLiteral("-framerate"),
            QString::number(fps),
            QStringLiteral("-i"),
            QStringLiteral("pipe:0")};
}

// FFmpeg is looked for before any dialog opens, so the user does not choose settings for an export
// that cannot start. Leaving either dialog ends the command without a message.
void ExportController::mp4() {
    if (!_begin_export_command(QStringLiteral("MP4 export requires FFmpeg."))) return;
    const QString title = QString::fromLatin1(APP_NAME);
    ExportSettingsDialog settings_dialog(available_encoders(), gpu_media_acceleration, _parent);
    if (dialogs().exec(&settings_dialog) != QDialog::Accepted) return;
    const Mp4Settings settings = settings_dialog.values();
    QString path = dialogs().save_file_name(_parent, QStringLiteral("Export MP4"), QStringLiteral("Ombrevale2D.mp4"),
                                            QStringLiteral("MP4 Video (*.mp4)"), nullptr);
    if (path.isEmpty()) return;
    // Appends where the web exports replace: "clip.v2" becomes "clip.v2.mp4", and the part after
    // the dot is kept.
    path = with_suffix_appended(path, QStringLiteral(".mp4"));
    const Mp4Result result = _export_mp4_file(path, settings);
    // A cancelled export is the user's own choice and shows no error dialog.
    if (!result.ok && result.detail != CANCELLED)
        dialogs().critical(_parent, title, QStringLiteral("MP4 export failed.\n\n") + result.detail);
}

// ---- The file export ---------------------------------------------------------------------

ExportController::Mp4Result ExportController::_export_mp4_file(const QString& output_path,
                                                               const Mp4Settings& settings) {
    // Checked here as well as in the command, so the method does not depend on its caller having
    // done so.
    if (const auto [ready, message] = _prepare_export_state(); !ready) return {false, message, {}};
    const QString program = _ffmpeg(false);
    if (program.isEmpty()) return {false, QStringLiteral("MP4 export requires FFmpeg."), {}};
    // Made absolute once, so that the partial file, FFmpeg's output and the final rename do not
    // depend on a working directory.
    const QString destination = absolute_media_path(output_path);
    if (const QString error = make_parent_folder(destination); !error.isEmpty())
        return {false, QStringLiteral("The export folder is not writable: %1").arg(error), {}};

    // The linked sound is checked before any encoder test starts a child.
    QString audio;
    // audio stays empty when no sound is linked, and the steps below read that as a silent film:
    // no second input and no sound check.
    if (_project && !_project->audio_path.trimmed().isEmpty()) {
        audio = resolved_audio_path(_project->audio_path);
        // The checks go from cheap to costly: the name, then the file, then an ffprobe run. Each
        // has its own message, so the user learns which one failed.
        if (!is_wav_name(audio))
            return {false,
                    QStringLiteral("Final MP4 audio export supports WAV timeline audio only. Replace the timeline "
                                   "audio with a .wav file."),
                    {}};
        if (!QFileInfo(audio).isFile())
            return {false, QStringLiteral("Linked WAV audio was not found: %1").arg(audio), {}};
        if (!_audio_input_usable(audio))
            return {false, QStringLiteral("Linked WAV audio is unreadable or does not contain an audio stream."), {}};
    }

    const QString requested = settings.codec.isEmpty() ? AUTO_ENCODER : settings.codec;
    const QStringList candidates = _codec_candidates(program, requested, settings.fallback);
    if (candidates.isEmpty()) return {false, NO_ENCODER, {}};

    QStringList failures;
    // Each candidate encodes the whole range anew, and the first whose file passes the checks and
    // is moved ends the loop. A failure is noted and the next encoder gets its turn.
    for (const QString& encoder : candidates) {
        const QString partial = _partial_mp4_path(destination);
        // Lives for one round, so a failed attempt's file is gone before the next encoder starts.
        // After a successful move there is nothing left under this name to remove.
        const PartialFileGuard guard(partial);
        const QStringList command = _build_mp4_command(program, encoder, settings, partial, audio);
        const auto [fed, detail] = _stream_frames_to_ffmpeg(command, QStringLiteral("Exporting MP4 (%1)").arg(encoder));
        // Cancel has to leave the loop here. Treated as an ordinary failure, it would start the
        // next encoder.
        if (!fed && detail == CANCELLED) return {false, CANCELLED, encoder};
        QString failure = fed ? QString() : detail;
        if (fed) {
            // The bindings are not const because the sound check overwrites both. It runs only
            // when the video passed and a sound is linked, so the first failure found is the one
            // reported.
            auto [ok, check] = _verify_video_output(partial);
            if (ok && !audio.isEmpty()) std::tie(ok, check) = _verify_audio_output(partial, audio);
            if (ok) {
                // The old destination is untouched until the new file has passed its checks. A
                // failed move counts as this encoder's failure, and the next candidate is tried.
                if (const QString moved = replace_file(partial, destination); moved.isEmpty())
                    return {true, {}, encoder};
                else
                    check = moved;
            }
            failure = check;
        }
        failures << QStringLiteral("%1: %2").arg(encoder,
                                                 failure.isEmpty() ? QStringLiteral("encoder failed") : failure);
    }
    if (failures.isEmpty()) return {false, QStringLiteral("MP4 export failed"), {}};
    // Keeps the last four failures so the dialog stays readable: with six, mid(2) drops the first
    // two. With four or fewer, the max() holds the start at 0.
    return {false, failures.mid(std::max<qsizetype>(0, failures.size() - 4)).join(QLatin1Char('\n')), {}};
}

// Lists the encoders to try, best choice first, and keeps those that pass encoder_works. A named
// encoder without fallback gives one entry at most; automatic choice adds the fallbacks whatever
// allow_fallback says.
QStringList ExportController::_codec_candidates(const QString& program, const QString& requested, bool allow_fallback) {
    const bool automatic = requested == AUTO_ENCODER;
    QStringList names{automatic ? preferred_encoder() : requested};
    if (allow_fallback || automatic) {
        // Hardware goes before the software names, so those are reached when the faster choices
        // fail.
        if (gpu_media_acceleration) names << preferred_hardware_encoder(program, available_encoders());
        names << QStringLiteral("libx264") << QStringLiteral("libopenh264") << QStringLiteral("mpeg4");
    }
    QStringList candidates;
    QStringList seen;
    for (const QString& name : names) {
        // Names are recorded before the test, so an encoder that appears twice, for example as
        // preferred and as fallback, is tested once even if it failed.
        if (name.isEmpty() || seen.contains(name)) continue;
        seen << name;
        if (encoder_works(program, name)) candidates << name;
    }
    return candidates;
}

// A positive bitrate overrides the quality for all encoders: 20 gives a rate and a maximum of 20M
// and a buffer of 40M, two seconds at full rate. With zero or less, the options come from the
// quality tables.
QStringList ExportController::_quality_args(const QString& encoder, const QString& quality, int bitrate_mbps) {
    if (bitrate_mbps > 0) {
        const QString rate = QStringLiteral("%1M").arg(bitrate_mbps);
        return {QStringLiteral("-b:v"),     rate,
                QStringLiteral("-maxrate"), rate,
                QStringLiteral("-bufsize"), QStringLiteral("%1M").arg(2 * bitrate_mbps)};
    }
    const int column = quality_column(quality);
    const auto pick = [column](std::array<const char*, 4> values) { return QString::fromLatin1(values[column]); };
    // Lower numbers mean better quality and larger files: Draft takes 24 and Archive 8. The same
    // row serves the CRF, CQ and global_quality scales.
    const std::array<const char*, 4> levels{"24", "18", "12", "8"};
    if (encoder == QLatin1String("libx264"))
        return {QStringLiteral("-preset"), pick({"medium", "medium", "slow", "slow"}),
                QStringLiteral("-crf"),    pick(levels),
                QStringLiteral("-tune"),   QStringLiteral("animation")};
    if (encoder == QLatin1String("libx265"))
        return {QStringLiteral("-preset"), pick({"medium", "medium", "slow", "slow"}), QStringLiteral("-crf"),
                pick(levels)};
    // This encoder is steered by a target bitrate here, not by a quality level, so its row grows
    // with the quality.
    if (encoder == QLatin1String("libopenh264")) return {QStringLiteral("-b:v"), pick({"8M", "14M", "24M", "40M"})};
    if (encoder == QLatin1String("mpeg4")) return {QStringLiteral("-q:v"), pick({"4", "2", "1", "1"})};
    // The zero bitrate takes away the encoder's own rate target, so the CQ level decides the size.
    if (encoder == QLatin1String("h264_nvenc") || encoder == QLatin1String("hevc_nvenc"))
        return {QStringLiteral("-rc"), QStringLiteral("vbr"),  QStringLiteral("-cq"),
                pick(levels),          QStringLiteral("-b:v"), QStringLiteral("0")};
    if (encoder == QLatin1String("h264_qsv") || encoder == QLatin1String("hevc_qsv"))
        return {QStringLiteral("-global_quality"), pick(levels)};
    if (encoder == QLatin1String("h264_amf") || encoder == QLatin1String("hevc_amf"))
        return {QStringLiteral("-quality"), pick({"balanced", "quality", "quality", "quality"})};
    // An encoder not named above gets no quality options and runs with its own defaults.
    return {};
}

// Chooses the pixel format and makes both sides even, as formats with halved colour resolution
// need. A picture of 1921 by 1081 becomes 1922 by 1082, with the black column at the right and the
// black row at the bottom.
QString ExportController::_video_filter(const QString& encoder, const QString& quality) {
    QString format = encoder_pixel_format(encoder);
    const QString known = known_quality(quality);
    // At the two upper qualities these encoders keep full colour resolution. The quality is
    // normalised first, so an unknown one counts as High here too, in step with _quality_args.
    if ((encoder == QLatin1String("libx264") || encoder == QLatin1String("libx265")) &&
        (known == QLatin1String("High") || known == QLatin1String("Archive")))
        format = QStringLiteral("yuv444p");
    return QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2:color=black,setsar=1,format=%1").arg(format);
}

bool ExportController::_audio_input_usable(const QString& path) {
    const QString file = absolute_media_path(path);
    if (file.isEmpty() || !QFileInfo(file).isFile() || !is_wav_name(file)) return false;
    const QString ffprobe = find_ffprobe(ffmpeg_path);
    // Without ffprobe the contents cannot be examined, so a regular file with a WAV name is
    // accepted.
    if (ffprobe.isEmpty()) return true;
    const ProbeResult probe =
        run_probe(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=index"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), file},
                  AUDIO_PROBE_TIMEOUT_MS);
    // A sound stream prints its index, so even "0" counts as a find, while a file without one
    // prints nothing.
    return probe.finished && probe.return_code == 0 && !probe.output.trimmed().isEmpty();
}

// Puts the inputs first and then the output options, with the output path last. The order of the
// inputs fixes their numbers: the frame pipe is 0 and the sound, when there is one, is 1, and the
// -map options rely on that.
QStringList ExportController::_build_mp4_command(const QString& program, const QString& encoder,
                                                 const Mp4Settings& settings, const QString& output_path,
                                                 const QString& audio_path) {
    const int fps = std::max(1, _project ? _project->fps : 1);
    // Both ends count, so frames 1 to 48 are 48 frames, and at 24 fps the limit passed with -t is
    // 2.000000 seconds. That limit ends a longer sound together with the picture.
    const int frames = std::max(1, _project ? _project->frame_end - _project->frame_start + 1 : 1);
    const QString audio = absolute_media_path(audio_path);
    QStringList command = _raw_pipe_command(program);
    if (!audio.isEmpty()) command << QStringLiteral("-i") << audio;
    command << QStringLiteral("-map") << QStringLiteral("0:v:0");
    // The resampler filter starts the sound at time zero and fills or trims it to follow its
    // timestamps, which keeps it aligned with the first frame.
    if (!audio.isEmpty())
        command << QStringLiteral("-map") << QStringLiteral("1:a:0") << QStringLiteral("-c:a") << QStringLiteral("aac")
                << QStringLiteral("-b:a") << settings.audio_bitrate << QStringLiteral("-ar") << QStringLiteral("48000")
                << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-af")
                << QStringLiteral("aresample=async=1:first_pts=0");
    // Settled once, so that the filter and the quality options work from the same value.
    const QString quality = settings.quality.isEmpty() ? QStringLiteral("High") : settings.quality;
    command << QStringLiteral("-vf") << _video_filter(encoder, quality) << QStringLiteral("-c:v") << encoder;
    command << _quality_args(encoder, quality, settings.bitrate);
    // Zero lets FFmpeg choose the thread count for the encoders that run on the processor.
    if (is_software_encoder(encoder)) command << QStringLiteral("-threads") << QStringLiteral("0");
    // No frame count: it would cut the sound short of the duration.
    command << QStringLiteral("-r") << QString::number(fps) << QStringLiteral("-t")
            << QString::number(static_cast<double>(frames) / fps, 'f', 6) << QStringLiteral("-max_muxing_queue_size")
            << QStringLiteral("4096") << QStringLiteral("-movflags") << QStringLiteral("+faststart")
            << absolute_media_path(output_path);
    return command;
}

// ---- Checks ------------------------------------------------------------------------------

std::pair<bool, QString> ExportController::_verify_video_output(const QString& path) {
    // The tests go from cheap to costly: the file exists, has a plausible size, and then holds a
    // video stream that ffprobe can read.
    const QString file = absolute_media_path(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(file.toStdU16String()), error);
    if (error) {
        // A missing file gets the same message as one that is too small. Other errors, such as
        // denied access, keep the system's text because they have a different cause.
        if (error == std::errc::no_such_file_or_directory)
            return {false, QStringLiteral("FFmpeg did not create a valid video file")};
        return {false, QString::fromLocal8Bit(error.message().c_str())};
    }
    // A file below 1024 bytes is rejected without starting ffprobe.
    if (size < 1024) return {false, QStringLiteral("FFmpeg did not create a valid video file")};
    const QString ffprobe = find_ffprobe(ffmpeg_path);
    // Without ffprobe, the existence and size tests decide alone.
    if (ffprobe.isEmpty()) return {true, QString()};
    return stream_check(
        run_probe(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), file},
                  MP4_PROBE_TIMEOUT_MS),
        QStringLiteral("The exported file has no readable video stream"));
}

// Asks two things: whether there is a readable sound stream, and whether it lasts long enough. An
// empty wav_path limits it to the first.
std::pair<bool, QString> ExportController::_verify_audio_output(const QString& path, const QString& wav_path) {
    const QString ffprobe = find_ffprobe(ffmpeg_path);
    if (ffprobe.isEmpty()) return {true, QString()};
    const QString file = absolute_media_path(path);
    const auto stream = stream_check(
        run_probe(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), file},
                  MP4_PROBE_TIMEOUT_MS),
        QStringLiteral("The exported MP4 has no readable audio stream"));
    if (!stream.first || wav_path.isEmpty()) return stream;
    // A sound cut short is no finished export.
    const std::optional<double> audio =
        probed_duration(ffprobe, QStringLiteral("stream=duration"), QStringLiteral("a:0"), file);
    const std::optional<double> video =
        probed_duration(ffprobe, QStringLiteral("stream=duration"), QStringLiteral("v:0"), file);
    // The WAV is asked for the duration of its container, so no stream is selected.
    const std::optional<double> wav =
        probed_duration(ffprobe, QStringLiteral("format=duration"), QString(), absolute_media_path(wav_path));
    // A duration that cannot be read is no proof of a short sound, so the result of the stream
    // check stands.
    if (!audio || !video || !wav) return stream;
    const double fps = std::max(1, _project ? _project->fps : 1);
    // One frame or 0.05 s, whichever is longer: at 24 fps a frame is about 0.042 s, so 0.05
    // applies; at 10 fps it is 0.1.
    const double tolerance = std::max(1.0 / fps, 0.05);
    // The sound has to reach the shorter of video and WAV, since a WAV may rightly end before the
    // picture. With a video of 10 s, a WAV of 4 s and 24 fps, the limit is 3.95 s: a track of 3.98
    // s passes and one of 3.90 s fails.
    if (*audio < std::min(*video, *wav) - tolerance)
        return {false, QStringLiteral("The exported MP4 audio track is shorter than the video")};
    return stream;
}

// Stays in the destination's folder, so the final rename does not cross file systems. "film.mp4"
// gives ".film.ombrevale-", 32 hex digits and ".partial.mp4"; the random part keeps attempts and
// parallel exports apart, and the leading dot hides the file on Unix-like systems.
QString ExportController::_partial_path(const QString& destination, const QString& suffix) {
    const QFileInfo target(absolute_media_path(destination));
    return target.dir().filePath(
        QStringLiteral(".%1.ombrevale-%2.partial%3")
            .arg(target.completeBaseName(), QUuid::createUuid().toString(QUuid::Id128), suffix));
}

QString ExportController::_partial_mp4_path(const QString& destination) {
    // The name has to end in .mp4, because the command states no output format and FFmpeg derives
    // the container from the suffix.
    return _partial_path(destination, QStringLiteral(".mp4"));
}

}  // namespace ov

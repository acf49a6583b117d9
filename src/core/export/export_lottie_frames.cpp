// What the web exports share: the frame pictures (every frame of the range
// rendered on the GUI thread, encoded as PNG on a private pool with the
// results taken in frame order, equal pictures kept once), the writing of a
// document around them and the command's dialogs.

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_media_files.h"
#include "core/export/export_web_files.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/performance/performance.h"

namespace ov {

namespace {

// Carries an encoder failure from a pool thread as plain text, so that the GUI thread can throw it
// again as a MediaError when it takes the result.
struct EncodedFrame {
    QByteArray png;
    QString error;  // empty on success
};

}  // namespace

// Runs on the pool's threads for the web exports, so several calls can overlap. A replacement set
// in web_png_encoder has to tolerate that as well.
QByteArray ExportController::_png_bytes(const QImage& image) {
    if (web_png_encoder) {
        QByteArray bytes = web_png_encoder(image);
        if (bytes.isEmpty()) throw MediaError(QStringLiteral("A rendered frame could not be encoded as PNG"));
        return bytes;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw MediaError(QStringLiteral("The image export buffer could not be opened"));
    // PNG is lossless, so the quality number affects file size and encoding time but not the
    // pixels.
    if (!image.save(&buffer, "PNG", 3))
        throw MediaError(QStringLiteral("A rendered frame could not be encoded as PNG"));
    return bytes;
}

void ExportController::_export_status(const QString& message) {
    if (_hooks.status) _hooks.status(message);
}

// Has three ways out: a collection, nullopt after Cancel, or a MediaError when a frame cannot be
// rendered or encoded. The collection holds the distinct PNGs and one index per frame: pictures A,
// A, B, A give payloads A, B and frame_payloads 0, 0, 1, 0.
std::optional<ExportController::EmbeddedFrames> ExportController::_collect_embedded_frames(const QString& label) {
    if (!_project) return EmbeddedFrames{};
    RasterProject& scene = *_project;
    const int first = scene.frame_start;
    // Both ends of the range count, so 5 to 8 is 4 frames. An end before the start gives 0, and
    // both loops below are then skipped.
    const int count = std::max(0, scene.frame_end - first + 1);
    std::unique_ptr<ProgressDialog> progress =
        dialogs().progress(_parent, {label, QStringLiteral("Cancel"), 0, count, true, 0});

    // Declared before the pool, so the pool (and its running encodes) ends
    // first; then the dialog closes and the caches are trimmed.
    const ExportProgressRelease release{progress, scene};

    // The cast comes first so that the product is computed in 64 bits. A frame of 1920 by 1080
    // takes 8,294,400 bytes.
    const qint64 frame_bytes = static_cast<qint64>(scene.width) * scene.height * 4;
    const int workers = std::max(1, _worker_count(frame_bytes));
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    // A frame whose picture equals the one before it (a held drawing) is not
    // encoded again: equal pixels give equal PNG bytes.
    struct Pending {
        // Stays a default future without a result when same_as_previous is set, so that flag has
        // to be tested before result() is called.
        QFuture<EncodedFrame> encoded;
        bool same_as_previous = false;
    };
    // Holds the frames in timeline order. With 4 workers it grows to 8 entries and drops to 7
    // before the next render, which bounds the number of pictures waiting in memory.
    std::deque<Pending> in_flight;
    QImage previous;

    EmbeddedFrames collection;
    collection.frame_payloads.reserve(static_cast<std::size_t>(count));
    QHash<QByteArray, std::vector<int>> by_digest;
    // Moves the front entry into the collection, and from the front alone, so frame_payloads stays
    // in frame order even when a later encode finishes first.
    auto take_oldest = [&] {
        const Pending pending = in_flight.front();
        in_flight.pop_front();
        if (pending.same_as_previous) {
            // back() is the index of the frame just before this one. It exists because the first
            // frame is never marked as a repeat.
            collection.frame_payloads.push_back(collection.frame_payloads.back());
            progress->set_value(static_cast<int>(collection.frame_payloads.size()));
            process_ui_events();
            return;
        }
        // Blocks the GUI thread until this encode is done; the events are run again after the
        // result has been stored.
        const EncodedFrame encoded = pending.encoded.result();
        if (!encoded.error.isEmpty()) throw MediaError(encoded.error);
        const QByteArray digest = QCryptographicHash::hash(encoded.png, QCryptographicHash::Sha256).toHex();
        std::vector<int>& same_digest = by_digest[digest];
        int index = -1;
        // The digest only narrows the search. The bytes are compared too, so two different
        // pictures with one digest would still be stored separately. This also finds a picture
        // that returns after others, which the comparison with the previous frame misses.
        for (int candidate : same_digest) {
            if (collection.payloads[static_cast<std::size_t>(candidate)] == encoded.png) {
                index = candidate;
                break;
            }
        }
        if (index < 0) {
            index = static_cast<int>(collection.payloads.size());
            collection.payloads.push_back(encoded.png);
            same_digest.push_back(index);
        }
        collection.frame_payloads.push_back(index);
        progress->set_value(static_cast<int>(collection.frame_payloads.size()));
        process_ui_events();
    };
    // The image is taken by value, so the worker holds its own reference to the pixels after the
    // render loop has moved on.
    auto encode = [this](QImage image) {
        try {
            return EncodedFrame{_png_bytes(image), {}};
        } catch (const std::exception& error) {
            return EncodedFrame{{}, QString::fromUtf8(error.what())};
        }
    };

    for (int k = 0; k < count; ++k) {
        if (progress->was_canceled()) return std::nullopt;
        const QImage image = frame_image(first + k);
        if (image.isNull()) throw MediaError(QStringLiteral("Frame %1 could not be rendered").arg(first + k));
        // QImage compares the picture contents, not the handles. The test on k keeps the first
        // frame from being compared with the empty image.
        if (k > 0 && image == previous)
            in_flight.push_back({{}, true});
        else
            in_flight.push_back({QtConcurrent::run(&pool, encode, image), false});
        previous = image;
        // At most twice the workers in flight; events (Cancel) run after
        // every render either way.
        if (static_cast<int>(in_flight.size()) >= 2 * workers)
            take_oldest();
        else
            process_ui_events();
    }
    // The render loop leaves up to 2 * workers - 1 frames waiting. They are taken one at a time
    // with a look at Cancel before each.
    while (!in_flight.empty()) {
        if (progress->was_canceled()) return std::nullopt;
        take_oldest();
    }
    return collection;
}

// Collects, builds and writes in that order. It returns nullopt after Cancel, false with a text on
// failure, and true with an empty text on success.
std::optional<std::pair<bool, QString>> ExportController::_export_web_file(
    const QString& output_path, const QString& label, const std::function<WebDocument(const EmbeddedFrames&)>& build) {
    if (!_project) return std::pair<bool, QString>{false, QStringLiteral("No project to export")};
    std::optional<EmbeddedFrames> frames;
    try {
        frames = _collect_embedded_frames(label);
    } catch (const MediaError& error) {
        // Nothing is written after an encoding failure.
        return std::pair<bool, QString>{false, error.message()};
    }
    // Has to come before the optional is read. Cancel is passed on as its own outcome, so the
    // caller does not report it as an error.
    if (!frames) return std::nullopt;
    const WebDocument document = build(*frames);
    const QString error =
        write_web_file(absolute_media_path(output_path), document.head, frames->payloads, document.wrap, document.tail);
    if (!error.isEmpty()) return std::pair<bool, QString>{false, error};
    return std::pair<bool, QString>{true, QString()};
}

// The common course of a web export: check the state, ask for a path, write, report. Closing the
// file dialog or cancelling the progress dialog ends it without a message.
void ExportController::_run_web_export_command(const WebExportCommand& command) {
    if (!_begin_export_command()) return;
    QString path = dialogs().save_file_name(_parent, command.caption, command.proposed_name, command.filter, nullptr);
    if (path.isEmpty()) return;
    path = with_suffix_replaced(path, command.kept_suffixes);
    // write is a pointer to a member function, such as _export_lottie_file, so one course serves
    // different formats.
    const auto outcome = (this->*command.write)(path);
    if (!outcome) return;
    if (!outcome->first) {
        dialogs().critical(_parent, QString::fromLatin1(APP_NAME),
                           command.failure + QStringLiteral("\n\n") + outcome->second);
        return;
    }
    _export_status(command.status.arg(QFileInfo(path).fileName()));
}

}  // namespace ov

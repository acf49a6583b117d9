/*
 * Finds the FFmpeg program through a replaceable finder kept behind a mutex, or through the shared
 * discovery when none is set.
 */
#include "core/playback/ffmpeg_program.h"

#include "core/export/ffmpeg_discovery.h"

#include <mutex>

namespace ov {

namespace {

std::mutex finder_mutex;
FfmpegFinder& finder_slot() {
    static FfmpegFinder finder;
    return finder;
}

}  // namespace

QString locate_ffmpeg(const QString& explicit_path) {
    FfmpegFinder finder;
    {
        // Only the copy is locked, so a finder may itself call set_ffmpeg_finder without deadlock.
        std::lock_guard lock(finder_mutex);
        finder = finder_slot();
    }
    return finder ? finder(explicit_path) : find_ffmpeg(explicit_path);
}

void set_ffmpeg_finder(FfmpegFinder finder) {
    std::lock_guard lock(finder_mutex);
    finder_slot() = std::move(finder);
}

}  // namespace ov

/*
 * Runs a given FFmpeg executable through MediaProcess to learn what it lists and what works in
 * practice, and remembers the results of those runs. probe_media_capabilities parses two listings
 * into sets; encoder_works and gpu_decode_works go further, process one frame and judge by the
 * exit status. preferred_hardware_encoder builds on encoder_works, and gpu_decode_works consults
 * the listing first, so a program without GPU methods costs no test run. The three caches sit in
 * one process-wide object without locks, and a run blocks its caller until the child ends or its
 * time limit passes.
 */
#include "core/media_accel/media_capabilities.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/lru_map.h"
#include "core/media_accel/media_process.h"

namespace ov {

namespace {

template <std::size_t N>
bool listed_in(const std::array<const char*, N>& table, const QString& name) {
    for (const char* entry : table)
        if (name == QLatin1String(entry)) return true;
    return false;
}

// The program as it will be run: an absolute path of an existing file.
bool runnable_file(const QString& program) {
    // Execute permission is not looked at: a file that cannot be run fails later, in
    // MediaProcess::start.
    return !program.isEmpty() && QDir::isAbsolutePath(program) && QFileInfo(program).isFile();
}

struct EncoderTestKey {
    QString program;
    QString encoder;
    bool operator==(const EncoderTestKey&) const = default;
};

// The filter graph is part of the key because a movie can pass with one graph and fail with
// another.
struct DecodeTestKey {
    QString program;
    QString movie;
    QString filter_graph;
    bool operator==(const DecodeTestKey&) const = default;
};

// Equal keys must hash equally, so a hash may use no field that operator== ignores. A field added
// to a key belongs here as well, or keys that differ just in it would collide.
size_t qHash(const EncoderTestKey& key, size_t seed) { return qHashMulti(seed, key.program, key.encoder); }
size_t qHash(const DecodeTestKey& key, size_t seed) {
    return qHashMulti(seed, key.program, key.movie, key.filter_graph);
}

struct MediaCaches {
    LruMap<QString, MediaCapabilities> capabilities;
    LruMap<EncoderTestKey, bool> encoder_tests;
    LruMap<DecodeTestKey, bool> decode_tests;
};

MediaCaches& caches() {
    static MediaCaches instance;
    return instance;
}

// Stores a result and hands it back, so callers can store and return in one statement. The trim
// follows the put, so the new entry counts towards `entries`.
template <class K, class V>
V remember(LruMap<K, V>& cache, const K& key, V value, int entries) {
    cache.put(key, value);
    cache.trim(entries);
    return value;
}

// Merging the error channel means a listing is found whichever channel it is printed on. An empty
// string stands for a failed start or a timeout, and both parsers turn it into an empty set.
QString listing(const QString& program, const char* option, int timeout_ms) {
    const MediaProcess::RunResult run =
        MediaProcess::run(program, {QStringLiteral("-hide_banner"), QString::fromLatin1(option)},
                          {.output = MediaProcess::Output::Capture, .errors = MediaProcess::Errors::Merge}, timeout_ms);
    // The exit status says nothing about the listing.
    return run.finished ? decode_child_text(run.output) : QString();
}

// Keeps lines made of a single word. Of "Hardware acceleration methods:" and "cuda", the first has
// blanks inside and is skipped, the second is kept; HEADINGS catches the heading's words should
// one stand alone on a line.
QSet<QString> hardware_methods(const QString& text) {
    static const QSet<QString> HEADINGS{QStringLiteral("methods:"), QStringLiteral("hardware"),
                                        QStringLiteral("acceleration")};
    static const QRegularExpression BLANK(QStringLiteral("\\s"));
    QSet<QString> methods;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed().toLower();
        if (line.isEmpty() || line.contains(BLANK) || HEADINGS.contains(line)) continue;
        methods.insert(line);
    }
    return methods;
}

// The names go into the pattern unescaped, which holds while they consist of letters, digits and
// underscores. "libx264" is not found in "libx264rgb", nor "mpeg4" in "msmpeg4", because a letter
// touches the match.
QSet<QString> listed_encoders(const QString& text) {
    QSet<QString> found;
    for (const char* name : KNOWN_ENCODERS) {
        // A whole word: no letter, digit or underscore on either side.
        const QRegularExpression word(QStringLiteral("(?<![\\w])%1(?![\\w])").arg(QLatin1String(name)),
                                      QRegularExpression::UseUnicodePropertiesOption);
        if (word.match(text).hasMatch()) found.insert(QString::fromLatin1(name));
    }
    return found;
}

// Options for the test encode; an encoder not named here runs with its defaults.
QStringList encoder_extra_arguments(const QString& encoder) {
    if (encoder == QLatin1String("libx264"))
        return {QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("30")};
    if (encoder == QLatin1String("libx265"))
        return {QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("32")};
    if (encoder == QLatin1String("mpeg4")) return {QStringLiteral("-q:v"), QStringLiteral("5")};
    return {};
}

// Exit status 0 within the time limit, output discarded.
bool exits_cleanly(const QString& program, const QStringList& arguments, int timeout_ms) {
    const MediaProcess::RunResult run = MediaProcess::run(program, arguments, {}, timeout_ms);
    return run.finished && run.return_code == 0;
}

}  // namespace

bool is_known_encoder(const QString& name) { return listed_in(KNOWN_ENCODERS, name); }

// The table holds the H.264 hardware encoders, so the prefix test is what catches the HEVC ones:
// "hevc_qsv" gives nv12, while "libx265" gives yuv420p although it makes HEVC too.
QString encoder_pixel_format(const QString& encoder) {
    if (listed_in(HARDWARE_ENCODERS, encoder) || encoder.startsWith(QLatin1String("hevc_")))
        return QStringLiteral("nv12");
    return QStringLiteral("yuv420p");
}

// The comparison is exact; it works because hardware_methods lower-cases what it stores.
bool MediaCapabilities::has_gpu_decode() const {
    for (const char* method : GPU_DECODE_METHODS)
        if (hwaccels.contains(QLatin1String(method))) return true;
    return false;
}

MediaCapabilities probe_media_capabilities(const QString& program) {
    LruMap<QString, MediaCapabilities>& cache = caches().capabilities;
    if (const MediaCapabilities* known = cache.get(program)) return *known;
    MediaCapabilities capabilities;
    // A path that fails this check still gets a cache entry, with both sets empty.
    if (runnable_file(program)) {
        // With the default limits the two listings can block for 8 + 12 = 20 seconds, plus the
        // wait after a kill.
        const MediaTimeLimits& limits = media_time_limits();
        capabilities.hwaccels = hardware_methods(listing(program, "-hwaccels", limits.hwaccels_listing_ms));
        capabilities.encoders = listed_encoders(listing(program, "-encoders", limits.encoders_listing_ms));
    }
    return remember(cache, program, capabilities, CAPABILITIES_CACHE_ENTRIES);
}

bool encoder_works(const QString& program, const QString& encoder) {
    // These checks come before the cache, so a program that has since been removed gives false
    // even if its test once passed.
    if (!runnable_file(program) || !is_known_encoder(encoder)) return false;
    LruMap<EncoderTestKey, bool>& cache = caches().encoder_tests;
    const EncoderTestKey key{program, encoder};
    // The pointer tells a cached false from no entry, so a failed test is not run again.
    if (const bool* known = cache.get(key)) return *known;
    // The lavfi source makes the picture, so no input file is needed. At 24 frames a second, 0.08
    // s is just under two frames, and -frames:v 1 stops after the first.
    QStringList arguments{QStringLiteral("-y"),        QStringLiteral("-hide_banner"),
                          QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-f"),        QStringLiteral("lavfi"),
                          QStringLiteral("-i"),        QStringLiteral("color=c=black:s=128x72:r=24:d=0.08"),
                          QStringLiteral("-frames:v"), QStringLiteral("1"),
                          QStringLiteral("-vf"),       QStringLiteral("format=") + encoder_pixel_format(encoder),
                          QStringLiteral("-c:v"),      encoder};
    // FFmpeg applies output options to the output named after them, so the extra ones must come
    // before the closing "-". The null format encodes but writes no file.
    arguments << encoder_extra_arguments(encoder)
              << QStringList{QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
    const bool works = exits_cleanly(program, arguments, media_time_limits().encoder_test_ms);
    return remember(cache, key, works, ENCODER_TEST_CACHE_ENTRIES);
}

QString preferred_hardware_encoder(const QString& program, const QSet<QString>& available) {
    for (const char* name : HARDWARE_ENCODERS) {
        const QString encoder = QString::fromLatin1(name);
        // The set lookup comes first so that no process is started for an unlisted encoder. The
        // search stops at the first success, so later encoders stay untested.
        if (available.contains(encoder) && encoder_works(program, encoder)) return encoder;
    }
    return {};
}

bool gpu_decode_works(const QString& program, const QString& movie, const QString& filter_graph) {
    if (!probe_media_capabilities(program).has_gpu_decode()) return false;
    // The cleaned absolute path goes into the key, so different spellings of one path share an
    // entry.
    const QString input = absolute_media_path(movie);
    LruMap<DecodeTestKey, bool>& cache = caches().decode_tests;
    const DecodeTestKey key{program, input, filter_graph};
    if (const bool* known = cache.get(key)) return *known;
    // -hwaccel is an input option and must stand before -i to affect the decoding of the movie.
    const QStringList arguments{QStringLiteral("-hide_banner"),
                                QStringLiteral("-loglevel"),
                                QStringLiteral("error"),
                                QStringLiteral("-hwaccel"),
                                QStringLiteral("auto"),
                                QStringLiteral("-i"),
                                input,
                                QStringLiteral("-vf"),
                                filter_graph,
                                QStringLiteral("-frames:v"),
                                QStringLiteral("1"),
                                QStringLiteral("-f"),
                                QStringLiteral("null"),
                                QStringLiteral("-")};
    const bool works = exits_cleanly(program, arguments, media_time_limits().decode_test_ms);
    return remember(cache, key, works, DECODE_TEST_CACHE_ENTRIES);
}

// gpu_decode_works reads the capabilities cache before its own, so clearing one without the other
// would mix old and new results.
void clear_media_caches() {
    caches().capabilities.clear();
    caches().encoder_tests.clear();
    caches().decode_tests.clear();
}

}  // namespace ov

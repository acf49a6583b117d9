// RasterProject: the project file written safely (a temporary sibling, flushed
// and verified, then swapped in with a ".bak" backup) and the gallery thumbnail.

#include <zip.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/layers/raster_project.h"
#include "core/layers/save_leftovers.h"
#include "core/numeric.h"

namespace ov {

namespace fs = std::filesystem;

namespace {

// On systems other than Windows this uses the same encoding that QFile::encodeName gives zip_open
// and ::open below, so the filesystem calls and the archive writer name the same file.
fs::path fs_path(const QString& path) {
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString error_text(const std::error_code& error) { return QString::fromStdString(error.message()); }

// A number as stored: JSON has no form for NaN and the infinities, so those
// are written as the text the number reader understands.
Json real(double value) {
    if (std::isfinite(value)) return value;
    // NaN has to be caught before the sign test: "value > 0" is false for NaN, so it would
    // otherwise be stored as "-inf".
    if (std::isnan(value)) return "nan";
    return value > 0 ? "inf" : "-inf";
}

// Appends without the key search of operator[], which is linear in an
// ordered object.
void append(Json& object, const std::string& key, Json value) {
    // No search means no duplicate check either: the caller must pass a key the object does not
    // hold yet, or it appears twice in the file. Here the fixed names differ, the map keys are
    // unique, and save() refuses repeated layer ids before it uses them as keys.
    object.get_ref<Json::object_t&>().push_back({key, std::move(value)});
}
void append(Json& object, const char* key, Json value) { append(object, std::string(key), std::move(value)); }
void append(Json& object, const QString& key, Json value) { append(object, to_std(key), std::move(value)); }

// The map is walked in ascending frame order and the order is kept in the output. JSON keys must
// be text, so frame 12 becomes "12".
template <class State>
Json track_json(const std::map<int, State>& track) {
    Json out = Json::object();
    for (const auto& [frame, state] : track) append(out, QString::number(frame), state.to_json());
    return out;
}

// Keeps the head of the list: 40 colours with a limit of 32 give the first 32, and a shorter list
// is stored whole.
Json texts_json(const QStringList& values, qsizetype limit) {
    Json out = Json::array();
    for (qsizetype i = 0; i < std::min(values.size(), limit); ++i) out.push_back(to_std(values[i]));
    return out;
}

// Percentages handed on in order, never decreasing.
class ProgressReporter {
public:
    explicit ProgressReporter(const ProgressCallback& callback) : _callback(callback) {}
    void operator()(int percent, const QString& label) {
        // A lower value is raised to the last one, while the label still changes: 10 after 12 is
        // handed on as 12 with the new text. An empty callback is allowed.
        _last = std::max(_last, percent);
        if (_callback) _callback(_last, label);
    }

private:
    // Held by reference, so the callback must outlive the reporter. Whatever the callback throws
    // passes through to the code that reported.
    const ProgressCallback& _callback;
    int _last = 0;
};

// Opens each previous archive once for the whole save.
class PreviousArchives {
public:
    // The session of `path`; a file that cannot be opened raises FileError
    // `unavailable` with the path.
    ArchiveSession& session(const QString& path, const QString& unavailable) {
        // The returned reference stays valid while further archives are added, because std::map
        // does not move its elements. PendingMember relies on this by keeping a pointer to the
        // session.
        auto found = _sessions.find(path);
        if (found != _sessions.end()) return found->second;
        try {
            ArchiveReader reader(path);
            return _sessions.emplace(path, reader.open()).first->second;
        } catch (const ArchiveUnavailableError&) {
            throw FileError(unavailable.arg(path));
        }
    }
    // Closes every file (an open file blocks renames on some systems).
    void close() { _sessions.clear(); }

private:
    // Clearing this map leaves each PendingMember::session dangling, so close() may run only when
    // write_archive has finished with the members.
    std::map<QString, ArchiveSession> _sessions;
};

// One member to write: bytes held now, or a member of a previous archive read
// when the writer reaches it.
struct PendingMember {
    QString name;
    // Set for project.json, which is text. The PNG members leave it false, as their data is
    // compressed already.
    bool deflate = false;
    QByteArray bytes;
    // Null means that the data is in `bytes`; otherwise `source_name` is read from this session.
    // The session is borrowed from PreviousArchives.
    ArchiveSession* session = nullptr;
    QString source_name;
    // Must be the exact number of bytes delivered later: libzip is told this size before the data
    // is read, and member_source refuses data of another length.
    quint64 size = 0;
    // The asset this member is (1-based), or 0 for the metadata and thumbnail.
    int asset = 0;
    // Assets that count as done once this member is written: those up to the
    // next member's asset, which include assets without a member.
    int done_through = 0;
};

// What the libzip callbacks share with the save.
struct WriteContext {
    std::exception_ptr failure;
    std::function<void(int)> assets_done;
    time_t mtime = 0;
};

// One of these exists on the heap for each member. Once zip_source_function has succeeded, libzip
// owns it and ends it with ZIP_SOURCE_FREE. `member` and `context` are borrowed, so the member
// list must not be resized or destroyed before zip_close returns.
struct SourceState {
    PendingMember* member = nullptr;
    WriteContext* context = nullptr;
    QByteArray data;
    qsizetype offset = 0;
    zip_error_t error{};
};

// Call this only inside a catch block, since std::current_exception is null elsewhere. The
// exception is stored rather than let through because it must not unwind through libzip's C code;
// the -1 tells libzip that the command failed.
zip_int64_t fail_source(SourceState& state) {
    state.context->failure = std::current_exception();
    zip_error_set(&state.error, ZIP_ER_READ, 0);
    return -1;
}

// A libzip source that takes a member's bytes only when they are written, so
// that copied members are never all held at once. Errors are kept in the
// context and raised again after zip_close.
zip_int64_t member_source(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    // For each member libzip opens the source, reads until it gets 0 and closes it, all within
    // zip_close. It may ask for the STAT data before opening, which is why the answer there rests
    // on `member.size` and not on loaded data.
    auto* state = static_cast<SourceState*>(userdata);
    PendingMember& member = *state->member;
    switch (command) {
        case ZIP_SOURCE_OPEN:
            try {
                // A damaged member of the previous file is kept as it is stored.
                state->data = member.session ? member.session->read_as_stored(member.source_name) : member.bytes;
                // The size was settled when the member list was built. If the previous file now
                // yields 900 bytes where 1000 were announced, the save stops here instead of
                // writing an entry that contradicts its announced size.
                if (static_cast<quint64>(state->data.size()) != member.size) {
                    throw FileError(QStringLiteral("Archive member changed while saving: %1").arg(member.source_name));
                }
            } catch (...) {
                return fail_source(*state);
            }
            // Starts from the first byte even if libzip opens the same source again.
            state->offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Hands out at most what is left, and 0 marks the end. With 10000 bytes and a buffer
            // of 8192 the calls return 8192, 1808 and 0. The last one skips memcpy, so an empty
            // array needs no special case.
            const qsizetype left = state->data.size() - state->offset;
            const qsizetype count =
                static_cast<qsizetype>(std::min<zip_uint64_t>(length, static_cast<zip_uint64_t>(left)));
            if (count > 0) std::memcpy(data, state->data.constData() + state->offset, static_cast<size_t>(count));
            state->offset += count;
            return count;
        }
        case ZIP_SOURCE_CLOSE:
            // Drops a copied member's data before the next is opened. For a member held in memory
            // this releases just one share of the bytes, as QByteArray is implicitly shared and
            // `member.bytes` still refers to them.
            state->data = QByteArray();
            // Zero means that no asset is complete yet, as for project.json when the thumbnail
            // follows it. The report ends in the caller's progress callback, which may throw; that
            // is kept like a read error and fails the save.
            if (member.done_through > 0) {
                try {
                    state->context->assets_done(member.done_through);
                } catch (...) {
                    return fail_source(*state);
                }
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            // Checks that the buffer can hold a zip_stat_t; if not, it sets the error and gives
            // null.
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &state->error);
            if (!st) return -1;
            zip_stat_init(st);
            st->valid =
                ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
            st->size = member.size;
            st->comp_size = member.size;
            // Describes the bytes this source delivers, which are uncompressed, so both sizes are
            // equal. The deflate setting made in write_archive is applied by libzip afterwards and
            // does not belong here.
            st->comp_method = ZIP_CM_STORE;
            st->encryption_method = ZIP_EM_NONE;
            st->mtime = state->context->mtime;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&state->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&state->error);
            // The last command for this source: nothing may touch the state after it.
            delete state;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Tells libzip which commands are answered, with -1 ending the list. Seeking is not
            // among them, so the data is taken from front to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// A libzip archive being written; discarded unless closed.
struct ZipWriter {
    // Non-null means not yet closed. When an exception leaves write_archive, the destructor
    // discards the archive, which also frees the sources added to it.
    zip_t* archive = nullptr;
    ~ZipWriter() {
        if (archive) zip_discard(archive);
    }
};

// Writes the members in order to a new archive at `path`.
void write_archive(const QString& path, const QString& target, std::vector<PendingMember>& members,
                   WriteContext& context) {
    auto failed = [&](const QString& detail) {
        return FileError(QStringLiteral("Could not write project file %1: %2").arg(target, detail));
    };
    ZipWriter writer;
    int error_code = 0;
    // ZIP_EXCL makes the open fail if the name exists, so an existing file is not overwritten.
    // Nothing of the members is written yet; zip_close does that.
    writer.archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error_code);
    if (!writer.archive) {
        // Without an archive handle there is nothing to ask for an error text, so the message is
        // built from the bare code.
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw failed(detail);
    }
    for (PendingMember& member : members) {
        auto* state = new SourceState{&member, &context, {}, 0, {}};
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function(writer.archive, member_source, state);
        if (!source) {
            // libzip has not taken the state when no source was made, so it is released by hand
            // here.
            zip_error_fini(&state->error);
            delete state;
            throw failed(QString::fromUtf8(zip_strerror(writer.archive)));
        }
        const QByteArray name = member.name.toUtf8();
        // The flag marks the name as UTF-8. Overwriting is not requested, so a name that was
        // already added is refused: member names must be unique in the list.
        const zip_int64_t index = zip_file_add(writer.archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that could not be added still belongs to this function. Freeing it runs
            // ZIP_SOURCE_FREE, which deletes the state; after a successful add the archive owns
            // it.
            zip_source_free(source);
            throw failed(QString::fromUtf8(zip_strerror(writer.archive)));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // Level 3 applies to deflated members; stored ones have no level and pass 0.
        if (zip_set_file_compression(writer.archive, at, member.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     member.deflate ? 3 : 0) != 0 ||
            zip_file_set_mtime(writer.archive, at, context.mtime, 0) != 0) {
            throw failed(QString::fromUtf8(zip_strerror(writer.archive)));
        }
    }
    // All reading, compressing and writing happens in this call, through member_source. After a
    // failure the handle is still valid, so its error text can be read and the destructor can
    // discard it. A kept exception comes first because it is the real cause and libzip's text
    // would hide it.
    if (zip_close(writer.archive) != 0) {
        if (context.failure) std::rethrow_exception(context.failure);
        throw failed(QString::fromUtf8(zip_strerror(writer.archive)));
    }
    // A successful zip_close has freed the handle, and a discard in the destructor would use it
    // again.
    writer.archive = nullptr;
    // Checked once more because an exception kept while a member was being closed need not make
    // zip_close itself fail.
    if (context.failure) std::rethrow_exception(context.failure);
}

#ifdef Q_OS_UNIX
// fsync of a file or folder; false when it cannot be opened or flushed.
bool sync_to_disk(const QString& path, bool folder) {
    // A folder can only be opened for reading, while the file is opened for writing as well.
    // O_DIRECTORY makes the call fail if the path is not a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return false;
    int result = 0;
    do {
        // A signal can interrupt the flush, which is then repeated; any other error ends the loop
        // and gives false.
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    ::close(fd);
    return result == 0;
}
#else
bool sync_to_disk(const QString&, bool) { return true; }
#endif

// Step 8: the written archive at `path` read back in full. Messages name
// `target`, the file the user saves: the temporary one is hidden.
void verify_archive(const QString& path, const QString& target, const RasterProject& project, bool with_thumbnail,
                    const std::vector<QString>& frame_members, const std::vector<QString>& mask_members,
                    const std::vector<QString>& tile_members) {
    auto invalid = [](const QString& detail) {
        return FileError(QStringLiteral("Project validation failed: %1").arg(detail));
    };
    // Swaps the temporary path inside the message for the name the user knows.
    auto as_target = [&](const FileError& error) { return QString(error.message()).replace(path, target); };
    ArchiveReader reader(path);
    std::optional<ArchiveSession> opened;
    try {
        opened.emplace(reader.open());
    } catch (const FileError& error) {
        throw invalid(as_target(error));
    }
    ArchiveSession& session = *opened;
    if (!session.contains(QStringLiteral("project.json"))) throw invalid(QStringLiteral("project.json is missing"));
    if (with_thumbnail && !session.contains(QStringLiteral("thumbnail.png"))) {
        throw invalid(QStringLiteral("project thumbnail is missing"));
    }
    // Counts the absent names, so the conditions below fire on any non-zero number and can print
    // it: 3 absent frames give "3 frame entries are missing". These lookups come before the full
    // read below, which is the slow part.
    auto missing = [&](const std::vector<QString>& names) {
        return std::count_if(names.begin(), names.end(), [&](const QString& name) { return !session.contains(name); });
    };
    if (const auto n = missing(frame_members)) throw invalid(QStringLiteral("%1 frame entries are missing").arg(n));
    if (const auto n = missing(mask_members)) throw invalid(QStringLiteral("%1 layer mask entries are missing").arg(n));
    if (const auto n = missing(tile_members)) throw invalid(QStringLiteral("%1 off-canvas entries are missing").arg(n));

    Json metadata;
    try {
        metadata = json_parse(session.read(QStringLiteral("project.json")), QStringLiteral("project.json"));
    } catch (const ModelError&) {
        throw invalid(QStringLiteral("project.json is invalid"));
    }
    // A missing key gives 0 and a value that is not an integer, such as "640" as text or 12.5,
    // gives -1. Neither equals a positive canvas side, so both end as a mismatch.
    auto side = [&](const char* key) -> std::int64_t {
        const Json* value = json_find(metadata, key);
        if (!value) return 0;
        return value->is_number_integer() ? value->get<std::int64_t>() : -1;
    };
    // The object test stands first so that json_find is not run on an array or a plain value.
    if (!metadata.is_object() || side("width") != project.width || side("height") != project.height) {
        throw invalid(QStringLiteral("canvas metadata mismatch"));
    }
    // Reads every member in the archive and drops the data; the aim is to provoke read errors
    // while the old file is still in place. A damaged member copied as stored was written as new
    // data with its own checksum, so this compares with what was written, not with the original
    // picture.
    for (const ArchiveMember& member : session.members()) {
        try {
            session.read(member);
        } catch (const ArchiveDamagedError&) {
            throw FileError(QStringLiteral("Project validation failed at %1").arg(member.name));
        } catch (const FileError& error) {
            throw invalid(as_target(error));
        }
    }
}

// Creates `folder` and its missing parents. Each new folder's name is made
// durable in its parent; the deepest folder's own entries are flushed once
// the save has renamed its file into it.
void make_folder(const QString& folder) {
    std::vector<QString> missing;
    // Climbs from the wanted folder to the first one that exists. For /a/b/c with only /a present,
    // the list is /a/b/c, /a/b. A root is its own parent, so without the isRoot test a root that
    // does not exist would loop forever.
    for (QString at = folder; !QFileInfo::exists(at); at = QFileInfo(at).absolutePath()) {
        missing.push_back(at);
        if (QFileInfo(at).isRoot()) break;
    }
    if (missing.empty()) return;
    if (!QDir().mkpath(folder)) throw FileError(QStringLiteral("Could not create folder %1").arg(folder));
    // In that example /a/b and then /a are flushed. The result is ignored: a folder that cannot be
    // flushed does not stop the save.
    for (const QString& created : missing) sync_to_disk(QFileInfo(created).absolutePath(), true);
}

// Step 9 under the backup rule: the old file stays in place, and its backup
// is a second link to it (or a copy), so the target name never lacks a file.
void keep_backup(const QString& target, const QString& backup) {
    std::error_code ignored;
    // A hard link cannot be made over an existing name, so the previous backup goes first. If
    // there is none, the ignored error is harmless.
    fs::remove(fs_path(backup), ignored);
    std::error_code linked;
    // The later rename gives the target name to the new file, while the old data stays reachable
    // under the backup name. Nothing is copied, so this costs the same for a large project.
    fs::create_hard_link(fs_path(target), fs_path(backup), linked);
    if (!linked) return;
    std::error_code copied;
    // Used where the filesystem offers no hard links. Overwriting covers an old backup that could
    // not be removed.
    fs::copy_file(fs_path(target), fs_path(backup), fs::copy_options::overwrite_existing, copied);
    if (!copied) return;
    // Clears away a partial copy, so that it is not taken for a backup. The exception then ends
    // the save with the target untouched.
    fs::remove(fs_path(backup), ignored);
    throw FileError(QStringLiteral("Could not keep a backup of %1: %2").arg(target, error_text(copied)));
}

}  // namespace

// Ids become parts of member names such as "frames/3/ID.png", so separators and ".." must not
// occur. "layer_1.a" passes; "a/b", "a..b", an empty id and any letter outside ASCII fail.
bool RasterProject::_valid_archive_id(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1String(".."))) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                             u == '-' || u == '.';
        if (!allowed) return false;
    }
    return true;
}

QByteArray RasterProject::gallery_thumbnail_png(int max_width, int max_height) {
    max_width = clamp(max_width, 64, 1024);
    max_height = clamp(max_height, 64, 1024);
    // The factor never exceeds 1, so a small canvas is not enlarged. For 4000 x 1000 and limits of
    // 400 x 400 it is min(1, 0.1, 0.4) = 0.1, giving about 400 x 100. The inner max avoids
    // division by zero.
    const double scale =
        std::min({1.0, double(max_width) / std::max(1, width), double(max_height) / std::max(1, height)});
    try {
        QImage image = frame_image(current_frame, scale, true);
        if (image.isNull()) return {};
        // The rendered image may still come out larger than the limits, so its real size is
        // checked.
        if (image.width() > max_width || image.height() > max_height) {
            image = image.scaled(max_width, max_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return png_bytes(image);
    } catch (const std::runtime_error&) {
        // A thumbnail that cannot be made is not worth losing a save: the result is empty, save()
        // then leaves the member out and verify_archive does not ask for it.
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Everything up to the rename works on the temporary file, so a failure leaves the target as it
// was and this object's archive bindings unchanged. The order is: encode pending edits, build the
// metadata, list the members, write, flush, verify, back up, rename, rebind. Errors are thrown,
// not returned.
void RasterProject::save(const QString& path_value, const ProgressCallback& progress_callback) {
    ProgressReporter progress(progress_callback);
    if (path_value.isEmpty()) throw FileError("Cannot save project: no file name given");
    const QFileInfo target_info(path_value);
    // Made absolute because it is kept as the project's path and archive source after the save,
    // and must still be right if the working directory changes.
    const QString target = QDir::cleanPath(target_info.absoluteFilePath());
    const QString folder = QFileInfo(target).absolutePath();
    const QString file_name = QFileInfo(target).fileName();

    progress(0, QStringLiteral("Preparing project"));
    // Many dirty keys take long to encode: report between batches so the
    // caller's window keeps painting.
    commit_all([&](std::size_t done, std::size_t total) {
        // Maps the batches to 0 to 5 percent with integer division: 50 of 200 gives 1. The total
        // must not be zero.
        progress(static_cast<int>(5 * done / total), QStringLiteral("Preparing project"));
    });

    progress(5, QStringLiteral("Preparing project metadata"));
    const QByteArray thumbnail = gallery_thumbnail_png();

    progress(10, QStringLiteral("Preparing project archive"));
    // Also used as a filter below: frames, masks and tiles whose layer is not in this set are left
    // out of the file. Two equal ids would claim the same member names, so they are refused here,
    // before anything on disk changes.
    QSet<QString> layer_ids;
    for (const auto& item : layers) {
        if (!_valid_archive_id(item->id) || layer_ids.contains(item->id)) {
            throw InvalidValueError(
                QStringLiteral("The layer id \"%1\" cannot be stored in a project file").arg(item->id));
        }
        layer_ids.insert(item->id);
    }
    QSet<QString> group_ids;
    for (const auto& item : groups) {
        if (!_valid_archive_id(item->id) || group_ids.contains(item->id)) {
            throw InvalidValueError(
                QStringLiteral("The group id \"%1\" cannot be stored in a project file").arg(item->id));
        }
        group_ids.insert(item->id);
    }

    Json meta = Json::object();
    append(meta, "app", APP_NAME);
    append(meta, "version", APP_VERSION);
    append(meta, "projectName", to_std(QFileInfo(target).completeBaseName()));
    append(meta, "thumbnailFrame", current_frame);
    append(meta, "width", width);
    append(meta, "height", height);
    append(meta, "fps", fps);
    append(meta, "frameStart", frame_start);
    append(meta, "frameEnd", frame_end);
    append(meta, "playbackStart", playback_start);
    append(meta, "playbackEnd", playback_end);
    append(meta, "currentFrame", current_frame);
    Json layer_list = Json::array();
    for (const auto& item : layers) layer_list.push_back(item->to_json());
    append(meta, "layers", std::move(layer_list));
    Json group_list = Json::array();
    for (const auto& item : groups) group_list.push_back(item->to_json());
    append(meta, "groups", std::move(group_list));
    append(meta, "activeLayerId", to_std(active_layer_id));
    append(meta, "activeGroupId", to_std(active_group_id));
    Json key_map = Json::object();
    for (const auto& item : layers) {
        Json frames = Json::array();
        for (int frame : _sorted_layer_keys(item->id)) frames.push_back(frame);
        append(key_map, item->id, std::move(frames));
    }
    append(meta, "keys", std::move(key_map));
    append(meta, "audioPath", to_std(audio_path));
    Json waveform = Json::array();
    // Stores at most the first 4096 samples; real() turns a non-finite sample into text, which
    // JSON can hold.
    for (std::size_t i = 0; i < std::min<std::size_t>(audio_waveform.size(), 4096); ++i) {
        waveform.push_back(real(audio_waveform[i]));
    }
    append(meta, "audioWaveform", std::move(waveform));
    append(meta, "audioDurationMs", audio_duration_ms);
    append(meta, "backgroundColor", to_std(background_color));
    append(meta, "transparentBackground", transparent_background);
    append(meta, "projectPalette", texts_json(project_palette, 32));
    append(meta, "colorHistory", texts_json(color_history, 24));
    append(meta, "onionPreColor", to_std(onion_pre_color));
    append(meta, "onionPostColor", to_std(onion_post_color));
    append(meta, "lowMemoryMode", low_memory_mode);
    append(meta, "cameraEnabled", camera_enabled);
    append(meta, "cameraInterpolation", to_std(camera_interpolation));
    append(meta, "cameraKeys", track_json(camera_keys));
    Json easing = Json::object();
    for (const auto& [id, name] : layer_interpolation) append(easing, id, to_std(name));
    append(meta, "layerInterpolation", std::move(easing));
    Json tracks = Json::object();
    for (const auto& [id, track] : layer_transform_keys) append(tracks, id, track_json(track));
    append(meta, "layerTransformKeys", std::move(tracks));
    // The variable was moved from above, so it needs a fresh object before it is filled again; the
    // same holds for `tracks`.
    easing = Json::object();
    for (const auto& [id, name] : group_interpolation) append(easing, id, to_std(name));
    append(meta, "groupInterpolation", std::move(easing));
    tracks = Json::object();
    for (const auto& [id, track] : group_transform_keys) append(tracks, id, track_json(track));
    append(meta, "groupTransformKeys", std::move(tracks));
    Json loops = Json::object();
    for (const auto& [key, loop] : animation_loops) append(loops, key, loop);
    append(meta, "animationLoops", std::move(loops));
    append(meta, "playbackMode", to_std(playback_mode));
    append(meta, "offcanvasWorkspace", true);
    append(meta, "offcanvasTileSize", TILE_SIZE);
    // No indentation and ASCII-only output. The tree is dropped on the next line, so that it does
    // not stay in memory during the write.
    const QByteArray metadata = json_dump(meta, -1, /*ensure_ascii=*/true);
    meta = Json();

    make_folder(folder);
    remove_save_leftovers(folder, file_name);
    // In the same folder as the target, hence on the same filesystem, which lets the rename
    // replace the target in one step. The process id and a random id keep two saves from choosing
    // the same name.
    const QString temporary =
        folder + QLatin1Char('/') +
        save_temporary_name(file_name, QCoreApplication::applicationPid(), QUuid::createUuid().toString(QUuid::Id128));
    const QString backup = target + QLatin1String(".bak");

    // Step 5: every member is settled before anything is written, so that a
    // vanished previous file fails the save here.
    PreviousArchives previous;
    std::vector<PendingMember> members;
    std::vector<QString> asset_labels;
    // The first member, with asset number 0, so it does not count as an asset of its own in the
    // progress.
    members.push_back({QStringLiteral("project.json"), true, metadata, nullptr, {}, quint64(metadata.size())});
    if (!thumbnail.isEmpty()) {
        members.push_back({QStringLiteral("thumbnail.png"), false, thumbnail, nullptr, {}, quint64(thumbnail.size())});
    }
    FrameEntryMap frame_entries;
    std::map<QString, QString> mask_entries;
    std::map<OffCanvasKey, QString> tile_entries;
    std::vector<QString> frame_names, mask_names, tile_names;

    const QString frames_label = QStringLiteral("Saving animation frames");
    // The label is added first, so the list's new size is the 1-based asset number. A key must
    // come from either memory or the previous archive, not both: the same name would be added
    // twice, which zip_file_add refuses.
    auto add_frame = [&](const FrameKey& key, PendingMember member) {
        member.name = QStringLiteral("frames/%1/%2.png").arg(key.frame).arg(key.layer_id);
        asset_labels.push_back(frames_label);
        member.asset = static_cast<int>(asset_labels.size());
        frame_entries.insert_or_assign(key, member.name);
        frame_names.push_back(member.name);
        members.push_back(std::move(member));
    };
    for (const auto& [key, bytes] : encoded.memory()) {
        if (!layer_ids.contains(key.layer_id) || bytes.isEmpty()) continue;
        PendingMember member;
        member.bytes = bytes;
        member.size = static_cast<quint64>(bytes.size());
        add_frame(key, std::move(member));
    }
    for (const auto& [key, name] : encoded.archive_entries()) {
        if (!layer_ids.contains(key.layer_id)) continue;
        if (encoded.archive_path().isEmpty()) throw FileError("Archive-backed frame data has no source project path");
        ArchiveSession& session =
            previous.session(encoded.archive_path(), QStringLiteral("Archive-backed frame source is unavailable: %1"));
        // A member the previous file lacks has no data to keep.
        const ArchiveMember* source = session.find(name);
        // Skipping happens before add_frame, so such a frame gets no label and does not count in
        // the progress, unlike the empty masks and tiles below.
        if (!source || source->size == 0) continue;
        PendingMember member;
        // Only the place of the data is recorded; the bytes are read when the writer opens this
        // member.
        member.session = &session;
        member.source_name = name;
        member.size = source->size;
        add_frame(key, std::move(member));
    }

    // Merges masks held in memory with those known from the archive, so that a layer found in both
    // is handled once.
    std::set<QString> mask_ids;
    for (const auto& [id, mask] : layer_masks) {
        if (!mask.isNull() && layer_ids.contains(id)) mask_ids.insert(id);
    }
    for (const auto& [id, name] : layer_mask_archive_entries) {
        if (layer_ids.contains(id)) mask_ids.insert(id);
    }
    for (const QString& id : mask_ids) {
        const QByteArray bytes = _layer_mask_payload(id);
        // Counted before the test for data: a mask without bytes still has an asset number, and
        // the member written before it reports it as done.
        asset_labels.push_back(QStringLiteral("Saving layer masks"));
        if (bytes.isEmpty()) continue;
        PendingMember member;
        member.name = QStringLiteral("masks/%1.png").arg(id);
        member.bytes = bytes;
        member.size = static_cast<quint64>(bytes.size());
        member.asset = static_cast<int>(asset_labels.size());
        mask_entries[id] = member.name;
        mask_names.push_back(member.name);
        members.push_back(std::move(member));
    }

    std::vector<OffCanvasKey> tile_keys;
    for (const auto& [key, bytes] : offcanvas_encoded) {
        if (layer_ids.contains(key.layer_id)) tile_keys.push_back(key);
    }
    for (const auto& [key, name] : offcanvas_archive_entries) {
        // Tile data in memory is newer than the archived entry and wins; the count test also keeps
        // a key from being listed twice.
        if (layer_ids.contains(key.layer_id) && offcanvas_encoded.count(key) == 0) tile_keys.push_back(key);
    }
    // The keys come from two containers, so they are sorted together: by frame, layer, row, then
    // column. The file order then does not depend on where a tile's data was held.
    std::sort(tile_keys.begin(), tile_keys.end(), [](const OffCanvasKey& a, const OffCanvasKey& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        if (a.layer_id != b.layer_id) return a.layer_id < b.layer_id;
        if (a.tile_y != b.tile_y) return a.tile_y < b.tile_y;
        return a.tile_x < b.tile_x;
    });
    for (const OffCanvasKey& key : tile_keys) {
        asset_labels.push_back(QStringLiteral("Saving off-canvas artwork"));
        PendingMember member;
        if (auto bytes = offcanvas_encoded.find(key); bytes != offcanvas_encoded.end()) {
            member.bytes = bytes->second;
            member.size = static_cast<quint64>(bytes->second.size());
        } else {
            if (offcanvas_archive_path.isEmpty()) {
                throw FileError("Archive-backed off-canvas data has no source project path");
            }
            ArchiveSession& session = previous.session(
                offcanvas_archive_path, QStringLiteral("Archive-backed off-canvas source is unavailable: %1"));
            // The lookup cannot fail: a key not found in `offcanvas_encoded` came from this very
            // map.
            const ArchiveMember* source = session.find(offcanvas_archive_entries.at(key));
            if (source) {
                member.session = &session;
                member.source_name = source->name;
                member.size = source->size;
            }
        }
        // Covers empty data in memory as well as a tile the previous archive lacks, whose size
        // stayed 0. The label is already counted, but no entry is recorded.
        if (member.size == 0) continue;
        // The column comes first in the name, although the sort puts the row first: tile_x 2 and
        // tile_y 5 give "2_5.png".
        member.name = QStringLiteral("offcanvas/%1/%2/%3_%4.png")
                          .arg(key.frame)
                          .arg(key.layer_id)
                          .arg(key.tile_x)
                          .arg(key.tile_y);
        member.asset = static_cast<int>(asset_labels.size());
        tile_entries[key] = member.name;
        tile_names.push_back(member.name);
        members.push_back(std::move(member));
    }

    // Each member, once written, completes the assets up to the next member's.
    const int asset_count = static_cast<int>(asset_labels.size());
    const int asset_total = std::max(1, asset_count);
    // Walks backwards. With 3 assets where number 2 has no member, the member of asset 3 gets 3,
    // that of asset 1 gets 2, and the thumbnail and project.json get 0. Writing asset 1 thus also
    // reports the empty asset 2.
    int next_done = asset_count;
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
        member->done_through = next_done;
        if (member->asset > 0) next_done = member->asset - 1;
    }
    int assets_reported = 0;
    WriteContext context;
    context.mtime = std::time(nullptr);
    context.assets_done = [&](int through) {
        // Reports the first asset, the last and every eighth: 20 assets give reports at 1, 8, 16
        // and 20. The percentage runs from 10 to 77; at 8 of 20 it is 10 + round(26.8) = 37.
        while (assets_reported < through) {
            const int count = ++assets_reported;
            if (count == 1 || count == asset_count || count % 8 == 0) {
                progress(10 + round_half_even(67.0 * count / asset_total), asset_labels[count - 1]);
            }
        }
    };

    bool old_moved = false;
    try {
        write_archive(temporary, target, members, context);
        context.assets_done(asset_count);
        // The previous archive is often the target itself, and it must be closed before the
        // rename. The members point into these sessions, so they are dropped right after.
        previous.close();
        members.clear();

        progress(80, QStringLiteral("Flushing project to disk"));
        // The new file keeps the permissions of the one it replaces; they are
        // set before the flush so that they are on disk with its data.
        std::error_code status_error;
        // On a first save there is no target, and the new file keeps the permissions it was
        // created with. Failing to set them does not fail the save.
        const auto old_status = fs::status(fs_path(target), status_error);
        if (fs::exists(old_status)) {
            std::error_code ignored;
            fs::permissions(fs_path(temporary), old_status.permissions(), ignored);
        }
        // When set, the hook runs before the flush, the verification and the replacement. If it
        // throws, the catch block below cleans up as for any other error.
        if (_save_step_hook) _save_step_hook(QStringLiteral("flush"), temporary);
        // Must come before the rename: otherwise a crash could leave the target name on a file
        // whose data never reached the disk.
        if (!sync_to_disk(temporary, false)) {
            throw FileError(QStringLiteral("Could not flush project file to disk: %1").arg(target));
        }

        progress(84, QStringLiteral("Verifying saved project"));
        if (_save_step_hook) _save_step_hook(QStringLiteral("verify"), temporary);
        verify_archive(temporary, target, *this, !thumbnail.isEmpty(), frame_names, mask_names, tile_names);

        progress(93, QStringLiteral("Finalizing project file"));
        if (fs::exists(fs_path(target), status_error)) {
            keep_backup(target, backup);
            // Set once keep_backup has succeeded, so that the catch block does not restore from a
            // backup this save did not make.
            old_moved = true;
        }
        if (_save_step_hook) _save_step_hook(QStringLiteral("replace"), temporary);
        std::error_code renamed;
        // Replaces an existing target. Up to this call the target name still refers to the old
        // project.
        fs::rename(fs_path(temporary), fs_path(target), renamed);
        if (renamed) throw FileError(QStringLiteral("Could not replace %1: %2").arg(target, error_text(renamed)));
        // Makes the renames durable; some systems cannot open a folder this way.
        sync_to_disk(folder, true);
    } catch (...) {
        previous.close();
        std::error_code ignored;
        // Restores the backup only when the target name has vanished. Since keep_backup leaves the
        // old file in place, this normally does nothing.
        if (old_moved && fs::exists(fs_path(backup), ignored) && !fs::exists(fs_path(target), ignored)) {
            fs::rename(fs_path(backup), fs_path(target), ignored);
        }
        // Harmless if the temporary file was never created. The original exception is then passed
        // on unchanged.
        fs::remove(fs_path(temporary), ignored);
        throw;
    }

    // Runs only after the rename, because the entries name members of the new file. From here on
    // archived frames, masks and tiles are read from `target`, and the next save copies from it.
    encoded.rebind_archive(target, frame_entries);
    layer_mask_archive_path = target;
    layer_mask_archive_entries = std::move(mask_entries);
    offcanvas_archive_path = target;
    offcanvas_archive_entries = std::move(tile_entries);
    // Tiles written above are now found through the archive entries, so their copies in memory can
    // go. Tiles of layers outside the project go with them.
    offcanvas_encoded.clear();
    path = target;
    modified = false;
    // The file and this object are complete by now, so an exception from the callback here does
    // not undo the save.
    progress(100, QStringLiteral("Project saved"));
}

}  // namespace ov

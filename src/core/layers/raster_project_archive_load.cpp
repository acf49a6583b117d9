// RasterProject: a project file opened by reading its metadata and member list
// only; drawings, masks and tiles stay in the file until they are used.
//
// The file is untrusted input: ids that could name anything but one member
// are refused, sizes are checked before anything is allocated, and member
// names are only ever matched, never turned into paths.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/layers/raster_project.h"
#include "core/layers/save_leftovers.h"
#include "core/numeric.h"

namespace ov {

namespace {

// A stored number that must be finite; the message names the field.
double number_of(const Json& value, const QString& what) {
    // A failed conversion is caught and thrown again with the field name in front, so the message
    // says which entry was wrong. Callers turn the result into frame numbers, sizes and sound
    // levels without testing it again.
    double number = 0.0;
    try {
        number = json_number(value);
    } catch (const InvalidValueError& error) {
        throw InvalidValueError(QStringLiteral("%1: %2").arg(what, error.message()));
    }
    // A NaN would pass through the truncation in int_within, and casting it to int is undefined,
    // so it is stopped here along with the infinities.
    if (!std::isfinite(number)) throw InvalidValueError(QStringLiteral("%1: not a finite number").arg(what));
    return number;
}

// The fallback stands in only for a key that json_find does not find. A key that is there with a
// bad value raises an error instead of quietly becoming the default.
double number_or(const Json& object, const char* key, double fallback) {
    const Json* value = json_find(object, key);
    return value ? number_of(*value, QString::fromLatin1(key)) : fallback;
}

// Truncated toward zero and limited, in double before the cast.
int int_within(double value, int low, int high) {
    // Casting a double outside the int range is undefined behaviour, so the limits are applied
    // first. With limits 1 and 100, 7.9 gives 7, -3.5 gives 1 and 1e300 gives 100. The caller must
    // pass low <= high.
    return static_cast<int>(clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

// A frame number written as a map key ("12"); InvalidValueError when it is none.
std::int64_t frame_key(const std::string& key, const QString& what) {
    bool ok = false;
    // Parsed as 64 bits so that a number too large for an int is still read correctly and can be
    // dropped by the range test in track_of, instead of wrapping into the range. Spaces around the
    // digits are accepted; a number beyond 64 bits counts as invalid.
    const std::int64_t frame = QString::fromStdString(key).trimmed().toLongLong(&ok);
    if (!ok) throw InvalidValueError(QStringLiteral("%1: invalid frame number \"%2\"").arg(what, to_qstring(key)));
    return frame;
}

// The decimal integer of a member name part: an optional minus and digits.
std::optional<int> member_number(QStringView text) {
    qsizetype at = text.startsWith(u'-') ? 1 : 0;
    // Covers both the empty text and a lone minus sign, which leave no digit to read.
    if (at == text.size()) return std::nullopt;
    for (; at < text.size(); ++at) {
        // Stricter than toInt alone, which would also take forms such as "+5" or " 5". Digits that
        // overflow an int pass this loop and are caught by the ok flag below.
        if (text[at] < u'0' || text[at] > u'9') return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The id of a stored layer or group record as its reader would take it; empty
// when the record has none.
QString stored_id(const Json& record) {
    const Json* value = json_find(record, "id");
    // A falsy value is treated like a missing id, which check_ids then reports. An id that is no
    // string is compared by its JSON text, so the number 7 and the string "7" count as the same
    // id.
    if (!value || json_is_falsy(*value)) return {};
    return value->is_string() ? to_qstring(value->get<std::string>()) : QString::fromUtf8(json_dump(*value));
}

// Refuses a list of records whose ids could not each name one member.
void check_ids(const Json& records, const char* kind, const QString& file) {
    // A missing or mistyped list is no error here; read_metadata likewise reads only arrays. The
    // check covers the whole list, including records that the MAX_LAYERS limit later cuts off.
    if (!records.is_array()) return;
    QSet<QString> seen;
    for (const Json& record : records) {
        // Layer records that are no map are refused by the layer reader.
        if (!record.is_object() && QLatin1String(kind) == QLatin1String("layer")) continue;
        // The tests run in this order so that the message fits the first problem: no id, then a
        // malformed id, then a repeated one. Ids must be unique because keys, masks and archive
        // members are all looked up by them; two layers with one id would share the same drawings.
        const QString id = stored_id(record);
        QString problem;
        if (id.isEmpty()) {
            problem = QStringLiteral("a %1 has no id").arg(QLatin1String(kind));
        } else if (!RasterProject::_valid_archive_id(id)) {
            problem = QStringLiteral("the %1 id \"%2\" is not valid").arg(QLatin1String(kind), id);
        } else if (seen.contains(id)) {
            problem = QStringLiteral("the %1 id \"%2\" is used twice").arg(QLatin1String(kind), id);
        }
        if (!problem.isEmpty()) {
            throw InvalidValueError(QStringLiteral("The project file is damaged (%1): %2").arg(problem, file));
        }
        seen.insert(id);
    }
}

// Valid colours as upper-case "#AARRGGBB", each once, at most `limit`.
QStringList colour_list(const Json* value, qsizetype limit) {
    QStringList out;
    if (!value || !value->is_array()) return out;
    for (const Json& item : *value) {
        // The limit counts accepted colours, so nulls, invalid entries and repeats do not use up
        // places.
        if (out.size() >= limit) break;
        if (item.is_null()) continue;
        const QColor colour = QColor::fromString(json_text(item));
        if (!colour.isValid()) continue;
        // Bringing every colour to one spelling before the comparison is what finds repeats:
        // "#f00" and "red" both become "#FFFF0000" and are stored once, at the place of the first.
        const QString name = colour.name(QColor::HexArgb).toUpper();
        if (!out.contains(name)) out << name;
    }
    return out;
}

QString colour_or(const Json& object, const char* key, const QString& fallback) {
    const Json* value = json_find(object, key);
    return value ? _valid_color(*value, fallback) : fallback;
}

// Keys of a stored track inside the frame range.
template <class State>
std::map<int, State> track_of(const Json& stored, int first, int last, const QString& what) {
    std::map<int, State> track;
    for (const auto& [key, value] : stored.items()) {
        // The key is parsed before the range test, so an unreadable frame number fails the load,
        // while a readable one outside the range is only skipped and its value is not parsed.
        const std::int64_t frame = frame_key(key, what);
        if (frame < first || frame > last) continue;
        // Two spellings of one frame, such as "5" and " 5", meet in the same slot; the one
        // iterated later replaces the earlier.
        track.insert_or_assign(static_cast<int>(frame), State::from_json(value));
    }
    return track;
}

void read_easing(const Json* stored, std::map<QString, QString>& easing) {
    if (!stored || !stored->is_object()) return;
    for (const auto& [id, name] : stored->items()) easing[to_qstring(id)] = sanitize_interpolation(&name);
}

void read_tracks(const Json* stored, std::map<QString, std::map<int, LayerTransformState>>& tracks, int first, int last,
                 const QString& what) {
    if (!stored || !stored->is_object()) return;
    for (const auto& [id, track] : stored->items()) {
        // A track that is no map is skipped and leaves no entry. A map whose keys all lie outside
        // the frame range still leaves an entry, with an empty track.
        if (!track.is_object()) continue;
        tracks[to_qstring(id)] = track_of<LayerTransformState>(track, first, last, what);
    }
}

// Everything project.json holds; raises InvalidValueError or MissingEntryError.
std::unique_ptr<RasterProject> read_metadata(const Json& meta) {
    if (!meta.is_object()) throw InvalidValueError("project.json does not hold a JSON object");
    auto required = [&](const char* key) {
        const Json* value = json_find(meta, key);
        if (!value) throw MissingEntryError(QStringLiteral("project.json has no %1").arg(QLatin1String(key)));
        return number_of(*value, QString::fromLatin1(key));
    };
    // Each field is read in its own statement, because the order in which call arguments are
    // evaluated is unspecified; with several fields missing, the error names the first in this
    // order.
    const double width = required("width");
    const double height = required("height");
    const double fps = required("fps");
    auto project = std::make_unique<RasterProject>(width, height, fps);
    RasterProject& p = *project;

    // The ranges build on each other and must be set in this order: frame_end is limited by
    // frame_start, and the playback range and current frame by both. A stored start of 10 with an
    // end of 5 gives the single frame 10.
    p.frame_start = int_within(number_or(meta, "frameStart", 1), MIN_FRAME, MAX_FRAME);
    p.frame_end = int_within(number_or(meta, "frameEnd", 120), p.frame_start, MAX_FRAME);
    // The span is counted in 64 bits so that a very low start and a very high end cannot overflow
    // an int. Too long a timeline loses frames at its end: with a limit of 1000, frames 1 to 5000
    // become 1 to 1000.
    if (std::int64_t(p.frame_end) - p.frame_start + 1 > MAX_TIMELINE_LENGTH) {
        p.frame_end = p.frame_start + MAX_TIMELINE_LENGTH - 1;
    }
    p.playback_start = int_within(number_or(meta, "playbackStart", p.frame_start), p.frame_start, p.frame_end);
    p.playback_end = int_within(number_or(meta, "playbackEnd", p.frame_end), p.playback_start, p.frame_end);
    p.current_frame = int_within(number_or(meta, "currentFrame", p.frame_start), p.frame_start, p.frame_end);

    // Layers and groups replace the constructor's first layer and its tracks.
    std::vector<std::unique_ptr<Layer>> layers;
    if (const Json* stored = json_find(meta, "layers"); stored && stored->is_array()) {
        for (const Json& record : *stored) layers.push_back(std::make_unique<Layer>(Layer::from_json(record)));
    }
    // Cutting the list from the end drops the topmost layers, as the list runs from the bottom up.
    if (layers.size() > std::size_t(MAX_LAYERS)) layers.resize(MAX_LAYERS);
    std::vector<std::unique_ptr<LayerGroup>> groups;
    if (const Json* stored = json_find(meta, "groups"); stored && stored->is_array()) {
        for (const Json& record : *stored)
            groups.push_back(std::make_unique<LayerGroup>(LayerGroup::from_json(record)));
    }
    if (groups.size() > std::size_t(MAX_LAYERS)) groups.resize(MAX_LAYERS);
    // Done after the groups have been cut to the limit, so that a layer whose group was dropped,
    // or was not stored at all, becomes ungrouped instead of pointing at nothing.
    QSet<QString> group_ids;
    for (const auto& group : groups) group_ids.insert(group->id);
    for (auto& layer : layers) {
        if (!group_ids.contains(layer->group_id)) layer->group_id.clear();
    }
    // The code below relies on at least one layer: it falls back to p.layers.back(), which is
    // undefined on an empty vector.
    if (layers.empty()) {
        auto first = std::make_unique<Layer>();
        first->id = new_id(QStringLiteral("layer_"));
        first->name = QStringLiteral("Drawing 1");
        first->timeline_color = QString::fromLatin1(LAYER_TIMELINE_COLORS[0]);
        layers.push_back(std::move(first));
    }
    p.layers = std::move(layers);
    p.groups = std::move(groups);
    p.keys.clear();
    p._key_index_cache.clear();
    p._union_keys_cache = {};
    p.layer_transform_keys.clear();
    p.layer_interpolation.clear();
    p.camera_keys.clear();

    const QString active_layer = json_text_or(meta, "activeLayerId", QString());
    // An unknown active id falls back to the topmost layer. The active group is settled
    // afterwards, because its own fallback is the group of the active layer, which may be empty.
    p.active_layer_id = p.layer(active_layer) ? active_layer : p.layers.back()->id;
    const QString active_group = json_text_or(meta, "activeGroupId", QString());
    p.active_group_id = p.group(active_group) ? active_group : p.layer(p.active_layer_id)->group_id;

    const Json* key_map = json_find(meta, "keys");
    for (const auto& layer : p.layers) {
        std::vector<int> frames;
        const Json* listed = key_map ? json_find(*key_map, to_std(layer->id).c_str()) : nullptr;
        if (listed && listed->is_array()) {
            for (const Json& frame : *listed) {
                // A key outside the frame range is moved to the nearest end, unlike transform and
                // camera keys, which are dropped there. In a range of 1 to 50, the keys 0, 10 and
                // 90 become 1, 10 and 50.
                frames.push_back(int_within(number_of(frame, QStringLiteral("keys")), p.frame_start, p.frame_end));
            }
        }
        // Every layer leaves this loop with at least one key; a layer with no usable list holds
        // one at the first frame.
        if (frames.empty()) frames.push_back(p.frame_start);
        auto set = std::make_shared<KeyframeSet>(frames);
        // The sorted list the first timing edit would otherwise build from the set.
        if (!std::is_sorted(frames.begin(), frames.end())) std::sort(frames.begin(), frames.end());
        frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
        // The entry carries the set's serial and revision, which tie the list to this set in this
        // state. They are read before the set is moved into p.keys, and the list must hold the
        // same frames as the set, sorted and each once: 5, 1, 5 is stored as 1, 5.
        p._key_index_cache.insert_or_assign(
            layer->id, RasterProject::KeyIndexEntry{set->serial(), set->revision(),
                                                    std::make_shared<const std::vector<int>>(std::move(frames))});
        p.keys[layer->id] = std::move(set);
    }

    p.audio_path = json_text_or(meta, "audioPath", QString());
    if (const Json* stored = json_find(meta, "audioWaveform"); stored && stored->is_array()) {
        for (const Json& value : *stored) {
            // At most 4096 samples are kept, and the rest of a longer list is not even converted.
            // Samples are limited to the range 0 to 1.
            if (p.audio_waveform.size() >= 4096) break;
            double sample = 0.0;
            try {
                sample = json_number(value);
            } catch (const InvalidValueError& error) {
                throw InvalidValueError(QStringLiteral("audioWaveform: %1").arg(error.message()));
            }
            p.audio_waveform.push_back(clamp(sample, 0.0, 1.0));
        }
    }
    p.audio_duration_ms = int_within(number_or(meta, "audioDurationMs", 0), 0, INT_MAX);
    p.background_color = colour_or(meta, "backgroundColor", QStringLiteral("#FFFFFF"));
    p.transparent_background = json_flag_or(meta, "transparentBackground", false);
    p.project_palette = colour_list(json_find(meta, "projectPalette"), 32);
    p.color_history = colour_list(json_find(meta, "colorHistory"), 24);
    p.onion_pre_color = colour_or(meta, "onionPreColor", QStringLiteral("#D94B50"));
    p.onion_post_color = colour_or(meta, "onionPostColor", QStringLiteral("#3E9B72"));
    p.low_memory_mode = json_flag_or(meta, "lowMemoryMode", false);
    p.camera_enabled = json_flag_or(meta, "cameraEnabled", true);
    p.camera_interpolation = sanitize_interpolation(json_find(meta, "cameraInterpolation"));
    if (const Json* stored = json_find(meta, "cameraKeys"); stored && stored->is_object()) {
        p.camera_keys = track_of<CameraState>(*stored, p.frame_start, p.frame_end, QStringLiteral("cameraKeys"));
    }
    read_easing(json_find(meta, "layerInterpolation"), p.layer_interpolation);
    read_tracks(json_find(meta, "layerTransformKeys"), p.layer_transform_keys, p.frame_start, p.frame_end,
                QStringLiteral("layerTransformKeys"));
    read_easing(json_find(meta, "groupInterpolation"), p.group_interpolation);
    read_tracks(json_find(meta, "groupTransformKeys"), p.group_transform_keys, p.frame_start, p.frame_end,
                QStringLiteral("groupTransformKeys"));
    if (const Json* stored = json_find(meta, "animationLoops"); stored && stored->is_object()) {
        for (const auto& [key, loop] : stored->items()) p.animation_loops[to_qstring(key)] = loop;
    }
    const QString mode = json_text_or(meta, "playbackMode", QString());
    p.playback_mode =
        mode == QLatin1String("Once") || mode == QLatin1String("Ping Pong") ? mode : QStringLiteral("Cycle");
    // Called once the layers, groups, frame range and all tracks are in place.
    p._normalize_animation_tracks();
    p._last_evict_center = p.current_frame;
    return project;
}

}  // namespace

// Works in stages: check the size of project.json, read and parse it, check the ids, build the
// project with read_metadata, then index the other members by name. Errors leave as exceptions,
// and the half-built project is freed with its unique_ptr. Progress runs from 0 to 100 and the
// callback may be empty.
std::unique_ptr<RasterProject> RasterProject::load(const QString& path_value, const ProgressCallback& progress) {
    auto report = [&](int percent, const QString& label) {
        if (progress) progress(percent, label);
    };
    if (path_value.isEmpty()) throw FileError("Cannot open project: no file name given");
    const QString file = QDir::cleanPath(QFileInfo(path_value).absoluteFilePath());

    report(0, QStringLiteral("Opening project"));
    const QFileInfo file_info(file);
    remove_save_leftovers(file_info.absolutePath(), file_info.fileName());
    ArchiveReader reader(file);
    std::unique_ptr<RasterProject> project;
    {
        ArchiveSession session = reader.open();

        report(8, QStringLiteral("Reading project metadata"));
        const ArchiveMember* member = session.find(QStringLiteral("project.json"));
        if (!member) throw MissingEntryError(QStringLiteral("The project file has no project.json: %1").arg(file));
        // Checked against the size given in the member list, before the read allocates a buffer
        // for it. The shift by 20 turns bytes into MiB for the message, so a limit of 67108864
        // bytes would print as 64.
        if (member->size > MAX_PROJECT_JSON_BYTES) {
            throw FileError(
                QStringLiteral("The project file is damaged (project.json is larger than %1 MiB): %2")
                    .arg(MAX_PROJECT_JSON_BYTES >> 20)
                    .arg(file));
        }
        const QByteArray text = session.read(*member);
        auto in_file = [&](const ModelError& error) {
            return QStringLiteral("Cannot read project file %1: %2").arg(file, error.message());
        };
        Json meta;
        try {
            meta = json_parse(text, QStringLiteral("project.json"));
        } catch (const InvalidValueError& error) {
            throw InvalidValueError(in_file(error));
        }
        // The ids are checked before any record is turned into a layer or group. A missing list
        // comes back as a null value, which check_ids ignores; metadata that is no object is left
        // for read_metadata to refuse.
        if (meta.is_object()) {
            check_ids(meta.value("layers", Json()), "layer", file);
            check_ids(meta.value("groups", Json()), "group", file);
        }

        report(15, QStringLiteral("Restoring project settings"));
        // The errors are thrown again under their own type with the file name added, so callers
        // can still tell a missing field from a bad one.
        try {
            project = read_metadata(meta);
        } catch (const InvalidValueError& error) {
            throw InvalidValueError(in_file(error));
        } catch (const MissingEntryError& error) {
            throw MissingEntryError(in_file(error));
        }

        // Members are matched by name only; nothing in a name reaches the file system.
        RasterProject& p = *project;
        QSet<QString> layer_ids;
        for (const auto& layer : p.layers) layer_ids.insert(layer->id);
        auto in_range = [&](int frame) { return frame >= p.frame_start && frame <= p.frame_end; };
        auto png_stem = [](QStringView part) -> std::optional<QString> {
            if (!part.endsWith(QLatin1String(".png"))) return std::nullopt;
            return part.chopped(4).toString();
        };
        // The store is given the file path, and the loop below only registers member names in it;
        // no drawing is read here.
        p.encoded = LazyFrameStore(file);
        const std::vector<ArchiveMember>& members = session.members();
        const qsizetype count = static_cast<qsizetype>(members.size());
        for (qsizetype i = 0; i < count; ++i) {
            const QString& name = members[static_cast<std::size_t>(i)].name;
            const QList<QStringView> parts = QStringView(name).split(u'/');
            if (parts.size() == 3 && parts[0] == QLatin1String("frames")) {
                const std::optional<int> frame = member_number(parts[1]);
                const std::optional<QString> id = png_stem(parts[2]);
                // A member outside the frame range or for a layer that is not loaded is skipped
                // without an error. For example, "frames/12/a.png" registers frame 12 of layer "a"
                // if both are known.
                if (frame && id && in_range(*frame) && layer_ids.contains(*id)) {
                    p.encoded.register_archive_entry({*frame, *id}, name);
                    // The presence of a member is enough to mark the drawing as having content,
                    // which spares decoding it to find out.
                    p.nonempty.insert({*frame, *id});
                }
            } else if (parts.size() == 2 && parts[0] == QLatin1String("masks")) {
                const std::optional<QString> id = png_stem(parts[1]);
                if (id && layer_ids.contains(*id)) {
                    p.layer_mask_archive_entries[*id] = name;
                    p.layer_mask_revisions[*id] = 1;
                }
            } else if (parts.size() == 4 && parts[0] == QLatin1String("offcanvas")) {
                const std::optional<int> frame = member_number(parts[1]);
                const QString id = parts[2].toString();
                const std::optional<QString> tile = png_stem(parts[3]);
                // The stem is split at its first underscore: "3_-2" gives tile 3, -2. A second
                // underscore ends up in the part for tile_y, which member_number then refuses, as
                // it does an empty part.
                const qsizetype split = tile ? tile->indexOf(QLatin1Char('_')) : -1;
                if (frame && split >= 0 && in_range(*frame) && layer_ids.contains(id)) {
                    const std::optional<int> tile_x = member_number(QStringView(*tile).left(split));
                    const std::optional<int> tile_y = member_number(QStringView(*tile).mid(split + 1));
                    if (tile_x && tile_y) {
                        p.offcanvas_archive_entries[{*frame, id, *tile_x, *tile_y}] = name;
                        p.nonempty.insert({*frame, id});
                    }
                }
            }
            // Reports the first member, the last and every 128th, so a large archive does not
            // flood the callback. The percentage moves between 20 and 94: member 128 of 300 gives
            // 20 + 32 = 52. With no members the loop does not run, so count is not zero in the
            // division.
            if (i == 0 || i + 1 == count || (i + 1) % 128 == 0) {
                report(20 + round_half_even(74.0 * double(i + 1) / double(count)),
                       QStringLiteral("Indexing project artwork"));
            }
        }
    }

    project->layer_mask_archive_path = file;
    project->offcanvas_archive_path = file;
    project->path = file;
    // Cleared after the project has been filled, so that it opens as unmodified whatever the steps
    // above did to the flag.
    project->modified = false;
    report(100, QStringLiteral("Project loaded"));
    return project;
}

}  // namespace ov

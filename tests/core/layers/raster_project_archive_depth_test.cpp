// Project files from elsewhere whose values nest too deep: refused with a
// clear error, never a crash, wherever the deep value sits.

#include <gtest/gtest.h>

#include <QThread>
#include <functional>
#include <string>

#include "core/errors.h"
#include "core/json_util.h"
#include "core/layers/raster_project.h"
#include "core/thread_handoff.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// A value nested `levels` deep, as lists or as maps.
std::string nested(int levels, bool maps) {
    // Builds text in loops, with no recursion and no Json value, so 100,000 levels are no burden
    // to the test itself. nested(2, true) gives {"k":{"k":1}}. A map level takes six characters,
    // which is what the reserve counts; lists need only two.
    std::string text;
    text.reserve(static_cast<std::size_t>(levels) * 6 + 1);
    for (int i = 0; i < levels; ++i) text += maps ? "{\"k\":" : "[";
    text += "1";
    for (int i = 0; i < levels; ++i) text += maps ? "}" : "]";
    return text;
}

// project.json with `value` at the place marked "@" in `place`.
QByteArray metadata_with(const std::string& place, const std::string& value) {
    // The value goes in as raw JSON, so a string must bring its own quotes. The place must contain
    // an "@", since replace throws when find returns no position, and only the first one is
    // filled.
    std::string text = R"({"width":64,"height":48,"fps":12,)";
    std::string filled = place;
    filled.replace(filled.find('@'), 1, value);
    text += filled + "}";
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The least layer list used here, put before the key under test where the deep value sits outside
// the layers.
constexpr const char* ONE_LAYER = R"("layers":[{"id":"layer_a"}])";

struct Place {
    const char* name;
    std::string json;  // "@" marks the deep value
    bool maps;         // nest maps rather than lists
    // Whether a value just under the depth limit is expected to load. Where it is false, the place
    // refuses such a value for another reason, so the test expects an error without fixing its
    // text.
    bool loads_below_limit;
};

// The second test takes the layer effects entry by its index 2, so new places belong after it.
const Place PLACES[] = {
    {"layer list", R"("layers":@)", false, false},
    {"group list", std::string(ONE_LAYER) + R"(,"groups":@)", false, false},
    {"layer effects", R"("layers":[{"id":"layer_a","effects":@}])", true, true},
    {"layer id", R"("layers":[{"id":@}])", false, false},
    {"layer blend mode", R"("layers":[{"id":"layer_a","blendMode":@}])", false, true},
    {"active layer id", std::string(ONE_LAYER) + R"(,"activeLayerId":@)", false, true},
    {"audio path", std::string(ONE_LAYER) + R"(,"audioPath":@)", false, true},
    {"playback mode", std::string(ONE_LAYER) + R"(,"playbackMode":@)", false, true},
    {"loop record", std::string(ONE_LAYER) + R"(,"animationLoops":{"layer:layer_a":@})", true, true},
    {"camera key", std::string(ONE_LAYER) + R"(,"cameraKeys":{"1":@})", true, true},
    {"unknown key", std::string(ONE_LAYER) + R"(,"somethingNew":@)", true, true},
};

// Levels the place puts above its value: a value deeper than the rest of
// the file tells them.
int place_depth(const Place& place) {
    // The probe must be deeper than anything else in the file, or json_depth would measure another
    // branch. It is parsed with Json::parse because 400 levels lie past the limit of 128. Lists
    // serve here even for places that nest maps.
    constexpr int probe = 400;
    return json_depth(Json::parse(metadata_with(place.json, nested(probe, false)).toStdString()), 1000) - probe;
}

// The starting value in Result is other, so a load that recorded nothing matches neither expected
// outcome.
enum class Outcome { loaded, invalid, other };

struct Result {
    Outcome outcome = Outcome::other;
    QString message;
};

// Loads on a thread with a bounded stack, so that a reader recursing over the
// input fails here at any depth rather than only past the default stack.
Result load_bounded(const QString& path) {
    // The thread writes into this local through a reference, so it must have finished before the
    // function reads the result or returns.
    Result result;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Nothing may escape the thread's function, as an exception leaving it would end the whole
        // test program. Both handlers turn it into a value that the calling thread can check.
        try {
            RasterProject::load(path);
            result.outcome = Outcome::loaded;
        } catch (const InvalidValueError& error) {
            result = {Outcome::invalid, error.message()};
        } catch (const std::exception& error) {
            result = {Outcome::other, QString::fromUtf8(error.what())};
        }
        // Placed after the last write to result and paired with OV_TAKEN_OVER behind the wait,
        // which tells the thread checker that the two sides do not overlap.
        OV_HANDED_OVER(&result);
    }));
    // 2u << 20 is 2 MiB. The size takes effect only if it is set before the thread starts.
    thread->setStackSize(2u << 20);
    thread->start();
    // The join happens inside Qt, out of the thread checker's sight.
    thread->wait();
    OV_TAKEN_OVER(&result);
    return result;
}

TEST(ProjectArchiveDepth, DeepValuesAreRefusedNamingTheFileWhereverTheySit) {
    test::TempDir dir;
    // A scene already open stays as it was.
    const QString open_path = dir.file("open.ombrevale2d");
    // This project stays loaded through all the refusals below and is compared at the end, so a
    // failed load that touched another open project would show.
    write_zip(open_path, {{"project.json", metadata_with(std::string(ONE_LAYER) + R"(,"audioPath":@)", "\"a.wav\""), true}});
    std::unique_ptr<RasterProject> open = RasterProject::load(open_path);
    const Json open_layers = open->layers.front()->to_json();

    const QString path = dir.file("foreign.ombrevale2d");
    for (const Place& place : PLACES) {
        // Measured for each place, because the limit applies to the whole file and not to the
        // inserted value alone.
        const int above = place_depth(place);
        struct Depth {
            const char* name;
            int levels;
            bool refused_for_depth;
        };
        // Subtracting the surrounding levels puts the total depth right beside the limit. With 3
        // levels above and a limit of 128, 126 levels make 129 and are refused, while 124 make 127
        // and pass the depth check.
        const Depth depths[] = {
            {"100,000 deep", 100000, true},
            {"one past the limit", JSON_MAX_DEPTH + 1 - above, true},
            {"one below the limit", JSON_MAX_DEPTH - 1 - above, false},
        };
        for (const Depth& depth : depths) {
            SCOPED_TRACE(std::string(place.name) + ", " + depth.name);
            write_zip(path, {{"project.json", metadata_with(place.json, nested(depth.levels, place.maps)), true}});
            const Result result = load_bounded(path);
            if (depth.refused_for_depth) {
                ASSERT_EQ(result.outcome, Outcome::invalid) << result.message.toStdString();
                // The whole text is compared, so the file name, the member name and the number 128
                // are all part of what is checked.
                EXPECT_EQ(result.message.toStdString(),
                          QStringLiteral("Cannot read project file %1: project.json is damaged: its values nest "
                                         "deeper than 128 levels")
                              .arg(path)
                              .toStdString());
            } else if (place.loads_below_limit) {
                EXPECT_EQ(result.outcome, Outcome::loaded) << result.message.toStdString();
            } else {
                // Here the depth is allowed but the value does not fit the place. The error must
                // still be an InvalidValueError that names the file; its wording is left open.
                ASSERT_EQ(result.outcome, Outcome::invalid) << result.message.toStdString();
                EXPECT_TRUE(result.message.contains(path)) << result.message.toStdString();
            }
        }
    }
    EXPECT_EQ(open->path, open_path);
    EXPECT_FALSE(open->modified);
    EXPECT_EQ(open->layers.front()->to_json(), open_layers);
}

TEST(ProjectArchiveDepth, LegitimatelyDeepEffectsLoadAndSaveBackUnchanged) {
    test::TempDir dir;
    const Place& effects = PLACES[2];
    // The total ends up four levels below the limit, deep enough to matter and still allowed both
    // on loading and after saving.
    const int levels = JSON_MAX_DEPTH - 4 - place_depth(effects);
    const std::string value = nested(levels, true);
    write_zip(dir.file("deep.ombrevale2d"), {{"project.json", metadata_with(effects.json, value), true}});

    std::unique_ptr<RasterProject> p = RasterProject::load(dir.file("deep.ombrevale2d"));
    const Json expected = Json::parse(value);
    EXPECT_EQ(p->layers.front()->effects, expected);
    // Saved under another name, so what follows reads the program's own output and not the file
    // written by hand. The effects are compared in the saved JSON and once more after a second
    // load, which separates a fault in writing from one in reading.
    p->save(dir.file("again.ombrevale2d"));
    const Json saved = json_parse(member_bytes(dir.file("again.ombrevale2d"), "project.json"));
    EXPECT_EQ(saved["layers"][0]["effects"], expected);
    EXPECT_EQ(RasterProject::load(dir.file("again.ombrevale2d"))->layers.front()->effects, expected);
}

}  // namespace
}  // namespace ov

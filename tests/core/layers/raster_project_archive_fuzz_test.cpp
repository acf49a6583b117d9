// Random project files from a fixed seed, for a few seconds: parsing and
// opening either succeed or raise one of the model's errors; nothing crashes
// and no sanitizer speaks. OV_FUZZ_SECONDS and OV_FUZZ_SEED run it longer or
// elsewhere.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <random>
#include <string>

#include "core/errors.h"
#include "core/json_util.h"
#include "core/layers/raster_project.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// A project.json as the program writes it, with something in most keys.
std::string base_metadata() {
    // Having most keys filled gives each mutation a chance to hit a different reader. Some values
    // are already unusual, such as key 30 past frameEnd 24 and the string "0.5" among the waveform
    // numbers, yet the test requires this text to load.
    return R"({"app":"Ombrevale 2D","version":"3","projectName":"f","thumbnailFrame":2,"width":64,"height":48,)"
           R"("fps":12,"frameStart":1,"frameEnd":24,"playbackStart":1,"playbackEnd":24,"currentFrame":2,)"
           R"("layers":[{"id":"layer_a","name":"A","visible":true,"opacity":0.5,"blendMode":"Multiply",)"
           R"("groupId":"g1","layerType":"raster","effects":{"glow":{"radius":3}},)"
           R"("colorAdjustments":{"brightness":0.2}},{"id":"layer_t","name":"T","layerType":"text",)"
           R"("textData":{"text":"hi","font_size":20,"x":3,"y":4}}],)"
           R"("groups":[{"id":"g1","name":"G","opacity":0.7,"collapsed":true}],"activeLayerId":"layer_a",)"
           R"("activeGroupId":"g1","keys":{"layer_a":[1,5,30],"layer_t":[2]},"audioPath":"a.wav",)"
           R"("audioWaveform":[0.1,0.9,"0.5"],"audioDurationMs":1200,"backgroundColor":"#102030",)"
           R"("transparentBackground":false,"projectPalette":["#ff0000","#80112233"],"colorHistory":["#00ff00"],)"
           R"("onionPreColor":"#AA0000","onionPostColor":"#00AA00","lowMemoryMode":false,"cameraEnabled":true,)"
           R"("cameraInterpolation":"Linear","cameraKeys":{"1":{"x":3,"y":4,"zoom":1.5,"rotation":10}},)"
           R"("layerInterpolation":{"layer_a":"Ease In"},"layerTransformKeys":{"layer_a":{"5":{"x":1,"opacity":0.5}}},)"
           R"("groupInterpolation":{"g1":"Hold"},"groupTransformKeys":{"g1":{"3":{"scale":2}}},)"
           R"("animationLoops":{"layer:layer_a":{"start":1,"end":8,"mode":"Ping Pong"}},"playbackMode":"Once",)"
           R"("offcanvasWorkspace":true,"offcanvasTileSize":128})";
}

// The generator is the only state. Each call starts from the text it is given, so damage does not
// pile up from case to case, and a seed repeats the same sequence of texts within one build.
class Mutator {
public:
    explicit Mutator(unsigned seed) : _random(seed) {}

    std::string next(const std::string& base) {
        switch (pick(4)) {
            case 0: return replace_value(base);
            case 1: return splice_nesting(base);
            case 2: return damage_bytes(base);
            // Two replacements in a row. If the first nests too deep, the second hands the text
            // back unchanged.
            default: return replace_value(replace_value(base));
        }
    }

private:
    // Gives 0 to n - 1, so n must be at least 1. Callers check for empty text or containers before
    // passing a size.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }

    Json random_value(int depth) {
        // depth grows by 1 to 40 a level, faster than the real nesting. Past 140 only the first
        // six, scalar cases can be drawn, which ends the recursion. With steps of 1 a value can
        // still nest deeper than the limit of 128.
        switch (depth > 140 ? pick(6) : pick(9)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            // About a third of the numbers are multiplied up to 5,000,000,000,000 in size, far
            // beyond 32 bits, so conversions to frame numbers and sizes are tried too.
            case 2: return std::uniform_int_distribution<std::int64_t>(-5, 5)(_random) * (pick(3) == 0 ? 1000000000000ll : 1);
            case 3: return std::array<double, 6>{0.5, -1e300, 1e-300, 4096.5, -0.0, 65.25}[pick(6)];
            case 4:
                return std::array<const char*, 10>{"", "layer_a", "g1", "../x", "a/b", "#ff0000", "nan", "1e400",
                                                   "Ping Pong", "\u00c9t\u00e9"}[pick(10)];
            case 5: return std::string(static_cast<std::size_t>(pick(300)), static_cast<char>('a' + pick(26)));
            // Two of the nine numbers lead to a list, which makes lists twice as likely as maps.
            case 6:
            case 7: {
                Json list = Json::array();
                for (int i = pick(4); i > 0; --i) list.push_back(random_value(depth + 1 + pick(40)));
                return list;
            }
            default: {
                Json map = Json::object();
                const char* keys[] = {"id", "x", "1", "-3", "layer_a", "opacity", "start", "end", "k"};
                // Drawing the same key twice overwrites the first value, so a map may end up with
                // fewer entries than were drawn.
                for (int i = pick(4); i > 0; --i) map[keys[pick(9)]] = random_value(depth + 1 + pick(40));
                return map;
            }
        }
    }

    // One value somewhere in the tree replaced by a random one.
    std::string replace_value(const std::string& text) {
        Json tree;
        try {
            tree = Json::parse(text);
        } catch (const Json::exception&) {
            return text;
        }
        // Trees past the limit are returned as they are, before any further walking or dumping.
        if (json_depth(tree) > JSON_MAX_DEPTH) return text;
        Json* at = &tree;
        // Goes down at most four levels and stops early at a scalar or an empty container. With no
        // step at all the root itself is replaced, so the whole document may become a number or a
        // list.
        for (int steps = pick(5); steps > 0 && at->is_structured() && !at->empty(); --steps) {
            auto it = at->begin();
            std::advance(it, pick(static_cast<int>(at->size())));
            at = &*it;
        }
        *at = random_value(0);
        return tree.dump();
    }

    // A value replaced by lists or maps nested around the limit or far past it.
    std::string splice_nesting(const std::string& text) {
        // The search starts at a random position, so it may find a colon inside a string, as in
        // "layer:layer_a". The result is then broken JSON, which is a useful case as well.
        const std::size_t colon = text.find(':', static_cast<std::size_t>(pick(static_cast<int>(text.size()))));
        if (colon == std::string::npos) return text;
        // These levels belong to the inserted value alone. The maps and lists around it add to the
        // total, so the first few choices fall on both sides of the limit.
        const int levels = std::array<int, 6>{JSON_MAX_DEPTH - 3, JSON_MAX_DEPTH - 1, JSON_MAX_DEPTH,
                                              JSON_MAX_DEPTH + 1, 5000, 100000}[pick(6)];
        const bool maps = pick(2) == 0;
        std::string deep;
        for (int i = 0; i < levels; ++i) deep += maps ? "{\"id\":" : "[";
        deep += "1";
        for (int i = 0; i < levels; ++i) deep += maps ? "}" : "]";
        // Looks for the end of the old value: a comma or closing bracket that is not nested inside
        // it. For {"a":[1,2],"b":3} with the colon after "a", the inner comma is passed at nesting
        // 1 and the scan stops at the comma before "b".
        std::size_t end = colon + 1;
        int nesting = 0;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (c == '[' || c == '{') ++nesting;
            if (c == ']' || c == '}') {
                if (nesting == 0) break;
                --nesting;
            }
            if (c == ',' && nesting == 0) break;
        }
        return text.substr(0, colon + 1) + deep + text.substr(end);
    }

    std::string damage_bytes(std::string text) {
        // One to four edits. The emptiness check is needed because the truncating edit may cut at
        // 0, after which no position could be drawn.
        for (int i = 1 + pick(4); i > 0 && !text.empty(); --i) {
            const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
            switch (pick(4)) {
                case 0: text[at] = static_cast<char>(pick(256)); break;
                case 1: text.erase(at, static_cast<std::size_t>(pick(20))); break;
                // Repeats one structural character up to 300 times, so a run of brackets can also
                // pass the depth limit in text that is no longer valid.
                case 2: text.insert(at, std::string(static_cast<std::size_t>(1 + pick(300)), "[{\"]}"[pick(5)])); break;
                default: text.resize(at); break;
            }
        }
        return text;
    }

    std::mt19937 _random;
};

TEST(ProjectArchiveFuzz, RandomMetadataIsReadOrRefusedWithAModelError) {
    const unsigned seed = qEnvironmentVariableIsSet("OV_FUZZ_SEED") ? qEnvironmentVariableIntValue("OV_FUZZ_SEED") : 1035;
    const int seconds = qEnvironmentVariableIsSet("OV_FUZZ_SECONDS") ? qEnvironmentVariableIntValue("OV_FUZZ_SECONDS") : 3;
    test::TempDir dir;
    const QString path = dir.file("fuzz.ombrevale2d");
    const std::string base = base_metadata();
    // The unchanged text must parse, and the archive made from it must load. Otherwise each
    // mutation would start from a refused file and the loop would test little.
    ASSERT_NO_THROW(json_parse(QByteArray::fromStdString(base)));
    write_zip(path, {{"project.json", QByteArray::fromStdString(base), true}, {"frames/1/layer_a.png", small_png(Qt::red)}});
    ASSERT_NO_THROW(RasterProject::load(path));

    Mutator mutate(seed);
    // Archive damage has its own generator, so it does not disturb the sequence of metadata texts.
    std::mt19937 flips(seed);
    QElapsedTimer budget;
    budget.start();
    int cases = 0, loaded = 0;
    // Runs at least 200 cases even on a slow machine, and goes on until the time is used up. How
    // many cases run depends on speed, but case n is the same for the same seed.
    while (cases < 200 || budget.elapsed() < seconds * 1000) {
        const std::string text = mutate.next(base);
        const QByteArray bytes = QByteArray::fromStdString(text);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", case " + std::to_string(cases) + ": " + text.substr(0, 300));
        ++cases;
        try {
            const Json parsed = json_parse(bytes, QStringLiteral("fuzz"));
            // Text that is accepted must respect the limit, so letting a deep value through fails
            // here even if nothing crashes.
            EXPECT_LE(json_depth(parsed), JSON_MAX_DEPTH);
        } catch (const InvalidValueError&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << "parse raised " << error.what();
        }
        write_zip(path, {{"project.json", bytes, true}, {"frames/1/layer_a.png", small_png(Qt::red)}});
        if (cases % 4 == 0) {
            // Damage the archive itself now and then.
            QByteArray file = file_bytes(path);
            for (int i = 0; i < 3; ++i) {
                // Flips one bit at each of three random positions, anywhere in the archive,
                // including its headers and directory.
                const auto at = std::uniform_int_distribution<qsizetype>(0, file.size() - 1)(flips);
                file[at] = static_cast<char>(file[at] ^ (1 << (flips() % 8)));
            }
            put_file_bytes(path, file);
        }
        try {
            std::unique_ptr<RasterProject> p = RasterProject::load(path);
            ++loaded;
            // Writing each loaded layer and group back to JSON also checks that the values taken
            // in can be saved again.
            for (const auto& layer : p->layers) json_dump(layer->to_json());
            for (const auto& group : p->groups) json_dump(group->to_json());
        } catch (const ModelError&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << "load raised " << error.what();
        }
        // Stops at the first failing case, so its trace is not buried under later ones.
        if (HasFailure()) break;
    }
    // If each case were refused, the loop would pass without testing a successful load.
    EXPECT_GT(loaded, 0);
    RecordProperty("cases", cases);
}

}  // namespace
}  // namespace ov

// The reference window's rules: file kinds, the movie time of a frame, the
// seek tolerance, wraps and the clock text.

#include <gtest/gtest.h>

#include "ui/reference_window/reference_rules.h"

namespace ov {
namespace {

// The text after the last dot decides, in either case: "x.png.txt" counts as txt, and a bare "png"
// has no extension at all.
TEST(ReferenceRules, FileKindsByLowerCaseExtension) {
    struct Case {
        const char* path;
        ReferenceKind kind;
    };
    const Case cases[] = {
        {"/a/b.png", ReferenceKind::image},        {"/a/B.JPEG", ReferenceKind::image},
        {"c.Tiff", ReferenceKind::image},          {"c.webp", ReferenceKind::image},
        {"c.gif", ReferenceKind::image},           {"c.bmp", ReferenceKind::image},
        {"m.MP4", ReferenceKind::movie},           {"m.mkv", ReferenceKind::movie},
        {"m.mpeg", ReferenceKind::movie},          {"m.webm", ReferenceKind::movie},
        {"m.wmv", ReferenceKind::movie},           {"m.m4v", ReferenceKind::movie},
        {"x.ora", ReferenceKind::unsupported},     {"png", ReferenceKind::unsupported},
        {"x.png.txt", ReferenceKind::unsupported}, {"", ReferenceKind::unsupported},
    };
    for (const Case& c : cases) EXPECT_EQ(reference_kind(QString::fromUtf8(c.path)), c.kind) << c.path;
}

// The time is (frame - start) * 1000 / fps, rounded with ties to even and kept between 0 and the
// length. A length of 0 means unknown and sets no upper bound: frame 500 at 24 fps gives 499 *
// 1000 / 24 = 20791.67, so 20792, but 2000 when the movie is 2000 ms long.
TEST(ReferenceRules, MovieTimeOfAFrame) {
    struct Case {
        const char* name;
        int frame, start;
        double fps;
        qint64 duration, expected;
    };
    const Case cases[] = {
        {"first frame is 0", 1, 1, 24.0, 0, 0},
        {"before the start maps to 0", -5, 1, 24.0, 5000, 0},
        {"one second in", 25, 1, 24.0, 0, 1000},
        {"ties go to even: 0.5 ms", 1, 0, 2000.0, 0, 0},
        {"ties go to even: 1.5 ms", 3, 0, 2000.0, 0, 2},
        {"30 fps rounds 33.33", 2, 1, 30.0, 0, 33},
        {"past the known length maps to it", 500, 1, 24.0, 2000, 2000},
        {"unknown length is not a bound", 500, 1, 24.0, 0, 20792},
        {"fps below 1 counts as 1", 3, 1, 0.25, 0, 2000},
        {"start other than 1", 110, 100, 10.0, 0, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reference_position_ms(c.frame, c.start, c.fps, c.duration), c.expected) << c.name;
}

// One and a half frames last 1500 / fps ms: 62.5 at 24 fps becomes 62, while 25 at 60 fps is
// raised to 45. A rate of 0 counts as 1 and so gives 1500 instead of a division by zero.
TEST(ReferenceRules, SeekToleranceIsAtLeast45MsAndOneAndAHalfFrames) {
    struct Case {
        double fps;
        int expected;
    };
    const Case cases[] = {{24.0, 62},  {25.0, 60},  {30.0, 50},  {60.0, 45},
                          {240.0, 45}, {1.0, 1500}, {0.0, 1500}, {12.0, 125}};
    for (const Case& c : cases) EXPECT_EQ(reference_seek_tolerance_ms(c.fps), c.expected) << c.fps;
}

// Both ends allow a distance of two frames: in 1..60 the jump must leave from 58 or later and land
// on 3 or earlier. Staying on 59 is no wrap.
TEST(ReferenceRules, ForwardWrapOnlyFromTheLastFramesToTheFirst) {
    struct Case {
        int previous, frame;
        bool wrap;
    };
    // Range 1..60.
    const Case cases[] = {{60, 1, true},  {58, 3, true},   {57, 1, false},
                          {60, 4, false}, {59, 59, false}, {30, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(is_forward_wrap(c.previous, c.frame, 1, 60), c.wrap) << c.previous << "->" << c.frame;
}

// Part seconds are cut off, not rounded, so 75999 ms still reads 01:15. Minutes run past 59
// without an hours field, and negative times read as zero.
TEST(ReferenceRules, ClockTextOfWholeSeconds) {
    struct Case {
        qint64 ms;
        const char* text;
    };
    const Case cases[] = {{0, "00:00"},       {999, "00:00"},      {75000, "01:15"}, {75999, "01:15"},
                          {3600000, "60:00"}, {6000000, "100:00"}, {-20, "00:00"}};
    for (const Case& c : cases) EXPECT_EQ(reference_clock_text(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

}  // namespace
}  // namespace ov

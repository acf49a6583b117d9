// The brush preview: its hash, the marks one paint draws for the edge cases
// of the stroke, the tip and the grain, and a few pixels of a render.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ui/creative_panels/brush_design_preview.h"

namespace ov {
namespace {

// The width given to the mark calculation and to the rendered widget. The expected boxes and pixel
// positions below are worked out from it.
constexpr int WIDTH = 400;

TEST(BrushPreviewHash, ReferenceValuesAndRange) {
    // Fixed results for known inputs. A change in the hash would move every mark that depends on
    // it, so it has to show up here. The tolerance matches the six digits written down.
    EXPECT_NEAR(brush_preview_hash(0, 1), 0.740085, 1e-6);
    EXPECT_NEAR(brush_preview_hash(0, 7), 0.107687, 1e-6);
    EXPECT_NEAR(brush_preview_hash(0, 8), 0.973216, 1e-6);
    EXPECT_EQ(brush_preview_hash(3), brush_preview_hash(3, 0));
    // The range is half open: 0 may occur and 1 may not. Nine salts with 4000 indices each are
    // tried, and the first value outside stops the test and names its index and salt.
    for (int salt = 0; salt <= 8; ++salt) {
        for (int n = 0; n < 4000; ++n) {
            const double h = brush_preview_hash(n, salt);
            ASSERT_GE(h, 0.0) << n << " " << salt;
            ASSERT_LT(h, 1.0) << n << " " << salt;
        }
    }
}

// Starts at index 1, so the first sample's width is left out. With fewer than two samples the
// result is 0.
double widest(const BrushPreviewMarks& m) {
    double out = 0.0;
    for (std::size_t i = 1; i < m.samples.size(); ++i) out = std::max(out, m.samples[i].width);
    return out;
}

// Gives the indices of the samples marked as holes in rising order, so they can be compared
// directly with a written list.
std::vector<int> holes(const BrushPreviewMarks& m) {
    std::vector<int> out;
    for (std::size_t i = 0; i < m.samples.size(); ++i)
        if (m.samples[i].hole) out.push_back(int(i));
    return out;
}

// Setup changes a default design and check reads the marks computed from it. The cases need no
// widget and no painting.
struct MarksCase {
    const char* name;
    std::function<void(BrushDesign&)> setup;
    std::function<void(const BrushPreviewMarks&)> check;
};

TEST(BrushPreviewMarks, EdgeCases) {
    const std::vector<MarksCase> cases = {
        {"default picture", [](BrushDesign&) {},
         [](const BrushPreviewMarks& m) {
             EXPECT_EQ(m.header, QStringLiteral("Pencil Rough  •  4.00px  •  O 100%  •  F 100%"));
             EXPECT_EQ(m.tip_shape, BrushTipShape::circle);
             EXPECT_DOUBLE_EQ(m.tip_diameter, 4.0);
             // QColor keeps alpha in 16 bits, so 0.78 does not come back exactly and the check
             // needs a tolerance.
             EXPECT_NEAR(m.tip_color.alphaF(), 0.78, 1e-4);
             EXPECT_NEAR(m.tip_outline.boundingRect().width(), 4.0, 1e-9);
             EXPECT_EQ(m.grain_columns, 2);
             EXPECT_EQ(m.grain_rows, 2);
             EXPECT_EQ(m.grain_marks.size(), 4u);
             EXPECT_EQ(m.grain_alpha, 105);
             ASSERT_EQ(m.samples.size(), 40u);
             // The stroke's full width M is 0.36 of the size but is not let below 2. Size 4 would
             // give 1.44 and gets 2. Pressure peaks midway between samples 19 and 20, so the
             // widest sample stays just under M, hence the pair of bounds.
             EXPECT_LE(widest(m), 2.0);
             EXPECT_GT(widest(m), 1.9);
             // Near the ends the pressure curve falls towards zero, and 0.7 is the floor that
             // keeps the line visible there.
             EXPECT_DOUBLE_EQ(m.samples[1].width, 0.7);
             EXPECT_DOUBLE_EQ(m.samples[39].width, 0.7);
             EXPECT_EQ(m.footer, QStringLiteral("Spacing 100%  •  Scatter 0%  •  graphite"));
         }},
        {"oversize", [](BrushDesign& d) { d.size = 300.0; },
         [](const BrushPreviewMarks& m) {
             EXPECT_TRUE(m.header.contains(QStringLiteral("  •  256.00px  •  "))) << m.header.toStdString();
             // Three separate limits act on this design. Size 300 is read as 256, the tip is drawn
             // at 40 at most, and M stops at 42 where 0.36 times 256 would give 92.16.
             EXPECT_DOUBLE_EQ(m.tip_diameter, 40.0);
             EXPECT_LE(widest(m), 42.0);
             EXPECT_GT(widest(m), 41.0);
         }},
        {"empty name", [](BrushDesign& d) { d.preset.clear(); },
         [](const BrushPreviewMarks& m) {
             // An empty preset name falls back to Pencil Rough and takes that preset's graphite
             // texture as well.
             EXPECT_TRUE(m.header.startsWith(QStringLiteral("Pencil Rough  •  ")));
             EXPECT_EQ(m.texture, QStringLiteral("graphite"));
         }},
        {"unknown name",
         [](BrushDesign& d) {
             d.preset = QStringLiteral("No Such Brush");
             d.size = 40.0;
         },
         [](const BrushPreviewMarks& m) {
             // An unknown name is still shown as it was given, but it brings no preset look: a
             // plain circle, full alpha and no grain, with Smooth standing in the footer where a
             // texture would be named.
             EXPECT_TRUE(m.header.startsWith(QStringLiteral("No Such Brush  •  ")));
             EXPECT_EQ(m.tip_shape, BrushTipShape::circle);
             EXPECT_NEAR(m.tip_color.alphaF(), 1.0, 1e-6);
             EXPECT_TRUE(m.texture.isEmpty());
             EXPECT_TRUE(m.grain_marks.empty());
             EXPECT_TRUE(m.footer.endsWith(QStringLiteral("  •  Smooth")));
             // Pressure gamma 0.8, then sensitivity 1.15, on the width M = 14.4.
             const double t = 5.0 / 39.0;
             // Sample 5 of 0 to 39 lies at t = 5/39, where the sine is about 0.392. The two powers
             // together make 0.92, which gives r of about 0.422 and a width of about 6.08.
             const double r = std::pow(std::pow(std::sin(M_PI * t), 0.8), 1.15);
             EXPECT_NEAR(m.samples[5].width, 14.4 * r, 1e-9);
             // Full alpha is 1 for this brush, so opacity pressure makes the sample's alpha equal
             // to r itself.
             EXPECT_NEAR(m.samples[5].alpha, r, 1e-9);
         }},
        {"invalid colour", [](BrushDesign& d) { d.color = QColor(); },
         [](const BrushPreviewMarks& m) {
             // An invalid colour is replaced by #2F7FD3 in both the tip and the stroke, so the two
             // pictures cannot disagree.
             EXPECT_EQ(m.tip_color.rgb(), QColor(QStringLiteral("#2F7FD3")).rgb());
             EXPECT_EQ(m.stroke_color.rgb(), QColor(QStringLiteral("#2F7FD3")).rgb());
         }},
        {"longest taper zone",
         [](BrushDesign& d) {
             d.size = 100.0;  // M = 36
             d.size_pressure = false;
             d.start_taper = d.end_taper = true;
             // The taper zone is a quarter of the length and is capped at 0.48. Length 2.0 would
             // give 0.5, so the two tapers would meet in the middle. The cap leaves samples 19 and
             // 20 at full width.
             d.taper_length = 2.0;
         },
         [](const BrushPreviewMarks& m) {
             // Sample 18 lies at 18/39, or about 0.4615, just inside the zone of 0.48. Its width
             // is 36 times 0.9615, about 34.6. Sample 21 is as far from the other end and must
             // match it.
             EXPECT_NEAR(m.samples[18].width, 36.0 * (18.0 / 39.0) / 0.48, 1e-9);
             EXPECT_DOUBLE_EQ(m.samples[19].width, 36.0);
             EXPECT_DOUBLE_EQ(m.samples[20].width, 36.0);
             EXPECT_NEAR(m.samples[21].width, 36.0 * (18.0 / 39.0) / 0.48, 1e-9);
             // The very end sits at zero in the taper, where a floor of 0.04 of M remains: 1.44
             // here.
             EXPECT_DOUBLE_EQ(m.samples[39].width, 36.0 * 0.04);
         }},
        {"shortest taper zone",
         [](BrushDesign& d) {
             d.size = 100.0;
             d.size_pressure = false;
             d.start_taper = d.end_taper = true;
             d.taper_length = 0.0;  // read as 0.05: zone 0.0125
         },
         [](const BrushPreviewMarks& m) {
             EXPECT_DOUBLE_EQ(m.samples[0].width, 36.0 * 0.04);
             // Sample 1 lies at 1/39, about 0.0256, already past the zone of 0.0125. So only the
             // two end samples are thinned.
             EXPECT_DOUBLE_EQ(m.samples[1].width, 36.0);
             EXPECT_DOUBLE_EQ(m.samples[38].width, 36.0);
             EXPECT_DOUBLE_EQ(m.samples[39].width, 36.0 * 0.04);
         }},
        {"no pressure",
         [](BrushDesign& d) {
             d.size = 20.0;  // M = 7.2
             d.size_pressure = d.opacity_pressure = false;
             d.brush_opacity = 0.01;  // A = 0.0078, shown as 0.02
         },
         [](const BrushPreviewMarks& m) {
             // With both pressures off the curve has no effect, so each sample has the same width
             // and alpha, the ends included.
             for (const BrushStrokeSample& s : m.samples) {
                 EXPECT_NEAR(s.width, 7.2, 1e-9);
                 // Opacity 0.01 times the brush's 0.78 gives 0.0078. The floor of 0.02 keeps such
                 // a stroke from vanishing in the preview.
                 EXPECT_DOUBLE_EQ(s.alpha, 0.02);
             }
         }},
        {"no opacity pressure at full opacity", [](BrushDesign& d) { d.opacity_pressure = false; },
         [](const BrushPreviewMarks& m) {
             for (const BrushStrokeSample& s : m.samples) EXPECT_DOUBLE_EQ(s.alpha, 0.78);
         }},
        {"no texture strength", [](BrushDesign& d) { d.texture_strength = 0.0; },
         [](const BrushPreviewMarks& m) {
             // Zero strength makes the grain faint but does not remove it. All four marks are
             // still there with alpha 5, and the holes keep an alpha of 0.04.
             EXPECT_EQ(m.grain_alpha, 5);
             EXPECT_EQ(m.grain_marks.size(), 4u);
             EXPECT_NEAR(m.hole_color.alphaF(), 0.04, 1e-4);
             EXPECT_EQ(m.hole_color.rgb(), QColor(QStringLiteral("#151A20")).rgb());
         }},
        {"finest grain",
         [](BrushDesign& d) {
             d.size = 40.0;
             d.texture_scale = 0.25;
         },
         [](const BrushPreviewMarks& m) {
             std::vector<int> expected;
             // At the finest scale every second sample is a hole, but sample 0 is not one. At the
             // coarsest scale, in the next case, only sample 20 remains.
             for (int i = 2; i <= 38; i += 2) expected.push_back(i);
             EXPECT_EQ(holes(m), expected);
             EXPECT_EQ(m.grain_marks.size(), 225u);
             EXPECT_DOUBLE_EQ(m.grain_step, 3.0);
         }},
        {"coarsest grain", [](BrushDesign& d) { d.texture_scale = 4.0; },
         [](const BrushPreviewMarks& m) { EXPECT_EQ(holes(m), std::vector<int>{20}); }},
        {"soft disc",
         [](BrushDesign& d) {
             d.preset = QStringLiteral("Soft Round");
             // A texture is set on purpose: the soft disc must draw no grain even when the design
             // names one.
             d.texture = QStringLiteral("paper");
         },
         [](const BrushPreviewMarks& m) {
             EXPECT_EQ(m.tip_shape, BrushTipShape::soft_disc);
             EXPECT_TRUE(m.grain_marks.empty());
             // The disc reaches slightly past the nominal tip. Its radius is 0.52 of the diameter,
             // so a size of 4 gives a width of 4.16.
             EXPECT_NEAR(m.tip_outline.boundingRect().width(), 0.52 * 2 * 4.0, 1e-9);
         }},
        {"marker bar", [](BrushDesign& d) { d.preset = QStringLiteral("Marker Brush"); },
         [](const BrushPreviewMarks& m) {
             EXPECT_EQ(m.tip_shape, BrushTipShape::marker);
             const QRectF bounds = m.tip_outline.boundingRect();
             // The bar is as long as the full diameter, 4, while its height is 0.84 of the radius,
             // or 1.68.
             EXPECT_NEAR(bounds.width(), 4.0, 1e-9);
             EXPECT_NEAR(bounds.height(), 0.84 * 2.0, 1e-9);
         }},
        {"leaf", [](BrushDesign& d) { d.preset = QStringLiteral("Leaf Stamp"); },
         [](const BrushPreviewMarks& m) { EXPECT_EQ(m.tip_shape, BrushTipShape::leaf); }},
        {"star turned a quarter clockwise",
         [](BrushDesign& d) {
             d.preset = QStringLiteral("Custom Stamp");
             d.size = 40.0;
             d.texture_rotation = 90.0;
         },
         [](const BrushPreviewMarks& m) {
             EXPECT_EQ(m.tip_shape, BrushTipShape::star);
             ASSERT_GE(m.tip_outline.elementCount(), 10);
             // Element 0 is the star's first outline point, at the top before turning. With y
             // running downwards, a clockwise quarter turn takes it from 20 above the centre to 20
             // right of it. The radius 20 is half of size 40.
             const QPointF first = m.tip_outline.elementAt(0);
             EXPECT_NEAR(first.x(), m.tip_centre.x() + 20.0, 1e-9);  // the top point, now on the right
             EXPECT_NEAR(first.y(), m.tip_centre.y(), 1e-9);
         }},
        {"spacing and scatter in the footer",
         [](BrushDesign& d) {
             d.spacing = 2.5;
             // Scatter 9.0 is shown as 200%, its upper limit, while spacing 2.5 is within range
             // and is shown as 250%.
             d.scatter = 9.0;
             d.texture = QStringLiteral("chalk");
         },
         [](const BrushPreviewMarks& m) {
             EXPECT_EQ(m.footer, QStringLiteral("Spacing 250%  •  Scatter 200%  •  chalk"));
         }},
    };
    for (const MarksCase& c : cases) {
        // Adds the case name to any failure message, since all cases run inside one test.
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh default design, so no setting leaks from one case into the
        // next.
        BrushDesign design;
        c.setup(design);
        c.check(brush_preview_marks(design, WIDTH));
    }
}

TEST(BrushPreviewMarks, BoxesFollowTheWidth) {
    const BrushPreviewMarks m = brush_preview_marks(BrushDesign{}, WIDTH);
    EXPECT_EQ(m.inner, QRect(1, 1, WIDTH - 2, 118));
    EXPECT_EQ(m.tip_box, QRectF(9, 28, 96, 70));
    // With a width of 400 the inner rectangle is 398 wide, which leaves 398 - 105 - 15 = 278 for
    // the stroke. The box starts at 112, seven pixels after the tip box ends at 105.
    EXPECT_EQ(m.stroke_box, QRectF(112, 28, (WIDTH - 2) - 105 - 15, 70));
    const BrushPreviewMarks narrow = brush_preview_marks(BrushDesign{}, 120);
    EXPECT_DOUBLE_EQ(narrow.tip_box.width(), 72.0);
    // At a width of 120 the formula for the wide layout would give 118 - 105 - 15 = -2. The narrow
    // layout must still give the stroke a usable 50.
    EXPECT_DOUBLE_EQ(narrow.stroke_box.width(), 50.0);
}

TEST(BrushDesignPreview, SetDesignTakesOnlyTheGivenValues) {
    BrushDesignPreview preview;
    EXPECT_EQ(preview.design(), BrushDesign{});
    EXPECT_EQ(preview.height(), 120);
    EXPECT_EQ(preview.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(preview.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // This attribute tells Qt not to clear the background first, so the paint code has to cover
    // each pixel itself. The render test below checks the outer row and column for that reason.
    EXPECT_TRUE(preview.testAttribute(Qt::WA_OpaquePaintEvent));

    BrushDesignValues values;
    // Only size and texture are filled in. The fields left unset must keep the design's present
    // values and not return them to a default.
    values.size = 12.0;
    values.texture = QStringLiteral("felt");
    preview.set_design(values);
    BrushDesign expected;
    expected.size = 12.0;
    expected.texture = QStringLiteral("felt");
    EXPECT_EQ(preview.design(), expected);
}

// The image starts out magenta, so a pixel that the widget fails to paint shows up in the
// comparisons.
QImage render(BrushDesignPreview& preview) {
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    preview.render(&image);
    return image;
}

TEST(BrushDesignPreview, RendersTheSamePixelsWithBorderAndCheckerboard) {
    BrushDesignPreview preview;
    preview.resize(WIDTH, 120);
    BrushDesignValues values;
    values.size = 40.0;
    values.texture_scale = 0.25;
    // Jitter is turned on so that the repeat check means something: two equal renders show that
    // the variation comes out the same for each paint.
    values.size_jitter = 0.6;
    preview.set_design(values);
    const QImage first = render(preview);
    EXPECT_EQ(render(preview), first);

    const BrushPreviewMarks m = preview.marks();
    // The border runs along the inner rectangle, which starts at (1, 1), so it is found in row 1
    // and in column 398.
    EXPECT_EQ(first.pixelColor(WIDTH / 2, 1).name(), QStringLiteral("#3a444e"));
    EXPECT_EQ(first.pixelColor(WIDTH - 2, 60).name(), QStringLiteral("#3a444e"));
    // The outer row and column are filled, not left to what was there.
    EXPECT_EQ(first.pixelColor(0, 0).name(), QStringLiteral("#151a20"));
    EXPECT_EQ(first.pixelColor(0, 60).name(), QStringLiteral("#151a20"));

    // Two squares of the checkerboard in the gap between the boxes.
    const int gap = int(std::ceil(m.tip_box.right()));
    const int y = 60;
    std::vector<QString> seen;
    // The tip box ends at 105 and the stroke box starts at 112, so x = 106 and x = 110 both fall
    // in the gap, where only the checkerboard is painted.
    for (int x : {gap + 1, gap + 5}) {
        ASSERT_LT(x, int(m.stroke_box.left()));
        // The squares start at the inner rectangle's corner (1, 1).
        const int square_x = 1 + (x - 1) / 12 * 12;
        // Whole-number division finds the square's corner. For y = 60 it is 1 + 59 / 12 * 12 = 49.
        // For x = 106 and 110 the corners are 97 and 109, which give 8 + 4 = 12, even, and 9 + 4 =
        // 13, odd.
        const int square_y = 1 + (y - 1) / 12 * 12;
        const bool odd = (square_x / 12 + square_y / 12) % 2 != 0;
        const QString expected = odd ? QStringLiteral("#20262d") : QStringLiteral("#1a2026");
        EXPECT_EQ(first.pixelColor(x, y).name(), expected) << x;
        seen.push_back(expected);
    }
    // Makes sure that the two points really fall in squares of different colour. If the layout
    // moved, both could land in one square and the loop would test only half of the pattern.
    EXPECT_NE(seen[0], seen[1]);
}

TEST(BrushDesignPreview, SeveralDesignsBeforeAPaintCostOnePaint) {
    BrushDesignPreview preview;
    preview.resize(WIDTH, 120);
    preview.show();
    // An unexposed window may not paint at all, so the count would say nothing about merging.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    // Lets the paints caused by showing the window finish first. Otherwise one of them could be
    // counted with the design changes.
    QApplication::processEvents();
    const int before = preview.paint_count();
    for (double size : {8.0, 9.0, 10.0}) {
        BrushDesignValues values;
        values.size = size;
        // Each call may only ask for a repaint. Painting at once would cost three paints here.
        preview.set_design(values);
    }
    // The preview is its own window, so the merged request is waiting for it. Sending just that
    // event type makes the paint happen now, without running the whole event loop.
    QCoreApplication::sendPostedEvents(&preview, QEvent::UpdateRequest);
    EXPECT_EQ(preview.paint_count(), before + 1);
    // The single paint comes after the last call, so it shows size 10, and the sizes 8 and 9 are
    // never drawn.
    EXPECT_DOUBLE_EQ(preview.design().size, 10.0);
}

}  // namespace
}  // namespace ov

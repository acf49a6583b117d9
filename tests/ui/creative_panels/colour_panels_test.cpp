// The colour mixer's mix and caption, the colour wheel panel's lists and
// colours, and Brush Studio's setters.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include "ui/creative_panels/color_buttons.h"
#include "ui/creative_panels/color_mixer_panel.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/creative_panels/floating_color_panel.h"

namespace ov {
namespace {

// The mix is linear in each channel, alpha included, and the slider gives the secondary's
// percentage. At 50 the initial #2F7FD3 and white give (47 + 255) / 2 = 151, (127 + 255) / 2 = 191
// and (211 + 255) / 2 = 233, which is #97BFE9. Black with clear white gives 127.5 in all four
// channels, stored as 0x80; weighting the colours by their alpha would leave black instead.
TEST(ColorMixerPanel, MixesEveryChannelAtTheSliderRatio) {
    const struct {
        const char* name;
        QColor primary;
        QColor secondary;
        int ratio;
        QRgb mixed;
    } cases[] = {
        {"initial colours at 50", QColor(), QColor(), 50, 0xFF97BFE9},
        {"initial colours at 0", QColor(), QColor(), 0, 0xFF2F7FD3},
        {"initial colours at 100", QColor(), QColor(), 100, 0xFFFFFFFF},
        {"black with clear white", QColor(Qt::black), QColor(255, 255, 255, 0), 50, 0x80808080},
    };
    for (const auto& c : cases) {
        // Each case needs a new panel, because an invalid colour leaves the current one in place
        // and would otherwise pick up what an earlier case had set.
        ColorMixerPanel panel;
        panel.set_colors(c.primary, c.secondary);
        panel.mix->setValue(c.ratio);
        EXPECT_EQ(panel.mixed_color().rgba(), c.mixed) << c.name;
        // A QColor built from a QRgb drops the alpha byte, so the expected caption has six digits
        // even for the half-clear mix: 0x80808080 is shown as #808080.
        EXPECT_EQ(panel.preview->text(),
                  QStringLiteral("Use Mixed Color  ") + QColor(c.mixed).name(QColor::HexRgb).toUpper())
            << c.name;
    }
}

TEST(ColorMixerPanel, InvalidColoursKeepTheirsAndButtonsSendTheirRequests) {
    ColorMixerPanel panel;
    // Only the primary is valid, so it is taken while the secondary stays at its initial white.
    panel.set_colors(QColor(QStringLiteral("#102030")), QColor());
    EXPECT_EQ(panel.primary_color(), QColor(QStringLiteral("#102030")));
    EXPECT_EQ(panel.secondary_color(), QColor(QStringLiteral("#FFFFFF")));
    EXPECT_TRUE(panel.primary->styleSheet().contains(QStringLiteral("#102030")));

    QSignalSpy mixed(&panel, &ColorMixerPanel::mixed_color_requested);
    QSignalSpy brush(&panel, &ColorMixerPanel::mixer_brush_requested);
    // At ratio 0 the mix is the primary alone, so the click must send exactly #102030.
    panel.mix->setValue(0);
    panel.preview->click();
    // The test has to stop here if no signal came, since last() on an empty spy has no element to
    // return.
    ASSERT_EQ(mixed.count(), 1);
    EXPECT_EQ(mixed.last().at(0).value<QColor>(), QColor(QStringLiteral("#102030")));
    EXPECT_EQ(panel.brush_button->text(), QStringLiteral("Use Colour Mixer Brush"));
    panel.brush_button->click();
    EXPECT_EQ(brush.count(), 1);
}

TEST(ColorMixerPanel, PreviewDragCarriesTheMixWithItsAlpha) {
    ColorMixerPanel panel;
    EXPECT_EQ(panel.minimumWidth(), 300);
    panel.set_colors(QColor(0, 0, 0), QColor(255, 255, 255, 0));
    EXPECT_TRUE(panel.preview->text().endsWith("#808080"));
    QString carried;
    // This stands in for the blocking drag loop. The payload is copied out inside the callback,
    // while the QDrag passed by reference is certain to exist.
    panel.preview->run_drag = [&](QDrag& drag, Qt::DropActions) {
        carried = QString::fromUtf8(drag.mimeData()->data(QString::fromLatin1(COLORDROP_MIME_TYPE)));
    };
    QSignalSpy requested(&panel, &ColorMixerPanel::mixed_color_requested);
    // The move has to exceed Qt's start distance to count as a drag; a distance of 10, for
    // example, gives a move of 15 pixels.
    const QPoint from(5, 5), to(5 + QApplication::startDragDistance() + 5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, from, panel.preview->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(panel.preview, &press);
    // In a move event the changed button is NoButton, and the held left button appears only in the
    // button state.
    QMouseEvent move(QEvent::MouseMove, to, panel.preview->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(panel.preview, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, panel.preview->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(panel.preview, &release);
    // The drag carries alpha first as #AARRGGBB, unlike the caption, which leaves alpha out.
    EXPECT_EQ(carried, "#80808080");
    EXPECT_TRUE(requested.isEmpty());  // a drag is no click
}

TEST(FloatingColorPanel, ListsAreNormalisedDedupedCappedAndBuiltOnlyOnChange) {
    FloatingColorPanel panel;
    QStringList many;
    for (int i = 0; i < 40; ++i) many.append(QColor(i, 0, 0).name());
    // The first two entries are the same opaque red once normalised, so they become one; "bogus"
    // is dropped. Red and half-clear blue then leave room for 22 of the 40 generated colours under
    // the cap of 24.
    panel.set_history(QStringList{QStringLiteral("#ff0000"), QStringLiteral("#FFFF0000"), QStringLiteral("bogus"),
                                  QStringLiteral("#800000ff")} +
                      many);
    ASSERT_EQ(panel.history().size(), 24);
    EXPECT_EQ(panel.history().at(0), QStringLiteral("#FFFF0000"));
    EXPECT_EQ(panel.history().at(1), QStringLiteral("#800000FF"));
    EXPECT_EQ(panel.history_builds(), 1);
    // The normalised list differs from the strings first passed in, yet nothing is rebuilt, so the
    // comparison is made against the stored, normalised form.
    panel.set_history(panel.history());
    EXPECT_EQ(panel.history_builds(), 1);

    panel.set_project_palette(many);
    EXPECT_EQ(panel.project_palette().size(), 32);
    EXPECT_EQ(panel.project_palette().at(0), QStringLiteral("#FF000000"));
    EXPECT_EQ(panel.palette_builds(), 1);
    // The same 40 colours are cut to the same 32, so the oversized input does not count as a
    // change.
    panel.set_project_palette(many);
    EXPECT_EQ(panel.palette_builds(), 1);
}

TEST(FloatingColorPanel, SetColorsIsSilentAndThePaletteButtonsReportTheWholePalette) {
    FloatingColorPanel panel;
    QSignalSpy primary(&panel, &FloatingColorPanel::primary_changed);
    QSignalSpy palette(&panel, &FloatingColorPanel::project_palette_changed);
    panel.set_colors(QColor(QStringLiteral("#112233")), QColor());
    EXPECT_EQ(primary.count(), 0);
    EXPECT_EQ(panel.primary_color(), QColor(QStringLiteral("#112233")));
    EXPECT_EQ(panel.secondary_color(), QColor(QStringLiteral("#FFFFFF")));

    panel.set_project_palette({QStringLiteral("#FFAABBCC")});
    panel.add_palette_button->click();
    ASSERT_EQ(palette.count(), 1);
    // The signal carries the complete new palette with the primary in front, not just the added
    // colour, so a receiver can replace its list outright.
    EXPECT_EQ(palette.last().at(0).toStringList(),
              (QStringList{QStringLiteral("#FF112233"), QStringLiteral("#FFAABBCC")}));
    panel.clear_palette_button->click();
    ASSERT_EQ(palette.count(), 2);
    EXPECT_TRUE(palette.last().at(0).toStringList().isEmpty());

    QSignalSpy swap(&panel, &FloatingColorPanel::swap_requested);
    QSignalSpy mixer(&panel, &FloatingColorPanel::mixer_requested);
    panel.swap_button->click();
    panel.mixer_button->click();
    EXPECT_EQ(swap.count(), 1);
    EXPECT_EQ(mixer.count(), 1);
}

TEST(FloatingBrushPanel, SettersShowValuesAndOnlyAChangedTextureIsSent) {
    FloatingBrushPanel panel;
    EXPECT_EQ(panel.custom_texture_label->text(), QStringLiteral("No custom grain texture loaded"));
    panel.set_custom_texture_status(QStringLiteral("/tmp/grains/paper.png"));
    EXPECT_EQ(panel.custom_texture_label->text(), QStringLiteral("Custom grain: paper.png"));

    // The spy is attached before set_state so that it would catch a request sent while the state
    // is being loaded.
    QSignalSpy advanced(&panel, &FloatingBrushPanel::advanced_dynamics_requested);
    BrushStudioState state;
    state.preset = QStringLiteral("Ink Brush");
    state.texture_override = QStringLiteral("paper");
    state.texture_scale = 1.5;
    state.color = QColor(QStringLiteral("#336699"));
    panel.set_state(state);
    EXPECT_EQ(advanced.count(), 0);
    EXPECT_EQ(panel.state(), state);
    EXPECT_EQ(panel.preview_color(), QColor(QStringLiteral("#336699")));

    // The loaded state already has "paper", so setting it again is no change and sends nothing.
    panel.set_texture_override(QStringLiteral("paper"));
    EXPECT_EQ(advanced.count(), 0);
    panel.set_texture_override(QStringLiteral("canvas"));
    ASSERT_EQ(advanced.count(), 1);
    // The request holds the texture scale from the loaded state and the other dynamics values
    // along with the new texture.
    const auto sent = advanced.last().at(0).value<AdvancedDynamicsOptions>();
    EXPECT_EQ(sent.texture_override, QStringLiteral("canvas"));
    EXPECT_EQ(sent.texture_scale, 1.5);
    EXPECT_TRUE(sent.size_jitter && sent.opacity_jitter && sent.tilt_influence && sent.texture_strength &&
                sent.texture_contrast && sent.texture_rotation);

    // An invalid colour is ignored, and the preview keeps the one that came with the state.
    panel.set_preview_color(QColor());
    EXPECT_EQ(panel.preview_color(), QColor(QStringLiteral("#336699")));
}

}  // namespace
}  // namespace ov

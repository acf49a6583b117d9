// The colour adjustments panel: the black/white coupling, value labels, the
// throttle of values_changed, the edits of pointer, key and toggle changes,
// the silent setter and the unavailable state.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <utility>

#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/toolbar/signal_recorder.h"

namespace ov {
namespace {

// An unknown name makes value() return a null pointer, so a mistyped name stops the test at its
// first use instead of failing an expectation. The names are the ones listed in control_order.
QSlider* slider(ColourAdjustmentsPanel& panel, const char* name) {
    return panel.controls.value(QString::fromLatin1(name));
}

// The label is dereferenced at once, so the name must be a known one. It returns a copy of the
// text as it stands now, and later slider moves do not change that copy.
QString label(ColourAdjustmentsPanel& panel, const char* name) {
    return panel.labels.value(QString::fromLatin1(name))->text();
}

// Emissions in the order they happened.
class OrderedSignals {
public:
    // The lambdas hold a bare this pointer, so the recorder must stay where it was built for as
    // long as the panel can still emit. Connecting after the panel is constructed also means that
    // nothing emitted by its constructor is counted.
    explicit OrderedSignals(ColourAdjustmentsPanel& panel) {
        QObject::connect(&panel, &ColourAdjustmentsPanel::edit_started, [this] { seen.push_back("edit_started"); });
        // The values are copied into last because the reference is only certain to be good while
        // the signal is being delivered.
        QObject::connect(&panel, &ColourAdjustmentsPanel::values_changed, [this](const ColorAdjustmentValues& v) {
            seen.push_back("values_changed");
            last = v;
        });
        QObject::connect(&panel, &ColourAdjustmentsPanel::edit_finished, [this] { seen.push_back("edit_finished"); });
    }
    // Returns what was seen and leaves an empty list behind, so each expectation covers only the
    // signals since the previous take().
    std::vector<std::string> take() { return std::exchange(seen, {}); }

    std::vector<std::string> seen;
    // take() does not clear this. It keeps the values of the newest values_changed, which lets a
    // test check the order first and the numbers afterwards.
    ColorAdjustmentValues last;
};

using Seq = std::vector<std::string>;

TEST(ColourAdjustmentsPanel, StartsAtTheIdentityWithItsLayout) {
    ColourAdjustmentsPanel panel;
    // Each field is written out by hand rather than taken from a default, so a changed default in
    // the record cannot hide a changed default in the panel.
    ColorAdjustmentValues expected;
    expected.enabled = true;
    expected.black_point = 0;
    expected.white_point = 255;
    expected.gamma = 1;
    expected.exposure = expected.brightness = expected.contrast = expected.hue_shift = 0;
    expected.saturation = expected.vibrance = expected.temperature = expected.tint = 0;
    expected.grayscale = expected.invert = false;
    EXPECT_EQ(panel.values(), expected);
    // Comparing the whole list pins the order and also fails on a missing or an added control.
    EXPECT_EQ(panel.control_order,
              QList<QString>({"black_point", "white_point", "gamma", "exposure", "brightness", "contrast", "hue_shift",
                              "saturation", "vibrance", "temperature", "tint"}));
    // This wording belongs to a new panel. After set_adjustments() with a layer available, the
    // text is slightly different, as the silent setter test below shows.
    EXPECT_EQ(panel.status->text(), "Fast proxy preview while dragging; full-quality colour is rebuilt on release.");
    EXPECT_TRUE(panel.status->wordWrap());
    EXPECT_EQ(label(panel, "gamma"), "1.00");
    EXPECT_EQ(label(panel, "exposure"), "+0.00 EV");
    EXPECT_EQ(label(panel, "brightness"), "+0%");
    EXPECT_EQ(label(panel, "hue_shift"), QString::fromUtf8("+0°"));
    // A single shot of 85 ms is what makes this a throttle: the first change starts it, it fires
    // once, and the next change after that starts it again.
    EXPECT_EQ(panel._pending_emit.interval(), 85);
    EXPECT_TRUE(panel._pending_emit.isSingleShot());
    QStringList autos;
    for (QPushButton* b : panel.auto_buttons) autos << b->text();
    EXPECT_EQ(autos, QStringList({"Auto Enhance", "Auto Levels", "Auto Contrast", "Auto White Balance",
                                  "Auto Saturation", "Build Palette"}));
}

TEST(ColourAdjustmentsPanel, LabelsShowEachFormat) {
    ColourAdjustmentsPanel panel;
    // Sliders hold whole numbers, and each format scales them its own way: -150 on exposure reads
    // -1.50 EV and 100 on gamma reads 1.00, while percent, degree and point sliders show the
    // number itself.
    const std::tuple<const char*, int, QString> cases[] = {
        {"gamma", 100, "1.00"},        {"exposure", -150, "-1.50 EV"},
        {"brightness", 25, "+25%"},    {"hue_shift", -30, QString::fromUtf8("-30°")},
        {"black_point", 12, "12"},     {"tint", -100, "-100%"},
        {"exposure", 400, "+4.00 EV"},
    };
    for (const auto& [name, value, text] : cases) {
        // A slider signals only a real change. Gamma already stands at 100, so that row checks the
        // label written at construction, while the second exposure row moves from -150 to 400.
        slider(panel, name)->setValue(value);
        EXPECT_EQ(label(panel, name), text) << name;
    }
}

TEST(ColourAdjustmentsPanel, BlackAndWhitePointsPushEachOther) {
    // White must stay at least one above black. Black moved to 200 over a white of 150 pushes
    // white to 201, and white moved to 100 under a black of 120 pushes black to 99. The last two
    // rows push the partner to the very end of its range, 255 and 0.
    const std::tuple<const char*, int, int, int, int> cases[] = {
        // moved slider, start black, start white, new value, the other's result
        {"black_point", 0, 150, 200, 201},
        {"white_point", 120, 255, 100, 99},
        {"black_point", 0, 200, 254, 255},
        {"white_point", 50, 200, 1, 0},
    };
    for (const auto& [name, black, white, value, other] : cases) {
        ColourAdjustmentsPanel panel;
        // Each start pair has black below white, so these two moves, made from 0 and 255, push
        // nothing themselves and the measured push comes from the third move alone.
        slider(panel, "white_point")->setValue(white);
        slider(panel, "black_point")->setValue(black);
        slider(panel, name)->setValue(value);
        const bool moved_black = std::string(name) == "black_point";
        EXPECT_EQ(slider(panel, moved_black ? "white_point" : "black_point")->value(), other) << name << value;
        // The push must not travel back: the slider the user moved keeps the value it was given.
        EXPECT_EQ(slider(panel, name)->value(), value);
    }
    // No push while the panel shows a record.
    ColourAdjustmentsPanel panel;
    ColorAdjustments a;
    // 40 and 41 are as close as the coupling allows, so both must come through exactly as the
    // record holds them.
    a.black_point = 40;
    a.white_point = 41;
    panel.set_adjustments(a);
    EXPECT_EQ(slider(panel, "black_point")->value(), 40);
    EXPECT_EQ(slider(panel, "white_point")->value(), 41);
}

TEST(ColourAdjustmentsPanel, HandleDragThrottlesAndReleaseEmitsOnceThenFinishes) {
    ColourAdjustmentsPanel panel;
    OrderedSignals order(panel);
    QSlider* exposure = slider(panel, "exposure");
    // Setting the slider down emits sliderPressed without any mouse event. The edit opens here,
    // before a value has changed.
    exposure->setSliderDown(true);  // the pointer holds the handle
    EXPECT_EQ(order.take(), Seq{"edit_started"});
    exposure->setValue(10);
    EXPECT_TRUE(panel._pending_emit.isActive());
    // Read after the first change only. If a later change restarted the timer, the remaining time
    // would jump back towards 85 ms. The comparison allows equality because both readings can fall
    // within the same millisecond.
    const int remaining = panel._pending_emit.remainingTime();
    exposure->setValue(20);
    exposure->setValue(30);
    EXPECT_TRUE(panel._pending_emit.isActive());
    EXPECT_LE(panel._pending_emit.remainingTime(), remaining);  // later changes do not restart it
    EXPECT_TRUE(order.take().empty());
    // Called directly, so the test need not wait for the 85 ms. The three moves to 10, 20 and 30
    // give one emission with the newest value, 30 hundredths or 0.3, and no edit_finished because
    // the handle is still held.
    panel._emit_values();  // the timer fires
    EXPECT_EQ(order.take(), Seq{"values_changed"});
    EXPECT_DOUBLE_EQ(*order.last.exposure, 0.3);
    exposure->setValue(40);
    EXPECT_TRUE(panel._pending_emit.isActive());
    // Release does not wait for the timer. It stops it, sends the pending 40 as 0.4, and only then
    // closes the edit, so a listener has the final values before edit_finished arrives.
    exposure->setSliderDown(false);  // release
    EXPECT_FALSE(panel._pending_emit.isActive());
    EXPECT_EQ(order.take(), (Seq{"values_changed", "edit_finished"}));
    EXPECT_DOUBLE_EQ(*order.last.exposure, 0.4);
}

TEST(ColourAdjustmentsPanel, KeyAndGrooveChangesAreEditsOfTheirOwn) {
    ColourAdjustmentsPanel panel;
    panel.resize(390, 700);
    OrderedSignals order(panel);
    QSlider* gamma = slider(panel, "gamma");
    gamma->setFocus();
    // The right arrow adds one single step, so gamma goes from 100 to 101. The same event object
    // is sent again below, which takes it to 102.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(gamma, &key);
    EXPECT_EQ(gamma->value(), 101);
    EXPECT_EQ(order.take(), Seq{"edit_started"});
    // The second step joins the open edit, so there is no second edit_started. Holding a key down
    // therefore makes one edit until the values go out.
    QCoreApplication::sendEvent(gamma, &key);  // same edit
    EXPECT_TRUE(order.take().empty());
    ASSERT_TRUE(panel._pending_emit.isActive());
    // A key change has no handle release to end it, so the emission itself closes the edit. The
    // values are those after both steps, 102 or 1.02.
    panel._emit_values();
    EXPECT_EQ(order.take(), (Seq{"values_changed", "edit_finished"}));
    EXPECT_DOUBLE_EQ(*order.last.gamma, 1.02);
    // With no edit open, the same call still sends the values but must not send an edit_finished
    // that has no matching start.
    panel._emit_values();  // a later firing is no edit
    EXPECT_EQ(order.take(), Seq{"values_changed"});

    // A left click in the groove pages without holding the handle.
    const int before = gamma->value();
    // Three pixels from the right end lies well past the handle, which sits near 102 on a range
    // that reaches 400, so the press lands in the groove and raises the value.
    const QPoint groove(gamma->width() - 3, gamma->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, groove, gamma->mapToGlobal(groove), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(gamma, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, groove, gamma->mapToGlobal(groove), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(gamma, &release);
    // Only the direction is checked, because how far a groove click moves the slider depends on
    // the page step and the widget style.
    EXPECT_GT(gamma->value(), before);
    // The value changed without the handle being held, so this follows the key rule: the mouse
    // release leaves the edit open and the next emission ends it.
    EXPECT_EQ(order.take(), Seq{"edit_started"});
    panel._emit_values();
    EXPECT_EQ(order.take(), (Seq{"values_changed", "edit_finished"}));

    // A handle press closes an open key edit first.
    gamma->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The step just before left an edit open with values waiting. Pressing the handle has to flush
    // and close that edit before opening its own, or two edits would run into one.
    gamma->setSliderDown(true);
    EXPECT_EQ(order.take(), (Seq{"edit_started", "values_changed", "edit_finished", "edit_started"}));
    gamma->setSliderDown(false);
    // The handle was not moved, yet release still sends the values once before the finish, so each
    // handle edit ends the same way.
    EXPECT_EQ(order.take(), (Seq{"values_changed", "edit_finished"}));
}

TEST(ColourAdjustmentsPanel, TogglesEditOnClickAndFinishWhenReleasedOutside) {
    ColourAdjustmentsPanel panel;
    panel.resize(390, 700);
    panel.show();
    OrderedSignals order(panel);
    // click() presses, releases and toggles in one call. All three signals are seen straight after
    // it, so a toggle does not go through the 85 ms throttle.
    panel.grayscale->click();
    EXPECT_EQ(order.take(), (Seq{"edit_started", "values_changed", "edit_finished"}));
    EXPECT_TRUE(*order.last.grayscale);

    // Pressed, then released away from the box: no click, the edit still ends.
    QCheckBox* box = panel.invert;
    // The first point lies on the box itself, and the second is 300 pixels past its far corner,
    // where a release does not count as a click.
    const QPoint inside(4, box->height() / 2), outside(box->width() + 300, box->height() + 300);
    QMouseEvent press(QEvent::MouseButtonPress, inside, box->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, box->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(box, &release);
    // Start and finish stay paired, but no values_changed comes between them because the box never
    // toggled.
    EXPECT_EQ(order.take(), (Seq{"edit_started", "edit_finished"}));
    EXPECT_FALSE(box->isChecked());
}

TEST(ColourAdjustmentsPanel, SetAdjustmentsShowsRoundedValuesSilently) {
    ColourAdjustmentsPanel panel;
    SignalRecorder recorder(&panel);
    ColorAdjustments a;
    // These inputs scale to exact halves to pin the rounding: 0.125 gives 12.5, a hue shift of
    // 12.5 stays 12.5, and a brightness of 0.025 gives 2.5. The checks want 12, 12 and 2, the even
    // neighbours, where rounding halves up would give 13, 13 and 3.
    a.gamma = 0.125;
    a.exposure = 2.5;
    a.hue_shift = 12.5;
    a.brightness = 0.025;
    a.grayscale = true;
    a.enabled = false;
    panel.set_adjustments(a);
    EXPECT_EQ(slider(panel, "gamma")->value(), 12);
    EXPECT_EQ(slider(panel, "exposure")->value(), 250);
    EXPECT_EQ(slider(panel, "hue_shift")->value(), 12);
    EXPECT_EQ(slider(panel, "brightness")->value(), 2);
    // The label follows the slider's rounded 12 and not the 0.125 that was passed in.
    EXPECT_EQ(label(panel, "gamma"), "0.12");
    EXPECT_TRUE(panel.grayscale->isChecked());
    EXPECT_FALSE(panel.enabled->isChecked());
    // The sliders did move, so without a guard they would have started the throttle, and
    // values_changed would follow 85 ms after a call that is meant to be silent.
    EXPECT_FALSE(panel._pending_emit.isActive());
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(panel.status->text(), "Fast proxy preview while dragging; full quality is rebuilt on release.");

    // Out-of-range values are normalised first.
    ColorAdjustments wild;
    // Gamma 9 is held at 4.00, slider value 400. Black 300 is held at 254 rather than 255, which
    // leaves room for white to stay one above it.
    wild.gamma = 9;
    wild.black_point = 300;
    panel.set_adjustments(wild);
    EXPECT_EQ(slider(panel, "gamma")->value(), 400);
    EXPECT_EQ(slider(panel, "black_point")->value(), 254);
    EXPECT_EQ(slider(panel, "white_point")->value(), 255);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(ColourAdjustmentsPanel, UnavailableDisablesLayerControlsOnly) {
    ColourAdjustmentsPanel panel;
    // The second argument tells the panel whether there is a layer to edit. The record is shown
    // either way.
    panel.set_adjustments(ColorAdjustments(), false);
    EXPECT_FALSE(panel.available());
    for (QSlider* s : panel.controls) EXPECT_FALSE(s->isEnabled());
    for (QCheckBox* t : {panel.enabled, panel.grayscale, panel.invert}) EXPECT_FALSE(t->isEnabled());
    EXPECT_FALSE(panel.reset_button->isEnabled());
    EXPECT_EQ(panel.status->text(), "Select a raster or text layer to edit its colour.");
    QSignalSpy autos(&panel, &ColourAdjustmentsPanel::auto_requested);
    QSignalSpy primary(&panel, &ColourAdjustmentsPanel::primary_requested);
    for (QPushButton* b : panel.auto_buttons) {
        EXPECT_TRUE(b->isEnabled());
        // click() does nothing on a disabled button, so the count of six below also shows that
        // each button really works without a layer.
        b->click();
    }
    for (QPushButton* b : {panel.primary_button, panel.secondary_button, panel.swap_button, panel.default_button})
        EXPECT_TRUE(b->isEnabled());
    panel.primary_button->click();
    ASSERT_EQ(autos.size(), 6);
    // The list holds one entry per emission and at(0) is the signal's first argument. The last
    // button is Build Palette, and it asks for "palette".
    EXPECT_EQ(autos.last().at(0).toString(), "palette");
    EXPECT_EQ(primary.size(), 1);
    // The unavailable state must be reversible: the same record with true enables the sliders
    // again.
    panel.set_adjustments(ColorAdjustments(), true);
    for (QSlider* s : panel.controls) EXPECT_TRUE(s->isEnabled());
}

TEST(ColourAdjustmentsPanel, SwatchesShowHexAndContrastingText) {
    ColourAdjustmentsPanel panel;
    // The first colour carries an alpha of 0x40, which must not show up in the button text: it
    // reads #102030 with six digits.
    panel.set_swatches(QColor(0x10, 0x20, 0x30, 0x40), QColor(0xF0, 0xF0, 0xE0));
    EXPECT_EQ(panel.primary_button->text(), "Primary  #102030");
    EXPECT_EQ(panel.secondary_button->text(), "Secondary  #F0F0E0");
    // The text colour follows the swatch behind it: white on the dark #102030, and near-black
    // #111111 on the light #F0F0E0.
    EXPECT_TRUE(panel.primary_button->styleSheet().contains("color:#FFFFFF"));
    EXPECT_TRUE(panel.secondary_button->styleSheet().contains("color:#111111"));
}

}  // namespace
}  // namespace ov

// The colour drag: its payload and picture, the drop of it on a real canvas,
// the colour texts, and the gesture of the three buttons that start it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "ui/creative_panels/color_buttons.h"
#include "ui/creative_panels/color_drag.h"
#include "ui/creative_panels/floating_color_panel.h"
#include "ui/main_window/colour_rules.h"
#include "ui/toolbar/color_drop_button.h"

namespace ov {
namespace {

const QString COLORDROP = QString::fromLatin1(COLORDROP_MIME_TYPE);
// An alpha of 128 is 0x80, so a writer or reader that drops the alpha, or puts it last, gives a
// visibly different text or colour.
const QColor HALF_RED(255, 0, 0, 128);

// What one drag would have carried.
struct DragRecord {
    // The record holds copies and no pointer into the QDrag, so a test can read it after the drag
    // has ended.
    QStringList formats;
    QByteArray data;
    QImage picture;
    QPoint hot_spot;
    Qt::DropActions actions;
};

// Stands in for the platform's drag loop and keeps what each drag carried.
struct DragRecorder {
    std::vector<DragRecord> drags;

    // The returned function keeps a pointer to this recorder, so the recorder has to outlive each
    // button that holds the runner.
    DragRunner runner() {
        return [this](QDrag& drag, Qt::DropActions actions) {
            drags.push_back({drag.mimeData()->formats(), drag.mimeData()->data(COLORDROP),
                             drag.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                             drag.hotSpot(), actions});
        };
    }
};

// The platform's start-drag distance, set for the test and put back after it.
class StartDragDistance {
public:
    // The distance belongs to the whole application. It is read in the initialiser list, before
    // the body replaces it, and the destructor can then restore it for later tests.
    explicit StartDragDistance(int distance) : _saved(QApplication::startDragDistance()) {
        QApplication::setStartDragDistance(distance);
    }
    ~StartDragDistance() { QApplication::setStartDragDistance(_saved); }

private:
    int _saved;
};

// Sends the event straight to the widget and returns when it has been handled. The changed button
// and the buttons still held are separate arguments: a move names no changed button, and a release
// no longer lists its button as held.
void send_mouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(position), QPointF(widget->mapToGlobal(position)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A left press at `from`, a move to `to` with the left button held, a release there.
void left_drag(QWidget* widget, QPoint from, QPoint to) {
    // The three events share no waiting time, so only the distance from `from` to `to` decides
    // between a click and a drag. The release is sent even when the move started a drag.
    send_mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send_mouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send_mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The recorded picture is in premultiplied form, so expected colours need the same conversion: red
// 255 at alpha 128 becomes red 128 at alpha 128.
QRgb premultiplied(QColor color) { return qPremultiply(color.rgba()); }

// Compares each channel by itself, alpha included. The tolerance allows for rounding and for
// smoothed edges.
bool near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
           std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

// The two writers of the payload: the drawing-colour button's drag and the
// colour panels' drag.
struct PayloadCase {
    const char* name;
    std::function<void(const QColor&, const DragRunner&)> drag;
    // The expected payload differs in letter case between the two writers, so it belongs to the
    // case and is not one shared constant.
    const char* text;
};

// GoogleTest finds this function by the type of its argument and prints the case name, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.name; }

// Goes through the real gesture: with the distance set to 10, a move of 20 pixels is enough to
// start the drag. The distance is put back when the function returns.
void drag_from_drop_button(const QColor& color, const DragRunner& run) {
    StartDragDistance distance(10);
    ColorDropButton button;
    button.resize(120, 40);
    button.set_drag_color(color);
    button.run_drag = run;
    left_drag(&button, QPoint(10, 10), QPoint(30, 10));
}

// Calls the panels' function directly with no gesture. The source widget only has to live as long
// as the call.
void drag_from_panels(const QColor& color, const DragRunner& run) {
    QWidget source;
    _begin_color_drag(&source, color, run);
}

const PayloadCase PAYLOAD_CASES[] = {
    {"drawing_color_button", drag_from_drop_button, "#80ff0000"},
    {"colour_panels", drag_from_panels, "#80FF0000"},
};

class ColorDragPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(ColorDragPayloadTest, OneFormatCopyOnlyAndTheDiscPicture) {
    const PayloadCase& c = GetParam();
    DragRecorder recorder;
    c.drag(HALF_RED, recorder.runner());
    // Must be an assertion that stops the test, since front() on an empty list would be undefined.
    ASSERT_EQ(recorder.drags.size(), 1u);
    const DragRecord& drag = recorder.drags.front();
    // Only the program's own format is offered. A target that looks for plain text or a standard
    // colour format finds nothing to take.
    EXPECT_EQ(drag.formats, QStringList{COLORDROP});
    EXPECT_EQ(drag.data, QByteArray(c.text));
    // One hash sign and eight hex digits, with no terminator or line end behind them.
    EXPECT_EQ(drag.data.size(), 9);
    EXPECT_EQ(drag.actions, Qt::DropActions(Qt::CopyAction));
    // The hot spot is the centre of the 42 by 42 picture, so the disc sits around the pointer.
    EXPECT_EQ(drag.hot_spot, QPoint(21, 21));

    const QImage& picture = drag.picture;
    ASSERT_EQ(picture.size(), QSize(42, 42));
    // The corners lie outside the disc. The point (21, 1) is on the centre line but above the
    // ring, so it shows the clear margin around the circle.
    for (const QPoint corner : {QPoint(0, 0), QPoint(41, 0), QPoint(0, 41), QPoint(41, 41), QPoint(21, 1)})
        EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // The middle shows the dragged colour with its own alpha, not an opaque version of it. One
    // step of difference is allowed for rounding.
    EXPECT_TRUE(near(picture.pixel(21, 21), premultiplied(HALF_RED), 1)) << std::hex << picture.pixel(21, 21);
    // The 2 px ring straddles the disc's edge at x = 4, 38 and y = 4, 38.
    const QRgb ring = premultiplied(QColor(0xF3, 0xF5, 0xF6));
    // A 2 px ring centred on 4 covers 3 to 5, and one centred on 38 covers 37 to 39, so pixels 4
    // and 37 lie on it. The tolerance of 8 leaves room for smoothing along the curve.
    for (const QPoint on_ring : {QPoint(21, 4), QPoint(21, 37), QPoint(4, 21), QPoint(37, 21)})
        EXPECT_TRUE(near(picture.pixel(on_ring), ring, 8)) << on_ring.x() << "," << on_ring.y();
}

// The generated part of a test name may hold only letters, digits and underscores, so each case
// name has to keep to that.
INSTANTIATE_TEST_SUITE_P(Writers, ColorDragPayloadTest, ::testing::ValuesIn(PAYLOAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorDragPayload, InvalidColourStartsNoDrag) {
    DragRecorder recorder;
    QWidget source;
    _begin_color_drag(&source, QColor(), recorder.runner());
    // The second entry point gets a valid text beside an invalid colour. The colour alone decides,
    // so no drag may start here either.
    start_color_drag(&source, QColor(), QStringLiteral("#80FF0000"), recorder.runner());
    EXPECT_TRUE(recorder.drags.empty());
}

// A canvas whose fills are only recorded.
class DropTarget : public RasterCanvas {
public:
    using RasterCanvas::RasterCanvas;
    std::vector<QColor> fills;
    // Only the colour is kept. Recording the request in place of carrying it out lets the test see
    // that a drop asks for a fill and with which colour.
    void _request_fill_commit(const QList<QPointF>&, double, const QColor& color) override { fills.push_back(color); }
};

class ColorDropRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { canvas.resize(640, 480); }
    // Runs after a failed assertion too, so a drag that was entered but not dropped does not leave
    // its state behind on the canvas.
    void TearDown() override {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&canvas, &leave);
    }

    // Drops the data on the canvas as the drag manager does: enter, then drop.
    bool drop(const QMimeData& mime) {
        const QPoint at(200, 150);
        // Both events point at the caller's mime data, which must therefore live until drop()
        // returns.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &enter);
        // A target that refuses the enter gets no drop, so the helper stops here and reports
        // false.
        if (!enter.isAccepted()) return false;
        QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    }

    ManualClock clock;
    RasterProject project{320, 240};
    // The canvas keeps a pointer to the project. Members are destroyed in reverse order, so
    // declaring the project first keeps it alive until the canvas has gone.
    DropTarget canvas{&project};
};

TEST_F(ColorDropRoundTrip, EachWrittenPayloadBecomesTheDrawingColour) {
    // One translucent and one opaque colour, because the payload must carry the alpha in both
    // cases: the second one travels as ff2f7fd3 behind the hash sign.
    const QColor colours[] = {HALF_RED, QColor(0x2F, 0x7F, 0xD3)};
    for (const PayloadCase& writer : PAYLOAD_CASES) {
        for (const QColor& colour : colours) {
            SCOPED_TRACE(writer.name);
            DragRecorder recorder;
            writer.drag(colour, recorder.runner());
            ASSERT_EQ(recorder.drags.size(), 1u);
            const QByteArray data = recorder.drags.front().data;
            // The second form has spaces, a tab and a line end around the same text. The canvas
            // must trim these and still reach the same colour.
            for (const QByteArray& sent : {data, QByteArray(" \t") + data + QByteArray("\n ")}) {
                // White differs from both test colours, and the list of fills is emptied, so a
                // result left by the previous pass cannot satisfy the checks.
                canvas.set_color(Qt::white);
                canvas.fills.clear();
                QMimeData mime;
                mime.setData(COLORDROP, sent);
                ASSERT_TRUE(drop(mime)) << sent.constData();
                // rgba() includes the alpha. Comparing rgb() would miss a drop that turned the
                // half-transparent red opaque.
                EXPECT_EQ(canvas.color().rgba(), colour.rgba()) << sent.constData();
                ASSERT_EQ(canvas.fills.size(), 1u);
                EXPECT_EQ(canvas.fills.front().rgba(), colour.rgba());
            }
        }
    }
}

TEST(ColorTexts, HexIsUpperCaseAlphaFirst) {
    // Alpha comes first, so half-transparent red is #80FF0000. An opaque colour still gets its FF,
    // and small values are padded to two digits.
    EXPECT_EQ(_color_hex(HALF_RED), QStringLiteral("#80FF0000"));
    EXPECT_EQ(_color_hex(QColor(0x2F, 0x7F, 0xD3)), QStringLiteral("#FF2F7FD3"));
    EXPECT_EQ(_color_hex(QColor(0, 0, 0, 0)), QStringLiteral("#00000000"));
    // The window's primary-colour text is the same text.
    EXPECT_EQ(argb_text(QColor(0x12, 0xAB, 0xCD, 0x80)), _color_hex(QColor(0x12, 0xAB, 0xCD, 0x80)));
}

struct NormalizeCase {
    const char* name;
    QStringList values;
    // The greatest number of colours to keep. Values below one are allowed as input, and the cases
    // show what they do.
    int limit;
    QStringList expected;
};

void PrintTo(const NormalizeCase& c, std::ostream* out) { *out << c.name; }

// Builds `count` different opaque colours by putting i into the red channel as two hex digits. For
// i = 10 the result is #FF0A0000. They are already in normal form, so only a limit can shorten the
// list.
QStringList reds(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("#FF%1%2").arg(i, 2, 16, QLatin1Char('0')).arg("0000").toUpper());
    return out;
}

// A value is parsed first and compared afterwards, so #ff0000, #FFFF0000 and red count as one
// colour. Unreadable values are skipped and use up no place. The limit takes effect only after a
// colour has been added, so 0 and -5 still admit one, and in the last case 24 of 30 are kept.
const NormalizeCase NORMALIZE_CASES[] = {
    {"one_colour_four_ways", {"#ff0000", "#FFFF0000", "red", "no colour at all"}, 32, {"#FFFF0000"}},
    {"limit_zero_admits_one", {"#00ff00", "#0000ff"}, 0, {"#FF00FF00"}},
    {"negative_limit_admits_one", {"bogus", "#0000ff", "#00ff00"}, -5, {"#FF0000FF"}},
    {"empty_input", {}, 32, {}},
    {"order_kept_alpha_kept",
     {"#800000ff", "white", "#80ff0000", "#800000FF"},
     32,
     {"#800000FF", "#FFFFFFFF", "#80FF0000"}},
    {"spaces_around_a_value", {" #80ff0000 ", "\tnavy"}, 32, {"#80FF0000", "#FF000080"}},
    {"stops_at_the_limit", reds(30), 24, reds(24)},
};

class NormalizedColorsTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizedColorsTest, ValidFirstOccurrencesUpToTheLimit) {
    const NormalizeCase& c = GetParam();
    // The result keeps the order of first appearance. A later duplicate neither moves a colour nor
    // takes up a place.
    EXPECT_EQ(_normalized_colors(c.values, c.limit), c.expected);
    // The colour wheel panel's list rule is the same rule.
    EXPECT_EQ(normalized_color_list(c.values, c.limit), c.expected);
    // The window's palette rule adds only that a limit below one keeps nothing.
    EXPECT_EQ(normalized_palette(c.values, c.limit), c.limit < 1 ? QStringList() : c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizedColorsTest, ::testing::ValuesIn(NORMALIZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The three buttons that start a colour drag, each built to carry HALF_RED.
struct ButtonKind {
    const char* name;
    // Gives each button its runner at creation, so every gesture test runs the same steps on all
    // three kinds through the common base class.
    std::function<std::unique_ptr<QAbstractButton>(const DragRunner&)> make;
    const char* text;
};

void PrintTo(const ButtonKind& c, std::ostream* out) { *out << c.name; }

const ButtonKind BUTTON_KINDS[] = {
    {"drag_color_button",
     [](const DragRunner& run) {
         auto button = std::make_unique<DragColorButton>(QStringLiteral("Primary"));
         button->set_color(HALF_RED);
         button->run_drag = run;
         return std::unique_ptr<QAbstractButton>(std::move(button));
     },
     "#80FF0000"},
    {"swatch_button",
     [](const DragRunner& run) {
         auto button = std::make_unique<SwatchButton>(HALF_RED, true);
         button->run_drag = run;
         return std::unique_ptr<QAbstractButton>(std::move(button));
     },
     "#80FF0000"},
    {"color_drop_button",
     [](const DragRunner& run) {
         auto button = std::make_unique<ColorDropButton>();
         button->set_drag_color(HALF_RED);
         button->run_drag = run;
         return std::unique_ptr<QAbstractButton>(std::move(button));
     },
     "#80ff0000"},
};

class ColorDragGestureTest : public ::testing::TestWithParam<ButtonKind> {
protected:
    // The button is made here and not in a constructor, because the recorder must exist before a
    // runner can point to it.
    void SetUp() override {
        button = GetParam().make(recorder.runner());
        // The swatch is fixed at 28 x 28; the others are given room.
        if (!qobject_cast<SwatchButton*>(button.get())) button->resize(120, 40);
    }

    // Declared first, so the distance is already 10 when the button is made and is put back only
    // after the button has gone.
    StartDragDistance distance{10};
    DragRecorder recorder;
    // Declared last and so destroyed first. The runner inside it points to the recorder above,
    // which must still be alive then.
    std::unique_ptr<QAbstractButton> button;
};

TEST_P(ColorDragGestureTest, ShortMoveClicksAndDragsNothing) {
    QSignalSpy clicked(button.get(), &QAbstractButton::clicked);
    // Manhattan length 9: one pixel short of the distance.
    left_drag(button.get(), QPoint(4, 4), QPoint(9, 8));
    // The move was 5 across and 4 down, 9 in all, so the press stays an ordinary press and its
    // release clicks.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(recorder.drags.empty());
    EXPECT_FALSE(button->isDown());
}

TEST_P(ColorDragGestureTest, MoveOfTheDistanceDragsOnceAndTheReleaseClicksNothing) {
    QSignalSpy clicked(button.get(), &QAbstractButton::clicked);
    send_mouse(button.get(), QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(button->isDown());
    // Manhattan length 10, the diagonal counting both ways.
    send_mouse(button.get(), QEvent::MouseMove, QPoint(10, 8), Qt::NoButton, Qt::LeftButton);
    // The move was 6 across and 4 down, exactly 10. Reaching the distance is enough to start the
    // drag; it need not be exceeded.
    ASSERT_EQ(recorder.drags.size(), 1u);
    EXPECT_EQ(recorder.drags.front().data, QByteArray(GetParam().text));
    // Further moves of the same press start no second drag.
    send_mouse(button.get(), QEvent::MouseMove, QPoint(20, 8), Qt::NoButton, Qt::LeftButton);
    // A pointer already past the distance would pass the same check on each further move, so the
    // button has to remember that this press has had its drag.
    EXPECT_EQ(recorder.drags.size(), 1u);

    // Built by hand and not through send_mouse, because the test needs to read the accepted flag
    // after delivery.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 8), QPointF(button->mapToGlobal(QPoint(10, 8))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Mouse events start out accepted. Clearing the flag first means that finding it set later can
    // only come from handling the event.
    release.setAccepted(false);
    QCoreApplication::sendEvent(button.get(), &release);
    EXPECT_TRUE(release.isAccepted());
    EXPECT_FALSE(button->isDown());
    // The button takes the release but must not treat it as a click, or each drag would also open
    // the editor or select the colour.
    EXPECT_EQ(clicked.count(), 0);

    // The next press and release is an ordinary click again.
    left_drag(button.get(), QPoint(4, 4), QPoint(5, 5));
    // The memory of the earlier drag must be cleared by the new press. If it stayed, this click
    // would be swallowed as well.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(recorder.drags.size(), 1u);
}

TEST_P(ColorDragGestureTest, OtherButtonsAndHoverDragNothing) {
    send_mouse(button.get(), QEvent::MouseButtonPress, QPoint(4, 4), Qt::RightButton, Qt::RightButton);
    // The move is 36 pixels in all, far beyond the distance, so only the button being held can be
    // the reason that no drag starts.
    send_mouse(button.get(), QEvent::MouseMove, QPoint(24, 20), Qt::NoButton, Qt::RightButton);
    send_mouse(button.get(), QEvent::MouseButtonRelease, QPoint(24, 20), Qt::RightButton, Qt::NoButton);
    // A hover move with nothing held, 20 pixels away from the earlier press at (4, 4). An old
    // press position must not count once the button is up.
    send_mouse(button.get(), QEvent::MouseMove, QPoint(4, 24), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(recorder.drags.empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ColorDragGestureTest, ::testing::ValuesIn(BUTTON_KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwatchButton, ClickSelectsItsColourWithAlpha) {
    SwatchButton swatch(HALF_RED);
    QSignalSpy selected(&swatch, &SwatchButton::color_selected);
    // A move of two pixels in all is short enough to remain a click at the usual start-drag
    // distance.
    left_drag(&swatch, QPoint(5, 5), QPoint(6, 6));
    ASSERT_EQ(selected.count(), 1);
    // The signal carries the whole colour. Comparing rgba() shows that the 0x80 alpha arrives,
    // although the swatch's background is drawn without it.
    EXPECT_EQ(selected.front().front().value<QColor>().rgba(), HALF_RED.rgba());
}

TEST(SwatchButton, LookAndTooltip) {
    SwatchButton plain(HALF_RED);
    EXPECT_EQ(plain.size(), QSize(28, 28));
    // Minimum and maximum equal the size, so no layout can stretch or squeeze a swatch.
    EXPECT_EQ(plain.minimumSize(), QSize(28, 28));
    EXPECT_EQ(plain.maximumSize(), QSize(28, 28));
    EXPECT_EQ(plain.toolTip(), QStringLiteral("#80FF0000"));
    // The background leaves the alpha out.
    EXPECT_TRUE(plain.styleSheet().contains(QStringLiteral("background:#ff0000;"))) << plain.styleSheet().toStdString();
    EXPECT_TRUE(plain.styleSheet().contains(QStringLiteral("border-radius:4px;")));
    EXPECT_TRUE(plain.styleSheet().contains(QStringLiteral("padding:0px;")));
    EXPECT_TRUE(plain.styleSheet().contains(QStringLiteral(":hover{border:2px solid #D7AA35;}")));

    SwatchButton removable(HALF_RED, true);
    // The hint about removal is a second line that appears only when the swatch was built as
    // removable.
    EXPECT_EQ(removable.toolTip(), QStringLiteral("#80FF0000\nRight-click to remove"));

    // The two rows stand on either side of the switch: up to a lightness of 117 the border is
    // white, and from 118 on it is dark, so it stays visible against the fill.
    const struct {
        int lightness;
        const char* border;
    } borders[] = {{117, "border:2px solid #FFFFFF;"}, {118, "border:2px solid #101010;"}};
    for (const auto& c : borders) {
        const QColor grey(c.lightness, c.lightness, c.lightness);
        // For a grey the lightness equals the channel value. This makes sure of that before the
        // border is judged by it.
        ASSERT_EQ(grey.lightness(), c.lightness);
        SwatchButton swatch(grey);
        EXPECT_TRUE(swatch.styleSheet().contains(QLatin1String(c.border))) << c.lightness;
    }
}

class SwatchMenu : public ::testing::Test {
protected:
    // Sends a right-click menu event; the runner answers with the entry named
    // `answer` (none when empty) and records the entries it was shown.
    bool right_click(SwatchButton& swatch, const QString& answer) {
        // Takes the place of the blocking menu. The answer is captured by value because the swatch
        // keeps the function after right_click() has returned.
        swatch.run_menu = [this, answer](QMenu& menu, const QPoint& global) -> QAction* {
            // Counted apart from the result, so a test can tell a menu that was cancelled from one
            // that was never shown.
            ++menus;
            shown_at = global;
            entries.clear();
            // Null means that nothing was chosen, which is also what QMenu::exec returns when a
            // menu is dismissed.
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                entries.append(action->text());
                if (action->text() == answer) chosen = action;
            }
            return chosen;
        };
        // The local point (5, 6) and the global point (305, 206) differ on purpose, so shown_at
        // reveals which of the two the menu was given.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 6), QPoint(305, 206));
        // Cleared before sending, so a true result shows that the swatch took the event itself.
        event.setAccepted(false);
        QCoreApplication::sendEvent(&swatch, &event);
        return event.isAccepted();
    }

    int menus = 0;
    QPoint shown_at;
    QStringList entries;
};

TEST_F(SwatchMenu, RemoveSendsTheColourTextAndCancelSendsNothing) {
    SwatchButton swatch(HALF_RED, true);
    QSignalSpy removed(&swatch, &SwatchButton::remove_requested);

    EXPECT_TRUE(right_click(swatch, QStringLiteral("Remove")));
    EXPECT_EQ(entries, QStringList{QStringLiteral("Remove")});
    EXPECT_EQ(shown_at, QPoint(305, 206));
    ASSERT_EQ(removed.count(), 1);
    // Removal is asked for by text, in the same upper-case form with alpha first that _color_hex
    // gives.
    EXPECT_EQ(removed.front().front().toString(), QStringLiteral("#80FF0000"));

    // Cancelling still uses up the event, since a menu was shown. Only the signal is held back, so
    // the count of removals stays at one.
    EXPECT_TRUE(right_click(swatch, QString()));
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(SwatchMenu, FixedSwatchLeavesTheEventToItsParent) {
    SwatchButton swatch(HALF_RED, false);
    QSignalSpy removed(&swatch, &SwatchButton::remove_requested);
    // A swatch that cannot be removed shows no menu and leaves the event unaccepted, so Qt can
    // pass it on to the parent widget.
    EXPECT_FALSE(right_click(swatch, QStringLiteral("Remove")));
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(removed.count(), 0);
}

TEST_F(SwatchMenu, RemoveReceiverMayDeleteTheSwatch) {
    // Allocated with new and no owner, because the receiver below deletes it. An object on the
    // stack would be destroyed twice.
    auto* swatch = new SwatchButton(HALF_RED, true);
    QString received;
    QObject::connect(swatch, &SwatchButton::remove_requested, [&received, swatch](const QString& text) {
        received = text;
        // The swatch goes while its own signal is still being delivered, as happens when a palette
        // rebuilds its buttons on removal. After emitting, the swatch may not touch its own
        // members again.
        delete swatch;
    });
    // After the event is sent, the helper reads only its own event and not the swatch, so it can
    // return normally once the swatch has been deleted.
    right_click(*swatch, QStringLiteral("Remove"));
    EXPECT_EQ(received, QStringLiteral("#80FF0000"));
}

TEST(DragColorButton, TooltipAndTheColourItKeeps) {
    DragRecorder recorder;
    StartDragDistance distance(10);
    DragColorButton button(QStringLiteral("Primary"));
    button.resize(120, 40);
    button.run_drag = recorder.runner();
    EXPECT_EQ(button.text(), QStringLiteral("Primary"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Click to edit. Drag onto the canvas to fill."));

    // Opaque black until set.
    left_drag(&button, QPoint(4, 4), QPoint(40, 4));
    button.setStyleSheet(QStringLiteral("background:#123456;"));
    button.set_color(HALF_RED);
    // An invalid colour is ignored and does not reset the button: the second drag still carries
    // #80FF0000.
    button.set_color(QColor());
    left_drag(&button, QPoint(4, 4), QPoint(40, 4));
    // Both drags must have happened before the entries are read. The first was made before any
    // colour was set, so it shows the opaque black start value.
    ASSERT_EQ(recorder.drags.size(), 2u);
    EXPECT_EQ(recorder.drags[0].data, QByteArray("#FF000000"));
    EXPECT_EQ(recorder.drags[1].data, QByteArray("#80FF0000"));
    // The owner's look stays.
    EXPECT_EQ(button.styleSheet(), QStringLiteral("background:#123456;"));
}

TEST(ColorDropButton, TextTooltipAndTheColourItKeeps) {
    ColorDropButton button;
    EXPECT_EQ(button.text(), QStringLiteral("Drawing Color"));
    EXPECT_EQ(button.toolTip(),
              QStringLiteral("Click to edit color. Drag this color onto the canvas to fill an enclosed region."));
    EXPECT_EQ(button.drag_color().rgba(), QColor(0, 0, 0).rgba());
    button.set_drag_color(HALF_RED);
    // The same rule as for DragColorButton: an invalid colour leaves the earlier one in place,
    // alpha included.
    button.set_drag_color(QColor());
    EXPECT_EQ(button.drag_color().rgba(), HALF_RED.rgba());
}

}  // namespace
}  // namespace ov

// The new-scene dialog built unshown: template choice, custom sizes, ratio
// texts, the colour button, the preview painting and the values it returns.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "core/constants.h"
#include "core/localization/localization.h"
#include "support/dialog_seam_fake.h"
#include "ui/project_dialog/new_project_dialog.h"

namespace {

using ov::NewProjectDialog;

// Finds the template by the name stored under PRESET_ROLE, because the visible item text is a
// different string with a line break. Changing the current row is what makes the dialog react. An
// unknown name records a failure and leaves the selection as it was, so the caller carries on with
// the old template.
void choose(NewProjectDialog& dialog, const QString& name) {
    for (int row = 0; row < dialog.preset->count(); ++row) {
        if (dialog.preset->item(row)->data(NewProjectDialog::PRESET_ROLE).toString() == name) {
            dialog.preset->setCurrentRow(row);
            return;
        }
    }
    ADD_FAILURE() << "no template " << name.toStdString();
}

// The pixel positions checked in the icon tests are measured in this 126 x 76 picture, whose
// middle is near 63, 38.
QImage icon_image(const QListWidgetItem* item) { return item->icon().pixmap(QSize(126, 76)).toImage(); }

// Paints the widget without showing it. The resize must come first because render draws the widget
// at its current size, and the black fill gives pixels the widget leaves unpainted a known value.
QImage grab(QWidget& widget, QSize size) {
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

class NewScene : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so queued answers and logged questions do not
    // leak from one test to the next. Within a test the seam is shared by all dialogs it creates.
    ov::test::FakeDialogSeam seam;
};

TEST_F(NewScene, OpensOnHdWithLockedSizes) {
    NewProjectDialog dialog(nullptr, &seam);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create New Scene"));
    EXPECT_EQ(dialog.minimumSize(), QSize(720, 520));
    // The opening size is not pinned to one value, only held between the minimum and 940 x 700.
    EXPECT_GE(dialog.width(), 720);
    EXPECT_LE(dialog.width(), 940);
    EXPECT_GE(dialog.height(), 520);
    EXPECT_LE(dialog.height(), 700);
    EXPECT_EQ(dialog.current_preset(), QStringLiteral("HD 1280 x 720"));
    EXPECT_EQ(dialog.template_name->text(), QStringLiteral("HD 1280 x 720"));
    // The size boxes are locked for a fixed template; they still carry its numbers, which is where
    // the checks below read them.
    EXPECT_FALSE(dialog.width_value->isEnabled());
    EXPECT_FALSE(dialog.height_value->isEnabled());
    EXPECT_EQ(dialog.width_value->value(), 1280);
    EXPECT_EQ(dialog.height_value->value(), 720);
    EXPECT_EQ(dialog.ratio_label->text(), QStringLiteral("16:9 · Landscape"));
    EXPECT_EQ(ov::combo_source_text(dialog.fps), QStringLiteral("24"));
    EXPECT_EQ(dialog.frames->value(), 120);
    EXPECT_EQ(dialog.frames->maximum(), ov::MAX_TIMELINE_LENGTH);
    EXPECT_EQ(dialog.width_value->maximum(), ov::MAX_CANVAS_DIMENSION);
    EXPECT_EQ(dialog.width_value->minimum(), 64);
    EXPECT_EQ(dialog.color_button->text(), QStringLiteral("#FFFFFF"));
    EXPECT_FALSE(dialog.transparent->isChecked());
    EXPECT_EQ(dialog.preview->canvas_width(), 1280);
    EXPECT_EQ(dialog.preview->canvas_height(), 720);
    EXPECT_EQ(dialog.preset->objectName(), QStringLiteral("canvasTemplateGallery"));

    // The initialiser goes by position: width, height, frames per second, frame count, colour,
    // transparency.
    const ov::NewProjectValues expected{1280, 720, 24, 120, QStringLiteral("#FFFFFF"), false};
    EXPECT_EQ(dialog.values(), expected);
}

TEST_F(NewScene, GalleryItemsFollowTheTemplateTable) {
    NewProjectDialog dialog(nullptr, &seam);
    // This has to stop the test on a mismatch, since the loop below dereferences items up to index
    // 11 and a missing row would give a null pointer.
    ASSERT_EQ(dialog.preset->count(), int(ov::PROJECT_PRESETS.size()));
    struct Row {
        int index;
        const char* text;
        const char* tooltip;
    };
    const Row rows[] = {
        {0, "Half HD\n960 × 540", "Lightweight animation and fast previews"},
        {1, "HD\n1280 × 720", "Standard HD animation"},
        {7, "Story / Reels\n1080 × 1920", "Vertical stories and reels"},
        {10, "Mobile Landscape\n1920 × 1080", "Landscape mobile and presentation"},
        {11, "Custom Size\nSet width × height", "Enter any supported canvas size"},
    };
    for (const Row& row : rows) {
        const QListWidgetItem* item = dialog.preset->item(row.index);
        SCOPED_TRACE(row.text);
        EXPECT_EQ(item->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(item->toolTip(), QString::fromUtf8(row.tooltip));
        // Gallery rows and PROJECT_PRESETS share their index, and the stored role data is the
        // table's label. Reordering one without the other breaks this link, and with it the
        // selection by name.
        EXPECT_EQ(item->data(NewProjectDialog::PRESET_ROLE).toString(),
                  QString::fromLatin1(ov::PROJECT_PRESETS[row.index].label));
        EXPECT_EQ(item->textAlignment(), int(Qt::AlignHCenter | Qt::AlignTop));
    }
}

TEST_F(NewScene, TemplateChoiceSetsSizesAndRatio) {
    struct Case {
        const char* name;
        int width;
        int height;
        const char* ratio;
    };
    const Case cases[] = {
        {"Instagram Portrait 1080 x 1350", 1080, 1350, "4:5 · Portrait"},
        {"Instagram Square 1080 x 1080", 1080, 1080, "1:1 · Square"},
        {"4K UHD 3840 x 2160", 3840, 2160, "16:9 · Landscape"},
        {"Instagram Story / Reels 1080 x 1920", 1080, 1920, "9:16 · Portrait"},
        {"Half HD 960 x 540", 960, 540, "16:9 · Landscape"},
    };
    // One dialog serves all cases, so each choice has to replace what the previous one left
    // behind. Ratios are reduced by the common divisor: 1080 x 1350 divided by 270 gives 4:5.
    NewProjectDialog dialog(nullptr, &seam);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(dialog, QString::fromLatin1(c.name));
        EXPECT_EQ(dialog.width_value->value(), c.width);
        EXPECT_EQ(dialog.height_value->value(), c.height);
        EXPECT_FALSE(dialog.width_value->isEnabled());
        EXPECT_EQ(dialog.ratio_label->text(), QString::fromUtf8(c.ratio));
        EXPECT_EQ(dialog.template_name->text(), QString::fromLatin1(c.name));
        EXPECT_EQ(dialog.preview->canvas_width(), c.width);
        EXPECT_EQ(dialog.preview->canvas_height(), c.height);
    }
}

TEST_F(NewScene, CustomSizesRedrawTheCustomIcon) {
    NewProjectDialog dialog(nullptr, &seam);
    choose(dialog, QStringLiteral("Instagram Portrait 1080 x 1350"));
    choose(dialog, QStringLiteral("Custom"));
    EXPECT_TRUE(dialog.width_value->isEnabled());
    EXPECT_TRUE(dialog.height_value->isEnabled());
    // Switching to the custom template unlocks the boxes but keeps the numbers of the template
    // chosen before, here the portrait one.
    EXPECT_EQ(dialog.width_value->value(), 1080);
    EXPECT_EQ(dialog.height_value->value(), 1350);

    // The item is fetched while the custom row is current and stays the same object during the
    // edits; only its icon is replaced, so it can be read again after each change.
    QListWidgetItem* custom = dialog.preset->currentItem();
    dialog.width_value->setValue(2000);
    dialog.height_value->setValue(1000);
    // A 2:1 canvas fills the icon's area from side to side.
    const QColor custom_fill(0xDC, 0xE7, 0xFF);
    EXPECT_EQ(icon_image(custom).pixelColor(14, 38), custom_fill);

    dialog.width_value->setValue(1000);
    // The height is already 1000, so this call changes nothing and the spin box emits no signal.
    // The change of width alone has to bring the ratio text and the icon up to date.
    dialog.height_value->setValue(1000);
    EXPECT_EQ(dialog.ratio_label->text(), QStringLiteral("1:1 · Square"));
    const QImage square = icon_image(custom);
    EXPECT_EQ(square.pixelColor(14, 38), QColor(0x24, 0x29, 0x33)) << "left of a square is background";
    // This point lies inside the square but clear of the plus sign, which covers the middle of the
    // icon.
    EXPECT_EQ(square.pixelColor(50, 20), custom_fill);
    EXPECT_EQ(square.pixelColor(63, 37), QColor(0x3E, 0x6D, 0xB3)) << "the plus sign";
    EXPECT_EQ(dialog.preview->canvas_width(), 1000);

    // Leaving the custom template overwrites the typed sizes and locks the boxes again.
    choose(dialog, QStringLiteral("Full HD 1920 x 1080"));
    EXPECT_EQ(dialog.width_value->value(), 1920);
    EXPECT_EQ(dialog.height_value->value(), 1080);
    EXPECT_FALSE(dialog.width_value->isEnabled());
    EXPECT_EQ(dialog.ratio_label->text(), QStringLiteral("16:9 · Landscape"));
}

TEST_F(NewScene, ColourButtonTextContrast) {
    struct Case {
        QColor chosen;
        const char* text;
        QColor text_color;
    };
    // For greys the text colour flips between 0x7F, which still gets white text, and 0x80, which
    // gets the dark one. The last row is a real colour and also shows that the hex text is upper
    // case.
    const Case cases[] = {
        {QColor(0x20, 0x20, 0x20), "#202020", QColor(0xFF, 0xFF, 0xFF)},
        {QColor(0xFF, 0xFF, 0xFF), "#FFFFFF", QColor(0x11, 0x11, 0x11)},
        {QColor(0x7F, 0x7F, 0x7F), "#7F7F7F", QColor(0xFF, 0xFF, 0xFF)},
        {QColor(0x80, 0x80, 0x80), "#808080", QColor(0x11, 0x11, 0x11)},
        {QColor(0x3e, 0x6d, 0xb3), "#3E6DB3", QColor(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NewProjectDialog dialog(nullptr, &seam);
        // The answer must be queued before the click, because the click asks the seam for a colour
        // at once.
        seam.colors.push_back(c.chosen);
        dialog.color_button->click();
        EXPECT_EQ(dialog.color_button->text(), QString::fromLatin1(c.text));
        // A widget that was never shown may not be polished yet, and a style sheet reaches the
        // palette only during polishing, so the palette checks need this call.
        dialog.color_button->ensurePolished();
        EXPECT_EQ(dialog.color_button->palette().color(QPalette::ButtonText), c.text_color);
        EXPECT_EQ(dialog.color_button->palette().color(QPalette::Button), c.chosen);
        EXPECT_EQ(dialog.values().color, QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.preview->canvas_color(), c.chosen);
    }
    const auto asked = seam.of_kind(QStringLiteral("color"));
    // The seam outlives the dialogs of the loop and has logged one question for each case. The
    // first came from a fresh dialog, hence the white initial colour.
    ASSERT_EQ(asked.size(), std::size(cases));
    EXPECT_EQ(asked[0].title, QStringLiteral("Canvas Background Color"));
    EXPECT_EQ(asked[0].initial_color, QColor(0xFF, 0xFF, 0xFF));
}

TEST_F(NewScene, CancelledColourChangesNothing) {
    NewProjectDialog dialog(nullptr, &seam);
    seam.colors.push_back(QColor(0x20, 0x20, 0x20));
    dialog._choose_color();
    // An invalid QColor is how a cancelled colour choice is reported. The first choice was not the
    // default white, so a reset to the default would be noticed as well.
    seam.colors.push_back(QColor());
    dialog._choose_color();
    EXPECT_EQ(dialog.values().color, QStringLiteral("#202020"));
    EXPECT_EQ(dialog.color_button->text(), QStringLiteral("#202020"));
    EXPECT_EQ(seam.of_kind(QStringLiteral("color")).back().initial_color, QColor(0x20, 0x20, 0x20));
}

TEST_F(NewScene, TransparentBackgroundKeepsTheColour) {
    NewProjectDialog dialog(nullptr, &seam);
    seam.colors.push_back(QColor(0x12, 0x34, 0x56));
    dialog._choose_color();
    dialog.transparent->setChecked(true);
    EXPECT_TRUE(dialog.preview->transparent());
    // Transparency and colour are independent values: ticking the box hides the colour in the
    // preview but the chosen one is still returned.
    const ov::NewProjectValues values = dialog.values();
    EXPECT_TRUE(values.transparent);
    EXPECT_EQ(values.color, QStringLiteral("#123456"));
}

TEST_F(NewScene, GetValuesRunsThroughTheSeam) {
    // Runs where the modal loop would be and plays the user. A failed assertion in here only
    // leaves the lambda, not the test.
    seam.on_exec = [](QDialog* shown) {
        auto* dialog = qobject_cast<NewProjectDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        choose(*dialog, QStringLiteral("Custom"));
        dialog->width_value->setValue(1000);
        dialog->height_value->setValue(4096);
        ov::set_combo_source_text(dialog->fps, QStringLiteral("240"));
        dialog->frames->setValue(ov::MAX_TIMELINE_LENGTH);
    };
    seam.exec_results.push_back(QDialog::Accepted);
    const std::optional<ov::NewProjectValues> values = NewProjectDialog::get_values(nullptr, &seam);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->width, 1000);
    EXPECT_EQ(values->height, 4096);
    EXPECT_EQ(values->fps, 240);
    EXPECT_EQ(values->frames, 1000000);
    // Frame counts start at 1 and may reach 1000000, but the last frame is held at 999999, so only
    // the largest count loses one.
    EXPECT_EQ(values->last_frame(), 999999);
    ASSERT_EQ(seam.of_kind(QStringLiteral("exec")).size(), 1u);
    EXPECT_EQ(seam.of_kind(QStringLiteral("exec"))[0].title, QStringLiteral("Create New Scene"));

    // Without clearing the hook the second run would edit its dialog too. A rejected dialog
    // returns an empty optional instead of default values.
    seam.on_exec = nullptr;
    seam.exec_results.push_back(QDialog::Rejected);
    EXPECT_FALSE(NewProjectDialog::get_values(nullptr, &seam));
}

TEST(NewSceneValues, LastFrameStaysOnTheTimeline) {
    const std::pair<int, int> cases[] = {{1, 1}, {120, 120}, {999999, 999999}, {1000000, 999999}};
    for (const auto& [frames, last] : cases) {
        ov::NewProjectValues values;
        values.frames = frames;
        EXPECT_EQ(values.last_frame(), last) << frames;
    }
}

TEST(CanvasPreview, PaintsCanvasShadowAndCheckerboard) {
    ov::CanvasPreviewWidget preview;
    EXPECT_EQ(preview.minimumSize(), QSize(280, 195));
    // Sizes below 1 are raised to 1, so neither 0 nor a negative side is kept.
    preview.set_canvas(0, -3, QColor(0x20, 0x80, 0x40), false);
    EXPECT_EQ(preview.canvas_width(), 1);
    EXPECT_EQ(preview.canvas_height(), 1);

    const QSize size(600, 300);
    preview.set_canvas(1600, 900, QColor(0x20, 0x80, 0x40), false);
    // At the full width of 544 the canvas would be 306 high, more than the 214 available, so the
    // height decides and the width becomes about 380.4. The canvas is centred in the inset area,
    // not in the widget: the middle is 24 + 107 = 131 rather than 150.
    const QRectF canvas = preview.canvas_rect(size);
    // Area 544 x 214 inset 28/24/28/62: a 16:9 canvas is limited by the height.
    EXPECT_NEAR(canvas.height(), 214.0, 1e-9);
    EXPECT_NEAR(canvas.width(), 214.0 * 16 / 9, 1e-9);
    EXPECT_NEAR(canvas.center().x(), 300.0, 1e-9);
    EXPECT_NEAR(canvas.center().y(), 24.0 + 107.0, 1e-9);

    QImage solid = grab(preview, size);
    EXPECT_EQ(solid.pixelColor(canvas.center().toPoint()), QColor(0x20, 0x80, 0x40));
    EXPECT_EQ(solid.pixelColor(4, 4), QColor(0x17, 0x1A, 0x20));
    // The shadow shows right of the canvas and darkens the background.
    const QColor shadow = solid.pixelColor(int(canvas.right()) + 3, int(canvas.center().y()));
    EXPECT_LT(shadow.red(), 0x17);

    preview.set_canvas(1600, 900, QColor(0x20, 0x80, 0x40), true);
    QImage checker = grab(preview, size);
    // Six pixels in from the corner is the middle of the first 12 pixel square, away from its
    // edges. One square to the right the shade changes, and one further down it changes back.
    const QPoint first = (canvas.topLeft() + QPointF(6.0, 6.0)).toPoint();
    EXPECT_EQ(checker.pixelColor(first), QColor(222, 222, 222));
    EXPECT_EQ(checker.pixelColor(first + QPoint(12, 0)), QColor(176, 176, 176));
    EXPECT_EQ(checker.pixelColor(first + QPoint(12, 12)), QColor(222, 222, 222));
}

}  // namespace

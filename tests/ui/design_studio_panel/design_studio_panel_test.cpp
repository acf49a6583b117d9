// The design studio panel: its template list filters and requests, the
// payloads of its buttons, the colour buttons and the palette preview.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "core/design_studio/design_presets.h"
#include "core/localization/localization.h"
#include "ui/design_studio_panel/design_studio_panel.h"

namespace ov {
namespace {

// Reads the ids stored with the rows, since the visible text holds only name and category. The
// result is in row order.
QStringList listed_ids(const DesignStudioPanel& panel) {
    QStringList out;
    for (int row = 0; row < panel.template_list->count(); ++row) {
        out << panel.template_list->item(row)->data(Qt::UserRole).toString();
    }
    return out;
}

// Walks the template table in its own order, so comparing the result with listed_ids checks the
// order of the rows as well as their selection.
QStringList ids_where(const std::function<bool(const DesignTemplate&)>& keep) {
    QStringList out;
    for (const auto& [id, entry] : DESIGN_TEMPLATES) {
        if (keep(entry)) out << id;
    }
    return out;
}

// Searches all descendants for an exact label and takes the first match. A missing label is
// recorded as a test failure before null is returned.
QPushButton* button(QWidget& panel, const QString& text) {
    for (QPushButton* b : panel.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

class DesignStudioPanelTest : public ::testing::Test {
protected:
    // Declared before the panel so that the panel is destroyed first and leaves its parent's child
    // list. In the other order the parent would delete a child that is not on the heap.
    QWidget parent;
    DesignStudioPanel panel{&parent};
};

TEST_F(DesignStudioPanelTest, ListsEveryTemplateAndFiltersByCategoryAndSearch) {
    const QStringList all = ids_where([](const DesignTemplate&) { return true; });
    EXPECT_EQ(listed_ids(panel), all);
    // A filled list has a current row from the start, so the description and the create button
    // work without a click.
    EXPECT_EQ(panel.template_list->currentRow(), 0);
    const DesignTemplate& first = DESIGN_TEMPLATES.begin()->second;
    // The bracket shows "Motion" for a motion template whatever its category, and the category for
    // the rest.
    EXPECT_EQ(panel.template_list->item(0)->text(),
              QStringLiteral("%1  [%2]").arg(first.name, first.motion ? QStringLiteral("Motion") : first.category));
    EXPECT_EQ(panel.template_list->item(0)->toolTip(), first.description);
    const CanvasPreset& size = *CANVAS_PRESETS.find(first.preset);
    // The first arg call fills %1 and %2 together, so a percent sign in a description cannot be
    // taken for a place marker. The canvas size comes from the preset that the template names, not
    // from the template itself.
    EXPECT_EQ(panel.template_description->text(),
              QStringLiteral("%1\n%2, %3 x %4")
                  .arg(first.description,
                       first.motion ? QStringLiteral("Motion template") : QStringLiteral("Static design template"))
                  .arg(size.width)
                  .arg(size.height));

    // The current template stays current across a refill that keeps it.
    panel.template_list->setCurrentRow(1);
    // Taken while the full list is shown. After filtering, row 1 may be another template, so the
    // test follows the id and not the row.
    const QString second = listed_ids(panel).at(1);
    panel.template_category->setCurrentText(DESIGN_TEMPLATES.find(second)->category);
    EXPECT_EQ(listed_ids(panel), ids_where([&](const DesignTemplate& t) {
                  return t.category == DESIGN_TEMPLATES.find(second)->category;
              }));
    EXPECT_EQ(panel.template_list->currentItem()->data(Qt::UserRole).toString(), second);

    // Search by any case, in the name, description or category; empty lists all.
    panel.template_category->setCurrentText(QStringLiteral("All"));
    // The surrounding spaces have to be trimmed and the case ignored, so this finds the same rows
    // as "cinematic".
    panel.template_search->setText(QStringLiteral("  cINEMATIC "));
    EXPECT_EQ(listed_ids(panel), ids_where([](const DesignTemplate& t) {
                  return QStringLiteral("%1 %2 %3")
                      .arg(t.name, t.description, t.category)
                      .contains(QStringLiteral("cinematic"), Qt::CaseInsensitive);
              }));
    // Comparing two lists would also pass if both were empty; a known id shows that the search
    // finds something.
    EXPECT_TRUE(listed_ids(panel).contains(QStringLiteral("film_poster")));
    // Category text is searched too, so a template in the "Motion" category matches even if its
    // name and description lack the word.
    panel.template_search->setText(QStringLiteral("MOTION"));
    EXPECT_EQ(listed_ids(panel), ids_where([](const DesignTemplate& t) {
                  return QStringLiteral("%1 %2 %3")
                      .arg(t.name, t.description, t.category)
                      .contains(QStringLiteral("motion"), Qt::CaseInsensitive);
              }));
    panel.template_search->clear();
    EXPECT_EQ(listed_ids(panel), all);
}

TEST_F(DesignStudioPanelTest, CategoriesFilterUnderAnotherLanguage) {
    // The entries shown in another language keep their English source.
    for (int row = 0; row < panel.template_category->count(); ++row) {
        // Read before the text is changed, because the plain English word is what the filter needs
        // later.
        const QString source = panel.template_category->itemText(row);
        panel.template_category->setItemData(row, source, ROLE_SOURCE_TEXT);
        // The wrapped text equals no category, for example "<Motion>" against "Motion", so
        // filtering by the visible text would find nothing.
        panel.template_category->setItemText(row, QStringLiteral("<%1>").arg(source));
    }
    panel.template_category->setCurrentIndex(4);  // "Motion"
    EXPECT_EQ(listed_ids(panel), ids_where([](const DesignTemplate& t) { return t.category == "Motion"; }));
    // Keeps the comparison above from passing on two empty lists.
    EXPECT_FALSE(listed_ids(panel).isEmpty());
    // Row 0 must still list everything, although its visible text is now wrapped as well.
    panel.template_category->setCurrentIndex(0);
    EXPECT_EQ(listed_ids(panel).size(), static_cast<qsizetype>(DESIGN_TEMPLATES.size()));
}

TEST_F(DesignStudioPanelTest, TemplateRequestsComeFromTheCurrentRowOnly) {
    QSignalSpy requested(&panel, &DesignStudioPanel::template_requested);
    // Nothing has been selected by hand, so the request carries the id of the row that is current
    // by default.
    button(panel, QStringLiteral("Create Selected Template"))->click();
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0][0].toString(), listed_ids(panel).at(0));

    // The list needs a real size and a visible tab before item rectangles and mouse positions mean
    // anything.
    parent.resize(390, 760);
    panel.resize(390, 760);
    parent.show();
    panel.tabs->setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QRect row = panel.template_list->visualItemRect(panel.template_list->item(2));
    // A double-click arrives as a press and release followed by a second
    // press that reports the double-click.
    QTest::mouseClick(panel.template_list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(panel.template_list->viewport(), Qt::LeftButton, {}, row.center());
    // One request from the button and one from the double-click. The single click before it only
    // selects, or the count would be 3.
    ASSERT_EQ(requested.size(), 2);
    EXPECT_EQ(requested[1][0].toString(), listed_ids(panel).at(2));

    // No match: nothing to request, and the description says so.
    panel.template_search->setText(QStringLiteral("no template is called this"));
    EXPECT_EQ(panel.template_list->count(), 0);
    EXPECT_EQ(panel.template_description->text(), QStringLiteral("No matching templates"));
    button(panel, QStringLiteral("Create Selected Template"))->click();
    // With no rows the click lands on the bare viewport. The count stays at 2, so neither the
    // button nor a double-click sends an empty id.
    QTest::mouseClick(panel.template_list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(panel.template_list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(requested.size(), 2);
}

TEST_F(DesignStudioPanelTest, ButtonsSendIdsAndColourNames) {
    // Each spy is attached before the first click and keeps its emissions in order, so at(0) is
    // the first request of its kind and at(1) the second.
    QSignalSpy blank(&panel, &DesignStudioPanel::blank_design_requested);
    QSignalSpy background(&panel, &DesignStudioPanel::background_requested);
    QSignalSpy element(&panel, &DesignStudioPanel::element_requested);
    QSignalSpy style(&panel, &DesignStudioPanel::text_style_requested);
    QSignalSpy motion(&panel, &DesignStudioPanel::motion_requested);
    QSignalSpy text_color(&panel, &DesignStudioPanel::text_color_requested);
    QSignalSpy align(&panel, &DesignStudioPanel::align_requested);
    QSignalSpy distribute(&panel, &DesignStudioPanel::distribute_requested);
    QSignalSpy palette(&panel, &DesignStudioPanel::palette_requested);
    QSignalSpy save(&panel, &DesignStudioPanel::save_template_requested);
    QSignalSpy open(&panel, &DesignStudioPanel::open_template_requested);

    panel.canvas_preset->setCurrentIndex(3);
    EXPECT_EQ(panel.canvas_preset->itemText(0), QStringLiteral("Instagram Square  (1080 x 1080)"));
    button(panel, QStringLiteral("Create Blank Design"))->click();
    // The request carries the id behind the chosen entry, while the entry's text is a readable
    // label with the size.
    EXPECT_EQ(blank.at(0).at(0).toString(), QStringLiteral("youtube_thumbnail"));

    panel.background_style->setCurrentIndex(1);
    button(panel, QStringLiteral("Apply Background"))->click();
    // Style id first, then the primary and secondary colours, which still have their initial
    // values here.
    EXPECT_EQ(background.at(0), QVariantList({"linear", "#E83E6C", "#2B2D42"}));
    panel.graphic_element->setCurrentIndex(1);
    // Qt reads eight digits as alpha, red, green, blue. Dropping the alpha 80 leaves A0B0C0, which
    // is sent in upper case.
    panel.secondary_color->set_color(QStringLiteral("#80a0b0c0"));
    button(panel, QStringLiteral("Add Graphic Element"))->click();
    EXPECT_EQ(element.at(0), QVariantList({"circle", "#E83E6C", "#A0B0C0"}));

    // The override colour only while its box is checked.
    panel.text_override->setText(QStringLiteral("  Big News \n"));
    // Stands in for the colour chooser, so the click below opens no dialog that would wait for a
    // user.
    panel.color_dialog = [](const QString&, const QColor&) { return QColor(QStringLiteral("#abcdef")); };
    EXPECT_FALSE(panel.poster_text_color->isEnabled());
    // Has to come before the click on the colour button, since a disabled button ignores clicks.
    panel.override_text_color->setChecked(true);
    EXPECT_TRUE(panel.poster_text_color->isEnabled());
    panel.poster_text_color->click();
    button(panel, QStringLiteral("Add Styled Text"))->click();
    // The text is trimmed at both ends, including the line break, and the space inside it stays.
    EXPECT_EQ(style.at(0), QVariantList({"hero_bold", "Big News", "#ABCDEF"}));
    panel.override_text_color->setChecked(false);
    EXPECT_FALSE(panel.poster_text_color->isEnabled());
    button(panel, QStringLiteral("Add Styled Text"))->click();
    // An empty string means no override. The colour chosen earlier must not leak into the request
    // once the box is unchecked.
    EXPECT_EQ(style.at(1), QVariantList({"hero_bold", "Big News", ""}));

    panel.motion_target->setCurrentIndex(2);
    panel.motion_preset->setCurrentIndex(1);
    panel.motion_duration->setValue(48);
    panel.motion_stagger->setValue(0);
    button(panel, QStringLiteral("Apply Motion Preset"))->click();
    // The preset id comes before the target, although the target was set first here. A stagger of
    // 0 is a valid value and is passed on as it is.
    EXPECT_EQ(motion.at(0), QVariantList({"fade_out", "camera", 48, 0}));
    EXPECT_EQ(panel.motion_duration->maximum(), 1000);
    EXPECT_EQ(panel.motion_stagger->maximum(), 120);

    panel.motion_text_target->setCurrentIndex(2);
    panel.motion_text_color->set_color(QStringLiteral("#ff102030"));
    button(panel, QStringLiteral("Apply Text Color to Target"))->click();
    // Full opacity is dropped like any other alpha, so ff102030 becomes #102030.
    EXPECT_EQ(text_color.at(0), QVariantList({"all", "#102030"}));

    for (const char* label : {"Left", "Center", "Right", "Top", "Middle", "Bottom"}) {
        button(panel, QString::fromLatin1(label))->click();
    }
    // Collected across all clicks, so this checks that each button sends its own mode and exactly
    // once.
    QStringList modes;
    for (const QVariantList& args : align) modes << args.at(0).toString();
    EXPECT_EQ(modes, QStringList({"left", "center", "right", "top", "middle", "bottom"}));
    button(panel, QStringLiteral("Distribute Horizontal"))->click();
    button(panel, QStringLiteral("Distribute Vertical"))->click();
    EXPECT_EQ(distribute.at(0).at(0).toString(), QStringLiteral("horizontal"));
    EXPECT_EQ(distribute.at(1).at(0).toString(), QStringLiteral("vertical"));

    panel.brand_palette->setCurrentIndex(4);
    button(panel, QStringLiteral("Apply Palette to Project"))->click();
    EXPECT_EQ(palette.at(0).at(0).toString(), QStringLiteral("ocean"));
    button(panel, QStringLiteral("Save Current Design as Template"))->click();
    button(panel, QStringLiteral("Open Graphic Template"))->click();
    // These two requests are checked only for being sent once.
    EXPECT_EQ(save.size(), 1);
    EXPECT_EQ(open.size(), 1);
}

TEST(ColorButton, ShowsChoosesAndDropsAlpha) {
    // Given in lower case on purpose: the name is stored and shown in upper case.
    ColorButton b(QStringLiteral("#e83e6c"), QStringLiteral("Primary"));
    QSignalSpy changed(&b, &ColorButton::color_changed);
    EXPECT_EQ(b.color_name(), QStringLiteral("#E83E6C"));
    EXPECT_EQ(b.text(), QStringLiteral("Primary: #E83E6C"));
    EXPECT_GE(b.minimumHeight(), 30);

    // set_color shows without alpha and emits nothing; invalid names are ignored.
    b.set_color(QStringLiteral("#80FF8800"));
    EXPECT_EQ(b.color_name(), QStringLiteral("#FF8800"));
    // The alpha 80 in the input is replaced by full opacity, not only left out of the name.
    EXPECT_EQ(b.color().alpha(), 255);
    b.set_color(QStringLiteral("not a colour"));
    EXPECT_EQ(b.color_name(), QStringLiteral("#FF8800"));
    // Changes made by code stay silent, so a caller that sets the colour gets no signal back. Only
    // a choice through the dialog reports.
    EXPECT_TRUE(changed.isEmpty());

    // The chooser is seeded and titled; a cancel changes nothing.
    QString title;
    QColor seed;
    // Returns an invalid colour, which is how a cancelled chooser reports. It also captures what
    // the button passes in.
    b.color_dialog = [&](const QString& t, const QColor& initial) {
        title = t;
        seed = initial;
        return QColor();
    };
    b.click();
    EXPECT_EQ(title, QStringLiteral("Primary"));
    // The seed is the colour now shown, not the one given at construction.
    EXPECT_EQ(seed, QColor(QStringLiteral("#FF8800")));
    EXPECT_TRUE(changed.isEmpty());
    b.color_dialog = [](const QString&, const QColor&) { return QColor(QStringLiteral("#40abcdef")); };
    b.click();
    ASSERT_EQ(changed.size(), 1);
    // The chosen colour passes through the same clean-up as set_color: the alpha 40 is dropped and
    // the name is in upper case.
    EXPECT_EQ(changed[0][0].toString(), QStringLiteral("#ABCDEF"));

    // Text colour by lightness: dark text only above 0.62.
    const struct {
        const char* color;
        const char* text;
    } cases[] = {{"#9E9E9E", "#FFFFFF"}, {"#9F9F9F", "#111111"}, {"#FFFFFF", "#111111"}, {"#2B2D42", "#FFFFFF"}};
    // The two greys sit on either side of the limit: 158 / 255 = 0.6196 keeps white text, 159 /
    // 255 = 0.6235 switches to dark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        b.set_color(QString::fromLatin1(c.color));
        EXPECT_EQ(b.styleSheet(), QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #69727D; "
                                                 "border-radius: 4px; padding: 4px 8px; }")
                                      .arg(QString::fromLatin1(c.color), QString::fromLatin1(c.text)));
    }
}

TEST_F(DesignStudioPanelTest, PalettePreviewShowsTheChosenPalette) {
    // Queries the preview anew on each call, since frames found for one palette need not exist
    // after the next choice. It collects every QFrame below the preview, including subclasses, so
    // the preview may hold nothing but swatches.
    const auto swatches = [&] { return panel.palette_preview->findChildren<QFrame*>(); };
    // Two palettes in turn, to catch swatches left over from the first one.
    for (int row : {0, 5}) {
        panel.brand_palette->setCurrentIndex(row);
        const QStringList colors = BRAND_PALETTES.find(panel.brand_palette->currentData().toString())->colors;
        const auto frames = swatches();
        // Also a guard for the loop, which indexes both lists. Old swatches must be gone as soon
        // as the palette changes, because no events are processed in between.
        ASSERT_EQ(frames.size(), colors.size());
        for (int i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i]->toolTip(), colors[i]);
            EXPECT_EQ(frames[i]->minimumSize(), QSize(34, 34));
            EXPECT_EQ(frames[i]->styleSheet(),
                      QStringLiteral("QFrame { background: %1; border: 1px solid #68717C; border-radius: 4px; }")
                          .arg(colors[i]));
        }
    }
}

}  // namespace
}  // namespace ov

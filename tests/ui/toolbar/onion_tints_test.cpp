// The tint combos of both onion-skin panels follow one set of rules: the
// floating GhostingPanel and the Tools tab's onion group run the same table.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <functional>
#include <memory>

#include "ui/toolbar/ghosting_panel.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {
namespace {

// Runs the same tint checks against two different panels by hiding each behind a TintPanel
// adapter. The parameter table supplies a factory, the fixture builds one adapter per test, and
// the tests then set colours, pick rows or answer the colour dialog through it. Results are read
// from the combo rows and from the adapter's signal spy, which keeps counting across a whole test.
// This item role holds the text that marks a combo row as the custom colour.
constexpr int CUSTOM_MARK_ROLE = Qt::UserRole + 1;

// What a test needs of either panel: its two combos, the colour setter, the
// dialog hook and the emissions of the nine values (tints at 4 and 5).
class TintPanel {
public:
    virtual ~TintPanel() = default;
    virtual QComboBox* combo(bool previous) const = 0;
    virtual void set_colors(const QString& previous, const QString& next) = 0;
    virtual void set_dialog(GhostColorDialog dialog) = 0;
    QSignalSpy& sent() { return *_spy; }

protected:
    // Empty until the derived constructor fills it, since the spy needs a panel that already
    // exists. On destruction the panel goes first, and Qt drops the connection with it.
    std::unique_ptr<QSignalSpy> _spy;
};

class GhostingAdapter : public TintPanel {
public:
    GhostingAdapter() { _spy = std::make_unique<QSignalSpy>(&_panel, &GhostingPanel::config_requested); }
    QComboBox* combo(bool previous) const override { return previous ? _panel.pre_tint : _panel.post_tint; }
    void set_colors(const QString& previous, const QString& next) override {
        // Only the tints vary; the other values are fixed fillers. The tints are arguments 5 and 6
        // counted from zero here, but 4 and 5 in the emitted signal.
        _panel.set_state(true, 1, 1, 100, 100, previous, next, QStringLiteral("Filled ghost"), true, true);
    }
    void set_dialog(GhostColorDialog dialog) override { _panel.color_dialog = std::move(dialog); }

private:
    GhostingPanel _panel;
};

class ToolPageAdapter : public TintPanel {
public:
    ToolPageAdapter() { _spy = std::make_unique<QSignalSpy>(&_panel, &PropertiesPanel::onion_requested); }
    QComboBox* combo(bool previous) const override { return previous ? _panel.pre_tint : _panel.post_tint; }
    void set_colors(const QString& previous, const QString& next) override { _panel.set_onion_colors(previous, next); }
    void set_dialog(GhostColorDialog dialog) override { _panel.color_dialog = std::move(dialog); }

private:
    PropertiesPanel _panel;
};

// Holds a factory rather than a panel because the table is built during static initialisation,
// before a QApplication can exist, and widgets need one.
struct PanelKind {
    const char* name;
    std::function<std::unique_ptr<TintPanel>()> make;
};

const PanelKind PANEL_KINDS[] = {
    {"GhostingPanel", [] { return std::make_unique<GhostingAdapter>(); }},
    {"ToolPage", [] { return std::make_unique<ToolPageAdapter>(); }},
};

class OnionTintTest : public ::testing::TestWithParam<PanelKind> {
protected:
    void SetUp() override { panel = GetParam().make(); }

    // The user's pick of `row`, as the combo's popup makes it.
    void pick(bool previous, int row) {
        // setCurrentIndex alone does not emit activated, which Qt reserves for user choices, so
        // the helper emits it. This also covers picking the row that is already current.
        QComboBox* box = panel->combo(previous);
        box->setCurrentIndex(row);
        Q_EMIT box->activated(row);
    }
    // The chooser entry is the last row; a custom colour row, when present, sits just before it.
    void pick_custom(bool previous) { pick(previous, panel->combo(previous)->count() - 1); }
    // Reads the latest emission, so at least one must have been recorded before the call.
    QString sent_tint(bool previous) { return panel->sent().last().at(previous ? 4 : 5).toString(); }

    std::unique_ptr<TintPanel> panel;
};

int custom_rows(const QComboBox* combo) {
    int rows = 0;
    for (int row = 0; row < combo->count(); ++row)
        rows += combo->itemData(row, CUSTOM_MARK_ROLE).toString() == QStringLiteral("custom") ? 1 : 0;
    return rows;
}

TEST_P(OnionTintTest, ColoursSelectAPresetOrTheOneCustomRowBeforeTheChooser) {
    // The steps run in order on one panel and build on each other. Invalid or empty text in the
    // fourth keeps the third's colours. In the last, the previous tint returns to Cyan but its
    // custom row stays, hence still 1. "#80123456" is alpha 80 followed by 123456, so it shows as
    // "Custom #123456".
    const struct {
        const char* previous;
        const char* next;
        const char* previous_text;
        const char* next_text;
        int previous_custom_rows;
    } steps[] = {
        {"#d94b50", "#3e9b72", "Red", "Green", 0},
        {"#808080", "#38B8C8", "Custom #808080", "Cyan", 1},
        {"#000000", "#38b8c8", "Custom #000000", "Cyan", 1},
        {"not a colour", "", "Custom #000000", "Cyan", 1},
        {"#38B8C8", "#80123456", "Cyan", "Custom #123456", 1},
    };
    QComboBox* previous = panel->combo(true);
    QComboBox* next = panel->combo(false);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.previous);
        panel->set_colors(QString::fromLatin1(step.previous), QString::fromLatin1(step.next));
        EXPECT_EQ(previous->currentText(), QString::fromLatin1(step.previous_text));
        EXPECT_EQ(next->currentText(), QString::fromLatin1(step.next_text));
        EXPECT_EQ(custom_rows(previous), step.previous_custom_rows);
        for (QComboBox* combo : {previous, next}) {
            EXPECT_LE(custom_rows(combo), 1);
            EXPECT_EQ(combo->itemText(combo->count() - 1), QStringLiteral("Custom…"));
            if (custom_rows(combo) == 1) {
                EXPECT_EQ(combo->itemData(combo->count() - 2, CUSTOM_MARK_ROLE).toString(), QStringLiteral("custom"));
            }
            // Stops before the chooser row, which is not required to have a colour icon.
            for (int row = 0; row < combo->count() - 1; ++row)
                EXPECT_FALSE(combo->itemIcon(row).isNull()) << combo->itemText(row).toStdString();
        }
    }
    // Setting colours from code must stay silent; the count covers all five steps.
    EXPECT_EQ(panel->sent().count(), 0);
    // The alpha is dropped from what is shown and what is sent.
    pick(false, next->currentIndex());
    ASSERT_EQ(panel->sent().count(), 1);
    EXPECT_EQ(sent_tint(false), QStringLiteral("#123456"));
    EXPECT_EQ(sent_tint(true), QStringLiteral("#38B8C8"));
    EXPECT_EQ(next->property("lastGhostColor").toString(), QStringLiteral("#123456"));
}

TEST_P(OnionTintTest, CustomChooserAsksFromTheLastColourAndACancelKeepsIt) {
    QStringList titles;
    QList<QColor> starts;
    // The dialog lambda captures this by reference, so assigning it changes the next reply. A
    // default QColor is invalid and stands for a cancel.
    QColor answer;
    panel->set_dialog([&](const QString& title, const QColor& initial) {
        titles.append(title);
        starts.append(initial);
        return answer;
    });
    panel->set_colors(QStringLiteral("#F28C45"), QStringLiteral("#3E9B72"));
    QComboBox* previous = panel->combo(true);

    // Cancelled: the previous tint stays current and is sent once.
    pick_custom(true);
    ASSERT_EQ(panel->sent().count(), 1);
    EXPECT_EQ(previous->currentText(), QStringLiteral("Orange"));
    EXPECT_EQ(sent_tint(true), QStringLiteral("#F28C45"));

    // Accepted: the custom row shows and is sent.
    answer = QColor(QStringLiteral("#123456"));
    pick_custom(true);
    ASSERT_EQ(panel->sent().count(), 2);
    EXPECT_EQ(previous->currentText(), QStringLiteral("Custom #123456"));
    // Count - 2 is the slot between the presets and the chooser.
    EXPECT_EQ(previous->currentIndex(), previous->count() - 2);
    EXPECT_EQ(sent_tint(true), QStringLiteral("#123456"));

    // A chosen colour equal to a preset takes the preset and adds no row.
    answer = QColor(QStringLiteral("#9667d8"));
    pick_custom(true);
    EXPECT_EQ(previous->currentText(), QStringLiteral("Purple"));
    // The one custom row is left from accepting #123456; choosing Purple neither adds another nor
    // removes it.
    EXPECT_EQ(custom_rows(previous), 1);
    EXPECT_EQ(sent_tint(true), QStringLiteral("#9667D8"));

    // Picking the entry that is already current sends again.
    pick(true, previous->currentIndex());
    // Four so far: the cancel, the custom colour, the preset and this repeat.
    EXPECT_EQ(panel->sent().count(), 4);

    answer = QColor();
    pick_custom(false);
    EXPECT_EQ(panel->combo(false)->currentText(), QStringLiteral("Green"));
    EXPECT_EQ(panel->sent().count(), 5);

    EXPECT_EQ(titles, (QStringList{"Previous ghost", "Previous ghost", "Previous ghost", "Next ghost"}));
    // The second start is still orange because the cancel changed nothing, and the third is the
    // accepted #123456. The next combo starts from its own green, so the two remember colours
    // separately. Repeating the current row opened no dialog, which is why there are four starts
    // for five emissions.
    EXPECT_EQ(starts, (QList<QColor>{QColor("#F28C45"), QColor("#F28C45"), QColor("#123456"), QColor("#3E9B72")}));
}

TEST_P(OnionTintTest, ChooserStartsAtGreyWhenNoColourWasShown) {
    QColor start;
    panel->set_dialog([&](const QString&, const QColor& initial) {
        start = initial;
        return QColor();
    });
    // Clears the colour the combo remembers, leaving the chooser nothing to start from.
    panel->combo(true)->setProperty("lastGhostColor", QString());
    pick_custom(true);
    EXPECT_EQ(start, QColor(QStringLiteral("#808080")));
    // Even though the dialog was cancelled, the grey fallback becomes the current custom colour
    // and is sent.
    EXPECT_EQ(panel->combo(true)->currentText(), QStringLiteral("Custom #808080"));
    EXPECT_EQ(sent_tint(true), QStringLiteral("#808080"));
}

INSTANTIATE_TEST_SUITE_P(BothPanels, OnionTintTest, ::testing::ValuesIn(PANEL_KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov

// The properties panel under another interface language: the translation
// pass sends nothing, and every combo-based signal still carries the English
// entry text. Also what the panel sends after the window writes values
// outside its sliders' ranges.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <map>

#include "core/layers/layer.h"
#include "core/layers/raster_project.h"
#include "core/localization/localization.h"
#include "signal_recorder.h"
#include "ui/main_window/main_window.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {
namespace {

int source_row(const QComboBox* combo, const QString& source) {
    for (int row = 0; row < combo->count(); ++row) {
        if (combo_source_text(combo, row) == source) return row;
    }
    return -1;
}

// Every text the panel shows, keyed by where it is shown.
std::map<QString, QString> shown_texts(const PropertiesPanel& panel) {
    std::map<QString, QString> out;
    int index = 0;
    const auto key = [&index](const char* kind) { return QStringLiteral("%1 %2").arg(kind).arg(index++); };
    for (const QLabel* label : panel.findChildren<QLabel*>()) out[key("label")] = label->text();
    for (const QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
        out[key("button")] = button->text();
        out[key("tooltip")] = button->toolTip();
    }
    for (const QGroupBox* group : panel.findChildren<QGroupBox*>()) out[key("group")] = group->title();
    for (const QComboBox* combo : panel.findChildren<QComboBox*>()) {
        for (int row = 0; row < combo->count(); ++row) out[key("entry")] = combo->itemText(row);
    }
    for (int tab = 0; tab < panel.tabs->count(); ++tab) out[key("tab")] = panel.tabs->tabText(tab);
    return out;
}

class PropertiesPanelLanguage : public ::testing::Test {
protected:
    void TearDown() override { apply_language(&panel, QStringLiteral("en")); }

    // Makes `source` the current entry as a user's pick would, and returns
    // what the panel sent for it.
    std::vector<Emission> choose(QComboBox* combo, const QString& source) {
        const int row = source_row(combo, source);
        EXPECT_GE(row, 0) << source.toStdString();
        combo->setCurrentIndex(row);
        return recorder.take();
    }

    PropertiesPanel panel;
    SignalRecorder recorder{&panel};
};

TEST_F(PropertiesPanelLanguage, FrenchIsSilentAndCombosSendTheirEnglishTexts) {
    const std::map<QString, QString> english = shown_texts(panel);
    apply_language(&panel, QStringLiteral("fr"));
    EXPECT_TRUE(recorder.take().empty());

    const int lasso = source_row(panel.selection_combo, QStringLiteral("Lasso Select"));
    ASSERT_GE(lasso, 0);
    ASSERT_NE(panel.selection_combo->itemText(lasso), QStringLiteral("Lasso Select"));

    std::vector<Emission> sent = choose(panel.selection_combo, QStringLiteral("Lasso Select"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "selection_requested");
    EXPECT_EQ(sent[0].args, QVariantList{QStringLiteral("Lasso Select")});

    // The style travels with the gradient request.
    EXPECT_TRUE(choose(panel.gradient_style_combo, QStringLiteral("Radial Gradient")).empty());
    panel.gradient_button->click();
    sent = recorder.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "gradient_requested");
    EXPECT_EQ(sent[0].args, QVariantList{QStringLiteral("Radial Gradient")});

    sent = choose(panel.blend_combo, QStringLiteral("Multiply"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "blend_requested");
    EXPECT_EQ(sent[0].args, QVariantList{QStringLiteral("Multiply")});

    sent = choose(panel.onion_mode, QStringLiteral("Line-only ghost"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "onion_requested");
    EXPECT_EQ(sent[0].args.at(6).toString(), QStringLiteral("Line-only ghost"));

    sent = choose(panel.text_alignment, QStringLiteral("Center"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "text_style_requested");
    const auto style = sent[0].args.at(0).value<TextLayerValues>();
    ASSERT_FALSE(style.empty());
    EXPECT_EQ(style.back(), (std::pair<QString, QVariant>{QStringLiteral("alignment"), QStringLiteral("Center")}));

    apply_language(&panel, QStringLiteral("en"));
    EXPECT_TRUE(recorder.take().empty());
    // The entries chosen above are current; every text is the English one again.
    EXPECT_EQ(shown_texts(panel), english);
}

TEST_F(PropertiesPanelLanguage, TextControlsSelectTheAlignmentByItsSourceSilently) {
    apply_language(&panel, QStringLiteral("fr"));
    Layer layer;
    layer.layer_type = QStringLiteral("text");
    layer.text_data.alignment = QStringLiteral("Right");
    panel.set_text_controls(&layer);
    layer.text_data.alignment = QStringLiteral("Center");
    recorder.take();

    panel.set_text_controls(&layer);
    EXPECT_EQ(combo_source_text(panel.text_alignment), QStringLiteral("Center"));
    EXPECT_TRUE(recorder.take().empty());

    // An alignment that no row has leaves the current one.
    layer.text_data.alignment = QStringLiteral("Justify");
    panel.set_text_controls(&layer);
    EXPECT_EQ(combo_source_text(panel.text_alignment), QStringLiteral("Center"));
    EXPECT_TRUE(recorder.take().empty());
}

// Brush Studio allows a minimum size of 100 and a taper length of 5; the
// window writes them back here, where the sliders stop at 95 and 25.
TEST(PropertiesPanelBrush, ClampedWriteBackIsWhatTheNextChangeSends) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    MainWindow::_set_widget_value_safely(panel.minimum_pressure_size, 100);
    MainWindow::_set_widget_value_safely(panel.taper_length, 5);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(panel.minimum_pressure_size->value(), 95);
    EXPECT_EQ(panel.taper_length->value(), 25);

    panel.opacity_pressure_check->click();
    panel.end_taper_check->click();
    const std::vector<Emission> sent = recorder.take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "pressure_dynamics_requested");
    EXPECT_EQ(sent[0].args, (QVariantList{true, false, 95, 5}));
    EXPECT_EQ(sent[1].name, "stroke_taper_requested");
    EXPECT_EQ(sent[1].args, (QVariantList{false, true, 25, 115}));
}

}  // namespace
}  // namespace ov

// A tint picked in either onion-skin panel reaches the canvas and the project
// and shows in the other panel, with one request only.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

#include "ui/main_window/colours_fixture.h"
#include "ui/toolbar/ghosting_panel.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// Follows an onion-skin tint from one panel to the other. Each test selects a row in one panel's
// combo box, then reads the result from the canvas, the project and the opposite panel. Signal
// spies on both panels count the requests, so an echo from the panel that is merely updated would
// show. The custom rows open a colour request that the seam answers from a queue, which has to be
// filled before the row is picked.
class OnionTintRoundTrip : public ColoursTest {
protected:
    static void pick(QComboBox* combo, int row) {
        combo->setCurrentIndex(row);
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so it is emitted by hand.
        Q_EMIT combo->activated(row);
    }
};

TEST_F(OnionTintRoundTrip, CustomTintFromTheToolPageReachesCanvasProjectAndFloatingPanel) {
    MainWindow& w = window();
    QSignalSpy tool_page(w.properties, &PropertiesPanel::onion_requested);
    QSignalSpy floating(w.ghosting_panel, &GhostingPanel::config_requested);
    // Read before the pick, because the pick can replace the remembered colour that the request
    // should start from.
    const QString last = w.properties->pre_tint->property("lastGhostColor").toString();
    seam->colors.push_back(QColor(QStringLiteral("#123456")));

    pick(w.properties->pre_tint, w.properties->pre_tint->count() - 1);

    const std::vector<DialogRequest> asked = seam->of_kind(QStringLiteral("color"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Previous ghost"));
    EXPECT_EQ(asked[0].initial_color, QColor(last));
    EXPECT_EQ(asked[0].parent, w.properties);
    EXPECT_EQ(w.canvas->onion_pre_tint, QStringLiteral("#123456"));
    EXPECT_EQ(w.project->onion_pre_color, QStringLiteral("#123456"));
    EXPECT_TRUE(w.project->modified);
    EXPECT_EQ(w.properties->pre_tint->currentText(), QStringLiteral("Custom #123456"));
    EXPECT_EQ(w.ghosting_panel->pre_tint->currentText(), QStringLiteral("Custom #123456"));
    EXPECT_EQ(tool_page.count(), 1);
    EXPECT_EQ(floating.count(), 0);
}

TEST_F(OnionTintRoundTrip, TintFromTheFloatingPanelShowsOnTheToolPage) {
    MainWindow& w = window();
    QSignalSpy tool_page(w.properties, &PropertiesPanel::onion_requested);
    QSignalSpy floating(w.ghosting_panel, &GhostingPanel::config_requested);
    // findText gives -1 when no row matches, and the assertion then stops the test before that
    // index is picked.
    const int blue = w.ghosting_panel->post_tint->findText(QStringLiteral("Blue"));
    ASSERT_GE(blue, 0);

    pick(w.ghosting_panel->post_tint, blue);

    EXPECT_EQ(w.canvas->onion_post_tint, QStringLiteral("#4A8FE7"));
    EXPECT_EQ(w.project->onion_post_color, QStringLiteral("#4A8FE7"));
    EXPECT_EQ(w.properties->post_tint->currentText(), QStringLiteral("Blue"));
    EXPECT_EQ(w.properties->post_tint->property("lastGhostColor").toString(), QStringLiteral("#4A8FE7"));
    EXPECT_EQ(floating.count(), 1);
    EXPECT_EQ(tool_page.count(), 0);

    // A custom colour chosen there shows on the tool page as its custom row.
    seam->colors.push_back(QColor(QStringLiteral("#abcdef")));
    pick(w.ghosting_panel->post_tint, w.ghosting_panel->post_tint->count() - 1);
    // The colour went in as lower-case abcdef and is shown in upper case.
    EXPECT_EQ(w.properties->post_tint->currentText(), QStringLiteral("Custom #ABCDEF"));
    // The custom row sits just above the last row, which stays the one that asks for a colour.
    EXPECT_EQ(w.properties->post_tint->currentIndex(), w.properties->post_tint->count() - 2);
    EXPECT_EQ(w.canvas->onion_post_tint, QStringLiteral("#ABCDEF"));
    // The spies run on from the first pick: one request for Blue, one for the custom colour.
    EXPECT_EQ(floating.count(), 2);
    EXPECT_EQ(tool_page.count(), 0);
}

}  // namespace
}  // namespace ov::test

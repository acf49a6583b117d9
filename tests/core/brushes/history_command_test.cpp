/*
 * Checks that a history command's type name and raster access agree with the step it holds, and
 * that a copy made through a QVariant keeps its fields while sharing tile pixels.
 */
#include "core/history_command.h"

#include <gtest/gtest.h>

#include <QVariant>

#include "core/layers/helpers.h"

namespace ov {
namespace {

TEST(HistoryCommand, TypeNamesByStep) {
    struct Case {
        HistoryCommand::Step step;
        const char* type;
    };
    const Case cases[] = {
        {RasterStep{}, ""},           {TextStep{}, "text"},           {DesignStep{}, "design"},
        {TimelineStep{}, "timeline"}, {AnimationStep{}, "animation"}, {ColourStep{}, "colour"},
    };
    for (const Case& c : cases) {
        HistoryCommand command;
        command.step = c.step;
        EXPECT_EQ(command.type(), QString::fromLatin1(c.type));
        EXPECT_EQ(command.is_raster(), command.raster() != nullptr);
        // Only a raster step has an empty type name, so "" expects true and "text" expects false.
        EXPECT_EQ(command.is_raster(), c.type[0] == '\0');
    }
}

TEST(HistoryCommand, CopiesShareTilePixels) {
    RasterStep step;
    step.frame = 4;
    step.layer = "layer_1";
    step.before.insert_or_assign({2, 3}, empty_image(128, 128));
    // Stored as PNG bytes, unlike the decoded image in before; the copy must keep each form.
    step.after.insert_or_assign({2, 3}, png_bytes(empty_image(128, 128)));
    step.created_key = true;
    HistoryCommand command;
    command.step = step;
    command.label = QStringLiteral("apply shape");

    // Through a QVariant, as a queued signal carries it.
    const HistoryCommand copy = QVariant::fromValue(command).value<HistoryCommand>();
    // Stops the test on failure, because the next line dereferences raster().
    ASSERT_TRUE(copy.is_raster());
    const RasterStep& r = *copy.raster();
    EXPECT_EQ(r.frame, 4);
    EXPECT_EQ(r.layer, "layer_1");
    EXPECT_EQ(copy.label, "apply shape");
    EXPECT_TRUE(r.created_key.value_or(false));
    // Never set above, so value_or reads the empty optional as false.
    EXPECT_FALSE(r.duplicate_held.value_or(false));
    EXPECT_FALSE(r.offcanvas_before.has_value());
    const QImage& original_tile = std::get<QImage>(*command.raster()->before.find({2, 3}));
    const QImage& copied_tile = std::get<QImage>(*r.before.find({2, 3}));
    // Compares addresses, since a deep copy would have equal pixels too; constBits() does not
    // detach the shared buffer.
    EXPECT_EQ(copied_tile.constBits(), original_tile.constBits());
    EXPECT_TRUE(std::holds_alternative<QByteArray>(*r.after.find({2, 3})));
}

}  // namespace
}  // namespace ov

#pragma once
// A never-shown workspace window with a recording dialog seam, and small
// ways to read and drive its layer list.

#include <QListWidgetItem>
#include <QPainter>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/brushes/tile_undo.h"
#include "core/layers/raster_project.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {

class LayersTest : public MainWindowTest {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeDialogSeam>();
        seam = fake.get();
        window().set_dialog_seam(std::move(fake));
        window()._status_bar->clearMessage();
    }

    RasterProject& scene() { return *window().project; }
    LayerListWidget& list() { return *window().properties->layer_list; }
    QString status() { return window()._status_bar->currentMessage(); }

    QStringList row_texts() {
        QStringList out;
        for (int row = 0; row < list().count(); ++row) out.append(list().item(row)->text());
        return out;
    }
    QStringList row_tokens() {
        QStringList out;
        for (int row = 0; row < list().count(); ++row)
            out.append(list().item(row)->data(LayerListWidget::TOKEN_ROLE).toString());
        return out;
    }
    int row_of(const QString& token) { return static_cast<int>(row_tokens().indexOf(token)); }

    // Exactly these rows selected, without running the window's handlers.
    void select_rows(const QStringList& tokens) {
        const QSignalBlocker blocker(&list());
        list().clearSelection();
        for (const QString& token : tokens) list().item(row_of(token))->setSelected(true);
    }

    // A new raster layer on top, named and active; gives its id.
    QString add_raster(const QString& name) {
        scene().add_layer();
        Layer& layer = scene().active_layer();
        layer.name = name;
        return layer.id;
    }

    // Paints a rectangle into the layer's key at the frame as one history
    // entry, the way a stroke records itself.
    void draw(const QString& layer_id, int frame, const QRect& rect, const QColor& colour) {
        auto image = scene().edit_image(frame, layer_id);
        TileUndo undo(scene(), frame, layer_id, image);
        undo.capture(rect);
        {
            QPainter painter(image.get());
            painter.fillRect(rect, colour);
        }
        scene().mark_dirty(frame, layer_id);
        if (auto command = undo.finish()) window()._push_undo(*command);
    }

    FakeDialogSeam* seam = nullptr;
};

}  // namespace ov::test

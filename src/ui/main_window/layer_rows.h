#pragma once
// The layer list's rules that need no window: the texts of its rows, reading
// a name back from an edited row, the thumbnail cache's key and limit, and
// painting a thumbnail from a preview image.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <optional>

namespace ov {

struct Layer;
struct LayerGroup;
class RasterProject;

// The size of a layer row's thumbnail.
inline constexpr int LAYER_THUMBNAIL_WIDTH = 52;
inline constexpr int LAYER_THUMBNAIL_HEIGHT = 34;

// "s" unless the count is 1.
QString plural_s(long long count);

// The layer's flags joined by blanks, in the order "L R α M/M× T"; "" for none.
QString layer_flag_text(const Layer& layer, bool has_mask);
// Four blanks for a grouped layer, then "[flags] " when it has flags, then
// the name.
QString layer_row_text(const Layer& layer, bool has_mask);
// The arrow ("▾" open, "▸" collapsed), a blank and the name; then "  [L]"
// for a locked group, or "  [Empty]" (and no lock flag) for a group without
// members.
QString group_row_text(const LayerGroup& group, bool has_members);

// The name an edited row stands for: the row's text without the list's
// decoration, or `previous` when nothing is left.
QString layer_name_from_row(const QString& text, bool has_flags, const QString& previous);
QString group_name_from_row(const QString& text, bool locked, bool has_members, const QString& previous);

// One value per input of a layer thumbnail's picture.
struct LayerThumbnailKey {
    QString layer_id;
    int layer_revision = 0;
    QString layer_type;
    std::optional<int> held_frame;
    int pixel_revision = 0;
    QString filter_name;
    QString filter_strength;  // 4 decimals
    QString filter_color;
    QString key_color;
    QString adjustments;  // every field value
    int mask_revision = 0;
    bool mask_enabled = true;
    bool mask_inverted = false;

    bool operator==(const LayerThumbnailKey&) const = default;
    // The key as one text, equal for two keys exactly when they are equal.
    QString text() const;
};

// The key of the layer's thumbnail at the scene's current frame. Text layers
// have no held frame and pixel revision 0.
LayerThumbnailKey layer_thumbnail_key(RasterProject& project, const Layer& layer);

// The cache's limit: 256 at "normal", 64 at "constrained", 24 at "critical"
// or for an aggressive trim.
int layer_thumbnail_limit(const QString& pressure_level, bool aggressive);

// The layer's picture at the scene's current frame, before it is fitted into
// a thumbnail: a text layer rendered small, a raster layer's held drawing
// filtered and masked; null for a raster layer with no held drawing. Decodes
// the held drawing when it is not decoded.
QImage layer_thumbnail_picture(RasterProject& project, const Layer& layer);

// Whether the layer's picture is its held drawing as it is: no filter, no
// colour adjustment, no mask in use.
bool thumbnail_shows_drawing_as_is(const RasterProject& project, const Layer& layer);

// 52 x 34 on "#2A2D31": the preview scaled to fit and centred, with a
// 4-pixel bar of the key colour across the bottom. A null preview leaves the
// background. The image form is safe on any thread.
QImage layer_thumbnail_image(const QImage& preview, const QColor& key_color);
QPixmap paint_layer_thumbnail(const QImage& preview, const QColor& key_color);

}  // namespace ov

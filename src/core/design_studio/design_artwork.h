#pragma once
// Backgrounds and graphic elements drawn in code at canvas size from two
// colour texts. Deterministic: the two seeded textures restart from their
// seeds on every call, so the same arguments always give the same pixels.

#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <vector>

namespace ov {

// A transparent working-format image; each side at least 1.
QImage _new_image(int width, int height);
// The colour Qt's parser reads from the text, or the fallback when the text is
// empty or no colour.
QColor _qcolor(const QString& text, const QColor& fallback);

// One of the BACKGROUND_STYLES: an empty style is "solid", an unknown one
// "dark_vignette". Colours fall back to "#111111" and "#FFFFFF".
QImage render_background(int width, int height, const QString& style, const QString& primary, const QString& secondary);
// One of the GRAPHIC_ELEMENTS kinds: an unknown kind is the code grid.
// Colours fall back to "#E83E6C" and "#FFFFFF".
QImage render_element(int width, int height, const QString& kind, const QString& primary, const QString& secondary);

// One dot of the paper grain: centre, alpha 10..31, radius 1..3.
struct GrainDot {
    int x = 0;
    int y = 0;
    int alpha = 0;
    int radius = 0;

    bool operator==(const GrainDot&) const = default;
};
// The grain's dots on a canvas of that size (each side taken as at least 1),
// in drawing order.
std::vector<GrainDot> paper_grain_dots(int width, int height);

inline constexpr int CODE_GRID_CELLS = 13;
// The code grid's painted cells, row by row from the top, left to right.
std::array<bool, CODE_GRID_CELLS * CODE_GRID_CELLS> code_grid_cells();

}  // namespace ov

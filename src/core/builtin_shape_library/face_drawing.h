#pragma once
// Lip-sync mouths (320 x 160) and the faces of the expression (360 x 360) and
// emoji (320 x 320) styles, flat with dark outlines on transparent.

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "core/builtin_shape_library/shape_painting.h"

namespace ov {

struct MouthBase {
    ShapeCanvas canvas;
    QRectF base;  // (35, 30, 250, 100), centred on the picture
};

struct FaceBase {
    ShapeCanvas canvas;
    QRectF face;  // the face disc's rectangle, 28 px inside the picture
};

enum class EyeMode { open, closed, wink, heart };

// A "mouth_" key's picture; a key outside the catalogue draws the open mouth
// with the tongue at the bottom.
QImage _draw_mouth(const QString& key);
MouthBase _mouth_base();

// An "expression_" or "emoji_" key's face; the word after the first
// underscore chooses eyes, brows, mouth and extras.
QImage _draw_face(const QString& key, bool emoji);
// A square picture with the face disc drawn.
FaceBase _face_base(int size, const QColor& fill);
void _draw_eye(QPainter& painter, QPointF centre, EyeMode mode);
void _draw_brow(QPainter& painter, QPointF from, QPointF to);

}  // namespace ov

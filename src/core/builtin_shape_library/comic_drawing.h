#pragma once
// Comic symbols: balloons and caption boxes, bursts, speed and focus lines,
// impact stars, emotion marks, punctuation, a halftone screen and sound words.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace ov {

enum class TailSide { left, right };

// A "comic_" key's picture at its catalogue size; a key outside the catalogue
// draws on 420 x 320, transparent unless it begins with "comic_sound_".
QImage _draw_comic(const QString& key);

// A balloon's tail below `body`, a closed triangle drawn with the painter's
// current pen and brush; it reaches down to 24 px above the picture's bottom.
void draw_tail(QPainter& painter, const QRectF& body, TailSide side);

}  // namespace ov

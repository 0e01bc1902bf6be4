#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;

namespace widgets {

// A picture drawn by the program rather than shipped as a file: drawn anew
// at whatever size and pixel ratio it is shown at, so that a scaled screen
// gets it at its own pixels rather than a small picture enlarged. The
// painter draws on a 16-unit square at its origin.
QIcon drawnIcon(std::function<void(QPainter&)> picture);

// The picture drawn once on `size` logical pixels for a screen of that
// pixel ratio: size x ratio pixels, which the pixmap says are `size`.
QPixmap drawnPixmap(QSize size, qreal ratio, const std::function<void(QPainter&)>& picture);

// The soft blue gradient the maintenance and processing windows draw their
// pictures over, filling `size` from the origin.
void paintSoftGround(QPainter& painter, QSize size);

} // namespace widgets

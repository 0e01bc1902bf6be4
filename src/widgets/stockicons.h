#pragma once

#include <QIcon>
#include <QStyle>

namespace widgets {

// The application style's standard icon, made once for as long as that
// style stands: a style makes each by reading its image files anew at every
// request, which a window with a row of header-bar items paid at every
// opening.
QIcon standardIcon(QStyle::StandardPixmap which);

} // namespace widgets

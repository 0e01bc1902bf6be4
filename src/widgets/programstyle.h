#pragma once

#include <QProxyStyle>

namespace widgets {

// The desktop's style as the program uses it. The standard icons that the
// built-in styles carry only at small sizes (reload, stop, play, the
// network drive) come from the desktop's icon theme, or, where it has none
// of them, are drawn by the program at whatever size and pixel ratio they
// are shown: the header bars show them at 28 logical pixels, which a
// screen scaled twice over would otherwise get as a 32-pixel picture
// enlarged.
class ProgramStyle : public QProxyStyle {
  Q_OBJECT

public:
  // Over the style of that name (the application's own when empty).
  explicit ProgramStyle(const QString& base = {});

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

// Puts the program's style over the application's current one.
void useProgramStyle();

} // namespace widgets

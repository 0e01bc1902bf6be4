#pragma once

#include "widgets/form.h"

namespace capture {

// An empty form kept for special punch records; it holds no control and
// does nothing yet.
class TRegistrosespeciales : public widgets::TForm {
  Q_OBJECT

public:
  explicit TRegistrosespeciales(QWidget* owner = nullptr);

  void CreateForm();
};

} // namespace capture

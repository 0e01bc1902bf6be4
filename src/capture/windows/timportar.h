#pragma once

#include "capture/windows/importframe.h"

#include <memory>

namespace capture {

// The import of the monitoring program's semicolon-separated export: the
// rows whose DNI and code are one person's into the grid, "Procesar" storing
// them as the download does. No command of the program opens it.
class Timportar : public ImportFrame {
  Q_OBJECT

public:
  explicit Timportar(QWidget* owner = nullptr);

  Q_INVOKABLE void fexportar();
  void CreateForm();
  Q_INVOKABLE void fimportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void fimport();
  Q_INVOKABLE void fprocesa();
  Q_INVOKABLE void fprocess();
  Q_INVOKABLE void fimportmonitor();
};

std::unique_ptr<widgets::TForm> makeTimportar(QWidget* owner);

} // namespace capture

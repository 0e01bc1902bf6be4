#pragma once

#include "capture/windows/generationframe.h"

#include <memory>

namespace capture {

// Generated punches for the trusted staff chosen in the list, from each
// one's schedule: "Procesar Seleccion" fills the work table `fasiste`,
// "Consolidar" writes it into the punch table. The main window opens it.
class Tprocesoespecial : public GenerationFrame {
  Q_OBJECT

public:
  explicit Tprocesoespecial(QWidget* owner = nullptr);

private:
  void CreateForm();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fseleccionar();
  Q_INVOKABLE void finicia();
  Q_INVOKABLE void ffiltrado();
  Q_INVOKABLE void fasignado();
  Q_INVOKABLE void fayudatipo1();
  Q_INVOKABLE void fseleccionr();
  Q_INVOKABLE void fconsolida();
};

std::unique_ptr<widgets::TForm> makeTprocesoespecial(QWidget* owner);

} // namespace capture

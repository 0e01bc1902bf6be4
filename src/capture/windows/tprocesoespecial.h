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
  TrustedSummary generateFor(const std::vector<TrustedPerson>& persons) override;
  Q_INVOKABLE void finicia();
};

std::unique_ptr<widgets::TForm> makeTprocesoespecial(QWidget* owner);

} // namespace capture

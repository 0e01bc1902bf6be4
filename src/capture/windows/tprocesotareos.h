#pragma once

#include "capture/windows/generationframe.h"

#include <QDate>

#include <memory>

namespace capture {

// Generated punches from the roster being programmed (the roster work
// table): every roster row of a person on file gives its day's punches,
// the chosen persons' clocked punches are taken into the work table
// `fasiste` and, in replace mode, voided. The range is the roster's own.
// The main window opens it.
class Tprocesotareos : public GenerationFrame {
  Q_OBJECT

public:
  explicit Tprocesotareos(QWidget* owner = nullptr);

  // The roster's first and last date.
  QDate dfechaini, dfechaFin;

private:
  void CreateForm();
  TrustedSummary generateFor(const std::vector<TrustedPerson>& persons) override;
  Q_INVOKABLE void finicia();
  Q_INVOKABLE void ffecha();

  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

  bool started_ = false;
};

std::unique_ptr<widgets::TForm> makeTprocesotareos(QWidget* owner);

} // namespace capture

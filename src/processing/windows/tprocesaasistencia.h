#pragma once

#include "widgets/form.h"

#include <QDate>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QShowEvent;

namespace processing {

// The batch computation of the workday table: as soon as it is shown, the
// punches of its period that its filters take are made into the station's
// `bpasiste` rows with their overtime, night time and pay, rest days and
// holidays marked and the lateness kept as a text. Nothing opens it yet; an
// opener sets the filters and the period before showing it.
class Tprocesaasistencia : public widgets::TForm {
  Q_OBJECT

public:
  explicit Tprocesaasistencia(QWidget* owner = nullptr);
  ~Tprocesaasistencia() override;

  void CreateForm();

  // The selection, blank for everyone, and the period; without a period
  // nothing is selected.
  std::string company, group, option, dni, code;
  char punchType = ' '; // ' ' attendance punches, 'M' control punches
  QDate first, last;

  QProgressBar* oBarra = nullptr;
  QLabel* oLabel1 = nullptr;
  QLabel* oFondo = nullptr; // the background picture
  QLabel* oResultado = nullptr;

  // Rows written by the last run.
  std::size_t rowsWritten() const { return rows_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  Q_INVOKABLE void fprocesa();

  bool started_ = false;
  std::size_t rows_ = 0;
};

std::unique_ptr<widgets::TForm> makeTprocesaasistencia(QWidget* owner);

} // namespace processing

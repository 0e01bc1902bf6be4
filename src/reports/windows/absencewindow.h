#pragma once

#include "reports/windows/listing.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;

namespace widgets {
class DatePicker;
class MaskedEdit;
} // namespace widgets

namespace reports {

enum class AbsenceRun;

// The quick absence summary: for the dates chosen, the absences of the
// active staff, their presences with the first punch time, or each day's
// detailed text, straight from the punches, the roster and the schedules.
// Empty until one of its three runs fills it.
class Tfaltas : public ListingWindow {
  Q_OBJECT

public:
  explicit Tfaltas(QWidget* owner = nullptr);
  void CreateForm();

  // The printout and the export as the header buttons make them, over the
  // rows the grid holds.
  widgets::PrintLayout printLayout() const;
  ExportLayout exportLayout() const;

  widgets::ArrayGrid* otardanzas = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QCheckBox* oActivar = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  widgets::DatePicker* oFechai = nullptr;
  QLabel* oLabel1 = nullptr;
  widgets::DatePicker* oFechaf = nullptr;
  QLabel* oLabel2 = nullptr;
  QProgressBar* oProgressBar1 = nullptr;
  // A header column the window declares and never makes.
  QWidget* oHeader1Column4 = nullptr;
  QGroupBox* oGroupBox1 = nullptr;
  QLabel* oLabel3 = nullptr;
  QLabel* oLabel4 = nullptr;
  widgets::MaskedEdit* oPersonas = nullptr;
  widgets::MaskedEdit* oDetalle = nullptr;
  QGroupBox* oGroupBox2 = nullptr;

private:
  Q_INVOKABLE void fcambiar();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fprocesa();
  Q_INVOKABLE void ftardanza();
  Q_INVOKABLE void fpresencia();
  Q_INVOKABLE void fprocesadetalle();

  // The one procedure of the three runs.
  void run(AbsenceRun kind);
};

std::unique_ptr<widgets::TForm> makeTfaltas(QWidget* owner);

} // namespace reports

#pragma once

#include "schedules/schedule.h"
#include "widgets/form.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace widgets {
class HeaderBar;
class MaskedEdit;
class TimePicker;
} // namespace widgets

namespace schedules {

// The schedule editor: adds a schedule (LAGREGAR) or changes the one whose
// code is CCODIGO, as the list window hands them over.
class Ehorarios : public widgets::TForm {
  Q_OBJECT

public:
  explicit Ehorarios(QWidget* owner = nullptr);
  ~Ehorarios() override;

  void CreateForm();
  void fcarga();
  bool fvalidahor();
  void fcalcular();
  void fvaldescansos();
  void fvallu();
  void fvalma();
  void fvalmi();
  void fvalju();
  void fvalvi();
  void fvalsa();
  void fvaldo();
  void fgenerar();
  void fgraba();
  void fgrabar();
  void fsalvar();
  void extraedescanso(const std::string& descanso);
  std::string fponedescanso() const;
  void fsalir();
  void fsale();
  void ffinal();
  void finiciar();
  void fcargar();

  widgets::HeaderBar* oHeader = nullptr;
  QTabWidget* oFolder = nullptr;
  widgets::MaskedEdit* oCodigo = nullptr;
  QGroupBox* oTipo = nullptr;
  QRadioButton* oNormal = nullptr;
  QRadioButton* oVar = nullptr;
  widgets::TimePicker* oIngreso = nullptr;
  widgets::TimePicker* oRefrig = nullptr;
  widgets::TimePicker* oIngresoref = nullptr;
  widgets::TimePicker* oSalida = nullptr;
  QGroupBox* oDescanso = nullptr;
  std::array<QCheckBox*, 7> oDias{}; // "Lunes" .. "Domingo"
  widgets::TimePicker* oTolerancia = nullptr;
  widgets::TimePicker* oTolerancia1 = nullptr;
  widgets::TimePicker* oCorte = nullptr;
  QPushButton* oGrabar = nullptr;
  QPushButton* oSalir = nullptr;
  // Page "Semana ": per weekday, Monday first, its four times and its time.
  std::array<std::array<widgets::TimePicker*, 4>, 7> oSemana{};
  std::array<QLabel*, 7> oTiempo{};
  QLabel* oTotalhoras = nullptr;
  QPushButton* oCalcular = nullptr;

private:
  Schedule fromControls() const;
  void loadControls(const Schedule& s);
  RestDays restDays() const;
  bool canSave_ = true;
  bool adding_ = true;
  std::string code_; // the schedule being edited
};

} // namespace schedules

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
  Q_INVOKABLE void fcarga();
  Q_INVOKABLE bool fvalidahor();
  Q_INVOKABLE void fcalcular();
  Q_INVOKABLE void fvaldescansos();
  Q_INVOKABLE void fvallu();
  Q_INVOKABLE void fvalma();
  Q_INVOKABLE void fvalmi();
  Q_INVOKABLE void fvalju();
  Q_INVOKABLE void fvalvi();
  Q_INVOKABLE void fvalsa();
  Q_INVOKABLE void fvaldo();
  Q_INVOKABLE void fgenerar();
  Q_INVOKABLE void fgraba();
  Q_INVOKABLE void fgrabar();
  Q_INVOKABLE void fsalvar();
  void extraedescanso(const std::string& descanso);
  std::string fponedescanso() const;
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void ffinal();
  Q_INVOKABLE void finiciar();
  Q_INVOKABLE void fcargar();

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

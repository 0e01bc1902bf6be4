#pragma once

#include "widgets/form.h"

#include <QDate>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace organisation {
struct AdjustmentHandOver;
}
namespace widgets {
class ArrayGrid;
class DatePicker;
class HeaderBar;
class MaskedEdit;
class TimePicker;
} // namespace widgets

namespace capture {

class WorkCopy;

// The review and correction of one person's attendance punches over a
// period, on a private copy that reaches the punch table only through
// "Consolidar". The personnel window opens it.
class TIngresysali : public widgets::TForm {
  Q_OBJECT

public:
  // Which panels show: one command's at a time.
  enum class Mode { Neutral, Insert, Events, Schedule, Generation };

  TIngresysali(const organisation::AdjustmentHandOver& handOver, QWidget* owner = nullptr);
  ~TIngresysali() override;

  Mode mode() const { return mode_; }
  const WorkCopy& workCopy() const { return *copy_; }

  QDate dfechai, dfechaf;
  std::string cCodperson, cEmpresa, cDniperson, cNombreper, cGrupo, cRazonSoc, cNomgrupo, cHorario;

  widgets::HeaderBar* oHeader1 = nullptr;
  QGroupBox* oGmarcas = nullptr;
  widgets::ArrayGrid* aAsiste = nullptr;
  QGroupBox* oGdatosinicio = nullptr;
  QLineEdit* oNombre = nullptr;
  QLineEdit* oEmpresa = nullptr;
  QLineEdit* oGrupo = nullptr;
  QGroupBox* oIngresomarca = nullptr;
  widgets::DatePicker* oDatePicker1 = nullptr;
  widgets::TimePicker* oTimePicker1 = nullptr;
  QPushButton* oButton1 = nullptr;
  QCheckBox* oPermiso = nullptr;
  QGroupBox* oGrupMarcacion = nullptr;
  widgets::TimePicker* oTing1 = nullptr;
  widgets::TimePicker* oTsal1 = nullptr;
  widgets::TimePicker* oTing2 = nullptr;
  widgets::TimePicker* oTsal2 = nullptr;
  QCheckBox* lajustarh = nullptr;
  QGroupBox* oGrDatosbloques = nullptr;
  QLineEdit* oNombre1 = nullptr;
  widgets::MaskedEdit* oIncidencia = nullptr;
  QLabel* oLincidencia = nullptr;
  QPushButton* oGrabainc = nullptr;
  QStatusBar* oStatusBar1 = nullptr;

  // Runs the opening, as showing the window does; false when the window
  // closed itself (an empty period the operator did not want).
  bool opened() const { return opened_; }

private:
  Q_INVOKABLE void finiciar();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void fcambia();
  Q_INVOKABLE void fbasiste();
  Q_INVOKABLE void fbiasiste();
  Q_INVOKABLE void fbieasiste();
  Q_INVOKABLE void fProcesamarca();
  Q_INVOKABLE void finsertar();
  Q_INVOKABLE void fanulamarca();
  Q_INVOKABLE void fvalidfecha();
  Q_INVOKABLE void fconsolida();
  Q_INVOKABLE void fguardarincidencia();

  void CreateForm();
  bool fvalidarmarca(const QDate& date, const QString& time);
  void fmuestraincidencia(const QDate& date, const QString& time);
  void freinicia();
  void setMode(Mode mode);
  // The copy's row of the selected punch; -1 when none is selected.
  int selectedPunch() const;
  void fillList(int selectRow);
  bool writeWorkFiles();
  std::vector<QWidget*> commands() const;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

  std::unique_ptr<WorkCopy> copy_;
  std::filesystem::path workFolder_, tempFolder_;
  Mode mode_ = Mode::Neutral;
  bool started_ = false;
  bool opened_ = false;
};

// What "Ajustar" of the personnel window runs for "Asistencia": the window
// for that hand-over, shown modally over `owner`.
void openAdjustmentWindow(QWidget* owner, const organisation::AdjustmentHandOver& handOver);

} // namespace capture

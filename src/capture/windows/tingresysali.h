#pragma once

#include "widgets/form.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace dbf {
class Table;
}
namespace organisation {
struct AdjustmentHandOver;
}
namespace widgets {
class ArrayGrid;
class DatePicker;
class HeaderBar;
class MaskedEdit;
class TableGrid;
class TimePicker;
} // namespace widgets

namespace capture {

class DailyView;
class VariationSource;
class WorkCopy;

// The review and correction of one person's attendance punches over a
// period, on a private copy that reaches the punch table only through
// "Consolidar". The personnel window opens it.
class TIngresysali : public widgets::TForm {
  Q_OBJECT

public:
  // Which panels show: one command's at a time. `Opening` is how the window
  // opens; `Neutral` is where the date panel's "Salir" leaves it.
  enum class Mode { Opening, Neutral, Insert, Events, Schedule, Generation };

  TIngresysali(const organisation::AdjustmentHandOver& handOver, QWidget* owner = nullptr);
  ~TIngresysali() override;

  // Which punches the window reviews: the attendance window's, or the
  // control-punch twin's (fewer commands, its own view).
  enum class Kind { Attendance, Control };
  Kind kind() const { return kind_; }

  Mode mode() const { return mode_; }
  const WorkCopy& workCopy() const { return *copy_; }
  // Where the variation of generated punches comes from; a seeded source
  // makes a run repeatable.
  void setVariationSource(std::unique_ptr<VariationSource> source);

  QDate dfechai, dfechaf;
  std::string cCodperson, cEmpresa, cDniperson, cNombreper, cGrupo, cRazonSoc, cNomgrupo, cHorario;

  widgets::HeaderBar* oHeader1 = nullptr;
  QGroupBox* oGmarcas = nullptr;
  widgets::ArrayGrid* aAsiste = nullptr;
  QGroupBox* oGresumen = nullptr;
  widgets::TableGrid* Dbfasiste = nullptr;
  QProgressBar* oBarra = nullptr;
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
  QGroupBox* oGbloque = nullptr;
  QGroupBox* oGroupBox6 = nullptr;
  QCheckBox* oLunes = nullptr;
  QCheckBox* oMartes = nullptr;
  QCheckBox* oMiercoles = nullptr;
  QCheckBox* oJueves = nullptr;
  QCheckBox* oViernes = nullptr;
  QCheckBox* oSabado = nullptr;
  QCheckBox* oDomingo = nullptr;
  QGroupBox* oGajustes = nullptr;
  QCheckBox* oCcheckfaltas = nullptr;
  QCheckBox* oCheckferiados = nullptr;
  QComboBox* oComborandom = nullptr;
  QComboBox* oTolerancia = nullptr;
  QGroupBox* oGrupofechas = nullptr;
  widgets::DatePicker* oFechainicial = nullptr;
  widgets::DatePicker* oFechafinal = nullptr;
  QPushButton* oButton2 = nullptr;
  QPushButton* oButton3 = nullptr;
  QGroupBox* oGLicencias = nullptr;
  QRadioButton* oVac = nullptr;
  QRadioButton* oDm = nullptr;
  QRadioButton* oLSG = nullptr;
  QRadioButton* oLCG = nullptr;
  QRadioButton* oDPN = nullptr;
  QRadioButton* oDposN = nullptr;
  QRadioButton* oPmsg = nullptr;
  QRadioButton* oPcg = nullptr;
  QRadioButton* oSusp = nullptr;
  QRadioButton* oComision = nullptr;
  QRadioButton* oOnomastico = nullptr;
  QRadioButton* oParo = nullptr;
  QRadioButton* oHuelga = nullptr;
  QRadioButton* oPermprog = nullptr;
  QGroupBox* oGHorario = nullptr;
  widgets::ArrayGrid* oAhorario = nullptr;
  QGroupBox* oGrDatosbloques = nullptr;
  QLineEdit* oNombre1 = nullptr;
  widgets::MaskedEdit* oIncidencia = nullptr;
  QLabel* oLincidencia = nullptr;
  QPushButton* oGrabainc = nullptr;
  QStatusBar* oStatusBar1 = nullptr;

  // Runs the opening, as showing the window does; false when the window
  // closed itself (an empty period the operator did not want).
  bool opened() const { return opened_; }

protected:
  TIngresysali(const organisation::AdjustmentHandOver& handOver, QWidget* owner, Kind kind);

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
  Q_INVOKABLE void fBloques();
  Q_INVOKABLE void fProcesabloque();
  Q_INVOKABLE void fsalebloque();
  Q_INVOKABLE void fespeciales();
  Q_INVOKABLE void fhorarios();
  Q_INVOKABLE void fajustahorario();
  Q_INVOKABLE void fasiste();
  Q_INVOKABLE void fopciones();
  Q_INVOKABLE void fmarcafechas();

  void CreateForm();
  bool fvalidarmarca(const QDate& date, const QString& time);
  void fmuestraincidencia(const QDate& date, const QString& time);
  void freinicia();
  // Numbers the copy, writes the work files and builds the daily view anew
  // (`fprocesa` and `FPERIODO`), the grid given the new view.
  void fprocesa();
  // Keeps the punch list and the daily view on the same day: the view
  // follows the list (true) or the list the view (false).
  void figualarreg(bool followList);
  // Makes a row of the list current and selected by program, running no
  // handler.
  void selectListRow(int gridRow);
  // The view's current day: its record, or none.
  bool viewDay(QDate& date, QString& marca1, QString& ho, QString& observation) const;
  // The control window's refill shows the person as the personnel table
  // has them now: the name and the company and group codes.
  void showPersonCodes();
  void fProcesabloques(const QDate& first, const QDate& last, const QString& t1, const QString& t2,
                       const QString& t3, const QString& t4);
  void flProcesabloques(const QDate& first, const QDate& last);
  void CambiarHorario(const std::string& code, bool apply);
  // The event letter of the first chosen option; blank when none is.
  std::string eventLetter() const;
  // Runs a change of the copy and writes the work files; a failed write
  // gives the copy back as it was. False when nothing changed.
  template <typename Change> bool changeCopy(Change&& change);
  void setMode(Mode mode);
  // The copy's row of the selected punch; -1 when none is selected.
  int selectedPunch() const;
  void fillList(int selectRow);
  // The punch list's row of a row of the copy.
  QVector<QVariant> listRow(std::size_t row) const;
  bool writeWorkFiles();
  std::vector<QWidget*> commands() const;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

  Kind kind_ = Kind::Attendance;
  std::unique_ptr<WorkCopy> copy_;
  std::unique_ptr<VariationSource> variation_;
  std::unique_ptr<DailyView> view_;
  std::unique_ptr<dbf::Table> tperiodo_;
  std::filesystem::path workFolder_, tempFolder_;
  Mode mode_ = Mode::Opening;
  bool started_ = false;
  bool opened_ = false;
};

// What "Ajustar" of the personnel window runs for "Asistencia": the window
// for that hand-over, shown modally over `owner`.
void openAdjustmentWindow(QWidget* owner, const organisation::AdjustmentHandOver& handOver);

} // namespace capture

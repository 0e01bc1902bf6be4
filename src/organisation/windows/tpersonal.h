#pragma once

#include "widgets/arraygrid.h"
#include "widgets/form.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenuBar;
class QProgressBar;
class QRadioButton;
class QStatusBar;

namespace processing {
struct Analysis;
}

namespace widgets {
class DatePicker;
class HeaderBar;
class TEdit;
} // namespace widgets

namespace organisation {

struct AdjustmentHandOver;
struct PersonRecord;
enum class AdjustmentKind;

// The windows the personnel window opens for one person, entered by the
// windows themselves as they join the program; until a window is entered,
// the entries that open it stay disabled.
//
// The record editor (Foredicionpersonal), for an add (`lagregar`, no code)
// or an edit of the person with code `cCodperson`; it says through the
// session's LAGREGADO whether it appended a record. The personnel window
// reads the table again afterwards, whatever the editor did.
struct PersonnelEditorRequest {
  bool lagregar = false;
  std::string cCodperson;
  QString caption;
};
using PersonnelEditor = std::function<void(QWidget* owner, const PersonnelEditorRequest& request)>;
void setPersonnelEditor(PersonnelEditor editor);

// The punch adjustment windows ("Asistencia": the attendance window
// TIngresysali, "Marcacion": the control-punch review Tmarcaciones), shown
// modally with the hand-over.
using AdjustmentWindow = std::function<void(QWidget* owner, const AdjustmentHandOver& handOver)>;
void setAdjustmentWindow(AdjustmentKind kind, AdjustmentWindow window);

// The roster preview over MySQL, for one person and the period.
struct RosterPreviewRequest {
  std::string cCodperson;
  std::string cEmpresa;
  QDate dfechai;
  QDate dfechaf;
  std::string cHorario;
  QString caption;
};
using RosterPreview = std::function<void(QWidget* owner, const RosterPreviewRequest& request)>;
void setRosterPreview(RosterPreview preview);

// Today minus 30 days: the first day of the period the window proposes.
QDate FJALAFECHA();

// The personnel window: the list of all persons, the selected person's
// contact data, documents and photo, and what is done for one person: the
// record editor, the delete, the card, the adjustment of the punches of a
// period; and for all of them the printed and exported list and the rebuilt
// indexes.
class TPERSONAL : public widgets::TForm {
  Q_OBJECT

public:
  explicit TPERSONAL(QWidget* owner = nullptr);

  void CreateForm();

  // The grid's positions (from 0) of a row's values; the record number
  // follows the nine shown.
  enum Position { Code, Name, Dni, Fotocheck, Company, Group, Option, Schedule, WorkerType, RecordNumber };

  // The loaded row at the list's current position; none when no row is.
  std::optional<int> selectedRow() const;
  // The photo the panel shows (a file of "imagen"); empty before any.
  QString photoShown() const { return photoShown_; }
  // After the editor changed the person of the selected row: the row takes
  // the record's values again and shows them; a record no longer on file
  // has the list loaded again instead.
  void refreshSelectedRow();

  int nProceso = 0;
  int nColumna = 0;
  bool LOFICIAL = true;

  widgets::HeaderBar* oHeader1 = nullptr;
  QMenuBar* oMenu = nullptr;
  QAction* oNuevo = nullptr;
  QAction* oEditar = nullptr;
  QAction* oAnular = nullptr;
  QAction* oReorganizar = nullptr;
  QAction* oFicha = nullptr;
  QAction* oPeriodo = nullptr;
  QAction* oSalir = nullptr;
  widgets::ArrayGrid* apersonal = nullptr;

  QLabel* oDireccion = nullptr;
  QLabel* oTele1 = nullptr;
  QLabel* oTele2 = nullptr;
  QLabel* oMail = nullptr;
  widgets::TEdit* oDni = nullptr;
  widgets::TEdit* oFotocheck = nullptr;
  widgets::TEdit* oAutogen = nullptr;
  widgets::TEdit* oCusspp = nullptr;
  widgets::TEdit* oCargo = nullptr;
  QLabel* oPages1 = nullptr;

  QGroupBox* oTipoProceso = nullptr;
  QRadioButton* oAsistencia = nullptr;
  QRadioButton* oMarcacion = nullptr;
  widgets::DatePicker* ofechaini = nullptr;
  widgets::DatePicker* oFechafin = nullptr;
  QRadioButton* o4m = nullptr;
  QRadioButton* o6m = nullptr;
  QRadioButton* o8m = nullptr;
  QCheckBox* oActivar = nullptr;
  QLabel* oOrden = nullptr;
  QProgressBar* oBarra = nullptr;
  QStatusBar* oStatusBar = nullptr;

  Q_INVOKABLE void finicia();
  Q_INVOKABLE void fterminapersl();
  Q_INVOKABLE void fterminapersonal();
  Q_INVOKABLE void fmuestra();
  Q_INVOKABLE void fnuevoper();
  Q_INVOKABLE void feditare();
  Q_INVOKABLE void fajustar();
  Q_INVOKABLE void fpreparartareo();
  Q_INVOKABLE void fini();
  Q_INVOKABLE void FEDITAR();
  Q_INVOKABLE void ffechasinicial();
  Q_INVOKABLE void fimprimirficha();
  Q_INVOKABLE void fanular();
  Q_INVOKABLE void lfiltrado();
  Q_INVOKABLE void fordenanombre();
  Q_INVOKABLE void fordenadni();
  Q_INVOKABLE void fordenacodigo();
  Q_INVOKABLE void fordenfotocheck();
  Q_INVOKABLE void fordenlocal();
  Q_INVOKABLE void fordengrupo();
  Q_INVOKABLE void flistado();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void ffficha();
  Q_INVOKABLE void feditarper();
  Q_INVOKABLE void freorganizar();
  Q_INVOKABLE void fanularper();
  Q_INVOKABLE void fnuevop();
  Q_INVOKABLE void fproc();

  // The period analysis of the selected person: "Reportes" > "Analisis de un
  // periodo" and the header's "Revisar".
  Q_INVOKABLE void fperiodo();
  Q_INVOKABLE void flperiodo();
  // Numbers the person's punches of the period (of type " " attendance or
  // "M" control) and makes the day rows; false when it could not be done
  // (the person was told why).
  bool fiproces(const QDate& dFirst, const QDate& dLast, const QString& cCodPerson, QChar cType);
  // Moves the progress bar while the punches are gone through.
  void FPROCESARASISTENCIA(int percent);
  // The older computation of the station's workday table, with overtime,
  // night time and pay, over the punches its arguments select (blank texts
  // select everyone). No event of the window is bound to it yet. False when
  // it could not be done (the person was told why).
  bool fiprocesar(const QString& cEmpresa, const QString& cGrupo, const QString& cOpcion, const QString& cDni,
                  const QDate& dFirst, const QDate& dLast, const QString& cCodPerson, QChar cType);
  // The attendance report and the marks report of the analysed period.
  void fprintrepo();
  void fprintrepm();
  // Prints `cText` through its preview as a grid of `nWidth` characters laid
  // out for `nLines` lines, then offers the copy of the whole text.
  void fimprimerepo(const QString& cText, int nWidth, int nLines);
  // The analysis the reports are printed from; none before the first.
  const processing::Analysis* lastAnalysis() const { return analysis_.get(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Loads the list (code order); an empty file starts one add, unless the
  // load follows an add already, so that an editor that saved nothing
  // listable is not opened again and again.
  void load(bool mayStartAdd);
  void replaceRows(std::vector<widgets::GridRow> rows);
  // Puts the row at that grid position current (kept within the list) and
  // shows it.
  void selectGridRow(int gridRow);
  void setOrder(const QString& label, int column);
  void showDetails(const std::optional<PersonRecord>& person, const widgets::GridRow& row);
  // The rows of the list as they stand, in the grid's order and filter.
  std::vector<const widgets::GridRow*> heldRows() const;
  void standOnLastRow();
  void enableEntries();

  // Keeps the copy of a printed report in the export folder.
  void keepCopy(const QString& text);

  std::shared_ptr<const processing::Analysis> analysis_;
  bool quiet_ = false; // the program moves the selection: no show
  bool adding_ = false;
  // The grid is shown again at every restore of the window; only its first
  // showing sets the period and the row.
  bool gridShown_ = false;
  QString photoShown_;
};

std::unique_ptr<widgets::TForm> makeTPERSONAL(QWidget* owner);

} // namespace organisation

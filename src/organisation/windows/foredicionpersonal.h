#pragma once

#include "organisation/personneledit.h"
#include "widgets/form.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;

namespace widgets {
class DatePicker;
class HeaderBar;
class MaskedEdit;
class TMemo;
} // namespace widgets

namespace organisation {

struct PersonnelEditorRequest;

// The fingerprint enrolment the editor hands a person to: the clocks enter
// it as they join the program (the question, then the enrolment window over
// `mainWindow`); until they do, "Enrolar Huella" stays disabled.
using EnrolmentOpener = std::function<bool(QWidget* mainWindow, int nReloj, std::int64_t nusuario,
                                           const QString& cUsuario, const QString& cDni)>;
void setEnrolmentOpener(EnrolmentOpener opener);

// The personnel record editor: adds one person to `personal` (`lagregar`)
// or changes the record of `cCodperson`, stores the person's photo and
// starts the enrolment of a finger on a clock.
class Foredicionpersonal : public widgets::TForm {
  Q_OBJECT

public:
  explicit Foredicionpersonal(QWidget* owner = nullptr);

  void CreateForm();

  bool lagregar = true;
  QString cCodperson;
  int nreloj = 1;

  // The values the controls hold now, by control name, as the save takes them.
  PersonnelValues values() const;
  // Puts stored values into the controls.
  void setValues(const PersonnelValues& values);
  // The photo the photo field shows (a file of "imagen"); empty for none.
  QString photoShown() const { return photoShown_; }

  widgets::HeaderBar* oHeader1 = nullptr;
  QLabel* ofotofija = nullptr;
  QLabel* oResumen = nullptr;
  QTabWidget* oFolder = nullptr;

  widgets::MaskedEdit* oCodigo = nullptr;
  widgets::MaskedEdit* oNombre = nullptr;
  widgets::MaskedEdit* oDireccion = nullptr;
  widgets::MaskedEdit* oDNI = nullptr;
  widgets::MaskedEdit* oClavereloj = nullptr;
  widgets::MaskedEdit* ofotocheck = nullptr;
  widgets::MaskedEdit* oRfid = nullptr;
  widgets::TMemo* oMemo1 = nullptr;
  QLabel* oImage2 = nullptr;

  widgets::MaskedEdit* oRuc = nullptr;
  widgets::MaskedEdit* olibmilitar = nullptr;
  widgets::DatePicker* oFechanac = nullptr;
  widgets::MaskedEdit* oTele1 = nullptr;
  widgets::MaskedEdit* oTele2 = nullptr;
  widgets::MaskedEdit* oCelular = nullptr;
  QRadioButton* oSoltero = nullptr;
  QRadioButton* oCasado = nullptr;
  QRadioButton* oViudo = nullptr;
  QRadioButton* oDivorciado = nullptr;
  QRadioButton* oSeparado = nullptr;
  QRadioButton* oConviviente = nullptr;
  QRadioButton* oMas = nullptr;
  QRadioButton* oFem = nullptr;
  widgets::MaskedEdit* oReferencias = nullptr;
  widgets::MaskedEdit* oDirReferencial = nullptr;
  widgets::MaskedEdit* oFamiliar = nullptr;
  widgets::MaskedEdit* oMail = nullptr;
  widgets::MaskedEdit* oConyuque = nullptr;

  widgets::MaskedEdit* oSueldo = nullptr;
  widgets::MaskedEdit* oModalidad = nullptr;
  QCheckBox* oActivo = nullptr;
  widgets::MaskedEdit* oCusspp = nullptr;
  widgets::MaskedEdit* oAutogen = nullptr;
  QComboBox* oEmpresa = nullptr;
  QComboBox* oHorario = nullptr;
  QComboBox* oGrupo = nullptr;
  QComboBox* oOpcion = nullptr;
  widgets::MaskedEdit* oPuesto = nullptr;
  widgets::MaskedEdit* oSupervisor = nullptr;
  widgets::DatePicker* oFechaingreso = nullptr;
  widgets::DatePicker* oFecharetiro = nullptr;
  QCheckBox* oFretiro = nullptr;
  QRadioButton* oDes = nullptr;
  QRadioButton* oEmp = nullptr;
  QRadioButton* oObr = nullptr;

  QRadioButton* oReloj1 = nullptr;
  QRadioButton* oReloj2 = nullptr;
  QRadioButton* oReloj3 = nullptr;
  QRadioButton* oReloj4 = nullptr;
  QRadioButton* oReloj5 = nullptr;
  QPushButton* enrolar = nullptr;

  QPushButton* oGrabar = nullptr;
  QPushButton* oSalir = nullptr;
  QStatusBar* oStatusBar = nullptr;

  Q_INVOKABLE void fcargainicial();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fgrabar();
  Q_INVOKABLE void fcargafoto();
  Q_INVOKABLE void fcargarimagen();
  // Selects in the combo the item carrying the stored code, its last
  // `length` characters or its first (`fromRight` false); "No Definido"
  // when none does. A code its table no longer holds gets an item of its own.
  void FBUSCARC(const QString& code, QComboBox* combo, int length, bool fromRight);
  Q_INVOKABLE void fgrabard();
  Q_INVOKABLE void fsalida();
  Q_INVOKABLE bool fvalidapersonal();
  Q_INVOKABLE void fenrolar();

protected:
  void showEvent(QShowEvent* event) override;

private:
  QComboBox* comboOf(std::string_view control) const;
  ComboKind kindOf(const QComboBox* combo) const;
  // Whether the code field's code is on file; none when the table could
  // not be read (the person was told).
  std::optional<bool> registered();
  void showPhoto(QLabel* panel, const QString& file);

  bool loaded_ = false;
  QString photoShown_;
};

// Opens the editor modally over the personnel window for the request.
void openPersonnelEditor(QWidget* owner, const PersonnelEditorRequest& request);

} // namespace organisation

#pragma once

#include "widgets/form.h"

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QStatusBar;

namespace widgets {
class ArrayGrid;
class DatePicker;
class HeaderBar;
class StatusText;
} // namespace widgets

namespace capture {

class VariationSource;
struct TrustedPerson;
struct TrustedRequest;
struct TrustedSummary;

// What the two windows that generate punches for chosen staff share: the
// person list with its filter row, the options of "Tipo de Marcacion" and
// "Opciones de Marcacion", the range, the progress bar, the header bar with
// "Procesar Seleccion", "Consolidar" (a double click) and "Salir", and the
// consolidation of the work table `fasiste`. Each window builds its list and
// runs its own generation.
class GenerationFrame : public widgets::TForm {
  Q_OBJECT

public:
  ~GenerationFrame() override;

  // Where the generated punches' variations come from (a seeded source for
  // a repeatable run); a pseudo-random one unless given.
  void setVariationSource(std::unique_ptr<VariationSource> source);

  widgets::ArrayGrid* aPersonal = nullptr;
  QCheckBox* oFiltrado = nullptr;
  QComboBox* oComboRandom = nullptr;
  QComboBox* oCombotardanza = nullptr;
  widgets::DatePicker* oFechainicial = nullptr;
  widgets::DatePicker* oFechaFinal = nullptr;
  QGroupBox* oTipoMarcacion = nullptr;
  QRadioButton* oRemplazar = nullptr;
  QRadioButton* oTardanza = nullptr;
  QPlainTextEdit* oMemo1 = nullptr;
  QGroupBox* oOpciones = nullptr;
  QCheckBox* oAsignado = nullptr;
  QCheckBox* oCheckFeriados = nullptr;
  QCheckBox* oLunes = nullptr;
  QCheckBox* oMartes = nullptr;
  QCheckBox* oMiercoles = nullptr;
  QCheckBox* oJueves = nullptr;
  QCheckBox* oViernes = nullptr;
  QCheckBox* oSabado = nullptr;
  QCheckBox* oDomingo = nullptr;
  // oLunes .. oDomingo
  std::array<QCheckBox*, 7> weekdayBoxes() const;
  QCheckBox* oSiAsiste = nullptr;
  QCheckBox* oEspecial = nullptr;
  QProgressBar* oProgress = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  // The counts of the last generation, beside the window's own text.
  widgets::StatusText* oResultado = nullptr;

protected:
  // The columns of the person list.
  enum Column { Codigo, Nombre, Dni, Empresa, Grupo, Opcion, Ho };

  struct Captions {
    QString title;    // the window's own caption
    QString replace;  // the replace option
    QString assigned; // the check box that sets the weekday boxes
    bool weekdays;    // whether the weekday boxes are shown
  };
  explicit GenerationFrame(QWidget* owner);
  void buildFrame(const Captions& captions);

  // What the options ask for over the pickers' range.
  TrustedRequest request() const;
  VariationSource& variation() { return *source_; }
  // The grid rows the generation is for, in grid order: none unless two or
  // more are selected.
  std::vector<int> chosenRows() const;
  std::vector<QWidget*> commands() const;
  void showSummary(const TrustedSummary& summary);
  void progressTo(int percent);

  // The window's own generation for the chosen persons (none: fewer than
  // two chosen), into a new work table. Throws TableInUse or dbf::Error.
  virtual TrustedSummary generateFor(const std::vector<TrustedPerson>& persons) = 0;

  std::filesystem::path workFolder_;

private:
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void ffiltrado();
  Q_INVOKABLE void fasignado();
  Q_INVOKABLE void fayudatipo1();
  Q_INVOKABLE void fseleccionr();
  // "Procesar Seleccion" up to the closing message: the question before an
  // unconsolidated work table is replaced, then the generation.
  Q_INVOKABLE void fseleccionar();
  Q_INVOKABLE void fconsolida();

  bool eventFilter(QObject* watched, QEvent* event) override;

  std::unique_ptr<VariationSource> source_;
  QButtonGroup* tipo_ = nullptr;
};

} // namespace capture

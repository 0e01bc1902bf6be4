#pragma once

#include "widgets/form.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace widgets {
class ArrayGrid;
class DatePicker;
class HeaderBar;
} // namespace widgets

namespace clocks {

// The photo monitoring window: the photos clocks with a camera took of each
// punch, filed into the working folder and registered ("Cargar Fotos"),
// listed for a range of dates ("Procesar") with the captured photo shown
// beside the person's own and whether the punch reached the system, and
// copied under a readable name for review ("Separar", "Ver Separadas"). It
// talks to no clock.
class fmonitorfotos : public widgets::TForm {
  Q_OBJECT

public:
  explicit fmonitorfotos(QWidget* owner = nullptr);
  ~fmonitorfotos() override;

  void CreateForm();
  Q_INVOKABLE void fcargarfotos();
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fmuestra();
  Q_INVOKABLE void ffiltrado();
  Q_INVOKABLE void frevsepadas();
  Q_INVOKABLE void fsepara();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fmuestrar();

  // The files the two panels show now; empty for an empty panel.
  QString personShown() const { return personShown_; }
  QString captureShown() const { return captureShown_; }

  widgets::HeaderBar* oHeader1 = nullptr;  // "Cargar Fotos", "Separar", "Ver Separadas", "Salida"
  widgets::ArrayGrid* oMonitor = nullptr;  // the registered photos
  widgets::ArrayGrid* oRevision = nullptr; // the review copies, in the same place
  QGroupBox* oFechas = nullptr;            // "Fechas Proceso"
  widgets::DatePicker* oFechai = nullptr;  // "Desde"
  widgets::DatePicker* oFechaf = nullptr;  // "Hasta"
  QPushButton* oButton1 = nullptr;         // "Procesar"
  QCheckBox* oFiltro = nullptr;            // "Filtradoespecial"
  QGroupBox* oGrupoMonitor = nullptr;      // "Monitor"
  QLabel* oPages1 = nullptr;               // the person's photo
  QLabel* oPages2 = nullptr;               // the captured photo
  QLabel* oLabel1 = nullptr;               // "Marca Validada" or blank
  QProgressBar* oProgressBar1 = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oMensaje = nullptr; // counts and reasons beside the status text
  // Where the folder dialog opens: the folder the last load came from, the
  // working folder before any.
  QString ofolderfotos;

private:
  std::vector<QWidget*> commands() const;
  void showMonitor();
  void showRevision();
  // The loaded row under the grid's current row; none without one.
  std::optional<int> currentRow(const widgets::ArrayGrid* grid) const;
  void selectFirst(widgets::ArrayGrid* grid);
  // Shows the picture in the panel, or leaves the panel empty for none (or
  // for a file that is no readable picture); the file shown, else empty.
  QString showPicture(QLabel* panel, const std::optional<std::filesystem::path>& file);
  void clearPanels();

  QString personShown_;
  QString captureShown_;
};

std::unique_ptr<widgets::TForm> makeFmonitorfotos(QWidget* owner);

} // namespace clocks

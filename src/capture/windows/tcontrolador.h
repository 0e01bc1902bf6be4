#pragma once

#include "widgets/form.h"

#include <QString>

#include <cstdint>

class QLabel;
class QStatusBar;
class QToolBox;

namespace widgets {
class ArrayGrid;
class HeaderBar;
} // namespace widgets

namespace capture {

// A browser of the most recent punches, beside the selected person's name
// and photo: the last records of the punch table, deleted ones left out,
// each with its record number.
class TControlador : public widgets::TForm {
  Q_OBJECT

public:
  explicit TControlador(QWidget* owner = nullptr);

  // How many records before the last one the list starts.
  static constexpr std::uint32_t kRecent = 40000;

  // The grid's columns; the personnel code rides along unseen, as the
  // person of a row is found by it.
  enum Column { Dni, Fecha, Hora, Empresa, Grupo, Obs, Code };

  void CreateForm();

  // The picture file shown for the selected row; empty when none could be
  // shown.
  QString photoShown() const { return photoShown_; }

  widgets::HeaderBar* oHeader1 = nullptr;
  QToolBox* oExplorer = nullptr;
  QLabel* oNombre1 = nullptr;
  QLabel* oPages4 = nullptr;
  widgets::ArrayGrid* oAconsultas = nullptr;
  QStatusBar* oStatusBar1 = nullptr;

private:
  Q_INVOKABLE void finicia();
  Q_INVOKABLE void fmuestrac();
  Q_INVOKABLE void fsalir();

  QString photoShown_;
};

} // namespace capture

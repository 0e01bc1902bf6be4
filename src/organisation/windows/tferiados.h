#pragma once

#include "widgets/arraygrid.h"
#include "widgets/form.h"

#include <QDate>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStatusBar;

namespace widgets {
class DatePicker;
class HeaderBar;
class MaskedEdit;
class TEdit;
} // namespace widgets

namespace organisation {

// The holidays' window: the list of holiday dates with their reasons. A
// stored holiday keeps its date; only its reason can be changed.
class TFeriados : public widgets::TForm {
  Q_OBJECT

public:
  enum class Panel { Showing, Adding, Editing };

  explicit TFeriados(QWidget* owner = nullptr);

  void CreateForm();
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fmostrar();
  Q_INVOKABLE void fagregar();
  Q_INVOKABLE void feditar();
  Q_INVOKABLE void flistados();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fanular();
  Q_INVOKABLE void fgrabar();
  Q_INVOKABLE bool fvalopcion();

  bool lnuevo = false; // a new holiday is being entered
  Panel panel() const { return panel_; }

  widgets::HeaderBar* oHeader = nullptr;
  widgets::ArrayGrid* oFeriados = nullptr;
  QLabel* oLabelFecha = nullptr;
  QLabel* oLabelMotivo = nullptr;
  widgets::DatePicker* oFecha = nullptr;
  widgets::TEdit* oFecha1 = nullptr;
  widgets::MaskedEdit* oTipo = nullptr;
  QPushButton* oGrabar = nullptr;
  QStatusBar* oStatusBar = nullptr;

  // The loaded row at the list's current position; none when no row is.
  std::optional<int> selectedRow() const;

private:
  void selectGridRow(int gridRow);
  void showPicker(bool adding);
  // widgets::tableStep for `feriado`.
  bool tableStep(const std::function<void()>& step);

  Panel panel_ = Panel::Showing;
  bool quiet_ = false;
};

std::unique_ptr<widgets::TForm> makeTFeriados(QWidget* owner);

} // namespace organisation

#pragma once

#include "organisation/codes.h"
#include "widgets/arraygrid.h"
#include "widgets/form.h"

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace widgets {
class HeaderBar;
class MaskedEdit;
} // namespace widgets

namespace clocks {

// The list of installed clocks (`freloj`): built and kept as the work groups'
// window is (the list of codes, a detail panel, add, change, delete with a
// pack and a new load, the code checks, the printed listing), over a
// two-digit code, a description and an address. It is for the operator's
// reference: no connection reads it.
class Trelojes : public widgets::TForm {
  Q_OBJECT

public:
  enum class Panel { Showing, Adding, Editing };

  explicit Trelojes(QWidget* owner = nullptr);

  bool lnuevo = false; // a new clock is being added

  void CreateForm();
  void finicio();
  void fmuestrag();
  void fnuevogrupo();
  void feditargrupo();
  void feliminargrupo();
  void flistado();
  void fvalidagrupo();
  void fgrabar();
  bool fvalidagrup();
  void fsalir();
  std::string fsugierenuevo();

  widgets::HeaderBar* oHeader = nullptr;
  widgets::ArrayGrid* Agrupos = nullptr;
  QGroupBox* oGroupBox1 = nullptr; // "Datos Generales"
  widgets::MaskedEdit* ocGgrupo = nullptr;
  widgets::MaskedEdit* oDesgrup = nullptr;
  widgets::MaskedEdit* oDesgrup1 = nullptr;
  QCheckBox* oUsb = nullptr; // shown only: neither loaded nor stored
  QPushButton* oGrabar = nullptr;
  QStatusBar* oStatusBar = nullptr;

  Panel panel() const { return panel_; }
  // The loaded row at the list's current position; none when no row is.
  std::optional<int> selectedRow() const;

private:
  widgets::GridRow rowOf(const organisation::CodeRecord& record) const;
  organisation::CodeRecord recordOf(const widgets::GridRow& row) const;
  organisation::CodeRecord recordFromFields() const;
  void fillFields(const widgets::GridRow& row);
  void lockFields(bool locked, bool keepCode = false);
  void setSaveButton(bool shown, bool enabled);
  void replaceRows(std::vector<widgets::GridRow> rows);
  void selectGridRow(int gridRow);
  // Runs a table step; a table held by another station stops it with the
  // notice that says so (false).
  bool tableStep(const std::function<void()>& step);

  Panel panel_ = Panel::Showing;
  bool quiet_ = false; // the program moves the selection: no show
};

std::unique_ptr<widgets::TForm> makeTrelojes(QWidget* owner);

} // namespace clocks

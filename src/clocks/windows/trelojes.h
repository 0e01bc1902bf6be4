#pragma once

#include "organisation/windows/codetablewindow.h"

#include <memory>

class QCheckBox;

namespace clocks {

// The list of installed clocks (`freloj`): a window of the code-table family
// built as the work groups' one (delete with a pack and a new load), over a
// two-digit code, a description and an address, with a "USB" box of its own.
// It is for the operator's reference: no connection reads it.
class Trelojes : public organisation::CodeTableWindow {
  Q_OBJECT

public:
  explicit Trelojes(QWidget* owner = nullptr);

  void CreateForm();
  void finicio() { load(); }
  void fmuestrag() { showSelected(); }
  void fnuevogrupo() { startAdd(); }
  void feditargrupo() { startEdit(); }
  void feliminargrupo() { remove(); }
  void flistado() { printListing(); }
  void fvalidagrupo() { checkTyping(); }
  void fgrabar() { save(); }
  bool fvalidagrup() { return checkLeaving(); }
  void fsalir() { close(); }
  std::string fsugierenuevo() { return suggest(); }

  widgets::ArrayGrid* Agrupos = nullptr;
  QGroupBox* oGroupBox1 = nullptr; // "Datos Generales"
  widgets::MaskedEdit* ocGgrupo = nullptr;
  widgets::MaskedEdit* oDesgrup = nullptr;
  widgets::MaskedEdit* oDesgrup1 = nullptr;
  QCheckBox* oUsb = nullptr; // shown only: neither loaded nor stored

protected:
  void addPanelControls(QWidget* panel, QFormLayout* entries) override;
};

std::unique_ptr<widgets::TForm> makeTrelojes(QWidget* owner);

} // namespace clocks

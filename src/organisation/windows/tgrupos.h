#pragma once

#include "organisation/windows/codetablewindow.h"

#include <memory>

namespace organisation {

// The work groups' maintenance window.
class TGrupos : public CodeTableWindow {
  Q_OBJECT

public:
  explicit TGrupos(QWidget* owner = nullptr);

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
  widgets::MaskedEdit* ocGgrupo = nullptr;
  widgets::MaskedEdit* oDesgrup = nullptr;
  widgets::MaskedEdit* oDesgrup1 = nullptr;
  widgets::MaskedEdit* oDesgrup2 = nullptr;
};

std::unique_ptr<widgets::TForm> makeTGrupos(QWidget* owner);

} // namespace organisation

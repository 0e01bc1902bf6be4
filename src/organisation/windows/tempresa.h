#pragma once

#include "organisation/windows/codetablewindow.h"

#include <memory>

namespace organisation {

// The companies' maintenance window.
class Tempresa : public CodeTableWindow {
  Q_OBJECT

public:
  explicit Tempresa(QWidget* owner = nullptr);

  void CreateForm();
  void finiciar() { load(); }
  void fmuestrae() { showSelected(); }
  void fsalir() { close(); }
  void flistado() { printListing(); }
  void feliminarempresa() { remove(); }
  void feditarempresa() { startEdit(); }
  void fnuevaempresa() { startAdd(); }
  void fvalidaempresa() { checkTyping(); }
  bool fvalidaempre() { return checkLeaving(); }
  void fgrabar() { save(); }
  std::string fsugierenuevo() { return suggest(); }
  // Shows the selected row again when the list or the last label is shown;
  // an add or a change under way keeps its open fields.
  void fmostrar();
  void fver1() { fmostrar(); }
  void fver2() { fmostrar(); }
  void fver4() { fmostrar(); }

  widgets::ArrayGrid* aempresa = nullptr;
  widgets::MaskedEdit* ocgempresa = nullptr;
  widgets::MaskedEdit* oRazonsoc = nullptr;
  widgets::MaskedEdit* oruc = nullptr;
  widgets::MaskedEdit* oDireccio = nullptr;
  widgets::MaskedEdit* odat1 = nullptr;
  widgets::MaskedEdit* odat2 = nullptr;
  widgets::MaskedEdit* odat3 = nullptr;
  QLabel* oLabel7 = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

std::unique_ptr<widgets::TForm> makeTempresa(QWidget* owner);

} // namespace organisation

#pragma once

#include "organisation/windows/codetablewindow.h"

#include <memory>

namespace organisation {

// The optional codes' maintenance window; its codes are digits only,
// zero-filled to five.
class TOpciones : public CodeTableWindow {
  Q_OBJECT

public:
  explicit TOpciones(QWidget* owner = nullptr);

  void CreateForm();
  void finicio() { load(); }
  void fmuestrao() { showSelected(); }
  void fvalidaopcion() { checkTyping(); }
  bool fvalidaopc() { return checkLeaving(); }
  void fgrabar() { save(); }
  void fnuevogrupo() { startAdd(); }
  void feditargrupo() { startEdit(); }
  void feliminargrupo() { remove(); }
  void flistado() { printListing(); }
  void fsalir() { close(); }
  std::string fsugierenuevo() { return suggest(); }

  widgets::ArrayGrid* aopciones = nullptr;
  widgets::MaskedEdit* ocgopcion = nullptr;
  widgets::MaskedEdit* oDesopc = nullptr;
  widgets::MaskedEdit* oDesopc1 = nullptr;
  widgets::MaskedEdit* oDesopc2 = nullptr;
};

std::unique_ptr<widgets::TForm> makeTOpciones(QWidget* owner);

} // namespace organisation

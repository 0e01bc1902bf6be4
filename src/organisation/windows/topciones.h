/*
 * Declares the options window as a thin layer over CodeTableWindow: each invokable method opens a
 * trace for the length of the call and forwards to one inherited operation. The method names form
 * the link to the design passed to the base class, which lists them as strings.
 */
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
  Q_INVOKABLE void finicio() {
    const widgets::MethodTrace trace;
    load();
  }
  Q_INVOKABLE void fmuestrao() {
    const widgets::MethodTrace trace;
    showSelected();
  }
  Q_INVOKABLE void fvalidaopcion() {
    const widgets::MethodTrace trace;
    checkTyping();
  }
  // The result of checkLeaving is passed back unchanged, so the caller learns the outcome of the
  // check.
  Q_INVOKABLE bool fvalidaopc() {
    const widgets::MethodTrace trace;
    return checkLeaving();
  }
  Q_INVOKABLE void fgrabar() {
    const widgets::MethodTrace trace;
    save();
  }
  Q_INVOKABLE void fnuevogrupo() {
    const widgets::MethodTrace trace;
    startAdd();
  }
  Q_INVOKABLE void feditargrupo() {
    const widgets::MethodTrace trace;
    startEdit();
  }
  Q_INVOKABLE void feliminargrupo() {
    const widgets::MethodTrace trace;
    remove();
  }
  Q_INVOKABLE void flistado() {
    const widgets::MethodTrace trace;
    printListing();
  }
  Q_INVOKABLE void fsalir() {
    const widgets::MethodTrace trace;
    close();
  }
  std::string fsugierenuevo() { return suggest(); }

  // Null until CreateForm has run; they point at widgets obtained from the base class, and this
  // class does not delete them.
  widgets::ArrayGrid* aopciones = nullptr;
  widgets::MaskedEdit* ocgopcion = nullptr;
  widgets::MaskedEdit* oDesopc = nullptr;
  widgets::MaskedEdit* oDesopc1 = nullptr;
  widgets::MaskedEdit* oDesopc2 = nullptr;
};

std::unique_ptr<widgets::TForm> makeTOpciones(QWidget* owner);

} // namespace organisation

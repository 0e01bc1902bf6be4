/*
 * Gives the shared code-table window the method and field names used for companies. The invokable
 * methods are thin wrappers that open a trace and pass on to a CodeTableWindow method, while the
 * design set up in the source file lists ten of them by name. The widget members are further
 * pointers to widgets of the base class, set once by CreateForm.
 */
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
  Q_INVOKABLE void finiciar() {
    const widgets::MethodTrace trace;
    load();
  }
  Q_INVOKABLE void fmuestrae() {
    const widgets::MethodTrace trace;
    showSelected();
  }
  Q_INVOKABLE void fsalir() {
    const widgets::MethodTrace trace;
    close();
  }
  Q_INVOKABLE void flistado() {
    const widgets::MethodTrace trace;
    printListing();
  }
  Q_INVOKABLE void feliminarempresa() {
    const widgets::MethodTrace trace;
    remove();
  }
  Q_INVOKABLE void feditarempresa() {
    const widgets::MethodTrace trace;
    startEdit();
  }
  Q_INVOKABLE void fnuevaempresa() {
    const widgets::MethodTrace trace;
    startAdd();
  }
  Q_INVOKABLE void fvalidaempresa() {
    const widgets::MethodTrace trace;
    checkTyping();
  }
  // Unlike fvalidaempresa, this one returns the result of its check to the caller.
  Q_INVOKABLE bool fvalidaempre() {
    const widgets::MethodTrace trace;
    return checkLeaving();
  }
  Q_INVOKABLE void fgrabar() {
    const widgets::MethodTrace trace;
    save();
  }
  // Not invokable, so it cannot be reached by name through Qt's meta-object system; it has to be
  // called directly.
  std::string fsugierenuevo() { return suggest(); }
  // Shows the selected row again when the list or the last label is shown;
  // an add or a change under way keeps its open fields.
  Q_INVOKABLE void fmostrar();
  Q_INVOKABLE void fver1() {
    const widgets::MethodTrace trace;
    fmostrar();
  }
  Q_INVOKABLE void fver2() {
    const widgets::MethodTrace trace;
    fmostrar();
  }
  // The event filter calls this by name when the list is shown; for the label it calls fmostrar
  // directly.
  Q_INVOKABLE void fver4() {
    const widgets::MethodTrace trace;
    fmostrar();
  }

  // Null until CreateForm has run. The base class supplies these widgets, and this class does not
  // delete them.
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

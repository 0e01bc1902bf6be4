/*
 * Gives the shared code-table window the method and field names used for work groups. Each
 * invokable method opens a trace and hands over to one base class method, so the behaviour itself
 * lies in CodeTableWindow and in the design passed to it.
 */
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
  Q_INVOKABLE void finicio() {
    // The trace is a local object, so it lasts until the method returns and covers the whole call.
    const widgets::MethodTrace trace;
    load();
  }
  Q_INVOKABLE void fmuestrag() {
    const widgets::MethodTrace trace;
    showSelected();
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
  Q_INVOKABLE void fvalidagrupo() {
    const widgets::MethodTrace trace;
    checkTyping();
  }
  Q_INVOKABLE void fgrabar() {
    const widgets::MethodTrace trace;
    save();
  }
  // Passes the check's result back, while fvalidagrupo returns nothing.
  Q_INVOKABLE bool fvalidagrup() {
    const widgets::MethodTrace trace;
    return checkLeaving();
  }
  Q_INVOKABLE void fsalir() {
    const widgets::MethodTrace trace;
    close();
  }
  std::string fsugierenuevo() { return suggest(); }

  // Null until CreateForm fetches them from the base class; they are not deleted here.
  widgets::ArrayGrid* Agrupos = nullptr;
  widgets::MaskedEdit* ocGgrupo = nullptr;
  widgets::MaskedEdit* oDesgrup = nullptr;
  widgets::MaskedEdit* oDesgrup1 = nullptr;
  widgets::MaskedEdit* oDesgrup2 = nullptr;
};

std::unique_ptr<widgets::TForm> makeTGrupos(QWidget* owner);

} // namespace organisation

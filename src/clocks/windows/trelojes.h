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

  Q_INVOKABLE void CreateForm();
  Q_INVOKABLE void finicio() {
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
  Q_INVOKABLE bool fvalidagrup() {
    const widgets::MethodTrace trace;
    return checkLeaving();
  }
  Q_INVOKABLE void fsalir() {
    const widgets::MethodTrace trace;
    close();
  }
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

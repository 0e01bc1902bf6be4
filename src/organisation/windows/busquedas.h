#pragma once

#include "widgets/arraygrid.h"
#include "widgets/form.h"

#include <memory>
#include <string>

namespace organisation {

// The lookup dialog: companies, groups, options or schedules in a list,
// chosen by the table name it is given ("EMPRESA", "GRUPOS", "OPCIONES",
// "HORARIOS"). Enter or a double click in the list closes it; it hands
// nothing back.
class busquedas : public widgets::TForm {
  Q_OBJECT

public:
  explicit busquedas(std::string CTABLAB, QWidget* owner = nullptr);

  void CreateForm();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fcarg();
  Q_INVOKABLE void fbusk();
  Q_INVOKABLE void fbuskar();
  Q_INVOKABLE void fcargardata();

  widgets::ArrayGrid* oLista = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::string CTABLAB_;
};

} // namespace organisation

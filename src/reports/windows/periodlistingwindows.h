#pragma once

#include "reports/windows/listing.h"

#include <memory>

class QCheckBox;

namespace reports {

// Where the processed period lives: "c:\velmora\temp\preporte.dbf" on this
// machine.
std::filesystem::path CFILER();

// Days on which the first punch came after the expected entry.
class TListTardanza : public ListingWindow {
  Q_OBJECT

public:
  explicit TListTardanza(QWidget* owner = nullptr);
  void CreateForm();
  Q_INVOKABLE void fcambiar();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void fsalir();
  void fcargar();

  widgets::ArrayGrid* otardanzas = nullptr;
  QCheckBox* oActivar = nullptr;
};

// Days whose punches do not pair up.
class TListMarcErroneas : public ListingWindow {
  Q_OBJECT

public:
  explicit TListMarcErroneas(QWidget* owner = nullptr);
  void CreateForm();
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fcambiarfiltro();

  widgets::ArrayGrid* oErroneas = nullptr;
  QCheckBox* oActivar = nullptr;
};

// Every operator note with the person's DNI and name.
class TListIncidencias : public ListingWindow {
  Q_OBJECT

public:
  explicit TListIncidencias(QWidget* owner = nullptr);
  void CreateForm();
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void factivar();

  widgets::ArrayGrid* omarcacion = nullptr;
  QCheckBox* oActivar = nullptr;
};

// A window nothing opens: its caption and no controls.
class TListPersonal : public widgets::TForm {
  Q_OBJECT

public:
  explicit TListPersonal(QWidget* owner = nullptr);
  void CreateForm();
};

std::unique_ptr<widgets::TForm> makeTListTardanza(QWidget* owner);
std::unique_ptr<widgets::TForm> makeTListMarcErroneas(QWidget* owner);
std::unique_ptr<widgets::TForm> makeTListIncidencias(QWidget* owner);

} // namespace reports

#pragma once

#include "reports/windows/listing.h"

#include <QDate>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace reports {

// The condensed summary: one row per person of the processed period with
// its hours, day counts, overtime and lateness, loaded on "Procesar".
class TListHorasEx : public ListingWindow {
  Q_OBJECT

public:
  explicit TListHorasEx(QWidget* owner = nullptr);
  void CreateForm();

  // The printout and the two exports as the header buttons make them: over
  // the rows the grid holds, with the status text of the moment.
  widgets::PrintLayout printLayout() const;
  ExportLayout fullExportLayout() const;
  ExportLayout payrollExportLayout() const;

  widgets::ArrayGrid* oAmensual = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QCheckBox* oFiltro = nullptr;
  QProgressBar* oProgressBar1 = nullptr;
  QLabel* oLabel1 = nullptr;
  QPushButton* oButton1 = nullptr;
  QDate dfechaini, dfechafin;

private:
  Q_INVOKABLE void fimprime();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void CALULORUM();
  Q_INVOKABLE void ffiltro();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fexportare();
  Q_INVOKABLE void fajustar();
  Q_INVOKABLE void procesar();
  Q_INVOKABLE void fcargare();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void fplanicare();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fplanicarep();
};

// The weekly summary: for each seven-day window of the processed period,
// one row per person with that week's hours; loaded when it opens.
class TListSemanal : public ListingWindow {
  Q_OBJECT

public:
  explicit TListSemanal(QWidget* owner = nullptr);
  void CreateForm();

  widgets::PrintLayout printLayout() const;
  ExportLayout exportLayout() const;

  widgets::ArrayGrid* oSemana = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QCheckBox* oactivar = nullptr;
  QDate dFechain, dFechaFin;
  QStringList aTitulo;

private:
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fcabecera();
  Q_INVOKABLE void fdatos();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void factivar();

  bool ready_ = false; // the period's tables are there
};

std::unique_ptr<widgets::TForm> makeTListHorasEx(QWidget* owner);
std::unique_ptr<widgets::TForm> makeTListSemanal(QWidget* owner);

} // namespace reports

#pragma once

#include "reports/windows/listing.h"

#include <memory>

class QCheckBox;

namespace reports {

// The control-mark listing: the shift-days of the last period run over
// control punches with their first six marks, how many marks each holds and
// its status text; loaded when it opens.
class TListmarcas : public ListingWindow {
  Q_OBJECT

public:
  explicit TListmarcas(QWidget* owner = nullptr);
  void CreateForm();

  // The printout and the export as the header buttons make them, over the
  // rows the grid holds.
  widgets::PrintLayout printLayout() const;
  ExportLayout exportLayout() const;

  widgets::ArrayGrid* omarcacion = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QCheckBox* oActivar = nullptr;

private:
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void factivar();
};

std::unique_ptr<widgets::TForm> makeTListmarcas(QWidget* owner);

} // namespace reports

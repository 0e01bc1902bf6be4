#pragma once

#include "reports/windows/listing.h"

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;

namespace reports {

// The entry/exit listing: every day row of the processed period with its
// first four punches, hours and overtime, printed and exported in two
// layouts over the rows the grid holds, and printed grouped by person with
// each person's totals straight from the processed period.
class TListIngreso : public ListingWindow {
  Q_OBJECT

public:
  explicit TListIngreso(QWidget* owner = nullptr);
  void CreateForm();

  // The printouts and exports as the header buttons make them, over the
  // rows the grid holds.
  widgets::PrintLayout printLayout1() const;
  ExportLayout exportLayout1() const;
  widgets::PrintLayout printLayout2() const;
  ExportLayout exportLayout2() const;

  // The grouped printout: its layout, and its rows read afresh from the
  // processed period, every record in stored order whatever the grid
  // holds, each group's last row carrying its footer. Nothing when the
  // period could not be read.
  static widgets::PrintLayout specialLayout();
  std::optional<std::vector<widgets::GridRow>> specialRows();
  // The same rows from a processed period at hand.
  static std::optional<std::vector<widgets::GridRow>> specialRows(const std::filesystem::path& preporte);

  widgets::ArrayGrid* omarcacion = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QCheckBox* oActivar = nullptr;
  // A header column the window declares and never makes.
  QWidget* oHeader1Column6 = nullptr;

private:
  Q_INVOKABLE void fcargar();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fexportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fimprimir2();
  Q_INVOKABLE void fexportar2();
  Q_INVOKABLE void generarproceso();
  Q_INVOKABLE void factivar();
  Q_INVOKABLE void fimprimir3();
};

std::unique_ptr<widgets::TForm> makeTListIngreso(QWidget* owner);

} // namespace reports

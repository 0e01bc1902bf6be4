#pragma once

#include "datastore/windows/maintenance.h"
#include "widgets/statustext.h"

#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenuBar;
class QProgressBar;
class QStatusBar;

namespace widgets {
class HeaderBar;
}

namespace datastore {

// The table revision: brings every table of the working folder to the
// program's structures, keeping a copy of each as it was found.
class factualizardatos : public MaintenanceForm {
  Q_OBJECT

public:
  explicit factualizardatos(QWidget* owner = nullptr);
  ~factualizardatos() override;

  Q_INVOKABLE void finicioprocesa();
  void CreateForm();
  Q_INVOKABLE void fprocesar();
  Q_INVOKABLE void fprocesa();
  Q_INVOKABLE void fsalir();

  QString CDIRRESPALDO; // the backup folder of the last run

  QStatusBar* oStatusBar1 = nullptr;
  widgets::StatusText* oStatusText = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QMenuBar* oMenu1 = nullptr;
  QAction* oProcesar = nullptr;
  QAction* oSalir = nullptr;
  QLabel* oTitulo = nullptr;
  QGroupBox* oGroupBox1 = nullptr;
  QLabel* cTextoprogresbar1 = nullptr;
  QProgressBar* oProgressBar1 = nullptr; // tables
  QLabel* oLabel2 = nullptr;
  QProgressBar* oProgressBar2 = nullptr; // packing and re-indexing
  QLabel* oLabel3 = nullptr;
  QProgressBar* oProgressBar3 = nullptr; // records of the current table

protected:
  std::vector<QWidget*> commands() const override;
};

std::unique_ptr<widgets::TForm> makeFactualizardatos(QWidget* owner);

} // namespace datastore

/*
 * Declares the re-indexing window, whose child widgets belong to their Qt parents, so the raw
 * pointers here are never deleted by hand.
 */
#pragma once

#include "datastore/windows/maintenance.h"

#include <memory>

class QLabel;
class QStatusBar;

namespace widgets {
class HeaderBar;
}

namespace datastore {

// Packs the tables and builds their indexes again, nothing more.
class TIndexArchivos : public MaintenanceForm {
  Q_OBJECT

public:
  explicit TIndexArchivos(QWidget* owner = nullptr);
  ~TIndexArchivos() override;

  // Called once, by the constructor; another call would create the widgets again.
  void CreateForm();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fprocesa();

  widgets::HeaderBar* oHeader1 = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oStatusText = nullptr;
  QLabel* oTitulo = nullptr;
  QLabel* oFondo = nullptr; // the background picture
  QLabel* oLabel1 = nullptr;
  // Names the current step; while it is not hidden, fsalir takes a job to be running.
  QLabel* oLabel2 = nullptr;

protected:
  std::vector<QWidget*> commands() const override;
};

std::unique_ptr<widgets::TForm> makeTIndexArchivos(QWidget* owner);

} // namespace datastore

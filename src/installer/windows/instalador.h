#pragma once

#include "widgets/form.h"

#include <QIcon>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;

namespace widgets {
class HeaderBar;
}

namespace installer {

// The installer's own icon: a box with the arrow of something going in.
QIcon installerIcon();

// The folder dialog of the full installation: the line it shows over the
// folders and its title, shown through the platform's folder dialog, which
// returns existing folders only; empty when cancelled.
struct FolderBrowser {
  QString note;
  QString title;
  QString browse(QWidget* parent, const QString& start) const;
};

// The installer's only window: the two installation modes, the help and the
// way out, along its header bar.
class Instalador_Velmora : public widgets::TForm {
  Q_OBJECT
public:
  explicit Instalador_Velmora(QWidget* parent = nullptr);

  widgets::HeaderBar* oHeader1() const { return oHeader1_; }
  QStatusBar* oStatusBar1() const { return oStatusBar1_; }
  QProgressBar* oProgressBar1() const { return oProgressBar1_; }
  QLabel* oLabel1() const { return oLabel1_; }
  QGroupBox* oAyuda1() const { return oAyuda1_; }
  QPlainTextEdit* oAyuda() const { return oAyuda_; }
  const FolderBrowser& oCarpetadestino() const { return oCarpetadestino_; }
  QLabel* statusLabel() const { return statusLabel_; }
  // The administrator's new password after an installation that had to make
  // one; hidden otherwise, and emptied when the next mode starts.
  QLabel* passwordNote() const { return passwordNote_; }

private:
  Q_INVOKABLE void CreateForm();
  Q_INVOKABLE void instalar();
  Q_INVOKABLE void fdrivers();
  Q_INVOKABLE void fcargaayuda();
  Q_INVOKABLE void fverayuda();
  Q_INVOKABLE void fsalida();

  widgets::HeaderBar* oHeader1_ = nullptr;
  QStatusBar* oStatusBar1_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QProgressBar* oProgressBar1_ = nullptr;
  QLabel* oLabel1_ = nullptr;
  QGroupBox* oAyuda1_ = nullptr;
  QPlainTextEdit* oAyuda_ = nullptr;
  QLabel* passwordNote_ = nullptr;
  FolderBrowser oCarpetadestino_{QStringLiteral("Instalador del Sistema "),
                                 QStringLiteral("Seleccione la Carpeta donde se Instalara")};
};

} // namespace installer

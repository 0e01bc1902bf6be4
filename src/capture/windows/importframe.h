#pragma once

#include "widgets/form.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QStatusBar;

namespace widgets {
class ArrayGrid;
class HeaderBar;
} // namespace widgets

namespace capture {

struct DownloadRow;
struct FileRows;
struct StoreOptions;

// The frame the file imports share with the download window: the grid that
// only grows while the window is open, the memo, the stage label, the bar,
// the interval and schedule groups, and the menu and header bar with
// "Importar", "Procesar" and "Salir". The windows bind those commands to
// their own methods.
class ImportFrame : public widgets::TForm {
  Q_OBJECT

public:
  // The window's file-open dialog: its filter and the file it named last.
  struct FileOpenDialog {
    QString filter;
    QString fileName; // kept when the person cancels
    // Runs the dialog, in the folder of the file named last (the working
    // folder at first); whether a file was chosen.
    bool execute(QWidget* parent, const QString& title);
  };
  FileOpenDialog oDataFile;

  QGroupBox* oGroupBox1 = nullptr;
  QRadioButton* o5m = nullptr;
  QRadioButton* o4m = nullptr;
  QRadioButton* o3m = nullptr;
  QRadioButton* o2m = nullptr;
  QRadioButton* o1m = nullptr;
  QGroupBox* oGroupBox2 = nullptr;
  QRadioButton* oHorario = nullptr;
  widgets::ArrayGrid* oRegistro = nullptr;
  QPlainTextEdit* oMemo1 = nullptr;
  QLabel* oLabel1 = nullptr;
  QProgressBar* oProgBar = nullptr;
  QMenuBar* oMenu1 = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  // The lines of the file read last that were left out, and why.
  QLabel* leftOut = nullptr;

  // The commands, for the windows to bind.
  QAction* menuImportar = nullptr;
  QAction* menuProcesar = nullptr;
  QAction* menuSalir = nullptr;
  int headerImportar = -1;
  int headerSalir = -1;
  int headerProcesar = -1;

protected:
  explicit ImportFrame(QWidget* owner);
  ~ImportFrame() override;

  // Lays the frame out; `labels` are the window's own counting labels, shown
  // under the stage label.
  void buildFrame(const QString& title, const QString& status, const std::vector<QLabel*>& labels);

  // The file the person chooses and its bytes; nothing when the dialog was
  // cancelled or the file could not be read (the person is told).
  struct Chosen {
    std::filesystem::path path;
    std::string bytes;
  };
  std::optional<Chosen> chooseFile();

  // The bar follows the lines read, and the window stays painted.
  void readProgress(std::size_t line, std::size_t count);
  void addRows(const FileRows& read);
  const std::vector<DownloadRow>& rowsRead() const { return rows_; }

  // "Procesar": the grid sorted by code (alternating, as the grid's own
  // sort does), its punches stored, the completion text only when they were.
  void storeGrid(const StoreOptions& options);

private:
  std::vector<DownloadRow> gridRows() const;
  int interval() const;

  std::vector<DownloadRow> rows_; // in the order read
  int shownPercent_ = -1;
};

} // namespace capture

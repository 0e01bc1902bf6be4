#pragma once

#include "widgets/form.h"

#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QStatusBar;

namespace clocks {
class TCCLOCK;
struct SlotRecord;
} // namespace clocks

namespace widgets {
class ArrayGrid;
class HeaderBar;
} // namespace widgets

namespace capture {

struct DownloadRow;

// The download of punches from a clock: its attendance log read into a
// grid, copied and erased on request, and "Procesar" storing the new
// punches of active staff.
class Timportarreloji : public widgets::TForm {
  Q_OBJECT

public:
  explicit Timportarreloji(QWidget* owner = nullptr);
  ~Timportarreloji() override;

  Q_INVOKABLE void fexportar();
  void CreateForm();
  Q_INVOKABLE void fimportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void fimport();
  Q_INVOKABLE void fimpor();
  Q_INVOKABLE void fprocesa();
  Q_INVOKABLE void fprocess();
  void fimportreloj(int slot, const clocks::SlotRecord& record);
  // The clock's log count asked again after a clear that failed; none when
  // the clock could not be asked.
  std::optional<int> countAgain(int slot, const clocks::SlotRecord& record);
  bool faviso();

  bool lprocesado = false;
  bool ltipomarca = false;

  QGroupBox* oGruporelojes = nullptr;
  std::array<QRadioButton*, 5> oReloj{}; // oReloj1 .. oReloj5
  QGroupBox* oGroupBox1 = nullptr;
  QRadioButton* o5m = nullptr;
  QRadioButton* o4m = nullptr;
  QRadioButton* o3m = nullptr;
  QRadioButton* o2m = nullptr;
  QRadioButton* o1m = nullptr;
  QGroupBox* oGroupBox2 = nullptr;
  QRadioButton* oHorario = nullptr;
  QCheckBox* oBorrar = nullptr;
  widgets::ArrayGrid* oRegistro = nullptr;
  QPlainTextEdit* oMemo1 = nullptr;
  QLabel* oLabel1 = nullptr;
  QLabel* oDatos = nullptr;
  QProgressBar* oProgBar = nullptr;
  QPointer<clocks::TCCLOCK> oClock;
  QMenuBar* oMenu1 = nullptr;
  widgets::HeaderBar* oHeader1 = nullptr;
  QStatusBar* oStatusBar1 = nullptr;

  // Waits of the clock calls (tests shorten them).
  void setClockTimeouts(int connectMs, int callMs);

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void addRow(const DownloadRow& row);
  std::vector<DownloadRow> gridRows() const;

  std::vector<DownloadRow> rows_; // in the order read
  // The slot whose last download did not read the clock's whole log (its
  // link went, or the clock would not give it); 0 when none.
  int cutSlot_ = 0;
  bool closing_ = false;
  int connectMs_ = 0;
  int callMs_ = 0;
};

std::unique_ptr<widgets::TForm> makeTimportarreloji(QWidget* owner);

} // namespace capture

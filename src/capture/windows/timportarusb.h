#pragma once

#include "capture/windows/importframe.h"

#include <memory>

namespace capture {

// The import of the attendance log a clock writes to a USB memory, and of the
// copies of clock logs that the download leaves: the file's punches of staff
// on file into the grid, "Procesar" storing them as the download does.
class Timportarusb : public ImportFrame {
  Q_OBJECT

public:
  explicit Timportarusb(QWidget* owner = nullptr);

  Q_INVOKABLE void fexportar();
  void CreateForm();
  Q_INVOKABLE void fimportar();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void fimport();
  Q_INVOKABLE void fprocesa();
  Q_INVOKABLE void fprocess();
  Q_INVOKABLE void fimportusb();

  bool ltipomarca = false; // the punch type of the clock the file read last names
  int nreloj = 0;          // the clock the file read last names

  QLabel* oLabel2 = nullptr;
  QLabel* oLabel3 = nullptr;
};

// The file dialog's filter: the clock's "*.DAT" and the download's ".dat"
// copies alike, whatever the file system makes of case.
QString usbLogFilter();

std::unique_ptr<widgets::TForm> makeTimportarusb(QWidget* owner);

} // namespace capture

#pragma once

#include "clocks/connsettings.h"
#include "widgets/form.h"

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace widgets {
class HeaderBar;
class TEdit;
} // namespace widgets

namespace clocks {

// The connection settings window: how each clock slot is reached (network
// address or USB) and whether its punches are control punches, read from
// and saved into "user020.dat"; a read also tests the connection and shows
// the clock's serial. It holds no connection between two actions.
class TConGeneral : public widgets::TForm {
  Q_OBJECT

public:
  explicit TConGeneral(QWidget* owner = nullptr);

  Q_INVOKABLE void CreateForm();
  // "Probar " and, through fextraer, "Leer": the slot's record into the
  // window and the program-wide LET and CIP, then a connection test.
  Q_INVOKABLE void fprobar();
  Q_INVOKABLE void fsalir();
  // "Grabar": the window's settings into the slot's record, without a question.
  Q_INVOKABLE void fguardar();
  Q_INVOKABLE void fcargarpantalla();
  Q_INVOKABLE void fcargarlapant();
  // "Borrar Supervisor" (a double click): the clock drops the administrator
  // rights of its users.
  Q_INVOKABLE void borraadmin();
  Q_INVOKABLE void fextraer();

  widgets::HeaderBar* oHeader = nullptr;
  QGroupBox* oGroupBox2 = nullptr;
  QRadioButton* oReloj1 = nullptr;
  QRadioButton* oReloj2 = nullptr;
  QRadioButton* oReloj3 = nullptr;
  QRadioButton* oReloj4 = nullptr;
  QRadioButton* oReloj5 = nullptr;
  QGroupBox* oGroupBox3 = nullptr;
  QRadioButton* oAsistencia = nullptr;
  QRadioButton* oMarcacion = nullptr;
  QGroupBox* oGroupBox1 = nullptr;
  QLabel* oSay1 = nullptr; // "IP"
  widgets::TEdit* oIp = nullptr;
  QRadioButton* oUsb = nullptr;
  QRadioButton* oeternet = nullptr;
  QPushButton* oButton1 = nullptr;
  QPushButton* oButton2 = nullptr;
  QGroupBox* oequipo = nullptr;
  widgets::TEdit* oSerial = nullptr;
  QStatusBar* oStatusBar = nullptr;

  // The slot the buttons choose; 1 when none is checked.
  int slot() const;

private:
  // Steps shared by the read and the supervisor clearing: the record shown,
  // LET and CIP set; false when the table could not be read.
  bool showSlot(int slot, SlotRecord* record);
};

std::unique_ptr<widgets::TForm> makeTConGeneral(QWidget* owner);

} // namespace clocks

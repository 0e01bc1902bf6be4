/*
 * Declares a Qt form that holds pointers to its combo boxes, date pickers, radio buttons and
 * progress bar. The actions without arguments can be invoked by name, while fprocesaf takes three
 * texts and two dates and is reached from C++ only. makeTProcPeriodo hands out a widgets::TForm
 * pointer that the caller owns.
 */
#pragma once

#include "widgets/form.h"

#include <memory>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace dbf {
class Date;
}

namespace widgets {
class DatePicker;
class HeaderBar;
class StatusText;
} // namespace widgets

namespace processing {

// Prepares a period for the listings: the punches of a date range turned
// into one processed row per person and day.
class TProcPeriodo : public widgets::TForm {
  Q_OBJECT

public:
  explicit TProcPeriodo(QWidget* owner = nullptr);
  ~TProcPeriodo() override;

  void CreateForm();
  // Q_INVOKABLE lets Qt call these by exact name at run time, so a rename breaks such callers
  // without a compile error; fprocesar and fprocessar are two separate methods.
  Q_INVOKABLE void fprocesar();
  Q_INVOKABLE void fcargarcombos();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void ftermin();
  Q_INVOKABLE void fprocessar();
  void fprocesaf(const std::string& cEmpresa, const std::string& cGrupo, const std::string& cOpcion,
                 const dbf::Date& dFirst, const dbf::Date& dLast);

  bool loficial = true;

  // The widget pointers start null, so code that may run before they are set must not follow them.
  widgets::HeaderBar* oHeader1 = nullptr;
  QComboBox* oEmpresa = nullptr;
  QComboBox* oGrupo = nullptr;
  QComboBox* oOpcional = nullptr;
  QLabel* oLabel1 = nullptr;
  QLabel* oLabel2 = nullptr;
  QLabel* oLabel3 = nullptr;
  QLabel* oLabel4 = nullptr;
  QLabel* oLabel5 = nullptr;
  widgets::DatePicker* oFechai = nullptr;
  widgets::DatePicker* oFechaf = nullptr;
  QGroupBox* oTipoMarcas = nullptr;
  QRadioButton* oAsistencia = nullptr;
  QRadioButton* oMarcacion = nullptr;
  QPushButton* oButton1 = nullptr;
  QPushButton* oButton2 = nullptr;
  QProgressBar* obarra = nullptr;
  QLabel* oFondo = nullptr; // the background picture
  QStatusBar* oStatusBar1 = nullptr;
  widgets::StatusText* oStatusText = nullptr;
};

std::unique_ptr<widgets::TForm> makeTProcPeriodo(QWidget* owner);

} // namespace processing

#pragma once

#include "schedules/schedule.h"
#include "widgets/form.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace widgets {
class ArrayGrid;
class DatePicker;
class HeaderBar;
class TimePicker;
} // namespace widgets

namespace dbf {
class Date;
}

namespace schedules {

class tProgramacion;
class RosterWork;
struct RosterDay;

// Roster programming: a day-by-day grid of times, from a schedule or typed
// by hand, applied to selected persons in the work table, reviewed per
// person and consolidated into the roster table.
class Ttareos : public widgets::TForm {
  Q_OBJECT

public:
  // How the report window is shown; tests drive it without a modal loop.
  using ReportRunner = std::function<void(tProgramacion& report)>;

  explicit Ttareos(QWidget* owner = nullptr, ReportRunner runReport = {});
  ~Ttareos() override;

  void CreateForm();
  Q_INVOKABLE void fasignar();
  Q_INVOKABLE void faplicarhor();
  Q_INVOKABLE void flimpiar();
  Q_INVOKABLE void faplicar();
  void fgenerar(const std::string& person);
  Q_INVOKABLE void feditatareo();
  Q_INVOKABLE void ajustafechas();
  Q_INVOKABLE void ffiltrado();
  Q_INVOKABLE void programa();
  Q_INVOKABLE void frevisar();
  Q_INVOKABLE void fmuestra();
  Q_INVOKABLE void fretirar();
  void fretirartareo(const std::string& person, const dbf::Date& first, const dbf::Date& last);
  Q_INVOKABLE void fterminapersl();
  Q_INVOKABLE void flistado();
  Q_INVOKABLE void fsalir();

  bool lrevision = false;

  widgets::HeaderBar* oHeader = nullptr;
  QGroupBox* oPeriodo = nullptr;
  widgets::DatePicker* ofechaini = nullptr;
  widgets::DatePicker* oFechafin = nullptr;
  QPushButton* oAplicarPeriodo = nullptr;
  QCheckBox* oFiltrado = nullptr;
  QGroupBox* oEspecial = nullptr;
  std::array<widgets::TimePicker*, 4> oT{}; // oT1 .. oT4
  QPushButton* oAplicarHorario = nullptr;
  QPushButton* oLimpiar = nullptr;
  QProgressBar* oAvance = nullptr;
  widgets::ArrayGrid* apersonal = nullptr;
  QGroupBox* oHorarios = nullptr;
  widgets::ArrayGrid* aHorarios = nullptr;
  QGroupBox* oProgramacion = nullptr;
  widgets::ArrayGrid* aTareos = nullptr;
  widgets::ArrayGrid* oRevision = nullptr;
  QStatusBar* oStatusBar = nullptr;

  // The programming grid's days, in date order.
  const std::vector<RosterDay>& programming() const { return days_; }
  std::string currentPerson() const;

private:
  void openWorkTable();
  bool keepWorkTable(const QString& question);
  void showDays(widgets::ArrayGrid* grid, const std::vector<RosterDay>& days);
  std::vector<int> chosenDays() const;
  bool setTimes(const DayTimes& times, const std::string& code);
  std::vector<std::string> chosenPersons() const;
  dbf::Date periodStart() const;
  dbf::Date periodEnd() const;

  ReportRunner runReport_;
  std::unique_ptr<RosterWork> work_;
  std::vector<RosterDay> days_;
  std::vector<Schedule> schedules_;
};

// The person-by-day grid of the work table, printed.
class tProgramacion : public widgets::TForm {
  Q_OBJECT

public:
  explicit tProgramacion(QWidget* owner = nullptr);
  ~tProgramacion() override;

  void CreateForm();
  Q_INVOKABLE void fgenerar();
  Q_INVOKABLE void fproceshora();
  Q_INVOKABLE void ProcHoras();
  Q_INVOKABLE void fimprimir();
  Q_INVOKABLE void fsalir();

  std::vector<std::string> atitulos; // the day columns of the grid last built
  widgets::HeaderBar* oHeader = nullptr;
  widgets::ArrayGrid* oProgramacion = nullptr; // none until a grid is built
  QStatusBar* oStatusBar = nullptr;

private:
  void build(int kind);
};

std::unique_ptr<widgets::TForm> makeTtareos(QWidget* owner);

} // namespace schedules

/*
 * Declares the window that gives a person a schedule: a grid of people, a grid of schedules, and
 * panels with the details of the schedule in view. CreateForm must run before the other methods,
 * because the widgets and models are null until then.
 */
#pragma once

#include "schedules/schedule.h"
#include "widgets/form.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QMenuBar;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QToolBox;

namespace widgets {
class HeaderBar;
}

namespace schedules {

// Sets one person's schedule code at a time, with every schedule in view.
class tAjhorario : public widgets::TForm {
  Q_OBJECT

public:
  explicit tAjhorario(QWidget* owner = nullptr);
  ~tAjhorario() override;

  void CreateForm();
  // Invokable because CreateForm binds several of these methods by their names as text.
  Q_INVOKABLE void finicio();
  Q_INVOKABLE void fmostrarh();
  Q_INVOKABLE void fmuestra();
  // Takes the code directly, so that a person's code can be shown even when no row of the schedule
  // grid has it.
  void fmostrarch(const std::string& code);
  Q_INVOKABLE void fagrega();
  Q_INVOKABLE void fagregah();
  Q_INVOKABLE void fagregar();
  Q_INVOKABLE void fajustahora();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void fsalir();

  QMenuBar* oMenu = nullptr;
  QMenu* oArchivo = nullptr;
  QAction* oAceptar = nullptr;
  QAction* oSalirMenu = nullptr;
  widgets::HeaderBar* oHeader = nullptr;
  QToolBox* oExplorer = nullptr;
  QTableView* oArhorario = nullptr;
  QGroupBox* oDescansos = nullptr;
  std::array<QCheckBox*, 7> oDias{}; // "Lunes" .. "Domingo"
  QGroupBox* oPanel = nullptr;       // "Horarios a la Semana"
  QTableView* ahordias = nullptr;
  QCheckBox* oFiltrado = nullptr;    // "Filtrado Especial": changes nothing
  QTableView* ahorario = nullptr;
  QStatusBar* oStatusBar = nullptr;

  std::string selectedPerson() const;
  std::string selectedSchedule() const;

private:
  void showPersonRow(int row, const std::vector<std::string>& values);

  QStandardItemModel* people_ = nullptr;
  QStandardItemModel* schedules_ = nullptr;
  QStandardItemModel* days_ = nullptr;
  // The full records behind schedules_, which holds only the code and the general times; they are
  // found by code, not by row.
  std::vector<Schedule> loaded_;
};

std::unique_ptr<widgets::TForm> makeTAjhorario(QWidget* owner);

} // namespace schedules

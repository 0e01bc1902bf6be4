#pragma once

#include "schedules/schedule.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QObject;
class QStandardItemModel;
class QTableView;
class QWidget;

// The pieces the schedule windows show alike: list grids, the read-only
// rest-day boxes and the weekday grid of a varied schedule.
namespace schedules {

// The weekday names, Monday first.
inline constexpr std::array<const char*, 7> kDayNames = {"Lunes",   "Martes", "Miercoles", "Jueves",
                                                         "Viernes", "Sabado", "Domingo"};

// A read-only list over a model: whole rows, one selected at a time.
QTableView* listGrid(QWidget* parent, QStandardItemModel* model);

// The group "Descansos" with one box per weekday ("Lunes" .. "Domingo"),
// shown but never changed by a click.
QGroupBox* restDayBoxes(QWidget* parent, std::array<QCheckBox*, 7>& boxes);
// Ticks the boxes (Monday first) of a schedule's rest days.
void showRestDays(const std::array<QCheckBox*, 7>& boxes, const RestDays& rest);

// The weekday grid's model: "Dia", "Ingr", "S/Ref", "I/Reg", "Sal.".
QStandardItemModel* weekModel(QObject* parent);
// Fills it with a schedule's seven weekdays (or empties it: nullptr).
void showWeek(QStandardItemModel* model, const Schedule* schedule);

} // namespace schedules

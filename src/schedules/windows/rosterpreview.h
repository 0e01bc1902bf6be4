#pragma once

#include "widgets/form.h"

#include <QDate>
#include <QVariant>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QMenuBar;
class QStatusBar;

namespace widgets {
class ArrayGrid;
class HeaderBar;
} // namespace widgets

namespace schedules {

class MySqlData;

// The roster preview: one person's rosters of a period as a MySQL database
// holds them, a new roster cycle laid out from the person's schedule when
// none is held, and another schedule put on a day by hand. It writes
// nothing; what it lays out goes when it closes. The personnel window opens
// it, handing over the person and the period before it is shown.
class Tareos : public widgets::TForm {
  Q_OBJECT

public:
  explicit Tareos(QWidget* owner = nullptr);
  ~Tareos() override;

  void CreateForm();

  // The columns of a roster row (from 0); the row number and the person's
  // code follow the eleven shown.
  enum RosterColumn {
    Dia,
    Fecha,
    Horario,
    Ingreso1,
    Salida1,
    Ingreso2,
    Salida2,
    Ingreso3,
    Salida3,
    Tolerancia,
    Observacion,
    RowNumber,
    Person
  };

  std::string cCodperson;
  std::string cEmpresa;
  std::string cHorario;
  QDate dfechai;
  QDate dfechaf;
  std::vector<QVector<QVariant>> aValor;
  bool lbpajuste = false;

  std::unique_ptr<MySqlData> oSQLData;
  widgets::HeaderBar* oHeader1 = nullptr;
  QMenuBar* oMenu = nullptr;
  QAction* oGrabar = nullptr;
  QGroupBox* oTareo = nullptr;    // "Programacion y Tareo"
  QGroupBox* oHorarios = nullptr; // "Horarios "
  widgets::ArrayGrid* aTareos = nullptr;
  widgets::ArrayGrid* aHorario = nullptr;
  QStatusBar* oStatusBar = nullptr;

  Q_INVOKABLE void finicializa();
  Q_INVOKABLE void procesaasiste();
  Q_INVOKABLE void fasigna();
  Q_INVOKABLE void fsalir();

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool shown_ = false;
  // A failed read is not an empty one: no new cycle is offered after it.
  bool readFailed_ = false;
};

// The preview as its opener hands it over: the person, the company, the
// period, the person's schedule and the caption that names them. The
// personnel window's "prepare roster" method opens it through this.
std::unique_ptr<Tareos> makeTareos(QWidget* owner, const std::string& cCodperson, const std::string& cEmpresa,
                                   const QDate& dfechai, const QDate& dfechaf, const std::string& cHorario,
                                   const QString& caption);

} // namespace schedules

/*
 * Shows a person's stored roster beside the list of schedules, and lets a double click put a
 * schedule on a day. The first show starts the work: finicializa reads the stored days, then
 * procesaasiste offers a new cycle if there are none and fills the schedule list. Both pass their
 * query results through aValor, which each empties when done. Nothing is written back to the
 * database. Roster rows keep the RosterColumn order throughout, and the code that builds them
 * relies on pushing cells in that order.
 */
#include "schedules/windows/rosterpreview.h"

#include "datastore/timerules.h"
#include "platform/services.h"
#include "schedules/windows/mysqldata.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/methodtrace.h"
#include "widgets/stockicons.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace schedules {
namespace {

// A column by its place in the table, counting from 1 as the tables are
// described; nothing for a table with fewer columns.
QVariant column(const QVector<QVariant>& row, int place) {
  return place >= 1 && place <= row.size() ? row[place - 1] : QVariant();
}

// Qt numbers Monday 1 to Sunday 7, so Monday reads kDays[0]. The date must be valid, since an
// invalid one gives 0; the cycle loop checks this first.
QString weekdayOf(const QDate& date) {
  static const std::array<const char*, 7> kDays = {"LUN", "MAR", "MIE", "JUE", "VIE", "SAB", "DOM"};
  return QString::fromLatin1(kDays[static_cast<std::size_t>(date.dayOfWeek() - 1)]);
}

bool restDay(const QDate& date, const QVariant& restDays) {
  const auto day = dbf::Date::fromYmd(date.year(), date.month(), date.day());
  return day && datastore::FIDESCANSO(*day, restDays.toString().toStdString());
}

} // namespace

// MySqlData connects as it is made, so a connection failure reaches the error handler here, before
// the person and period are set. Reading therefore waits for the first show.
Tareos::Tareos(QWidget* owner) : widgets::TForm(owner) {
  CreateForm();
  oSQLData = std::make_unique<MySqlData>();
}

// Defined here because the header only declares MySqlData, and unique_ptr needs the full type to
// delete it.
Tareos::~Tareos() = default;

void Tareos::CreateForm() {
  setWindowTitle(QStringLiteral("Preparar Tareo"));
  auto* layout = new QVBoxLayout(this);
  oMenu = new QMenuBar(this);
  // What it would store is not decided: it stays without an action.
  oGrabar = oMenu->addAction(QStringLiteral("Grabar"));
  layout->setMenuBar(oMenu);

  oHeader1 = new widgets::HeaderBar(this);
  std::array<int, 5> items{};
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i] = oHeader1->addItem(widgets::standardIcon(i == 4 ? QStyle::SP_DialogCloseButton : QStyle::SP_FileIcon),
                                 QStringLiteral("Panel%1").arg(i + 1));
  layout->addWidget(oHeader1);

  auto* grids = new QHBoxLayout;
  oTareo = new QGroupBox(QStringLiteral("Programacion y Tareo"), this);
  auto* tareoLayout = new QVBoxLayout(oTareo);
  aTareos = new widgets::ArrayGrid(oTareo);
  aTareos->setObjectName(QStringLiteral("aTareos"));
  aTareos->setHeadings({QStringLiteral("Dia "), QStringLiteral("Fecha "), QStringLiteral("Horario"),
                        QStringLiteral("Ingreso "), QStringLiteral("Salida "), QStringLiteral("Ingreso "),
                        QStringLiteral("Salida"), QStringLiteral("Ingreso"), QStringLiteral("Salida"),
                        QStringLiteral("Tolerancia"), QStringLiteral("Observacion")});
  tareoLayout->addWidget(aTareos);
  grids->addWidget(oTareo, 3);

  oHorarios = new QGroupBox(QStringLiteral("Horarios "), this);
  auto* horarioLayout = new QVBoxLayout(oHorarios);
  aHorario = new widgets::ArrayGrid(oHorarios);
  aHorario->setObjectName(QStringLiteral("aHorario"));
  aHorario->setHeadings({QStringLiteral("Cod"), QStringLiteral("Ingreso"), QStringLiteral("Salida"),
                         QStringLiteral("Descanso"), QStringLiteral("Tolerancia")});
  horarioLayout->addWidget(aHorario);
  grids->addWidget(oHorarios, 2);
  layout->addLayout(grids, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->showMessage(QStringLiteral("StatusBar1"));
  layout->addWidget(oStatusBar);
  resize(1280, 540);

  bind(oHeader1, items[4], "fsalir");
  // Only a code cell puts its schedule on the day.
  connect(aHorario, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.column() == 0) call("fasigna");
  });
}

void Tareos::showEvent(QShowEvent* event) {
  widgets::TForm::showEvent(event);
  // A window can be shown again after being hidden; a second load would throw away the cycle and
  // assignments held only in the grid.
  if (shown_) return;
  shown_ = true;
  call("finicializa");
}

void Tareos::finicializa() {
  const widgets::MethodTrace trace;
  const QString first = dfechai.toString(QStringLiteral("yyyy-MM-dd"));
  // The day after the last one is read too, as the cycle below lays it out.
  const QString last = dfechaf.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
  bool failed = false;
  aValor = oSQLData->select(
      QStringLiteral("SELECT * FROM tareos WHERE codigo = ? AND fecha >= ? AND fecha <= ? ORDER BY fecha"),
      {QString::fromStdString(cCodperson), first, last}, &failed);
  readFailed_ = failed;
  std::vector<widgets::GridRow> rows;
  rows.reserve(aValor.size());
  for (const auto& stored : aValor) {
    // The day name stays blank for stored rows. Places 2 to 11 then fill Fecha to Observacion,
    // place 12 becomes RowNumber, and place 1 goes last as Person.
    widgets::GridRow row{QString()};
    for (int place = 2; place <= 11; ++place) row.push_back(column(stored, place));
    row.push_back(column(stored, 12));
    row.push_back(column(stored, 1));
    rows.push_back(std::move(row));
  }
  aTareos->setRows(std::move(rows));
  aValor.clear();
  procesaasiste();
}

void Tareos::procesaasiste() {
  const widgets::MethodTrace trace;
  bool failed = false;
  aValor = oSQLData->select(QStringLiteral("SELECT * FROM horario WHERE codhorario = ?"),
                            {QString::fromStdString(cHorario)}, &failed);
  // The question comes last in the test, so the user is asked only when both reads worked and the
  // roster is truly empty.
  if (aTareos->rows().empty() && !readFailed_ && !failed &&
      platform::dialogs().question(this, QStringLiteral("Confirme"),
                                   QStringLiteral("Desea Programar un Nuevo Ciclo de Tareos"))) {
    // Points into aValor, so it must not be used after the next select replaces those rows.
    const QVector<QVariant>* schedule = aValor.empty() ? nullptr : &aValor.front();
    std::vector<widgets::GridRow> rows;
    QDate day = dfechai;
    // The day after the period ends the cycle, as does a 32nd day.
    while (rows.size() < 32 && day.isValid()) {
      widgets::GridRow row{weekdayOf(day), day};
      if (schedule) {
        // Places 1 to 8 fill Horario to Tolerancia, and the rest-day note then lands in
        // Observacion.
        for (int place = 1; place <= 8; ++place) row.push_back(column(*schedule, place));
        row.push_back(restDay(day, column(*schedule, 11)) ? QStringLiteral("Descanso") : QStringLiteral(" "));
      } else {
        // Without a schedule, one blank for Horario and eight for Ingreso1 to Observacion keep
        // RowNumber and Person in their columns.
        row.push_back(QStringLiteral("  "));
        for (int i = 0; i < 8; ++i) row.push_back(QStringLiteral("     "));
      }
      row.push_back(QVariant());
      row.push_back(QString::fromStdString(cCodperson));
      rows.push_back(std::move(row));
      if (day > dfechaf) break;
      day = day.addDays(1);
    }
    aTareos->setRows(std::move(rows));
  }

  aValor = oSQLData->select(QStringLiteral("SELECT * FROM horario ORDER BY codhorario"), {});
  std::vector<widgets::GridRow> schedules;
  schedules.reserve(aValor.size());
  for (const auto& stored : aValor) {
    widgets::GridRow row;
    // The first five match the headings; the others ride along for fasigna, which reads by
    // position. Place 3 sits at index 5 and becomes Salida1, while place 7 sits at index 2 and
    // becomes Salida3. A change of order here must be made there too.
    for (const int place : {1, 2, 7, 11, 23, 3, 4, 5, 6, 8, 21, 13}) row.push_back(column(stored, place));
    schedules.push_back(std::move(row));
  }
  aHorario->setRows(std::move(schedules));
  aValor.clear();
}

void Tareos::fasigna() {
  const widgets::MethodTrace trace;
  const QModelIndex roster = aTareos->currentIndex();
  const QModelIndex chosen = aHorario->currentIndex();
  if (!roster.isValid() || !chosen.isValid()) return;
  // The grid's current row is a position in the view; loadedRow turns it into the index that row
  // and setRow take.
  const int day = aTareos->loadedRow(roster.row());
  const widgets::GridRow& schedule = aHorario->row(aHorario->loadedRow(chosen.row()));
  widgets::GridRow row = aTareos->row(day);
  // The schedule row holds, in order: code, entry, last exit, rest days,
  // listed tolerance, then the kept columns 3, 4, 5, 6, 8, 21 and 13.
  row[Horario] = schedule.value(0);
  row[Ingreso1] = schedule.value(1);
  row[Salida1] = schedule.value(5);
  row[Ingreso2] = schedule.value(6);
  row[Salida2] = schedule.value(7);
  row[Ingreso3] = schedule.value(8);
  row[Salida3] = schedule.value(2);
  row[Tolerancia] = schedule.value(10);
  aTareos->setRow(day, std::move(row));
}

// The fields must be set before the window is shown, because the first show queries with them. An
// empty caption keeps the title from CreateForm.
std::unique_ptr<Tareos> makeTareos(QWidget* owner, const std::string& cCodperson, const std::string& cEmpresa,
                                   const QDate& dfechai, const QDate& dfechaf, const std::string& cHorario,
                                   const QString& caption) {
  auto w = std::make_unique<Tareos>(owner);
  w->cCodperson = cCodperson;
  w->cEmpresa = cEmpresa;
  w->dfechai = dfechai;
  w->dfechaf = dfechaf;
  w->cHorario = cHorario;
  if (!caption.isEmpty()) w->setWindowTitle(caption);
  return w;
}

// Bound by name to the fifth header item in CreateForm, so the string there must follow a rename.
void Tareos::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

} // namespace schedules

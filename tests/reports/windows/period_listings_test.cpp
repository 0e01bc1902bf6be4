/*
 * Checks the listing windows for late arrivals, incomplete punches and incidents against small
 * tables written to a scratch folder. The fixture writes the processed period to preporte.dbf, and
 * a window built afterwards reads it in its constructor, so the rows must be on disk first. The
 * tests then compare grid columns and press the header's buttons to export and print. Dialogs are
 * scripted, so an expected message or preview is queued before the click that raises it.
 */
#include "reports/windows/periodlistingwindows.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "platform/textfile.h"
#include "processing/period.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The result is dereferenced without a test, so d must be a real day of December, 1 to 31.
dbf::Date day(int d) { return *dbf::Date::fromYmd(2026, 12, d); }

class PeriodListings : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder place;
  // Built from place, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path temp = place.cRoot() / "velmora" / "temp";

  // Holds what differs from record to record. The texts go into the table as given, which lets a
  // test store "xx" or "**:**" where a time belongs.
  struct Day {
    int d;
    const char* entrada;
    const char* marca1;
    const char* horas;
  };
  // Writes one record per entry, all for the same person and with a second punch of 17:00. The
  // table is a local opened for exclusive use, so it is gone before a test builds its window.
  void period(const std::vector<Day>& days) {
    fs::create_directories(temp);
    dbf::Table::create(temp / "preporte.dbf", processing::preporteFields());
    dbf::Table t = dbf::Table::open(temp / "preporte.dbf", dbf::exclusive());
    for (const auto& x : days) {
      t.append();
      t.setText("CODIGO", "00000001");
      t.setText("NOMBRE", "PEÑA & <HIJOS>");
      t.setText("DNI", "40000001");
      t.setText("DIA", "Mar");
      t.setDate("FECHA", day(x.d));
      t.setText("ENTRADA", x.entrada);
      t.setText("MARCA1", x.marca1);
      t.setText("MARCA2", "17:00");
      t.setText("HORAS", x.horas);
    }
  }

  // Walks heldRows() instead of rows(), so the result follows the grid's current sort and leaves
  // out rows the filter hides.
  static std::vector<QString> column(const widgets::ArrayGrid* g, int c) {
    std::vector<QString> out;
    for (int r : g->heldRows()) out.push_back(widgets::gridText(g->row(r)[c]));
    return out;
  }
};

TEST_F(PeriodListings, LateDaysNeedAnExpectedEntryAndAnArrivalAfterIt) {
  // Day 1 arrives exactly on time and day 3 has no readable arrival, so neither is late. Day 2
  // gives 08:01 - 08:00 = 00:01 and day 5 gives 22:30 - 22:00 = 00:30.
  period({{1, "08:00", "08:00", "09:00"},
          {2, "08:00", "08:01", "08:59"},
          {3, "08:00", "xx", "00:00"},
          {4, "", "08:05", "09:00"},     // no expected entry: nobody is late
          {5, "22:00", "22:30", "07:30"}});
  reports::TListTardanza w;
  EXPECT_EQ(column(w.otardanzas, 1), (std::vector<QString>{"02/12/2026", "05/12/2026"}));
  EXPECT_EQ(column(w.otardanzas, 6), (std::vector<QString>{"00:01", "00:30"}));
  EXPECT_EQ(w.otardanzas->headings().at(5), QStringLiteral("Hora de Llegada"));

  // Its completion box has no icon.
  scripted.dialogs().expectMessage(platform::MessageKind::Plain, QStringLiteral("Proceso Realizado "),
                                   QStringLiteral("Listado de Tardanzas .xls"));
  w.header()->button(w.header()->indexOf(QStringLiteral("Exportar")))->click();
  const std::string bytes = platform::readTextFileBytes(place.cRoot() / "velmora" / "export" / "Listado de tardanzas.xls");
  // The export writes Ñ as the single byte D1 and escapes &, < and >. The literal is split because
  // A is a hex digit and would otherwise be read as part of the \xD1 escape.
  EXPECT_NE(bytes.find("PE\xD1" "A &amp; &lt;HIJOS&gt;"), std::string::npos);
  EXPECT_NE(bytes.find("00:30"), std::string::npos);

  scripted.dialogs().expectPreview();
  w.header()->button(w.header()->indexOf(QStringLiteral("Imprimir")))->click();
  const auto& pages = scripted.dialogs().shown().back().pages;
  // Stops the test here, since front() on an empty list is undefined.
  ASSERT_FALSE(pages.empty());
  EXPECT_TRUE(pages.front().join(QLatin1Char('\n')).contains(QStringLiteral("REPORTE DE TARDANZAS REGISTRADAS")));
}

TEST_F(PeriodListings, IncompleteDaysAreThoseWhosePunchesDoNotPair) {
  // Only the "**:**" of day 1 marks unpaired punches. Hours of 00:00 or an empty text do not bring
  // a day into the list.
  period({{1, "08:00", "08:00", "**:**"}, {2, "08:00", "08:00", "00:00"}, {3, "08:00", "08:00", ""}});
  reports::TListMarcErroneas w;
  EXPECT_EQ(column(w.oErroneas, 1), (std::vector<QString>{"01/12/2026"}));
  EXPECT_EQ(column(w.oErroneas, 11), (std::vector<QString>{"**:**"}));
  EXPECT_EQ(column(w.oErroneas, 6), (std::vector<QString>{"17:00"}));
}

TEST_F(PeriodListings, SortAndFilterDecideWhatIsExportedAndPrinted) {
  period({{1, "08:00", "08:00", "**:**"}, {2, "08:00", "08:00", "**:**"}, {3, "08:00", "08:00", "**:**"}});
  reports::TListMarcErroneas w;
  ASSERT_EQ(w.oErroneas->heldRowCount(), 3);
  // The records were written in ascending dates, so descending order can only come from this sort.
  w.oErroneas->sortBy(1, Qt::DescendingOrder);
  scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado "));
  w.header()->button(w.header()->indexOf(QStringLiteral("Exportar")))->click();
  const fs::path file = place.cRoot() / "velmora" / "export" / "Listado de marcas erroneas.xls";
  const std::string bytes = platform::readTextFileBytes(file);
  const auto third = bytes.find("03/12/2026"), first = bytes.find("01/12/2026");
  // Both texts must be found before their offsets are compared: npos is the largest size, so a
  // missing first date would pass the less-than check.
  ASSERT_NE(third, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(third, first); // the grid's order
  w.oActivar->setChecked(true);
  // The filter works on the cell's text: "02/12" matches 02/12/2026 and leaves one of the three
  // rows.
  w.oErroneas->setFilterText(1, QStringLiteral("02/12"));
  ASSERT_EQ(w.oErroneas->heldRowCount(), 1);
  scripted.dialogs().expectPreview();
  w.header()->button(w.header()->indexOf(QStringLiteral("Imprimir")))->click();
  const QString page = scripted.dialogs().shown().back().pages.front().join(QLatin1Char('\n'));
  EXPECT_TRUE(page.contains(QStringLiteral("02/12/2026")));
  EXPECT_FALSE(page.contains(QStringLiteral("01/12/2026")));
}

TEST_F(PeriodListings, WithoutAProcessedPeriodTheyListNothingAndSaySoClearOfTheStatusLine) {
  // Holds a function instead of a window, so that each window is built inside the loop while
  // preporte.dbf does not exist yet.
  struct Case {
    std::function<std::unique_ptr<reports::ListingWindow>()> open;
    QString status;
  };
  const std::vector<Case> cases = {
      {[] { return std::make_unique<reports::TListTardanza>(); }, QStringLiteral("Listado  de Tardanzas ")},
      {[] { return std::make_unique<reports::TListMarcErroneas>(); },
       QStringLiteral("Listado de Marcas Incompletas en el Sistema ")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    const auto w = c.open();
    w->show();
    EXPECT_TRUE(w->grid()->rows().empty());
    const auto* notice = w->findChild<QLabel*>(QStringLiteral("oAvisoPeriodo"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Aun no se ha preparado un periodo de control"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(w->statusText(), c.status);
    // The window's status text is kept apart from the status bar's temporary message, which in Qt
    // would cover the bar's normal items.
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
    // Widget positions are relative to their parents, so both areas are mapped to the window
    // before they are compared.
    const QRect noticeArea(notice->mapTo(w.get(), QPoint()), notice->size());
    const QRect statusArea(w->statusBar()->mapTo(w.get(), QPoint()), w->statusBar()->size());
    EXPECT_FALSE(noticeArea.intersects(statusArea));
  }
  // With the table in place, a newly built window has no notice at all and lists the one late day,
  // 08:05 against 08:00.
  period({{1, "08:00", "08:05", "09:00"}});
  reports::TListTardanza ready;
  EXPECT_EQ(ready.findChild<QLabel*>(QStringLiteral("oAvisoPeriodo")), nullptr);
  EXPECT_EQ(ready.otardanzas->rows().size(), 1u);
}

TEST_F(PeriodListings, IncidentsCarryThePersonWhenStillOnFile) {
  const fs::path work = place.path();
  for (const char* t : {"personal", "incidencia"}) datastore::createTable(datastore::tableDef(t), work);
  {
    // Both tables are opened exclusively inside this block, so they are released before the window
    // needs them.
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    p.append();
    p.setText("CODPERSON", "00000001");
    p.setText("DNIPERSON", "40000001");
    p.setText("NOMPERSON", "ANA");
    p.append();
    p.setText("CODPERSON", "00000002");
    p.setText("NOMPERSON", "BORRADA");
    // Deletes the record just appended, 00000002. Its incident must still be listed, with an empty
    // name.
    p.deleteRecord();
    dbf::Table i = dbf::Table::open(work / "incidencia.dbf", dbf::exclusive());
    for (const char* code : {"00000001", "00000002"}) {
      i.append();
      i.setText("CODPERSONA", code);
      // 17 December 2026 is a Thursday, hence "JUE" in the first column.
      i.setDate("FECHA", day(17));
      i.setText("HORA", "10:00:00");
      i.setText("DESCRIPCIO", "Permiso medico");
      i.setText("OPERADOR", "ADMIN");
      i.setText("TIPO", "A");
    }
  }
  reports::TListIncidencias w;
  EXPECT_EQ(column(w.omarcacion, 0), (std::vector<QString>{"JUE", "JUE"}));
  EXPECT_EQ(column(w.omarcacion, 5), (std::vector<QString>{"ANA", ""}));
  EXPECT_EQ(column(w.omarcacion, 6), (std::vector<QString>{"Permiso medico", "Permiso medico"}));
  reports::TListPersonal empty;
  EXPECT_EQ(empty.windowTitle(), QStringLiteral("Listado de Personal"));
}

} // namespace

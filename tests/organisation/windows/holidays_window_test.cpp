/*
 * Drives the TFeriados window against a feriado.dbf in a work folder and checks both what the
 * window shows and what the table holds. Records are seeded with put before the window is
 * constructed, because its opening mode depends on the table: with no records it starts in add
 * mode, otherwise it shows a record with its fields locked. Dialog answers are queued on the
 * scripted dialogs before the press, click or check that raises them. Outcomes are then read
 * twice, from the list through datesListed and from the file through stored.
 */
#include "organisation/windows/tferiados.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"
#include "widgets/tedit.h"
#include "widgets/window_events.h"

#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

using organisation::TFeriados;

using testsupport::press;

namespace {

// A feriado record in comparable form. The defaulted equality lets whole vectors be compared, so a
// wrong order or an extra record fails as well as a wrong value.
struct Row {
  std::string date; // yyyymmdd
  std::string reason;
  friend bool operator==(const Row&, const Row&) = default;
};

// GoogleTest picks this up when a comparison fails; without it the message would show the raw
// bytes of a Row.
std::ostream& operator<<(std::ostream& out, const Row& r) { return out << '{' << r.date << ", " << r.reason << '}'; }

// Reads the window's list, not the file. Rows are reached through loadedRow, which turns a
// position among the held rows into the number row expects; a cell without a valid date comes out
// as an empty string.
QStringList datesListed(const TFeriados& w) {
  QStringList out;
  for (int r = 0; r < w.oFeriados->heldRowCount(); ++r)
    out << w.oFeriados->row(w.oFeriados->loadedRow(r)).value(0).toDate().toString(QStringLiteral("dd/MM/yyyy"));
  return out;
}

class HolidayWindow : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;
  testsupport::HideDeleted hide{false};

  // Leaves the tables in place but builds no window, so that a test can still seed feriado.dbf
  // first.
  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  // Appends one record under an exclusive opening that ends with the local table on return. The
  // date is dereferenced unchecked, so callers must pass a real calendar day.
  void put(int y, int m, int d, const std::string& reason) {
    dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
    t.append();
    t.setDate("FECHA", *dbf::Date::fromYmd(y, m, d));
    t.setText("TIPO", reason);
  }

  // Every record in file order, deleted ones included.
  std::vector<Row> stored() const {
    // Shared, because tests call this while their TFeriados is still alive.
    dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::shared());
    std::vector<Row> out;
    // Record numbers run from 1 to recCount inclusive.
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
      t.go(r);
      std::string reason = t.text("TIPO");
      while (!reason.empty() && reason.back() == ' ') reason.pop_back();
      // A deleted record keeps its place and gets a star: 1 January 2026 would read "20260101*". A
      // record merely marked as deleted therefore cannot pass for one that is gone.
      out.push_back({t.date("FECHA").dtos() + (t.deleted() ? "*" : ""), reason});
    }
    return out;
  }
};

TEST_F(HolidayWindow, AnEmptyTableOpensInAddModeWithToday) {
  TFeriados w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Feriados"));
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_TRUE(w.lnuevo);
  EXPECT_EQ(w.oFecha->date(), QDate(2026, 3, 2)); // the scripted clock's today
  // The date has two controls that trade places: the picker oFecha while adding, the text field
  // oFecha1 otherwise.
  EXPECT_FALSE(w.oFecha->isHidden());
  EXPECT_TRUE(w.oFecha->isEnabled());
  EXPECT_TRUE(w.oFecha1->isHidden());
  EXPECT_TRUE(w.oTipo->isEnabled());
  EXPECT_FALSE(w.oGrabar->isHidden());
  QStringList captions;
  for (int i = 0; i < w.oHeader->count(); ++i) captions << w.oHeader->caption(i);
  EXPECT_EQ(captions, (QStringList{"Agregar", "Editar", "Listado", "Salir", "Anular"}));
  EXPECT_EQ(w.oFeriados->headings(), (QStringList{"Fecha ", "Motivo"}));
}

TEST_F(HolidayWindow, AddsAHolidayAndRefusesARegisteredDate) {
  put(2026, 1, 1, "AÑO NUEVO");
  TFeriados w;
  // With a record in the table the window opens showing it, with the reason locked and the save
  // button hidden.
  EXPECT_EQ(w.oFecha1->text(), QStringLiteral("01/01/2026"));
  EXPECT_TRUE(w.oFecha->isHidden());
  EXPECT_FALSE(w.oFecha1->isHidden());
  EXPECT_FALSE(w.oTipo->isEnabled());
  EXPECT_TRUE(w.oGrabar->isHidden());

  press(w.oHeader, "Agregar");
  ASSERT_TRUE(w.lnuevo);
  // The date just seeded, so the check must refuse it; 28 July below is free and must pass.
  w.oFecha->setDate(QDate(2026, 1, 1));
  scripted.dialogs().expectInformation(QStringLiteral("Fecha Registrada "), QStringLiteral("Aviso"));
  EXPECT_FALSE(w.callCheck("fvalopcion"));
  w.oFecha->setDate(QDate(2026, 7, 28));
  EXPECT_TRUE(w.callCheck("fvalopcion"));
  w.oTipo->setText(QStringLiteral("FIESTAS PATRIAS"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Agregar un nuevo Feriado ?"));
  w.oGrabar->click();
  EXPECT_EQ(stored(), (std::vector<Row>{{"20260101", "AÑO NUEVO"}, {"20260728", "FIESTAS PATRIAS"}}));
  EXPECT_EQ(datesListed(w), (QStringList{"01/01/2026", "28/07/2026"})); // at the end, as added
  EXPECT_FALSE(w.lnuevo);
  EXPECT_TRUE(w.oFecha->isHidden());
  EXPECT_FALSE(w.oFecha1->isHidden());
  EXPECT_FALSE(w.oTipo->isEnabled());
  EXPECT_TRUE(w.oGrabar->isHidden());
}

TEST_F(HolidayWindow, ARegisteredDateKeepsTheFocusInThePicker) {
  // The scripted today, which the picker proposes when adding, so the untouched proposal is
  // already a registered date.
  put(2026, 3, 2, "HOY");
  put(2026, 5, 1, "TRABAJO");
  TFeriados w;
  // Keyboard focus can only be checked in an active window.
  ASSERT_TRUE(widgettests::showActive(w));
  press(w.oHeader, "Agregar");
  ASSERT_TRUE(w.oFecha->hasFocus());
  scripted.dialogs().expectInformation(QStringLiteral("Fecha Registrada "), QStringLiteral("Aviso"));
  widgettests::click(w.oTipo, widgettests::ClickPath::Window);
  EXPECT_TRUE(w.oFecha->hasFocus());
  // 3 March is not registered, so the same click that was refused above now moves the focus.
  w.oFecha->setDate(QDate(2026, 3, 3));
  widgettests::click(w.oTipo, widgettests::ClickPath::Window);
  EXPECT_TRUE(w.oTipo->hasFocus());
}

TEST_F(HolidayWindow, AnEditChangesOnlyTheReasonAndKeepsTheDate) {
  put(2026, 6, 29, "SAN PEDRO");
  put(2026, 8, 30, "SANTA ROSA");
  TFeriados w;
  // Rows count from 0, so this is the second record, SANTA ROSA.
  w.oFeriados->selectRow(1);
  EXPECT_EQ(w.oFecha1->text(), QStringLiteral("30/08/2026"));
  press(w.oHeader, "Editar");
  EXPECT_FALSE(w.lnuevo);
  EXPECT_TRUE(w.oFecha->isHidden());
  // Editing keeps the picker hidden and the date field disabled, leaving the reason as the only
  // thing to change.
  EXPECT_FALSE(w.oFecha1->isEnabled());
  EXPECT_TRUE(w.oTipo->isEnabled());
  EXPECT_EQ(w.oTipo->text(), QStringLiteral("SANTA ROSA"));
  w.oTipo->setText(QStringLiteral("SANTA ROSA DE LIMA"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Modificar los Datos "));
  w.oGrabar->click();
  EXPECT_EQ(stored(), (std::vector<Row>{{"20260629", "SAN PEDRO"}, {"20260830", "SANTA ROSA DE LIMA"}}));
  EXPECT_EQ(w.oFeriados->row(1).value(1).toString(), QStringLiteral("SANTA ROSA DE LIMA"));
  EXPECT_EQ(w.oFeriados->row(1).value(0).toDate(), QDate(2026, 8, 30));
}

TEST_F(HolidayWindow, DeletingTheLastRowSelectsTheNewLastAndTheOnlyRowSwitchesToAdd) {
  put(2026, 1, 1, "A");
  put(2026, 5, 1, "B");
  put(2026, 12, 25, "C");
  TFeriados w;
  w.oFeriados->selectRow(2);
  // Answering No must leave both the file and the list with their three records.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Esta seguro de Eliminar esta Fecha"));
  press(w.oHeader, "Anular");
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(datesListed(w).size(), 3);

  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar esta Fecha"));
  press(w.oHeader, "Anular");
  EXPECT_EQ(stored(), (std::vector<Row>{{"20260101", "A"}, {"20260501", "B"}})); // packed
  EXPECT_EQ(datesListed(w), (QStringList{"01/01/2026", "01/05/2026"}));
  // Row 2 is gone and only rows 0 and 1 remain, so the selection falls back to 1 and the date
  // field follows it.
  EXPECT_EQ(w.oFeriados->currentIndex().row(), 1);
  EXPECT_EQ(w.oFecha1->text(), QStringLiteral("01/05/2026"));

  // The first of two: the remembered position now holds the other.
  w.oFeriados->selectRow(0);
  scripted.dialogs().answerQuestion(true);
  press(w.oHeader, "Anular");
  EXPECT_EQ(w.oFecha1->text(), QStringLiteral("01/05/2026"));

  // Removes the only record left, after which the window must be in the same add mode as on an
  // empty table.
  scripted.dialogs().answerQuestion(true);
  press(w.oHeader, "Anular");
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(w.lnuevo);
  EXPECT_EQ(w.oFecha->date(), QDate(2026, 3, 2));
  EXPECT_FALSE(w.oFecha->isHidden());
}

TEST_F(HolidayWindow, TheListingPrintsDatesAndReasonsAndEndsOnTheLastRow) {
  put(2026, 1, 1, "AÑO NUEVO");
  put(2026, 12, 25, "NAVIDAD");
  TFeriados w;
  scripted.dialogs().expectPreview();
  press(w.oHeader, "Listado");
  // The lines of the first page of the latest dialog, joined so that one search covers the whole
  // page.
  const QString page = scripted.dialogs().shown().back().pages.at(0).join(QLatin1Char('\n'));
  EXPECT_TRUE(page.contains(QStringLiteral("REPORTE DE FERIADOS"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("Fecha  Descripcion"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("01/01/2026 AÑO NUEVO"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("25/12/2026 NAVIDAD")));
  // The test selects no row itself; the listing leaves the list on the last of the two, and the
  // date field must agree.
  EXPECT_EQ(w.oFeriados->currentIndex().row(), 1);
  EXPECT_EQ(w.oFecha1->text(), QStringLiteral("25/12/2026"));
}

} // namespace

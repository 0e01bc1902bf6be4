/*
 * Drives the schedule editor, the schedule list and the window that assigns schedules to people
 * through their own widgets, then checks both what they show and what reaches the dbf tables in a
 * work folder. The fixture makes an empty horario table, add() puts rows into it, and editing()
 * fills the shared session fields that tell the editor whether it adds or which code it edits.
 * Those fields must be set before an Ehorarios is built, and a dialog's answer must be queued
 * before the click that raises it. Saved results are read back from disk through stored() or
 * record().
 */
#include "schedules/windows/ehorarios.h"
#include "schedules/windows/tajhorario.h"
#include "schedules/windows/thorario.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "shell/session.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using schedules::Ehorarios;
using schedules::THorario;

namespace {

// Pickers and texts are paired by position: entry, start of the meal break, return from it, exit.
// "00:00" in both middle places makes a day without a break. A text that does not fit HH:mm would
// give an invalid QTime.
void setTimes(const std::array<widgets::TimePicker*, 4>& pickers, const std::array<const char*, 4>& texts) {
  for (std::size_t i = 0; i < 4; ++i) pickers[i]->setTime(QTime::fromString(QString::fromLatin1(texts[i]), "HH:mm"));
}

void doubleClick(widgets::HeaderBar* bar, const QString& caption) {
  testsupport::press(bar, caption, testsupport::Press::DoubleClick);
}

class ScheduleWindows : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;

  // The table has to exist before it can be opened, and its indexes are built through an exclusive
  // handle. That handle ends with this method, which leaves the file free for add() and the
  // windows.
  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createTable(datastore::tableDef("horario"), dir.path());
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    datastore::buildStandardIndexes(t, datastore::tableDef("horario"));
  }

  // Stores one schedule straight into the table, without a window. The general times (08:00 to
  // 13:00, 14:00 to 17:00) and the weekday times (07:00 to 12:00, 13:00 to 16:00) both come to 8
  // hours but differ in each place, so a test can tell which set a window took. The daily hours
  // are left unset.
  void add(const std::string& code, char type, const std::string& rest, const std::string& cut = "05:00") {
    schedules::Schedule s;
    s.code = code;
    s.type = type;
    s.general = {"08:00", "13:00", "14:00", "17:00"};
    // Rest days are two-letter day codes, each followed by an underscore: "DO_SA_" is Sunday and
    // Saturday, "" is none. In the day arrays Saturday is index 5 and Sunday index 6.
    s.rest = rest;
    s.cutOff = cut;
    for (std::size_t d = 0; d < 7; ++d) s.week[d] = {"07:00", "12:00", "13:00", "16:00"};
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    t.append();
    schedules::writeSchedule(t, s, true);
  }

  // Reads the table anew on each call, so it sees what a window has just written. The rows come in
  // code order, not in the order they were added, and the indexes used in the tests rely on that.
  std::vector<schedules::Schedule> stored() const { return schedules::loadSchedules(dir.path()); }

  // The editor takes these fields from the session while it is being built; calling this
  // afterwards would not change an editor already made.
  static void editing(bool adding, const std::string& code = {}) {
    shell::session().LAGREGAR = adding;
    shell::session().CCODIGO = code;
  }
};

TEST_F(ScheduleWindows, AddingAStandardScheduleGeneratesItsWeekAndSavesEveryField) {
  editing(true);
  Ehorarios e;
  EXPECT_EQ(e.oCodigo->text(), QStringLiteral("  "));
  EXPECT_TRUE(e.oNormal->isChecked());
  // Typed in lower case on purpose: the saved code is expected as "D1".
  e.oCodigo->setText(QStringLiteral("d1"));
  setTimes({e.oIngreso, e.oRefrig, e.oIngresoref, e.oSalida}, {"08:00", "13:00", "14:00", "17:00"});
  e.oDias[5]->click(); // Sabado
  e.oDias[6]->click(); // Domingo
  e.oTolerancia->setTime(QTime(8, 10));
  e.oCorte->setTime(QTime(4, 0));
  // Copies the general times onto the working days and leaves the ticked rest days at 00:00. It
  // comes after the times and rest days are set because it works from both.
  doubleClick(e.oHeader, QStringLiteral("Genera"));
  EXPECT_EQ(e.oTiempo[0]->text(), QStringLiteral("08:00"));
  EXPECT_EQ(e.oTiempo[5]->text(), QStringLiteral("00:00"));
  // Five working days of 5 hours before the break and 3 after it: 5 x 8 = 40.
  EXPECT_EQ(e.oTotalhoras->text(), QStringLiteral("40:00"));

  // Queued first because the click does not return until the question has been answered.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Confirmar la grabacion de datos "));
  e.oGrabar->click();
  EXPECT_EQ(e.result(), QDialog::Accepted);
  const auto all = stored();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].code, "D1");
  EXPECT_EQ(all[0].type, 'N');
  // Sunday is written ahead of Saturday although Saturday was ticked first, so the text does not
  // depend on the order of the clicks.
  EXPECT_EQ(all[0].rest, "DO_SA_");
  EXPECT_EQ(all[0].tolerance, "08:10");
  EXPECT_EQ(all[0].cutOff, "04:00");
  EXPECT_EQ(all[0].week[4].exit, "17:00");
  EXPECT_EQ(all[0].week[6].entry, "00:00");
  EXPECT_EQ(all[0].hours, (std::array<std::string, 7>{"08:00", "08:00", "08:00", "08:00", "08:00", "00:00", "00:00"}));
}

TEST_F(ScheduleWindows, EditingAVariedScheduleKeepsItsCodeAndChangesOnlyIt) {
  add("V1", 'V', "DO_");
  add("N1", 'N', "");
  editing(false, "V1");
  Ehorarios e;
  // The code identifies the record being edited, so it cannot be changed here.
  EXPECT_FALSE(e.oCodigo->isEnabled());
  EXPECT_TRUE(e.oVar->isChecked());
  EXPECT_TRUE(e.oDias[6]->isChecked());
  // The first index is the day, the second the place within it: Wednesday's exit, which add()
  // stored as 16:00.
  EXPECT_EQ(e.oSemana[2][3]->time(), QTime(16, 0));
  EXPECT_EQ(e.oTiempo[0]->text(), QStringLiteral("00:00")); // until recalculated
  // Wednesday without a meal break: its hours run from entry to exit.
  setTimes(e.oSemana[2], {"06:00", "00:00", "00:00", "12:30"});
  e.oCalcular->click();
  EXPECT_EQ(e.oTiempo[2]->text(), QStringLiteral("06:30"));
  // Monday, Tuesday, Thursday, Friday and Saturday give 5 x 8 = 40 hours and Wednesday 6:30.
  // Sunday has times in its row too, but as a rest day it adds nothing.
  EXPECT_EQ(e.oTotalhoras->text(), QStringLiteral("46:30"));
  scripted.dialogs().answerQuestion(true);
  doubleClick(e.oHeader, QStringLiteral("Guardar"));
  const auto all = stored();
  // Still two rows: the edit rewrote V1's record instead of appending another. V1 is now at index
  // 1 because N1 sorts ahead of it.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].code, "V1");
  EXPECT_EQ(all[1].week[2].exit, "12:30");
  EXPECT_EQ(all[1].hours[2], "06:30");
  EXPECT_EQ(all[0].code, "N1");
  EXPECT_EQ(all[0].week[2].exit, "16:00");
}

// Runs one editor per reason for refusal: a blank code, a code already in the table, and a week
// with nothing but rest days. The single row put in at the start must remain the only one after
// each attempt.
TEST_F(ScheduleWindows, SavesThatWouldSpoilTheTableAreRefused) {
  add("D1", 'N', "");
  struct Case {
    const char* code;
    int restDays;
    const char* message;
  };
  for (const Case& c : {Case{"  ", 0, "Ingrese el Codigo de Horario "}, Case{"D1", 0, "Codigo de Horario Existente "},
                        Case{"X7", 7, "Un horario no puede tener los siete dias de descanso"}}) {
    editing(true);
    Ehorarios e;
    e.oCodigo->setText(QString::fromLatin1(c.code));
    for (int d = 0; d < c.restDays; ++d) e.oDias[static_cast<std::size_t>(d)]->click();
    scripted.dialogs().expectInformation(QString::fromLatin1(c.message), QStringLiteral("Aviso "));
    e.oGrabar->click();
    EXPECT_NE(e.result(), QDialog::Accepted) << c.code;
    EXPECT_EQ(stored().size(), 1u) << c.code;
  }
  // Saying no to the question writes nothing either.
  editing(true);
  Ehorarios e;
  e.oCodigo->setText(QStringLiteral("Z9"));
  scripted.dialogs().answerQuestion(false);
  e.oGrabar->click();
  EXPECT_EQ(stored().size(), 1u);
}

// The check that runs on leaving the field is called by its name, without moving the focus. False
// means the code is refused, true that it may be left.
TEST_F(ScheduleWindows, LeavingTheCodeFieldWithAnExistingCodeIsRefused) {
  add("D1", 'N', "");
  editing(true);
  Ehorarios e;
  e.oCodigo->setText(QStringLiteral("D1"));
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Horario Existente "), QStringLiteral("Aviso "));
  EXPECT_FALSE(e.callCheck("fvalidahor"));
  e.oCodigo->setText(QStringLiteral("D2"));
  EXPECT_TRUE(e.callCheck("fvalidahor"));
}

TEST_F(ScheduleWindows, SchedulesAreFoundByTheirWholeCodeOnly) {
  // A short code is never the beginning of a longer one.
  add("D1", 'N', "");
  // The code field is two characters wide, so "D" and "D " are the same code, and neither may
  // match "D1".
  for (const char* code : {"D", "D "}) {
    editing(true);
    Ehorarios e;
    e.oCodigo->setText(QString::fromLatin1(code));
    EXPECT_TRUE(e.callCheck("fvalidahor")) << code;
  }
  editing(true);
  Ehorarios e;
  e.oCodigo->setText(QStringLiteral("D"));
  scripted.dialogs().answerQuestion(true);
  e.oGrabar->click();
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[0].code, "D");
  EXPECT_EQ(stored()[1].code, "D1");

  // "1" deleted at another station after the list was read: deleting it
  // leaves "10" alone, and editing it loads nothing.
  add("1", 'N', "", "01:00");
  add("10", 'N', "", "10:00");
  {
    // Stays in force until the end of this block, so the list and the editor below both work with
    // deleted records hidden.
    const testsupport::HideDeleted hidden(true);
    // The list is read here, while "1" is still in the table; the deletion below happens behind
    // its back. The editor callback only has to return a result, since a list with rows does not
    // open the editor by itself.
    THorario w(nullptr, [](Ehorarios& editor) { return editor.result(); });
    {
      // An inner block, so that the exclusive handle is gone before the window works on the table
      // again.
      dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
      for (t.goTop(); !t.eof(); t.skip())
        if (t.raw("CODHORARIO") == "1 ") t.deleteRecord();
    }
    // Row 0 is still "1", from the list as it was read. A search by beginning would now land on
    // "10", the next code that starts with it.
    w.ahorario->selectRow(0);
    ASSERT_EQ(w.selectedCode(), "1");
    scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar el Horario"));
    w.oHeader->button(w.oHeader->indexOf(QStringLiteral("Anular")))->click();
    // Set just before the editor is built, which then has to say that the schedule is gone and
    // leave saving disabled.
    editing(false, "1");
    scripted.dialogs().expectInformation(QStringLiteral("El horario 1 ya no existe"), QStringLiteral("Aviso "));
    Ehorarios gone;
    EXPECT_FALSE(gone.oGrabar->isEnabled());
  }
  std::vector<std::string> codes;
  for (const auto& s : stored()) codes.push_back(s.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"10", "D", "D1"}));
}

TEST_F(ScheduleWindows, ListShowsDetailsEditsAndDeletes) {
  add("N1", 'N', "DO_SA_", "04:00");
  add("A2", 'V', "DO_", "06:00");
  add("Z3", 'N', "");
  int editorRuns = 0;
  // Plays the person at the editor: the list hands over an editor already loaded with the selected
  // schedule and gets back its result. Monday's entry is changed and saved, which gives the test
  // something to find on disk.
  THorario w(nullptr, [&](Ehorarios& e) {
    ++editorRuns;
    e.oSemana[0][0]->setTime(QTime(9, 0));
    e.oCalcular->click();
    scripted.dialogs().answerQuestion(true);
    e.oGrabar->click();
    return e.result();
  });
  // item() belongs to QStandardItemModel, while the view returns the general model type. The cast
  // is unchecked, so it has to follow the model the window really uses.
  auto* rows = static_cast<QStandardItemModel*>(w.ahorario->model());
  ASSERT_EQ(rows->rowCount(), 3);
  EXPECT_EQ(rows->item(0, 0)->text(), QStringLiteral("A2")); // code order
  EXPECT_EQ(rows->item(0, 1)->text(), QStringLiteral("Variado"));
  EXPECT_EQ(rows->item(1, 1)->text(), QStringLiteral("Normal"));
  // isHidden() and not isVisible(), because this window is not shown and its children would count
  // as not visible in either case.
  EXPECT_FALSE(w.oPanel->isHidden());
  EXPECT_EQ(w.oTelerancia2->text(), QStringLiteral("06:00"));
  EXPECT_EQ(w.oTotal->text(), QStringLiteral("48:00")); // six days of 08:00 on the weekday grid
  EXPECT_EQ(w.ahordias->model()->rowCount(), 7);

  // "Reorganizar" can be chosen and leaves everything as it was.
  ASSERT_TRUE(w.oReorganizar->isEnabled());
  w.oReorganizar->trigger();
  EXPECT_EQ(editorRuns, 0);
  EXPECT_EQ(rows->rowCount(), 3);
  EXPECT_EQ(w.selectedCode(), "A2");
  EXPECT_EQ(stored().size(), 3u);

  w.ahorario->selectRow(1); // N1: a standard schedule after a varied one
  EXPECT_TRUE(w.oPanel->isHidden());
  EXPECT_EQ(w.oTelerancia2->text(), QStringLiteral("04:00"));
  // N1 rests on Saturday and Sunday: 5 x 8 = 40.
  EXPECT_EQ(w.oTotal->text(), QStringLiteral("40:00"));
  EXPECT_TRUE(w.oDias[5]->isChecked());
  EXPECT_FALSE(w.oDias[4]->isChecked());

  w.oEditar->trigger();
  EXPECT_EQ(editorRuns, 1);
  EXPECT_EQ(w.selectedCode(), "N1");
  // Index 1 is N1, between A2 and Z3 in code order.
  EXPECT_EQ(stored()[1].week[0].entry, "09:00");

  w.ahorario->selectRow(2);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar el Horario"));
  w.oHeader->button(w.oHeader->indexOf(QStringLiteral("Anular")))->click();
  ASSERT_EQ(rows->rowCount(), 2);
  EXPECT_EQ(w.selectedCode(), "N1"); // the new last row
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(ScheduleWindows, AnEmptyTableOpensTheEditorOnceAndTheListCanBeLeft) {
  int editorRuns = 0;
  THorario w(nullptr, [&](Ehorarios& e) {
    ++editorRuns;
    EXPECT_EQ(e.oCodigo->text(), QStringLiteral("  "));
    // Leaves without saving, so the table is still empty when the editor returns. The list must
    // accept that and not open the editor a second time.
    e.oSalir->click();
    return e.result();
  });
  EXPECT_EQ(editorRuns, 1);
  EXPECT_EQ(w.ahorario->model()->rowCount(), 0);
  // Shown first, otherwise the final check that it is no longer visible would hold without the
  // Salir button doing anything.
  w.show();
  w.oHeader->button(w.oHeader->indexOf(QStringLiteral("Salir")))->click();
  EXPECT_FALSE(w.isVisible());
}

} // namespace

namespace {

class Assignment : public ScheduleWindows {
protected:
  void SetUp() override {
    // The base part goes first: it registers the indexes and makes the horario table that add()
    // writes to.
    ScheduleWindows::SetUp();
    add("N1", 'N', "DO_SA_");
    add("V1", 'V', "DO_");
    datastore::createTable(datastore::tableDef("personal"), dir.path());
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    datastore::buildStandardIndexes(p, datastore::tableDef("personal"));
    // Code, name and schedule code, put in out of code order so that the list has to sort them.
    const std::vector<std::array<const char*, 3>> people = {
        {"00000002", "Sin Horario", ""}, {"00000001", "Con Horario", "N1"}, {"00000003", "Borrada", "N1"},
        {"00000012", "Otra", "N1"}};
    for (const auto& [code, name, schedule] : people) {
      p.append();
      p.setText("CODPERSON", code);
      p.setText("NOMPERSON", name);
      p.setText("HORARIO", schedule);
      p.setText("GPEMPRESA", "00001");
    }
    // Record numbers start at 1 and follow the order of appending, so 3 is "Borrada".
    p.go(3);
    p.deleteRecord();
  }

  // Joins the raw fields of one person's record, padding included, so that two calls can be
  // compared character by character. A code that is not found gives an empty string.
  std::string record(const char* code) const {
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::shared());
    for (p.goTop(); !p.eof(); p.skip())
      if (p.text("CODPERSON") == code) {
        std::string all;
        for (int f = 0; f < p.fieldCount(); ++f) all += p.raw(f);
        return all;
      }
    return {};
  }
};

TEST_F(Assignment, ShowsEachPersonsScheduleAndAssignsTheChosenOne) {
  schedules::tAjhorario w;
  auto* people = w.ahorario->model();
  ASSERT_EQ(people->rowCount(), 3); // the deleted person is not listed
  EXPECT_EQ(w.selectedPerson(), "00000001");
  EXPECT_EQ(w.selectedSchedule(), "N1");
  EXPECT_TRUE(w.oDias[5]->isChecked());
  EXPECT_TRUE(w.oPanel->isHidden());

  w.ahorario->selectRow(1); // no schedule: nothing ticked, the last schedule row
  EXPECT_EQ(w.selectedPerson(), "00000002");
  EXPECT_EQ(w.selectedSchedule(), "V1");
  EXPECT_FALSE(w.oDias[6]->isChecked());
  EXPECT_TRUE(w.oPanel->isHidden());

  // V1's row is already the selected one, and selecting it again would signal no change. Going by
  // way of row 0 makes the window react as if the person had picked V1.
  w.oArhorario->selectRow(0);
  w.oArhorario->selectRow(1); // looking at V1 itself
  EXPECT_FALSE(w.oPanel->isHidden());
  EXPECT_TRUE(w.oDias[6]->isChecked());

  const std::string before1 = record("00000001");
  const std::string before12 = record("00000012");
  // The record of the person about to change, taken before Aceptar.
  const std::string expected = record("00000002");
  w.oHeader->button(w.oHeader->indexOf(QStringLiteral("Aceptar")))->click();
  EXPECT_EQ(people->index(1, 5).data().toString(), QStringLiteral("V1"));
  const std::string after = record("00000002");
  std::size_t differing = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != expected[i]) ++differing;
  EXPECT_EQ(differing, 2u); // the two characters of the code
  EXPECT_EQ(record("00000001"), before1);
  EXPECT_EQ(record("00000012"), before12);
}

TEST_F(Assignment, TheListShowsEveryNameWhole) {
  const QString longName = QStringLiteral("QUISPE MAMANI DE LA TORRE, MARIA LUISA");
  {
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    // The fourth record is "Otra", code 00000012, which stands in row 2 of the list because the
    // deleted person is left out.
    p.go(4);
    p.setText("NOMPERSON", longName.toStdString());
  }
  schedules::tAjhorario w;
  w.show();
  auto* people = w.ahorario->model();
  ASSERT_EQ(people->rowCount(), 3);
  EXPECT_EQ(people->index(2, 1).data().toString(), longName);
  EXPECT_GE(w.ahorario->horizontalHeader()->sectionSize(1), w.ahorario->fontMetrics().horizontalAdvance(longName));
}

TEST_F(Assignment, APersonnelTableHeldElsewhereIsToldAndNothingChanges) {
  schedules::tAjhorario w;
  const std::string before = record("00000001");
  // Any other open handle, even a shared one, is enough to keep the window from writing the
  // assignment.
  dbf::Table other = dbf::Table::open(dir / "personal.dbf", dbf::shared());
  w.oArhorario->selectRow(1);
  scripted.dialogs().expectInformation(QStringLiteral("personal"), QStringLiteral("Aviso "));
  w.oAceptar->trigger();
  other.close();
  EXPECT_EQ(record("00000001"), before);
  // The list must not run ahead of the table: after the refusal it still shows the old schedule.
  EXPECT_EQ(w.ahorario->model()->index(0, 5).data().toString(), QStringLiteral("N1"));
}

} // namespace

/*
 * Drives the company, group and option windows through their header buttons, fields and list, and
 * compares what each window shows with what its table holds. A window loads its list when it is
 * built, so records are put in the table first; changes made to the file afterwards stand for
 * another station. Dialogs are scripted: the answer or notice a step will call for has to be
 * queued before the step that raises it. Results are read by reopening the table, not taken from
 * the window's own copy of the rows.
 */
#include "organisation/windows/tempresa.h"
#include "organisation/windows/tgrupos.h"
#include "organisation/windows/topciones.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/window_events.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using organisation::CodeTableWindow;
using organisation::TGrupos;
using organisation::Tempresa;
using organisation::TOpciones;

using testsupport::press;

namespace {

// A record as the file holds it: code, first text, deletion mark.
struct Stored {
  std::string code;
  std::string text;
  // The default lets an expected record that is not deleted be written with code and text alone.
  bool deleted = false;
  friend bool operator==(const Stored&, const Stored&) = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print records in
// failed comparisons.
std::ostream& operator<<(std::ostream& out, const Stored& s) {
  return out << '{' << s.code << ", " << s.text << (s.deleted ? ", deleted}" : "}");
}

// Translates the grid row into the loaded row first. The position counts the values held for a
// row, which go beyond the visible headings: a company shows two columns, yet position 7 holds its
// record number.
QString cell(const CodeTableWindow& w, int gridRow, int position) {
  return w.list()->row(w.list()->loadedRow(gridRow)).value(position).toString();
}

QStringList codesListed(const CodeTableWindow& w) {
  QStringList codes;
  for (int r = 0; r < w.list()->heldRowCount(); ++r) codes << cell(w, r, 0);
  return codes;
}

// Gives -1 when no row is current, as Qt does for an invalid index.
int currentGridRow(const CodeTableWindow& w) { return w.list()->currentIndex().row(); }

class CodeWindows : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;
  // Starts with deleted records visible, so that GroupAddEditDeleteAndPrint can tell that loading
  // the window switched hiding on.
  testsupport::HideDeleted hide{false};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  // Fills the code and the first text field only. Records stand in the order of the calls, so the
  // first put is record 1 whatever its code. The exclusive open works beside an open window
  // because the windows do not keep their tables open.
  void put(const organisation::CodeTable& t, const std::string& code, const std::string& text) {
    dbf::Table table = dbf::Table::open(dir / (std::string(t.file) + ".dbf"), dbf::exclusive());
    table.append();
    table.setText(t.codeField, code);
    table.setText(t.fields.front(), text);
  }

  // Every record of the table in file order, deleted ones included.
  std::vector<Stored> stored(const organisation::CodeTable& t) const {
    dbf::Table table = dbf::Table::open(dir / (std::string(t.file) + ".dbf"), dbf::shared());
    std::vector<Stored> out;
    // Records are numbered from 1. Going to them by number reaches the deleted ones too, even
    // after a window has switched hiding on.
    for (std::uint32_t r = 1; r <= table.recCount(); ++r) {
      table.go(r);
      // Cuts the padding at the end only; blanks at the front would still show up in a comparison.
      auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
      };
      out.push_back({trim(table.text(t.codeField)), trim(table.text(t.fields.front())), table.deleted()});
    }
    return out;
  }

  // Takes a record number, not a grid row, and returns the text with its padding. Callers
  // therefore compare the beginning of the value.
  std::string field(const organisation::CodeTable& t, std::uint32_t recno, const char* name) const {
    dbf::Table table = dbf::Table::open(dir / (std::string(t.file) + ".dbf"), dbf::shared());
    table.go(recno);
    return table.text(name);
  }
};

// --- the company window ------------------------------------------------------

TEST_F(CodeWindows, AnEmptyCompanyTableOpensInAddModeWithTheFirstCode) {
  Tempresa w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Mantenimiento empresas"));
  // With no row to show, the window goes straight to adding, and 00001 is the first code.
  EXPECT_TRUE(w.lnuevo);
  EXPECT_EQ(w.ocgempresa->text(), QStringLiteral("00001"));
  EXPECT_TRUE(w.ocgempresa->isEnabled());
  EXPECT_TRUE(w.oRazonsoc->isEnabled());
  EXPECT_FALSE(w.oGrabar->isHidden());
  EXPECT_TRUE(w.oGrabar->isEnabled());
  EXPECT_EQ(w.oGrabar->text(), QStringLiteral("Guardar"));
  // Showing the window (the list and its label are shown) keeps the add open.
  w.show();
  // Runs the events that showing the window has queued, so that a row selection among them would
  // take effect before the checks below.
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.lnuevo);
  EXPECT_TRUE(w.ocgempresa->isEnabled());
  EXPECT_EQ(w.ocgempresa->text(), QStringLiteral("00001"));
}

TEST_F(CodeWindows, TheFamilysCaptionsAndTexts) {
  Tempresa e;
  TGrupos g;
  TOpciones o;
  auto captions = [](const CodeTableWindow& w) {
    QStringList c;
    for (int i = 0; i < w.oHeader->count(); ++i) c << w.oHeader->caption(i);
    return c;
  };
  EXPECT_EQ(captions(e), (QStringList{"Agregar", "Editar", "Anular", "Listado", "Salida"}));
  EXPECT_EQ(captions(g), (QStringList{"Agregar", "Modificar", "Anular", "Listado", "Salida"}));
  EXPECT_EQ(captions(o), (QStringList{"Agregar", "Editar", "Anular", "Listado", "Salir"}));
  // The blank at the end belongs to the caption and is compared with it.
  EXPECT_EQ(e.label(2)->text(), QStringLiteral("Ruc "));
  EXPECT_EQ(e.oLabel7->text(), QStringLiteral("Dato Opcional"));
  EXPECT_EQ(g.windowTitle(), QStringLiteral("Grupos de Trabajo"));
  EXPECT_EQ(o.windowTitle(), QStringLiteral("Opciones"));
  EXPECT_EQ(o.label(2)->text(), QStringLiteral("Dato adicional "));
  EXPECT_EQ(e.list()->headings(), (QStringList{"Codigo", "Razon Social"}));
  EXPECT_EQ(g.list()->headings(), (QStringList{"Codigo", "Descripcion"}));
  EXPECT_EQ(e.oStatusBar->findChild<QLabel*>()->text(), QStringLiteral("Archivo de Mantenimiento de Empresas"));
  EXPECT_EQ(o.oStatusBar->findChild<QLabel*>()->text(),
            QStringLiteral("Opciones para ser usadas en el archivo de Personal"));
  // Pictures: upper case in the company code, digits only in the option code.
  EXPECT_EQ(e.ocgempresa->picture(), QStringLiteral("!!!!!"));
  EXPECT_EQ(e.oruc->picture(), QString(11, QLatin1Char('9')));
  EXPECT_EQ(o.ocgopcion->picture(), QStringLiteral("99999"));
  EXPECT_EQ(g.oDesgrup->picture().size(), 25);
  EXPECT_EQ(o.oDesopc->picture().size(), 23);
}

TEST_F(CodeWindows, CompanyAddEditDeleteAndPrint) {
  const auto& t = organisation::companies();
  // Put in against the code order, so grid rows and record numbers differ: 00002 is record 1 but
  // stands in the second row.
  put(t, "00002", "BETA SAC");
  put(t, "00001", "ALFA SA");
  Tempresa w;
  ASSERT_EQ(codesListed(w), (QStringList{"00001", "00002"})); // code order
  EXPECT_FALSE(w.lnuevo);
  EXPECT_EQ(w.oRazonsoc->text(), QStringLiteral("ALFA SA"));
  EXPECT_FALSE(w.oRazonsoc->isEnabled());
  EXPECT_TRUE(w.oGrabar->isHidden());

  // Add: the next code, blank texts, all fields open.
  press(w.oHeader, "Agregar");
  EXPECT_TRUE(w.lnuevo);
  // One more than the greatest code on file, 00002.
  EXPECT_EQ(w.ocgempresa->text(), QStringLiteral("00003"));
  EXPECT_TRUE(w.oRazonsoc->text().isEmpty());
  w.oRazonsoc->setText(QStringLiteral("GAMMA EIRL"));
  w.oruc->setText(QStringLiteral("20123456789"));
  w.oDireccio->setText(QStringLiteral("AV. AREQUIPA 100"));
  w.odat1->setText(QStringLiteral("UNO"));
  w.odat3->setText(QStringLiteral("TRES"));
  // Queued before the click, because the question is asked and answered while the click is still
  // being handled.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Agregar una nueva Empresa"));
  w.oGrabar->click();
  EXPECT_FALSE(w.lnuevo);
  EXPECT_TRUE(w.oGrabar->isHidden());
  EXPECT_FALSE(w.ocgempresa->isEnabled());
  // Stops the test here if the record is missing, since the next line indexes the third one.
  ASSERT_EQ(stored(t).size(), 3u);
  EXPECT_EQ(stored(t)[2], (Stored{"00003", "GAMMA EIRL"}));
  EXPECT_EQ(field(t, 3, "GPERUC"), "20123456789");
  EXPECT_EQ(field(t, 3, "GPDIRECCIO").substr(0, 16), "AV. AREQUIPA 100");
  // The blank after UNO shows that nothing else follows in the field. odat2 is left empty between
  // the two filled ones, so texts landing one field off would be noticed.
  EXPECT_EQ(field(t, 3, "GPDAT1").substr(0, 4), "UNO ");
  EXPECT_EQ(field(t, 3, "GPDAT3").substr(0, 4), "TRES");
  EXPECT_EQ(codesListed(w), (QStringList{"00001", "00002", "00003"}));
  // The new record was appended third, and the list has to learn that number for a later edit or
  // deletion to find it.
  EXPECT_EQ(cell(w, 2, 7), QStringLiteral("3")); // record number as text

  // Edit the second row: the code stays, the texts change.
  w.list()->selectRow(1);
  EXPECT_EQ(w.oRazonsoc->text(), QStringLiteral("BETA SAC"));
  press(w.oHeader, "Editar");
  EXPECT_FALSE(w.lnuevo);
  EXPECT_FALSE(w.ocgempresa->isEnabled());
  EXPECT_TRUE(w.oRazonsoc->isEnabled());
  w.oRazonsoc->setText(QStringLiteral("BETA NUEVA SAC"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Modificar los Datos "));
  w.oGrabar->click();
  // The second grid row is record 1, so the save has to go by the row's record number; going by
  // grid position would have changed ALFA SA.
  EXPECT_EQ(stored(t)[0], (Stored{"00002", "BETA NUEVA SAC"}));
  EXPECT_EQ(cell(w, 1, 1), QStringLiteral("BETA NUEVA SAC"));
  EXPECT_EQ(currentGridRow(w), 1);

  // Delete it: marked deleted, still in the file, gone from the list.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar esta Empresa"));
  press(w.oHeader, "Anular");
  // In file order: the company table keeps the deleted record in its place, so the numbers held by
  // the other rows stay valid.
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00002", "BETA NUEVA SAC", true}, {"00001", "ALFA SA"}, {"00003", "GAMMA EIRL"}}));
  EXPECT_EQ(codesListed(w), (QStringList{"00001", "00003"}));
  // The selection stays at position 1, where 00003 has moved up, and the fields follow it.
  EXPECT_EQ(currentGridRow(w), 1);
  EXPECT_EQ(w.ocgempresa->text(), QStringLiteral("00003"));

  // Print: the list's rows in its order, seven columns; the list then stands
  // on its last row.
  w.list()->selectRow(0);
  scripted.dialogs().expectPreview();
  press(w.oHeader, "Listado");
  // Guards the back() below, which needs at least one dialog on record.
  ASSERT_FALSE(scripted.dialogs().shown().empty());
  const auto& preview = scripted.dialogs().shown().back();
  ASSERT_EQ(preview.kind, platform::ScriptedDialogs::Kind::Preview);
  ASSERT_EQ(preview.pages.size(), 1u);
  const QString page = preview.pages[0].join(QLatin1Char('\n'));
  EXPECT_TRUE(page.contains(QStringLiteral("REPORTE DE EMPRESAS REGISTRADAS"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("Codigo Razon Social Ruc Direccion Data Opc 1 Data Opc 2 Data Opc 3")))
      << page.toStdString();
  EXPECT_LT(page.indexOf(QStringLiteral("ALFA SA")), page.indexOf(QStringLiteral("GAMMA EIRL")));
  EXPECT_TRUE(page.contains(QStringLiteral("20123456789")));
  EXPECT_TRUE(page.contains(QStringLiteral("Page: 1")));
  // Row 0 was selected before printing, so standing on row 1 is the work of the listing, and the
  // fields have moved along with it.
  EXPECT_EQ(currentGridRow(w), 1);
  EXPECT_EQ(w.oRazonsoc->text(), QStringLiteral("GAMMA EIRL"));
}

TEST_F(CodeWindows, TypingARegisteredCompanyCodeWarnsAsSoonAsItMatches) {
  put(organisation::companies(), "00007", "SIETE SA");
  Tempresa w;
  press(w.oHeader, "Agregar");
  w.ocgempresa->clear();
  widgettests::typeText(w.ocgempresa, QStringLiteral("0000"));
  // Four characters match no full code, so nothing is reported until the fifth completes 00007.
  EXPECT_TRUE(scripted.dialogs().shown().empty());
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Empresa registrado "), QStringLiteral("Confirme "));
  widgettests::typeText(w.ocgempresa, QStringLiteral("7"));
  // Nothing left pending means the queued notice was really shown.
  EXPECT_EQ(scripted.dialogs().pending(), 0u);
  // A code set by the program is not checked while typing.
  w.ocgempresa->setText(QStringLiteral("00007"));
  // Still the one notice from typing; setText has not added a second.
  EXPECT_EQ(scripted.dialogs().shown().size(), 1u);
}

TEST_F(CodeWindows, TheCompanyCodeCannotBeLeftRegisteredOrEmpty) {
  put(organisation::companies(), "00007", "SIETE SA");
  Tempresa w;
  // A widget has the focus only in an active window, and the checks on leaving the field depend on
  // focus.
  ASSERT_TRUE(widgettests::showActive(w));
  press(w.oHeader, "Agregar");
  ASSERT_TRUE(w.ocgempresa->hasFocus());
  w.ocgempresa->setText(QStringLiteral("00007"));

  // Tab and a click on "Guardar" are refused: the focus stays, nothing is asked.
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Empresa registrado "), QStringLiteral("Confirme "));
  QTest::keyClick(w.ocgempresa, Qt::Key_Tab);
  EXPECT_TRUE(w.ocgempresa->hasFocus());
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Empresa registrado "), QStringLiteral("Confirme "));
  // The click goes through the window so that the focus tries to move as it does for a person.
  // Calling click() on the button would leave the focus alone and never meet the check on leaving
  // the field.
  widgettests::click(w.oGrabar, widgettests::ClickPath::Window);
  EXPECT_TRUE(w.ocgempresa->hasFocus());
  // The refused click must not reach the save: SIETE SA is still the only record.
  EXPECT_EQ(stored(organisation::companies()).size(), 1u);

  // An empty code keeps the focus without a word.
  w.ocgempresa->clear();
  QTest::keyClick(w.ocgempresa, Qt::Key_Tab);
  EXPECT_TRUE(w.ocgempresa->hasFocus());

  // A free code may leave, and the save goes through.
  w.ocgempresa->setText(QStringLiteral("AB"));
  QTest::keyClick(w.ocgempresa, Qt::Key_Tab);
  EXPECT_FALSE(w.ocgempresa->hasFocus());
  w.oRazonsoc->setText(QStringLiteral("NUEVA"));
  scripted.dialogs().answerQuestion(true);
  widgettests::click(w.oGrabar, widgettests::ClickPath::Window);
  // A company code is stored as typed, without zeros in front, unlike an option code.
  EXPECT_EQ(stored(organisation::companies()).back(), (Stored{"AB", "NUEVA"}));
}

TEST_F(CodeWindows, NextCodeEdgeCasesInTheWindows) {
  // Codes 00001 to 00009: "Agregar" suggests 00010, in the group window too.
  for (int i = 1; i <= 9; ++i) put(organisation::groups(), "0000" + std::to_string(i), "G");
  TGrupos g;
  press(g.oHeader, "Agregar");
  // The code is counted up as a number and keeps its five places: 00009 becomes 00010.
  EXPECT_EQ(g.ocGgrupo->text(), QStringLiteral("00010"));

  // A greatest code beginning with a letter: "00001", which the check then
  // reports when it exists.
  put(organisation::companies(), "00001", "UNO");
  put(organisation::companies(), "X0009", "EQUIS");
  Tempresa e;
  press(e.oHeader, "Agregar");
  // X0009 sorts after 00001 and is therefore the greatest code, but it cannot be counted up, so
  // the suggestion starts again at 00001.
  EXPECT_EQ(e.ocgempresa->text(), QStringLiteral("00001"));
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Empresa registrado "));
  // False means the code may not stand; the suggestion gets no exemption from the check.
  EXPECT_FALSE(e.callCheck("fvalidaempre"));

  // After 99999 nothing is suggested: the person types a code.
  put(organisation::options(), "99999", "ULTIMA");
  TOpciones o;
  press(o.oHeader, "Agregar");
  // The next number would need six digits where the code has five, so the field stays empty while
  // the add remains open.
  EXPECT_TRUE(o.ocgopcion->text().isEmpty());
  EXPECT_TRUE(o.lnuevo);
}

// "Anular" acts on the selected row's record, whatever "Agregar" has put in
// the code field since.
TEST_F(CodeWindows, AnularDeletesTheSelectedRowsRecordOnlyAlsoAfterAgregar) {
  struct Window {
    const organisation::CodeTable* table;
    // A function rather than a finished window, because the window must be built after its records
    // are in the table to list them.
    std::function<std::unique_ptr<CodeTableWindow>()> make;
    const char* question;
    // True where a deletion removes the record from the file, false where the record stays and is
    // only marked.
    bool packs;
  };
  const std::vector<Window> windows = {
      {&organisation::companies(), [] { return std::make_unique<Tempresa>(); }, "Esta seguro de Eliminar esta Empresa",
       false},
      {&organisation::groups(), [] { return std::make_unique<TGrupos>(); }, "Esta seguro de Eliminar el Grupo", true},
      {&organisation::options(), [] { return std::make_unique<TOpciones>(); }, "Esta seguro de Eliminar esta Opcion",
       true},
  };
  for (const Window& kind : windows) {
    // Names the table in the message of a failure, as the same checks run for three windows.
    SCOPED_TRACE(std::string(kind.table->file));
    const auto& t = *kind.table;
    put(t, "00001", "A");
    put(t, "00002", "B");
    put(t, "00003", "C");
    auto w = kind.make();
    // Row 1 is 00002. "Agregar" then puts 00004 in the code field, so a deletion that went by the
    // field would look for a code that is not on file.
    w->list()->selectRow(1);
    press(w->oHeader, "Agregar");
    ASSERT_EQ(w->codeField()->text(), QStringLiteral("00004"));

    // "No" changes nothing.
    scripted.dialogs().answerQuestion(false, QString::fromLatin1(kind.question));
    press(w->oHeader, "Anular");
    // Refusing leaves the list, the file and the selected row alone, so the second "Anular" below
    // still means 00002.
    EXPECT_EQ(codesListed(*w), (QStringList{"00001", "00002", "00003"}));
    EXPECT_EQ(stored(t).size(), 3u);

    scripted.dialogs().answerQuestion(true, QString::fromLatin1(kind.question));
    press(w->oHeader, "Anular");
    EXPECT_EQ(codesListed(*w), (QStringList{"00001", "00003"}));
    std::vector<Stored> expected = {{"00001", "A"}, {"00002", "B", true}, {"00003", "C"}};
    // A packed table no longer holds the record at all, so B is taken out of the expectation
    // instead of being marked.
    if (kind.packs) expected.erase(expected.begin() + 1);
    EXPECT_EQ(stored(t), expected);
    // The deletion also ends the add that "Agregar" had begun.
    EXPECT_FALSE(w->lnuevo);
    EXPECT_TRUE(w->oGrabar->isHidden());
  }
}

TEST_F(CodeWindows, AnularKeepsTheRowWhenItsRecordIsGone) {
  const auto& t = organisation::companies();
  put(t, "00001", "A");
  put(t, "00002", "B");
  Tempresa w;
  {
    // Another station deletes the record in the meantime.
    dbf::Table table = dbf::Table::open(dir / "gpempres.dbf", dbf::exclusive());
    // 00002 was put in second and is record 2. The window loaded its rows earlier and still lists
    // it.
    table.go(2);
    table.deleteRecord();
  }
  w.list()->selectRow(1);
  scripted.dialogs().answerQuestion(true);
  press(w.oHeader, "Anular");
  // The row stays because this window deleted nothing; the person learns of it from a status bar
  // message naming the code.
  EXPECT_EQ(codesListed(w), (QStringList{"00001", "00002"}));
  EXPECT_TRUE(w.oStatusBar->currentMessage().contains(QStringLiteral("00002")));
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00001", "A"}, {"00002", "B", true}}));
}

TEST_F(CodeWindows, ASecondPressAfterNoAsksAgainAndNeverChangesTheSelectedRow) {
  const auto& t = organisation::companies();
  put(t, "00001", "PRIMERA");
  Tempresa w;
  press(w.oHeader, "Agregar");
  w.oRazonsoc->setText(QStringLiteral("SEGUNDA"));
  // Part of the question is enough for a match: CompanyAddEditDeleteAndPrint gives the same
  // question with its beginning.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Agregar una nueva Empresa"));
  w.oGrabar->click();
  // The refusal ends add mode although the button remains, which is what makes the second press
  // delicate.
  EXPECT_FALSE(w.lnuevo);
  EXPECT_FALSE(w.oRazonsoc->isEnabled());
  EXPECT_FALSE(w.oGrabar->isHidden()); // the button stays as it was
  EXPECT_EQ(stored(t).size(), 1u);
  // lnuevo is already false, so a save going by it alone would take this for an edit and overwrite
  // PRIMERA. The add question has to come again, and the record has to be appended.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Agregar una nueva Empresa"));
  w.oGrabar->click();
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00001", "PRIMERA"}, {"00002", "SEGUNDA"}}));
}

TEST_F(CodeWindows, ACompanyEditWhoseRecordIsGoneWritesNothing) {
  const auto& t = organisation::companies();
  put(t, "00001", "PRIMERA");
  Tempresa w;
  {
    // Deletes the record while the window still shows it, as another station might between loading
    // and saving.
    dbf::Table table = dbf::Table::open(dir / "gpempres.dbf", dbf::exclusive());
    table.go(1);
    table.deleteRecord();
  }
  press(w.oHeader, "Editar");
  w.oRazonsoc->setText(QStringLiteral("CAMBIADA"));
  scripted.dialogs().answerQuestion(true);
  // Two dialogs are queued in the order they appear: the confirmation first, then the notice,
  // since the missing record is noticed only when the save looks for it.
  scripted.dialogs().expectInformation(QStringLiteral("Ha ocurrido un grave error , No se modificaron los datos "),
                                       QStringLiteral("A V I S O "));
  w.oGrabar->click();
  // The deleted record keeps its old text too; the edit must not write into it.
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00001", "PRIMERA", true}}));
  // The list takes over the new text only after a successful save.
  EXPECT_EQ(cell(w, 0, 1), QStringLiteral("PRIMERA"));
}

TEST_F(CodeWindows, ATableHeldByAnotherStationStopsTheStepWithANotice) {
  const auto& t = organisation::groups();
  put(t, "00001", "ADMINISTRACION");
  put(t, "00002", "PLANTA");
  TGrupos w;
  w.Agrupos->selectRow(1);
  {
    // The open succeeds although the window is showing, so the window itself holds no lock. The
    // block ends the hold, so that stored() can open the table below.
    const dbf::Table held = dbf::Table::open(dir / "gpgrupo.dbf", dbf::exclusive());
    // The question comes before the table is opened; the hold is noticed after the "yes", and the
    // notice names the table.
    scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar el Grupo"));
    scripted.dialogs().expectInformation(QStringLiteral("gpgrupo"), QStringLiteral("Aviso "));
    press(w.oHeader, "Anular");
  }
  // The row is still listed: it may leave the list only when the record has left the file.
  EXPECT_EQ(codesListed(w), (QStringList{"00001", "00002"}));
  EXPECT_EQ(stored(t).size(), 2u);
}

// --- the group window --------------------------------------------------------

TEST_F(CodeWindows, GroupAddEditDeleteAndPrint) {
  const auto& t = organisation::groups();
  put(t, "00001", "ADMINISTRACION");
  TGrupos w;
  // The fixture switched hiding off, so a true value here comes from building the window.
  EXPECT_TRUE(dbf::hideDeleted()); // switched on by the load, for good
  EXPECT_EQ(w.oGrabar->text(), QStringLiteral("Grabar"));
  // A group row holds its code and three texts at positions 0 to 3 and the record number at 4, as
  // a number where the company window keeps text.
  EXPECT_EQ(w.Agrupos->row(0).value(4), QVariant(1.0)); // the record number as a number

  press(w.oHeader, "Agregar");
  EXPECT_EQ(w.ocGgrupo->text(), QStringLiteral("00002"));
  EXPECT_TRUE(w.ocGgrupo->isEnabled());
  w.oDesgrup->setText(QStringLiteral("PLANTA"));
  w.oDesgrup1->setText(QStringLiteral("TURNO A"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Agregar un nuevo Grupo"));
  w.oGrabar->click();
  // The new group is appended as record 2, which the field check below and the row's record number
  // go by.
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00001", "ADMINISTRACION"}, {"00002", "PLANTA"}}));
  EXPECT_EQ(field(t, 2, "GPDESGRUP1").substr(0, 7), "TURNO A");

  // The group just added can at once be edited and deleted.
  w.Agrupos->selectRow(1);
  press(w.oHeader, "Modificar");
  w.oDesgrup->setText(QStringLiteral("PLANTA NORTE"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Modificar los Datos "));
  w.oGrabar->click();
  EXPECT_EQ(stored(t)[1], (Stored{"00002", "PLANTA NORTE"}));
  // The row still carries record number 2 after the edit, so the later deletion reaches the right
  // record.
  EXPECT_EQ(w.Agrupos->row(1).value(4), QVariant(2.0));

  scripted.dialogs().expectPreview();
  press(w.oHeader, "Listado");
  const QString page = scripted.dialogs().shown().back().pages.at(0).join(QLatin1Char('\n'));
  EXPECT_TRUE(page.contains(QStringLiteral("REPORTE DE GRUPOS DE TRABAJO")));
  EXPECT_TRUE(page.contains(QStringLiteral("Codigo Descripcion Informacion  Complemento"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("PLANTA NORTE")));

  w.Agrupos->selectRow(1);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar el Grupo"));
  press(w.oHeader, "Anular");
  // Unlike the company table, which keeps a marked record, this one shrinks to a single record.
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00001", "ADMINISTRACION"}})); // packed
  EXPECT_EQ(codesListed(w), (QStringList{"00001"}));
}

TEST_F(CodeWindows, ARegisteredGroupCodeIsRefusedWhileTypingOnLeavingAndAtSave) {
  const auto& t = organisation::groups();
  put(t, "00001", "ADMINISTRACION");
  TGrupos w;
  press(w.oHeader, "Agregar");
  // Removes the suggested 00002, so that typing starts from an empty field.
  w.ocGgrupo->clear();
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Grupo registrado "), QStringLiteral("Confirme "));
  widgettests::typeText(w.ocGgrupo, QStringLiteral("00001"));
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Grupo registrado "), QStringLiteral("Confirme "));
  // The check gives its own notice even though typing has already given one, which is why a second
  // one is queued above.
  EXPECT_FALSE(w.callCheck("fvalidagrup"));
  // An empty group code may leave.
  w.ocGgrupo->clear();
  // The company window keeps the focus on an empty code; the group window lets it go.
  EXPECT_TRUE(w.callCheck("fvalidagrup"));

  // The save looks the code up again.
  w.ocGgrupo->setText(QStringLiteral("00001"));
  w.oDesgrup->setText(QStringLiteral("DUPLICADO"));
  // Setting the code from the program raised no notice, so the question is the first dialog here
  // and the refusal comes after the "yes".
  scripted.dialogs().answerQuestion(true);
  scripted.dialogs().expectInformation(QStringLiteral("No se puede generar "), QStringLiteral("Grupo existente"));
  w.oGrabar->click();
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00001", "ADMINISTRACION"}}));
  EXPECT_EQ(codesListed(w), (QStringList{"00001"}));
  // A save refused for a duplicate closes the add as well: the mode is off and the button hidden,
  // with nothing written or listed.
  EXPECT_FALSE(w.lnuevo);
  EXPECT_TRUE(w.oGrabar->isHidden());
}

// --- the option window -------------------------------------------------------

TEST_F(CodeWindows, OptionCodesAreZeroFilledAndTheListIsLoadedAgainAfterAnAdd) {
  const auto& t = organisation::options();
  put(t, "00005", "CONTRATADO");
  TOpciones w;
  EXPECT_TRUE(w.oGrabar->isHidden());
  EXPECT_TRUE(w.oGrabar->isEnabled()); // showing a row only hides it

  press(w.oHeader, "Agregar");
  EXPECT_EQ(w.ocgopcion->text(), QStringLiteral("00006"));
  w.ocgopcion->clear();
  widgettests::typeText(w.ocgopcion, QStringLiteral("1a2")); // digits only
  // The picture takes digits only, so the letter is dropped and 12 remains.
  EXPECT_EQ(w.ocgopcion->text(), QStringLiteral("12"));
  // The check fills the code with zeros before looking it up: 12 becomes 00012, which is free.
  EXPECT_TRUE(w.callCheck("fvalidaopc"));
  EXPECT_EQ(w.ocgopcion->text(), QStringLiteral("00012"));
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Opcion registrado "), QStringLiteral("Confirme "));
  w.ocgopcion->setText(QStringLiteral("5"));
  // "5" becomes 00005 and only then matches the stored code. The filled form stays in the field
  // even though the code is refused.
  EXPECT_FALSE(w.callCheck("fvalidaopc"));
  EXPECT_EQ(w.ocgopcion->text(), QStringLiteral("00005"));

  // Lower than the 00005 on file, so that after the reload the new option stands in the first row
  // although it is record 2.
  w.ocgopcion->setText(QStringLiteral("00003"));
  w.oDesopc->setText(QStringLiteral("PRACTICANTE"));
  w.oDesopc2->setText(QStringLiteral("SIN BENEFICIOS"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Agregar una nueva Opcion"));
  w.oGrabar->click();
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00005", "CONTRATADO"}, {"00003", "PRACTICANTE"}}));
  EXPECT_EQ(field(t, 2, "GPDESOPC3").substr(0, 14), "SIN BENEFICIOS");
  // Loaded again in code order, the first row selected and shown.
  EXPECT_EQ(codesListed(w), (QStringList{"00003", "00005"}));
  // The reload selects the top row, which is the new option here only because its code sorts
  // first.
  EXPECT_EQ(currentGridRow(w), 0);
  EXPECT_EQ(w.oDesopc->text(), QStringLiteral("PRACTICANTE"));

  w.aopciones->selectRow(1);
  press(w.oHeader, "Editar");
  w.oDesopc1->setText(QStringLiteral("PLANILLA"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Modificar los Datos "));
  w.oGrabar->click();
  // Row 1 is 00005, which was put in first and so is record 1, the reverse of the grid order.
  EXPECT_EQ(field(t, 1, "GPDESOPC2").substr(0, 8), "PLANILLA");
  EXPECT_EQ(cell(w, 1, 2), QStringLiteral("PLANILLA"));

  scripted.dialogs().expectPreview();
  press(w.oHeader, "Listado");
  EXPECT_TRUE(scripted.dialogs().shown().back().pages.at(0).join(' ').contains("REPORTE DE OPCIONES DE TRABAJO"));
  // Printing leaves the list on its last row, and the deletion that follows acts on that row.
  EXPECT_EQ(currentGridRow(w), 1);

  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar esta Opcion"));
  press(w.oHeader, "Anular");
  // Deletes 00005, the row the listing stopped at, and packs the table, so 00003 alone remains.
  EXPECT_EQ(stored(t), (std::vector<Stored>{{"00003", "PRACTICANTE"}}));
}

TEST_F(CodeWindows, WithAnEmptyListEditAndDeleteDoNothingAndTheListingPrintsNoRows) {
  TGrupos w;
  // An empty table opens in add mode, so the code field already holds a suggestion although no row
  // exists to edit or delete.
  ASSERT_TRUE(w.lnuevo);
  press(w.oHeader, "Modificar");
  press(w.oHeader, "Anular"); // no question
  // Neither button may end the add that is open.
  EXPECT_TRUE(w.lnuevo);
  scripted.dialogs().expectPreview();
  press(w.oHeader, "Listado");
  const QStringList lines = scripted.dialogs().shown().back().pages.at(0);
  EXPECT_TRUE(lines.join(' ').contains(QStringLiteral("REPORTE DE GRUPOS DE TRABAJO")));
  // No code may appear on the page, not even the one suggested in the field, since the listing
  // prints the rows of the list.
  EXPECT_FALSE(lines.join(' ').contains(QStringLiteral("0000")));
}

} // namespace

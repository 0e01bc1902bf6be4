/*
 * Drives the personnel edit window from outside, as a user would, and then reads personal.dbf to
 * see what was stored. A typical test writes its records first, opens the editor as an add or as
 * an edit of one code, queues the answers the dialogs will need, clicks, and checks window, file
 * and session together. The answers have to be queued before the click, because the save runs
 * inside the click and asks there. The session's LAGREGADO tells the caller that an add was
 * stored. The last test runs the editor modally from the personnel window.
 */
#include "organisation/windows/foredicionpersonal.h"
#include "organisation/windows/tpersonal.h"

#include "clocks/windows/tregistrarhuella.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "shell/session.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"
#include "widgets/tedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using organisation::Foredicionpersonal;
using organisation::TPERSONAL;
using testsupport::press;

namespace {

const QString kQuestion = QStringLiteral("Desea Registrar o Actualizar los Datos del Presente Trabajador ");

// Each test gets its own work folder with new tables, one company and a fixed clock, so that dates
// and the company list can be checked against exact values.
class PersonnelEditor : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;
  testsupport::HideDeleted hide{false};
  QDate today{2026, 3, 14};

  // LAGREGADO is cleared because the session outlives a test, and a value left by an earlier add
  // would make a refused save look as if it had stored someone.
  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    scripted.clock().set(QDateTime(today, QTime(9, 0)));
    shell::session().LAGREGADO = false;
    shell::session().CVERSION = "Velmora Lite 1.0";
    company("00001", "ALFA SAC");
  }

  // The two hooks are process-wide and may hold lambdas that capture a finished test's locals by
  // reference, so they are emptied before the base class takes its own state down.
  void TearDown() override {
    organisation::setEnrolmentOpener({});
    organisation::setPersonnelEditor({});
    testsupport::ScriptedTest::TearDown();
  }

  void company(const std::string& code, const std::string& name) {
    dbf::Table t = dbf::Table::open(dir / "gpempres.dbf", dbf::exclusive());
    t.append();
    t.setText("GPEMPRESA", code);
    t.setText("GPRAZONSOC", name);
  }

  // Appends one record with three basic fields; `more` runs on the same record while the table is
  // still open and fills the rest. An empty function, the default, is skipped, since calling it
  // would throw.
  void person(const std::string& code, const std::string& name, const std::string& dni,
              const std::function<void(dbf::Table&)>& more = {}) {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", code);
    t.setText("NOMPERSON", name);
    t.setText("DNIPERSON", dni);
    if (more) more(t);
  }

  // Lists live records in the order they were appended, not by code: after 00000123 and then
  // 00000012 are stored, the result has them in that order. Deleted records are left out here
  // whatever the hide switch says.
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared("personal"));
    for (t.goTop(); !t.eof(); t.skip())
      if (!t.deleted()) out.push_back(t.trimmedText("CODPERSON"));
    return out;
  }

  // The editor shown as its opener shows it, without the modal loop.
  std::unique_ptr<Foredicionpersonal> open(bool add, const QString& code = {}) {
    // The constructor takes neither the mode nor the code, so both are set before show(), when the
    // editor can first act on them. Waiting for exposure lets focus and key events reach the
    // fields.
    auto w = std::make_unique<Foredicionpersonal>();
    w->lagregar = add;
    w->cCodperson = code;
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
};

TEST_F(PersonnelEditor, AnAddStartsFromTheProposedValuesOnAFixedWindowOfFourPages) {
  auto w = open(true);
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  ASSERT_EQ(w->oFolder->count(), 4);
  EXPECT_EQ(w->oFolder->tabText(0), "Datos Generales");
  EXPECT_EQ(w->oFolder->tabText(3), "Regitro y Enrolamiento de Huellas");
  EXPECT_EQ(w->oFolder->currentIndex(), 0);
  EXPECT_EQ(w->oStatusBar->currentMessage(), "Edicion de los Datos de  un a ficha personal ");
  // With today at 14 March 2026, 10800 days back is 18 August 1996; the same value has to come
  // back from FECHANAC as 19960818 further down.
  EXPECT_EQ(w->oFechanac->date(), today.addDays(-10800));
  EXPECT_EQ(w->oFechaingreso->date(), today);
  EXPECT_EQ(w->oFecharetiro->date(), today);
  EXPECT_FALSE(w->oFretiro->isChecked());
  EXPECT_EQ(w->oClavereloj->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(w->oCodigo->isReadOnly());
  EXPECT_TRUE(w->oModalidad->isReadOnly());
  EXPECT_TRUE(w->oReloj1->isChecked());
  for (QComboBox* box : {w->oEmpresa, w->oHorario, w->oGrupo, w->oOpcion}) {
    EXPECT_EQ(box->currentText(), "No Definido");
    EXPECT_EQ(box->font().fixedPitch() || QFontInfo(box->font()).fixedPitch(), true);
  }
  EXPECT_EQ(w->oEmpresa->count(), 2);
  for (QRadioButton* b : {w->oSoltero, w->oMas, w->oFem, w->oDes, w->oEmp, w->oObr}) EXPECT_FALSE(b->isChecked());

  QTest::keyClicks(w->oNombre, "pena");
  EXPECT_EQ(w->oNombre->text(), "PENA") << "the name is upper case as typed";
  w->oNombre->setText("PEÑA");
  // The save fills the code up to eight digits, so 123 is stored as 00000123.
  w->oCodigo->setText("123");
  w->oEmpresa->setCurrentIndex(1);
  scripted.dialogs().answerQuestion(true, kQuestion);
  press(w->oHeader1, QStringLiteral("Grabar"));
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_TRUE(shell::session().LAGREGADO);
  dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared("personal"));
  ASSERT_EQ(t.recCount(), 1u);
  t.goTop();
  EXPECT_EQ(t.text("CODPERSON"), "00000123");
  EXPECT_EQ(t.trimmedText("NOMPERSON"), "PEÑA");
  EXPECT_EQ(t.text("GPEMPRESA"), "00001");
  // A list left on "No Definido" is stored as blanks of the field's width, not as the words shown.
  EXPECT_EQ(t.text("HORARIO"), "  ");
  EXPECT_EQ(t.text("MODALIDAD"), "00001");
  EXPECT_EQ(t.text("ACTIVO"), "N");
  EXPECT_EQ(t.date("FECHANAC").dtos(), today.addDays(-10800).toString("yyyyMMdd").toStdString());
  // The retirement date shows today, but its check box is off, so the record gets an empty date.
  EXPECT_TRUE(t.date("FECHARET").empty());
}

TEST_F(PersonnelEditor, ARegisteredCodeKeepsTheFocusAndIsRefusedAtSave) {
  person("00000123", "PRIMERO", "40000001");
  auto w = open(true);
  w->oCodigo->setFocus();
  QTest::keyClicks(w->oCodigo, "123");
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Ya se encuentra registrado "),
                                   QStringLiteral(" Aviso "));
  // Leaving the field pads 123 to 00000123 and looks up the padded code, which is why the short
  // form typed here still meets the stored one.
  QTest::keyClick(w->oCodigo, Qt::Key_Tab);
  EXPECT_TRUE(w->oCodigo->hasFocus());
  EXPECT_EQ(w->oCodigo->text(), "00000123");

  // The same text is expected twice, told apart by the title: " Aviso " with a leading blank is
  // the field's check, as on Tab above, and "Aviso " is the save's refusal.
  scripted.dialogs()
      .answerQuestion(true, kQuestion)
      .expectMessage(platform::MessageKind::Warning, QStringLiteral("Ya se encuentra registrado "),
                     QStringLiteral(" Aviso "))
      .expectMessage(platform::MessageKind::Warning, QStringLiteral("Ya se encuentra registrado "),
                     QStringLiteral("Aviso "));
  press(w->oHeader1, QStringLiteral("Grabar"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(codes(), std::vector<std::string>{"00000123"});

  // A code that only begins like the registered one is another person.
  w->oCodigo->setText("12");
  scripted.dialogs().answerQuestion(true, kQuestion);
  QTest::mouseClick(w->oGrabar, Qt::LeftButton);
  EXPECT_EQ(codes(), (std::vector<std::string>{"00000123", "00000012"}));
}

// The table keeps whole amounts: a salary is stored as typed, or, with
// cents, refused at the save with a word naming the field.
TEST_F(PersonnelEditor, ASalaryIsStoredAsTypedOrWithCentsRefusedAtTheSave) {
  // Each row gives the text typed, whether the save takes it and the amount then read back. Only a
  // fraction other than zero is refused: 2500.00 passes as 2500, and an emptied field counts as 0.
  const struct {
    const char* typed;
    bool stored;
    double amount;
  } cases[] = {
      {"2500", true, 2500},
      {"2500.75", false, 0},
      {"2500.00", true, 2500},
      {"", true, 0},
  };
  int next = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Every round needs a code of its own, as a repeated one would be refused. Seven zeros and the
    // digit make the full eight characters, which holds for up to nine cases.
    const std::string code = "0000000" + std::to_string(++next);
    auto w = open(true);
    w->oCodigo->setText(QString::fromStdString(code));
    w->oSueldo->setFocus();
    w->oSueldo->selectAll(); // over the proposed 0
    QTest::keyClick(w->oSueldo, Qt::Key_Delete);
    QTest::keyClicks(w->oSueldo, QString::fromLatin1(c.typed));
    EXPECT_EQ(w->oSueldo->text(), QString::fromLatin1(c.typed)) << "the field takes the point and the cents";
    scripted.dialogs().answerQuestion(true, kQuestion);
    if (!c.stored)
      scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Sueldo"),
                                       QStringLiteral("Aviso "));
    press(w->oHeader1, QStringLiteral("Grabar"));
    EXPECT_EQ(w->isVisible(), !c.stored);
    EXPECT_EQ(shell::session().LAGREGADO, c.stored);
    // Cleared by hand, or a stored round would leave it true for the next one, and the refused
    // salary would seem to have been added.
    shell::session().LAGREGADO = false;
    const auto listed = codes();
    ASSERT_EQ(std::count(listed.begin(), listed.end(), code), c.stored ? 1 : 0);
    if (!c.stored) {
      EXPECT_EQ(w->oFolder->currentIndex(), 2) << "the page of the salary is shown";
      continue;
    }
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared("personal"));
    // Starts at -1, a value no case expects, so a record that is not found cannot pass for the
    // stored 0 of the last case.
    double amount = -1;
    for (t.goTop(); !t.eof(); t.skip()) {
      if (t.trimmedText("CODPERSON") == code) amount = t.number("SUELDO");
    }
    EXPECT_EQ(amount, c.amount);
  }
}

TEST_F(PersonnelEditor, NothingIsWrittenWithoutACodeOrAYesOrWhileAnotherStationHoldsTheFile) {
  auto w = open(true);
  scripted.dialogs().answerQuestion(false, kQuestion);
  QTest::mouseClick(w->oGrabar, Qt::LeftButton);
  scripted.dialogs()
      .answerQuestion(true, kQuestion)
      .expectMessage(platform::MessageKind::Warning, QStringLiteral("Debe ingresar el Codigo del Trabajador "),
                     QStringLiteral("Aviso "));
  QTest::mouseClick(w->oGrabar, Qt::LeftButton);
  EXPECT_TRUE(codes().empty());

  w->oCodigo->setText("7");
  {
    const testsupport::TableHeldElsewhere other(dir / "personal.dbf");
    ASSERT_TRUE(other.held());
    scripted.dialogs()
        .answerQuestion(true, kQuestion)
        .expectInformation(QStringLiteral("personal"), QStringLiteral("Aviso "));
    press(w->oHeader1, QStringLiteral("Grabar"));
  }
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(shell::session().LAGREGADO);
  EXPECT_TRUE(codes().empty());
}

// The record is filled with values an editor could easily damage, among them a company that is not
// in its table, a badge number wider than its input, a reference address of 50 characters and a
// memo with CR LF line ends. A save without a change has to write them back as they were.
TEST_F(PersonnelEditor, AnEditShowsTheRecordAndAnUnchangedSaveKeepsIt) {
  person("00000042", "QUISPE ROJAS, ANA", "40123456", [](dbf::Table& t) {
    t.setText("DIRPERSON", "JR. CUSCO 123");
    t.setText("CARGPERSON", "CAJERA");
    t.setText("GPEMPRESA", "00009"); // gone from its table
    t.setText("ESTADO", "CA");
    t.setLogical("SEXO", true);
    t.setText("TIPOTRAB", "E");
    t.setText("ACTIVO", "S");
    t.setNumber("SUELDO", 1800);
    t.setDate("FECHARET", *dbf::Date::fromYmd(2025, 12, 31));
    t.setMemo("ADIPERSON", "línea uno\r\nlínea dos");
    t.setText("FOTOCHECK", "F-000000001"); // wider than the input, and not digits
    t.setText("DIRREFER", std::string(50, 'R'));
  });
  auto w = open(false, "00000042");
  EXPECT_TRUE(w->oCodigo->isReadOnly());
  EXPECT_TRUE(w->oDNI->hasFocus());
  EXPECT_EQ(w->oResumen->text(), "QUISPE ROJAS, ANA\r\nJR. CUSCO 123\r\nCAJERA");
  EXPECT_TRUE(w->oCasado->isChecked());
  EXPECT_TRUE(w->oMas->isChecked());
  EXPECT_TRUE(w->oEmp->isChecked());
  EXPECT_TRUE(w->oActivo->isChecked());
  EXPECT_EQ(w->oSueldo->text(), "1800");
  EXPECT_TRUE(w->oFretiro->isChecked());
  EXPECT_EQ(w->oFecharetiro->date(), QDate(2025, 12, 31));
  // The missing company gets an entry of its own ending in its code, instead of falling back to
  // "No Definido", which would blank the field at the save.
  EXPECT_FALSE(w->oEmpresa->currentText().startsWith("No"));
  EXPECT_TRUE(w->oEmpresa->currentText().endsWith("00009"));
  // The edit control works with LF alone, so the save has to turn the line ends back into CR LF,
  // as the memo check below shows.
  EXPECT_EQ(w->oMemo1->toPlainText(), "línea uno\nlínea dos");

  scripted.dialogs().answerQuestion(true, kQuestion);
  press(w->oHeader1, QStringLiteral("Grabar"));
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_FALSE(shell::session().LAGREGADO);
  dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::shared("personal"));
  ASSERT_EQ(t.recCount(), 1u);
  t.goTop();
  EXPECT_EQ(t.text("GPEMPRESA"), "00009");
  EXPECT_EQ(t.date("FECHARET").dtos(), "20251231");
  EXPECT_EQ(t.text("ESTADO"), "CA");
  EXPECT_EQ(t.text("TIPOTRAB"), "E");
  EXPECT_EQ(t.memo("ADIPERSON"), "línea uno\r\nlínea dos");
  EXPECT_EQ(t.text("FOTOCHECK"), "F-000000001");
  EXPECT_EQ(t.text("DIRREFER"), std::string(50, 'R'));
  EXPECT_EQ(t.trimmedText("NOMPERSON"), "QUISPE ROJAS, ANA");
}

TEST_F(PersonnelEditor, AnEditWhoseRecordWentAwaySaysSoAndKeepsTheInput) {
  person("00000042", "QUISPE", "40123456");
  auto w = open(false, "00000042");
  {
    // The record is marked deleted behind the open editor, so its save no longer finds 00000042.
    // The typed name must survive, since it then exists only in the window.
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.goTop();
    t.deleteRecord();
  }
  w->oNombre->setText("QUISPE NUEVO");
  scripted.dialogs()
      .answerQuestion(true, kQuestion)
      .expectMessage(platform::MessageKind::Warning, QStringLiteral("ya no se encuentra"), QStringLiteral("Aviso "));
  press(w->oHeader1, QStringLiteral("Grabar"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->oNombre->text(), "QUISPE NUEVO");
}

TEST_F(PersonnelEditor, APictureChosenInAnEditBecomesTheDniPhotoAndShows) {
  person("00000042", "QUISPE", "40123456");
  fs::create_directories(dir / "imagen");
  // Two kinds of photo file are in play: the old one is named after the code with IMF in front,
  // the new one after the DNI. Storing the new one removes the old.
  QImage old(8, 8, QImage::Format_RGB32);
  old.fill(Qt::red);
  ASSERT_TRUE(old.save(QString::fromStdString((dir / "imagen" / "IMF00000042.bmp").string()), "BMP"));
  QImage picture(10, 12, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const QString chosen = QString::fromStdString((dir / "nueva.png").string());
  ASSERT_TRUE(picture.save(chosen, "PNG"));

  auto w = open(false, "00000042");
  EXPECT_TRUE(w->photoShown().endsWith("IMF00000042.bmp"));
  scripted.dialogs().answerOpenPicture(chosen).answerQuestion(
      true, QStringLiteral("Desea almacenar la imagen nueva.png al Archivo personal de QUISPE"));
  QTest::mouseDClick(w->oImage2, Qt::LeftButton);
  EXPECT_TRUE(fs::exists(dir / "imagen" / "40123456.jpg"));
  EXPECT_FALSE(fs::exists(dir / "imagen" / "IMF00000042.bmp"));
  EXPECT_TRUE(w->photoShown().endsWith("40123456.jpg"));
  EXPECT_FALSE(w->ofotofija->pixmap().isNull()) << "a PNG stored as .jpg still shows";
}

TEST_F(PersonnelEditor, TheEnrolmentAsksWithTheSlotInTwoCharactersAndHandsThePersonOver) {
  // The real opener asks the question itself. The recorder set further down is reached by the same
  // click without any question, which shows that the editor hands over without asking.
  organisation::setEnrolmentOpener(clocks::openEnrolment);
  auto w = open(true);
  ASSERT_TRUE(w->enrolar->isEnabled());
  w->oCodigo->setText("00000123");
  // The slot is written two characters wide, so slot 1 becomes a blank and a 1, and two blanks
  // stand before the digit.
  scripted.dialogs().answerQuestion(false,
                                    QStringLiteral("Desea Enrolar el Usuario 00000123 seleccionado del Reloj  1"));
  QTest::mouseClick(w->enrolar, Qt::LeftButton);
  ASSERT_FALSE(scripted.dialogs().shown().empty());
  EXPECT_EQ(scripted.dialogs().shown().back().title, "Confirme para Enrolar");
  EXPECT_EQ(scripted.dialogs().shown().back().text, "Desea Enrolar el Usuario 00000123 seleccionado del Reloj  1");

  struct HandOver {
    int slot;
    std::int64_t number;
    QString code, dni;
  };
  std::vector<HandOver> handed;
  organisation::setEnrolmentOpener(
      [&](QWidget*, int slot, std::int64_t number, const QString& code, const QString& dni) {
        handed.push_back({slot, number, code, dni});
        return true;
      });
  w->oDNI->setText("40123456");
  w->oReloj3->setChecked(true);
  QTest::mouseClick(w->enrolar, Qt::LeftButton);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(w->nreloj, 3);
  EXPECT_EQ(handed[0].slot, 3);
  EXPECT_EQ(handed[0].number, 123);
  EXPECT_EQ(handed[0].code, "00000123");
  EXPECT_EQ(handed[0].dni, "40123456");
  EXPECT_TRUE(codes().empty()) << "the person need not be saved";
}

// --- the personnel window with the editor --------------------------------------------------

// Runs `fill` on the editor once it stands open, modally, then saves it.
void whenEditorOpens(std::function<void(Foredicionpersonal&)> fill) {
  // The call that opens the editor blocks in its modal loop, so this has to be armed beforehand:
  // the zero timer fires once that loop runs, finds the editor as the active modal window, fills
  // it and presses save.
  QTimer::singleShot(0, [fill = std::move(fill)] {
    auto* editor = qobject_cast<Foredicionpersonal*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    fill(*editor);
    QTest::mouseClick(editor->oGrabar, Qt::LeftButton);
  });
}

TEST_F(PersonnelEditor, TheWindowOpensTheEditorOnAnEmptyFileAndStaysOpenOnTheNewPerson) {
  // The constructor of TPERSONAL already opens the editor when the table is empty, so the hook,
  // the answer and the timer all have to stand before w is declared.
  organisation::setPersonnelEditor(organisation::openPersonnelEditor);
  scripted.dialogs().answerQuestion(true, kQuestion);
  whenEditorOpens([](Foredicionpersonal& e) {
    EXPECT_EQ(e.windowTitle(), "Adicionar Personal");
    e.oCodigo->setText("5");
    e.oNombre->setText("PRIMERA");
  });
  TPERSONAL w;
  ASSERT_EQ(w.apersonal->heldRowCount(), 1);
  EXPECT_EQ(w.apersonal->row(*w.selectedRow()).value(TPERSONAL::Code).toString(), "00000005");
  EXPECT_EQ(w.oOrden->text(), "Ordenado por ... ");
  EXPECT_EQ(w.result(), 0) << "the window stays open";

  // An edit re-reads the row in its place.
  scripted.dialogs().answerQuestion(true, kQuestion);
  whenEditorOpens([](Foredicionpersonal& e) {
    EXPECT_EQ(e.windowTitle(), "Edicion de Datos de PRIMERA");
    e.oNombre->setText("PRIMERA CAMBIADA");
  });
  press(w.oHeader1, QStringLiteral("Editar"));
  EXPECT_EQ(w.apersonal->row(*w.selectedRow()).value(TPERSONAL::Name).toString(), "PRIMERA CAMBIADA");

  // The only person deleted: the editor opens once more, for the next one.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta Ud. Seguro de Anular este registro?.."));
  scripted.dialogs().answerQuestion(true, kQuestion);
  whenEditorOpens([](Foredicionpersonal& e) {
    EXPECT_TRUE(e.lagregar);
    e.oCodigo->setText("6");
  });
  press(w.oHeader1, QStringLiteral("Anular"));
  ASSERT_EQ(w.apersonal->heldRowCount(), 1);
  EXPECT_EQ(w.apersonal->row(*w.selectedRow()).value(TPERSONAL::Code).toString(), "00000006");
}

} // namespace

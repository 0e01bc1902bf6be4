/*
 * Drives the user-check window against an emulated clock and a personnel table on disk, then
 * compares its grids, dialogs and printout with the calls and users the emulator recorded. A test
 * fills the table and starts the emulator first, then builds the window and connects it. Dialogs
 * are scripted before the button press that raises them, because the press runs the whole action.
 * The parameterized tests run once for each pairing of id type and slot; the others fix one
 * pairing or switch slots themselves.
 */
#include "clocks/windows/tchequeousuarios.h"

#include "clocks/connsettings.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/clock_env.h"
#include "support/clock_window_test.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QBrush>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

using clocks::TChequeousuarios;
using clocktest::address;
using clocktest::Kind;
using clocktest::kindName;

namespace {

// Covers both id types on both slots, so a fault tied to one of them shows in the failing test's
// name. The tests derive their expectations from these values: text ids add user "A1" and the SSR_
// call names, while slot 1 adds the connection notice.
const Kind kKinds[] = {{true, 1, "TextIdsOverTheNetwork"},
                       {false, 2, "NumberIdsOverUsb"},
                       {true, 2, "TextIdsOverUsb"},
                       {false, 1, "NumberIdsOverTheNetwork"}};

// Holds borrowed pointers, so the strings behind them must outlive the call to addPersons. In
// active, "S" is listed as Habilitado and "N" as Desabilitado.
struct Person {
  const char* code;
  const char* dni;
  const char* active;
  bool deleted;
};

class UsersCheck : public clocktest::ClockWindowTest {
protected:
  UsersCheck() : ClockWindowTest(true) {}

  // Appends the records in the order given, without sorting them, so any code order seen in the
  // grid is the window's own work. The name is built from the code, which lets a test recognise a
  // person in a listing. A deleted person is written in full first and then marked, because
  // deleteRecord acts on the record just appended.
  void addPersons(const std::vector<Person>& persons) {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    for (const auto& person : persons) {
      p.append();
      p.setText("CODPERSON", person.code);
      p.setText("DNIPERSON", person.dni);
      p.setText("NOMPERSON", std::string("PERSONA ") + person.code);
      p.setText("ACTIVO", person.active);
      if (person.deleted) p.deleteRecord();
    }
  }

  // The personnel file of most tests: active, inactive, deleted and a
  // person without DNI.
  void standardPersons() {
    // Each person sets up one comparison with standardClock: 12 agrees in id and DNI, 7 has no
    // clock user, 13 has another DNI on the clock (40999999 against 11111111), 14 must not be
    // listed, and 15 has a blank DNI on both sides. Code 12 comes before 7 on purpose, since the
    // grid has to show 7 first.
    addPersons({{"00000012", "40123456", "S", false},
                {"00000007", "07000007", "S", false},
                {"00000013", "40999999", "N", false},
                {"00000014", "41111111", "S", true},
                {"00000015", "", "S", false}});
  }

  // The users go into the options before the emulator is built, so they are there at the first
  // connection. Another call replaces the emulator held in emu.
  void startClock(const std::vector<clockemu::User>& users, bool tft) {
    clockemu::Emulator::Options o = clockOptions(tft);
    o.state.users = users;
    emu = std::make_unique<clockemu::Emulator>(o);
  }

  // The clock users of most tests; "A1" only on a clock of text ids.
  void standardClock(bool tft) {
    // The second value appears in the Dni column. The fourth becomes the Tipo column: 0 is Usua.,
    // 1 Enro., 2 Admi., 3 Supe., and 7, which has no word, is shown as its number. A false fifth
    // value turns Est. from OK to xx. Users 99 and 16 have no person at all.
    std::vector<clockemu::User> users = {{"12", "40123456", "", 0, true, 0},
                                         {"13", "11111111", "", 2, false, 0},
                                         {"15", "", "", 1, true, 0},
                                         {"99", "12345678", "", 3, true, 0},
                                         {"16", "16161616", "", 7, true, 0}};
    // "A1" carries the DNI of person 12 but an id that is nobody's code, so it shows that an equal
    // DNI alone does not make a user known.
    if (tft) users.push_back({"A1", "40123456", "", 0, true, 0});
    startClock(users, tft);
  }

  // Slots count from 1 while oSlot counts from 0, so slot must be 1 or 2. Nothing is connected
  // yet, which lets a test arrange a failure before pressing "Conectar".
  void open(TChequeousuarios& w, int slot) {
    w.setClockTimeouts(3000, 3000);
    w.oSlot[static_cast<std::size_t>(slot - 1)]->setChecked(true);
  }

  // Connects the window to the slot, answering the network's notice.
  void connect(TChequeousuarios& w, int slot) {
    // Only slot 1 announces its success, so the notice is scripted for that slot alone. It has to
    // be queued before the press, because the dialog comes up while the press is being handled.
    open(w, slot);
    if (slot == 1)
      scripted.dialogs().expectInformation(QStringLiteral("Reloj  Ok "), QStringLiteral("Conexion Satisfactoria"));
    testsupport::press(w.oHeader1, QStringLiteral("Conectar"));
  }

  static void press(TChequeousuarios& w, const char* caption) {
    testsupport::press(w.oHeader1, QString::fromLatin1(caption));
  }

  // Reads the emulator's own users rather than the grid, so a test can tell a real deletion from a
  // row that only vanished on screen.
  std::vector<QString> clockIds() const {
    std::vector<QString> out;
    for (const auto& u : emu->state().users) out.push_back(u.id);
    return out;
  }

  // The deletion calls the clock answered, as "NAME(id)".
  QStringList deletions() const {
    QStringList out;
    // Picks the calls by the letters DEL in their name and takes the id from the second argument.
    // That id is a string on a clock of text ids and an integer otherwise; both come out alike, as
    // in "SSR_DELUSERTMP(13)" and "DELUSERTMP(13)". The order of the calls is kept.
    for (const auto& c : emu->state().calls) {
      if (!c.name.contains(QLatin1String("DEL"))) continue;
      const auto& id = c.args.at(1);
      out << c.name + QLatin1Char('(') +
                 (std::holds_alternative<QString>(id) ? std::get<QString>(id)
                                                      : QString::number(std::get<std::int64_t>(id))) +
                 QLatin1Char(')');
    }
    return out;
  }

  // Counts exact names, unlike deletions(), which matches a part of the name.
  int calls(const char* name) const {
    int n = 0;
    for (const auto& c : emu->state().calls) n += c.name == QLatin1String(name) ? 1 : 0;
    return n;
  }
};

TEST_F(UsersCheck, OpensWithItsCaptionsAndNothingShown) {
  TChequeousuarios w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Chequeo de Usuarios"));
  QStringList captions;
  for (int i = 0; i < w.oHeader1->count(); ++i) captions << w.oHeader1->caption(i);
  EXPECT_EQ(captions, (QStringList{"Conectar", "Compara", "Listado", "Salir", "Anular"}));
  EXPECT_TRUE(w.oSlot[0]->isChecked());
  EXPECT_EQ(w.oEquipos->title(), QStringLiteral("Equipos"));
  EXPECT_EQ(w.oGrupoReloj->title(), QStringLiteral("Usuarios Reloj"));
  EXPECT_EQ(w.oGrupoSistema->title(), QStringLiteral("Usuarios Sistema"));
  EXPECT_EQ(w.oReloj->headings(), (QStringList{"Usuario", "Dni", "Est.", "Tipo"}));
  EXPECT_EQ(w.oSistema->headings(), (QStringList{"Codigo", "DNI", "Nombre", "Estado"}));
  EXPECT_EQ(w.oReloj->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(w.oConex->isHidden());
  EXPECT_EQ(w.oConex->text(), QStringLiteral("Intentando Coneccion ...."));
  EXPECT_TRUE(w.ometerelimina->isHidden());
  EXPECT_FALSE(w.lConectado);
  const auto labels = w.oStatusBar1->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), QStringLiteral("Chequeo y Comparacionj de Usuarios "));
}

class UsersCheckKinds : public UsersCheck, public ::testing::WithParamInterface<Kind> {};

// Checks the state right after connecting, before any "Compara": both grids are filled and red
// marks those without a counterpart.
TEST_P(UsersCheckKinds, ConnectListsBothSidesAndMarksWhoIsKnown) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  EXPECT_TRUE(w.lConectado);
  EXPECT_EQ(w.nReloj, k.slot);
  EXPECT_EQ(w.ltipo, k.slot == 2);
  EXPECT_EQ(w.lred, k.slot == 1);
  EXPECT_FALSE(w.oConex->isHidden());
  EXPECT_EQ(w.oConex->text(), k.slot == 1 ? QStringLiteral("Conectado con Reloj 1 Asistencia")
                                          : QStringLiteral("Conectado con Reloj 2 Marcacion"));
  // Only 12 stays unmarked, since its id and its DNI both agree with a person. User 13 is red
  // although person 13 exists, because the DNIs differ; 15 is red because its DNI is blank; "A1"
  // is red because its id belongs to nobody. The same rule marks persons 7, 13 and 15 in the
  // system grid.
  QStringList clock = {"12|40123456|OK|Usua.", "13|11111111|xx|Admi. (red)", "15||OK|Enro. (red)",
                       "99|12345678|OK|Supe. (red)", "16|16161616|OK|7. (red)"};
  if (k.tft) clock << "A1|40123456|OK|Usua. (red)";
  EXPECT_EQ(shown(w.oReloj), clock);
  EXPECT_EQ(w.oRelojPie->text(), k.tft ? QStringLiteral("   6 Usrs ") : QStringLiteral("   5 Usrs "));
  // In code order; the deleted person is left out, the inactive one is not.
  EXPECT_EQ(shown(w.oSistema), (QStringList{"00000007|07000007|PERSONA 00000007|Habilitado (red)",
                                            "00000012|40123456|PERSONA 00000012|Habilitado",
                                            "00000013|40999999|PERSONA 00000013|Desabilitado (red)",
                                            "00000015||PERSONA 00000015|Habilitado (red)"}));
  EXPECT_TRUE(dbf::hideDeleted()); // and it stays on
  // Each user of the walk was read from blank values: the disabled one
  // does not make the next one disabled, nor a name carry over.
  ASSERT_EQ(w.clockList().size(), clock.size());
  EXPECT_FALSE(w.clockList()[1].user.enabled);
  EXPECT_TRUE(w.clockList()[2].user.enabled);
  EXPECT_EQ(w.clockList()[2].user.name, "");
  // One bulk read serves the whole connection; the users are then walked from it.
  EXPECT_EQ(calls("READALLUSERID"), 1);
}

TEST_P(UsersCheckKinds, CompareListsEachPersonsClockUserAndTheUnknownOnesTheSameEachTime) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  // The persons come first in code order, followed by one filler row for each clock user without a
  // person, in the clock's order: 99, 16 and, with text ids, "A1". Here the id alone decides, so
  // 13 and 15 lose the red they had after connecting and only 7 keeps it.
  QStringList expected = {
      "00000007|07000007|PERSONA 00000007|Habilitado (red)", "00000012|40123456|PERSONA 00000012|Habilitado",
      "00000013|40999999|PERSONA 00000013|Desabilitado",     "00000015||PERSONA 00000015|Habilitado",
      "xxxxx|xxxxxxxx|No Registrado en Sistema|  ",          "xxxxx|xxxxxxxx|No Registrado en Sistema|  "};
  if (k.tft) expected << "xxxxx|xxxxxxxx|No Registrado en Sistema|  ";
  // The second press must give the same rows, which fails if the comparison appends to its earlier
  // result instead of rebuilding it.
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    press(w, "Compara");
    EXPECT_EQ(shown(w.oSistema), expected);
    std::vector<std::string> clockIds;
    for (const auto& row : w.systemList()) clockIds.push_back(row.clockId);
    std::vector<std::string> ids = {"xxxxx", "12", "13", "15", "99", "16"};
    if (k.tft) ids.push_back("A1");
    EXPECT_EQ(clockIds, ids);
  }
  EXPECT_EQ(w.systemList()[0].clockName, "No registra");
  // Row 2 is person 13. The clock's DNI is kept beside the person's own 40999999, so the
  // difference stays visible.
  EXPECT_EQ(w.systemList()[2].clockName, "11111111");
}

TEST_P(UsersCheckKinds, ARefusedConnectionLeavesTheClockListEmpty) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  emu->refuseConnections(true);
  TChequeousuarios w;
  // Uses open instead of connect, because connect would queue the success notice for slot 1 and
  // that dialog never comes here.
  open(w, k.slot);
  scripted.dialogs().expectInformation(QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "));
  press(w, "Conectar");
  EXPECT_FALSE(w.lConectado);
  // The attempt stays on show.
  EXPECT_FALSE(w.oConex->isHidden());
  EXPECT_EQ(w.oConex->text(), QStringLiteral("Intentando Coneccion ...."));
  EXPECT_EQ(w.oReloj->model()->rowCount(), 0);
  // The personnel side is listed even without a clock, so "Compara" still has four persons to work
  // on.
  EXPECT_EQ(w.oSistema->model()->rowCount(), 4);
  // Compared with nothing, every person is without a clock user.
  press(w, "Compara");
  ASSERT_EQ(w.systemList().size(), 4u);
  for (const auto& row : w.systemList()) {
    EXPECT_EQ(row.clockId, "xxxxx");
    EXPECT_EQ(row.clockName, "No registra");
  }
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Debe Conectarse Primero "),
                                   QStringLiteral("Aviso "));
  press(w, "Anular");
}

TEST_P(UsersCheckKinds, AnularDeletesTheSelectedUsersAndReadsTheClockAgain) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  w.oReloj->selectGridRows({1, 3}); // 13 and 99
  std::vector<int> bar;
  QObject::connect(w.ometerelimina, &QProgressBar::valueChanged, w.ometerelimina,
                   [&](int value) { bar.push_back(value); });
  // The dialogs are queued in the order they appear: the question with the number of users and the
  // slot, then the closing message.
  scripted.dialogs().answerQuestion(
      true, QStringLiteral("Desea Eliminar    2 Usuarios seleccionados del Reloj  %1").arg(k.slot));
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                   QStringLiteral("Verifique  "));
  press(w, "Anular");
  std::vector<QString> left = {"12", "15", "16"};
  if (k.tft) left.push_back("A1");
  EXPECT_EQ(clockIds(), left);
  // Each user takes two calls, first the templates and then the enrolment data, and one user is
  // finished before the next begins.
  EXPECT_EQ(deletions(),
            k.tft ? (QStringList{"SSR_DELUSERTMP(13)", "SSR_DELETEENROLLDATA(13)", "SSR_DELUSERTMP(99)",
                                 "SSR_DELETEENROLLDATA(99)"})
                  : (QStringList{"DELUSERTMP(13)", "DELETEENROLLDATA(13)", "DELUSERTMP(99)", "DELETEENROLLDATA(99)"}));
  // The bar moves by users done out of users selected: with two users it goes from 0 to 50 after
  // 13 and to 100 after 99.
  EXPECT_EQ(bar, (std::vector<int>{0, 50, 100}));
  EXPECT_TRUE(w.ometerelimina->isHidden());
  // The clock is refreshed once for the whole batch, not once per user.
  EXPECT_EQ(calls("REFRESHDATA"), 1);
  EXPECT_EQ(w.oReloj->model()->rowCount(), static_cast<int>(left.size()));
  EXPECT_EQ(w.oRelojPie->text(), QStringLiteral("   %1 Usrs ").arg(left.size()));
  // The row that was current (the first) is current again.
  EXPECT_EQ(w.oReloj->currentIndex().row(), 0);
}

TEST_P(UsersCheckKinds, AnularDeletesSeveralUsersInTheOrderTheyWerePicked) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  w.show();
  // The clicks are aimed at cell rectangles, so the window must be laid out and on screen before
  // they are sent.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const auto click = [&](int row, Qt::KeyboardModifiers keys) {
    const QRect cell = w.oReloj->visualRect(w.oReloj->model()->index(row, 0));
    QTest::mouseClick(w.oReloj->viewport(), Qt::LeftButton, keys, cell.center());
  };
  click(3, {});                  // 99
  click(1, Qt::ControlModifier); // 13
  click(4, Qt::ControlModifier); // 16
  click(2, Qt::ControlModifier); // 15, then dropped again
  click(2, Qt::ControlModifier);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Eliminar    3 Usuarios"));
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                   QStringLiteral("Verifique  "));
  press(w, "Anular");
  const QString del = k.tft ? QStringLiteral("SSR_DELETEENROLLDATA(%1)") : QStringLiteral("DELETEENROLLDATA(%1)");
  QStringList order;
  // Every user leaves two deletion calls, so only the enrolment ones are kept, giving one entry
  // per user. The prefix is the text before the bracket plus the bracket, as in
  // "DELETEENROLLDATA(". Row order would give 13, 99, 16; the expected 99, 13, 16 is the order of
  // the clicks.
  for (const QString& d : deletions())
    if (d.startsWith(del.section(QLatin1Char('('), 0, 0) + QLatin1Char('('))) order << d;
  EXPECT_EQ(order, (QStringList{del.arg(99), del.arg(13), del.arg(16)}));
}

TEST_P(UsersCheckKinds, ALinkLostDuringAnularIsToldAndTheWindowIsNoLongerConnected) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  ASSERT_TRUE(w.lConectado);
  w.oReloj->selectGridRows({1, 3}); // 13 and 99
  // The link breaks at the second call for 13, after its templates call and before 99 is reached.
  // Neither user counts as deleted, so the notice must name both.
  emu->dropAtCall(k.tft ? QStringLiteral("SSR_DELETEENROLLDATA") : QStringLiteral("DELETEENROLLDATA"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Eliminar    2 Usuarios"));
  scripted.dialogs().expectInformation(QStringLiteral("Se perdio la conexion con el Reloj %1").arg(k.slot),
                                       QStringLiteral("Aviso "));
  press(w, "Anular");
  EXPECT_EQ(scripted.dialogs().pending(), 0);
  EXPECT_TRUE(scripted.dialogs().shown().back().text.contains(QStringLiteral("13, 99")))
      << scripted.dialogs().shown().back().text.toStdString();
  EXPECT_FALSE(w.lConectado);
  EXPECT_TRUE(w.oConex->isHidden());
  EXPECT_TRUE(w.oMensaje->text().contains(QStringLiteral("Se perdio la conexion")));
  // Not connected any more: "Anular" says so.
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Debe Conectarse Primero "),
                                   QStringLiteral("Aviso "));
  press(w, "Anular");
}

TEST_P(UsersCheckKinds, WithOneRowMarkedAnularAsksAboutTheCurrentRow) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  // Sets the current row and the selection together. Row 4 is user 16, and with a single row the
  // question names the user instead of giving a count.
  w.oReloj->selectionModel()->setCurrentIndex(w.oReloj->model()->index(4, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scripted.dialogs().answerQuestion(
      true, QStringLiteral("Desea Eliminar el Usuario 16 seleccionado del Reloj  %1").arg(k.slot));
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                   QStringLiteral("Verifique  "));
  press(w, "Anular");
  std::vector<QString> left = {"12", "13", "15", "99"};
  if (k.tft) left.push_back("A1");
  EXPECT_EQ(clockIds(), left);
  // The position stays current while the list is long enough, else the
  // last row does.
  EXPECT_EQ(w.oReloj->currentIndex().row(), k.tft ? 4 : 3);
}

TEST_P(UsersCheckKinds, NoStillReadsTheClockAgainAndEndsAsDone) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  const auto before = clockIds();
  // Added behind the window's back after the list was read, so the extra row can only come from
  // reading the clock again. No row is picked here: the question is about user 12, in the first
  // row.
  emu->addUser({"77", "77777777", "", 0, true, 0}); // arrives meanwhile
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea Eliminar el Usuario 12 seleccionado del Reloj"));
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                   QStringLiteral("Verifique  "));
  press(w, "Anular");
  EXPECT_EQ(clockIds().size(), before.size() + 1);
  EXPECT_TRUE(deletions().isEmpty());
  EXPECT_EQ(calls("REFRESHDATA"), 1);
  EXPECT_EQ(w.oReloj->model()->rowCount(), static_cast<int>(before.size()) + 1);
  EXPECT_EQ(w.oRelojPie->text(), QStringLiteral("   %1 Usrs ").arg(before.size() + 1));
}

TEST_P(UsersCheckKinds, ADeletionTheClockRefusesEndsInANoticeNamingTheUser) {
  const Kind k = GetParam();
  standardPersons();
  standardClock(k.tft);
  TChequeousuarios w;
  connect(w, k.slot);
  w.oReloj->selectGridRows({0, 2}); // 12 and 15
  // The refusal falls on 12, the first of the two selected. The batch goes on to 15, which must
  // not appear in the notice, and the count of users not deleted is 1.
  emu->failCall(k.tft ? QStringLiteral("SSR_DELETEENROLLDATA") : QStringLiteral("DELETEENROLLDATA"), 1);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Eliminar    2 Usuarios"));
  scripted.dialogs().expectInformation(QStringLiteral("No se eliminaron del Reloj %1 los Usuarios: 12").arg(k.slot),
                                       QStringLiteral("Aviso "));
  press(w, "Anular");
  EXPECT_EQ(clockIds().front(), QStringLiteral("12"));
  EXPECT_EQ(w.oReloj->model()->index(0, 0).data().toString(), QStringLiteral("12"));
  EXPECT_FALSE(scripted.dialogs().shown().back().text.contains(QStringLiteral("15")));
  EXPECT_TRUE(w.oMensaje->text().contains(QStringLiteral("No eliminados: 1")));
}

INSTANTIATE_TEST_SUITE_P(Clocks, UsersCheckKinds, ::testing::ValuesIn(kKinds), kindName);

TEST_F(UsersCheck, OnAClockOfTextIdsAnularDeletesTheUserAsTheClockListsIt) {
  addPersons({{"00000007", "70000000", "S", false}});
  // Both ids mean person 00000007 when read as numbers, so both are listed as known, yet on this
  // clock they are two users. The deletion has to send "007" unchanged; turned into a number, it
  // would point at "7".
  startClock({{"7", "70000000", "", 0, true, 0}, {"007", "70000000", "", 0, true, 0}}, true);
  TChequeousuarios w;
  connect(w, 1);
  EXPECT_EQ(shown(w.oReloj), (QStringList{"7|70000000|OK|Usua.", "007|70000000|OK|Usua."}));
  w.oReloj->selectionModel()->setCurrentIndex(w.oReloj->model()->index(1, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Eliminar el Usuario 007 seleccionado del Reloj  1"));
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "));
  press(w, "Anular");
  EXPECT_EQ(clockIds(), (std::vector<QString>{"7"}));
  EXPECT_EQ(deletions(), (QStringList{"SSR_DELUSERTMP(007)", "SSR_DELETEENROLLDATA(007)"}));
}

TEST_F(UsersCheck, AnularOnAnEmptyClockDoesNothing) {
  standardPersons();
  startClock({}, true);
  TChequeousuarios w;
  connect(w, 1);
  EXPECT_EQ(w.oRelojPie->text(), QStringLiteral("   0 Usrs "));
  press(w, "Anular"); // no question, no message
  // With no rows the action ends before the refresh, unlike a "No" to the question, which still
  // reads the clock again.
  EXPECT_EQ(calls("REFRESHDATA"), 0);
}

TEST_F(UsersCheck, AnotherConnectStartsAgainOnTheOtherSlot) {
  standardPersons();
  standardClock(true);
  TChequeousuarios w;
  connect(w, 1);
  ASSERT_EQ(emu->sessions().size(), 1u);
  connect(w, 2);
  EXPECT_EQ(w.nReloj, 2);
  // Six rows, not twelve: the second connection replaces the list of the first.
  EXPECT_EQ(w.oReloj->model()->rowCount(), 6);
  EXPECT_EQ(w.oSistema->model()->rowCount(), 4);
  // The earlier session was ended before the new one began.
  ASSERT_TRUE(platform::runUntil([&] { return emu->sessions().size() == 1; }, 5000));
  EXPECT_EQ(emu->sessions().front().link, QStringLiteral("usb"));
}

TEST_F(UsersCheck, LeavingEndsTheSession) {
  standardPersons();
  standardClock(true);
  // Both ways of leaving run against the same emulator, so the check for one session in the second
  // round also needs the first round to have ended its own. The sessions are awaited while the
  // window still exists, which shows that leaving ends them and not the destructor.
  for (const bool bySalir : {true, false}) {
    SCOPED_TRACE(bySalir);
    TChequeousuarios w;
    connect(w, 1);
    ASSERT_EQ(emu->sessions().size(), 1u);
    w.show();
    if (bySalir)
      press(w, "Salir");
    else
      w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.lConectado);
    EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  }
}

// The printout of the system list, as the preview holds it.
class UsersListing : public UsersCheck {
protected:
  // Returns one list of lines per page, taken from the last dialog shown. It gives no pages when
  // no dialog came up, so callers check the number of pages before indexing.
  std::vector<QStringList> print(TChequeousuarios& w) {
    scripted.dialogs().expectPreview();
    press(w, "Listado");
    if (scripted.dialogs().shown().empty()) return {};
    return scripted.dialogs().shown().back().pages;
  }
};

TEST_F(UsersListing, PrintsTheComparisonWithItsTitleColumnsAndPageWord) {
  standardPersons();
  standardClock(false);
  TChequeousuarios w;
  connect(w, 2);
  // The comparison has to run before printing, since it fills the clock columns. A row then reads
  // clock id, person code, clock DNI, person DNI, name and state. Person 7 has fillers on the
  // clock side, and user 99 has them on the system side.
  press(w, "Compara");
  const auto pages = print(w);
  ASSERT_EQ(pages.size(), 1u);
  const QString page = pages[0].join(QLatin1Char('\n'));
  EXPECT_TRUE(page.contains(QStringLiteral("REPORTE combinado de Usuarios de Reloj 2 Control deMarcacion")))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("Pag: 1"))) << page.toStdString();
  EXPECT_FALSE(page.contains(QStringLiteral("Page: ")));
  EXPECT_TRUE(page.contains(
      QRegularExpression(QStringLiteral("Us\\.Reloj +Us\\.Siste +Dni\\.Reloj +Dni\\.Siste +Nombre +Estado"))))
      << page.toStdString();
  EXPECT_TRUE(page.contains(
      QRegularExpression(QStringLiteral("12 +00000012 +40123456 +40123456 +PERSONA 00000012 +Habilitado"))))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("xxxxx +00000007 +No registra +07000007"))));
  EXPECT_TRUE(
      page.contains(QRegularExpression(QStringLiteral("99 +xxxxx +12345678 +xxxxxxxx +No Registrado en Sistema"))));
}

TEST_F(UsersListing, BeforeACompareTheClockColumnsAreBlankAndLongListsRunOver) {
  std::vector<std::string> codes;
  for (int i = 1; i <= 150; ++i) codes.push_back(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')).toStdString());
  std::vector<Person> persons;
  // Takes pointers into codes, so that vector must be complete by now: growing it later could move
  // the strings and leave the pointers dangling. The codes are padded to eight digits, from
  // 00000001 to 00000150.
  for (const auto& code : codes) persons.push_back({code.c_str(), "12345678", "S", false});
  addPersons(persons);
  startClock({}, true);
  TChequeousuarios w;
  connect(w, 1);
  const auto pages = print(w);
  ASSERT_GE(pages.size(), 2u);
  const QString first = pages[0].join(QLatin1Char('\n'));
  const QString last = pages.back().join(QLatin1Char('\n'));
  EXPECT_TRUE(first.contains(QStringLiteral("REPORTE combinado de Usuarios de Reloj 1 Control deAsistencia")));
  EXPECT_TRUE(last.contains(QStringLiteral("REPORTE combinado de Usuarios de Reloj 1 Control deAsistencia")));
  EXPECT_TRUE(last.contains(QStringLiteral("Pag: %1").arg(pages.size())));
  // A row starts with the code: the clock's number before it is blank.
  EXPECT_TRUE(
      pages[0].filter(QRegularExpression(QStringLiteral("^ 00000001  12345678 PERSONA 00000001 Habilitado$"))).size() ==
      1)
      << first.toStdString();
  int rows = 0;
  // Each printed person has "PERSONA " on one line, so the sum over all pages shows that no row is
  // lost or repeated where a page ends.
  for (const auto& page : pages) rows += static_cast<int>(page.filter(QStringLiteral("PERSONA ")).size());
  EXPECT_EQ(rows, 150);
  EXPECT_TRUE(last.contains(QStringLiteral("PERSONA 00000150")));
}

} // namespace

/*
 * Drives the fingerprint window with a small staff file, the hphuella template table and an
 * emulated clock, and checks the two grids, the stored templates and the exact calls that reach
 * the clock. The window loads its persons when it is built, so a test fills the files before
 * open(); connect() then lists the clock's users beside them. "Cargar Datos" copies templates from
 * the clock to the table, and "Transferir" sends users and templates the other way. The staff file
 * and the standard clock overlap only in part, so matching by number and DNI can be told from
 * matching by one of them. Dialogs are scripted ahead of the press that raises them.
 */
#include "clocks/windows/tuserhuella.h"

#include "clocks/connsettings.h"
#include "clocks/fingerprints.h"
#include "clocks/windows/tregistrarhuella.h"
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

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using clocks::Tuserhuella;
using clocktest::address;
using clocktest::Kind;
using clocktest::kindName;

namespace {

// All four combinations, because the kind of id decides the names of the calls and the slot
// decides the link, and the window must behave the same in each.
const Kind kKinds[] = {{true, 1, "TextIdsOverTheNetwork"},
                       {false, 2, "NumberIdsOverUsb"},
                       {true, 2, "TextIdsOverUsb"},
                       {false, 1, "NumberIdsOverTheNetwork"}};

class FingerprintWindow : public clocktest::ClockWindowTest {
protected:
  // Active, inactive and deleted persons, two with templates on file and
  // two without a template row.
  void standardFile() {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    // Written out of code order, with 12 before 7, so that a list in code order has to come from
    // sorting and not from the file. Once loaded, grid positions 0 to 3 are the persons 7, 12, 13
    // and 20.
    const struct {
      const char* code;
      const char* dni;
      const char* active;
      bool deleted;
    } persons[] = {{"00000012", "40123456", "S", false},
                   {"00000007", "07000007", "S", false},
                   {"00000013", "40999999", "N", false},
                   {"00000014", "41111111", "S", true},
                   {"00000020", "20202020", "S", false}};
    for (const auto& person : persons) {
      p.append();
      p.setText("CODPERSON", person.code);
      p.setText("DNIPERSON", person.dni);
      p.setText("NOMPERSON", std::string("PERSONA ") + person.code);
      p.setText("GPEMPRESA", "00001");
      p.setText("GPGRUPO", "00003");
      p.setText("ACTIVO", person.active);
      if (person.deleted) p.deleteRecord();
    }
    // Rows for 7 and 12 alone. The load has to add the missing ones for 13 and 20, and none for
    // the deleted 14, which makes four.
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::exclusive());
    h.append();
    h.setText("CODHUELLA", "00000007");
    h.setText("DNIHUELLA", "07000007");
    // One memo field for each finger, numbered from 0. Person 7 has two templates here and person
    // 12 has one, the counts the grid shows.
    h.setMemo("HHUELLA0", "SIETE-0");
    h.setMemo("HHUELLA1", "SIETE-1");
    h.append();
    h.setText("CODHUELLA", "00000012");
    h.setText("DNIHUELLA", "40123456");
    h.setMemo("HHUELLA3", "DOCE-3");
  }

  void startClock(bool tft, const std::vector<clockemu::User>& users,
                  const std::map<QString, std::map<int, QString>>& templates) {
    // Users and templates go into the options first, so the emulator already holds them when a
    // window connects.
    clockemu::Emulator::Options o = clockOptions(tft);
    o.state.users = users;
    o.state.templates = templates;
    emu = std::make_unique<clockemu::Emulator>(o);
  }

  // The clock of most tests: person 7 with one changed and one new
  // template and a card, person 12's number with another DNI, a user
  // nobody has and, on a clock of text ids, an id with letters.
  void standardClock(bool tft) {
    // The fields are id, name, password, privilege, enabled and card, with the DNI kept in the
    // name. User 12 agrees with the file but is disabled, 13 has a DNI unlike the file's, and 99
    // is on no file.
    std::vector<clockemu::User> users = {{"7", "07000007", "", 0, true, 45678},
                                         {"12", "40123456", "", 0, false, 0},
                                         {"13", "11111111", "", 0, true, 0},
                                         {"99", "99999999", "", 0, true, 0}};
    std::map<QString, std::map<int, QString>> templates = {{"7", {{0, "RELOJ-7-0"}, {5, "RELOJ-7-5"}}},
                                                           {"99", {{0, "NADIE-0"}, {1, "NADIE-1"}}}};
    // An id with letters exists only where ids are text. It carries person 7's DNI on purpose:
    // sharing a DNI must not make "7A" count as person 7.
    if (tft) {
      users.push_back({"7A", "07000007", "", 0, true, 0});
      templates["7A"] = {{2, "LETRAS-2"}};
    }
    startClock(tft, users, templates);
  }

  std::unique_ptr<Tuserhuella> open() {
    auto w = std::make_unique<Tuserhuella>();
    // Set before any connection, so that a clock that does not answer holds a test up for a
    // limited time.
    w->setClockTimeouts(3000, 3000);
    return w;
  }

  // Slots count from 1. Success is not checked here, so that tests of failing connections can use
  // it as well.
  void connect(Tuserhuella& w, int slot) {
    w.oReloj[static_cast<std::size_t>(slot - 1)]->setChecked(true);
    press(w, "Conectar");
  }

  static void press(Tuserhuella& w, const char* caption) {
    testsupport::press(w.oHeader1, QString::fromLatin1(caption));
  }

  // Selects the persons at these grid positions; one position makes it the
  // current row alone.
  static void choose(Tuserhuella& w, const std::vector<int>& positions) {
    // Drops any earlier selection, so a single position leaves exactly one row selected. The list
    // of positions must not be empty, since its first entry is read.
    w.apersonal->selectionModel()->setCurrentIndex(w.apersonal->model()->index(positions.front(), 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (positions.size() > 1) w.apersonal->selectGridRows(positions);
  }

  // Templates of the table by code, finger by finger.
  std::map<std::string, std::vector<std::string>> stored() const {
    std::map<std::string, std::vector<std::string>> out;
    dbf::Table h = dbf::Table::open(work / "hphuella.dbf", dbf::shared());
    for (h.goTop(); !h.eof(); h.skip()) {
      // Two rows with the same code would land in one entry with 20 texts instead of 10, so a
      // duplicated row fails the comparisons.
      auto& row = out[h.trimmedText("CODHUELLA")];
      for (int f = 0; f < clocks::kFingers; ++f) row.push_back(h.memo("HHUELLA" + std::to_string(f)));
    }
    return out;
  }

  const clockemu::User* clockUser(const char* id) const {
    // The state is kept in a static copy so that the returned pointer outlives the call. The next
    // call replaces that copy, so use a pointer before asking for another user. An unknown id
    // gives null.
    static clockemu::State state;
    state = emu->state();
    for (const auto& u : state.users)
      if (u.id == QLatin1String(id)) return &u;
    return nullptr;
  }
};

TEST_F(FingerprintWindow, TheLoadListsThePersonsWithTheirTemplatesBeforeTheWindowShows) {
  standardFile();
  auto w = open();
  EXPECT_TRUE(w->loaded());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Registro de Huellas Digitales "));
  QStringList captions;
  for (int i = 0; i < w->oHeader1->count(); ++i) captions << w->oHeader1->caption(i);
  EXPECT_EQ(captions,
            (QStringList{"Conectar", "Cargar Datos", "Transferir", "Enrolar", "Desconectar", "Salir", "Panel7"}));
  EXPECT_TRUE(w->oHeader1->isItemEnabled(w->hEnrolar));
  EXPECT_EQ(w->oEquipos->title(), QStringLiteral("Equipos "));
  EXPECT_TRUE(w->oReloj[0]->isChecked());
  EXPECT_EQ(w->oTransferencia->title(), QStringLiteral("Transferencia"));
  EXPECT_EQ(w->oAmbos->text(), QStringLiteral("Ambos "));
  // No option is chosen at the start, which is why a transfer can be asked for without one.
  for (const QRadioButton* b : {w->oHuellas, w->oUsuarios, w->oAmbos}) EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(w->oFiltro->text(), QStringLiteral("Activar Filtro Personal"));
  EXPECT_TRUE(w->oAviso->isHidden());
  EXPECT_EQ(w->oAviso->text(), QStringLiteral("Por Favor espere Cargando Datos de Reloj"));
  EXPECT_TRUE(w->oLabel1->isHidden());
  EXPECT_EQ(w->oGrupoPersonal->title(), QStringLiteral("Personal Registrado en el Sistema "));
  EXPECT_EQ(w->oGrupoReloj->title(), QStringLiteral("Personal Registrado en Reloj"));
  // The rows below join the cells in this order with '|', and "(red)" marks a coloured row. "Est."
  // shows "Ok" for an ACTIVO of "S" and "xx" for "N".
  EXPECT_EQ(w->apersonal->headings(), (QStringList{"Codigo", "Nombre ", "Dni", "Empresa", "Grupo", "Est.", "Huellas"}));
  EXPECT_EQ(w->oAreloj->headings(), (QStringList{"Codigo", "Nombre/dni", "Est.", "Huellas"}));
  const auto labels = w->oStatusBar1->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(),
            QStringLiteral("Registro de Huellas y Tarjetas en  Equipos de  Marcacion y Asistencia"));

  // In code order, the deleted person left out; nobody is on the clock yet.
  EXPECT_EQ(shown(w->apersonal), (QStringList{"00000007|PERSONA 00000007|07000007|00001|00003|Ok|   2 (red)",
                                              "00000012|PERSONA 00000012|40123456|00001|00003|Ok|   1 (red)",
                                              "00000013|PERSONA 00000013|40999999|00001|00003|xx|   0 (red)",
                                              "00000020|PERSONA 00000020|20202020|00001|00003|Ok|   0 (red)"}));
  EXPECT_EQ(w->oPiePersonal->text(), QStringLiteral("   5 Usuarios    3   3"));
  EXPECT_EQ(w->apersonal->currentIndex().row(), 0);
  EXPECT_TRUE(dbf::hideDeleted()); // and it stays on
  // The two persons without a row have an empty one now.
  const auto rows = stored();
  EXPECT_EQ(rows.size(), 4u);
  // Ten empty templates, one for each finger.
  EXPECT_EQ(rows.at("00000020"), std::vector<std::string>(10));
  EXPECT_TRUE(fs::exists(work / "icodhuella.ntx"));
  EXPECT_TRUE(fs::exists(work / "inhuella.ntx"));

  // The filter bars come and go with the box.
  w->oFiltro->click();
  EXPECT_TRUE(w->apersonal->filterRowVisible());
  EXPECT_TRUE(w->oAreloj->filterRowVisible());
  w->oFiltro->click();
  EXPECT_FALSE(w->apersonal->filterRowVisible());
  EXPECT_FALSE(w->oAreloj->filterRowVisible());
}

TEST_F(FingerprintWindow, WithNobodyOnFileTheWindowSaysSoAndIsNeverShown) {
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("No es posible Trabajar "),
                                   QStringLiteral("NO HAY DATOS "));
  auto w = open();
  EXPECT_FALSE(w->loaded());
  // A window whose load failed answers Rejected at once, without being shown.
  EXPECT_EQ(w->openModal(), QDialog::Rejected);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(FingerprintWindow, ATemplateTableHeldElsewhereKeepsTheWindowClosed) {
  standardFile();
  // Kept open to the end of the test, so the table is still held when the window tries to load.
  const dbf::Table held = dbf::Table::open(work / "hphuella.dbf", dbf::exclusive());
  scripted.dialogs().expectInformation(QStringLiteral("hphuella"), QStringLiteral("Aviso "));
  auto w = open();
  EXPECT_FALSE(w->loaded());
  EXPECT_EQ(w->openModal(), QDialog::Rejected);
}

// No emulator is started here, so both connections at the end fail for want of an answer.
TEST_F(FingerprintWindow, WithoutAConnectionNothingIsCopiedOrSent) {
  standardFile();
  auto w = open();
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Equipo Desconectado "),
                                   QStringLiteral("No se puede Procesar"));
  press(*w, "Cargar Datos");
  scripted.dialogs().expectMessage(platform::MessageKind::Warning,
                                   QStringLiteral("No se puede Transferir no Hay Equipo Conectado "),
                                   QStringLiteral("Aviso "));
  press(*w, "Transferir");
  press(*w, "Desconectar"); // nothing to end
  // A clock that does not answer: network and USB tell it alike.
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Fallo de Conexion "),
                                   QStringLiteral("Aviso "));
  connect(*w, 1);
  // Text and title are those of the network failure, but the box is an information where the
  // network gives a warning, so the two need separate expectations.
  scripted.dialogs().expectMessage(platform::MessageKind::Information, QStringLiteral("Fallo de Conexion "),
                                   QStringLiteral("Aviso "));
  connect(*w, 2);
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(w->oLabel1->isHidden());
  EXPECT_EQ(w->oPieReloj->text(), QStringLiteral("   0 Usrs    0"));
}

class FingerprintKinds : public FingerprintWindow, public ::testing::WithParamInterface<Kind> {};

// Follows one window through connecting, connecting again, disconnecting and leaving, and checks
// the grids and the calls at each stage.
TEST_P(FingerprintKinds, ConnectListsTheUsersWithTheirFingersAndMarksWhoIsKnown) {
  const Kind k = GetParam();
  standardFile();
  standardClock(k.tft);
  auto w = open();
  connect(*w, k.slot);
  EXPECT_TRUE(w->lconectado);
  EXPECT_EQ(w->nreloj, k.slot);
  EXPECT_FALSE(w->oLabel1->isHidden());
  EXPECT_EQ(w->oLabel1->text(), QStringLiteral("Equipo %1 :  Conectado ............ ").arg(k.slot));
  EXPECT_TRUE(w->oAviso->isHidden());
  // A row stays plain when its number and DNI both fit a person on file. So 7 and 12 are plain,
  // the second although it is disabled, while 13 is red for its other DNI and "7A" for its id.
  QStringList clock = {"7|07000007|OK|  2", "12|40123456|xx|  0", "13|11111111|OK|  0 (red)",
                       "99|99999999|OK|  2 (red)"};
  if (k.tft) clock << "7A|07000007|OK|  1 (red)";
  EXPECT_EQ(shown(w->oAreloj), clock);
  EXPECT_EQ(w->oPieReloj->text(), k.tft ? QStringLiteral("   5 Usrs    5") : QStringLiteral("   4 Usrs    4"));
  // The staff side is marked by the same match: 13 stays red although the clock has that number,
  // and 20 because the clock does not have him.
  EXPECT_EQ(shown(w->apersonal), (QStringList{"00000007|PERSONA 00000007|07000007|00001|00003|Ok|   2",
                                              "00000012|PERSONA 00000012|40123456|00001|00003|Ok|   1",
                                              "00000013|PERSONA 00000013|40999999|00001|00003|xx|   0 (red)",
                                              "00000020|PERSONA 00000020|20202020|00001|00003|Ok|   0 (red)"}));
  // The templates came in one transfer, none finger by finger.
  const QStringList names = calls();
  EXPECT_EQ(names.count(QStringLiteral("READALLTEMPLATE")), 1);
  EXPECT_FALSE(names.contains(QStringLiteral("SSR_GETUSERTMPSTR")) || names.contains(QStringLiteral("GETUSERTMPSTR")));
  EXPECT_EQ(names.contains(QStringLiteral("REGEVENT")), k.slot == 1); // the network only

  // Connecting again ends the first session.
  connect(*w, k.slot);
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().size() == 1; }, 5000));
  // As many rows as before: the second connection fills the list anew and does not add to it.
  EXPECT_EQ(shown(w->oAreloj).size(), clock.size());

  // "Desconectar" frees the clock and ends the session.
  emu->clearCalls();
  press(*w, "Desconectar");
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(w->oLabel1->isHidden());
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  // Read only after the session has ended, because DISCONNECT is the last call and could otherwise
  // be missing. The order counts too: the clock is freed while the link still exists.
  EXPECT_EQ(calls(), (QStringList{"ENABLEDEVICE", "STARTIDENTIFY", "DISCONNECT"}));

  // "Salir" only ends the session.
  connect(*w, k.slot);
  emu->clearCalls();
  press(*w, "Salir");
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  EXPECT_EQ(calls(), (QStringList{"DISCONNECT"}));
}

// The table gains what the clock has and loses nothing: an empty finger on the clock does not
// clear a stored one. The staff grid is not refreshed, so it still shows 2 for person 7 although
// three templates are stored by then.
TEST_P(FingerprintKinds, LoadingCopiesNewAndChangedTemplatesOfKnownUsersOnly) {
  const Kind k = GetParam();
  standardFile();
  standardClock(k.tft);
  auto w = open();
  connect(*w, k.slot);
  // Collects the values the bar passes through, to show that it starts at 0, ends at 100 and never
  // runs backwards.
  std::vector<int> bar;
  QObject::connect(w->oMedidor, &QProgressBar::valueChanged, w->oMedidor, [&](int v) { bar.push_back(v); });
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado"),
                                   QStringLiteral("No se puede Procesar"));
  press(*w, "Cargar Datos");
  const auto rows = stored();
  // Finger 0 replaced, 5 added, 1 kept though the clock has it no more;
  // "99" and "7A" name nobody, and 12's number holds no template.
  EXPECT_EQ(rows.at("00000007"),
            (std::vector<std::string>{"RELOJ-7-0", "SIETE-1", "", "", "", "RELOJ-7-5", "", "", "", ""}));
  EXPECT_EQ(rows.at("00000012"), (std::vector<std::string>{"", "", "", "DOCE-3", "", "", "", "", "", ""}));
  EXPECT_EQ(rows.size(), 4u);
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.front(), 0);
  EXPECT_EQ(bar.back(), 100); // more clock users than persons: it stops at the end
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
  // The two are finger 0, whose text changed, and finger 5, which the table did not have.
  EXPECT_TRUE(w->oMensaje->text().contains(QStringLiteral("Huellas grabadas: 2"))) << w->oMensaje->text().toStdString();
  // The lists are left as they were.
  EXPECT_TRUE(shown(w->apersonal).front().endsWith(QStringLiteral("|   2")));

  // A template the memo cannot hold whole is kept out and told.
  emu->setTemplate(QStringLiteral("12"), 4,
                   QStringLiteral("CON\x1A"
                                  "FIN"));
  // The literal above is split after the hex escape because the F that follows is itself a hex
  // digit and would be read into it. Finger 6 belongs to the same user and must still be stored,
  // so a rejected template does not stop the ones after it.
  emu->setTemplate(QStringLiteral("12"), 6, QStringLiteral("DOCE-6"));
  scripted.dialogs().expectInformation(QStringLiteral("Huellas no guardadas: 1"), QStringLiteral("Aviso "));
  press(*w, "Cargar Datos");
  // Finger 4 stays empty instead of holding a shortened template, and finger 3 is kept as before.
  EXPECT_EQ(stored().at("00000012"), (std::vector<std::string>{"", "", "", "DOCE-3", "", "", "DOCE-6", "", "", ""}));
}

TEST_P(FingerprintKinds, ATemplateTableHeldElsewhereStopsLoadingBeforeTheClockIsRead) {
  const Kind k = GetParam();
  standardFile();
  standardClock(k.tft);
  auto w = open();
  connect(*w, k.slot);
  // With the earlier calls forgotten, the empty list at the end proves that the table is opened
  // before anything is asked of the clock.
  emu->clearCalls();
  const auto before = stored();
  {
    // The inner block gives the table back at its end; stored() could not open it while it is held
    // exclusively.
    const dbf::Table held = dbf::Table::open(work / "hphuella.dbf", dbf::exclusive());
    scripted.dialogs().expectInformation(QStringLiteral("hphuella"), QStringLiteral("Aviso "));
    press(*w, "Cargar Datos");
  }
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(calls().isEmpty());
}

// Compares the complete list of calls, so a call added, dropped or moved in the transfer shows up
// here for the kind of clock concerned.
TEST_P(FingerprintKinds, TransferSendsWhatEachOptionSaysForTheSelectionOrTheCurrentRow) {
  const Kind k = GetParam();
  standardFile();
  // The clock starts with user 7 alone, with an older template for finger 0 and a card, to show
  // what a transfer replaces and what it keeps.
  startClock(k.tft, {{"7", "07000007", "", 0, true, 45678}}, {{"7", {{0, "RELOJ-7-0"}}}});
  auto w = open();
  connect(*w, k.slot);
  const QString setUser = k.tft ? QStringLiteral("SSR_SETUSERINFO") : QStringLiteral("SETUSERINFO");
  const QString enable = k.tft ? QStringLiteral("SSR_ENABLEUSER") : QStringLiteral("ENABLEUSER");
  const QString delTemplate = k.tft ? QStringLiteral("SSR_DELUSERTMP") : QStringLiteral("DELUSERTMP");
  const QString setTemplate = k.tft ? QStringLiteral("SSR_SETUSERTMPSTR") : QStringLiteral("SETUSERTMPSTR");
  // Runs one transfer and returns its calls. A null option leaves the buttons alone, which means
  // "no option" only while none has been chosen, so that case has to come first.
  const auto transfer = [&](QRadioButton* option, const std::vector<int>& rows) {
    if (option) option->setChecked(true);
    choose(*w, rows);
    emu->clearCalls();
    scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                     QStringLiteral("Aviso "));
    press(*w, "Transferir");
    return calls();
  };

  // No option: only the closing steps.
  EXPECT_EQ(transfer(nullptr, {0}), (QStringList{"ISTFTMACHINE", "STARTIDENTIFY", "REFRESHDATA"}));
  // A person without templates and "Huellas": nothing is sent for him.
  EXPECT_EQ(transfer(w->oHuellas, {3}), (QStringList{"ISTFTMACHINE", "STARTIDENTIFY", "REFRESHDATA"}));
  // "Usuarios" for two selected persons: users only, and no STARTIDENTIFY.
  EXPECT_EQ(transfer(w->oUsuarios, {2, 3}),
            (QStringList{"ISTFTMACHINE", "READALLUSERID", setUser, enable, setUser, enable, "REFRESHDATA"}));
  // An ACTIVO of "N" arrives on the clock as a disabled user, and the name sent is the DNI. This
  // pointer is used up before the next lookup replaces what it points to.
  const clockemu::User* inactive = clockUser("13");
  ASSERT_TRUE(inactive);
  EXPECT_EQ(inactive->name, QStringLiteral("40999999"));
  EXPECT_FALSE(inactive->enabled);
  EXPECT_EQ(clockUser("20")->name, QStringLiteral("20202020"));
  EXPECT_TRUE(clockUser("20")->enabled);
  // "Huellas" for the current row alone, one selected row among several.
  w->apersonal->selectGridRows({0});
  // The user list is read once, then each template takes four calls: set the user, delete the old
  // template, set the new one, enable. Person 7 has two templates, so the four appear twice. With
  // one person sent STARTIDENTIFY follows; with several it does not.
  EXPECT_EQ(transfer(w->oHuellas, {0}),
            (QStringList{"ISTFTMACHINE", "READALLUSERID", setUser, delTemplate, setTemplate, enable, setUser,
                         delTemplate, setTemplate, enable, "STARTIDENTIFY", "REFRESHDATA"}));
  // The clock's own RELOJ-7-0 gives way to the stored SIETE-0, and finger 1 is new to it.
  EXPECT_EQ(emu->state().templates.at(QStringLiteral("7")),
            (std::map<int, QString>{{0, QStringLiteral("SIETE-0")}, {1, QStringLiteral("SIETE-1")}}));
  // "Ambos " for two persons: each user, then each template.
  const QStringList both = transfer(w->oAmbos, {0, 1});
  // Person 7 takes 2 calls as a user and 8 for two templates, and person 12 takes 2 and 4. With
  // the two opening calls and the closing one that makes 19.
  EXPECT_EQ(both, (QStringList{"ISTFTMACHINE", "READALLUSERID", setUser, enable, setUser, delTemplate, setTemplate,
                               enable, setUser, delTemplate, setTemplate, enable, setUser, enable, setUser, delTemplate,
                               setTemplate, enable, "REFRESHDATA"}));
  EXPECT_EQ(emu->state().templates.at(QStringLiteral("12")), (std::map<int, QString>{{3, QStringLiteral("DOCE-3")}}));
  // The card registered on the clock is still the person's.
  EXPECT_EQ(clockUser("7")->card, 45678);
  // A person the clock did not know gets no card number.
  EXPECT_EQ(clockUser("12")->card, 0);
}

TEST_P(FingerprintKinds, ARefusedCallOrALostLinkEndsInACountedNotice) {
  const Kind k = GetParam();
  standardFile();
  startClock(k.tft, {}, {});
  auto w = open();
  connect(*w, k.slot);
  const QString setTemplate = k.tft ? QStringLiteral("SSR_SETUSERTMPSTR") : QStringLiteral("SETUSERTMPSTR");
  w->oAmbos->setChecked(true);
  // Persons 7, 12 and 13: two templates, one and none.
  choose(*w, {0, 1, 2});

  // One refusal is enough to count a person as rejected, yet his remaining templates are still
  // sent. Person 7 therefore ends with one template and is the 1 in the notice, while 12 and 13
  // are the 2.
  emu->failCall(setTemplate, 1); // the first template of person 7
  scripted.dialogs().expectInformation(QStringLiteral("Personas enviadas: 2   Con rechazo del reloj: 1"),
                                       QStringLiteral("Aviso "));
  press(*w, "Transferir");
  EXPECT_TRUE(w->lconectado);
  EXPECT_EQ(emu->state().templates.at(QStringLiteral("7")).size(), 1u);
  EXPECT_EQ(emu->state().templates.at(QStringLiteral("12")).size(), 1u);

  // The link goes at person 12's template: the rest fails at once.
  emu->clearFaults();
  // Person 7 comes first and his templates need this call, so the link is gone before anybody is
  // finished and the count of persons sent is 0.
  emu->dropAtCall(setTemplate);
  scripted.dialogs().expectInformation(QStringLiteral("Con rechazo del reloj"), QStringLiteral("Aviso "));
  press(*w, "Transferir");
  EXPECT_TRUE(scripted.dialogs().shown().back().text.startsWith(
      QStringLiteral("Se perdio la conexion con el Reloj %1 antes de terminar.").arg(k.slot)))
      << scripted.dialogs().shown().back().text.toStdString();
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(w->oLabel1->isHidden());
  EXPECT_TRUE(w->oMensaje->text().contains(QStringLiteral("Personas enviadas: 0")))
      << w->oMensaje->text().toStdString();
  // Looks through the boxes of both transfers: neither the refusal nor the lost link may be
  // followed by the message of a completed transfer.
  for (const auto& shownBox : scripted.dialogs().shown())
    EXPECT_NE(shownBox.text, QStringLiteral("Proceso Finalizado ")) << shownBox.title.toStdString();
}

TEST_P(FingerprintKinds, ALinkLostWhileLoadingIsToldAndNothingIsClaimed) {
  const Kind k = GetParam();
  standardFile();
  standardClock(k.tft);
  auto w = open();
  connect(*w, k.slot);
  emu->failCall(QStringLiteral("READALLUSERID"));
  scripted.dialogs().expectInformation(QStringLiteral("No se pudo leer la lista de Usuarios"),
                                       QStringLiteral("Aviso "));
  press(*w, "Cargar Datos");
  // Finger 5 is the one to watch: the clock has a template for it and the table has none, so any
  // copying would show.
  EXPECT_EQ(stored().at("00000007")[5], "");

  // Here the link itself goes during the reading of the templates, so the window must also count
  // as disconnected, and still nothing may be stored.
  emu->dropAtCall(QStringLiteral("READALLTEMPLATE"));
  scripted.dialogs().expectInformation(QStringLiteral("Se perdio la conexion"), QStringLiteral("Aviso "));
  press(*w, "Cargar Datos");
  EXPECT_FALSE(w->lconectado);
  EXPECT_EQ(stored().at("00000007")[5], "");
}

TEST_P(FingerprintKinds, TheClockListIsExportedWithTheNamesOfWholeDnis) {
  const Kind k = GetParam();
  standardFile();
  // Names are found by DNI and not by id: user 10 carries the DNI of person 13 and gets his name.
  // "4012" is only the beginning of person 12's DNI, and user 8 has none, so a search that accepts
  // a partial or empty key would give them a wrong name.
  startClock(k.tft,
             {{"7", "07000007", "", 0, true, 0},
              {"8", "", "", 0, true, 0},
              {"9", "4012", "", 0, true, 0},
              {"10", "40999999", "", 0, false, 0}},
             {{"7", {{0, "A"}, {9, "B"}}}});
  auto w = open();
  connect(*w, k.slot);
  press(*w, "Panel7"); // no message
  press(*w, "Panel7"); // made anew
  // The export was made twice, so four rows and not eight show that the second one replaced the
  // first.
  dbf::Table t = dbf::Table::open(work / "listadopersonal.dbf", dbf::shared());
  EXPECT_EQ(t.fieldCount(), 4);
  QStringList rows;
  // Code, DNI and count are read with their padding, so the field widths of 8, 9 and 3 are checked
  // as well; just the name is trimmed.
  for (t.goTop(); !t.eof(); t.skip())
    rows << QString::fromStdString(t.text("codperson") + "|" + t.text("dniperson") + "|" + t.trimmedText("nomperson") +
                                   "|" + t.text("nrohuellas"));
  EXPECT_EQ(rows, (QStringList{"7       |07000007 |PERSONA 00000007|  2", "8       |         ||  0",
                               "9       |4012     ||  0", "10      |40999999 |PERSONA 00000013|  0"}));
}

TEST_P(FingerprintKinds, TransferKeepsTheRankAndPasswordOfAUserTheClockHolds) {
  const Kind k = GetParam();
  standardFile();
  // User 7 has a password, a privilege of 14 and a card. The staff file supplies none of them, so
  // a transfer has to take them from the clock's user list before it writes the user.
  startClock(k.tft, {{"7", "07000007", "1234", 14, true, 45678}}, {});
  auto w = open();
  connect(*w, k.slot);
  w->oAmbos->setChecked(true);
  choose(*w, {0, 1});
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                   QStringLiteral("Aviso "));
  press(*w, "Transferir");
  const clockemu::User* admin = clockUser("7");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->privilege, 14);
  EXPECT_EQ(admin->password, QStringLiteral("1234"));
  EXPECT_EQ(admin->card, 45678);
  // The templates did arrive, so the privilege and password were kept by a transfer that really
  // wrote this user.
  EXPECT_EQ(emu->state().templates.at(QStringLiteral("7")).size(), 2u);
  // A user new to the clock is a plain user with no password.
  const clockemu::User* added = clockUser("12");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->privilege, 0);
  EXPECT_TRUE(added->password.isEmpty());

  // Without the clock's user list nobody is written.
  emu->failCall(QStringLiteral("READALLUSERID"));
  // Person 13 is not on the clock yet. If the user list cannot be read he must not be created,
  // since the window cannot know what it would overwrite.
  choose(*w, {2});
  scripted.dialogs().expectInformation(QStringLiteral("No se pudo leer la lista de Usuarios"),
                                       QStringLiteral("Aviso "));
  press(*w, "Transferir");
  EXPECT_EQ(clockUser("13"), nullptr);
}

TEST_F(FingerprintWindow, EnrolarAsksAndOpensTheEnrolmentOfTheCurrentPersonOnTheChosenSlot) {
  standardFile();
  auto w = open();
  // Slot 2 rather than the one checked at the start, so the number in the question and in the
  // opened window must come from the choice.
  w->oReloj[1]->setChecked(true);
  choose(*w, {1});
  // No: nothing opens.
  scripted.dialogs().answerQuestion(false,
                                    QStringLiteral("Desea Enrolar el Usuario 00000012 seleccionado del Reloj  2"));
  press(*w, "Enrolar");
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  EXPECT_EQ(scripted.dialogs().shown().back().title, QStringLiteral("Confirme para Enrolar"));

  // Yes: the window opens over this one for the person, unconnected.
  scripted.dialogs().answerQuestion(true,
                                    QStringLiteral("Desea Enrolar el Usuario 00000012 seleccionado del Reloj  2"));
  bool seen = false;
  // Queued before the press because the enrolment window is modal: the press does not return until
  // that window closes, and this code runs inside its event loop.
  QTimer::singleShot(0, [&] {
    auto* e = qobject_cast<clocks::TRegistrarHuella*>(QApplication::activeModalWidget());
    // In a lambda a failed ASSERT leaves the lambda alone, not the test; the flag set after it is
    // what tells the test that the window was found.
    ASSERT_TRUE(e);
    seen = true;
    EXPECT_EQ(e->windowTitle(), QStringLiteral(" - Registrar Huella Digital "));
    EXPECT_EQ(e->nReloj, 2);
    // The number is the code without its leading zeros: "00000012" gives 12, while the text keeps
    // all eight digits.
    EXPECT_EQ(e->nusuario, 12);
    EXPECT_EQ(e->cUsuario, QStringLiteral("00000012"));
    EXPECT_EQ(e->cDni, QStringLiteral("40123456"));
    EXPECT_FALSE(e->lconectado);
    // Closing the window ends the modal loop and lets the press below return.
    e->close();
  });
  press(*w, "Enrolar");
  EXPECT_TRUE(seen);
}

// Each parameterised test above runs once for each of the four kinds, under names such as
// Kinds/FingerprintKinds.<test>/TextIdsOverUsb.
INSTANTIATE_TEST_SUITE_P(Kinds, FingerprintKinds, ::testing::ValuesIn(kKinds), kindName);

} // namespace

/*
 * Drives the card registration window, tRegistrousuarios, against a personal.dbf in a work
 * directory and an emulated clock. A test first writes its persons, because the window loads its
 * list while it is being constructed; the emulator has to run before the window connects to it.
 * Message boxes are queued in scripted.dialogs() ahead of the action that raises them. Results are
 * then compared across the grid, the RFNUMERO field of the file and the emulator's users, which
 * agree after a plain save and differ on purpose when the clock refuses or a card is a duplicate.
 */
#include "clocks/windows/tregistrousuarios.h"

#include "clocks/cards.h"
#include "clocks/connsettings.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/clock_env.h"
#include "support/clock_window_test.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/tedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using clocks::tRegistrousuarios;
using clocktest::address;
using clocktest::Kind;
using clocktest::kindName;

namespace {

// The number is the slot the test connects through, counted from 1. Slot 1 is reached over the
// network and slot 2 over USB, so kind and slot have to stay paired as here.
const Kind kKinds[] = {{true, 1, "TextIdsOverTheNetwork"}, {false, 2, "NumberIdsOverUsb"}};

// Text as it goes into the file, so leading zeros and blanks in a card survive for the tests that
// need them. Leaving out the last two values gives an active, undeleted person.
struct Person {
  const char* code;
  const char* dni;
  const char* card;
  const char* activo = "S";
  bool deleted = false;
};

// Fixture for the whole window. It adds the personnel records and the readers of file and clock to
// the base class, which supplies the work directory, the emulator pointer and the scripted
// dialogs.
class CardWindow : public clocktest::ClockWindowTest {
protected:
  void persons(const std::vector<Person>& list) {
    // Opened exclusively, so call this before anything else has the table open.
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    for (const auto& person : list) {
      p.append();
      p.setText("CODPERSON", person.code);
      p.setText("DNIPERSON", person.dni);
      // Name and badge number are derived from the code, 00000012 giving "PERSONA 00000012" and
      // "F00000012", so a row mixed from two persons shows up in a comparison.
      p.setText("NOMPERSON", std::string("PERSONA ") + person.code);
      p.setText("FOTOCHECK", std::string("F") + person.code);
      p.setText("RFNUMERO", person.card);
      p.setText("GPEMPRESA", "00001");
      p.setText("GPGRUPO", "00003");
      p.setText("ACTIVO", person.activo);
      if (person.deleted) p.deleteRecord();
    }
  }

  // Active, inactive and deleted persons; 7 holds card 45678.
  void standardFile() {
    // Written out of code order on purpose. The grid sorts by code and drops the deleted 14, so
    // the row numbers used by the tests are 0 for person 7, 1 for 12, 2 for 13 and 3 for 20.
    persons({{"00000012", "40123456", ""},
             {"00000007", "07000007", "45678"},
             {"00000013", "40999999", "100000", "N"},
             {"00000014", "41111111", "777777", "S", true},
             {"00000020", "20202020", "1234567"}});
  }

  // Replaces the emulator held by the fixture with a new one whose memory starts with the given
  // users, or empty. Tests that never call this have no clock to connect to.
  void startClock(bool tft, const std::vector<clockemu::User>& users = {}) {
    clockemu::Emulator::Options o = clockOptions(tft);
    o.state.users = users;
    emu = std::make_unique<clockemu::Emulator>(o);
  }

  // The constructor reads personal.dbf, so the records must be there already, and any box the load
  // raises must be queued before this call.
  std::unique_ptr<tRegistrousuarios> open() {
    auto w = std::make_unique<tRegistrousuarios>();
    w->setClockTimeouts(3000, 3000);
    return w;
  }

  // Finds the header button by its caption, so the text has to be given as the window has it,
  // including the trailing blank of "Parar Lector ".
  static void press(tRegistrousuarios& w, const char* caption) {
    testsupport::press(w.oHeader1, QString::fromUtf8(caption));
  }

  // Picks the slot's radio button, whose index is one less than the slot, and connects.
  // ASSERT_TRUE returns from this helper only, so after a failure the calling test goes on and
  // reports more.
  void connect(tRegistrousuarios& w, int slot) {
    w.oReloj[static_cast<std::size_t>(slot - 1)]->setChecked(true);
    press(w, "Activar Lector");
    ASSERT_TRUE(w.lconectado);
  }

  // Makes the row current as a user's click would, which refills the edit fields from the grid.
  // Text typed but not saved is lost when the row changes.
  static void choose(tRegistrousuarios& w, int gridRow) {
    w.aPersonal->selectionModel()->setCurrentIndex(w.aPersonal->model()->index(gridRow, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // A click on the box itself, where a person aims.
  static void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

  // Zero-based row of the grid, or -1 when no row is current.
  static int current(const tRegistrousuarios& w) { return w.aPersonal->currentIndex().row(); }

  // The grid's rows as shown, each its cells joined by "|".
  static QStringList shown(const tRegistrousuarios& w) {
    // Reads through the model, so the expected strings cover the order of the rows and the content
    // of all columns at once.
    QStringList out;
    const auto* m = w.aPersonal->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
      out << cells.join(QLatin1Char('|'));
    }
    return out;
  }

  // RFNUMERO by code, deleted records too.
  std::map<std::string, std::string> storedCards() const {
    // Deleted records are normally skipped. The guard lifts that for this read, so a test
    // comparing before and after would also notice a change to deleted person 14.
    const testsupport::HideDeleted every{false};
    std::map<std::string, std::string> out;
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::shared());
    for (p.goTop(); !p.eof(); p.skip()) out[p.trimmedText("CODPERSON")] = p.trimmedText("RFNUMERO");
    return out;
  }

  // Keyed by the clock's own id, which is the person's code without leading zeros: 00000012 is
  // "12". The map is a copy and does not follow later changes on the clock.
  std::map<QString, clockemu::User> clockUsers() const {
    std::map<QString, clockemu::User> out;
    for (const auto& u : emu->state().users) out[u.id] = u;
    return out;
  }

  // The card the clock holds for a user; -1 when it has no such user.
  std::int64_t clockCard(const char* id) const {
    // A user without a card gives 0, so the caller can tell "written without a card" from "never
    // written".
    const auto users = clockUsers();
    const auto u = users.find(QString::fromLatin1(id));
    return u == users.end() ? -1 : u->second.card;
  }
};

// Checks the state right after construction, without show(): captions, the sorted list and the
// fields of the first person.
TEST_F(CardWindow, TheLoadListsEveryPersonBeforeTheWindowShows) {
  standardFile();
  auto w = open();
  EXPECT_TRUE(w->loaded());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Registrousuarios"));
  QStringList captions;
  for (int i = 0; i < w->oHeader1->count(); ++i) captions << w->oHeader1->caption(i);
  EXPECT_EQ(captions, (QStringList{"Activar Lector", "Parar Lector ", "Transferir", "Leer Reloj", "Finalizar"}));
  EXPECT_EQ(w->oEquipo->title(), QStringLiteral("Equipo a Utilizar"));
  // From the fifth slot down to the first, the first chosen.
  QStringList order;
  // Walks the layout rather than oReloj, because the order on screen is the reverse of the array:
  // oReloj[0] is "Reloj 1", which comes last.
  for (int i = 0; i < w->oEquipo->layout()->count(); ++i)
    order << qobject_cast<QRadioButton*>(w->oEquipo->layout()->itemAt(i)->widget())->text();
  EXPECT_EQ(order, (QStringList{"Reloj 5", "Reloj 4", "Reloj 3", "Reloj 2", "Reloj 1"}));
  EXPECT_TRUE(w->oReloj[0]->isChecked());
  EXPECT_TRUE(w->oLabel1->isHidden());
  EXPECT_EQ(w->oAvance->text(), QStringLiteral("Avance del Proceso "));
  EXPECT_EQ(w->oMedidor->value(), 0);
  // Later tests address these columns by index from 0: 4 is the card stored in the file, 8 the id
  // found on the clock and 9 the card the clock holds. The last two are empty until the clock has
  // been read or written.
  EXPECT_EQ(w->aPersonal->headings(), (QStringList{"Cod.", "Nombre", "DNI", "Tarjeta", "Rfi/Tarj.", "Emp.", "Grupo",
                                                   "Est.", "Cod/Eq.", "Rfi/Eq."}));
  const auto labels = w->oStatusBar1->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), QStringLiteral("Registrar Tarjetas en Relojes "));
  EXPECT_EQ(w->oButton1->text(), QStringLiteral("Grabar"));
  EXPECT_EQ(w->oEdicion->title(), QStringLiteral("Edicion"));
  EXPECT_EQ(w->oFiltrado->text(), QStringLiteral("Filtrado Especial"));

  // In code order, inactive as "xx", the deleted person left out.
  EXPECT_EQ(shown(*w), (QStringList{"00000007|PERSONA 00000007|07000007|F00000007|45678|00001|00003|Ok||",
                                    "00000012|PERSONA 00000012|40123456|F00000012||00001|00003|Ok||",
                                    "00000013|PERSONA 00000013|40999999|F00000013|100000|00001|00003|xx||",
                                    "00000020|PERSONA 00000020|20202020|F00000020|1234567|00001|00003|Ok||"}));
  EXPECT_TRUE(dbf::hideDeleted()); // and it stays on
  // The first person is shown; a change of row shows the next.
  EXPECT_EQ(current(*w), 0);
  EXPECT_EQ(w->oCodigo->text(), QStringLiteral("00000007"));
  EXPECT_EQ(w->oNombre->text(), QStringLiteral("PERSONA 00000007"));
  EXPECT_EQ(w->oDni->text(), QStringLiteral("07000007"));
  EXPECT_EQ(w->oNumero->text(), QStringLiteral("F00000007"));
  EXPECT_EQ(w->oRficard->text(), QStringLiteral("45678"));
  EXPECT_TRUE(w->oActivo->isChecked());
  // Row 2 is the inactive person 13, so this also shows that "Activo" is cleared from the row and
  // not left over from the person before.
  choose(*w, 2);
  EXPECT_EQ(w->oCodigo->text(), QStringLiteral("00000013"));
  EXPECT_EQ(w->oRficard->text(), QStringLiteral("100000"));
  EXPECT_FALSE(w->oActivo->isChecked());
}

// Tests the check boxes that open a field, the save button or the filter row, then what the opened
// fields accept.
TEST_F(CardWindow, TheEditionBoxesLockAndUnlockTheirFields) {
  standardFile();
  auto w = open();
  // The window has to be on screen here, since isVisible() is false for any child of a window that
  // was never shown.
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_TRUE(w->oCodigo->isReadOnly());
  // Each entry pairs a box with a way to ask whether the thing it governs is open, and with the
  // state both should have at the start.
  const struct {
    QCheckBox* box;
    std::function<bool()> open;
    bool openAtFirst;
  } cases[] = {
      {w->oEdNombres, [&] { return !w->oNombre->isReadOnly(); }, false},
      {w->oEdDni, [&] { return !w->oDni->isReadOnly(); }, false},
      {w->oEdNumero, [&] { return !w->oNumero->isReadOnly(); }, false},
      {w->oEdRficard, [&] { return !w->oRficard->isReadOnly(); }, true},
      {w->oEdGrabar, [&] { return w->oButton1->isVisible(); }, true},
      {w->oFiltrado, [&] { return w->aPersonal->filterRowVisible(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box->text().toStdString());
    EXPECT_EQ(c.box->isChecked(), c.openAtFirst);
    EXPECT_EQ(c.open(), c.openAtFirst);
    // Two ticks bring every box back to its first state, so the entries do not affect each other
    // and the typing below starts from known locks.
    tick(c.box);
    EXPECT_EQ(c.open(), !c.openAtFirst);
    tick(c.box);
    EXPECT_EQ(c.open(), c.openAtFirst);
  }
  // The name takes capitals; the DNI and the card take digits only.
  tick(w->oEdNombres);
  tick(w->oEdDni);
  w->oNombre->clear();
  QTest::keyClicks(w->oNombre, "ana");
  EXPECT_EQ(w->oNombre->text(), QStringLiteral("ANA"));
  w->oDni->clear();
  // The letter is dropped and typing stops at eight digits: 12a345678999 leaves 12345678.
  QTest::keyClicks(w->oDni, "12a345678999");
  EXPECT_EQ(w->oDni->text(), QStringLiteral("12345678"));
  w->oRficard->clear();
  // Eighteen digits are typed around the letter and the first fourteen stay, which is the longest
  // card the window takes.
  QTest::keyClicks(w->oRficard, "98x7654321098765432");
  EXPECT_EQ(w->oRficard->text(), QStringLiteral("98765432109876"));
}

// No persons are written, so the load itself raises the warning; it is queued before open() for
// that reason. openModal() must come back at once with Rejected instead of waiting for a user.
TEST_F(CardWindow, WithNobodyOnFileTheWindowSaysSoAndIsNeverShown) {
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("No es posible Trabajar "),
                                   QStringLiteral("NO HAY DATOS "));
  auto w = open();
  EXPECT_FALSE(w->loaded());
  EXPECT_EQ(w->openModal(), QDialog::Rejected);
  EXPECT_FALSE(w->isVisible());
}

// No emulator is started, so the connection attempts fail as well. File and current row must be
// unchanged after all of them.
TEST_F(CardWindow, WithoutAConnectionNothingIsSentOrStored) {
  standardFile();
  const auto before = storedCards();
  auto w = open();
  // A card that could be saved is put in the field, so an unchanged file proves that the missing
  // connection stopped "Grabar", not an empty field.
  w->oRficard->setText(QStringLiteral("5555555"));
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("No se puede Registrar "),
                                   QStringLiteral("Debe Conectar Equipo"));
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("No se puede Registrar "),
                                   QStringLiteral("Debe Conectar Equipo"));
  press(*w, "Leer Reloj");
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("No se puede Transferir "),
                                   QStringLiteral("Dispositivo Desconectado "));
  press(*w, "Transferir");
  press(*w, "Parar Lector "); // nothing to stop
  // A clock that does not answer: a warning over the network, a notice
  // over USB.
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Fallo de Conexion "),
                                   QStringLiteral("Aviso "));
  press(*w, "Activar Lector");
  // Slot 2 is the USB clock, and the expected box changes from Warning to Information with it.
  w->oReloj[1]->setChecked(true);
  scripted.dialogs().expectMessage(platform::MessageKind::Information, QStringLiteral("Fallo de Conexion "),
                                   QStringLiteral("Aviso "));
  press(*w, "Activar Lector");
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(w->oLabel1->isHidden());
  EXPECT_EQ(storedCards(), before);
  EXPECT_EQ(current(*w), 0);
}

// Every TEST_P below runs once per entry of kKinds. Where the two kinds differ in call names or
// sequence, the test chooses the expectation by k.tft.
class CardKinds : public CardWindow, public ::testing::WithParamInterface<Kind> {};

TEST_P(CardKinds, ACardReadFillsTheCardFieldOfThePersonShownAndNothingElse) {
  const Kind k = GetParam();
  standardFile();
  startClock(k.tft);
  const auto before = storedCards();
  auto w = open();
  connect(*w, k.slot);
  EXPECT_EQ(w->nreloj, k.slot);
  EXPECT_FALSE(w->oLabel1->isHidden());
  EXPECT_EQ(w->oLabel1->text(), QStringLiteral("Equipo %1 :  Conectado ............ ").arg(k.slot));
  EXPECT_TRUE(calls().contains(QStringLiteral("REGEVENT")));

  // Ten digits above what 32 bits hold arrive whole.
  choose(*w, 1);
  // Cut to 32 bits this number would arrive as 1286608618. The read reaches the window through the
  // event loop, so the test waits for the text and does not compare at once.
  emu->cardRead(9876543210);
  EXPECT_TRUE(platform::runUntil([&] { return w->oRficard->text() == QLatin1String("9876543210"); }, 5000))
      << w->oRficard->text().toStdString();
  EXPECT_EQ(w->oCodigo->text(), QStringLiteral("00000012"));
  // This person's field already shows 1234567, so the read of 42 has to replace the text and not
  // add to it.
  choose(*w, 3);
  emu->cardRead(42);
  EXPECT_TRUE(platform::runUntil([&] { return w->oRficard->text() == QLatin1String("42"); }, 5000));
  // Only "Grabar" stores a card: the list and the file are as they were.
  EXPECT_EQ(storedCards(), before);
  EXPECT_EQ(w->aPersonal->row(1).value(4).toString(), QString());
  EXPECT_EQ(w->aPersonal->row(3).value(4).toString(), QStringLiteral("1234567"));
  // Coming back to the row refills the field from the grid, where this person has no card; the
  // 9876543210 read earlier was never saved.
  choose(*w, 1);
  EXPECT_EQ(w->oRficard->text(), QString());

  // A number the file cannot hold is refused and the field keeps its card.
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("mas de 14 digitos"),
                                   QStringLiteral("Aviso "));
  // Fifteen digits, one more than the file's field takes. Waiting for the queue of boxes to empty
  // is how the test knows the read was handled.
  emu->cardRead(123456789012345);
  EXPECT_TRUE(platform::runUntil([&] { return scripted.dialogs().pending() == 0; }, 5000));
  EXPECT_EQ(w->oRficard->text(), QString());

  // Once stopped, the reader no longer reaches the window.
  press(*w, "Parar Lector ");
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(w->oLabel1->isHidden());
  // Wait until the clock has no session left, so the next read cannot slip through a connection
  // that is still closing.
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  emu->cardRead(5555);
  // There is no event to wait for when nothing should happen, so the loop simply runs for 200 ms
  // to give a stray read time to arrive.
  QTest::qWait(200);
  EXPECT_EQ(w->oRficard->text(), QString());

  // "Finalizar" ends the session and the window.
  connect(*w, k.slot);
  // Forgets the calls made while connecting, so that the final list shows the disconnect and
  // nothing else.
  emu->clearCalls();
  press(*w, "Finalizar");
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(platform::runUntil([&] { return emu->sessions().empty(); }, 5000));
  EXPECT_EQ(calls(), (QStringList{"DISCONNECT"}));
}

// Saves for one person several times, following the card through the file, the grid and the clock,
// and checks the exact calls made on the way.
TEST_P(CardKinds, GrabarStoresANewCardAndKeepsADuplicateWithItsHolder) {
  const Kind k = GetParam();
  standardFile();
  startClock(k.tft);
  auto w = open();
  connect(*w, k.slot);
  const QString setUser = k.tft ? QStringLiteral("SSR_SETUSERINFO") : QStringLiteral("SETUSERINFO");
  // The clock with text ids records two names for enabling a user, the other only one.
  const QStringList enable =
      k.tft ? QStringList{"SSR_ENABLEUSER", "ENABLEUSER"} : QStringList{QStringLiteral("ENABLEUSER")};
  // Person 12 (row 1) types cards one after the other; person 7 holds 45678.
  const struct {
    const char* typed;
    bool duplicate;
    const char* record; // RFNUMERO of 12 afterwards
    std::int64_t onClock;
    const char* column10;
  } cases[] = {
      {"456", false, "456", 456, "456"},             // the beginning of 45678 is another card
      {"456789", false, "456789", 456789, "456789"}, // and so is a longer one
      {"0045678", true, "456789", 456789, "456789"}, // 45678 with leading zeros
      {"45678", true, "456789", 456789, "456789"},
      {"", false, "", 456789, "456789"}, // never sent; the clock keeps its card
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Saving moves on to the next person, so row 1 has to be chosen again before each case.
    choose(*w, 1);
    w->oRficard->setText(QString::fromLatin1(c.typed));
    emu->clearCalls();
    if (c.duplicate)
      scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Tarjeta Duplicada "),
                                       QStringLiteral("Solo se registran Datos "));
    QTest::mouseClick(w->oButton1, Qt::LeftButton);
    EXPECT_EQ(scripted.dialogs().pending(), 0);
    // The clock's user list is read before any write. A card is staged by its own call ahead of
    // the user write that carries it; for a duplicate or an empty field that call is left out,
    // while the user is still written and enabled.
    QStringList expected{"ISTFTMACHINE", "READALLUSERID"};
    if (!c.duplicate && *c.typed) expected << QStringLiteral("SETSTRCARDNUMBER");
    expected << setUser << enable;
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(storedCards().at("00000012"), c.record);
    EXPECT_EQ(storedCards().at("00000007"), "45678");
    const auto users = clockUsers();
    ASSERT_EQ(users.count(QStringLiteral("12")), 1u);
    EXPECT_EQ(users.at(QStringLiteral("12")).card, c.onClock);
    // The clock gets the DNI as the user's name, not the name from the file.
    EXPECT_EQ(users.at(QStringLiteral("12")).name, QStringLiteral("40123456"));
    EXPECT_EQ(users.at(QStringLiteral("12")).privilege, 0);
    EXPECT_TRUE(users.at(QStringLiteral("12")).enabled);
    const widgets::GridRow& row = w->aPersonal->row(1);
    EXPECT_EQ(row.value(4).toString(), QString::fromLatin1(c.record));
    EXPECT_EQ(row.value(8).toString(), QStringLiteral("12"));
    EXPECT_EQ(row.value(9).toString(), QString::fromLatin1(c.column10));
    // The next person is shown.
    EXPECT_EQ(current(*w), 2);
    EXPECT_EQ(w->oCodigo->text(), QStringLiteral("00000013"));
  }
  // Five saves went to the same id, so they rewrote one user and did not add more.
  EXPECT_EQ(clockUsers().size(), 1u);

  // "Activo" cleared writes a disabled user; the last row stays chosen.
  choose(*w, 3);
  // The field still holds this person's own card, 1234567. It must not count as a duplicate of
  // itself, and it reaches the clock below.
  w->oActivo->setChecked(false);
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  EXPECT_FALSE(clockUsers().at(QStringLiteral("20")).enabled);
  EXPECT_EQ(clockCard("20"), 1234567);
  EXPECT_EQ(current(*w), 3);
  EXPECT_EQ(w->oCodigo->text(), QStringLiteral("00000020"));
  EXPECT_EQ(storedCards().at("00000020"), "1234567");
}

// The file is the record that counts: a refusal by the clock does not undo the stored card, but
// the clock columns of the grid stay empty because nothing was written there.
TEST_P(CardKinds, ARefusedCallStillStoresTheCardAndSaysTheClockDidNotTakeIt) {
  const Kind k = GetParam();
  standardFile();
  startClock(k.tft);
  auto w = open();
  connect(*w, k.slot);
  choose(*w, 1);
  w->oRficard->setText(QStringLiteral("3333333"));
  // Only the next call of that name fails; the second save further down goes through.
  emu->failCall(k.tft ? QStringLiteral("SSR_SETUSERINFO") : QStringLiteral("SETUSERINFO"));
  scripted.dialogs().expectInformation(QStringLiteral("el Reloj %1 no la recibio").arg(k.slot),
                                       QStringLiteral("Aviso "));
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  EXPECT_EQ(storedCards().at("00000012"), "3333333");
  EXPECT_EQ(w->aPersonal->row(1).value(4).toString(), QStringLiteral("3333333"));
  EXPECT_EQ(w->aPersonal->row(1).value(8).toString(), QString());
  EXPECT_EQ(w->aPersonal->row(1).value(9).toString(), QString());
  EXPECT_EQ(clockCard("12"), -1);
  EXPECT_TRUE(w->lconectado);
  // The card staged for the refused write went with it.
  choose(*w, 2);
  // Person 13 is saved with an empty field, so no new card is staged. If 3333333 were still
  // waiting on the clock, this write would give it to 13, and the result would not be 0.
  w->oRficard->clear();
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  EXPECT_EQ(clockCard("13"), 0);
}

// The file has to be available before the clock is contacted; otherwise the clock could hold a
// card that the file never got.
TEST_P(CardKinds, APersonnelFileHeldElsewhereStopsGrabarBeforeTheClockHearsOfIt) {
  const Kind k = GetParam();
  standardFile();
  startClock(k.tft);
  const auto before = storedCards();
  auto w = open();
  connect(*w, k.slot);
  choose(*w, 1);
  w->oRficard->setText(QStringLiteral("3333333"));
  emu->clearCalls();
  {
    // Holds the table only inside these braces. It must be released before storedCards() opens the
    // same file below.
    const testsupport::TableHeldElsewhere station(work / "personal.dbf");
    ASSERT_TRUE(station.held());
    scripted.dialogs().expectInformation(QStringLiteral("personal"), QStringLiteral("Aviso "));
    QTest::mouseClick(w->oButton1, Qt::LeftButton);
  }
  EXPECT_TRUE(calls().isEmpty()) << calls().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(clockUsers().empty());
  EXPECT_EQ(storedCards(), before);
  EXPECT_EQ(w->aPersonal->row(1).value(4).toString(), QString());
  // Unlike after a save, the row does not advance and the typed card stays, so the user can press
  // "Grabar" again.
  EXPECT_EQ(current(*w), 1);
  EXPECT_EQ(w->oRficard->text(), QStringLiteral("3333333"));
}

TEST_P(CardKinds, TransferSendsCardsAboveTheLimitAndNoCardGoesToTheNextPerson) {
  const Kind k = GetParam();
  // The values sit around the limit for sending: 100000 is not sent, 100001 is. Person 6 has a
  // blank and a leading zero in front, and is still sent as 100002.
  persons({{"00000001", "10000001", "1234567"},
           {"00000002", "10000002", ""},
           {"00000003", "10000003", "100000"},
           {"00000004", "10000004", "100001"},
           {"00000005", "10000005", "", "N"},
           {"00000006", "10000006", " 0100002"}});
  // Person 2 has a card on the clock already.
  startClock(k.tft, {{"2", "10000002", "", 0, true, 555}});
  auto w = open();
  connect(*w, k.slot);
  const auto rowsBefore = shown(*w);
  const auto before = storedCards();
  std::vector<int> bar;
  QObject::connect(w->oMedidor, &QProgressBar::valueChanged, w->oMedidor, [&](int v) { bar.push_back(v); });
  emu->clearCalls();
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                   QStringLiteral("Aviso "));
  press(*w, "Transferir");
  const QString setUser = k.tft ? QStringLiteral("SSR_SETUSERINFO") : QStringLiteral("SETUSERINFO");
  // The list is read once for the whole run. Then persons 1, 4 and 6 get a card call before their
  // user write, while 2, 3 and 5 get the write alone. No separate enable calls follow, unlike with
  // "Grabar".
  EXPECT_EQ(calls(), (QStringList{"ISTFTMACHINE", "READALLUSERID", "SETSTRCARDNUMBER", setUser, setUser, setUser,
                                  "SETSTRCARDNUMBER", setUser, setUser, "SETSTRCARDNUMBER", setUser}));
  EXPECT_EQ(clockCard("1"), 1234567);
  EXPECT_EQ(clockCard("2"), 555); // its own card, never the one before it
  // Stored card 100000 is not above the limit, so person 3 is created on the clock without a card.
  EXPECT_EQ(clockCard("3"), 0);
  EXPECT_EQ(clockCard("4"), 100001);
  EXPECT_EQ(clockCard("5"), 0);
  EXPECT_EQ(clockCard("6"), 100002);
  const auto users = clockUsers();
  EXPECT_FALSE(users.at(QStringLiteral("5")).enabled); // "xx"
  EXPECT_TRUE(users.at(QStringLiteral("4")).enabled);
  EXPECT_EQ(users.at(QStringLiteral("4")).name, QStringLiteral("10000004"));
  // Nothing is stored and the rows stay as they were.
  EXPECT_EQ(storedCards(), before);
  EXPECT_EQ(shown(*w), rowsBefore);
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.back(), 100);
  // The bar may skip values but must never move backwards.
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
  EXPECT_EQ(w->oMensaje->text(),
            QStringLiteral("Personas enviadas: 6   Con rechazo del reloj: 0   Sin numero de reloj: 0"));

  // A refused write is counted and the success text is not shown.
  emu->failCall(setUser, 1);
  // Counting the boxes shows that the run raised exactly one, the summary, and no success message
  // besides it.
  const std::size_t boxes = scripted.dialogs().shown().size();
  scripted.dialogs().expectInformation(QStringLiteral("Personas enviadas: 5   Con rechazo del reloj: 1"),
                                       QStringLiteral("Aviso "));
  press(*w, "Transferir");
  ASSERT_EQ(scripted.dialogs().shown().size(), boxes + 1);
  EXPECT_NE(scripted.dialogs().shown().back().text, QStringLiteral("Proceso Finalizado "));
  // The card staged for the refused first person did not reach the second.
  EXPECT_EQ(clockCard("2"), 555);
}

// A user write carries privilege and password too, so the window has to send back what the clock
// already has or an administrator would lose both.
TEST_P(CardKinds, ClockAdministratorsKeepTheirPrivilegeAndPasswordAndNewUsersComePlain) {
  const Kind k = GetParam();
  standardFile();
  // 12 and 7 administer the clock; 13 and 20 are not on it yet.
  startClock(k.tft, {{"12", "40123456", "4321", 3, true, 0}, {"7", "07000007", "77", 14, true, 45678}});
  auto w = open();
  connect(*w, k.slot);
  // Gives "privilege/password", as in "3/4321". A new user without either reads "0/", and a
  // missing one "none".
  const auto rank = [&](const char* id) {
    const auto users = clockUsers();
    const auto u = users.find(QString::fromLatin1(id));
    return u == users.end() ? QStringLiteral("none")
                            : QStringLiteral("%1/%2").arg(u->second.privilege).arg(u->second.password);
  };
  const auto grabar = [&] {
    choose(*w, 1); // 12
    w->oRficard->setText(QStringLiteral("3333333"));
    QTest::mouseClick(w->oButton1, Qt::LeftButton);
  };
  const auto transferir = [&] {
    scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Proceso Finalizado "),
                                     QStringLiteral("Aviso "));
    press(*w, "Transferir");
  };
  // "Grabar" writes person 12 alone, so 13 is still "none" after it; "Transferir" then writes the
  // whole list and creates 13 as a plain user. The card of 12 survives the second step because the
  // first stored it in the file.
  const struct {
    const char* name;
    std::function<void()> act;
    const char* seven; // what 7 is afterwards
    const char* thirteen;
  } cases[] = {{"Grabar", grabar, "14/77", "none"}, {"Transferir", transferir, "14/77", "0/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(scripted.dialogs().pending(), 0);
    EXPECT_EQ(rank("12"), QStringLiteral("3/4321"));
    EXPECT_EQ(rank("7"), QString::fromLatin1(c.seven));
    EXPECT_EQ(rank("13"), QString::fromLatin1(c.thirteen));
    EXPECT_EQ(clockCard("12"), 3333333);
  }

  // Without the clock's list nobody is written; "Grabar" still stores the
  // card with the person and says the clock did not take it.
  emu->deleteUser(QStringLiteral("12"));
  emu->addUser({"12", "40123456", "4321", 3, true, 0});
  emu->failCall(QStringLiteral("READALLUSERID"));
  scripted.dialogs().expectInformation(QStringLiteral("no se pudo leer la lista de Usuarios"),
                                       QStringLiteral("Aviso "));
  choose(*w, 1);
  w->oRficard->setText(QStringLiteral("4444444"));
  emu->clearCalls();
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  EXPECT_EQ(storedCards().at("00000012"), "4444444");
  // The calls end with the failed list. With the privileges unknown, a write could take them from
  // an administrator.
  EXPECT_EQ(calls(), (QStringList{"ISTFTMACHINE", "READALLUSERID"}));
  emu->failCall(QStringLiteral("READALLUSERID"));
  scripted.dialogs().expectInformation(QStringLiteral("no se envio a nadie"), QStringLiteral("Aviso "));
  press(*w, "Transferir");
  EXPECT_EQ(rank("12"), QStringLiteral("3/4321"));
  EXPECT_EQ(clockCard("12"), 0);
  EXPECT_EQ(clockUsers().size(), 4u); // 12, 7, 13 and 20 as before
}

// Reads the clock into the last two columns of the grid, matching users to persons by id.
TEST_P(CardKinds, ReadingTheClockFillsWhatItHoldsForEachPerson) {
  const Kind k = GetParam();
  standardFile();
  // User 12 has no card, 20 has one too large for 32 bits and differs from the file's, and 99
  // matches no person.
  std::vector<clockemu::User> users = {{"7", "07000007", "", 0, true, 45678},
                                       {"12", "40123456", "", 0, true, 0},
                                       {"20", "20202020", "", 0, false, 9876543210},
                                       {"99", "99999999", "", 0, true, 1}};
  // Reading only the leading digits of "13A" would give 13 and fill that person's row, which must
  // stay empty.
  if (k.tft) users.push_back({"13A", "40999999", "", 0, true, 5}); // names nobody
  startClock(k.tft, users);
  auto w = open();
  connect(*w, k.slot);
  emu->clearCalls();
  press(*w, "Leer Reloj"); // no message at the end
  // A user without a card shows the id and an empty last column, not 0. Person 20 stays "Ok"
  // although disabled on the clock, since that column comes from the file.
  EXPECT_EQ(shown(*w), (QStringList{"00000007|PERSONA 00000007|07000007|F00000007|45678|00001|00003|Ok|7|45678",
                                    "00000012|PERSONA 00000012|40123456|F00000012||00001|00003|Ok|12|",
                                    "00000013|PERSONA 00000013|40999999|F00000013|100000|00001|00003|xx||",
                                    "00000020|PERSONA 00000020|20202020|F00000020|1234567|00001|00003|Ok|20|"
                                    "9876543210"}));
  const QStringList names = calls();
  if (k.tft) {
    // One transfer; the cards come with it.
    EXPECT_EQ(names, (QStringList{"ISTFTMACHINE", "READALLUSERID"}));
  } else {
    EXPECT_EQ(names.count(QStringLiteral("GETUSERINFO")), 4);
    // Three card reads match the three persons found on the clock: 7, 12 and 20.
    EXPECT_EQ(names.count(QStringLiteral("CARDNUMBER")), 3);
  }
  EXPECT_EQ(w->oMedidor->value(), 100);
  // The totals count persons of the list, not users of the clock: 13 is the one without a user,
  // and 99 is in neither number.
  EXPECT_EQ(w->oMensaje->text(), QStringLiteral("Reloj %1: con usuario 3   sin usuario 1").arg(k.slot));

  // A user gone from the clock is read as gone.
  emu->deleteUser(QStringLiteral("12"));
  press(*w, "Leer Reloj");
  EXPECT_EQ(w->aPersonal->row(1).value(8).toString(), QString());

  // A link lost on the way is told, and what was known stays.
  emu->dropAtCall(k.tft ? QStringLiteral("READALLUSERID") : QStringLiteral("GETUSERINFO"));
  scripted.dialogs().expectInformation(QStringLiteral("Se perdio la conexion con el Reloj %1").arg(k.slot),
                                       QStringLiteral("Aviso "));
  press(*w, "Leer Reloj");
  EXPECT_FALSE(w->lconectado);
  EXPECT_TRUE(w->oLabel1->isHidden());
  // Row 0 keeps the card from the first reading. Only a completed reading may show a user as gone,
  // as it did for 12 above.
  EXPECT_EQ(w->aPersonal->row(0).value(9).toString(), QStringLiteral("45678"));
}

// A further entry in kKinds would run all the CardKinds tests again, under the name that kindName
// gives it.
INSTANTIATE_TEST_SUITE_P(Kinds, CardKinds, ::testing::ValuesIn(kKinds), kindName);

} // namespace

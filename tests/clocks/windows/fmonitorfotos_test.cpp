/*
 * Drives the photo monitor window with simulated clicks against real tables and folders in a
 * temporary place, and with scripted dialogs. Photos travel from a camera folder into monitor and
 * get a row each in the register monitorf.dbf; the list button reads the register back for a date
 * range and joins the persons; choosing a row shows the captured photo beside the person's; and
 * Separar copies it into revisor. Dialog answers have to be queued before the click that needs
 * them. Helpers write the tables directly, so listing can be tested without loading.
 */
#include "clocks/windows/fmonitorfotos.h"

#include "datastore/datesettings.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using clocks::fmonitorfotos;

namespace {

const QString kReviewTitle = QStringLiteral("Archivo de fotografia para Revision Copiado");

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A row of the register as stored.
struct Registered {
  std::string date, time, code, file;
  bool operator==(const Registered&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the row on a failure instead of
// its raw bytes.
void PrintTo(const Registered& r, std::ostream* os) {
  *os << "{" << r.date << " " << r.time << " " << r.code << " " << r.file << "}";
}

// Each test gets its own folder, tables and three persons. The register and the punches start
// empty, and no window is open until a test asks for one.
class PhotoMonitorWindow : public testsupport::ScriptedTest {
protected:
  // Comes first because the paths below are computed from it during construction.
  testsupport::WorkFolder folder;
  fs::path work = folder.path();
  fs::path camera = folder.root() / "camara";
  fs::path monitor = work / "monitor";
  fs::path imagen = work / "imagen";
  testsupport::HideDeleted deletedShown{false};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    fs::create_directories(camera);
    fs::create_directories(imagen);
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    // The second DNI has nine characters, which catches any cut to eight; the third person has
    // path separators and a colon in name and DNI, which must not reach a file name.
    const struct {
      const char* code;
      const char* name;
      const char* dni;
    } persons[] = {{"00000012", "EMPLEADO UNO", "40123456"},
                   {"00000007", "PERSONA NUEVE", "123456789"},
                   {"00000013", "../../SALIDA/X", "13:13"}};
    for (const auto& person : persons) {
      p.append();
      p.setText("CODPERSON", person.code);
      p.setText("NOMPERSON", person.name);
      p.setText("DNIPERSON", person.dni);
    }
  }

  // A tiny JPEG of one colour; the colour tells fixtures apart.
  static void photo(const fs::path& file, const QColor& colour) {
    QImage image(12, 16, QImage::Format_RGB32);
    image.fill(colour);
    // ASSERT needs a function returning void, and leaves only this helper, not the calling test.
    ASSERT_TRUE(image.save(qs(file), "JPG")) << file;
  }

  std::unique_ptr<fmonitorfotos> open() {
    auto w = std::make_unique<fmonitorfotos>();
    w->show();
    return w;
  }

  // A load from the folder, which ends in an "Aviso " holding `warning`
  // when one is given.
  void load(fmonitorfotos& w, const fs::path& from, const QString& warning = {}) {
    // Queued before the press, since the whole load, dialogs included, runs inside that click. An
    // empty folder stands for a cancelled dialog.
    scripted.dialogs().answerFolder(qs(from));
    if (!warning.isEmpty())
      scripted.dialogs().expectMessage(platform::MessageKind::Warning, warning, QStringLiteral("Aviso "));
    testsupport::press(w.oHeader1, QStringLiteral("Cargar Fotos"));
  }

  // A check box answers only on its box and text, so the click goes six pixels from the left edge
  // rather than to the middle of the widget.
  static void toggle(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

  std::vector<Registered> registered() const {
    dbf::Table t = dbf::Table::open(work / "monitorf.dbf", dbf::shared());
    std::vector<Registered> rows;
    // No order is chosen, so rows come in the order they were appended, which the test that loads
    // twice relies on.
    for (t.goTop(); !t.eof(); t.skip())
      rows.push_back(
          {t.date("FECHA").dtos(), t.trimmedText("HORA"), t.trimmedText("CODPERSONA"), t.trimmedText("ARCHIVO")});
    return rows;
  }

  // The date must be a real yyyymmdd, as the optional is dereferenced unchecked. The file name
  // goes in as given, even one that leads out of monitor.
  void registerPhoto(const char* date, const char* time, const char* code, const std::string& file,
                     bool deleted = false) {
    dbf::Table t = dbf::Table::open(work / "monitorf.dbf", dbf::exclusive());
    t.append();
    t.setDate("FECHA", *dbf::Date::fromDtos(date));
    t.setText("HORA", time);
    t.setText("CODPERSONA", code);
    t.setText("ARCHIVO", file);
    // Done after the fields are written: the record keeps its values and is only flagged.
    if (deleted) t.deleteRecord();
  }

  void punch(const char* code, const char* date, const char* time) {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", code);
    t.setDate("FECHA", *dbf::Date::fromDtos(date));
    t.setText("HORA", time);
    t.setText("ACCESO", "X");
  }

  static void clickRow(widgets::ArrayGrid* grid, int row) {
    // visualRect is empty for a row scrolled out of view, and a click there would hit nothing.
    // Mouse events of an item view go to its viewport.
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    ASSERT_TRUE(cell.isValid()) << "row " << row << " is not in view";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }

  // The grid's rows as it shows them: code, name, DNI, date, time.
  static std::vector<std::vector<QString>> shownRows(const widgets::ArrayGrid* grid) {
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
      // Read from the model, so the hidden sixth column with the file name comes too.
      std::vector<QString> row;
      for (int c = 0; c < grid->model()->columnCount(); ++c)
        row.push_back(grid->model()->index(r, c).data().toString());
      rows.push_back(std::move(row));
    }
    return rows;
  }
};

TEST_F(PhotoMonitorWindow, StartsWithItsRangeOnTheClocksFirstDayAndTheRegisteredList) {
  auto w = open();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Monitoreo de fotos de ingreso registradas"));
  // Both ends start on the same day, so a list made without touching the pickers covers 26 October
  // 2011 only.
  EXPECT_EQ(w->oFechai->date(), QDate(2011, 10, 26));
  EXPECT_EQ(w->oFechaf->date(), QDate(2011, 10, 26));
  EXPECT_TRUE(w->oMonitor->isVisible());
  EXPECT_FALSE(w->oRevision->isVisible());
  EXPECT_EQ(w->oMonitor->headings(), (QStringList{"Codigo", "Nombre", "Dni", "Fecha ", "Hora", "Archivo"}));
  EXPECT_TRUE(w->oMonitor->isColumnHidden(5));
  for (const char* caption : {"Cargar Fotos", "Separar", "Ver Separadas", "Salida"})
    EXPECT_GE(w->oHeader1->indexOf(QString::fromUtf8(caption)), 0) << caption;

  EXPECT_FALSE(w->oMonitor->filterRowVisible());
  toggle(w->oFiltro);
  EXPECT_TRUE(w->oMonitor->filterRowVisible());
  toggle(w->oFiltro);
  EXPECT_FALSE(w->oMonitor->filterRowVisible());

  testsupport::press(w->oHeader1, QStringLiteral("Salida"));
  EXPECT_FALSE(w->isVisible());
}

TEST_F(PhotoMonitorWindow, CargarFotosCopiesAndRegistersThePhotosWhoseNamesAreReal) {
  photo(camera / "20111026115835-12.jpg", Qt::red);
  photo(camera / "20111027080015-7.JPG", Qt::blue);
  // This one and the nine-digit user below are refused by name and counted as omitted; leeme.txt
  // is no photo and is not counted at all.
  photo(camera / "20100101080000-5.jpg", Qt::green);
  photo(camera / "20111026115835-123456789.jpg", Qt::green);
  std::ofstream(camera / "leeme.txt") << "no es una foto";
  // These settings are shared by the whole process. Resetting them first shows that opening the
  // window or loading sets day first, century and epoch 1980.
  datastore::dateSettings() = {};
  auto w = open();
  load(*w, camera);

  EXPECT_THAT(registered(),
              ::testing::ElementsAre(Registered{"20111026", "11:58:35", "00000012", "20111026115835-12.jpg"},
                                     Registered{"20111027", "08:00:15", "00000007", "20111027080015-7.JPG"}));
  for (const char* name : {"20111026115835-12.jpg", "20111027080015-7.JPG"})
    EXPECT_EQ(contents(monitor / name), contents(camera / name)) << name;
  EXPECT_FALSE(fs::exists(monitor / "20100101080000-5.jpg"));
  EXPECT_FALSE(fs::exists(monitor / "20111026115835-123456789.jpg"));
  EXPECT_FALSE(fs::exists(monitor / "leeme.txt"));
  EXPECT_EQ(w->oMensaje->text(), QStringLiteral("Fotos registradas: 2   Omitidas por su nombre: 2   No copiadas: 0"));
  EXPECT_EQ(w->oProgressBar1->value(), 100);
  const auto& dates = datastore::dateSettings();
  EXPECT_TRUE(dates.dayFirst);
  EXPECT_TRUE(dates.century);
  EXPECT_EQ(dates.epoch, 1980);
  ASSERT_FALSE(scripted.dialogs().shown().empty());
  // The folder question was the last dialog, so no warning followed.
  EXPECT_EQ(scripted.dialogs().shown().back().kind, platform::ScriptedDialogs::Kind::BrowseFolder);
}

TEST_F(PhotoMonitorWindow, APhotoLoadedAgainIsRegisteredAgain) {
  photo(camera / "20111026115835-12.jpg", Qt::red);
  photo(camera / "20111026120000-7.jpg", Qt::blue);
  auto w = open();
  load(*w, camera);
  load(*w, camera);
  const Registered twelve{"20111026", "11:58:35", "00000012", "20111026115835-12.jpg"};
  const Registered seven{"20111026", "12:00:00", "00000007", "20111026120000-7.jpg"};
  // Loading appends without looking for earlier rows, two and two, while the copies replace the
  // files of the first load and stay two.
  EXPECT_THAT(registered(), ::testing::ElementsAre(twelve, seven, twelve, seven));
  EXPECT_EQ(std::distance(fs::directory_iterator(monitor), fs::directory_iterator()), 2);
  const auto& shown = scripted.dialogs().shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, qs(work)) << "the first dialog opens on the working folder";
  EXPECT_EQ(shown[1].text, qs(camera)) << "the next where the last load came from";
}

TEST_F(PhotoMonitorWindow, CancellingTheFolderDialogLoadsNothing) {
  // Put where the first dialog opens: a cancel mistaken for the working folder would load this
  // photo.
  photo(work / "20111026115835-12.jpg", Qt::red);
  auto w = open();
  load(*w, fs::path());
  EXPECT_TRUE(registered().empty());
  EXPECT_TRUE(fs::is_directory(monitor));
  EXPECT_TRUE(fs::is_empty(monitor));
  EXPECT_EQ(w->oMensaje->text(), QStringLiteral("Carga de fotos cancelada"));
}

TEST_F(PhotoMonitorWindow, LoadingFromMonitorItselfLeavesItsPhotosWhole) {
  // Source and target are the same file here, so a copy that truncates its target first would
  // destroy the photo.
  fs::create_directories(monitor);
  photo(monitor / "20111026115835-12.jpg", Qt::red);
  const std::string before = contents(monitor / "20111026115835-12.jpg");
  ASSERT_FALSE(before.empty());
  auto w = open();
  load(*w, monitor);
  EXPECT_EQ(contents(monitor / "20111026115835-12.jpg"), before);
  EXPECT_THAT(registered(),
              ::testing::ElementsAre(Registered{"20111026", "11:58:35", "00000012", "20111026115835-12.jpg"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(monitor), fs::directory_iterator()), 1);
}

TEST_F(PhotoMonitorWindow, APhotoWhoseCopyFailsIsNotRegistered) {
  photo(camera / "20111026115835-12.jpg", Qt::red);
  photo(camera / "20111026120000-7.jpg", Qt::blue);
  // Something else already holds the first photo's name in "monitor".
  fs::create_directories(monitor / "20111026115835-12.jpg");
  auto w = open();
  // One failure does not stop the load: the second photo is copied and registered, and the warning
  // gives the number that failed.
  load(*w, camera, QStringLiteral("No se pudieron copiar 1 fotos"));
  EXPECT_THAT(registered(),
              ::testing::ElementsAre(Registered{"20111026", "12:00:00", "00000007", "20111026120000-7.jpg"}));
  EXPECT_TRUE(fs::is_directory(monitor / "20111026115835-12.jpg"));
  EXPECT_EQ(w->oMensaje->text(), QStringLiteral("Fotos registradas: 1   Omitidas por su nombre: 0   No copiadas: 1"));
}

// Without the superuser's power to write wherever it likes (this thread
// only, for its lifetime), so that a read-only folder is read-only also for
// a test run as root. Nothing to give up for anyone else.
class FolderPermissionsHold {
public:
  FolderPermissionsHold() {
    if (::geteuid() != 0) {
      holds_ = true;
      return;
    }
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    // Version 3 splits the 64 capability bits over two 32-bit structures; CAP_DAC_OVERRIDE is
    // number 1, so it sits in the first, and the mask below clears the bit of value 2.
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Only the effective set is lowered. The permitted set keeps the capability, without which the
    // destructor could not raise it again.
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    holds_ = lowered_;
  }
  ~FolderPermissionsHold() {
    // Runs only when something was lowered; otherwise saved_ may hold nothing but zeros.
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  FolderPermissionsHold(const FolderPermissionsHold&) = delete;
  FolderPermissionsHold& operator=(const FolderPermissionsHold&) = delete;
  // Must be asked before relying on the folder: a failed capget or capset leaves root's power in
  // place and this false.
  bool holds() const { return holds_; }

private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  // Differs from holds_ for an ordinary user, where the permissions hold though nothing was
  // lowered.
  bool lowered_ = false;
  bool holds_ = false;
};

TEST_F(PhotoMonitorWindow, AReadOnlyMonitorFolderRegistersNothing) {
  photo(camera / "20111026115835-12.jpg", Qt::red);
  photo(camera / "20111026120000-7.jpg", Qt::blue);
  fs::create_directories(monitor);
  // Read and enter, but not write, so creating a file inside fails.
  fs::permissions(monitor, fs::perms::owner_read | fs::perms::owner_exec);
  auto w = open();
  {
    // Lowered only around the load, after the window is open; the closing brace gives the power
    // back.
    const FolderPermissionsHold permissions;
    if (!permissions.holds()) {
      // Writable again before the skip leaves the test, so that the temporary folder can be
      // removed.
      fs::permissions(monitor, fs::perms::owner_all);
      GTEST_SKIP() << "this root cannot give up writing into read-only folders";
    }
    load(*w, camera, QStringLiteral("No se pudieron copiar 2 fotos"));
  }
  fs::permissions(monitor, fs::perms::owner_all);
  EXPECT_TRUE(registered().empty());
  EXPECT_TRUE(fs::is_empty(monitor)) << "nothing half-written left behind";
  EXPECT_EQ(w->oMensaje->text(), QStringLiteral("Fotos registradas: 0   Omitidas por su nombre: 0   No copiadas: 2"));
}

TEST_F(PhotoMonitorWindow, ARegisterHeldByAnotherStationStopsLoadAndListBeforeAnything) {
  photo(camera / "20111026115835-12.jpg", Qt::red);
  registerPhoto("20111026", "08:00:15", "00000012", "20111026080015-12.jpg");
  // Keeps the register until the end of the test, over both clicks.
  const testsupport::TableHeldElsewhere other(work / "monitorf.dbf");
  ASSERT_TRUE(other.held());
  // Two notices, one for the load and one for the list. No folder answer is queued, as the load
  // must stop before it asks.
  scripted.dialogs()
      .expectInformation(QStringLiteral("monitorf"), QStringLiteral("Aviso "))
      .expectInformation(QStringLiteral("monitorf"), QStringLiteral("Aviso "));
  auto w = open();
  testsupport::press(w->oHeader1, QStringLiteral("Cargar Fotos"));
  EXPECT_TRUE(fs::is_empty(monitor)) << "no folder asked for, nothing copied";
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  EXPECT_EQ(w->oMonitor->model()->rowCount(), 0);
}

TEST_F(PhotoMonitorWindow, ProcesarListsTheRangeInDateAndCodeOrderWithTheirPersons) {
  // Written out of order: with the range on the 26th alone, the 27th and 25th fall outside, the
  // deleted row is dropped, and the 08:00:15 of user 12 must move ahead of user 99.
  registerPhoto("20111027", "09:00:00", "00000012", "20111027090000-12.jpg");
  registerPhoto("20111026", "11:58:35", "00000099", "20111026115835-99.jpg");
  registerPhoto("20111026", "08:00:15", "00000012", "20111026080015-12.jpg");
  registerPhoto("20111025", "07:00:00", "00000012", "20111025070000-12.jpg");
  registerPhoto("20111026", "10:00:00", "00000007", "20111026100000-7.jpg", true);
  auto w = open();
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  using Row = std::vector<QString>;
  // User 99 has no person on file, so the row stays, with blank name and DNI.
  EXPECT_THAT(shownRows(w->oMonitor),
              ::testing::ElementsAre(
                  Row{"00000012", "EMPLEADO UNO", "40123456", "26/10/2011", "08:00:15", "20111026080015-12.jpg"},
                  Row{"00000099", "", "", "26/10/2011", "11:58:35", "20111026115835-99.jpg"}));
  EXPECT_EQ(w->oMonitor->currentIndex().row(), 0);

  w->oFechai->setDate(QDate(2011, 10, 25));
  w->oFechaf->setDate(QDate(2011, 10, 27));
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  std::vector<QString> keys;
  for (const auto& row : shownRows(w->oMonitor)) keys.push_back(row[3] + " " + row[0]);
  EXPECT_THAT(keys, ::testing::ElementsAre("25/10/2011 00000012", "26/10/2011 00000012", "26/10/2011 00000099",
                                           "27/10/2011 00000012"));

  // The first day is now after the last, 28 against 27: nothing is listed, and the label and photo
  // of the row chosen before are cleared.
  w->oFechai->setDate(QDate(2011, 10, 28));
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  EXPECT_EQ(w->oMonitor->model()->rowCount(), 0);
  EXPECT_TRUE(w->oLabel1->text().isEmpty());
  EXPECT_TRUE(w->captureShown().isEmpty());
}

TEST_F(PhotoMonitorWindow, MarcaValidadaOnlyForAPunchOfThatVerySecond) {
  // One second decides: the photo of 08:00:14 has no punch, the one of 08:00:15 has.
  punch("00000012", "20111026", "08:00:15");
  fs::create_directories(monitor);
  photo(monitor / "20111026080014-12.jpg", Qt::red);
  photo(monitor / "20111026080015-12.jpg", Qt::blue);
  photo(imagen / "40123456.jpg", Qt::yellow);
  photo(imagen / "00000012.jpg", Qt::gray);
  registerPhoto("20111026", "08:00:14", "00000012", "20111026080014-12.jpg");
  registerPhoto("20111026", "08:00:15", "00000012", "20111026080015-12.jpg");
  auto w = open();
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  ASSERT_EQ(w->oMonitor->model()->rowCount(), 2);

  // Two spaces, not an empty text, are what the label shows for a row without a punch; the range
  // test expects it empty when no row is listed.
  EXPECT_EQ(w->oLabel1->text(), QStringLiteral("  "));
  EXPECT_EQ(w->captureShown(), qs(monitor / "20111026080014-12.jpg"));
  clickRow(w->oMonitor, 1);
  EXPECT_EQ(w->oLabel1->text(), QStringLiteral("Marca Validada"));
  EXPECT_EQ(w->captureShown(), qs(monitor / "20111026080015-12.jpg"));
  EXPECT_FALSE(w->oPages2->pixmap().isNull());
  EXPECT_EQ(w->personShown(), qs(imagen / "40123456.jpg")) << "the DNI's photo before the code's";
  EXPECT_FALSE(w->oPages1->pixmap().isNull());
  clickRow(w->oMonitor, 0);
  EXPECT_EQ(w->oLabel1->text(), QStringLiteral("  "));
}

TEST_F(PhotoMonitorWindow, APhotoMissingFromMonitorLeavesItsPanelEmpty) {
  photo(imagen / "00000012.jpg", Qt::gray);
  photo(imagen / "logito.jpg", Qt::black);
  registerPhoto("20111026", "08:00:15", "00000012", "20111026080015-12.jpg");
  // Seen from monitor this path reaches a photo that exists, so a plain join of folder and name
  // would show it.
  registerPhoto("20111026", "09:00:00", "00000099", "../imagen/00000012.jpg");
  auto w = open();
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  ASSERT_EQ(w->oMonitor->model()->rowCount(), 2);
  EXPECT_TRUE(w->captureShown().isEmpty());
  EXPECT_TRUE(w->oPages2->pixmap().isNull());
  EXPECT_EQ(w->personShown(), qs(imagen / "00000012.jpg")) << "no DNI photo: the code's";

  clickRow(w->oMonitor, 1);
  EXPECT_TRUE(w->captureShown().isEmpty()) << "a name from the register never leaves \"monitor\"";
  EXPECT_TRUE(w->personShown().isEmpty()) << "nobody's photo, not the logo";
  EXPECT_TRUE(w->oPages1->pixmap().isNull());
}

// The clock's name for a photo of 26/10/2011.
std::string photoName(std::string time, const std::string& code) {
  // Turns 09:30:00 into 093000, so user 00000007 gives 20111026093000-00000007.jpg.
  time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
  return "20111026" + time + "-" + code + ".jpg";
}

TEST_F(PhotoMonitorWindow, SepararCopiesThePhotoIntoRevisorUnderAReadableName) {
  fs::create_directories(monitor);
  // Kept in code order, the order of the list for a single day, because row r and the dialog
  // queued for it must belong to the same case. Code 00000099 has no person, so both parts before
  // the date are empty. For 00000013, the DNI 13:13 becomes 13-13 and the slashes of the name
  // become dashes.
  const struct {
    const char* code;
    const char* time;
    const char* copy;
  } cases[] = {
      {"00000007", "09:30:00", "123456789_PERSONA_NUEVE_fecha_26-10-2011_Hora_09-30-00.jpg"},
      {"00000012", "08:00:15", "40123456_EMPLEADO_UNO_fecha_26-10-2011_Hora_08-00-15.jpg"},
      {"00000013", "10:00:00", "13-13_.-.-SALIDA-X_fecha_26-10-2011_Hora_10-00-00.jpg"},
      {"00000099", "11:58:35", "__fecha_26-10-2011_Hora_11-58-35.jpg"},
  };
  int shade = 0;
  for (const auto& c : cases) {
    const std::string file = photoName(c.time, c.code);
    // Shades 0, 60, 120 and 180 make the four files differ, so a copy under another case's name is
    // noticed.
    photo(monitor / file, QColor(shade, 0, 0));
    shade += 60;
    registerPhoto("20111026", c.time, c.code, file);
    scripted.dialogs().expectInformation(qs(work / "revisor" / c.copy), kReviewTitle);
  }
  auto w = open();
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  ASSERT_EQ(w->oMonitor->model()->rowCount(), 4);
  for (int r = 0; r < 4; ++r) {
    clickRow(w->oMonitor, r);
    testsupport::press(w->oHeader1, QStringLiteral("Separar"));
  }
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(work / "revisor")) copies.push_back(entry.path().filename().string());
  std::sort(copies.begin(), copies.end());
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back(c.copy);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(copies, expected) << "every copy inside \"revisor\", nothing else written";
  for (const auto& c : cases) {
    const std::string file = photoName(c.time, c.code);
    EXPECT_EQ(contents(work / "revisor" / c.copy), contents(monitor / file)) << c.copy;
  }
  EXPECT_FALSE(fs::exists(work / "SALIDA"));
}

TEST_F(PhotoMonitorWindow, SepararOfAPhotoNotInMonitorSaysNoHay) {
  registerPhoto("20111026", "08:00:15", "00000012", "20111026080015-12.jpg");
  scripted.dialogs().expectInformation(QStringLiteral("No hay"), kReviewTitle);
  auto w = open();
  QTest::mouseClick(w->oButton1, Qt::LeftButton);
  testsupport::press(w->oHeader1, QStringLiteral("Separar"));
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  // The queued text may match just a part of the message, so the whole text is compared here.
  EXPECT_EQ(scripted.dialogs().shown()[0].text, QStringLiteral("No hay"));
  EXPECT_TRUE(fs::is_empty(work / "revisor"));
}

TEST_F(PhotoMonitorWindow, VerSeparadasShowsEachCopyBesideThePhotoOfItsDni) {
  const fs::path revisor = work / "revisor";
  fs::create_directories(revisor);
  const std::string nine = "123456789_PERSONA_NUEVE_fecha_26-10-2011_Hora_09-30-00.jpg";
  const std::string none = "55555555_SIN_FOTO_fecha_26-10-2011_Hora_10-00-00.jpg";
  photo(revisor / nine, Qt::red);
  photo(revisor / none, Qt::blue);
  photo(imagen / "123456789.jpg", Qt::yellow);
  photo(imagen / "12345678.jpg", Qt::gray); // the first eight characters: someone else
  auto w = open();
  testsupport::press(w->oHeader1, QStringLiteral("Ver Separadas"));
  EXPECT_TRUE(w->oRevision->isVisible());
  EXPECT_FALSE(w->oMonitor->isVisible());
  EXPECT_THAT(shownRows(w->oRevision), ::testing::ElementsAre(std::vector<QString>{QString::fromStdString(nine)},
                                                              std::vector<QString>{QString::fromStdString(none)}));
  // The first row is chosen without a click and its pictures are loaded at once.
  EXPECT_EQ(w->captureShown(), qs(revisor / nine));
  EXPECT_EQ(w->personShown(), qs(imagen / "123456789.jpg"));

  clickRow(w->oRevision, 1);
  EXPECT_EQ(w->captureShown(), qs(revisor / none));
  EXPECT_TRUE(w->personShown().isEmpty()) << "not the previous person's photo";
  EXPECT_TRUE(w->oPages1->pixmap().isNull());

  testsupport::press(w->oHeader1, QStringLiteral("Ver Separadas"));
  // Rows are added to those shown: two copies listed twice give four.
  EXPECT_EQ(w->oRevision->model()->rowCount(), 4) << "each press lists every copy again";
  // While the copies are listed, this button goes back to the monitor list, and no dialog is
  // queued for it.
  testsupport::press(w->oHeader1, QStringLiteral("Separar"));
  EXPECT_TRUE(w->oMonitor->isVisible());
  EXPECT_FALSE(w->oRevision->isVisible());
}

} // namespace

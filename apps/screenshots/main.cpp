// velmoralite-screenshots FOLDER: draws the program's windows off-screen and
// writes each to a PNG file in FOLDER, for reviewing layouts without a
// display. The windows run on a throw-away working folder prepared as a new
// installation is, with the shipped administrator logged in.

#include "clocks/windows/fmonitorfotos.h"
#include "clocks/windows/talarma.h"
#include "clocks/windows/tmonitoreo.h"
#include "clocks/windows/tregistrarhuella.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "installer/windows/instalador.h"
#include "organisation/windows/busquedas.h"
#include "organisation/windows/foredicionpersonal.h"
#include "platform/previewwindow.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/translations.h"
#include "platform/workfolder.h"
#include "reports/windows/periodlistingwindows.h"
#include "schedules/rosters.h"
#include "schedules/schedule.h"
#include "schedules/windows/ehorarios.h"
#include "schedules/windows/rosterpreview.h"
#include "schedules/windows/ttareos.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/glyphs.h"
#include "shell/windows/menuvelmora.h"
#include "shell/windows/tingreso.h"
#include "velmoralite/windows.h"
#include "widgets/form.h"
#include "widgets/programstyle.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>

#include <array>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace {

bool save(QWidget& widget, const QDir& folder, const QString& name) {
  QCoreApplication::processEvents();
  const QString file = folder.filePath(name + QStringLiteral(".png"));
  if (!widget.grab().save(file)) {
    std::cerr << "no se pudo escribir " << file.toStdString() << "\n";
    return false;
  }
  std::cout << file.toStdString() << "\n";
  return true;
}

// A few schedules and persons, so that lists show rows.
void addSampleData(const std::filesystem::path& folder) {
  {
    dbf::Table t = dbf::Table::open(folder / "horario.dbf", dbf::exclusive());
    schedules::Schedule day;
    day.code = "D1";
    day.general = {"08:00", "13:00", "14:00", "17:00"};
    day.tolerance = "08:10";
    day.cutOff = "05:00";
    day.rest = "DO_SA_";
    day.week.fill(day.general);
    day.hours = schedules::weekHours(day.week, schedules::restDaysOf(day.rest));
    t.append();
    schedules::writeSchedule(t, day, true);
    schedules::Schedule night = day;
    night.code = "N2";
    night.type = 'V';
    night.general = {"22:00", "02:00", "03:00", "06:00"};
    night.cutOff = "12:00";
    night.rest = "DO_";
    night.week.fill(night.general);
    night.week[5] = {"22:00", "00:00", "00:00", "02:00"};
    night.hours = schedules::weekHours(night.week, schedules::restDaysOf(night.rest));
    t.append();
    schedules::writeSchedule(t, night, true);
  }
  // Companies, groups, options and holidays, field by field.
  using Values = std::vector<std::pair<const char*, const char*>>;
  const auto fill = [&folder](const char* table, const std::vector<Values>& records) {
    dbf::Table t = dbf::Table::open(folder / table, dbf::exclusive());
    for (const auto& record : records) {
      t.append();
      for (const auto& [name, value] : record) {
        if (t.field(name).type == dbf::FieldType::Date)
          t.setDate(name, dbf::Date::fromDtos(value).value_or(dbf::Date()));
        else
          t.setText(name, value);
      }
    }
  };
  fill("gpempres.dbf", {{{"GPEMPRESA", "00001"},
                         {"GPRAZONSOC", "INDUSTRIAS VELMORA SAC"},
                         {"GPERUC", "20100000001"},
                         {"GPDIRECCIO", "AV. INDUSTRIAL 1250, ATE"},
                         {"GPDAT1", "PLANTA PRINCIPAL"}},
                        {{"GPEMPRESA", "00002"},
                         {"GPRAZONSOC", "SERVICIOS ANDINOS SA"},
                         {"GPERUC", "20500000002"},
                         {"GPDIRECCIO", "JR. CUSCO 340, CERCADO"}}});
  fill("gpgrupo.dbf", {{{"GPGRUPO", "00001"}, {"GPDESGRUP", "ADMINISTRACION"}, {"GPDESGRUP1", "OFICINAS"}},
                       {{"GPGRUPO", "00002"}, {"GPDESGRUP", "PLANTA"}, {"GPDESGRUP1", "TURNOS ROTATIVOS"}}});
  fill("gpopcion.dbf", {{{"GPOPCION", "00001"}, {"GPDESOPC1", "CONTRATADO"}},
                        {{"GPOPCION", "00002"}, {"GPDESOPC1", "PLANILLA"}, {"GPDESOPC2", "CON BENEFICIOS"}}});
  fill("feriado.dbf", {{{"FECHA", "20260101"}, {"TIPO", "AÑO NUEVO"}},
                       {{"FECHA", "20260501"}, {"TIPO", "DIA DEL TRABAJO"}},
                       {{"FECHA", "20260728"}, {"TIPO", "FIESTAS PATRIAS"}}});

  // A week of rosters, taken into the roster work table, so that the roster
  // generation has persons to list rather than nothing to process.
  {
    dbf::Table t = dbf::Table::open(folder / "tareos.dbf", dbf::exclusive());
    for (const char* code : {"00000101", "00000103"})
      for (int d = 2; d <= 6; ++d) {
        t.append();
        t.setText("CODPERSON", code);
        t.setDate("FECHA", *dbf::Date::fromYmd(2026, 2, d));
        t.setText("ING1", "08:00");
        t.setText("SAL1", "13:00");
        t.setText("ING2", "14:00");
        t.setText("SAL2", "17:00");
        t.setText("HORAS", "08:00");
        t.setText("HORARIO", "D1");
      }
  }
  schedules::RosterWork(folder).rebuild(*dbf::Date::fromYmd(2026, 2, 2), *dbf::Date::fromYmd(2026, 2, 8));

  dbf::Table p = dbf::Table::open(folder / "personal.dbf", dbf::exclusive());
  const std::array<std::array<const char*, 4>, 3> people = {{{"00000101", "GARCIA LOPEZ, ANA", "40123456", "D1"},
                                                             {"00000102", "QUISPE MAMANI, LUIS", "41234567", "N2"},
                                                             {"00000103", "TORRES ÑAHUI, ROSA", "42345678", "D1"}}};
  for (const auto& [code, name, dni, schedule] : people) {
    p.append();
    p.setText("CODPERSON", code);
    p.setText("NOMPERSON", name);
    p.setText("DNIPERSON", dni);
    p.setText("HORARIO", schedule);
    p.setText("GPEMPRESA", "00001");
    p.setText("GPGRUPO", "00001");
    p.setText("TIPOTRAB", "E");
    p.setText("ACTIVO", "S");
  }
  // What the card shows of the first person.
  p.go(1);
  p.setText("DIRPERSON", "JR. AYACUCHO 245, CERCADO");
  p.setText("TELEFONO1", "01-4275510");
  p.setText("TELEFONO2", "987654321");
  p.setText("MAIL", "agarcia@example.com");
  p.setText("CARGPERSON", "ASISTENTE DE ALMACEN");
  p.setText("FOTOCHECK", "F-0101");
  p.setDate("FECHANAC", *dbf::Date::fromYmd(1988, 5, 14));
  p.setDate("FECHAING", *dbf::Date::fromYmd(2021, 2, 1));
  p.setMemo("ADIPERSON", "Licencia de conducir A-I vigente.\r\nCurso de seguridad industrial aprobado en 2024.");
}

// A head and shoulders on a plain background, with a caption along the foot:
// a person's photo or a clock's capture, told apart by their colours.
bool drawPortrait(const std::filesystem::path& file, const QColor& background, const QColor& figure,
                  const QString& caption) {
  QImage image(240, 300, QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(figure);
  painter.drawEllipse(QRectF(75, 50, 90, 110));
  painter.drawRoundedRect(QRectF(35, 170, 170, 160), 60, 60);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 265, 240, 30), Qt::AlignCenter, caption);
  painter.end();
  return image.save(QString::fromStdString(file.string()), "JPG");
}

// A photo the clock took of the first person's punch, loaded and registered,
// the punch itself on file, and the person's own photo.
bool addSamplePhotos(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "imagen");
  std::filesystem::create_directories(folder / "monitor");
  const char* capture = "20111026080215-101.jpg";
  if (!drawPortrait(folder / "imagen" / "40123456.jpg", QColor(70, 110, 160), QColor(240, 200, 170),
                    QStringLiteral("GARCIA LOPEZ, ANA")) ||
      !drawPortrait(folder / "monitor" / capture, QColor(60, 60, 60), QColor(200, 170, 150),
                    QStringLiteral("26/10/2011 08:02:15")))
    return false;
  {
    dbf::Table t = dbf::Table::open(folder / "monitorf.dbf", dbf::exclusive());
    t.append();
    t.setDate("FECHA", *dbf::Date::fromYmd(2011, 10, 26));
    t.setText("HORA", "08:02:15");
    t.setText("CODPERSONA", "00000101");
    t.setText("ARCHIVO", capture);
  }
  dbf::Table t = dbf::Table::open(folder / "asiste.dbf", dbf::exclusive());
  t.append();
  t.setText("CODPERSONA", "00000101");
  t.setDate("FECHA", *dbf::Date::fromYmd(2011, 10, 26));
  t.setText("HORA", "08:02:15");
  return true;
}

// Every dialog handed on to the program's own, for the few a screenshot run
// answers itself.
class ForwardingDialogs : public platform::Dialogs {
public:
  explicit ForwardingDialogs(std::shared_ptr<platform::Dialogs> own) : own_(std::move(own)) {}

  void message(QWidget* parent, platform::MessageKind kind, const QString& title, const QString& text) override {
    own_->message(parent, kind, title, text);
  }
  bool question(QWidget* parent, const QString& title, const QString& text) override {
    return own_->question(parent, title, text);
  }
  QString openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override {
    return own_->openFile(parent, title, folder, filter);
  }
  QString saveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filter) override {
    return own_->saveFile(parent, title, suggested, filter);
  }
  QString openPicture(QWidget* parent, const QString& title, const QString& folder) override {
    return own_->openPicture(parent, title, folder);
  }
  QString browseFolder(QWidget* parent, const QString& title, const QString& start) override {
    return own_->browseFolder(parent, title, start);
  }
  void preview(QWidget* parent, const QString& title, const std::function<void(QPrinter&)>& paint) override {
    own_->preview(parent, title, paint);
  }
  void preview(QWidget* parent, const QString& title, const platform::PrintDocument& document) override {
    own_->preview(parent, title, document);
  }
  bool printerSetup(QWidget* parent, const QString& title) override { return own_->printerSetup(parent, title); }
  void showPreview(QWidget* parent, const QString& title,
                   std::shared_ptr<const platform::PrintDocument> document) override {
    own_->showPreview(parent, title, std::move(document));
  }

private:
  std::shared_ptr<platform::Dialogs> own_;
};

// Draws the print preview a listing opens into a PNG file, where the
// program would wait for the person; every other dialog is the program's own.
class PreviewPicture final : public ForwardingDialogs {
public:
  PreviewPicture(std::shared_ptr<platform::Dialogs> own, QDir out, QString name)
      : ForwardingDialogs(std::move(own)), out_(std::move(out)), name_(std::move(name)) {}

  bool saved = false;

  using ForwardingDialogs::preview;
  void preview(QWidget* parent, const QString& title, const platform::PrintDocument& document) override {
    platform::PreviewWindow window(document, title, parent);
    window.resize(900, 1000);
    window.show();
    saved = save(window, out_, name_);
    window.close();
  }
  void showPreview(QWidget* parent, const QString& title,
                   std::shared_ptr<const platform::PrintDocument> document) override {
    if (document) preview(parent, title, *document);
  }

private:
  QDir out_;
  QString name_;
};

// A window's notice or question is told on the terminal and answered No at
// once: nobody is there to press a button, and a window that asks while it
// opens must not hold back the windows after it.
class NobodyWaiting final : public ForwardingDialogs {
public:
  using ForwardingDialogs::ForwardingDialogs;

  void message(QWidget*, platform::MessageKind, const QString& title, const QString& text) override {
    std::cerr << "aviso \"" << title.toStdString() << "\": " << text.toStdString() << "\n";
  }
  bool question(QWidget*, const QString& title, const QString& text) override {
    std::cerr << "pregunta \"" << title.toStdString() << "\" (No): " << text.toStdString() << "\n";
    return false;
  }
  bool printerSetup(QWidget*, const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::cerr << "uso: velmoralite-screenshots CARPETA\n";
    return 2;
  }
  QDir out(args[1]);
  if (!out.mkpath(QStringLiteral("."))) {
    std::cerr << "no se pudo crear " << args[1].toStdString() << "\n";
    return 1;
  }
  {
    platform::Services services = platform::services();
    services.dialogs = std::make_shared<NobodyWaiting>(services.dialogs);
    platform::setServices(services);
  }
  platform::loadSpanishTranslations(app);
  QApplication::setWindowIcon(shell::programIcon());
  widgets::useProgramStyle();

  QTemporaryDir work;
  if (!work.isValid()) {
    std::cerr << "no se pudo crear una carpeta de trabajo temporal\n";
    return 1;
  }
  bool all = true;
  try {
    const std::filesystem::path folder = work.path().toStdString();
    const std::string key = platform::Settings().cipherKey().toStdString();
    shell::createShippedOperators(folder, key, std::to_string(QRandomGenerator::system()->generate64()));
    shell::createShippedClockSettings(folder);
    platform::takeWorkingFolder(work.path());
    datastore::registerStandardIndexes();
    datastore::createMissingTables(folder);
    addSampleData(folder);
    program::registerProgramWindows();

    {
      // The login as it first shows, before any code is typed.
      shell::session().CVERSION = shell::kVersionCaption;
      shell::Tingreso login;
      login.setCaption(QString::fromStdString(shell::session().CVERSION), QStringLiteral(" - BASICO  "));
      login.show();
      all &= save(login, out, QStringLiteral("Tingreso"));
      login.hide();
    }

    shell::Menuvelmora window([folder](QWidget*) {
      shell::session().COPERADOR = "ADMIN";
      shell::session().CDIRL = folder.string();
      shell::session().LINGRESO = true;
      return true;
    });
    window.open();
    // A fixed size, whatever the screen the platform pretends to have.
    window.showNormal();
    window.resize(1280, 800);
    all &= save(window, out, QStringLiteral("menuvelmora"));

    int n = 0;
    for (QAction* top : window.oMenu1()->actions()) {
      QMenu* menu = top->menu();
      if (!menu) continue;
      menu->adjustSize();
      all &= save(*menu, out, QStringLiteral("menuvelmora-menu%1").arg(++n));
    }

    for (const std::string& name : shell::registeredWindows()) {
      std::unique_ptr<widgets::TForm> form = shell::opener(name)(&window);
      form->setCaption(QString::fromStdString(shell::session().CVERSION), QString::fromStdString(name));
      form->show();
      all &= save(*form, out, QString::fromStdString(name));
      // Hidden, not closed: some windows ask before they close.
      form->hide();
    }

    {
      // Windows that other windows open.
      shell::session().LAGREGAR = true;
      std::vector<std::pair<QString, std::unique_ptr<widgets::TForm>>> others;
      others.emplace_back(QStringLiteral("Ehorarios"), std::make_unique<schedules::Ehorarios>(&window));
      others.emplace_back(QStringLiteral("tProgramacion"), std::make_unique<schedules::tProgramacion>(&window));
      others.emplace_back(QStringLiteral("busquedas"), std::make_unique<organisation::busquedas>("EMPRESA", &window));
      others.emplace_back(QStringLiteral("TListPersonal"), std::make_unique<reports::TListPersonal>(&window));
      for (auto& [name, form] : others) {
        form->show();
        all &= save(*form, out, name);
        form->hide();
      }
    }

    if (!qEnvironmentVariableIsEmpty("VELMORA_MYSQL_SERVER")) {
      // The roster preview, over the sample server scripts/screenshots
      // starts: a week of one person's rosters beside the schedules.
      const auto preview = schedules::makeTareos(
          &window, "00000002", "00001", QDate(2026, 2, 2), QDate(2026, 2, 8), "D1",
          QStringLiteral("Programacion de Tareo de ALVAREZ DIAZ, ANA en el Periodo desde : 02/02/2026 al 08/02/2026"));
      preview->show();
      all &= save(*preview, out, QStringLiteral("Tareos"));
      preview->hide();
    }

    {
      // The live monitor with punches listed, given to it as a clock's
      // events give them: a known person on each kind of clock and an
      // unknown code.
      clocks::TMonitoreo monitor(&window);
      monitor.setCaption(QString::fromStdString(shell::session().CVERSION), QStringLiteral("TMonitoreo"));
      monitor.f1transaccion(nullptr, 101, 0, 0, 1, 2026, 3, 2, 7, 58, 12);
      monitor.f1transaccion(nullptr, 102, 0, 1, 2, 2026, 3, 2, 8, 1, 40);
      monitor.f1transaccion(nullptr, 555, 0, 0, 1, 2026, 3, 2, 8, 3, 5);
      monitor.f1transaccion1(nullptr, QStringLiteral("103"), 0, 0, 15, 2026, 3, 2, 8, 4, 51, 0);
      monitor.show();
      all &= save(monitor, out, QStringLiteral("TMonitoreo-marcaciones"));
      monitor.hide();
    }

    {
      // The bell as it looks while it rings: its picture shown.
      clocks::TAlarma bell(&window);
      bell.setCaption(QString::fromStdString(shell::session().CVERSION), QStringLiteral("TAlarma"));
      bell.oTimbre->show();
      bell.show();
      all &= save(bell, out, QStringLiteral("TAlarma-activa"));
      bell.hide();
    }

    {
      // The enrolment window of the first person, with fingers on file,
      // fingers without a template and one being enrolled.
      clocks::TRegistrarHuella enrolment(1, 101, QStringLiteral("00000101"), QStringLiteral("40123456"), &window);
      enrolment.setCaption(QString::fromStdString(shell::session().CVERSION),
                           QStringLiteral(" - Registrar Huella Digital "));
      enrolment.showSpots(true);
      using Spot = clocks::TRegistrarHuella::Spot;
      for (int f = 0; f < 10; ++f) enrolment.setSpot(f, f == 3 || f == 6 || f == 7 ? Spot::Azul : Spot::Blanco);
      enrolment.setSpot(1, Spot::Naranja);
      enrolment.show();
      all &= save(enrolment, out, QStringLiteral("TRegistrarHuella"));
      enrolment.hide();
    }

    {
      // A listing's print preview, with the company list as its rows.
      const platform::Services own = platform::services();
      auto picture = std::make_shared<PreviewPicture>(own.dialogs, out, QStringLiteral("Tempresa-listado"));
      platform::Services shot = own;
      shot.dialogs = picture;
      platform::setServices(shot);
      std::unique_ptr<widgets::TForm> companies = shell::opener("Tempresa")(&window);
      companies->call("flistado");
      platform::setServices(own);
      all &= picture->saved;
    }

    {
      // The person's card, for the first person of the sample.
      const platform::Services own = platform::services();
      auto picture = std::make_shared<PreviewPicture>(own.dialogs, out, QStringLiteral("TPERSONAL-ficha"));
      platform::Services shot = own;
      shot.dialogs = picture;
      platform::setServices(shot);
      std::unique_ptr<widgets::TForm> staff = shell::opener("TPERSONAL")(&window);
      staff->call("fimprimirficha");
      platform::setServices(own);
      all &= picture->saved;
    }

    {
      // The record editor on each of its four pages, editing the first
      // person of the sample.
      organisation::Foredicionpersonal editor(&window);
      editor.lagregar = false;
      editor.cCodperson = QStringLiteral("00000101");
      editor.setWindowTitle(QStringLiteral("Edicion de Datos de GARCIA LOPEZ, ANA"));
      editor.show();
      const std::array<const char*, 4> pages = {"generales", "referenciales", "laborales", "huellas"};
      for (int p = 0; p < 4; ++p) {
        editor.oFolder->setCurrentIndex(p);
        all &= save(editor, out,
                    QStringLiteral("Foredicionpersonal-") + QLatin1String(pages[static_cast<std::size_t>(p)]));
      }
      editor.hide();
    }

    {
      // The installer, a program of its own, with its help shown as a
      // person first sees it.
      installer::Instalador_Velmora installer;
      installer.show();
      installer.call("fverayuda");
      all &= save(installer, out, QStringLiteral("Instalador_Velmora-ayuda"));
      installer.hide();
    }

    {
      // The photo monitoring with a day listed: the clock's capture beside
      // the person's own photo, its punch on file. Last, so that no window
      // shot before finds the person's photo.
      all &= addSamplePhotos(folder);
      clocks::fmonitorfotos photos(&window);
      photos.setCaption(QString::fromStdString(shell::session().CVERSION), QStringLiteral("fmonitorfotos"));
      photos.show();
      photos.call("fcargar");
      all &= save(photos, out, QStringLiteral("fmonitorfotos-fotos"));
      photos.hide();
    }
  } catch (const std::exception& e) {
    std::cerr << "velmoralite-screenshots: " << e.what() << "\n";
    return 1;
  }
  std::cout << "Capturas en " << QDir(out).absolutePath().toStdString() << "\n";
  return all ? 0 : 1;
}

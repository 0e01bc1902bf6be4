/*
 * Describes the companies' table to the shared code-table window and ties that window's widgets to
 * named members. companySpec fills a design with the table, captions, fields and method names; the
 * constructor hands it to CodeTableWindow, builds the form and then loads it. The one behaviour
 * added here is an event filter that shows the selected row again whenever the list or the last
 * label appears.
 */
#include "organisation/windows/tempresa.h"

#include "platform/errors.h"

#include <QEvent>
#include <QLabel>

namespace organisation {

namespace {

CodeWindowDesign companySpec() {
  CodeWindowDesign s;
  s.table = &companies();
  s.ownCaption = QStringLiteral("Mantenimiento empresas");
  s.statusText = QStringLiteral("Archivo de Mantenimiento de Empresas");
  s.headerCaptions = {QStringLiteral("Agregar"), QStringLiteral("Editar"), QStringLiteral("Anular"),
                      QStringLiteral("Listado"), QStringLiteral("Salida")};
  // The order matters: CreateForm fetches these fields by position, from 0 for the code to 6 for
  // the last optional one.
  s.fields = {{QStringLiteral("Codigo"), QString(5, QLatin1Char('!'))},
              {QStringLiteral("Razon social"), QString(40, QLatin1Char('!'))},
              {QStringLiteral("Ruc "), QString(11, QLatin1Char('9'))},
              {QStringLiteral("Direccion "), QString(50, QLatin1Char('!'))},
              {QStringLiteral("Dato Opcional "), QString(40, QLatin1Char('!'))},
              {QStringLiteral("Dato Opcional"), QString(40, QLatin1Char('!'))},
              {QStringLiteral("Dato Opcional"), QString(40, QLatin1Char('!'))}};
  s.saveCaption = QStringLiteral("Guardar");
  s.gridHeadings = {QStringLiteral("Codigo"), QStringLiteral("Razon Social")};
  s.registeredText = QStringLiteral("Codigo de Empresa registrado ");
  s.addQuestion = QStringLiteral("Agregar una nueva Empresa");
  s.deleteQuestion = QStringLiteral("Esta seguro de Eliminar esta Empresa");
  s.listingTitle = QStringLiteral("REPORTE DE EMPRESAS REGISTRADAS");
  s.listingColumns = {QStringLiteral("Codigo"),     QStringLiteral("Razon Social"), QStringLiteral("Ruc"),
                      QStringLiteral("Direccion"),  QStringLiteral("Data Opc 1"),   QStringLiteral("Data Opc 2"),
                      QStringLiteral("Data Opc 3")};
  // These strings repeat the names of the invokable methods in the class, so renaming a method
  // means changing it here too. The order goes by role: load, show, add, edit, delete, list,
  // close, check typing, check leaving, save.
  s.names = {"finiciar", "fmuestrae", "fnuevaempresa",  "feditarempresa", "feliminarempresa",
             "flistado", "fsalir",    "fvalidaempresa", "fvalidaempre",   "fgrabar"};
  // Copied from registeredText, so this has to come after that text is set.
  s.takenText = s.registeredText;
  s.takenTitle = QStringLiteral("Confirme ");
  return s;
}

} // namespace

Tempresa::Tempresa(QWidget* owner) : CodeTableWindow(companySpec(), owner) {
  // The form comes first, because the member pointers are null until CreateForm has run.
  CreateForm();
  finiciar();
}

void Tempresa::CreateForm() {
  buildForm();
  aempresa = list();
  ocgempresa = detailField(0);
  oRazonsoc = detailField(1);
  oruc = detailField(2);
  oDireccio = detailField(3);
  odat1 = detailField(4);
  odat2 = detailField(5);
  odat3 = detailField(6);
  oLabel7 = label(6);
  // The list's and the label's show events re-show the row; repaints do
  // not, so that nothing runs while the list merely redraws.
  aempresa->installEventFilter(this);
  oLabel7->installEventFilter(this);
}

bool Tempresa::eventFilter(QObject* watched, QEvent* event) {
  // The show event is not consumed: after the row is refreshed it still goes on to the base class,
  // as do all other events.
  if (event->type() == QEvent::Show) {
    if (watched == aempresa) platform::runGuarded([this] { call("fver4"); });
    if (watched == oLabel7) platform::runGuarded([this] { call("fmostrar"); });
  }
  return CodeTableWindow::eventFilter(watched, event);
}

void Tempresa::fmostrar() {
  const widgets::MethodTrace trace;
  // Without this test, a show event during an add or an edit would overwrite what the user is
  // typing.
  if (panel() == Panel::Showing) showSelected();
}

std::unique_ptr<widgets::TForm> makeTempresa(QWidget* owner) { return std::make_unique<Tempresa>(owner); }

} // namespace organisation

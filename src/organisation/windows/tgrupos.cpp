/*
 * Describes the work groups' table to the shared code-table window and ties its widgets to named
 * members. groupSpec fills the design, the constructor passes it to CodeTableWindow, and then the
 * form is built and loaded. Beyond the texts and fields, the groups differ from a plain design by
 * a handful of switches set near its end.
 */
#include "organisation/windows/tgrupos.h"

namespace organisation {

namespace {

CodeWindowDesign groupSpec() {
  CodeWindowDesign s;
  s.table = &groups();
  s.ownCaption = QStringLiteral("Grupos de Trabajo");
  s.statusText = QStringLiteral("Mantenimiento de Grupos de Personal");
  s.headerCaptions = {QStringLiteral("Agregar"), QStringLiteral("Modificar"), QStringLiteral("Anular"),
                      QStringLiteral("Listado"), QStringLiteral("Salida")};
  s.panelTitle = QStringLiteral("Datos Generales");
  // CreateForm fetches these by position, 0 to 3, so a field inserted here shifts the members
  // after it.
  s.fields = {{QStringLiteral("Codigo"), QString(5, QLatin1Char('!'))},
              {QStringLiteral("Descripcion"), QString(25, QLatin1Char('!'))},
              {QStringLiteral("Dato Adicional"), QString(25, QLatin1Char('!'))},
              {QStringLiteral("Dato Adicional"), QString(25, QLatin1Char('!'))}};
  s.saveCaption = QStringLiteral("Grabar");
  s.gridHeadings = {QStringLiteral("Codigo"), QStringLiteral("Descripcion")};
  s.registeredText = QStringLiteral("Codigo de Grupo registrado ");
  s.addQuestion = QStringLiteral("Agregar un nuevo Grupo");
  s.deleteQuestion = QStringLiteral("Esta seguro de Eliminar el Grupo");
  s.listingTitle = QStringLiteral("REPORTE DE GRUPOS DE TRABAJO");
  s.listingColumns = {QStringLiteral("Codigo"), QStringLiteral("Descripcion"), QStringLiteral("Informacion "),
                      QStringLiteral("Complemento")};
  // Each string must equal the name of an invokable method in the class, given in the order of
  // roles that the design expects, from loading to saving.
  s.names = {"finicio",  "fmuestrag", "fnuevogrupo",  "feditargrupo", "feliminargrupo",
             "flistado", "fsalir",    "fvalidagrupo", "fvalidagrup",  "fgrabar"};
  s.hideDeletedOnLoad = true;
  s.codeLockedAtCreation = true;
  s.emptyCodeMayLeave = true;
  s.packOnDelete = true;
  s.recnoAsNumber = true;
  s.takenText = QStringLiteral("No se puede generar ");
  s.takenTitle = QStringLiteral("Grupo existente");
  return s;
}

} // namespace

TGrupos::TGrupos(QWidget* owner) : CodeTableWindow(groupSpec(), owner) {
  // The widgets are built before finicio loads the table, and the member pointers are null until
  // then.
  CreateForm();
  finicio();
}

void TGrupos::CreateForm() {
  buildForm();
  Agrupos = list();
  ocGgrupo = detailField(0);
  oDesgrup = detailField(1);
  oDesgrup1 = detailField(2);
  oDesgrup2 = detailField(3);
}

std::unique_ptr<widgets::TForm> makeTGrupos(QWidget* owner) { return std::make_unique<TGrupos>(owner); }

} // namespace organisation

/*
 * Describes the options table as data and hands that description to CodeTableWindow, which does
 * the work of showing and maintaining it. The constructor passes the finished design to the base
 * class, then CreateForm builds the widgets, and finicio fills them from the table. That order
 * matters, since loading needs the widgets that CreateForm makes.
 */
#include "organisation/windows/topciones.h"

namespace organisation {

namespace {

CodeWindowDesign optionSpec() {
  CodeWindowDesign s;
  s.table = &options();
  s.ownCaption = QStringLiteral("Opciones");
  s.statusText = QStringLiteral("Opciones para ser usadas en el archivo de Personal");
  s.headerCaptions = {QStringLiteral("Agregar"), QStringLiteral("Editar"), QStringLiteral("Anular"),
                      QStringLiteral("Listado"), QStringLiteral("Salir")};
  s.panelTitle = QStringLiteral("Detalle de Opciones");
  // The position of a field here is the index CreateForm passes to detailField: 0 is the code and
  // 3 the last extra text. Reordering the entries shifts those pointers.
  s.fields = {{QStringLiteral("Codigo"), QString(5, QLatin1Char('9'))},
              {QStringLiteral("Descripcion"), QString(23, QLatin1Char('!'))},
              {QStringLiteral("Dato adicional "), QString(23, QLatin1Char('!'))},
              {QStringLiteral("Dato adicional"), QString(23, QLatin1Char('!'))}};
  s.saveCaption = QStringLiteral("Grabar");
  s.saveShownAtCreation = true;
  s.gridHeadings = {QStringLiteral("Codigo"), QStringLiteral("Descripcion")};
  s.registeredText = QStringLiteral("Codigo de Opcion registrado ");
  s.addQuestion = QStringLiteral("Agregar una nueva Opcion");
  s.deleteQuestion = QStringLiteral("Esta seguro de Eliminar esta Opcion");
  s.listingTitle = QStringLiteral("REPORTE DE OPCIONES DE TRABAJO");
  s.listingColumns = {QStringLiteral("Codigo"), QStringLiteral("Descripcion"), QStringLiteral("Informacion "),
                      QStringLiteral("Complemento")};
  // These strings match the invokable methods declared in the class, so renaming a method means
  // changing its entry here as well.
  s.names = {"finicio",  "fmuestrao", "fnuevogrupo",   "feditargrupo", "feliminargrupo",
             "flistado", "fsalir",    "fvalidaopcion", "fvalidaopc",   "fgrabar"};
  s.zeroFillCode = true;
  s.emptyCodeMayLeave = true;
  s.reloadAfterAdd = true;
  s.packOnDelete = true;
  s.showingDisablesSave = false;
  // Copies the text set above, so it has to stay after the assignment of registeredText.
  s.takenText = s.registeredText;
  s.takenTitle = QStringLiteral("Confirme ");
  return s;
}

} // namespace

TOpciones::TOpciones(QWidget* owner) : CodeTableWindow(optionSpec(), owner) {
  CreateForm();
  finicio();
}

void TOpciones::CreateForm() {
  // list() and detailField() hand out widgets of the built form, so buildForm comes first.
  buildForm();
  aopciones = list();
  ocgopcion = detailField(0);
  oDesopc = detailField(1);
  oDesopc1 = detailField(2);
  oDesopc2 = detailField(3);
}

std::unique_ptr<widgets::TForm> makeTOpciones(QWidget* owner) { return std::make_unique<TOpciones>(owner); }

} // namespace organisation

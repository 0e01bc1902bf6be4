/*
 * Describes and builds the maintenance window for the clock table. clockListSpec fills a design
 * with captions, fields, questions and behaviour flags, and the base window takes its working data
 * from that design. The constructor then calls CreateForm before finicio, because loading needs
 * the grid and fields to exist.
 */
#include "clocks/windows/trelojes.h"

#include "clocks/clockregistry.h"
#include "widgets/maskededit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QPushButton>

namespace clocks {

namespace {

organisation::CodeWindowDesign clockListSpec() {
  organisation::CodeWindowDesign s;
  s.table = &clockTable();
  s.listTable = &clockListTable();
  s.ownCaption = QStringLiteral("Relojes de Control");
  s.statusText = QStringLiteral("Mantenimiento de Datos de Relojes ");
  s.headerCaptions = {QStringLiteral("Agregar"), QStringLiteral("Modificar"), QStringLiteral("Anular"),
                      QStringLiteral("Listado"), QStringLiteral("Salida")};
  s.panelTitle = QStringLiteral("Datos Generales");
  // The order here gives the index that CreateForm passes to detailField: 0 code, 1 description, 2
  // address. Fifteen places hold the longest dotted address, such as 255.255.255.255.
  s.fields = {{QStringLiteral("Codigo"), QStringLiteral("99")},
              {QStringLiteral("Descripcion"), QString(25, QLatin1Char('!'))},
              {QStringLiteral("IP Reloj"), QString(15, QLatin1Char('!'))}};
  s.saveCaption = QStringLiteral("Grabar");
  s.gridHeadings = {QStringLiteral("Codigo"), QStringLiteral("Descripcion")};
  // Counted without the code field, so 1 here is the same field as detailField(2).
  s.repeatedTexts = {1}; // the address
  s.registeredText = QStringLiteral("Codigo de Reloj registrado ");
  s.addQuestion = QStringLiteral("Agregar un nuevo Reloj");
  s.deleteQuestion = QStringLiteral("Esta seguro de Eliminar el Reloj");
  s.listingTitle = QStringLiteral("REPORTE DE RELOJES INSTALADOS");
  s.listingColumns = {QStringLiteral("Codigo"), QStringLiteral("Descripcion"), QStringLiteral("Ip Reloj ")};
  // These texts name methods of the class, so renaming a method means changing its text here too;
  // the compiler does not compare them.
  s.names = {"finicio",  "fmuestrag", "fnuevogrupo",  "feditargrupo", "feliminargrupo",
             "flistado", "fsalir",    "fvalidagrupo", "fvalidagrup",  "fgrabar"};
  s.hideDeletedOnLoad = true;
  s.codeLockedAtCreation = true;
  s.emptyCodeMayLeave = true;
  s.packOnDelete = true;
  s.recnoAsNumber = true;
  s.takenText = QStringLiteral("No se puede generar ");
  s.takenTitle = QStringLiteral("Reloj existente");
  return s;
}

} // namespace

Trelojes::Trelojes(QWidget* owner) : CodeTableWindow(clockListSpec(), owner) {
  CreateForm();
  finicio();
}

void Trelojes::CreateForm() {
  const widgets::MethodTrace trace;
  // A second call returns here, so the controls are not built twice.
  if (Agrupos) return;
  buildForm();
  Agrupos = list();
  oGroupBox1 = panelFrame();
  ocGgrupo = detailField(0);
  oDesgrup = detailField(1);
  oDesgrup1 = detailField(2);
  // Enter in a field moves the focus; it must not press "Grabar" as well.
  oGrabar->setAutoDefault(false);
  Agrupos->setObjectName(QStringLiteral("Agrupos"));
  ocGgrupo->setObjectName(QStringLiteral("ocGgrupo"));
  oDesgrup->setObjectName(QStringLiteral("oDesgrup"));
  oDesgrup1->setObjectName(QStringLiteral("oDesgrup1"));
}

void Trelojes::addPanelControls(QWidget* panel, QFormLayout* entries) {
  oUsb = new QCheckBox(QStringLiteral("USB"), panel);
  oUsb->setObjectName(QStringLiteral("oUsb"));
  // The empty label puts the box in line with the entry fields above it.
  entries->addRow(QString(), oUsb);
}

std::unique_ptr<widgets::TForm> makeTrelojes(QWidget* owner) { return std::make_unique<Trelojes>(owner); }

} // namespace clocks

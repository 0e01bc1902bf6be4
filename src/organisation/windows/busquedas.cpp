/*
 * Fills a list with the rows of one lookup table and closes again on Enter or a double click. The
 * constructor first builds the grid, which fcarg empties, and then fcargardata reads the table
 * named by CTABLAB_ from the working folder. Enter goes through the event filter to fbusk, a
 * double click straight to fsalir, and both end in close().
 */
#include "organisation/windows/busquedas.h"

#include "organisation/lookup.h"
#include "platform/errors.h"
#include "platform/workfolder.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace organisation {

busquedas::busquedas(std::string CTABLAB, QWidget* owner) : widgets::TForm(owner), CTABLAB_(std::move(CTABLAB)) {
  CreateForm();
  // Must follow CreateForm, which makes the grid that is filled here.
  fcargardata();
}

void busquedas::CreateForm() {
  setWindowTitle(QStringLiteral("usquedas"));
  auto* layout = new QVBoxLayout(this);
  oLista = new widgets::ArrayGrid(this);
  oLista->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(oLista);
  bind(oLista, "fsalir", On::DoubleClick);
  oLista->installEventFilter(this);
  installEventFilter(this);
  resize(560, 380);
  call("fcarg");
}

bool busquedas::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is swallowed with true, so neither the grid nor the dialog handles it again after the
    // window was closed.
    if (watched == oLista && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      platform::runGuarded([this] { call("fbusk"); });
      return true;
    }
    if (watched == this) platform::runGuarded([this] { call("fbuskar"); });
  }
  return widgets::TForm::eventFilter(watched, event);
}

void busquedas::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

// The list starts empty, without headings, until its table's rows replace it.
void busquedas::fcarg() {
  const widgets::MethodTrace trace;
  oLista->setHeadings({});
  oLista->clearRows();
}

void busquedas::fbusk() {
  const widgets::MethodTrace trace;
  fsalir();
}

// The window's own keys choose nothing.
void busquedas::fbuskar() { const widgets::MethodTrace trace; }

void busquedas::fcargardata() {
  const widgets::MethodTrace trace;
  const auto list = lookupList(platform::workingFolder(), CTABLAB_);
  // Without a list the grid stays as fcarg left it: no headings and no rows.
  if (!list) return;
  QStringList headings;
  for (const auto& h : list->headings) headings << QString::fromStdString(h);
  std::vector<widgets::GridRow> rows;
  rows.reserve(list->rows.size());
  for (const auto& r : list->rows) {
    widgets::GridRow row;
    for (const auto& text : r) row.push_back(QString::fromStdString(text));
    rows.push_back(std::move(row));
  }
  oLista->setHeadings(headings);
  oLista->setRows(std::move(rows));
  // A first row exists only when the table held one, hence the check.
  if (oLista->heldRowCount() > 0) oLista->selectRow(0);
}

} // namespace organisation

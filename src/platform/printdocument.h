#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;

namespace platform {

// Pages ready to be shown in a preview and printed: what the report engine
// hands to the preview. A page is drawn on demand, so a listing of a
// thousand pages is never drawn whole just to show its first.
class PrintDocument {
public:
  virtual ~PrintDocument() = default;

  virtual int pageCount() const = 0;
  virtual QPageLayout::Orientation orientation() const = 0;
  // The print job's name; empty: the preview's title.
  virtual QString jobName() const = 0;
  // Draws page `index` (from 0) over the whole of the painter's device, a
  // sheet of paper (a printer set to full page) or a picture of one.
  virtual void paintPage(QPainter& painter, int index) const = 0;
  // The texts on page `index` in reading order, for a record of what was
  // shown.
  virtual QStringList pageTexts(int index) const = 0;
};

// Sets the printer up for the document: A4, its orientation, full page, its
// job name.
void preparePrinter(QPrinter& printer, const PrintDocument& document, const QString& title);

// The printer last chosen in a printer setup, which the preview's printing
// offers first; empty: the system's default.
void setChosenPrinter(const QString& name);
QString chosenPrinter();

// Draws every page on the printer, a new sheet for each; false when the
// printer could not be started.
bool printDocument(QPrinter& printer, const PrintDocument& document);

} // namespace platform

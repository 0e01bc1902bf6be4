#pragma once

#include <QDialog>
#include <QImage>

#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace platform {

class PrintDocument;

// The print preview: one page at a time, drawn only when it is shown, with
// page navigation, zoom and printing of the whole document.
class PreviewWindow : public QDialog {
  Q_OBJECT

public:
  PreviewWindow(const PrintDocument& document, const QString& title, QWidget* parent = nullptr);

  int pageCount() const;
  int page() const { return page_; } // from 0
  void setPage(int page);            // kept within the document
  double zoom() const { return zoom_; }
  void setZoom(double zoom); // 1 = the sheet at the screen's size; kept within 0.25 and 4
  void zoomIn();
  void zoomOut();
  // The page as it is shown now, at the screen's pixel ratio.
  QImage pageImage() const { return shown_; }
  // Asks for a printer and prints every page on it.
  void print();
  // Keeps the document alive with the window, for a preview left open on
  // its own after its opener has returned.
  void keep(std::shared_ptr<const PrintDocument> document) { kept_ = std::move(document); }

  QToolButton* firstButton = nullptr;
  QToolButton* previousButton = nullptr;
  QToolButton* nextButton = nullptr;
  QToolButton* lastButton = nullptr;
  QToolButton* zoomInButton = nullptr;
  QToolButton* zoomOutButton = nullptr;
  QToolButton* printButton = nullptr;
  QLabel* pageLabel = nullptr;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void render();

  const PrintDocument& document_;
  std::shared_ptr<const PrintDocument> kept_;
  QString title_;
  int page_ = 0;
  double zoom_ = 1.0;
  double ratio_ = 1.0;
  QImage shown_;
  QScrollArea* area_ = nullptr;
  QLabel* sheet_ = nullptr;
};

} // namespace platform

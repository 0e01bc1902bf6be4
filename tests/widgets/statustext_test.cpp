/*
 * Checks that a status text too long for its place is cut on screen and ends in an ellipsis, while
 * text() and the tool tip still give it whole. One window, a button over a status bar, gets a
 * short text and then a long one. Its own size, the button's place and the line's height must stay
 * as they were before. Widening the window at the end must bring the whole text back.
 */
#include "widgets/statustext.h"

#include "window_events.h"

#include <QDialog>
#include <QHelpEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QToolTip>
#include <QVBoxLayout>

using widgets::StatusText;

namespace {

// Hands the help event straight to the widget, so the answer comes at once, with no pointer
// resting over it.
QString toolTipOf(StatusText& text) {
  QToolTip::hideText();
  const QPoint middle = text.rect().center();
  QHelpEvent ask(QEvent::ToolTip, middle, text.mapToGlobal(middle));
  QApplication::sendEvent(&text, &ask);
  return QToolTip::text();
}

// A window with a button over a status line, as the program's windows are
// made.
struct StatusWindow {
  // Declared first because the initialisers below pass it on as parent. It deletes them with
  // itself.
  QDialog dialog;
  QPushButton* button = new QPushButton(QStringLiteral("Procesar"), &dialog);
  QStatusBar* bar = new QStatusBar(&dialog);
  StatusText* text = new StatusText(QStringLiteral("Preparar un Periodo"), bar);

  StatusWindow() {
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(button);
    bar->setSizeGripEnabled(false);
    // Stretch 1 gives the text the bar's spare width, so its room follows the width of the window.
    bar->addWidget(text, 1);
    layout->addWidget(bar);
    dialog.resize(400, 100);
  }
};

} // namespace

TEST(StatusText, ALongTextIsCutOnItsLineAndShownWholeAsItsToolTip) {
  StatusWindow w;
  ASSERT_TRUE(widgettests::showActive(w.dialog));
  // Taken after the window is shown and laid out. A long text that asked for more room would
  // change one of these.
  const QSize window = w.dialog.size();
  const QRect button = w.button->geometry();
  const int lineHeight = w.text->height();
  struct Case {
    QString text;
    bool cut;
  };
  for (const Case& c : {Case{QStringLiteral("Listo"), false},
                        Case{QStringLiteral("Copias en /home/operador/.local/share/velmoralite/c/velmora/respaldo. "
                                            "Marcaciones repetidas quitadas: 12. Valores que no cabian: 0."),
                             true}}) {
    SCOPED_TRACE(c.text.toStdString());
    w.text->setText(c.text);
    QApplication::processEvents();
    EXPECT_EQ(w.text->text(), c.text);
    EXPECT_EQ(w.text->isCut(), c.cut);
    if (c.cut) {
      EXPECT_TRUE(w.text->shownText().endsWith(QChar(0x2026)));
      EXPECT_LE(w.text->fontMetrics().horizontalAdvance(w.text->shownText()), w.text->contentsRect().width());
      EXPECT_EQ(toolTipOf(*w.text), c.text);
    } else {
      EXPECT_EQ(w.text->shownText(), c.text);
      EXPECT_TRUE(toolTipOf(*w.text).isEmpty());
    }
    EXPECT_EQ(w.dialog.size(), window);
    EXPECT_EQ(w.button->geometry(), button);
    EXPECT_EQ(w.text->height(), lineHeight);
  }
  // With room again the whole text shows.
  w.dialog.resize(2000, 100);
  QApplication::processEvents();
  EXPECT_FALSE(w.text->isCut());
}

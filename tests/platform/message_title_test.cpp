#include "platform/services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The width of the box that opens next, and the width its title needs in the
// frame: the title in bold, beside the frame's icon and three buttons. Posted
// before the box opens, it runs in the box's own event loop, once the box is
// shown; it then answers the box with its first button.
struct Measured {
  int box = 0;
  int title = 0;
};

void measureAndAnswerTheOpenBox(Measured& seen) {
  QTimer::singleShot(0, [&seen] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      QFont frameType = box->font();
      frameType.setBold(true);
      seen.box = box->width();
      seen.title = QFontMetrics(frameType).horizontalAdvance(box->windowTitle()) +
                   4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
      box->buttons().front()->click();
    }
  });
}

} // namespace

TEST(QtDialogs, ABoxIsWideEnoughForItsWholeTitle) {
  const auto dialogs = platform::qtServices().dialogs;
  struct Case {
    const char* title;
    const char* text;
    std::function<void(const QString&, const QString&)> open;
  };
  const auto message = [&](const QString& title, const QString& text) { dialogs->information(nullptr, title, text); };
  const auto question = [&](const QString& title, const QString& text) { dialogs->question(nullptr, title, text); };
  for (const Case& c : {Case{"Listado de Tardanzas .xls", "Proceso Realizado ", message},
                        Case{"Velmora Lite Asistencia 2.0.0.19", "Ok", message},
                        Case{"El Archivo de Registros especiales existe ", "Desea Revisarlo?", question}}) {
    SCOPED_TRACE(c.title);
    Measured seen;
    measureAndAnswerTheOpenBox(seen);
    c.open(QString::fromUtf8(c.title), QString::fromUtf8(c.text));
    ASSERT_GT(seen.box, 0) << "no box was shown";
    EXPECT_GE(seen.box, seen.title);
  }
}

TEST(QtDialogs, AQuestionAnswersNoUnlessYesIsChosen) {
  const auto dialogs = platform::qtServices().dialogs;
  for (const auto& [button, answer] : std::vector<std::pair<QMessageBox::StandardButton, bool>>{
           {QMessageBox::Yes, true}, {QMessageBox::No, false}}) {
    bool defaultIsNo = false;
    QTimer::singleShot(0, [&defaultIsNo, button = button] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        defaultIsNo = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
        box->button(button)->click();
      }
    });
    EXPECT_EQ(dialogs->question(nullptr, QStringLiteral("Aviso "), QStringLiteral("Desea Revisarlo?")), answer);
    EXPECT_TRUE(defaultIsNo);
  }
}

/*
 * Checks the guard that marks a window as working. While a Busy object lives, the widgets named to
 * it are off and the window refuses to close; when it ends, by scope, by exception or by done(),
 * the state it found comes back. The test window counts its close events to show whether its own
 * closing steps ran.
 */
#include "widgets/form.h"
#include "widgets/headerbar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Busy = widgets::TForm::Busy;

// A window that asks before it closes, as the download window does.
class TAsks : public widgets::TForm {
public:
  widgets::HeaderBar* oHeader = new widgets::HeaderBar(this);
  QPushButton* oButton1 = new QPushButton(QStringLiteral("Procesar "), this);
  QPushButton* oButton2 = new QPushButton(QStringLiteral("Salir"), this);
  int asked = 0;

  TAsks() {
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w :
         {static_cast<QWidget*>(oHeader), static_cast<QWidget*>(oButton1), static_cast<QWidget*>(oButton2)})
      layout->addWidget(w);
  }

protected:
  void closeEvent(QCloseEvent* event) override {
    // Counted before the base class decides, so a count of 0 means the refusal came before this
    // override was reached.
    ++asked;
    widgets::TForm::closeEvent(event);
  }
};

TEST(BusyWindow, TakesNoCommandAndDoesNotCloseWhileItWorks) {
  TAsks w;
  w.show();
  {
    const Busy busy(w, {w.oHeader, w.oButton1});
    EXPECT_TRUE(w.busy());
    EXPECT_FALSE(w.oHeader->isEnabled());
    EXPECT_FALSE(w.oButton1->isEnabled());
    EXPECT_TRUE(w.oButton2->isEnabled()) << "only the commands named";
    // Three ways out are tried, close(), Escape and reject(), and each must leave the window open.
    EXPECT_FALSE(w.close());
    QTest::keyClick(&w, Qt::Key_Escape);
    w.reject();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.asked, 0) << "the window's own closing steps do not run in the middle of a job";
  }
  EXPECT_FALSE(w.busy());
  EXPECT_TRUE(w.oHeader->isEnabled());
  EXPECT_TRUE(w.oButton1->isEnabled());
  EXPECT_TRUE(w.close());
  EXPECT_EQ(w.asked, 1);
  EXPECT_FALSE(w.isVisible());
}

TEST(BusyWindow, AJobThatFailsGivesTheWindowBack) {
  TAsks w;
  w.show();
  // The exception destroys the guard on its way out, so the checks below see the window after the
  // job has ended.
  EXPECT_THROW(
      {
        const Busy busy(w, {w.oHeader, w.oButton1}, Busy::Pointer::Wait);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("fallo");
      },
      std::runtime_error);
  EXPECT_FALSE(w.busy());
  EXPECT_TRUE(w.oHeader->isEnabled());
  EXPECT_TRUE(w.oButton1->isEnabled());
  // The override cursor belongs to the whole application, so one left behind would show over other
  // windows too.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible()) << "keys reach the window again";
}

TEST(BusyWindow, EndsWhenToldAndPutsBackWhatWasOffBefore) {
  TAsks w;
  // Off before the job starts, so ending the job must not switch it on.
  w.oButton2->setEnabled(false);
  Busy outer(w, {w.oHeader, w.oButton2});
  {
    // The header is already off when this guard takes it, so its end leaves the header off; simply
    // enabling it would open commands while the outer job runs.
    const Busy inner(w, {w.oHeader});
    EXPECT_TRUE(w.busy());
  }
  EXPECT_TRUE(w.busy()) << "the outer job still runs";
  EXPECT_FALSE(w.oHeader->isEnabled()) << "the inner job gives back what it found";
  outer.done();
  EXPECT_FALSE(w.busy());
  EXPECT_TRUE(w.oHeader->isEnabled());
  EXPECT_FALSE(w.oButton2->isEnabled());
  outer.done(); // ending twice changes nothing
  EXPECT_FALSE(w.busy());
  EXPECT_FALSE(w.oButton2->isEnabled());
}

} // namespace

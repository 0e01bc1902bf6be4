#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace widgettests {

// Shows the window and makes it the active one, so that focus changes take
// effect as on a desktop.
// Waits until the window is the one the application sends keys to; the
// platform reports it active a step before the application follows.
inline ::testing::AssertionResult becameActive(QWidget& window) {
  if (!QTest::qWaitForWindowActive(&window) ||
      !QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }))
    return ::testing::AssertionFailure() << "the window did not become active";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult showActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  window.activateWindow();
  return becameActive(window);
}

// How a click reaches a widget: handed straight to it (QTest's widget
// overloads), or delivered to its window as the platform delivers a person's
// click, so that Qt finds the widget under the pointer.
enum class ClickPath { Widget, Window };

inline const char* name(ClickPath path) { return path == ClickPath::Widget ? "widget" : "window"; }

inline void clickAt(QWidget* target, QPoint at, ClickPath path) {
  if (path == ClickPath::Widget) {
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    return;
  }
  QWidget* top = target->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, at));
}

inline void click(QWidget* target, ClickPath path) { clickAt(target, target->rect().center(), path); }

inline void doubleClick(QWidget* target, ClickPath path) {
  if (path == ClickPath::Widget) {
    QTest::mouseDClick(target, Qt::LeftButton);
    return;
  }
  QWidget* top = target->window();
  // Press, release, press (taken for a double click), release.
  QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, target->rect().center()));
}

// Types each character as a key carrying that text, whatever the
// character (QTest::keyClicks passes only Latin-1 through).
inline void typeText(QWidget* target, const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace widgettests

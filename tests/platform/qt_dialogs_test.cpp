/*
 * Opens real Qt message boxes and checks the icon, title, text and buttons that the dialog service
 * gives them. Since message() blocks until its box closes, a reader is queued first; it fills a
 * Seen from inside the box's event loop and accepts the box, and the checks run afterwards.
 */
#include "platform/services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The defaults describe a box that was not found, so found must be checked before the other fields
// mean anything.
struct Seen {
  bool found = false;
  bool visible = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QStringList buttons;
};

// Reads the message box that is open and accepts it. Posted before the box
// opens, it runs in the box's own event loop, once the box is shown.
void readAndAcceptTheOpenBox(Seen& seen) {
  // The lambda holds seen by reference, so the caller's object must live until the timer has
  // fired.
  QTimer::singleShot(0, [&seen] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) continue;
      seen.found = true;
      seen.visible = box->isVisible();
      seen.icon = box->icon();
      seen.title = box->windowTitle();
      seen.text = box->text();
      for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
      // Accepting ends the box's event loop; without it message() would wait for a user.
      box->accept();
    }
  });
}

} // namespace

TEST(QtDialogs, EachKindOfMessageShowsItsIconAndOneAcceptButton) {
  const auto dialogs = platform::qtServices().dialogs;
  const std::vector<std::pair<platform::MessageKind, QMessageBox::Icon>> cases = {
      {platform::MessageKind::Information, QMessageBox::Information},
      {platform::MessageKind::Warning, QMessageBox::Warning},
      {platform::MessageKind::Plain, QMessageBox::NoIcon},
  };
  for (const auto& [kind, icon] : cases) {
    SCOPED_TRACE(static_cast<int>(kind));
    Seen seen;
    readAndAcceptTheOpenBox(seen);
    dialogs->message(nullptr, kind, QStringLiteral("Precaucion "), QStringLiteral("No se pudo Guardar la Copia "));
    // Stops here if no box was read: the default icon NoIcon is also what the Plain case expects
    // and would pass by accident.
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.icon, icon);
    EXPECT_EQ(seen.title, QStringLiteral("Precaucion "));
    EXPECT_EQ(seen.text, QStringLiteral("No se pudo Guardar la Copia "));
    EXPECT_EQ(seen.buttons.size(), 1);
  }

  Seen ordinary;
  readAndAcceptTheOpenBox(ordinary);
  dialogs->information(nullptr, QStringLiteral("Aviso "), QStringLiteral("Acceso No Autorizado "));
  ASSERT_TRUE(ordinary.found);
  EXPECT_EQ(ordinary.icon, QMessageBox::Information);
}

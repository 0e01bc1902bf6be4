/*
 * Checks the way from a window's equipment buttons to a connected clock: which button counts as
 * the chosen slot, what a saved slot record makes connectSlot do, and what the user sees when no
 * clock answers. Each record is written to the work folder first, because connectSlot gets only a
 * window and a slot number and takes the rest from the record. Slots count from 1, with 0 for
 * none, while the button array counts from 0.
 */
#include "clocks/windows/slotconnection.h"

#include "support/clock_env.h"
#include "clocks/windows/tcclock.h"
#include "support/scripted_test.h"
#include "widgets/form.h"

#include <QRadioButton>

#include <gtest/gtest.h>

using clocktest::address;

namespace {

class SlotConnectionTest : public testsupport::ScriptedTest {
protected:
  clocktest::ClockEnv world;
  widgets::TForm window;

  // A clock object can be created only when its component is registered, so this has to happen
  // before connectSlot is called.
  void SetUp() override { world.registerBuiltComponent(); }
};

TEST_F(SlotConnectionTest, TheFirstCheckedButtonIsTheSlot) {
  std::array<QRadioButton*, 5> b{};
  std::array<QAbstractButton*, 5> buttons{};
  for (std::size_t i = 0; i < 5; ++i) {
    b[i] = new QRadioButton(&window);
    // Radio buttons under one parent exclude each other by default. With that left on, checking
    // b[1] would uncheck b[3] and the case of two checked buttons could not arise.
    b[i]->setAutoExclusive(false);
    buttons[i] = b[i];
  }
  EXPECT_EQ(clocks::checkedSlot(buttons), 0);
  b[3]->setChecked(true);
  EXPECT_EQ(clocks::checkedSlot(buttons), 4);
  // Elements 1 and 3 are now both checked and the lower one wins: 1 + 1 = 2.
  b[1]->setChecked(true);
  EXPECT_EQ(clocks::checkedSlot(buttons), 2);
}

TEST_F(SlotConnectionTest, ANetworkSlotConnectsToItsTrimmedAddressAndAUsbSlotToItsMachine) {
  auto net = world.clock(1, 1, QStringLiteral("RED0000001"));
  auto usb = world.clock(2, 3, QStringLiteral("USB0000003"));
  // One leading blank: the field holds 15 characters, as many as the
  // longest address this test can have.
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 1, true, " " + address(1).toStdString(), false));
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 3, false, address(1).toStdString(), true));

  const auto first = clocks::connectSlot(&window, 1);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->connected);
  // The window is the clock's Qt parent and deletes it, so the test only disconnects.
  EXPECT_EQ(first->clock->parent(), &window);
  QString serial;
  EXPECT_TRUE(first->clock->GETSERIALNUMBER(1, serial));
  EXPECT_EQ(serial, QStringLiteral("RED0000001"));

  // A further connect makes a further clock object; the USB slot ignores
  // the address it holds.
  const auto third = clocks::connectSlot(&window, 3);
  ASSERT_TRUE(third.has_value());
  ASSERT_TRUE(third->connected);
  EXPECT_NE(third->clock, first->clock);
  EXPECT_TRUE(third->record.control);
  EXPECT_TRUE(third->clock->GETSERIALNUMBER(3, serial));
  EXPECT_EQ(serial, QStringLiteral("USB0000003"));
  first->clock->DISCONNECT();
  third->clock->DISCONNECT();
}

TEST_F(SlotConnectionTest, NoClockShowsTheWindowsFailureMessage) {
  ASSERT_TRUE(clocks::writeSlotRecord(world.work, 2, true, address(5).toStdString(), false));
  // Queued before the call, because the message appears inside connectSlot. The trailing blanks
  // are part of the text.
  scripted.dialogs().expectInformation(QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "));
  const auto net = clocks::connectSlot(&window, 2);
  // A failed connection still fills the optional; connected tells the outcome.
  ASSERT_TRUE(net.has_value());
  EXPECT_FALSE(net->connected);

  // USB slot 4 with no socket; a window with its own text.
  scripted.dialogs().expectInformation(QStringLiteral("No hay Conexion "), QStringLiteral("Verifique cableado"));
  const auto usb = clocks::connectSlot(&window, 4, {QStringLiteral("No hay Conexion "), QStringLiteral("Verifique cableado")});
  ASSERT_TRUE(usb.has_value());
  EXPECT_FALSE(usb->connected);

  // A window whose failure is a warning.
  scripted.dialogs().expectMessage(platform::MessageKind::Warning, QStringLiteral("Fallo de Conexion "),
                                   QStringLiteral("Aviso "));
  const auto warned = clocks::connectSlot(&window, 2, {QStringLiteral("Fallo de Conexion "), QStringLiteral("Aviso "),
                                                       platform::MessageKind::Warning});
  ASSERT_TRUE(warned.has_value());
  EXPECT_FALSE(warned->connected);

  using Kind = platform::ScriptedDialogs::Kind;
  const auto& shown = scripted.dialogs().shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, QStringLiteral("Fallo de Conexion "));
  EXPECT_EQ(shown[0].kind, Kind::Information);
  EXPECT_EQ(shown[2].kind, Kind::Warning);
}

} // namespace

/*
 * Takes a window from its option buttons to a connected clock. The checked button gives a slot
 * number counted from 1, readSlot turns that number into a settings record, and the record decides
 * between network and USB. The connectSlot overloads build on one another: one adds making the
 * clock object and the next adds reading the record, so the failure message is shown in a single
 * place.
 */
#include "clocks/windows/slotconnection.h"

#include "clocks/windows/tcclock.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/tablestep.h"

#include <QAbstractButton>
#include <QRadioButton>

#include <algorithm>

namespace clocks {

int checkedSlot(const std::array<QAbstractButton*, kSlotCount>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] && buttons[i]->isChecked()) return static_cast<int>(i) + 1;
  return 0;
}

int chosenSlot(const std::array<QRadioButton*, kSlotCount>& buttons) {
  std::array<QAbstractButton*, kSlotCount> abstract{};
  // An array of QRadioButton pointers does not convert to an array of base class pointers, so they
  // are copied one by one.
  std::copy(buttons.begin(), buttons.end(), abstract.begin());
  return std::max(1, checkedSlot(abstract));
}

std::optional<SlotRecord> readSlot(int slot) {
  std::optional<SlotRecord> record;
  widgets::tableStep([&] { record = readSlotRecord(platform::workingFolder(), slot); },
                     QString::fromLatin1(kSettingsFile));
  return record;
}

bool connectSlot(TCCLOCK& clock, QWidget* window, int slot, const SlotRecord& record, const SlotFailure& failure) {
  const bool connected = record.network()
                             ? clock.CONNECT_NET(QString::fromStdString(record.trimmedAddress()), kClockPort)
                             : clock.CONNECT_USB(slot);
  if (!connected && !failure.text.isEmpty())
    platform::dialogs().message(window, failure.kind, failure.title, failure.text);
  return connected;
}

SlotConnection connectSlot(QWidget* window, int slot, const SlotRecord& record, const SlotFailure& failure) {
  SlotConnection c;
  c.slot = slot;
  c.record = record;
  c.clock = new TCCLOCK(window);
  // The waits go in before Create, which applies them. A zero is held back because setTimeouts
  // would raise it to 1.
  if (failure.connectMs > 0) c.clock->setTimeouts(failure.connectMs, failure.callMs);
  c.clock->Create();
  c.connected = connectSlot(*c.clock, window, slot, record, failure);
  return c;
}

std::optional<SlotConnection> connectSlot(QWidget* window, int slot, const SlotFailure& failure) {
  const auto record = readSlot(slot);
  if (!record) return std::nullopt;
  return connectSlot(window, slot, *record, failure);
}

} // namespace clocks

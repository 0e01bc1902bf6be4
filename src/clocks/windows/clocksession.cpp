/*
 * Carries the part of a window that deals with one clock session: the slot buttons, the connection
 * and its end. dropSession clears away the old clock object, then connectSession stores the new
 * one in oClock; endSession and linkLost leave the object in place. The flag is lowered here but
 * raised only by the window itself.
 */
#include "clocks/windows/clocksession.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

namespace clocks {

ClockSessionForm::ClockSessionForm(QWidget* owner) : widgets::TForm(owner) {}

ClockSessionForm::~ClockSessionForm() = default;

void ClockSessionForm::setClockTimeouts(int connectMs, int callMs) {
  connectMs_ = connectMs;
  callMs_ = callMs;
}

void ClockSessionForm::makeSlotButtons(QGroupBox* box, std::array<QRadioButton*, kSlotCount>& buttons,
                                       bool fifthFirst) {
  auto* row = new QHBoxLayout(box);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    buttons[i] = new QRadioButton(QStringLiteral("Reloj %1").arg(i + 1), box);
    buttons[i]->setObjectName(QStringLiteral("oReloj%1").arg(i + 1));
  }
  // Only the layout order turns round; buttons[0] is "Reloj 1" either way.
  if (fifthFirst)
    for (std::size_t i = buttons.size(); i-- > 0;) row->addWidget(buttons[i]);
  else
    for (QRadioButton* b : buttons) row->addWidget(b);
  buttons[0]->setChecked(true);
}

QLabel* ClockSessionForm::makeConnectionLabel(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("oLabel1"));
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->hide();
  return label;
}

void ClockSessionForm::dropSession(bool& connected, QLabel* label) {
  // oClock is a QPointer and becomes null once its object is deleted, so a second call skips this
  // block.
  if (oClock) {
    if (connected) oClock->DISCONNECT();
    delete oClock.data();
  }
  connected = false;
  label->hide();
}

SlotConnection ClockSessionForm::connectSession(int slot, const SlotRecord& record, platform::MessageKind kind) {
  SlotFailure failure;
  failure.kind = kind;
  failure.connectMs = connectMs_;
  failure.callMs = callMs_;
  const SlotConnection link = connectSlot(this, slot, record, failure);
  oClock = link.clock;
  return link;
}

SlotConnection ClockSessionForm::connectSession(int slot, const QString& address, bool network) {
  SlotRecord record;
  record.exists = true;
  // Fills a record by hand so that the other overload does the connecting.
  record.kind.assign(1, network ? 'e' : 'u');
  record.address = address.toStdString();
  return connectSession(slot, record, network ? platform::MessageKind::Warning : platform::MessageKind::Information);
}

void ClockSessionForm::endSession(bool& connected, QLabel* label) {
  if (connected && oClock) {
    oClock->DISCONNECT();
    label->hide();
  }
  connected = false;
}

bool ClockSessionForm::linkLost(bool& connected, QLabel* label) {
  // Without a clock object there is no link to lose, and the flag stays as it is.
  if (!oClock || oClock->connected()) return false;
  connected = false;
  label->hide();
  return true;
}

int progressPercent(std::size_t done, std::size_t count) {
  // Avoids dividing by zero; 2 of 3 gives 200 / 3 = 66.
  if (count == 0) return 0;
  return static_cast<int>(std::min<std::size_t>(100, done * 100 / count));
}

} // namespace clocks

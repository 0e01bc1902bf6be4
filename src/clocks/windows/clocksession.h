#pragma once

#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "platform/services.h"
#include "widgets/arraygrid.h"
#include "widgets/form.h"

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <array>
#include <cstddef>
#include <vector>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace clocks {

// A window holding one clock session at a time: the clock object it made
// for the session, the waits that object is given, and the steps every such
// window takes the same way (choose the slot, connect, end the session, see
// the link gone). What each window calls its connection flag and its label
// stays the window's own, so those are passed in.
class ClockSessionForm : public widgets::TForm {
  Q_OBJECT

public:
  explicit ClockSessionForm(QWidget* owner = nullptr);
  ~ClockSessionForm() override;

  // Waits of the clock calls (tests shorten them).
  void setClockTimeouts(int connectMs, int callMs);

  QPointer<TCCLOCK> oClock;

protected:
  // "Reloj 1" to "Reloj 5" in `box`, named oReloj1 .. oReloj5, the first
  // checked, laid out from the first or from the fifth.
  static void makeSlotButtons(QGroupBox* box, std::array<QRadioButton*, kSlotCount>& buttons, bool fifthFirst);

  // The bold connection label, hidden until a session begins.
  QLabel* makeConnectionLabel(const QString& text = {});

  // Ends the earlier session before a new one begins: its clock object goes,
  // so that its events no longer reach the window.
  void dropSession(bool& connected, QLabel* label);

  // Connects a new clock object to `slot` as `record` says, with the
  // window's waits; a refused connection shows "Fallo de Conexion " with
  // `kind`.
  SlotConnection connectSession(int slot, const SlotRecord& record, platform::MessageKind kind);
  // The same for settings given rather than read: the clock at `address`
  // over the network, or on USB. A refused network connection warns, a
  // refused USB one informs.
  SlotConnection connectSession(int slot, const QString& address, bool network);

  // Disconnects a session still open, as "Salir" does before the window
  // closes.
  void endSession(bool& connected, QLabel* label);

  // Whether the link went while the window worked; the window is then no
  // longer connected.
  bool linkLost(bool& connected, QLabel* label);

  // The text colour of a list row whose element `entry` is its place in
  // `list`: red for an item the other list does not know (`known` false),
  // the window's text colour otherwise.
  template <class Item>
  QColor knownColour(const widgets::GridRow& row, int entry, const std::vector<Item>& list, bool Item::*known) const {
    const auto at = static_cast<std::size_t>(row.value(entry).toInt());
    if (at < list.size() && !(list[at].*known)) return QColor(255, 0, 0);
    return palette().color(QPalette::WindowText);
  }

  int connectMs_ = 0;
  int callMs_ = 0;
};

// A share of the work as a progress bar shows it: none of nothing, never
// past the end.
int progressPercent(std::size_t done, std::size_t count);

} // namespace clocks

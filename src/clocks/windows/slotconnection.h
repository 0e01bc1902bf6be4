#pragma once

#include "clocks/connsettings.h"
#include "platform/services.h"

#include <QString>

#include <array>
#include <optional>

class QAbstractButton;
class QRadioButton;
class QWidget;

// The slot connection every clock window goes through: the slot chosen by
// its five option buttons, the slot's record of "user020.dat", a new clock
// object on the window, the connection over the network (port 4370) or USB,
// and the window's failure message when it does not connect.
namespace clocks {

class TCCLOCK;

inline constexpr int kClockPort = 4370;

// The first checked button of "Reloj 1" to "Reloj 5", in that order; 0 when
// none is checked.
int checkedSlot(const std::array<QAbstractButton*, kSlotCount>& buttons);

// The slot a window's "Reloj 1" to "Reloj 5" choose; the first when none
// is checked.
int chosenSlot(const std::array<QRadioButton*, kSlotCount>& buttons);

// The slot's record from the working folder's "user020.dat". A table another
// station holds shows the notice that says so and gives nothing.
std::optional<SlotRecord> readSlot(int slot);

// How a window's connection differs: what it shows when its clock does not
// answer ("Fallo de Conexion " titled "Aviso " as a rule; no text: nothing
// is shown) and with which icon, as windows differ there, and the waits of
// the new clock object (0: the component's own; tests shorten them).
struct SlotFailure {
  QString text = QStringLiteral("Fallo de Conexion ");
  QString title = QStringLiteral("Aviso ");
  platform::MessageKind kind = platform::MessageKind::Information;
  int connectMs = 0;
  int callMs = 0;
};

struct SlotConnection {
  int slot = 0;
  SlotRecord record;        // the slot's settings used
  TCCLOCK* clock = nullptr; // the new clock object, a control of the window
  bool connected = false;
};

// Connects the window's own clock object to the slot as its record says:
// CONNECT_NET(address, 4370) for a network slot, else CONNECT_USB(slot),
// for windows that keep one object for their whole life. A refused
// connection shows `failure` (its waits are not applied here). Whether the
// clock answered.
bool connectSlot(TCCLOCK& clock, QWidget* window, int slot, const SlotRecord& record, const SlotFailure& failure = {});

// Creates a new clock object on `window` and connects it to the slot as its
// record says: CONNECT_NET(address, 4370) for a network slot, else
// CONNECT_USB(slot). A refused connection shows `failure`. Earlier clock
// objects of the window stay as they are. The caller disconnects
// (DISCONNECT) when its work is done.
SlotConnection connectSlot(QWidget* window, int slot, const SlotRecord& record, const SlotFailure& failure = {});

// The same, reading the slot's record first; nothing, with nothing shown
// past the table notice, when the record cannot be read.
std::optional<SlotConnection> connectSlot(QWidget* window, int slot, const SlotFailure& failure = {});

} // namespace clocks

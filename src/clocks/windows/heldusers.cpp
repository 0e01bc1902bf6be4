#include "clocks/windows/heldusers.h"

#include "clocks/windows/tcclock.h"

#include <cstdint>

namespace clocks {

bool HeldUsers::read(TCCLOCK& clock, int machine, bool tft) {
  users_.clear();
  if (!clock.READALLUSERID(machine)) return false;
  QString name, password;
  int privilege = 0;
  bool enabled = true;
  if (tft) {
    QString id;
    while (clock.SSR_GETALLUSERINFO(machine, id, name, password, privilege, enabled))
      users_[id] = {privilege, password};
  } else {
    std::int64_t id = 0;
    while (clock.GETALLUSERINFO(machine, id, name, password, privilege, enabled))
      users_[QString::number(id)] = {privilege, password};
  }
  // The walk also ends when the link goes; a list cut short would pass a
  // user it never reached for a new one.
  if (!clock.connected()) {
    users_.clear();
    return false;
  }
  return true;
}

HeldUsers::Held HeldUsers::forUser(const QString& id) const {
  const auto it = users_.find(id);
  return it == users_.end() ? Held{} : it->second;
}

} // namespace clocks

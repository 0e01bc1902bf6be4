#pragma once

#include <QString>

#include <map>

namespace clocks {

class TCCLOCK;

// What a clock holds for its users that a user write sends again: the
// privilege and the password. A write that sent a clock administrator as a
// plain user with no password would demote them and clear what they key in
// at the clock, so the windows that write users take both from here.
class HeldUsers {
public:
  struct Held {
    int privilege = 0;
    QString password;
  };

  // Reads the clock's user list in one transfer; false, keeping nothing,
  // when it could not be read whole.
  bool read(TCCLOCK& clock, int machine, bool tft);
  // What to send for the user the clock lists under `id` (a plain clock's
  // number as decimal text): the clock's own values for a user it has, a
  // plain user with no password for a new one.
  Held forUser(const QString& id) const;

private:
  std::map<QString, Held> users_;
};

} // namespace clocks

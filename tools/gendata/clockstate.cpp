/*
 * Copies the generated users and punches, in the order given, into the emulator's state structure
 * and saves it in a single call. Users and punches are tied together by the id text alone, so both
 * must spell it alike.
 */
#include "clockstate.h"

#include "state.h"

namespace gendata {

void writeClockState(const std::filesystem::path& file, const std::vector<ClockUser>& users,
                     const std::vector<ClockPunch>& log) {
  clockemu::State state;
  state.users.reserve(users.size());
  for (const auto& u : users) {
    clockemu::User user;
    user.id = QString::fromStdString(u.id);
    user.name = QString::fromStdString(u.name);
    user.card = u.card;
    state.users.push_back(std::move(user));
  }
  state.log.reserve(log.size());
  for (const auto& p : log) {
    clockemu::LogRecord r;
    r.id = QString::fromStdString(p.user);
    r.verify = p.verify;
    r.state = p.state;
    r.time = QString::fromStdString(p.time);
    state.log.push_back(std::move(r));
  }
  clockemu::saveState(QString::fromStdString(file.string()), state);
}

} // namespace gendata

#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The emulated clock's state file, written through the emulator's own
// library so that the emulator reads exactly what it would have written.
namespace gendata {

struct ClockUser {
  std::string id;   // the personnel code's number, without leading zeros
  std::string name; // the DNI, as the program stores it on a clock
  long long card = 0;
};

struct ClockPunch {
  std::string user;
  int state = 0;    // 0 entering, 1 leaving
  int verify = 1;   // 1 finger, 2 card
  std::string time; // "yyyy-mm-dd hh:mm:ss"
};

// Replaces the file in one step.
void writeClockState(const std::filesystem::path& file, const std::vector<ClockUser>& users,
                     const std::vector<ClockPunch>& log);

} // namespace gendata

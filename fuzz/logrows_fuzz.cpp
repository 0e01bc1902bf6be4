// Any text as the time of a log record, and any user number: the row read
// from it and the copy written of it never crash or read out of bounds.
#include "capture/download.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  static const capture::Persons persons = [] {
    capture::Persons p;
    capture::PersonInfo ana;
    ana.code = "00000007";
    ana.dni = "40000007";
    ana.name = "ANA";
    ana.active = true;
    p[ana.code] = ana;
    return p;
  }();
  long long user = 0;
  std::memcpy(&user, data, sizeof user);
  const int slot = data[8] % 6;
  const std::string_view rest(reinterpret_cast<const char*>(data + 9), size - 9);
  const auto fromText = capture::rowFromTimeText(user, rest, slot, slot % 2 == 0, persons);
  const auto fromRecord = capture::rowFromRecord(
      rest.substr(0, 24), static_cast<int>(user % 3000), static_cast<int>(user % 14), static_cast<int>(user % 33),
      static_cast<int>(user % 25), static_cast<int>(user % 61), static_cast<int>(user % 61), slot, false, persons);
  (void)capture::copyText({fromText, fromRecord});
  (void)capture::memoLine(fromText);
  (void)fromRecord.no();
  return 0;
}

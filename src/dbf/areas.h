#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The open tables as numbered work areas, so that the error log can say what
// was open when an error arose, and the flag that tells a caller its last
// open or append lock was refused by another station.
namespace dbf {

struct AreaState {
  std::string alias;
  std::uint32_t recno = 0;
  int order = 0;         // 0: record order
  std::string activeKey; // the controlling index's key expression; "" for none
};

struct OpenArea {
  int number = 0;
  AreaState state;
};

namespace detail {
struct AreaRegistry {
  std::mutex mutex;
  std::vector<std::pair<int, std::function<AreaState()>>> areas; // by number
  int current = 1; // as before any table is opened: the first area
  bool networkError = false;
};
inline AreaRegistry& areaRegistry() {
  static AreaRegistry registry;
  return registry;
}
} // namespace detail

// A table's work area while it is open. A new table takes the lowest free
// number from 1, as the next unused area was selected for it, and becomes
// the current area.
class AreaSlot {
public:
  AreaSlot() = default;
  ~AreaSlot() { release(); }
  AreaSlot(const AreaSlot&) = delete;
  AreaSlot& operator=(const AreaSlot&) = delete;

  void claim(std::function<AreaState()> describe) {
    release();
    auto& r = detail::areaRegistry();
    std::lock_guard lock(r.mutex);
    int n = 1;
    auto at = r.areas.begin();
    while (at != r.areas.end() && at->first == n) {
      ++n;
      ++at;
    }
    r.areas.insert(at, {n, std::move(describe)});
    r.current = n;
    number_ = n;
  }

  void release() {
    if (number_ == 0) return;
    auto& r = detail::areaRegistry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.areas, [n = number_](const auto& a) { return a.first == n; });
    number_ = 0;
  }

  int number() const { return number_; }

private:
  int number_ = 0;
};

// The open work areas in ascending number.
inline std::vector<OpenArea> openAreas() {
  auto& r = detail::areaRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<OpenArea> out;
  out.reserve(r.areas.size());
  for (const auto& [n, describe] : r.areas) out.push_back({n, describe()});
  return out;
}

// The number of the area selected last; it stays selected after its table
// closes, as an emptied area does.
inline int currentArea() {
  auto& r = detail::areaRegistry();
  std::lock_guard lock(r.mutex);
  return r.current;
}

inline void setNetworkError(bool on) {
  auto& r = detail::areaRegistry();
  std::lock_guard lock(r.mutex);
  r.networkError = on;
}
inline bool networkError() {
  auto& r = detail::areaRegistry();
  std::lock_guard lock(r.mutex);
  return r.networkError;
}

} // namespace dbf

#pragma once

#include "dbf/table.h"

namespace datastore {

// Sets the program-wide hide-deleted switch for one scope and puts back
// what it found, however the scope ends: for an operation whose result would
// be wrong under the switch's other state (the download's duplicate test
// must see annulled punches), and for tests that need one state.
class HideDeleted {
public:
  explicit HideDeleted(bool on) : was_(dbf::hideDeleted()) { dbf::setHideDeleted(on); }
  ~HideDeleted() { dbf::setHideDeleted(was_); }
  HideDeleted(const HideDeleted&) = delete;
  HideDeleted& operator=(const HideDeleted&) = delete;

private:
  bool was_;
};

} // namespace datastore

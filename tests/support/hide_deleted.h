#pragma once

#include "dbf/table.h"

namespace testsupport {

// Sets the program-wide hide-deleted switch for one scope and puts it back.
class HideDeleted {
public:
  explicit HideDeleted(bool on) : was_(dbf::hideDeleted()) { dbf::setHideDeleted(on); }
  ~HideDeleted() { dbf::setHideDeleted(was_); }
  HideDeleted(const HideDeleted&) = delete;
  HideDeleted& operator=(const HideDeleted&) = delete;

private:
  bool was_;
};

} // namespace testsupport

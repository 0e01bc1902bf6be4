#pragma once

#include "schedules/schedule.h"

// The office schedule the generation tests give their persons: 08:00-13:00
// and 14:00-18:00, Saturday and Sunday off, cut-off 05:00.
namespace testsupport {

inline schedules::Schedule office() {
  schedules::Schedule s;
  s.code = "01";
  s.type = 'N';
  s.general = {"08:00", "13:00", "14:00", "18:00"};
  s.cutOff = "05:00";
  s.rest = "SA_DO_";
  return s;
}

} // namespace testsupport

#pragma once

#include "datastore/hidedeleted.h"

namespace testsupport {

// The program's own guard, under the name the tests know it by.
using HideDeleted = datastore::HideDeleted;

} // namespace testsupport

/*
 * Holds the one Session, built on the first call and shared by reference.
 */
#include "shell/session.h"

namespace shell {

Session& session() {
  static Session s;
  return s;
}

} // namespace shell

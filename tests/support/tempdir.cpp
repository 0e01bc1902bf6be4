/*
 * Makes a uniquely named folder, in shared memory on request or else in the system's temporary
 * folder, and deletes its whole tree on destruction.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testsupport {

namespace {

std::filesystem::path baseFor(TempDir::Where where) {
  if (where == TempDir::Where::Memory) {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ec;
    // Without a writable /dev/shm, a request for memory falls through to the temporary folder.
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
  }
  return std::filesystem::temp_directory_path();
}

} // namespace

TempDir::TempDir(Where where) {
  // mkdtemp writes the chosen name over the X's in this buffer, so path_ is taken from it
  // afterwards.
  std::string pattern = (baseFor(where) / "velmora-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is not thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

} // namespace testsupport

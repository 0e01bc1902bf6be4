/*
 * Replaces files by staging and renaming: stage() writes a flushed temporary beside the final
 * name, and a rename then puts it in place. copyDrivers stages its whole list before the first
 * rename, while copyReplacing handles one file and first looks whether source and target are
 * already the same. Both flush the folder after renaming. Failures come back as the system's text,
 * and temporaries not yet renamed are unlinked on the way out.
 */
#include "clocks/drivers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace clocks {
namespace {

std::string systemReason(int error) { return std::strerror(error); }

// An open descriptor closed on every way out.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reported an error (a late write error).
  bool close() {
    // The member is cleared before the close, so the destructor can't close the same number again
    // after it has been given to another open file.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int fd_;
};

// Writes the whole of `from` into a new file beside `finalName`, flushed to
// the disk; its path, or the reason it could not be made.
std::optional<fs::path> stage(const fs::path& from, const fs::path& finalName, std::string* why) {
  const Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    *why = systemReason(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) {
    *why = systemReason(errno);
    return std::nullopt;
  }
  // A folder also opens read-only without error, so the kind is checked here, before a temporary
  // exists.
  if (!S_ISREG(info.st_mode)) {
    *why = systemReason(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    return std::nullopt;
  }
  // A rename can't cross file systems, so the temporary goes in the target's own folder:
  // "comms.dll" is staged as ".comms.dll." plus six characters that mkostemp fills in.
  std::string name = (finalName.parent_path() / ("." + finalName.filename().string() + ".XXXXXX")).string();
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  Fd out(::mkostemp(pattern.data(), O_CLOEXEC));
  if (out.get() < 0) {
    *why = systemReason(errno);
    return std::nullopt;
  }
  const fs::path staged(pattern.data());
  // Callers pass errno by value, because the unlink in here may change it.
  const auto fail = [&](int error) {
    *why = systemReason(error);
    ::unlink(staged.c_str());
    return std::nullopt;
  };
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) break;
    // One write may take fewer bytes than asked, so the rest of the buffer is offered again.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.get(), buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      done += put;
    }
  }
  // mkostemp makes the file readable and writable by its owner alone; the source's mode bits are
  // put back before the rename.
  if (::fchmod(out.get(), info.st_mode & 07777) != 0) return fail(errno);
  if (::fsync(out.get()) != 0) return fail(errno);
  if (!out.close()) return fail(errno);
  return staged;
}

// The renames reach the disk with the folder.
void syncFolder(const fs::path& folder) {
  const Fd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.get() >= 0) ::fsync(handle.get());
}

} // namespace

fs::path driverSource(const fs::path& workFolder, const fs::path& installed) {
  std::error_code error;
  const fs::path own = workFolder / "driver";
  if (fs::is_directory(own, error) || installed.empty() || !fs::is_directory(installed, error)) return own;
  return installed;
}

std::optional<DriverCopyFailure> copyDrivers(const fs::path& source, const fs::path& target,
                                             const std::function<void(int)>& before) {
  std::vector<fs::path> staged;
  const auto discard = [&] {
    for (const auto& file : staged) ::unlink(file.c_str());
  };
  for (std::size_t k = 0; k < kDriverFiles.size(); ++k) {
    if (before) before(static_cast<int>(k));
    std::string why;
    const auto file = stage(source / kDriverFiles[k], target / kDriverFiles[k], &why);
    if (!file) {
      discard();
      return DriverCopyFailure{kDriverFiles[k], why};
    }
    staged.push_back(*file);
  }
  for (std::size_t k = 0; k < staged.size(); ++k) {
    const fs::path finalName = target / kDriverFiles[k];
    if (::rename(staged[k].c_str(), finalName.c_str()) != 0) {
      const int error = errno;
      // Files before k already have their final names, so just the rest are unlinked. With k = 2,
      // files 0 and 1 stay replaced and temporaries 2 to 8 go.
      staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(k));
      discard();
      return DriverCopyFailure{kDriverFiles[k], systemReason(error)};
    }
  }
  syncFolder(target);
  return std::nullopt;
}

std::optional<std::string> copyReplacing(const fs::path& source, const fs::path& target) {
  std::error_code error;
  if (fs::exists(target, error) && fs::equivalent(source, target, error)) return std::nullopt;
  std::string why;
  const auto staged = stage(source, target, &why);
  if (!staged) return why;
  if (::rename(staged->c_str(), target.c_str()) != 0) {
    why = systemReason(errno);
    ::unlink(staged->c_str());
    return why;
  }
  syncFolder(target.parent_path());
  return std::nullopt;
}

} // namespace clocks

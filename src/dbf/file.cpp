#include "dbf/file.h"

#include "dbf/error.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dbf {

namespace {
FileStepHook gStepHook;
thread_local bool tNoWaits = false;

void step(FileStep what, const std::filesystem::path& path) {
  if (gStepHook) gStepHook(what, path);
}

// 1 when taken, 0 when another holder has a conflicting lock, -1 on any
// other failure (errno tells).
int setLock(int fd, std::uint64_t offset, bool exclusive, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? 0 : -1;
  }
}

// The byte a claim locks: none of those the tables and the placing lists
// lock, so that a run opens the table it claimed like any other.
constexpr std::uint64_t kClaimByte = 2'000'000'000'000ull;

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> idOf(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The files this process has claimed, each held by a descriptor of its own
// that locks the claim byte. A file is known by what it is, not by its
// name: a rename keeps the lock on it.
struct Claims {
  struct Claim {
    std::filesystem::path path; // absolute: the current folder may change
    FileId id;
    int fd;
  };
  std::mutex mutex;
  pid_t pid = 0;
  std::string mark;
  std::vector<Claim> held;

  // A child of fork() starts with its parent's descriptors: their locks
  // are the parent's and stay the parent's when the child lets them go.
  void forThisProcess() {
    if (pid == ::getpid()) return;
    for (const auto& c : held) ::close(c.fd);
    held.clear();
    mark.clear();
    pid = ::getpid();
  }
  std::optional<std::size_t> find(const FileId& id) const {
    for (std::size_t i = 0; i < held.size(); ++i)
      if (held[i].id == id) return i;
    return std::nullopt;
  }
  void drop(std::size_t i) {
    ::close(held[i].fd);
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Claimed files removed or renamed other than through this layer (a
  // failed build's scratch file) are let go here.
  void prune() {
    for (std::size_t i = held.size(); i-- > 0;)
      if (idOf(held[i].path) != held[i].id) drop(i);
  }
};

Claims& claims() {
  // Never destroyed: a table closed by another static's destructor at exit
  // still hands its files back through here.
  static Claims* all = new Claims;
  return *all;
}

// Whatever fails here leaves a claim standing until the next claim looks
// (prune): a claim on a file that is gone stands in nobody's way.
void claimsRenamed(const std::optional<FileId>& from, const std::optional<FileId>& replaced,
                   const std::filesystem::path& to) noexcept {
  try {
    auto& c = claims();
    const std::lock_guard guard(c.mutex);
    c.forThisProcess();
    const auto mine = from ? c.find(*from) : std::nullopt;
    const auto theirs = replaced ? c.find(*replaced) : std::nullopt;
    if (mine && theirs && *mine == *theirs) return;
    if (mine && theirs) {
      // The name stays claimed: the lock is on the file that now has it.
      c.held[*mine].path = std::filesystem::absolute(to);
    } else if (mine) {
      c.drop(*mine); // in place under a name of its own: no run's file any more
    }
    if (theirs) c.drop(*theirs);
  } catch (...) {}
}

void claimsRemoved(const FileId& id) noexcept {
  try {
    auto& c = claims();
    const std::lock_guard guard(c.mutex);
    c.forThisProcess();
    if (const auto i = c.find(id)) c.drop(*i);
  } catch (...) {}
}

} // namespace

void setFileStepHook(FileStepHook hook) { gStepHook = std::move(hook); }

File::File(const std::filesystem::path& path, Mode mode) : path_(path) {
  // Without waiting: a pipe or device in the file's place would block the
  // open for ever; it is refused below instead.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
  case Mode::ReadOnly: flags |= O_RDONLY; break;
  case Mode::ReadWrite: flags |= O_RDWR; break;
  case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    const int err = errno;
    const std::string p = path.string();
    if (err == ENOENT) throw Error(ErrorKind::NotFound, p, "No se encuentra el archivo " + p);
    throw Error(ErrorKind::Io, p, "No se puede abrir " + p + ": " + std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    const std::string p = path.string();
    throw Error(ErrorKind::BadFile, p, "El archivo " + p + " no es un archivo común");
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  writable_ = mode != Mode::ReadOnly;
}

File::File(File&& other) noexcept : fd_(other.fd_), writable_(other.writable_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    writable_ = other.writable_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { close(); }

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void File::fail(const std::string& what) const {
  const int err = errno;
  const std::string p = path_.string();
  throw Error(ErrorKind::Io, p, "Error al " + what + " " + p + ": " + std::strerror(err));
}

std::uint64_t File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("consultar");
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t File::readAt(std::uint64_t offset, void* buf, std::size_t n) const {
  auto* p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("leer");
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

void File::readExactly(std::uint64_t offset, void* buf, std::size_t n) const {
  if (readAt(offset, buf, n) != n) {
    const std::string p = path_.string();
    throw Error(ErrorKind::BadFile, p, "El archivo " + p + " está dañado: es más corto de lo que indica su cabecera");
  }
}

std::string File::contents() const {
  std::string text(size(), '\0');
  text.resize(readAt(0, text.data(), text.size()));
  return text;
}

void File::writeAt(std::uint64_t offset, const void* buf, std::size_t n) {
  step(FileStep::Write, path_);
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("escribir");
    }
    done += static_cast<std::size_t>(r);
  }
}

void File::truncate(std::uint64_t size) {
  step(FileStep::Write, path_);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("recortar");
}

bool File::tryLock(std::uint64_t offset, bool exclusive, std::uint64_t length) {
  const int taken = setLock(fd_, offset, exclusive, length);
  if (taken < 0) fail("bloquear");
  return taken == 1;
}

void File::unlock(std::uint64_t offset) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0)
    if (errno != EINTR) fail("desbloquear");
}

bool File::replacedOnDisk() const {
  struct stat mine {};
  struct stat there {};
  if (::fstat(fd_, &mine) != 0) fail("consultar");
  if (::stat(path_.c_str(), &there) != 0) return true;
  return mine.st_ino != there.st_ino || mine.st_dev != there.st_dev;
}

HeldFile takeHeldFile(const std::filesystem::path& path, std::uint64_t lockByte, File& file) {
  File f;
  try {
    f = File(path, File::Mode::ReadWrite);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::NotFound) return HeldFile::Missing;
    throw;
  }
  // Refused, or removed or replaced by a new run's between the open and the
  // lock: whoever holds the file at that name now, if any, is at work.
  if (!f.tryLock(lockByte, true) || f.replacedOnDisk()) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? HeldFile::Held : HeldFile::Missing;
  }
  file = std::move(f);
  return HeldFile::Ours;
}

NoDurabilityWaits::NoDurabilityWaits() : before_(tNoWaits) { tNoWaits = true; }
NoDurabilityWaits::~NoDurabilityWaits() { tNoWaits = before_; }

void File::sync() {
  if (tNoWaits) return;
  step(FileStep::Sync, path_);
  if (::fdatasync(fd_) != 0) fail("guardar");
}

void File::startWriteback(std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a hint: a failure here shows at the sync that follows.
  (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)length;
#endif
}

std::string runMark() {
  auto& c = claims();
  const std::lock_guard guard(c.mutex);
  c.forThisProcess();
  if (c.mark.empty()) {
    unsigned random = 0;
    try {
      random = std::random_device{}();
    } catch (...) {
      // Without a source of randomness the clock still tells two stations'
      // programs apart.
      random = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    char part[16];
    std::snprintf(part, sizeof part, "%08x", random);
    c.mark = std::to_string(::getpid()) + "x" + part;
  }
  return c.mark;
}

bool claimNewFile(const std::filesystem::path& path) {
  const std::filesystem::path where = std::filesystem::absolute(path);
  int fd = -1;
  do {
    fd = ::open(where.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    if (err == EEXIST) return false;
    const std::string p = path.string();
    if (err == ENOENT) throw Error(ErrorKind::NotFound, p, "No se encuentra el archivo " + p);
    throw Error(ErrorKind::Io, p, "No se puede crear " + p + ": " + std::strerror(err));
  }
  const int taken = setLock(fd, kClaimByte, true, 1);
  const int err = errno;
  struct stat st {};
  // Between the create and the lock another station's cleanup may have
  // taken the file for a stopped run's and removed it.
  const bool ours = taken == 1 && ::fstat(fd, &st) == 0 && idOf(where) == FileId{st.st_dev, st.st_ino};
  if (!ours) {
    ::close(fd);
    if (taken < 0) {
      const std::string p = path.string();
      throw Error(ErrorKind::Io, p, "Error al bloquear " + p + ": " + std::strerror(err));
    }
    return false;
  }
  auto& c = claims();
  const std::lock_guard guard(c.mutex);
  c.forThisProcess();
  c.prune();
  c.held.push_back({where, FileId{st.st_dev, st.st_ino}, fd});
  return true;
}

std::filesystem::path scratchPath(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  const std::string mark = runMark();
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = target.string();
    name += '.';
    name += mark;
    name += '-';
    name += std::to_string(counter++);
    name += ".tmp";
    if (claimNewFile(name)) return name;
  }
  const std::string p = target.string();
  throw Error(ErrorKind::Io, p, "No se puede crear un archivo de trabajo junto a " + p);
}

void renameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool durable) {
  step(FileStep::Rename, to);
  const auto fromId = idOf(from);
  const auto replaced = idOf(to);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    throw Error(ErrorKind::Io, to.string(), "No se puede reemplazar " + to.string() + ": " + std::strerror(err));
  }
  claimsRenamed(fromId, replaced, to);
  if (durable) syncFolder(to.parent_path());
}

void syncFolder(const std::filesystem::path& dir) {
  if (tNoWaits) return;
  step(FileStep::Sync, dir);
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

bool removeFile(const std::filesystem::path& path) noexcept {
  try {
    step(FileStep::Unlink, path);
  } catch (...) {
    return false;
  }
  const auto id = idOf(path);
  if (::unlink(path.c_str()) != 0) return errno == ENOENT;
  if (id) claimsRemoved(*id);
  return true;
}

} // namespace dbf

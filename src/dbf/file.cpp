#include "dbf/file.h"

#include "dbf/error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbf {

namespace {
FileStepHook gStepHook;

void step(FileStep what, const std::filesystem::path& path) {
  if (gStepHook) gStepHook(what, path);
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
    if (err == ENOENT)
      throw Error(ErrorKind::NotFound, p, "No se encuentra el archivo " + p);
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

File::File(File&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), path_(std::move(other.path_)) {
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
    throw Error(ErrorKind::BadFile, p,
                "El archivo " + p + " está dañado: es más corto de lo que indica su cabecera");
  }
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

bool File::tryLock(std::uint64_t offset, bool exclusive) {
  struct flock fl {};
  fl.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    fail("bloquear");
  }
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

void File::sync() {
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

std::filesystem::path scratchPath(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  std::string name = target.string();
  name += '.';
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter++);
  name += ".tmp";
  return name;
}

void renameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool durable) {
  step(FileStep::Rename, to);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    throw Error(ErrorKind::Io, to.string(),
                "No se puede reemplazar " + to.string() + ": " + std::strerror(err));
  }
  if (durable) syncFolder(to.parent_path());
}

void syncFolder(const std::filesystem::path& dir) {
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
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace dbf

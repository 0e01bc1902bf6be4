#pragma once

#include "dbf/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace powerloss {

// A file as the disk knows it, whatever names it has had.
using FileKey = std::pair<dev_t, ino_t>;

// What the disk holds of some folders when the power goes, at worst: each
// folder's names as they were when the folder was last made durable, each
// file's content as it was when the file was last made durable; a file
// never made durable keeps what it had when the image was taken, or
// nothing when it was made since.
class DurableImage {
public:
  explicit DurableImage(const std::vector<std::filesystem::path>& folders) {
    for (const auto& f : folders) folders_.push_back(std::filesystem::weakly_canonical(f));
    names_.resize(folders_.size());
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      names_[i] = listing(folders_[i]);
      for (const auto& [name, key] : names_[i]) content_[key] = read(held_.at(key));
    }
  }
  DurableImage(const DurableImage&) = delete;
  DurableImage& operator=(const DurableImage&) = delete;
  ~DurableImage() {
    for (const auto& [key, fd] : held_) ::close(fd);
  }

  // A file at `path` made durable now: false when no file is there.
  bool syncFile(const std::filesystem::path& path) {
    const auto key = hold(path);
    if (!key) return false;
    content_[*key] = read(held_.at(*key));
    return true;
  }
  // A folder made durable now; one not in the image changes nothing in it.
  void syncFolder(const std::filesystem::path& dir) {
    const auto where = std::filesystem::weakly_canonical(dir.empty() ? std::filesystem::path(".") : dir);
    for (std::size_t i = 0; i < folders_.size(); ++i)
      if (folders_[i] == where) names_[i] = listing(where);
  }

  // Each folder's files as the disk has them: (folder number, name, content).
  struct Entry {
    std::size_t folder;
    std::string name, content;
  };
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    for (std::size_t i = 0; i < names_.size(); ++i)
      for (const auto& [name, key] : names_[i]) {
        const auto it = content_.find(key);
        out.push_back({i, name, it == content_.end() ? std::string() : it->second});
      }
    return out;
  }

private:
  // Every file the image names or knows the content of is held open: the
  // system cannot give its number to a file made later, which would then
  // pass for it.
  std::optional<FileKey> hold(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return std::nullopt;
    }
    const FileKey key{st.st_dev, st.st_ino};
    if (!held_.emplace(key, fd).second) ::close(fd);
    return key;
  }
  std::map<std::string, FileKey> listing(const std::filesystem::path& dir) {
    std::map<std::string, FileKey> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (const auto key = hold(e.path())) out.emplace(e.path().filename().string(), *key);
    return out;
  }
  static std::string read(int fd) {
    std::string out;
    char buf[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
  }

  std::vector<std::filesystem::path> folders_;
  std::vector<std::map<std::string, FileKey>> names_;
  std::map<FileKey, std::string> content_;
  std::map<FileKey, int> held_;
};

inline void put(std::string& out, std::string_view s) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

inline std::optional<std::string> take(std::string_view& in) {
  const auto colon = in.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::size_t size = std::stoul(std::string(in.substr(0, colon)));
  if (in.size() - colon - 1 < size) return std::nullopt;
  std::string s(in.substr(colon + 1, size));
  in.remove_prefix(colon + 1 + size);
  return s;
}

inline void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

} // namespace powerloss

// Runs `operation` in a child process whose machine loses its power just
// before the operation's n-th file step of `kind`: of `folders` (a list of
// folders, not what lies below them), what was not made durable by then is
// lost, as powerloss::DurableImage tells. True when it stopped there, the
// folders put as the disk holds them; false when the operation ended
// first, having taken fewer such steps. An operation that threw is a test
// failure.
//
// The folders are put back by this process once the child has ended: a
// thread of the child still under way cannot change them after that.
inline bool powerLostBefore(dbf::FileStep kind, int n, const std::vector<std::filesystem::path>& folders,
                            const std::function<void()>& operation) {
  int image[2];
  if (::pipe2(image, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(image[0]);
    powerloss::DurableImage disk(folders);
    std::mutex mutex;
    int seen = 0;
    dbf::setFileStepHook([&](dbf::FileStep s, const std::filesystem::path& p) {
      // The step whose turn it is never happens, whichever thread takes
      // it: the others wait here until the process ends.
      const std::lock_guard guard(mutex);
      if (s == kind && ++seen == n) {
        std::string out;
        for (const auto& e : disk.entries()) {
          powerloss::put(out, std::to_string(e.folder));
          powerloss::put(out, e.name);
          powerloss::put(out, e.content);
        }
        powerloss::writeAll(image[1], out);
        ::_exit(0);
      }
      if (s != dbf::FileStep::Sync) return;
      if (std::filesystem::is_directory(p.empty() ? std::filesystem::path(".") : p))
        disk.syncFolder(p);
      else if (!disk.syncFile(p))
        ::_exit(3);
    });
    try {
      operation();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  ::close(image[1]);
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(image[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  ::close(image[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_NE(code, 2) << "the operation failed";
  EXPECT_NE(code, 3) << "a file was made durable under a name it no longer has";
  if (code != 0) return false;

  for (const auto& folder : folders)
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.is_regular_file()) std::filesystem::remove(e.path());
  std::string_view in(text);
  while (!in.empty()) {
    const auto folder = powerloss::take(in);
    const auto name = powerloss::take(in);
    const auto content = powerloss::take(in);
    if (!folder || !name || !content) {
      ADD_FAILURE() << "the image of the disk came back cut short";
      break;
    }
    std::ofstream(folders.at(std::stoul(*folder)) / *name, std::ios::binary)
        .write(content->data(), static_cast<std::streamsize>(content->size()));
  }
  return true;
}

} // namespace testsupport

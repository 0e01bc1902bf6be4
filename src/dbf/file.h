#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace dbf {

// A file descriptor with 64-bit positioned reads and writes; every failure is
// a dbf::Error naming the file. Positioned I/O keeps no shared file position,
// so a table and its companions never disturb each other.
class File {
public:
  enum class Mode { ReadOnly, ReadWrite, CreateNew /* create or truncate */ };

  File() = default;
  File(const std::filesystem::path& path, Mode mode);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

  std::uint64_t size() const;
  // Reads up to n bytes; returns how many were there (short at end of file).
  std::size_t readAt(std::uint64_t offset, void* buf, std::size_t n) const;
  // Reads exactly n bytes or throws BadFile ("the file is shorter").
  void readExactly(std::uint64_t offset, void* buf, std::size_t n) const;
  // The whole file, read at once (a small one: a list, a note).
  std::string contents() const;
  void writeAt(std::uint64_t offset, const void* buf, std::size_t n);
  void truncate(std::uint64_t size);

  // Open-file-description locks on one byte: they belong to this open file,
  // so they exclude other opens in this process as well as other processes,
  // and survive other handles of the same file being closed. False when
  // another holder has a conflicting lock. `length` 0 takes every byte from
  // `offset` on, however far the file grows: whoever holds any lock on it
  // then refuses it.
  bool tryLock(std::uint64_t offset, bool exclusive, std::uint64_t length = 1);
  void unlock(std::uint64_t offset);
  // The file at `path` is no longer the one this handle has open (it was
  // replaced by a rename, or removed).
  bool replacedOnDisk() const;
  void sync();
  // Asks the system to start writing the bytes from `offset` on (`length`
  // of them, 0: to the end) to disk without waiting for them: a later
  // sync() then has less to wait for. Where the system offers no such
  // call, nothing.
  void startWriteback(std::uint64_t offset, std::uint64_t length = 0);
  void close();

private:
  [[noreturn]] void fail(const std::string& what) const;
  int fd_ = -1;
  bool writable_ = false;
  std::filesystem::path path_;
};

// A small file a run holds locked on one byte for as long as it uses it
// (a placing list, a change list), taken for this process: `Ours` with
// `file` open and locked; `Held` when another run, on whatever station,
// holds it; `Missing` when there is none (or it went while it was taken).
enum class HeldFile { Missing, Held, Ours };
HeldFile takeHeldFile(const std::filesystem::path& path, std::uint64_t lockByte, File& file);

// A name beside `target` for a file being built until it is complete, unique
// to this process and call: `<target>.<runMark()>-<n>.tmp`, made as an
// empty file claimed for this process (claimNewFile).
std::filesystem::path scratchPath(const std::filesystem::path& target);

// The part of the names of this process's scratch and staged files that no
// other process has, on this station or another sharing the folder: the
// process id, 'x', and eight hex digits drawn once per process (two
// stations may well run programs of the same id).
std::string runMark();

// Makes a new empty file at `path` and claims it for this process: a lock
// on it is held for as long as the file keeps that name, so that no run
// anywhere takes it for a stopped one's (removeStoppedRunsFiles). The claim
// ends when the file is removed through removeFile or renamed through
// renameOver onto a name nobody claimed, and with the process however it
// ends. A claimed file renamed onto another claimed name passes its claim
// on under that name (a table packed where it is staged). False when the
// name is taken, or the file was taken from under it before it was claimed.
bool claimNewFile(const std::filesystem::path& path);

// While one lives, this thread's file and folder syncs are skipped: the
// work tables a station builds in its own temporary folder for a window,
// and builds again at the next need, are worth no wait for the disk. The
// working folder's tables are never written in such a scope.
class NoDurabilityWaits {
public:
  NoDurabilityWaits();
  ~NoDurabilityWaits();
  NoDurabilityWaits(const NoDurabilityWaits&) = delete;
  NoDurabilityWaits& operator=(const NoDurabilityWaits&) = delete;

private:
  bool before_;
};

// Replaces `to` by `from` in one step (rename), and makes the new name
// durable in its folder unless told not to (several renames in one folder
// then make their names durable together with syncFolder()).
void renameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool durable = true);

// Waits until the names of a folder's entries are on disk.
void syncFolder(const std::filesystem::path& folder);

// Removes a file the engine made or replaces (its claim going with it); a
// missing one is no failure. False when it could not be removed.
bool removeFile(const std::filesystem::path& path) noexcept;

// The steps of the file layer that change what is on disk. A hook set for
// the process sees each before it is taken, with the file it concerns: it
// may throw (the step fails as a failing disk would make it) or end the
// process there, so the engine's behaviour when stopped at any step can be
// tried. None is set in the program.
enum class FileStep { Write, Rename, Unlink, Sync };
using FileStepHook = std::function<void(FileStep, const std::filesystem::path&)>;
void setFileStepHook(FileStepHook hook);

} // namespace dbf

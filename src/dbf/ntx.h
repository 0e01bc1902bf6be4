#pragma once

#include "dbf/file.h"
#include "dbf/memory.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dbf {

struct NtxHeader {
  std::uint16_t signature = 6;
  std::uint16_t version = 0; // update counter: a changed value means pages changed
  std::uint32_t root = 0;    // byte offset of the root page
  std::uint32_t freeList = 0; // byte offset of the first free page, 0 for none
  std::uint16_t keySize = 0;
  std::uint16_t decimals = 0;
  std::uint16_t maxItems = 0;
  std::string expression;
  std::string condition; // of a conditional index: only records meeting it are entered
  bool unique = false;
  bool dirty = false; // an update began and did not finish: rebuild before use
};

struct NtxEntry {
  std::string key;
  std::uint32_t recno = 0;
};

// A single-key NTX index file: 1024-byte pages holding a B-tree in which every
// entry (key, record number) is a real one, branch entries included. Entries
// are ordered by key bytes, then by record number.
class NtxFile {
public:
  static constexpr std::size_t kPageSize = 1024;

  // Largest number of entries a page of that key size holds.
  static int maxItemsFor(int keySize);

  // Writes a complete index from the entries (sorted here; a unique index
  // keeps the lowest record number of each key) under a scratch name and
  // renames it over `path`.
  static void build(const std::filesystem::path& path, std::string_view expression, int keySize,
                    int decimals, bool unique, std::vector<NtxEntry> entries,
                    std::string_view condition = {});

  // The same from keys laid end to end (keySize bytes each) with their
  // record numbers: no allocation per key, for tables of a million records.
  struct KeyBlock {
    PageString keys;
    // One per key; none at all when the keys are of records 1, 2, 3 ... in
    // that order (a table's keys taken as it is filled).
    std::vector<std::uint32_t> recnos;
    std::uint32_t recno(std::size_t i) const {
      return recnos.empty() ? static_cast<std::uint32_t>(i + 1) : recnos[i];
    }
  };
  // `inPlace`: `path` is a name of the caller's alone (an index built
  // aside), written there directly instead of under a scratch name.
  static void build(const std::filesystem::path& path, std::string_view expression, int keySize,
                    int decimals, bool unique, const KeyBlock& block, std::string_view condition = {},
                    bool inPlace = false);

  static NtxHeader readHeader(const std::filesystem::path& path);

  // Marks the index at `path` as left half-updated and waits until that is
  // on disk, so that the next open builds it again from its table: taken
  // before the table is replaced, no stop leaves the new records beside the
  // old ones' keys under a header that says clean. An index too damaged to
  // mark is removed, and a missing standard index is built on open as well.
  static void markOwed(const std::filesystem::path& path);

  NtxFile(const std::filesystem::path& path, bool writable);
  ~NtxFile();
  NtxFile(const NtxFile&) = delete;
  NtxFile& operator=(const NtxFile&) = delete;

  const std::filesystem::path& path() const { return file_.path(); }
  const NtxHeader& header() const { return header_; }
  int keySize() const { return header_.keySize; }

  // A position in key order. Any change to the tree invalidates it.
  struct Cursor {
    std::vector<std::pair<std::uint32_t, int>> path; // (page, entry or child index)
    std::uint64_t generation = 0;
    bool valid() const { return !path.empty(); }
  };

  bool first(Cursor& c);
  bool last(Cursor& c);
  bool next(Cursor& c);
  bool prev(Cursor& c);
  // First entry at or after (key, recno); a key shorter than the index's
  // compares as a prefix. False when there is none.
  bool lowerBound(std::string_view key, std::uint32_t recno, Cursor& c);
  bool current(const Cursor& c) const { return c.valid() && c.generation == generation_; }
  std::string_view key(const Cursor& c);
  std::uint32_t recno(const Cursor& c);

  // A unique index ignores a key it already holds.
  void insert(std::string_view key, std::uint32_t recno);
  // Enters the keys of a block (any order) with their record numbers,
  // leaving the entries insert() one by one would, in key order in one
  // descent: the keys that land in one page go in together, and each page
  // changed is changed once, for the many appends of a download.
  void insertBatch(const KeyBlock& block);
  bool remove(std::string_view key, std::uint32_t recno);

  // Writes every changed page, then the header marked clean.
  void flush();
  // flush(), then waits until the file is on disk.
  void sync();
  // Whether an update began since the file was last on disk.
  bool changedSinceSync() const { return changedSinceSync_; }
  // Waits until the changes written are on disk with the header marked as
  // under update, as it stays until the next flush(): for an index whose
  // table is about to put on disk the records its new entries point at.
  void syncUnderUpdate();

  // Marks the file as under update on disk (it is rebuilt if the holder
  // stops before the next flush), for changes made behind its back.
  void markDirty() { beginChange(); }
  // The same, on disk before it returns: for a table about to be replaced.
  void markOwed() {
    beginChange();
    file_.sync();
  }

  // Forgets the changes not yet written, for an update that failed
  // half-way: what the file holds stands, still marked as under update when
  // one had begun, so that the next open builds it again.
  void abandon();

  // Forgets what it read when another holder changed or replaced the file
  // since. True when the file is marked as left half-updated.
  // `lookForReplacement` false: only the header page is read again (one
  // small read), for a reader between two thorough looks; a file another
  // station renamed into place goes unnoticed until the next thorough one.
  bool refresh(bool lookForReplacement = true);
  // Changes whenever what was read of the file is forgotten or the tree
  // changes here.
  std::uint64_t generation() const { return generation_; }

  // Every entry in key order (for checks and tests).
  std::vector<NtxEntry> entries();

  // Appends to `out` the record numbers of the entries whose keys lie
  // between `low` and `high`, both included, in key order; a bound shorter
  // than the keys compares with their first bytes only.
  void range(std::string_view low, std::string_view high, std::vector<std::uint32_t>& out);
  // The first `width` bytes of the keys, each once, from `low` up to but not
  // including `high` (empty: no bound), in key order: one descent per
  // distinct beginning, however many keys share it.
  std::vector<std::string> prefixes(std::size_t width, std::string_view low, std::string_view high);

  // What is wrong with the tree: pages outside the file or reached twice,
  // pages over- or underfull, leaves at different depths, entries out of
  // order (or a key twice in a unique index), free pages in use. Empty when
  // nothing is.
  std::vector<std::string> check();

  struct Page;

private:
  Page& page(std::uint32_t offset);
  // Forgets the leaves read when the pages are many, between two walks (and
  // the inner pages too past their own bound): a walk over a large index
  // holds no more than a few thousand in memory.
  void trimCache();
  static constexpr std::size_t kCachedPages = 256;
  // The inner pages kept past that: the upper levels of an index of some
  // fifty million keys, a few megabytes at the most.
  static constexpr std::size_t kCachedInnerPages = 4096;
  Page& newPage();
  void freePage(std::uint32_t offset);
  void beginChange();
  void writeHeader();
  int minDegree() const;
  void splitChild(Page& parent, int i);
  // A batch's entry, the key's first sixteen bytes also held as two
  // numbers: most keys are told apart by them without a look at the key.
  struct BatchEntry {
    std::uint64_t head, second;
    const char* key;
    std::uint32_t recno;
  };
  // The pages a subtree grew by to its right when its page split: each
  // after the entry that now separates it from the one before.
  struct Grown {
    std::string keys;
    std::vector<std::uint32_t> recnos;
    std::vector<std::uint32_t> pages;
    bool empty() const { return pages.empty(); }
  };
  void insertSorted(std::uint32_t offset, const BatchEntry* first, const BatchEntry* last, std::size_t depth,
                    Grown& grown);
  // Splits a page holding more than maxItems entries into as few pages as
  // hold them, evenly filled; the pages past the first go to `grown`.
  void spread(std::uint32_t offset, Grown& grown);
  void mergeChildren(Page& parent, int i);
  bool removeFrom(std::uint32_t offset, std::string_view key, std::uint32_t recno);
  // Refuses the file when a descent is deeper than any tree it can hold.
  void deeper(std::size_t depth) const;
  // Refuses a page whose entries are out of order before a search or a
  // walk goes through it.
  void searchable(const Page& p) const;
  // The same, and refuses a page whose entries do not all lie between the
  // entries around it on the path `c` took down to it.
  void enter(const Cursor& c, const Page& p);
  // One entry on or back without a look at the order.
  bool stepNext(Cursor& c);
  bool stepPrev(Cursor& c);
  // Refuses the file when the entry a step reached is not past the one it
  // left in that direction.
  void stepInOrder(const char* fromKey, std::uint32_t fromRecno, const Cursor& to, int step);
  void descendLeftmost(Cursor& c, std::uint32_t offset);
  void descendRightmost(Cursor& c, std::uint32_t offset);

  File file_;
  bool writable_ = false;
  NtxHeader header_;
  std::string headerBytes_; // as last read or written, to notice changes by others
  // The pages read or made, by offset: a walk over a few persons' keys of a
  // large index touches few of its pages.
  std::unordered_map<std::uint32_t, std::unique_ptr<Page>> pages_;
  std::size_t trimAt_ = kCachedPages; // the cache's size that sets off the next trim
  std::uint64_t generation_ = 1;
  std::uint64_t fileEnd_ = 0;
  bool changing_ = false;
  bool changedSinceSync_ = false;
};

} // namespace dbf

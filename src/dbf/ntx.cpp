#include "dbf/ntx.h"

#include "dbf/bytes.h"
#include "dbf/error.h"
#include "dbf/pulse.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dbf {
namespace {

using bytes::getU16;
using bytes::getU32;
using bytes::putU16;
using bytes::putU32;

constexpr std::uint16_t kSignature = 6;
constexpr std::size_t kExpressionAt = 22;
constexpr std::size_t kExpressionMax = 256;
constexpr std::size_t kUniqueAt = 278;
constexpr std::size_t kConditionAt = 282; // where conditional indexes keep their condition
// A byte no other reader uses: set while an update is under way, so that an
// index left half-written by a crash is rebuilt rather than trusted.
constexpr std::size_t kDirtyAt = 1023;


[[noreturn]] void badIndex(const fs::path& path, const std::string& why) {
  const auto p = path.string();
  throw Error(ErrorKind::BadFile, p, "El índice " + p + " no se puede usar: " + why);
}

// Eight key bytes as a number that orders as the bytes do: the first byte
// the most significant. `n` below 8 leaves the low bytes zero, which keeps
// two equally short loads in byte order.
inline std::uint64_t keyWord(const char* p, std::size_t n = 8) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// memcmp's order, a word at a time: keys are mostly 16 to 40 bytes that
// share their first ones (a person's code), where the library call costs
// more than the comparison.
inline int compareKeys(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = keyWord(a + i);
    const std::uint64_t y = keyWord(b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i == n) return 0;
  const std::uint64_t x = keyWord(a + i, n - i);
  const std::uint64_t y = keyWord(b + i, n - i);
  return x == y ? 0 : (x < y ? -1 : 1);
}

// (key, recno) against (key, recno); a target key shorter than the entry's
// compares as a prefix and sorts before every entry it begins.
int compareEntry(const char* entryKey, std::size_t keySize, std::uint32_t entryRecno,
                 std::string_view key, std::uint32_t recno) {
  const std::size_t n = std::min(keySize, key.size());
  const int c = compareKeys(entryKey, key.data(), n);
  if (c != 0) return c;
  if (key.size() < keySize) return 1;
  if (entryRecno != recno) return entryRecno < recno ? -1 : 1;
  return 0;
}

std::string encodeHeader(const NtxHeader& h) {
  std::string b(NtxFile::kPageSize, '\0');
  putU16(&b[0], h.signature);
  putU16(&b[2], h.version);
  putU32(&b[4], h.root);
  putU32(&b[8], h.freeList);
  putU16(&b[12], static_cast<std::uint16_t>(h.keySize + 8));
  putU16(&b[14], h.keySize);
  putU16(&b[16], h.decimals);
  putU16(&b[18], h.maxItems);
  putU16(&b[20], static_cast<std::uint16_t>(h.maxItems / 2));
  std::memcpy(&b[kExpressionAt], h.expression.data(), std::min(h.expression.size(), kExpressionMax - 1));
  b[kUniqueAt] = h.unique ? 1 : 0;
  std::memcpy(&b[kConditionAt], h.condition.data(), std::min(h.condition.size(), kExpressionMax - 1));
  b[kDirtyAt] = h.dirty ? 1 : 0;
  return b;
}

NtxHeader decodeHeader(const File& file) {
  const fs::path& path = file.path();
  const std::uint64_t size = file.size();
  if (size < NtxFile::kPageSize || size % NtxFile::kPageSize != 0)
    badIndex(path, "su tamaño no es un número entero de páginas");
  std::array<char, NtxFile::kPageSize> b{};
  file.readExactly(0, b.data(), b.size());
  NtxHeader h;
  h.signature = getU16(&b[0]);
  if ((h.signature & 0xFF) != 3 && (h.signature & 0xFF) != 6)
    badIndex(path, "no es un índice NTX (firma " + std::to_string(h.signature) + ")");
  h.version = getU16(&b[2]);
  h.root = getU32(&b[4]);
  h.freeList = getU32(&b[8]);
  const std::uint16_t itemSize = getU16(&b[12]);
  h.keySize = getU16(&b[14]);
  h.decimals = getU16(&b[16]);
  h.maxItems = getU16(&b[18]);
  if (h.keySize == 0 || itemSize != h.keySize + 8)
    badIndex(path, "el tamaño de clave de su cabecera no es coherente");
  if (h.maxItems < 2 || h.maxItems > NtxFile::maxItemsFor(h.keySize))
    badIndex(path, "el número de claves por página de su cabecera no es válido");
  if (h.root == 0 || h.root % NtxFile::kPageSize != 0 || h.root >= size)
    badIndex(path, "su página raíz está fuera del archivo");
  if (h.freeList % NtxFile::kPageSize != 0 || h.freeList >= size)
    badIndex(path, "su lista de páginas libres está fuera del archivo");
  const char* e = &b[kExpressionAt];
  const void* end = std::memchr(e, '\0', kExpressionMax);
  if (!end) badIndex(path, "su expresión clave no termina");
  h.expression.assign(e, static_cast<const char*>(end));
  const char* cond = &b[kConditionAt];
  const void* condEnd = std::memchr(cond, '\0', kExpressionMax);
  if (!condEnd) badIndex(path, "su condición no termina");
  h.condition.assign(cond, static_cast<const char*>(condEnd));
  h.unique = b[kUniqueAt] != 0;
  h.dirty = b[kDirtyAt] != 0;
  return h;
}


} // namespace

struct NtxFile::Page {
  std::uint32_t offset = 0;
  // Its entries in order as read. A search through a page that is not
  // would miss some, and a walk would show keys out of order: both refuse
  // it when they reach it, while the check reads it to say what is wrong.
  bool ordered = true;
  int n = 0;
  std::string keys;                    // n keys of keySize bytes
  std::vector<std::uint32_t> recnos;   // n
  std::vector<std::uint32_t> children; // n + 1, all 0 in a leaf
  bool dirty = false;

  bool leaf() const { return children.empty() || children[0] == 0; }
  const char* keyAt(int i, std::size_t ks) const { return keys.data() + static_cast<std::size_t>(i) * ks; }

  // Index of the first entry at or after (key, recno).
  int lowerBound(std::string_view key, std::uint32_t recno, std::size_t ks) const {
    int lo = 0;
    int hi = n;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (compareEntry(keyAt(mid, ks), ks, recnos[static_cast<std::size_t>(mid)], key, recno) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  void insertEntry(int i, std::string_view key, std::uint32_t recno, std::size_t ks) {
    keys.insert(static_cast<std::size_t>(i) * ks, key.data(), ks);
    recnos.insert(recnos.begin() + i, recno);
    ++n;
  }

  void eraseEntry(int i, std::size_t ks) {
    keys.erase(static_cast<std::size_t>(i) * ks, ks);
    recnos.erase(recnos.begin() + i);
    --n;
  }

  // Into kPageSize bytes that are all zeros.
  void encodeTo(char* b, std::size_t ks, int maxItems) const {
    putU16(&b[0], static_cast<std::uint16_t>(n));
    const std::size_t item = ks + 8;
    const std::size_t base = 2 + 2 * static_cast<std::size_t>(maxItems + 1);
    for (int j = 0; j <= maxItems; ++j)
      putU16(&b[2 + 2 * static_cast<std::size_t>(j)], static_cast<std::uint16_t>(base + static_cast<std::size_t>(j) * item));
    for (int j = 0; j < n; ++j) {
      char* e = &b[base + static_cast<std::size_t>(j) * item];
      putU32(e, leaf() ? 0 : children[static_cast<std::size_t>(j)]);
      putU32(e + 4, recnos[static_cast<std::size_t>(j)]);
      std::memcpy(e + 8, keyAt(j, ks), ks);
    }
    // A branch page carries one more entry whose only content is the
    // rightmost child.
    if (!leaf()) putU32(&b[base + static_cast<std::size_t>(n) * item], children[static_cast<std::size_t>(n)]);
  }
};

int NtxFile::maxItemsFor(int keySize) {
  return static_cast<int>((kPageSize - 2) / static_cast<std::size_t>(keySize + 10)) - 1;
}

int NtxFile::minDegree() const { return (header_.maxItems + 1) / 2; }

// --- building ---------------------------------------------------------------

namespace {

class Builder {
public:
  // `order`: positions in `block` in key order.
  Builder(File& file, std::size_t keySize, int maxItems, const NtxFile::KeyBlock& block,
          const PageVector<std::uint32_t>& order)
      : file_(file), ks_(keySize), maxItems_(maxItems), block_(block), order_(order) {
    const int t = (maxItems + 1) / 2;
    capacity_ = 2 * t - 1;
    // Entries a subtree of each height holds at most.
    std::uint64_t cap = static_cast<std::uint64_t>(capacity_);
    caps_.push_back(cap);
    while (cap < order.size()) {
      cap = std::min<std::uint64_t>(cap * static_cast<std::uint64_t>(capacity_ + 1) + static_cast<std::uint64_t>(capacity_),
                                    std::uint64_t{1} << 60);
      caps_.push_back(cap);
    }
  }

  std::uint32_t build() {
    const std::uint32_t root = node(0, order_.size(), static_cast<int>(caps_.size()) - 1);
    spill();
    return root;
  }

private:
  std::uint32_t node(std::size_t lo, std::size_t hi, int height) {
    NtxFile::Page p;
    const std::size_t count = hi - lo;
    if (height == 0) {
      for (std::size_t i = lo; i < hi; ++i) add(p, i);
      p.children.assign(static_cast<std::size_t>(p.n) + 1, 0);
      return write(p);
    }
    const std::uint64_t below = caps_[static_cast<std::size_t>(height - 1)];
    std::size_t c = static_cast<std::size_t>((count + 1 + below) / (below + 1)); // ceil((count+1)/(below+1))
    c = std::max<std::size_t>(c, 2);
    const std::size_t inChildren = count - (c - 1);
    const std::size_t base = inChildren / c;
    const std::size_t extra = inChildren % c;
    std::size_t at = lo;
    for (std::size_t j = 0; j < c; ++j) {
      const std::size_t size = base + (j < extra ? 1 : 0);
      p.children.push_back(node(at, at + size, height - 1));
      at += size;
      if (j + 1 < c) add(p, at++);
    }
    return write(p);
  }

  void add(NtxFile::Page& p, std::size_t i) {
    const std::uint32_t at = order_[i];
    p.keys.append(block_.keys.data() + static_cast<std::size_t>(at) * ks_, ks_);
    p.recnos.push_back(block_.recno(at));
    ++p.n;
  }

  // Pages are numbered in the order they are finished and written in runs.
  std::uint32_t write(const NtxFile::Page& p) {
    const auto offset = static_cast<std::uint32_t>(next_);
    const std::size_t at = buffer_.size();
    buffer_.resize(at + NtxFile::kPageSize); // zeros
    p.encodeTo(buffer_.data() + at, ks_, maxItems_);
    next_ += NtxFile::kPageSize;
    if (buffer_.size() >= 256 * NtxFile::kPageSize) spill();
    return offset;
  }

  void spill() {
    file_.writeAt(written_, buffer_.data(), buffer_.size());
    // On its way to the disk while the rest is built.
    file_.startWriteback(written_, buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
    WorkPulse::beat();
  }

  File& file_;
  std::size_t ks_;
  int maxItems_;
  int capacity_ = 0;
  const NtxFile::KeyBlock& block_;
  const PageVector<std::uint32_t>& order_;
  std::vector<std::uint64_t> caps_;
  std::uint64_t next_ = NtxFile::kPageSize;
  std::uint64_t written_ = NtxFile::kPageSize;
  std::string buffer_;
};

} // namespace

void NtxFile::build(const fs::path& path, std::string_view expression, int keySize, int decimals,
                    bool unique, std::vector<NtxEntry> entries, std::string_view condition) {
  KeyBlock block;
  for (auto& e : entries) {
    if (e.key.size() != static_cast<std::size_t>(keySize))
      throw Error(ErrorKind::InvalidArgument, path.string(), "Clave de longitud distinta a la del índice");
    block.keys += std::string_view(e.key);
    block.recnos.push_back(e.recno);
  }
  build(path, expression, keySize, decimals, unique, block, condition);
}

void NtxFile::build(const fs::path& path, std::string_view expression, int keySize, int decimals,
                    bool unique, const KeyBlock& block, std::string_view condition, bool inPlace) {
  if (keySize < 1 || maxItemsFor(keySize) < 3)
    throw Error(ErrorKind::InvalidArgument, path.string(),
                "La clave del índice " + path.string() + " es demasiado larga (" + std::to_string(keySize) + " bytes)");
  if (expression.size() >= kExpressionMax || condition.size() >= kExpressionMax)
    throw Error(ErrorKind::InvalidArgument, path.string(),
                "La expresión del índice " + path.string() + " pasa de 255 caracteres");
  const auto ks = static_cast<std::size_t>(keySize);
  const std::size_t count = block.keys.size() / ks;
  if (block.keys.size() % ks != 0 || (!block.recnos.empty() && block.recnos.size() != count))
    throw Error(ErrorKind::InvalidArgument, path.string(), "Clave de longitud distinta a la del índice");
  PageVector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const char* keys = block.keys.data();
  // A million keys take a good part of a second to sort: whoever waits is
  // given a pulse every so many comparisons.
  std::uint32_t compared = 0;
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    if ((++compared & 0x3FFFFu) == 0) WorkPulse::beat();
    const int c = std::memcmp(keys + static_cast<std::size_t>(a) * ks, keys + static_cast<std::size_t>(b) * ks, ks);
    return c != 0 ? c < 0 : block.recno(a) < block.recno(b);
  };
  // Keys taken from records written in key order need no sort.
  if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
  if (unique)
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::uint32_t a, std::uint32_t b) {
                              return std::memcmp(keys + static_cast<std::size_t>(a) * ks,
                                                 keys + static_cast<std::size_t>(b) * ks, ks) == 0;
                            }),
                order.end());

  const fs::path scratch = inPlace ? path : scratchPath(path);
  try {
    File f(scratch, File::Mode::CreateNew);
    NtxHeader h;
    h.signature = kSignature;
    h.keySize = static_cast<std::uint16_t>(keySize);
    h.decimals = static_cast<std::uint16_t>(decimals);
    h.maxItems = static_cast<std::uint16_t>(maxItemsFor(keySize));
    h.expression = std::string(expression);
    h.condition = std::string(condition);
    h.unique = unique;
    Builder b(f, ks, h.maxItems, block, order);
    h.root = b.build();
    const std::string hb = encodeHeader(h);
    f.writeAt(0, hb.data(), hb.size());
    f.sync();
    f.close();
    if (!inPlace) renameOver(scratch, path);
  } catch (...) {
    std::error_code ec;
    fs::remove(scratch, ec);
    throw;
  }
}

NtxHeader NtxFile::readHeader(const fs::path& path) {
  File f(path, File::Mode::ReadOnly);
  return decodeHeader(f);
}

void NtxFile::markOwed(const fs::path& path) {
  try {
    File f(path, File::Mode::ReadWrite);
    NtxHeader h = decodeHeader(f);
    if (!h.dirty) {
      const char set = 1;
      f.writeAt(kDirtyAt, &set, 1);
    }
    f.sync();
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::NotFound) return;
    if (e.kind() != ErrorKind::BadFile || !removeFile(path)) throw;
  }
}

// --- the open file ----------------------------------------------------------

NtxFile::NtxFile(const fs::path& path, bool writable)
    : file_(path, writable ? File::Mode::ReadWrite : File::Mode::ReadOnly), writable_(writable) {
  header_ = decodeHeader(file_);
  headerBytes_ = encodeHeader(header_);
  fileEnd_ = file_.size();
}

bool NtxFile::refresh(bool lookForReplacement) {
  if (changing_) return header_.dirty; // our own update is under way
  bool reload = false;
  if (lookForReplacement && file_.replacedOnDisk()) {
    file_ = File(file_.path(), writable_ ? File::Mode::ReadWrite : File::Mode::ReadOnly);
    reload = true;
  } else {
    // Every update marks the header page dirty before its first page and
    // counts itself there after its last: that page alone tells a change.
    std::array<char, kPageSize> now{};
    reload = file_.readAt(0, now.data(), now.size()) != now.size() ||
             std::string_view(now.data(), now.size()) != headerBytes_ ||
             (lookForReplacement && file_.size() != fileEnd_);
  }
  if (reload) {
    header_ = decodeHeader(file_);
    headerBytes_ = encodeHeader(header_);
    fileEnd_ = file_.size();
    pages_.clear();
    ++generation_;
  }
  return header_.dirty;
}

void NtxFile::abandon() {
  pages_.clear();
  changing_ = false;
  header_ = decodeHeader(file_);
  headerBytes_ = encodeHeader(header_);
  fileEnd_ = file_.size();
  ++generation_;
}

NtxFile::~NtxFile() = default;

NtxFile::Page& NtxFile::page(std::uint32_t offset) {
  if (const auto cached = pages_.find(offset); cached != pages_.end()) return *cached->second;
  if (offset == 0 || offset % kPageSize != 0 || offset + kPageSize > fileEnd_)
    badIndex(file_.path(), "una página apunta fuera del archivo (" + std::to_string(offset) + ")");
  std::array<char, kPageSize> b{};
  file_.readExactly(offset, b.data(), b.size());
  auto p = std::make_unique<Page>();
  p->offset = offset;
  p->n = getU16(&b[0]);
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const std::size_t item = ks + 8;
  if (p->n > header_.maxItems) badIndex(file_.path(), "una página tiene demasiadas claves");
  const auto entryAt = [&](int j) -> const char* {
    const std::size_t off = getU16(&b[2 + 2 * static_cast<std::size_t>(j)]);
    if (off + item > kPageSize) badIndex(file_.path(), "una página está dañada");
    return &b[off];
  };
  p->keys.reserve(static_cast<std::size_t>(p->n) * ks);
  p->recnos.reserve(static_cast<std::size_t>(p->n));
  p->children.reserve(static_cast<std::size_t>(p->n) + 1);
  for (int j = 0; j < p->n; ++j) {
    const char* e = entryAt(j);
    p->children.push_back(getU32(e));
    p->recnos.push_back(getU32(e + 4));
    p->keys.append(e + 8, ks);
  }
  p->children.push_back(getU32(entryAt(p->n)));
  const bool leaf = p->children[0] == 0;
  for (auto child : p->children) {
    if ((child == 0) != leaf) badIndex(file_.path(), "una página mezcla hojas y ramas");
    // No page is its own child, nor is the root anyone's: told as soon as
    // the page is read, however far along it the path to that child lies,
    // so that the first read from the root finds it (where the table can
    // still be locked to build the index again) rather than a walk that
    // reaches the end of the keys.
    if (child != 0 && (child == offset || child == header_.root)) badIndex(file_.path(), "sus páginas forman un ciclo");
  }
  // A page the tree reaches without entries, an entry of no record, and
  // entries out of order would hide records from every walk and seek
  // without a word: the file is refused as soon as such a page is read.
  if (p->n == 0 && (offset != header_.root || !leaf)) badIndex(file_.path(), "una página no tiene claves");
  for (int j = 0; j < p->n; ++j) {
    const auto jj = static_cast<std::size_t>(j);
    if (p->recnos[jj] == 0) badIndex(file_.path(), "una entrada no apunta a ningún registro");
    if (j > 0 && compareEntry(p->keys.data() + (jj - 1) * ks, ks, p->recnos[jj - 1],
                              std::string_view(p->keys.data() + jj * ks, ks), p->recnos[jj]) >= 0)
      p->ordered = false;
  }
  Page& ref = *p;
  pages_[offset] = std::move(p);
  return ref;
}

NtxFile::Page& NtxFile::newPage() {
  std::uint32_t offset = 0;
  if (header_.freeList != 0) {
    offset = header_.freeList;
    char link[4];
    file_.readExactly(offset, link, sizeof link);
    header_.freeList = getU32(link);
  } else {
    if (fileEnd_ + kPageSize > 0xFFFFFFFFull)
      throw Error(ErrorKind::Io, file_.path().string(), "El índice " + file_.path().string() + " está lleno");
    offset = static_cast<std::uint32_t>(fileEnd_);
    fileEnd_ += kPageSize;
  }
  auto p = std::make_unique<Page>();
  p->offset = offset;
  p->dirty = true;
  Page& ref = *p;
  pages_[offset] = std::move(p);
  return ref;
}

void NtxFile::freePage(std::uint32_t offset) {
  pages_.erase(offset);
  std::string b(kPageSize, '\0');
  putU32(b.data(), header_.freeList);
  file_.writeAt(offset, b.data(), b.size());
  header_.freeList = offset;
}

void NtxFile::beginChange() {
  ++generation_;
  if (changing_) return;
  header_.dirty = true;
  writeHeader();
  changing_ = true;
  changedSinceSync_ = true;
}

void NtxFile::writeHeader() {
  headerBytes_ = encodeHeader(header_);
  file_.writeAt(0, headerBytes_.data(), headerBytes_.size());
}

void NtxFile::sync() {
  flush();
  file_.sync();
  changedSinceSync_ = false;
}

void NtxFile::syncUnderUpdate() {
  if (!changedSinceSync_) return;
  flush();
  beginChange();
  file_.sync();
}

void NtxFile::flush() {
  if (!changing_) return;
  const auto ks = static_cast<std::size_t>(header_.keySize);
  // In file order: the changed pages of an update lie close together.
  std::vector<Page*> changed;
  for (auto& [offset, p] : pages_)
    if (p->dirty) changed.push_back(p.get());
  std::sort(changed.begin(), changed.end(), [](const Page* a, const Page* b) { return a->offset < b->offset; });
  // Pages side by side go out in one write: a batch's new pages lie at the
  // end of the file, one after the other.
  constexpr std::size_t kRun = 256;
  std::string run;
  for (std::size_t i = 0; i < changed.size();) {
    std::size_t end = i + 1;
    while (end < changed.size() && end - i < kRun && changed[end]->offset == changed[end - 1]->offset + kPageSize) ++end;
    run.assign((end - i) * kPageSize, '\0');
    for (std::size_t j = i; j < end; ++j) {
      Page* p = changed[j];
      if (p->children.size() != static_cast<std::size_t>(p->n) + 1) p->children.resize(static_cast<std::size_t>(p->n) + 1, 0);
      p->encodeTo(run.data() + (j - i) * kPageSize, ks, header_.maxItems);
    }
    file_.writeAt(changed[i]->offset, run.data(), run.size());
    for (std::size_t j = i; j < end; ++j) changed[j]->dirty = false;
    i = end;
  }
  ++header_.version;
  header_.dirty = false;
  writeHeader();
  changing_ = false;
}

// --- cursors ----------------------------------------------------------------

// A tree of 1024-byte pages in a file of at most 4 GB, each branch with two
// children at least, is never this deep: a path that goes deeper runs round
// a cycle of pages.
constexpr std::size_t kDeepest = 32;

void NtxFile::deeper(std::size_t depth) const {
  if (depth >= kDeepest) badIndex(file_.path(), "sus páginas forman un ciclo");
}

void NtxFile::searchable(const Page& p) const {
  if (!p.ordered) badIndex(file_.path(), "sus claves están fuera de orden");
}

void NtxFile::enter(const Cursor& c, const Page& p) {
  searchable(p);
  if (p.n == 0) return;
  const auto ks = static_cast<std::size_t>(header_.keySize);
  // The nearest entries of the pages above on either side of the child the
  // path goes down into: every entry of that child lies between them, or a
  // search may pass by the page that holds what it looks for and a walk
  // show its entries out of order.
  const char* lowKey = nullptr;
  const char* highKey = nullptr;
  std::uint32_t lowRecno = 0, highRecno = 0;
  for (auto it = c.path.rbegin(); it != c.path.rend() && !(lowKey && highKey); ++it) {
    const Page& up = page(it->first);
    const int i = it->second;
    const auto ii = static_cast<std::size_t>(i);
    if (!lowKey && i > 0) {
      lowKey = up.keyAt(i - 1, ks);
      lowRecno = up.recnos[ii - 1];
    }
    if (!highKey && i < up.n) {
      highKey = up.keyAt(i, ks);
      highRecno = up.recnos[ii];
    }
  }
  const auto last = static_cast<std::size_t>(p.n - 1);
  if ((lowKey && compareEntry(lowKey, ks, lowRecno, {p.keyAt(0, ks), ks}, p.recnos[0]) >= 0) ||
      (highKey && compareEntry(p.keyAt(p.n - 1, ks), ks, p.recnos[last], {highKey, ks}, highRecno) >= 0))
    badIndex(file_.path(), "sus claves están fuera de orden");
}

void NtxFile::descendLeftmost(Cursor& c, std::uint32_t offset) {
  for (;;) {
    deeper(c.path.size());
    Page& p = page(offset);
    enter(c, p);
    c.path.emplace_back(offset, 0);
    if (p.leaf()) return;
    offset = p.children[0];
  }
}

void NtxFile::descendRightmost(Cursor& c, std::uint32_t offset) {
  for (;;) {
    deeper(c.path.size());
    Page& p = page(offset);
    enter(c, p);
    if (p.leaf()) {
      c.path.emplace_back(offset, p.n - 1);
      return;
    }
    c.path.emplace_back(offset, p.n);
    offset = p.children[static_cast<std::size_t>(p.n)];
  }
}

void NtxFile::trimCache() {
  // Only pages as the file holds them may go: changed ones wait for flush().
  if (changing_ || pages_.size() <= trimAt_) return;
  // Every seek passes through the root and the inner pages, and they are few
  // beside the leaves: the leaves go, the upper levels stay while they fit.
  std::erase_if(pages_, [](const auto& entry) { return entry.second->leaf(); });
  if (pages_.size() > kCachedInnerPages) pages_.clear();
  // The next look once as many pages again came in, not at every seek.
  trimAt_ = pages_.size() + kCachedPages;
}

bool NtxFile::first(Cursor& c) {
  trimCache();
  c.path.clear();
  c.generation = generation_;
  descendLeftmost(c, header_.root);
  // Only a leaf can be empty, and only when it is the root.
  if (page(c.path.back().first).n == 0) c.path.clear();
  return c.valid();
}

bool NtxFile::last(Cursor& c) {
  trimCache();
  c.path.clear();
  c.generation = generation_;
  descendRightmost(c, header_.root);
  if (c.path.back().second < 0) c.path.clear();
  return c.valid();
}

// Every page a walk enters is checked against the entries around it
// first, so that no entry out of order is shown before the damage is
// found; each step is checked as well, against a path that is not the
// tree it claims to be.
void NtxFile::stepInOrder(const char* fromKey, std::uint32_t fromRecno, const Cursor& to, int step) {
  const auto& [offset, i] = to.path.back();
  const Page& p = page(offset);
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const int c =
      compareEntry(fromKey, ks, fromRecno, std::string_view(p.keyAt(i, ks), ks), p.recnos[static_cast<std::size_t>(i)]);
  if (step > 0 ? c >= 0 : c <= 0) badIndex(file_.path(), "sus claves están fuera de orden");
}

bool NtxFile::next(Cursor& c) {
  if (!c.valid()) return false;
  const auto& [offset, i] = c.path.back();
  const Page& from = page(offset);
  const char* fromKey = from.keyAt(i, static_cast<std::size_t>(header_.keySize));
  const std::uint32_t fromRecno = from.recnos[static_cast<std::size_t>(i)];
  if (!stepNext(c)) return false;
  stepInOrder(fromKey, fromRecno, c, +1);
  return true;
}

bool NtxFile::prev(Cursor& c) {
  if (!c.valid()) return false;
  const auto& [offset, i] = c.path.back();
  const Page& from = page(offset);
  const char* fromKey = from.keyAt(i, static_cast<std::size_t>(header_.keySize));
  const std::uint32_t fromRecno = from.recnos[static_cast<std::size_t>(i)];
  if (!stepPrev(c)) return false;
  stepInOrder(fromKey, fromRecno, c, -1);
  return true;
}

bool NtxFile::stepNext(Cursor& c) {
  auto& [offset, i] = c.path.back();
  Page& p = page(offset);
  if (!p.leaf()) {
    // The entries after this one begin with the leftmost of the next child.
    const std::uint32_t child = p.children[static_cast<std::size_t>(i) + 1];
    ++i; // the parent now stands at that child
    descendLeftmost(c, child);
    return true;
  }
  if (i + 1 < p.n) {
    ++i;
    return true;
  }
  c.path.pop_back();
  while (!c.path.empty()) {
    auto& [po, ci] = c.path.back();
    if (ci < page(po).n) return true; // the parent's entry after that child
    c.path.pop_back();
  }
  return false;
}

bool NtxFile::stepPrev(Cursor& c) {
  auto& [offset, i] = c.path.back();
  Page& p = page(offset);
  if (!p.leaf()) {
    const std::uint32_t child = p.children[static_cast<std::size_t>(i)];
    descendRightmost(c, child);
    return true;
  }
  if (i > 0) {
    --i;
    return true;
  }
  c.path.pop_back();
  while (!c.path.empty()) {
    auto& [po, ci] = c.path.back();
    if (ci > 0) {
      --ci; // the parent's entry before that child
      return true;
    }
    c.path.pop_back();
  }
  return false;
}

bool NtxFile::lowerBound(std::string_view key, std::uint32_t recno, Cursor& c) {
  trimCache();
  c.path.clear();
  c.generation = generation_;
  const auto ks = static_cast<std::size_t>(header_.keySize);
  std::size_t best = 0; // depth + 1 of the last candidate entry
  std::uint32_t offset = header_.root;
  for (;;) {
    deeper(c.path.size());
    Page& p = page(offset);
    enter(c, p);
    const int i = p.lowerBound(key, recno, ks);
    c.path.emplace_back(offset, i);
    if (i < p.n) best = c.path.size();
    if (p.leaf()) break;
    offset = p.children[static_cast<std::size_t>(i)];
  }
  if (best == 0) {
    c.path.clear();
    return false;
  }
  c.path.resize(best);
  return true;
}

std::string_view NtxFile::key(const Cursor& c) {
  const auto& [offset, i] = c.path.back();
  return {page(offset).keyAt(i, header_.keySize), header_.keySize};
}

std::uint32_t NtxFile::recno(const Cursor& c) {
  const auto& [offset, i] = c.path.back();
  return page(offset).recnos[static_cast<std::size_t>(i)];
}

std::vector<NtxEntry> NtxFile::entries() {
  std::vector<NtxEntry> out;
  Cursor c;
  for (bool ok = first(c); ok; ok = next(c)) out.push_back({std::string(key(c)), recno(c)});
  return out;
}

void NtxFile::range(std::string_view low, std::string_view high, std::vector<std::uint32_t>& out) {
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const std::size_t n = std::min(ks, high.size());
  const auto beyond = [&](const Page& p, int i) { return std::memcmp(p.keyAt(i, ks), high.data(), n) > 0; };
  Cursor c;
  for (bool in = lowerBound(low, 0, c); in; in = next(c)) {
    auto& [offset, i] = c.path.back();
    const Page& p = page(offset);
    if (!p.leaf()) {
      if (beyond(p, i)) return;
      out.push_back(p.recnos[static_cast<std::size_t>(i)]);
      continue;
    }
    // The rest of a leaf at once; then on from its last entry.
    for (; i < p.n; ++i) {
      if (beyond(p, i)) return;
      out.push_back(p.recnos[static_cast<std::size_t>(i)]);
    }
    i = p.n - 1;
  }
}

std::vector<std::string> NtxFile::prefixes(std::size_t width, std::string_view low, std::string_view high) {
  std::vector<std::string> out;
  const auto ks = static_cast<std::size_t>(header_.keySize);
  width = std::min(width, ks);
  Cursor c;
  bool more = low.empty() ? first(c) : lowerBound(low, 0, c);
  while (more) {
    std::string prefix(key(c).substr(0, width));
    if (!high.empty() && std::string_view(prefix) >= high) break;
    // On past every key that begins so: the greatest such key is the
    // prefix followed by 0xFF bytes.
    std::string past = prefix;
    past.resize(ks, '\xFF');
    more = lowerBound(past, UINT32_MAX, c);
    while (more && key(c).substr(0, width) == prefix) more = next(c);
    out.push_back(std::move(prefix));
  }
  return out;
}

std::vector<std::string> NtxFile::check() {
  std::vector<std::string> problems;
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const std::string where = "El índice " + file_.path().string() + ": ";
  const auto problem = [&](const std::string& what) { problems.push_back(where + what); };
  if (header_.dirty) problem("quedó a medio actualizar");
  std::vector<bool> seen(static_cast<std::size_t>(fileEnd_ / kPageSize), false);
  int leafDepth = -1;
  bool havePrevious = false;
  std::string previousKey;
  std::uint32_t previousRecno = 0;
  const auto visitEntry = [&](const Page& p, int i) {
    const std::string_view k(p.keyAt(i, ks), ks);
    const std::uint32_t r = p.recnos[static_cast<std::size_t>(i)];
    if (havePrevious) {
      const int cmp = k.compare(previousKey);
      if (cmp < 0 || (cmp == 0 && r <= previousRecno))
        problem("la entrada del registro " + std::to_string(r) + " está fuera de orden");
      else if (cmp == 0 && header_.unique)
        problem("la clave del registro " + std::to_string(r) + " se repite en un índice único");
    }
    previousKey.assign(k);
    previousRecno = r;
    havePrevious = true;
  };
  // Depth first, in key order: a page's entries between its children.
  const auto walk = [&](const auto& self, std::uint32_t offset, int depth) -> void {
    const std::size_t slot = offset / kPageSize;
    if (slot < seen.size() && seen[slot]) {
      problem("la página " + std::to_string(offset) + " se alcanza dos veces");
      return;
    }
    if (slot < seen.size()) seen[slot] = true;
    const Page& p = page(offset);
    if (p.n == 0 && offset != header_.root) problem("la página " + std::to_string(offset) + " está vacía");
    if (p.leaf()) {
      if (leafDepth < 0) leafDepth = depth;
      if (depth != leafDepth) problem("sus hojas no están todas a la misma profundidad");
      for (int i = 0; i < p.n; ++i) visitEntry(p, i);
      return;
    }
    const std::vector<std::uint32_t> children = p.children;
    for (int i = 0; i <= p.n; ++i) {
      self(self, children[static_cast<std::size_t>(i)], depth + 1);
      if (i < p.n) visitEntry(page(offset), i);
    }
  };
  try {
    walk(walk, header_.root, 0);
    for (std::uint32_t free = header_.freeList; free != 0;) {
      const std::size_t slot = free / kPageSize;
      if (free % kPageSize != 0 || slot >= seen.size()) {
        problem("su lista de páginas libres sale del archivo");
        break;
      }
      if (seen[slot]) {
        problem("la página libre " + std::to_string(free) + " está en uso");
        break;
      }
      seen[slot] = true;
      char link[4];
      file_.readExactly(free, link, sizeof link);
      free = getU32(link);
    }
  } catch (const Error& e) {
    problems.push_back(e.what());
  }
  return problems;
}

// --- changes ----------------------------------------------------------------

void NtxFile::splitChild(Page& parent, int i) {
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const std::uint32_t parentOffset = parent.offset;
  const std::uint32_t fullOffset = parent.children[static_cast<std::size_t>(i)];
  Page& right = newPage(); // may rehash: look the others up again
  Page& full = page(fullOffset);
  Page& up = page(parentOffset);
  const int m = full.n / 2; // the entry that moves up
  const auto mi = static_cast<std::size_t>(m);
  right.keys.assign(full.keys, (mi + 1) * ks, std::string::npos);
  right.recnos.assign(full.recnos.begin() + m + 1, full.recnos.end());
  right.children.assign(full.children.begin() + m + 1, full.children.end());
  right.n = full.n - m - 1;
  up.insertEntry(i, std::string_view(full.keyAt(m, ks), ks), full.recnos[mi], ks);
  up.children.insert(up.children.begin() + i + 1, right.offset);
  full.keys.resize(mi * ks);
  full.recnos.resize(mi);
  full.children.resize(mi + 1);
  full.n = m;
  full.dirty = up.dirty = right.dirty = true;
}

void NtxFile::insert(std::string_view key, std::uint32_t recno) {
  const auto ks = static_cast<std::size_t>(header_.keySize);
  if (key.size() != ks)
    throw Error(ErrorKind::InvalidArgument, file_.path().string(), "Clave de longitud distinta a la del índice");
  if (header_.unique) {
    Cursor c;
    if (lowerBound(key, 0, c) && this->key(c) == key) return;
  }
  beginChange();
  const int full = 2 * minDegree() - 1;
  if (page(header_.root).n >= full) {
    const std::uint32_t oldRoot = header_.root;
    Page& top = newPage();
    top.children.push_back(oldRoot);
    header_.root = top.offset;
    splitChild(top, 0);
  }
  std::uint32_t offset = header_.root;
  for (std::size_t depth = 0;; ++depth) {
    deeper(depth);
    Page& p = page(offset);
    searchable(p);
    int i = p.lowerBound(key, recno, ks);
    if (p.leaf()) {
      p.insertEntry(i, key, recno, ks);
      if (p.children.empty()) p.children.push_back(0);
      p.children.push_back(0);
      p.dirty = true;
      return;
    }
    if (page(p.children[static_cast<std::size_t>(i)]).n >= full) {
      splitChild(p, i);
      Page& again = page(offset);
      if (compareEntry(again.keyAt(i, ks), ks, again.recnos[static_cast<std::size_t>(i)], key, recno) < 0) ++i;
      offset = again.children[static_cast<std::size_t>(i)];
    } else {
      offset = p.children[static_cast<std::size_t>(i)];
    }
  }
}

void NtxFile::insertBatch(const KeyBlock& block) {
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const std::size_t count = block.keys.size() / ks;
  if (block.keys.size() % ks != 0 || (!block.recnos.empty() && block.recnos.size() != count))
    throw Error(ErrorKind::InvalidArgument, file_.path().string(), "Clave de longitud distinta a la del índice");
  if (count == 0) return;
  std::vector<BatchEntry> batch(count);
  const std::size_t secondSize = ks > 8 ? std::min<std::size_t>(ks - 8, 8) : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char* k = block.keys.data() + i * ks;
    batch[i] = {keyWord(k, std::min<std::size_t>(ks, 8)), secondSize ? keyWord(k + 8, secondSize) : 0, k,
                block.recno(i)};
  }
  const auto before = [ks](const BatchEntry& a, const BatchEntry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.second != b.second) return a.second < b.second;
    const int c = ks > 16 ? compareKeys(a.key + 16, b.key + 16, ks - 16) : 0;
    return c != 0 ? c < 0 : a.recno < b.recno;
  };
  // Appends mostly come in key order already.
  if (!std::is_sorted(batch.begin(), batch.end(), before)) std::sort(batch.begin(), batch.end(), before);
  if (header_.unique) {
    // The first of each key, and none the index holds already: as the same
    // keys entered one by one in record order would leave it.
    const auto sameKey = [ks](const BatchEntry& a, const BatchEntry& b) {
      return a.head == b.head && a.second == b.second && compareKeys(a.key, b.key, ks) == 0;
    };
    batch.erase(std::unique(batch.begin(), batch.end(), sameKey), batch.end());
    Cursor c;
    batch.erase(std::remove_if(batch.begin(), batch.end(),
                               [&](const BatchEntry& e) {
                                 const std::string_view k(e.key, ks);
                                 return lowerBound(k, 0, c) && key(c) == k;
                               }),
                batch.end());
    if (batch.empty()) return;
  }
  beginChange();
  Grown grown;
  insertSorted(header_.root, batch.data(), batch.data() + batch.size(), 0, grown);
  // The root split: a new root over it and the pages it grew by, split in
  // turn while it holds too many of them.
  while (!grown.empty()) {
    const std::uint32_t oldRoot = header_.root;
    Page& top = newPage();
    top.children.reserve(grown.pages.size() + 1);
    top.children.push_back(oldRoot);
    top.children.insert(top.children.end(), grown.pages.begin(), grown.pages.end());
    top.keys = std::move(grown.keys);
    top.recnos = std::move(grown.recnos);
    top.n = static_cast<int>(top.recnos.size());
    header_.root = top.offset;
    grown = Grown();
    if (top.n > header_.maxItems) spread(top.offset, grown);
  }
}

void NtxFile::insertSorted(std::uint32_t offset, const BatchEntry* first, const BatchEntry* last, std::size_t depth,
                           Grown& grown) {
  const auto ks = static_cast<std::size_t>(header_.keySize);
  deeper(depth);
  Page& p = page(offset);
  searchable(p);
  // Entry `i` of the page before entry `e` of the batch.
  const auto pageFirst = [&](int i, const BatchEntry& e) {
    const int c = compareKeys(p.keyAt(i, ks), e.key, ks);
    return c != 0 ? c < 0 : p.recnos[static_cast<std::size_t>(i)] < e.recno;
  };
  const auto m = static_cast<std::size_t>(last - first);
  if (p.leaf()) {
    // Both runs merged into the page, however many pages it then takes.
    std::string keys;
    std::vector<std::uint32_t> recnos;
    keys.resize((static_cast<std::size_t>(p.n) + m) * ks);
    recnos.reserve(static_cast<std::size_t>(p.n) + m);
    char* out = keys.data();
    int i = 0;
    for (const BatchEntry* e = first; e != last; ++e) {
      while (i < p.n && pageFirst(i, *e)) {
        std::memcpy(out, p.keyAt(i, ks), ks);
        out += ks;
        recnos.push_back(p.recnos[static_cast<std::size_t>(i)]);
        ++i;
      }
      std::memcpy(out, e->key, ks);
      out += ks;
      recnos.push_back(e->recno);
    }
    const auto rest = static_cast<std::size_t>(p.n - i);
    std::memcpy(out, p.keyAt(i, ks), rest * ks);
    recnos.insert(recnos.end(), p.recnos.begin() + i, p.recnos.end());
    p.keys = std::move(keys);
    p.recnos = std::move(recnos);
    p.n = static_cast<int>(p.recnos.size());
    p.children.assign(static_cast<std::size_t>(p.n) + 1, 0);
    p.dirty = true;
    if (p.n > header_.maxItems) spread(offset, grown);
    return;
  }
  // Each child takes the run of the batch up to the page's entry after it,
  // so that no child is visited twice; what the children grew by is
  // gathered, child by child.
  std::vector<std::pair<int, Grown>> children;
  for (const BatchEntry* e = first; e != last;) {
    const int i = p.lowerBound(std::string_view(e->key, ks), e->recno, ks);
    const BatchEntry* end = e + 1;
    if (i == p.n)
      end = last;
    else
      while (end != last && !pageFirst(i, *end)) ++end;
    Grown below;
    insertSorted(p.children[static_cast<std::size_t>(i)], e, end, depth + 1, below);
    if (!below.empty()) children.emplace_back(i, std::move(below));
    e = end;
  }
  if (children.empty()) return;
  std::size_t added = 0;
  for (const auto& c : children) added += c.second.pages.size();
  std::string keys;
  std::vector<std::uint32_t> recnos;
  std::vector<std::uint32_t> kids;
  const std::size_t total = static_cast<std::size_t>(p.n) + added;
  keys.reserve(total * ks);
  recnos.reserve(total);
  kids.reserve(total + 1);
  auto next = children.begin();
  for (int i = 0; i <= p.n; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    kids.push_back(p.children[ii]);
    if (next != children.end() && next->first == i) {
      const Grown& g = next->second;
      keys += g.keys;
      recnos.insert(recnos.end(), g.recnos.begin(), g.recnos.end());
      kids.insert(kids.end(), g.pages.begin(), g.pages.end());
      ++next;
    }
    if (i < p.n) {
      keys.append(p.keyAt(i, ks), ks);
      recnos.push_back(p.recnos[ii]);
    }
  }
  p.keys = std::move(keys);
  p.recnos = std::move(recnos);
  p.children = std::move(kids);
  p.n = static_cast<int>(p.recnos.size());
  p.dirty = true;
  if (p.n > header_.maxItems) spread(offset, grown);
}

void NtxFile::spread(std::uint32_t offset, Grown& grown) {
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const auto cap = static_cast<std::size_t>(header_.maxItems);
  const auto total = static_cast<std::size_t>(page(offset).n);
  // The fewest pages that hold the entries with one separator between two
  // of them: each at least half full, as a split of a full page leaves it.
  const std::size_t pieces = (total + 1 + cap) / (cap + 1);
  const std::size_t kept = total - (pieces - 1);
  const std::size_t base = kept / pieces;
  const std::size_t extra = kept % pieces;
  const bool leaf = page(offset).leaf();
  std::size_t at = base + (extra > 0 ? 1 : 0); // the first piece stays in the page
  for (std::size_t j = 1; j < pieces; ++j) {
    const std::size_t size = base + (j < extra ? 1 : 0);
    Page& right = newPage();
    const Page& full = page(offset);
    grown.keys.append(full.keyAt(static_cast<int>(at), ks), ks);
    grown.recnos.push_back(full.recnos[at]);
    grown.pages.push_back(right.offset);
    ++at;
    right.keys.assign(full.keys, at * ks, size * ks);
    right.recnos.assign(full.recnos.begin() + static_cast<std::ptrdiff_t>(at),
                        full.recnos.begin() + static_cast<std::ptrdiff_t>(at + size));
    if (leaf)
      right.children.assign(size + 1, 0);
    else
      right.children.assign(full.children.begin() + static_cast<std::ptrdiff_t>(at),
                            full.children.begin() + static_cast<std::ptrdiff_t>(at + size + 1));
    right.n = static_cast<int>(size);
    at += size;
  }
  Page& p = page(offset);
  const std::size_t first = base + (extra > 0 ? 1 : 0);
  p.keys.resize(first * ks);
  p.recnos.resize(first);
  p.children.resize(first + 1);
  p.n = static_cast<int>(first);
  p.dirty = true;
}

void NtxFile::mergeChildren(Page& parent, int i) {
  // child i takes entry i of the parent and all of child i + 1.
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const auto ii = static_cast<std::size_t>(i);
  const std::uint32_t leftOffset = parent.children[ii];
  const std::uint32_t rightOffset = parent.children[ii + 1];
  Page& left = page(leftOffset);
  Page& right = page(rightOffset);
  left.keys.append(parent.keyAt(i, ks), ks);
  left.recnos.push_back(parent.recnos[ii]);
  left.keys.append(right.keys);
  left.recnos.insert(left.recnos.end(), right.recnos.begin(), right.recnos.end());
  if (left.leaf()) {
    left.children.assign(left.recnos.size() + 1, 0);
  } else {
    left.children.insert(left.children.end(), right.children.begin(), right.children.end());
  }
  left.n += 1 + right.n;
  parent.eraseEntry(i, ks);
  parent.children.erase(parent.children.begin() + i + 1);
  left.dirty = parent.dirty = true;
  freePage(rightOffset);
}

bool NtxFile::remove(std::string_view key, std::uint32_t recno) {
  if (key.size() != static_cast<std::size_t>(header_.keySize)) return false;
  Cursor c;
  if (!lowerBound(key, recno, c) || this->key(c) != key || this->recno(c) != recno) return false;
  beginChange();
  const bool removed = removeFrom(header_.root, key, recno);
  Page& root = page(header_.root);
  if (root.n == 0 && !root.leaf()) {
    const std::uint32_t old = header_.root;
    header_.root = root.children[0];
    freePage(old);
  }
  return removed;
}

bool NtxFile::removeFrom(std::uint32_t offset, std::string_view key, std::uint32_t recno) {
  const auto ks = static_cast<std::size_t>(header_.keySize);
  const int t = minDegree();
  for (std::size_t depth = 0;; ++depth) {
    deeper(depth);
    Page& x = page(offset);
    searchable(x);
    const int i = x.lowerBound(key, recno, ks);
    const auto ii = static_cast<std::size_t>(i);
    const bool here = i < x.n && compareEntry(x.keyAt(i, ks), ks, x.recnos[ii], key, recno) == 0;
    if (here && x.leaf()) {
      x.eraseEntry(i, ks);
      x.children.pop_back();
      x.dirty = true;
      return true;
    }
    if (x.leaf()) return false;
    if (here) {
      const std::uint32_t leftOffset = x.children[ii];
      const std::uint32_t rightOffset = x.children[ii + 1];
      // Replace the entry by its neighbour in the richer subtree, then
      // remove that neighbour from there.
      const auto replaceFrom = [&](std::uint32_t child, bool predecessor) {
        Cursor c;
        if (predecessor)
          descendRightmost(c, child);
        else
          descendLeftmost(c, child);
        const std::string k(this->key(c));
        const std::uint32_t r = this->recno(c);
        Page& again = page(offset);
        again.keys.replace(ii * ks, ks, k);
        again.recnos[ii] = r;
        again.dirty = true;
        return removeFrom(child, k, r);
      };
      if (page(leftOffset).n >= t) return replaceFrom(leftOffset, true);
      if (page(rightOffset).n >= t) return replaceFrom(rightOffset, false);
      mergeChildren(page(offset), i);
      offset = page(offset).children[ii];
      continue;
    }
    // Make sure the child we go down into can lose an entry.
    int ci = i;
    Page& child = page(x.children[ii]);
    if (child.n < t) {
      Page& parent = page(offset);
      const std::uint32_t childOffset = parent.children[ii];
      const bool hasLeft = ci > 0;
      const bool hasRight = ci < parent.n;
      if (hasLeft && page(parent.children[ii - 1]).n >= t) {
        // Borrow through the parent from the left sibling.
        Page& c = page(childOffset);
        Page& l = page(parent.children[ii - 1]);
        Page& up = page(offset);
        c.insertEntry(0, std::string_view(up.keyAt(ci - 1, ks), ks), up.recnos[ii - 1], ks);
        if (c.leaf()) c.children.push_back(0);
        else c.children.insert(c.children.begin(), l.children.back());
        up.keys.replace((ii - 1) * ks, ks, l.keyAt(l.n - 1, ks), ks);
        up.recnos[ii - 1] = l.recnos.back();
        l.eraseEntry(l.n - 1, ks);
        l.children.pop_back();
        c.dirty = l.dirty = up.dirty = true;
      } else if (hasRight && page(parent.children[ii + 1]).n >= t) {
        Page& c = page(childOffset);
        Page& r = page(parent.children[ii + 1]);
        Page& up = page(offset);
        c.insertEntry(c.n, std::string_view(up.keyAt(ci, ks), ks), up.recnos[ii], ks);
        if (c.leaf()) c.children.push_back(0);
        else c.children.push_back(r.children.front());
        up.keys.replace(ii * ks, ks, r.keyAt(0, ks), ks);
        up.recnos[ii] = r.recnos.front();
        r.eraseEntry(0, ks);
        r.children.erase(r.children.begin());
        c.dirty = r.dirty = up.dirty = true;
      } else if (hasRight) {
        mergeChildren(page(offset), ci);
      } else {
        mergeChildren(page(offset), ci - 1);
        --ci;
      }
    }
    offset = page(offset).children[static_cast<std::size_t>(ci)];
  }
}

} // namespace dbf

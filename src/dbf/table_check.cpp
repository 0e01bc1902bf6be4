// The engine's consistency check of a table and its open indexes.
#include "dbf/table_impl.h"
#include "dbf/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>

namespace fs = std::filesystem;

namespace dbf {

namespace {

// The entries an index of that key (and condition) holds for the records:
// in key order, then record order; a unique index keeps the lowest record
// of each key.
std::vector<NtxEntry> expectedEntries(const NtxFile::KeyBlock& block, std::size_t keySize, bool unique) {
  // Positions are sorted instead of the keys, which lie packed keySize bytes apart; position i
  // stands for both key i and recnos[i].
  std::vector<std::size_t> order(block.recnos.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const char* keys = block.keys.data();
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = std::memcmp(keys + a * keySize, keys + b * keySize, keySize);
    return c != 0 ? c < 0 : block.recnos[a] < block.recnos[b];
  });
  std::vector<NtxEntry> out;
  out.reserve(order.size());
  for (std::size_t i : order) {
    std::string key(keys + i * keySize, keySize);
    // Equal keys are adjacent with their lowest record first, so dropping the repeats keeps that
    // one.
    if (unique && !out.empty() && out.back().key == key) continue;
    out.push_back({std::move(key), block.recnos[i]});
  }
  return out;
}

} // namespace

// Gathers problems as messages instead of stopping at the first. Pending writes are flushed
// beforehand so that the file is compared in its current state.
std::vector<std::string> Table::check() {
  auto& d = *d_;
  d.requireOpen();
  d.flushAll();
  std::vector<std::string> problems;
  const std::string table = d.path.string();

  // The offset of the record after the last is the size needed; a missing end mark is no problem
  // here.
  const std::uint64_t needed = d.offsetOf(d.count() + 1);
  if (d.file.size() < needed)
    problems.push_back("La tabla " + table + " es más corta de lo que indica su cabecera (" +
                       std::to_string(d.count()) + " registros)");

  std::vector<const Field*> memos;
  for (const auto& f : d.header.fields)
    if (f.type == FieldType::Memo) memos.push_back(&f);
  // Memo references are followed only when the file is long enough to hold every record counted.
  if (!memos.empty() && problems.empty())
    d.blocks(1, d.count()).forEach([&](std::uint32_t n, std::string_view r) {
      for (const Field* f : memos) {
        const std::string ref = trimmed(r.substr(static_cast<std::size_t>(f->offset), 10));
        if (ref.empty()) continue;
        std::uint32_t block = 0;
        const auto res = std::from_chars(ref.data(), ref.data() + ref.size(), block);
        const std::string where = "El registro " + std::to_string(n) + " de " + table + ", campo " + f->name + ": ";
        // from_chars stops at the first character that is no digit, so "12x" gives 12 without an
        // error; only the end pointer shows the rest. A number too big for 32 bits sets ec.
        if (res.ec != std::errc() || res.ptr != ref.data() + ref.size()) {
          problems.push_back(where + "la referencia de memo '" + ref + "' no es un número de bloque");
          continue;
        }
        // Block 0 counts as no memo, like a blank reference.
        if (block == 0) continue;
        try {
          (void)d.memo.read(block);
        } catch (const Error& e) {
          problems.push_back(where + e.what());
        }
      }
    });

  for (auto& ix : d.indexes) {
    const std::string where = "El índice " + ix.path.string() + ": ";
    auto tree = ix.file->check();
    if (!tree.empty()) {
      problems.insert(problems.end(), tree.begin(), tree.end());
      // A damaged tree gives no dependable entries to compare, so its own problems are all that is
      // reported for it.
      continue;
    }
    if (!problems.empty()) continue; // the records cannot be read whole
    const auto ks = static_cast<std::size_t>(ix.key.size());
    const auto expected =
        expectedEntries(d.allKeys(ix.key, ix.condition ? &*ix.condition : nullptr), ks, ix.file->header().unique);
    const auto held = ix.file->entries();
    std::size_t i = 0;
    while (i < expected.size() && i < held.size() && expected[i].key == held[i].key &&
           expected[i].recno == held[i].recno)
      ++i;
    if (i == expected.size() && i == held.size()) continue;
    // Both lists are in key and record order, so the first difference tells which side is at
    // fault. Expecting A1, B2, C3 and holding A1, C3, they part at i = 1: C sorts after B, so the
    // entry of record 2 is missing. Had the held entry sorted first, it would be one too many. One
    // difference is reported per index.
    if (i < held.size() && (i == expected.size() || held[i].key < expected[i].key ||
                            (held[i].key == expected[i].key && held[i].recno < expected[i].recno)))
      problems.push_back(where + "tiene una entrada de más para el registro " + std::to_string(held[i].recno));
    else
      problems.push_back(where + "le falta la entrada del registro " + std::to_string(expected[i].recno));
  }
  return problems;
}

} // namespace dbf

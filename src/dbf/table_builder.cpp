// Tables written whole under a scratch name and renamed into place: new
// and re-created tables, packs and copies.
#include "dbf/bytes.h"
#include "dbf/paths.h"
#include "dbf/table_impl.h"

#include <system_error>

namespace fs = std::filesystem;

namespace dbf {

using bytes::getU16;
using bytes::putU32;

// Nothing touches the target here: records go to a scratch file, and a scratch memo file is made
// only when asked for and a field needs one. The record length is read back from the header just
// built, so both agree.
TableBuilder::TableBuilder(const fs::path& target, const std::vector<Field>& fields, bool withMemo)
    : target_(target), scratch_(scratchPath(target)), fields_(fields), file_(scratch_, File::Mode::CreateNew) {
  header_ = buildHeader(fields, 0);
  recordLength_ = getU16(&header_[10]);
  if (withMemo && needsMemo(fields)) {
    memoTarget_ = companionPath(target, ".dbt");
    memoScratch_ = scratchPath(memoTarget_);
    MemoFile::create(memoScratch_);
    memo_ = MemoFile(memoScratch_, true);
  }
  buffer_.reserve(kReadAhead + recordLength_);
}

TableBuilder::~TableBuilder() {
  // Without a commit both scratch files go; the error_code overloads keep a failed removal from
  // throwing out of the destructor.
  if (!committed_) {
    std::error_code ec;
    file_.close();
    memo_.close();
    fs::remove(scratch_, ec);
    if (!memoScratch_.empty()) fs::remove(memoScratch_, ec);
  }
}

void TableBuilder::add(std::string_view record) {
  buffer_.append(record);
  ++count_;
  if (buffer_.size() >= kReadAhead) spill();
}

void TableBuilder::commit(bool memoFirst, bool exclusive) {
  spill();
  const char eof = kEndOfFile;
  // With a 65-byte header and 3 records of 11 bytes, the end mark lands at 65 + 33 = 98.
  file_.writeAt(header_.size() + static_cast<std::uint64_t>(count_) * recordLength_, &eof, 1);
  // The header goes out again with the real count only after the records it counts.
  putU32(&header_[4], count_);
  file_.writeAt(0, header_.data(), header_.size());
  file_.sync();
  if (exclusive) file_.tryLock(kOpenLock, true);
  if (memo_.isOpen()) {
    memo_.sync();
    memo_.close();
  }
  // The indexes beside the old file must not pass for the new one's.
  markStandardIndexesOwed(target_);
  if (memoFirst && !memoScratch_.empty()) renameOver(memoScratch_, memoTarget_);
  renameOver(scratch_, target_);
  if (!memoFirst && !memoScratch_.empty()) renameOver(memoScratch_, memoTarget_);
  committed_ = true;
}

void TableBuilder::spill() {
  if (buffer_.empty()) return;
  // The buffer begins with record number written_, counted from 0, so it lands right behind the
  // last spill.
  file_.writeAt(header_.size() + static_cast<std::uint64_t>(written_) * recordLength_, buffer_.data(),
                buffer_.size());
  written_ = count_;
  buffer_.clear();
}

} // namespace dbf

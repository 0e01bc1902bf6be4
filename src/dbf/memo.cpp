#include "dbf/memo.h"

#include "dbf/bytes.h"
#include "dbf/error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dbf {
namespace {

using bytes::getU16;
using bytes::getU32;
using bytes::putU16;
using bytes::putU32;

constexpr char kEndOfText = 0x1A;



} // namespace

MemoFile::MemoFile(const std::filesystem::path& path, bool writable)
    : file_(path, writable ? File::Mode::ReadWrite : File::Mode::ReadOnly) {
  if (file_.size() < kBlockSize) {
    const auto p = path.string();
    throw Error(ErrorKind::BadFile, p,
                "El archivo de memos " + p + " está dañado: le falta la cabecera");
  }
}

void MemoFile::create(const std::filesystem::path& path) {
  File f(path, File::Mode::CreateNew);
  std::array<char, kBlockSize> header{};
  putU32(header.data(), 1);
  header[16] = 0x03; // dBase III memo
  f.writeAt(0, header.data(), header.size());
}

std::string MemoFile::read(std::uint32_t block) const {
  const std::uint64_t size = file_.size();
  std::uint64_t offset = static_cast<std::uint64_t>(block) * kBlockSize;
  const auto fail = [&](const std::string& why) -> std::string {
    const auto p = file_.path().string();
    throw Error(ErrorKind::BadFile, p, "El archivo de memos " + p + " está dañado: " + why);
  };
  if (block == 0 || offset >= size)
    fail("el texto del bloque " + std::to_string(block) + " no está en el archivo");
  std::string out;
  std::array<char, kBlockSize> buf{};
  while (offset < size) {
    const std::size_t n = file_.readAt(offset, buf.data(), buf.size());
    // One end mark ends the text: writers differ on one or two.
    const void* end = std::memchr(buf.data(), kEndOfText, n);
    if (end) {
      out.append(buf.data(), static_cast<std::size_t>(static_cast<const char*>(end) - buf.data()));
      return out;
    }
    out.append(buf.data(), n);
    offset += n;
  }
  return fail("el texto del bloque " + std::to_string(block) + " no tiene final");
}

std::uint32_t MemoFile::write(std::string_view bytes) {
  if (bytes.find(kEndOfText) != std::string_view::npos) {
    const auto p = file_.path().string();
    throw Error(ErrorKind::InvalidValue, p,
                "Un texto de memo no puede contener el carácter 0x1A (" + p + ")");
  }
  char header[4];
  file_.readExactly(0, header, sizeof header);
  // Trust the file's size over the header: a header left behind by an
  // interrupted write must never let a new text overwrite a stored one.
  const std::uint64_t size = file_.size();
  const std::uint64_t inFile = (size + kBlockSize - 1) / kBlockSize;
  const std::uint64_t next = std::max<std::uint64_t>({getU32(header), inFile, 1});
  const std::uint64_t blocks = (bytes.size() + 2 + kBlockSize - 1) / kBlockSize;
  if (next + blocks > 0xFFFFFFFFull) {
    const auto p = file_.path().string();
    throw Error(ErrorKind::Io, p, "El archivo de memos " + p + " está lleno");
  }
  // The end marks fill the rest of the last block: a reader that looks for
  // the pair within one block at a time finds it there even when the text
  // leaves room for only one mark after it, and never reads on into the
  // next text.
  std::string data(bytes);
  data.resize(blocks * kBlockSize, kEndOfText);
  file_.writeAt(next * kBlockSize, data.data(), data.size());
  putU32(header, static_cast<std::uint32_t>(next + blocks));
  file_.writeAt(0, header, sizeof header);
  return static_cast<std::uint32_t>(next);
}

} // namespace dbf

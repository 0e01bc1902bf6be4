// Any line as a frame of the clock wire: decoded, it is a frame that
// encodes and decodes to itself, or a ProtocolError.
#include "clockkeeper/protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const clockproto::Frame frame = clockproto::decode(line);
    if (clockproto::decode(clockproto::encode(frame)) != frame) std::abort();
  } catch (const clockproto::ProtocolError&) {}
  return 0;
}

// Stream form of a volume identifier: tag (0 when no value is set; else "WIN "), body length,
// body (the serial number); 32-bit integers in the stream's default byte order.
#include "foundation/DataStream.h"
#include "foundation/NFSName.h"

namespace {
constexpr int32_t kWinTag = 0x57494E20;  // "WIN "
}

int32_t VolumeId::Write(DataStream& stream) const {
  if (!HasValue()) return stream.WriteInt32(0, DataStream::kDefaultOrder);
  if (stream.WriteInt32(kWinTag, DataStream::kDefaultOrder)) return stream.Error();
  if (stream.WriteInt32(static_cast<int32_t>(BodySize()), DataStream::kDefaultOrder)) return stream.Error();
  return WriteBody(stream);
}

int32_t VolumeId::Read(DataStream& stream) {
  int32_t tag = 0;
  if (stream.ReadInt32(tag, DataStream::kDefaultOrder)) return stream.Error();
  if (tag == 0) return 0;
  int32_t length = 0;
  if (stream.ReadInt32(length, DataStream::kDefaultOrder)) return stream.Error();
  if (tag != kWinTag) return Skip(stream, static_cast<uint32_t>(length));
  return ReadBody(stream, static_cast<uint32_t>(length));
}

int32_t VolumeId::WriteBody(DataStream& stream) const {
  if (!HasValue()) return 0;
  return stream.WriteInt32(mValue, DataStream::kDefaultOrder);
}

int32_t VolumeId::ReadBody(DataStream& stream, uint32_t length) {
  if (length == 4) {
    int32_t value = 0;
    if (stream.ReadInt32(value, DataStream::kDefaultOrder)) return stream.Error();
    mValue = value;
    return 0;
  }
  return Skip(stream, length);
}

// A body of another kind or length is skipped without allocating for it.
int32_t VolumeId::Skip(DataStream& stream, uint32_t length) {
  uint8_t scratch[256];
  while (length > 0) {
    uint32_t n = length < sizeof scratch ? length : static_cast<uint32_t>(sizeof scratch);
    uint32_t got = n;
    if (stream.ReadBytes(scratch, got)) return stream.Error();
    if (got == 0) break;
    length -= got;
  }
  return 0;
}

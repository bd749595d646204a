/*
 * Reads, writes and measures the framed records of the Gallery's files and the property records
 * built on them. Read expects its caller to have consumed the tag, takes the size, hands over to
 * the kind's ReadBody and lets EndRead check the trailer. Write needs the size before the body, so
 * Size first runs WriteBody against a TSizingStream that only counts. Results are 0 or 1, and the
 * stream's position is the state these steps share.
 */
#include "gallery/GalleryRecords.h"

#include <cstdint>

uint32_t ReverseTag(uint32_t t)
{
    // Swaps the bytes end for end: 0x41424344 becomes 0x44434241.
    return (t >> 24) | ((t >> 8) & 0xFF00u) | ((t << 8) & 0xFF0000u) | (t << 24);
}

int ReadLong(DataStream& s, int32_t& value) { return s.ReadInt32(value, DataStream::kDefaultOrder) ? 1 : 0; }

int WriteLong(DataStream& s, int32_t value) { return s.WriteInt32(value, DataStream::kDefaultOrder) ? 1 : 0; }

bool RecogniseByteOrder(DataStream& s, uint32_t rootTag)
{
    if (s.Seek(0, 0))
        return false;
    int32_t v = 0;
    if (ReadLong(s, v))
        return false;
    // The toggled switch stays on the stream, so later integers are read and written in the file's
    // own order.
    if (uint32_t(v) != rootTag && ReverseTag(uint32_t(v)) == rootTag) {
        SetSwapped(s, !IsSwapped(s));
        v = int32_t(rootTag);
    }
    return uint32_t(v) == rootTag;
}

int SkipRecord(DataStream& s)
{
    int32_t size = 0;
    if (ReadLong(s, size) || size < 12)
        return 1;
    // Tag and size, 8 bytes, are already behind: a record of 16 leaves 8 to skip, 4 of body and 4
    // of trailer.
    return s.Seek(size - 8, 1) ? 1 : 0;
}

// ---- the record frame ----

TStreamRecord* TStreamRecord::CreateChild(uint32_t) { return nullptr; }

int TStreamRecord::Read(DataStream& s)
{
    cachedSize_ = -1;
    const int32_t start = s.Tell() - 4;
    int32_t size = 0;
    if (ReadSize(s, size))
        return 1;
    const int body = ReadBody(s);
    // The single bar makes EndRead run even when the body failed, so the caller can go on with the
    // next record.
    return (EndRead(s, size, start) | body) ? 1 : 0;
}

// A size below the frame's own 12 bytes is refused before the body is read, so that no reader
// steps backwards on it.
int TStreamRecord::ReadSize(DataStream& s, int32_t& size)
{
    if (ReadLong(s, size))
        return 1;
    return size < 12 ? 1 : 0;
}

int64_t BytesLeft(DataStream& s)
{
    const int64_t here = s.Tell();
    const int64_t length = s.Size();
    return here < 0 || length < here ? 0 : length - here;
}

int TStreamRecord::EndRead(DataStream& s, int32_t size, int32_t start)
{
    int failed = 0;
    // In 64 bits: a size near 2^31 from a damaged file runs past the end, never round it.
    const int64_t trailerAt = int64_t(start) + size - 4;
    // With start 100 and size 16 the trailer belongs at 112. A body that stopped elsewhere is a
    // failure, yet the stream is still moved there when the trailer fits in the file.
    if (s.Tell() != trailerAt) {
        failed = 1;
        if (trailerAt < 0 || trailerAt + 4 > int64_t(s.Size()) || s.Seek(int32_t(trailerAt), 0))
            return 1;
    }
    int32_t trailer = 0;
    if (ReadLong(s, trailer) || trailer != size)
        failed = 1;
    return failed;
}

int TStreamRecord::Write(DataStream& s, DataStream* context)
{
    const int32_t size = Size(context);
    const int32_t start = s.Tell();
    int failed = WriteHeader(s, size);
    failed |= WriteBody(s, context);
    failed |= EndWrite(s, size, start);
    return failed ? 1 : 0;
}

int32_t TStreamRecord::Size(DataStream* context)
{
    // The measured size is kept until the next Read, so contents changed after the first call are
    // not measured again.
    if (cachedSize_ < 0)
        cachedSize_ = ComputeSize(context);
    return cachedSize_;
}

int TStreamRecord::WriteHeader(DataStream& s, int32_t size)
{
    return (WriteLong(s, int32_t(Tag())) || WriteLong(s, size)) ? 1 : 0;
}

int TStreamRecord::EndWrite(DataStream& s, int32_t size, int32_t start)
{
    int failed = 0;
    // A trailer that would lie beyond what a 32-bit position reaches is not written.
    const int64_t trailerAt = int64_t(start) + size - 4;
    if (trailerAt < 0 || trailerAt > INT32_MAX - 4)
        return 1;
    if (s.Tell() != trailerAt) {
        failed = 1;
        s.Seek(int32_t(trailerAt), 0);
        if (s.Size() < trailerAt)
            s.Reserved();
    }
    if (WriteLong(s, size))
        failed = 1;
    return failed;
}

int32_t TStreamRecord::ComputeSize(DataStream* context)
{
    TSizingStream sizing;
    WriteHeader(sizing, 0);
    WriteBody(sizing, context);
    // Tell() + 4 makes the trailer's place equal the current position: after a long record's 8
    // header and 4 body bytes, size 16 puts the trailer at 12.
    EndWrite(sizing, sizing.Tell() + 4, 0);
    const int32_t size = sizing.Size();
    return size;
}

// ---- the measuring stream ----

uint32_t TSizingStream::Write(const void*, uint32_t elementSize, uint32_t count)
{
    position_ += int32_t(elementSize * count);
    // The highest position reached is the size, so a seek back does not shrink it.
    if (position_ > mark_)
        mark_ = position_;
    SetError(0);
    return count;
}

int32_t TSizingStream::Seek(int32_t offset, int origin)
{
    switch (origin) {
    case 0: position_ = offset; break;
    case 1: position_ += offset; break;
    case 2: position_ = mark_ - offset < 0 ? 0 : mark_ - offset; break;
    default: return 1;
    }
    return 0;
}

// ---- property records ----

int TStringRecord::Write(DataStream& s, DataStream* context)
{
    return text_.IsEmpty() ? 0 : TStreamRecord::Write(s, context);
}

int32_t TStringRecord::Size(DataStream* context)
{
    // Must agree with Write: a size counted for an empty text would put an enclosing record's
    // trailer in the wrong place.
    return text_.IsEmpty() ? 0 : TStreamRecord::Size(context);
}

int TStringRecord::ReadBody(DataStream& s) { return s.ReadString(text_, DataStream::kDefaultOrder) ? 1 : 0; }

int TStringRecord::WriteBody(DataStream& s, DataStream*)
{
    return s.WriteString(text_, DataStream::kDefaultOrder) ? 1 : 0;
}

int TFlagRecord::Write(DataStream& s, DataStream* context) { return flag_ ? TStreamRecord::Write(s, context) : 0; }

int32_t TFlagRecord::Size(DataStream* context) { return flag_ ? TStreamRecord::Size(context) : 0; }

TFileTypeRecord::TFileTypeRecord(const FileTypePtr& type, uint32_t tag) : TTaggedRecord(tag), type_(type)
{
    if (type.Get()) {
        fields_.name = type->GetName();
        fields_.extension = String(type->GetExtension());
        fields_.code = type->GetTypeCode();
    }
}

int TFileTypeRecord::ReadBody(DataStream& s)
{
    // Read into locals first, so a failure part way leaves the record's type and fields as they
    // were.
    Fields f;
    int32_t code = 0;
    if (s.ReadString(f.name, DataStream::kDefaultOrder) || s.ReadString(f.extension, DataStream::kDefaultOrder) ||
        ReadLong(s, code))
        return 1;
    f.code = uint32_t(code);
    type_ = FileTypePtr::Construct(f.name, f.extension, f.code);
    fields_ = f;
    return 0;
}

// The fields as read (or as the type gives them): a known code may stand for a type of another
// name, extension or own code here, and the file must not change from one save to the next.
int TFileTypeRecord::WriteBody(DataStream& s, DataStream*)
{
    if (s.WriteString(fields_.name, DataStream::kDefaultOrder) ||
        s.WriteString(fields_.extension, DataStream::kDefaultOrder))
        return 1;
    return WriteLong(s, int32_t(fields_.code));
}

String PathText(const NFSName& name)
{
    MBString path;
    if (!name.IsNull())
        name->GetColonPath(path);
    return String(path);
}

int WriteNameAndVolume(DataStream& s, const String& path, const NFSName& name, bool pathOnly)
{
    if (s.WriteString(path, DataStream::kDefaultOrder))
        return 1;
    const VolumeId* id = (pathOnly || name.IsNull()) ? nullptr : name->GetVolumeId();
    // An empty identifier is still written, because ReadNameAndVolume expects one after the path.
    const VolumeId none;
    return ((id ? *id : none).Write(s) || s.Error()) ? 1 : 0;
}

int ReadNameAndVolume(DataStream& s, NFSName& name)
{
    String path;
    if (s.ReadString(path, DataStream::kDefaultOrder))
        return 1;
    VolumeId id;
    if (id.Read(s) || s.Error())
        return 1;
    // An empty path gives a null name, but only after its identifier was read, so the stream
    // stands at the next field.
    name = path.IsEmpty() ? NFSName() : MakeFileName(path, 0, id.HasValue() ? &id : nullptr);
    return 0;
}

int TFileNameRecord::ReadBody(DataStream& s)
{
    path_ = String();
    return ReadNameAndVolume(s, name_);
}

int TFileNameRecord::WriteBody(DataStream& s, DataStream*)
{
    // The measuring pass fills path_ and the real write reuses it, so both produce the same
    // length.
    if (path_.IsEmpty())
        path_ = PathText(name_);
    return WriteNameAndVolume(s, path_, name_, PathOnly());
}

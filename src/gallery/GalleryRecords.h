#pragma once
// Typed records of the Gallery's files: a four-character tag, the whole record's size, a body and a
// trailer repeating the size. Integers go through the stream's 32-bit operations in its byte order
// (its swap switch); raw byte runs are never exchanged.

#include <cstdint>

#include "foundation/DataStream.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "foundation/String.h"
#include "rw/RWCollectable.h"


constexpr uint32_t kEndTag = FourCharCode("END ");

// The stream's swap switch.
inline bool IsSwapped(const DataStream& s) { return s.DefaultByteOrder() != 0; }
inline void SetSwapped(DataStream& s, bool on) { s.SetDefaultByteOrder(on ? 1 : 0); }
uint32_t ReverseTag(uint32_t tag);

// 32-bit integer in the stream's order; 0 or 1.
int ReadLong(DataStream& s, int32_t& value);
int WriteLong(DataStream& s, int32_t value);

// Seeks to 0 and reads the first integer; when it is the root tag reversed, toggles the swap switch.
// True when the file starts with the root tag (in either order); the stream is then after the tag.
bool RecogniseByteOrder(DataStream& s, uint32_t rootTag);

// What the file holds after the current position.
int64_t BytesLeft(DataStream& s);

// Skips a record of an unknown kind whose tag was read: reads its size and seeks past its trailer.
int SkipRecord(DataStream& s);

class TStreamRecord : public RWCollectable {
public:
    TStreamRecord() = default;
    TStreamRecord(const TStreamRecord&) = delete;
    TStreamRecord& operator=(const TStreamRecord&) = delete;
    ~TStreamRecord() override = default;

    // Reads a record whose tag the caller has read; 0, or 1 on any failure. Unless the file ends
    // early the stream is left right after the trailer that the size designates.
    virtual int Read(DataStream& s);
    // Writes the whole record at the current position; 0 or 1.
    virtual int Write(DataStream& s, DataStream* context);
    virtual int32_t Size(DataStream* context);
    virtual TStreamRecord* CreateChild(uint32_t tag);
    virtual int ReadBody(DataStream& s) = 0;
    virtual int WriteBody(DataStream& s, DataStream* context) = 0;
    virtual uint32_t Tag() const = 0;
    virtual int WriteHeader(DataStream& s, int32_t size);
    virtual int EndWrite(DataStream& s, int32_t size, int32_t start);
    virtual int ReadSize(DataStream& s, int32_t& size);
    virtual int EndRead(DataStream& s, int32_t size, int32_t start);
    virtual int32_t ComputeSize(DataStream* context);

protected:
    int32_t cachedSize_ = -1;
};

// A stream that stores nothing and measures what is written to it.
class TSizingStream : public DataStream {
public:
    TSizingStream() : DataStream(NFSName()) {}
    uint32_t Write(const void*, uint32_t elementSize, uint32_t count) override;
    uint32_t Read(void*, uint32_t, uint32_t) override { return 0; }
    int32_t Flush() override { return 0; }
    int32_t Tell() override { return position_; }
    int32_t Size() override { return mark_; }
    int32_t Seek(int32_t offset, int origin) override;
    int32_t Reserved() override { position_ = mark_; return 0; }
    bool IsOpen() override { return true; }
    int32_t Open(int16_t, const FileTypePtr*, uint32_t) override { return 0; }
    void Close() override {}

private:
    int32_t position_ = 0;
    int32_t mark_ = 0;
};

// A record whose tag is chosen by whoever makes it.
class TTaggedRecord : public TStreamRecord {
public:
    explicit TTaggedRecord(uint32_t tag = 0) : tag_(tag) {}
    uint32_t Tag() const override { return tag_; }

private:
    uint32_t tag_;
};

// A text; an empty one measures 0 and writes nothing.
class TStringRecord : public TTaggedRecord {
public:
    TStringRecord() = default;
    TStringRecord(const String& text, uint32_t tag) : TTaggedRecord(tag), text_(text) {}
    int Write(DataStream& s, DataStream* context) override;
    int32_t Size(DataStream* context) override;
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream* context) override;
    const String& GetText() const { return text_; }

private:
    String text_;
};

// A flag: written (12 bytes) only when set; reading one sets it.
class TFlagRecord : public TTaggedRecord {
public:
    TFlagRecord() = default;
    TFlagRecord(bool flag, uint32_t tag) : TTaggedRecord(tag), flag_(flag) {}
    int Write(DataStream& s, DataStream* context) override;
    int32_t Size(DataStream* context) override;
    int ReadBody(DataStream&) override { flag_ = true; return 0; }
    int WriteBody(DataStream&, DataStream*) override { return 0; }
    bool GetFlag() const { return flag_; }

private:
    bool flag_ = false;
};

// A signed 32-bit value: always 16 bytes.
class TLongRecord : public TTaggedRecord {
public:
    TLongRecord() = default;
    TLongRecord(int32_t value, uint32_t tag) : TTaggedRecord(tag), value_(value) {}
    int ReadBody(DataStream& s) override { return ReadLong(s, value_); }
    int WriteBody(DataStream& s, DataStream*) override { return WriteLong(s, value_); }
    int32_t GetValue() const { return value_; }

private:
    int32_t value_ = 0;
};

// A file type: its name text, extension text and code.
class TFileTypeRecord : public TTaggedRecord {
public:
    // The three fields as a file holds them.
    struct Fields {
        String name, extension;
        uint32_t code = 0;
    };
    TFileTypeRecord() = default;
    // The type's own name, extension and code.
    TFileTypeRecord(const FileTypePtr& type, uint32_t tag);
    // The fields as they were read, for the type they made.
    TFileTypeRecord(const FileTypePtr& type, const Fields& fields, uint32_t tag)
        : TTaggedRecord(tag), type_(type), fields_(fields)
    {
    }
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream*) override;
    const FileTypePtr& GetFileType() const { return type_; }
    const Fields& GetFields() const { return fields_; }

private:
    FileTypePtr type_;
    Fields fields_;
};

// A file name: its colon path text and its volume identifier.
class TFileNameRecord : public TTaggedRecord {
public:
    TFileNameRecord() = default;
    TFileNameRecord(const NFSName& name, uint32_t tag) : TTaggedRecord(tag), name_(name) {}
    int ReadBody(DataStream& s) override;
    int WriteBody(DataStream& s, DataStream*) override;
    const NFSName& GetFileName() const { return name_; }
    // Writes the path without a volume identifier.
    virtual bool PathOnly() const { return false; }

protected:
    String path_;  // the text last written; empty after reading
    NFSName name_;
};

class TPathNameRecord : public TFileNameRecord {
public:
    TPathNameRecord() = default;
    TPathNameRecord(const NFSName& name, uint32_t tag) : TFileNameRecord(name, tag) {}
    bool PathOnly() const override { return true; }
};

// The colon path text of a name (empty for none).
String PathText(const NFSName& name);
// Writes path text and volume identifier (an empty one when pathOnly or the name has none).
int WriteNameAndVolume(DataStream& s, const String& path, const NFSName& name, bool pathOnly);
int ReadNameAndVolume(DataStream& s, NFSName& name);

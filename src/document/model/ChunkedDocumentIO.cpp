#include "document/model/ChunkedDocumentIO.h"

#include <string>

#include "framework/base/BusyCursor.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/SharedObjects.h"
#include "foundation/ChunkStream.h"
#include "foundation/Search.h"
#include "foundation/Str255.h"
#include "foundation/String.h"
#include "xvt/xvt.h"

namespace {
constexpr uint32_t kVERS = ChunkTag("VERS");
constexpr uint32_t kMGVT = ChunkTag("MGVT");
constexpr uint32_t kLAYL = ChunkTag("LAYL");
constexpr uint32_t kBDMQ = ChunkTag("BDMQ");
constexpr uint32_t kV0001 = ChunkTag("0001");
constexpr int32_t kWrittenWords = 9;
constexpr int32_t kWrittenLevel = 2;
// Below this many words the header carries no level.
constexpr int32_t kLevelWordCount = 10;
constexpr long kNewerReadableText = 5001;
constexpr long kNewerUnreadableText = 5000;

void Damaged(ChunkStream& s) { MarkDamaged(s); }

// The code a failed read of an open project reports: a cancelled read and a full or failing disk
// under the photos' working copies keep theirs; anything else means the file is damaged.
uint16_t ReadFailure(uint16_t code) {
  switch (code) {
    case 12040:
    case kErrDiskFull:
    case kErrWrite: return code;
    default: return kErrBadFile;
  }
}
uint32_t Left(ChunkStream& s, uint32_t end) { return ChunkBytesLeft(s, end); }

std::string FileNameOnly(const FicNom& file) {
  if (file.IsNull()) return {};
  MBString name;
  file->Name(name);
  std::string text(name.CStr(), name.ByteLength());
  if (text.size() > 255) text.resize(255);
  return text;
}

// A message box with the file's name in place of "^0"; the busy cursor is taken down meanwhile.
void ShowHeaderBox(long textId, const std::string& fileName, bool error) {
  String text;
  LoadResString(text, textId);
  std::string message(text.CStr(), text.ByteLength());
  if (const size_t at = message.find("^0"); at != std::string::npos) message.replace(at, 2, fileName);
  const bool busy = IsBusyCursorOn();
  if (busy) HideBusyCursor();
  if (error)
    xvt_dm_post_error("%s", message.c_str());
  else
    xvt_dm_post_warning("%s", message.c_str());
  if (busy) ResumeBusyCursor();
}

void ForgetWrittenImages() {
  if (TImageFileService* service = TImageFileService::Global()) service->ResetSaveIds();
}
}  // namespace

uint32_t ChunkBytesLeft(ChunkStream& stream, uint32_t end) {
  const uint32_t at = stream.Tell();
  return at < end ? end - at : 0;
}

void MarkDamaged(ChunkStream& stream) {
  if (stream.Error() == 0) stream.SetError(kErrBadFile);
}

bool ReadPStringWithin(ChunkStream& stream, Str255& out, uint32_t end) {
  out.Clear();
  const uint32_t at = stream.Tell();
  const uint32_t left = Left(stream, end);
  unsigned char length = 0;
  if (left < 1 || stream.ReadAt(&length, 1, at) || uint32_t(length) + 1 > left) {
    stream.Seek(at);
    Damaged(stream);
    return true;
  }
  stream.Seek(at);
  return stream.ReadPString(out);
}

const char VoxaHeader::kSignature[] = "VOXA file from OrlenStudio 2.5 or Varnek 1.0";

void VoxaHeader::Write(ChunkStream& stream) {
  Str255 signature(kSignature);
  stream.WritePString(signature);
  stream.WriteBE32(uint32_t(kWrittenWords));
  for (int32_t i = 0; i < kWrittenWords; ++i) stream.WriteBE32(uint32_t(kWrittenLevel));
}

void VoxaHeader::Read(ChunkStream& stream, const FicNom& file, bool* ok, uint32_t end) {
  const std::string name = FileNameOnly(file);
  *ok = true;
  Str255 signature;
  uint32_t count = 0;
  if (ReadPStringWithin(stream, signature, end) || Left(stream, end) < 4 || stream.ReadBE32(count)) {
    Damaged(stream);
    *ok = false;
    return;
  }
  int32_t level = 0;
  if (int32_t(count) >= kLevelWordCount) {
    // The words must lie inside the chunk: a count from a damaged file allocates and reads nothing.
    if (uint64_t(count) * 4 > Left(stream, end)) {
      Damaged(stream);
      *ok = false;
      return;
    }
    uint32_t word = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (stream.ReadBE32(word)) {
        *ok = false;
        return;
      }
    }
    level = int32_t(word);
  }
  if (level == 1) {
    ShowHeaderBox(kNewerReadableText, name, false);
  } else if (level == 2) {
    ShowHeaderBox(kNewerUnreadableText, name, true);
    *ok = false;
  }
}

ChunkedDocumentIO::ChunkedDocumentIO() = default;
ChunkedDocumentIO::~ChunkedDocumentIO() = default;

uint16_t ChunkedDocumentIO::HandleChunk(ChunkStream&, const ChunkInfo&) { return 0; }

void ChunkedDocumentIO::EndRead() {
  if (TSharedObjectTable* table = TSharedObjectTable::Global()) table->ResetStoredIndexes();
  ForgetWrittenImages();
}

void ChunkedDocumentIO::EndWrite() { ForgetWrittenImages(); }

uint16_t ChunkedDocumentIO::Read(ChunkStream& stream, DocumentReadContext* context) {
  BeginRead();
  mFile = stream.File();
  if (context) context->document = this;
  // While the file is read, the photo locator knows the project its missing photos belong to.
  TImageFileService* pictures = TImageFileService::Global();
  struct ContextProject {
    TMissingFileResolver* task;
    ProjectBeingRead* before;
    ~ContextProject() {
      if (task) task->SetContextProject(before);
    }
  } project{pictures ? dynamic_cast<TMissingFileResolver*>(pictures->Locator()) : nullptr, nullptr};
  if (project.task) {
    project.before = project.task->ContextProject();
    project.task->SetContextProject(this);
  }
  // A file that could not be opened keeps its own message; whatever fails once it is open is damage
  // to the file (a length past its end, a count past memory), said as such.
  const uint16_t openError = stream.Error();
  uint16_t error = 0;
  if (!stream.IsLayeredFile()) {
    error = stream.Error() ? stream.Error() : uint16_t(kErrBadFile);
  } else {
    const uint32_t topEnd = stream.TopChunk()->end;
    while (error == 0) {
      ChunkInfo* child = stream.ReadChunkHeader();
      if (!child) {
        // Only the end marker ends the chunks; a header that cannot be read is damage.
        if (stream.Error()) error = kErrBadFile;
        break;
      }
      if (child->end > topEnd) {
        // A child that runs past its parent: the file is damaged.
        delete child;
        error = kErrBadFile;
        break;
      }
      switch (child->tag) {
        case kLAYL:
          ReadLayerList(stream, *child);
          if (error == 0) error = stream.Error();
          break;
        case kMGVT:
          ReadMGVT(stream, *child, &error);
          break;
        case kVERS: {
          bool ok = true;
          VoxaHeader::Read(stream, mFile, &ok, child->end);
          if (!ok) error = kErrBadFile;
          break;
        }
        default:
          error = HandleChunk(stream, *child);
          break;
      }
      stream.FreeChunkInfo(child);
    }
    stream.FreeCurrentChunk();
  }
  EndRead();
  if (context) context->document = nullptr;
  return error && !openError ? ReadFailure(error) : error;
}

LayerRef ChunkedDocumentIO::ReadLayerList(ChunkStream& stream, const ChunkInfo& chunk) {
  auto* list = new LayerList();
  LayerRef ref(list);
  list->Read(stream, chunk.version, chunk.end);
  return ref;
}

LayerRef ChunkedDocumentIO::ReadMGVT(ChunkStream& stream, const ChunkInfo& chunk, uint16_t* error) {
  auto* list = new LayerList();
  LayerRef result(list);
  uint16_t words[7] = {0, 0, 0, 0x8000, 0x8000, 0x8000, 0x8000};
  Str255 constant;
  uint8_t flag = 0;
  bool failed = ReadPStringWithin(stream, constant, chunk.end);
  for (int i = 0; i < 7 && !failed; ++i) failed = Left(stream, chunk.end) < 2 || stream.ReadBE16(words[i]);
  if (!failed) failed = Left(stream, chunk.end) < 1 || stream.Read(&flag, 1);
  if (failed) Damaged(stream);
  if (!failed && flag != 0 && stream.Error() == 0) {
    const LayerContentHooks& hooks = GetLayerContentHooks();
    while (Left(stream, chunk.end) >= 8) {
      ChunkInfo* child = stream.ReadChunkHeader();
      if (!child) break;
      if (child->end > chunk.end) {
        delete child;
        Damaged(stream);
        break;
      }
      if (child->tag == kBDMQ) {
        if (stream.Tell() < child->end)
          if (TSharedObjectTable* table = TSharedObjectTable::Global()) table->ReadAll(stream);
      } else if (hooks.createForTag) {
        if (TCalque* content = hooks.createForTag(child->tag)) {
          if (hooks.read) hooks.read(content, stream, child->version);
          const int kind = hooks.kind ? hooks.kind(content) : -1;
          if (kind >= 0 && kind <= 6)
            list->Append(LayerRef::FromContent(content));
          else if (hooks.destroy)
            hooks.destroy(content);
        }
      }
      stream.FreeChunkInfo(child);
      if (stream.Error() != 0) break;
    }
  }
  ColorValue colour;
  for (int i = 0; i < 7; ++i) colour.c[i] = int16_t(words[i]);
  SetBackgroundColor(colour);
  *error = stream.Error();
  return result;
}

uint16_t ChunkedDocumentIO::Write(ChunkStream& stream) {
  stream.BeginLayeredFile();
  BeginWrite();
  stream.BeginChunk(kVERS, kV0001);
  VoxaHeader::Write(stream);
  stream.EndChunk();
  uint16_t error = stream.Error();
  if (error == 0) {
    error = WriteBody(stream);
    if (error == 0) {
      stream.BeginChunk(kMGVT, kV0001);
      WriteMGVT(stream);
      stream.EndChunk();
      error = WriteTail(stream);
    }
  }
  EndWrite();
  stream.EndFile();
  // Written to the last byte and, over an existing file, put in its place.
  const bool flushFailed = stream.Commit();
  if (error == 0) error = stream.Error();
  // A write that failed on the way (the sticky flag) is never reported as a success.
  if (error == 0 && (stream.Sticky() || flushFailed)) error = kErrWrite;
  return error;
}

void ChunkedDocumentIO::WriteMGVT(ChunkStream& stream) {
  TSharedObjectTable* table = TSharedObjectTable::Global();
  const int32_t used = table ? table->CountReferenced() : 0;
  stream.WriteFloat(1e-5f);
  for (uint16_t w : mContext.colour.values) stream.WriteBE16(w);
  const uint8_t flag = used > 0 ? 1 : 0;
  stream.Write(&flag, 1);
  stream.BeginChunk(kBDMQ, kV0001);
  if (table) table->WriteAll(stream);
  stream.EndChunk();
}

void ChunkedDocumentIO::SetBackgroundColor(const ColorValue& colour) {
  uint16_t values[7];
  for (int i = 0; i < 7; ++i) values[i] = uint16_t(colour.c[i]);
  mContext.colour.Set(values);
}

/*
 * Connects the toolkit to its tile codecs: creates and deletes codec tables, copies a codec's
 * options and packs pixels. The count of live tables decides whether the memory pool's purge can
 * call back here, and that callback acts on the table of the current toolkit context. Builds
 * without the compressor header get stubs that report failure.
 */
#include "imagekit/core/TileCodecLink.h"

#include <cstring>
#include <new>

#include "foundation/Purge.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/core/ToolkitMemoryBlock.h"

#if __has_include("imagekit/jpeg/TileCompressor.h")
#include "imagekit/jpeg/TileCompressor.h"
#define TK_HAVE_CODECS 1
#endif

#ifdef TK_HAVE_CODECS

namespace {

int32_t gLiveTables = 0;

// The memory pool's purge step: the codec work buffers of the toolkit's table.
bool PurgeCodecBuffers(int32_t) {
  TileCodecTable* table = gToolkitContext ? gToolkitContext->GetCodecTable() : nullptr;
  return table && table->ReleaseBuffers();
}

void SetCodecPurge(bool on) {
  // Changes one member of the current set, so the other purge clients stay registered.
  PurgeClients clients = GetPurgeClients();
  clients.purgeCodecs = on ? PurgeCodecBuffers : nullptr;
  SetPurgeClients(clients);
}

}  // namespace

TileCodecTable* ToolkitCreateCodecTable() {
  auto* table = new (std::nothrow) TileCodecTable;
  // A failed allocation is not counted.
  if (table && gLiveTables++ == 0) SetCodecPurge(true);
  return table;
}

void ToolkitDeleteCodecTable(TileCodecTable* table) {
  // The purge step is withdrawn before the last table is deleted.
  if (table && --gLiveTables == 0) SetCodecPurge(false);
  delete table;
}

bool ToolkitCodecOptionBlock(TileCodecTable* table, int32_t kind, ToolkitMemoryBlock& block) {
  PTileCompressor* c = table ? table->Get(kind) : nullptr;
  if (!c) return false;
  void* data = nullptr;
  uint32_t size = 0;
  c->GetOptionBlock(&data, &size);
  // True with a cleared block means no options or a failed copy; false means no codec.
  block.Clear();
  if (data && size > 0 && size <= INT32_MAX) {
    void* copy = ToolkitNew(size);
    if (copy) {
      std::memcpy(copy, data, size);
      block.Set(copy, int32_t(size));
    }
  }
  return true;
}

bool ToolkitCodecPack(TileCodecTable* table, uint8_t* pixels, int32_t width, int32_t height,
                      int32_t channels, bool channelsFirst, uint8_t** data, int32_t* length) {
  auto* pack = dynamic_cast<PTilePackCompressor*>(table ? table->Get(2) : nullptr);
  if (!pack || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  pack->inUse = 1;
  pack->channelCount = channels;
  pack->channelsFirst = channelsFirst ? 1 : 0;
  uint32_t len = 0;
  bool ok = pack->Compress(pixels, uint16_t(width), uint16_t(height), data, &len);
  // Restored before ok is tested, so a failed call does not leave its channel settings in the
  // table's compressor.
  pack->channelCount = 3;
  pack->channelsFirst = 0;
  pack->inUse = 0;
  if (!ok || len > INT32_MAX) return false;
  *length = int32_t(len);
  return true;
}

#else

// Without the tile codecs the toolkit has no codec table.
TileCodecTable* ToolkitCreateCodecTable() { return nullptr; }
void ToolkitDeleteCodecTable(TileCodecTable*) {}
bool ToolkitCodecOptionBlock(TileCodecTable*, int32_t, ToolkitMemoryBlock&) { return false; }
bool ToolkitCodecPack(TileCodecTable*, uint8_t*, int32_t, int32_t, int32_t, bool, uint8_t**, int32_t*) {
  return false;
}

#endif

#pragma once
// Layers of a layered image: the header every layer shares (GenLayer, "LAYG"), a layer holding one
// raster content (VOXALayer, "LAYF") and a nesting list of layers (LayerList, "LAYL"), shared
// through the counted handle LayerRef.
#include <cstdint>
#include <cstdio>
#include <list>

#include "foundation/Str255.h"

class ChunkStream;
class TCalque;
class VOXALayer;
class LayerList;

// The layer contents, reached through this slot: the engine's contents by default
// (EngineLayerContentHooks); tests may put their own in. Without hooks a layer holds no content and
// skips content chunks.
struct LayerContentHooks {
  // A new content of a kind (0..6, "Q001".."Q007" order) given the creator's parameter; kind -1
  // the empty content, -2 the placeholder of layer type 2. Null when none can be made.
  TCalque* (*create)(int kind, int32_t parameter) = nullptr;
  // A new content for a chunk tag, or null when the tag names no content kind.
  TCalque* (*createForTag)(uint32_t tag) = nullptr;
  // Reads the content's chunk body (the stream is inside it); writes its whole chunk.
  void (*read)(TCalque* content, ChunkStream& stream, uint32_t version) = nullptr;
  void (*write)(TCalque* content, ChunkStream& stream) = nullptr;
  TCalque* (*clone)(const TCalque* content) = nullptr;
  void (*destroy)(TCalque* content) = nullptr;
  // The content's kind number (-1 for the empty contents) and, for kind 2, its mode byte.
  int (*kind)(const TCalque* content) = nullptr;
  bool (*modeSet)(const TCalque* content) = nullptr;
  void (*setInUse)(TCalque* content, int32_t value) = nullptr;
  void (*setMark)(TCalque* content, int32_t value) = nullptr;
};
void SetLayerContentHooks(const LayerContentHooks& hooks);
// The raster engine's contents: the content factory by kind and tag, the empty and placeholder
// contents, chunks, clones, and the flavour of an image content as its mode byte.
LayerContentHooks EngineLayerContentHooks();
const LayerContentHooks& GetLayerContentHooks();

// Layer type for a content that is wrapped into a layer (-1 for an unknown kind).
int32_t LayerTypeForContent(const TCalque* content);

class GenLayer {
 public:
  GenLayer() = default;
  GenLayer(const GenLayer&) = delete;
  GenLayer& operator=(const GenLayer&) = delete;
  virtual ~GenLayer() = default;

  virtual bool Write(ChunkStream& stream);
  // end: where the chunk being read ends (its trailer); children past it are not read.
  virtual void Read(ChunkStream& stream, uint32_t version, uint32_t end = UINT32_MAX);
  // One line (lists: their children too) at the given depth, to the stream given; see DebugDumpLayers.
  virtual void DebugDump(int depth, std::FILE* out);
  virtual void Reset() { mName.Clear(); }
  virtual int32_t KindTextId() const { return -1; }
  virtual void SetContentInUse(int32_t) {}
  virtual void SetContentMark(int32_t) {}
  virtual int32_t CommonState() const { return 0; }
  // Appends the visible contents to the render chain (head, tail) in stacking order.
  virtual void LinkContent(TCalque*&, TCalque*&) {}
  virtual VOXALayer* AsVOXALayer() { return nullptr; }
  virtual LayerList* AsLayerList() { return nullptr; }
  virtual GenLayer* Clone() const = 0;

  void CopyHeader(const GenLayer& other);
  const Str255& Name() const { return mName; }
  void SetName(const char* name) { mName.AssignCString(name); }
  uint8_t Visible() const { return mVisible; }
  void SetVisible(uint8_t v) { mVisible = v; }
  uint8_t LayerAlpha() const { return mLayerAlpha; }
  void SetLayerAlpha(uint8_t v) { mLayerAlpha = v; }

  // Reference count: 1 for the first handle.
  void AddRef() { ++mRefs; }
  void ReleaseRef() {
    if (--mRefs <= 0) delete this;
  }
  int32_t RefCount() const { return mRefs; }

 protected:
  // The "LAYG" body.
  void ReadHeader(ChunkStream& stream, uint32_t version);
  // The next child header before end; null at an end marker, a damaged header or the end.
  static struct ChunkInfo* NextChild(ChunkStream& stream, uint32_t end);

  int32_t mRefs = 0;
  Str255 mName;
  uint8_t mVisible = 1;
  uint8_t mLayerAlpha = 0;
};

class LayerRef {
 public:
  // A new VOXALayer of type 0 with an empty content.
  LayerRef();
  // Wraps a new layer (its count becomes 1).
  explicit LayerRef(GenLayer* layer);
  LayerRef(const LayerRef& other) : mLayer(other.mLayer), mFlags(other.mFlags) {
    if (mLayer) mLayer->AddRef();
  }
  LayerRef& operator=(const LayerRef& other);
  ~LayerRef() {
    if (mLayer) mLayer->ReleaseRef();
  }

  // Kind 1: an empty LayerList; any other kind: a VOXALayer of that type given the parameter.
  static LayerRef Create(int32_t kind, int32_t parameter);
  // A new VOXALayer holding the content (taken over), its type derived from it.
  static LayerRef FromContent(TCalque* content);
  LayerRef Clone() const;

  bool operator==(const LayerRef& other) const { return mLayer == other.mLayer; }
  bool operator!=(const LayerRef& other) const { return mLayer != other.mLayer; }
  GenLayer* Get() const { return mLayer; }
  GenLayer* operator->() const { return mLayer; }
  bool IsVOXALayer() const { return mLayer && mLayer->AsVOXALayer(); }
  // 1 for a list, the layer type of a VOXALayer, else 0.
  int32_t Kind() const;
  uint8_t Flags() const { return mFlags; }
  void SetFlags(uint8_t f) { mFlags = f & 15; }

 private:
  GenLayer* mLayer = nullptr;
  uint8_t mFlags = 0;
};

class VOXALayer : public GenLayer {
 public:
  // A layer of the type with the content made for it (the parameter goes to that content).
  explicit VOXALayer(int32_t type, int32_t parameter = 0);
  // Takes the content over.
  VOXALayer(TCalque* content, int32_t type);
  ~VOXALayer() override;

  bool Write(ChunkStream& stream) override;
  void Read(ChunkStream& stream, uint32_t version, uint32_t end = UINT32_MAX) override;
  void DebugDump(int depth, std::FILE* out) override;
  void Reset() override {}
  int32_t KindTextId() const override;
  void SetContentInUse(int32_t value) override;
  void SetContentMark(int32_t value) override;
  void LinkContent(TCalque*& head, TCalque*& tail) override;
  VOXALayer* AsVOXALayer() override { return this; }
  GenLayer* Clone() const override;

  int32_t Type() const { return mType; }
  TCalque* Content() const { return mContent; }
  // Replaces (and deletes) the content.
  void SetContent(TCalque* content);

 private:
  TCalque* mContent = nullptr;
  int32_t mType = 0;
};

class LayerList : public GenLayer {
 public:
  LayerList() = default;
  LayerList(const LayerList& other);
  LayerList& operator=(const LayerList& other);
  ~LayerList() override = default;

  bool Write(ChunkStream& stream) override;
  void Read(ChunkStream& stream, uint32_t version, uint32_t end = UINT32_MAX) override;
  void DebugDump(int depth, std::FILE* out) override;
  void Reset() override {}
  int32_t KindTextId() const override { return 3038; }
  void SetContentInUse(int32_t value) override;
  void SetContentMark(int32_t value) override;
  int32_t CommonState() const override;
  void LinkContent(TCalque*& head, TCalque*& tail) override;
  LayerList* AsLayerList() override { return this; }
  GenLayer* Clone() const override;

  int32_t Count() const { return int32_t(mLayers.size()); }
  int32_t IndexOf(const LayerRef& layer) const;
  // Past the end: the last layer; on an empty list a new empty layer.
  LayerRef At(int32_t index) const;
  void AppendAll(const LayerList& other);
  void InsertBefore(int32_t index, const LayerRef& layer);
  void InsertAfter(int32_t index, const LayerRef& layer);
  void Append(const LayerRef& layer) { mLayers.push_back(layer); }
  void Remove(const LayerRef& layer);
  // Moves the given layers (two or more, all in this list) into a new list at the first one's
  // place; its position, or -1 when nothing changed.
  int32_t Group(const LayerList& layers);
  bool Ungroup(const LayerRef& group);

 private:
  std::list<LayerRef> mLayers;
};

// The switch of the layer debug dump ("TESSALY_DEBUG_LAYERS" in the environment).
bool LayerDebugEnabled();
// Dumps the layer tree to the debug stream ("debug.txt" of the current folder) when the switch is on.
void DebugDumpLayers(GenLayer& layer);

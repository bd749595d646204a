/*
 * Keeps the layer tree, stores it and feeds it to the drawing. LayerRef handles count references
 * to LayerList nodes, which hold further handles, and to VOXALayer leaves, which own at most one
 * content. Contents are made, read, written, cloned and destroyed through the shared table gHooks,
 * so a table should be set before layers exist. Write nests chunks as the tree nests, and Read
 * rebuilds it child by child, stepping over what it does not know. LinkContent walks the tree and
 * chains the contents to be drawn.
 */
#include "engine/render/Layers.h"

#include "engine/render/DebugStream.h"

#include <cstdlib>

#include "engine/render/Calque.h"
#include "engine/render/ImageCalque.h"
#include "foundation/ChunkStream.h"

namespace {
// LAYG holds a layer's header, LAYF a leaf and LAYL a list. LAYP is only read here, as a leaf that
// starts with type 16.
constexpr uint32_t kLAYG = ChunkTag("LAYG");
constexpr uint32_t kLAYF = ChunkTag("LAYF");
constexpr uint32_t kLAYL = ChunkTag("LAYL");
constexpr uint32_t kLAYP = ChunkTag("LAYP");
constexpr uint32_t kV0001 = ChunkTag("0001");
constexpr uint32_t kV0002 = ChunkTag("0002");
// Lists nested deeper than this are skipped when read (a damaged file cannot exhaust the stack).
constexpr int kMaxListDepth = 64;
// Counts the lists being read, one inside another. The outermost runs at 1, so a list at 64 is
// still read but the lists inside it are stepped over.
int gListDepth = 0;

LayerContentHooks gHooks = EngineLayerContentHooks();

TCalque* MakeContent(int kind, int32_t parameter) {
  return gHooks.create ? gHooks.create(kind, parameter) : nullptr;
}
void DestroyContent(TCalque* c) {
  if (c && gHooks.destroy) gHooks.destroy(c);
}

// Content kind made for a new layer of a type: -1 the empty content, -2 the placeholder.
int ContentKindForType(int32_t type) {
  // Several types share a kind, so the type cannot be found again from the content: type 12 makes
  // kind 3, for which LayerTypeForContent answers 7. The type therefore has to be stored with the
  // layer.
  switch (type) {
    case 2: return -2;
    case 3: return 0;
    case 4: return 5;
    case 5: return 6;
    case 6: return 4;
    case 7: case 8: case 12: return 3;
    case 9: case 11: return 1;
    case 10: case 13: return 2;
    case 14: return 5;
    default: return -1;
  }
}

void Tabs(std::FILE* out, int depth) {
  for (int i = 0; i < depth; ++i) std::fputc('\t', out);
}
}  // namespace

// Contents already made are from then on destroyed through the new table, so it must be able to
// free them.
void SetLayerContentHooks(const LayerContentHooks& hooks) { gHooks = hooks; }

namespace {

TCalque* OwnContent(OperatorBase* made) {
  TCalque* c = made ? made->AsCalque() : nullptr;
  if (!c) delete made;
  return c;
}

TCalque* CreateEngineContent(int kind, int32_t parameter) {
  if (kind == -2) return new TEmptyCalque(true);
  TCalque* c = kind >= 0 ? OwnContent(CreateCalqueByIndex(kind)) : nullptr;
  // A kind whose content is not built into this program leaves the layer its empty content.
  if (!c) return new TEmptyCalque(false);
  // The picture contents take the creator's picture handle.
  if ((kind == 1 || kind == 2) && parameter) c->SetPictureHandle(parameter);
  return c;
}

// A miss answers null, not an empty content, so that VOXALayer::Read can step over the child and
// keep the content it has.
TCalque* CreateEngineContentForTag(uint32_t tag) {
  ChunkInfo header{};
  header.tag = tag;
  return OwnContent(CreateCalque(header));
}

}  // namespace

LayerContentHooks EngineLayerContentHooks() {
  LayerContentHooks h;
  h.create = CreateEngineContent;
  h.createForTag = CreateEngineContentForTag;
  h.read = [](TCalque* c, ChunkStream& s, uint32_t version) { c->ReadChunk(s, version); };
  h.write = [](TCalque* c, ChunkStream& s) { c->WriteChunk(s); };
  h.clone = [](const TCalque* c) { return c->CloneContent(); };
  h.destroy = [](TCalque* c) { delete c; };
  h.kind = [](const TCalque* c) { return int(c->kind); };
  h.modeSet = [](const TCalque* c) {
    const auto* image = dynamic_cast<const TImageCalque*>(c);
    return image && image->flavour != 0;
  };
  // Only a content of the render list (not the empty ones) keeps the words. The in-use word is
  // the content's strength, which its drawing applies as its opacity.
  h.setInUse = [](TCalque* c, int32_t v) {
    if (TCalque* own = c->AsCalque()) {
      own->inUse = v;
      own->opacity = int16_t(v < 0 ? 0 : v > 4096 ? 4096 : v);
    }
  };
  // The mark word biases the content's mask: outside its cutout the content shows at half strength.
  h.setMark = [](TCalque* c, int32_t v) {
    if (TCalque* own = c->AsCalque()) own->biasedMask = v != 0 ? 1 : 0;
  };
  return h;
}
const LayerContentHooks& GetLayerContentHooks() { return gHooks; }

int32_t LayerTypeForContent(const TCalque* content) {
  const int kind = content && gHooks.kind ? gHooks.kind(content) : -1;
  switch (kind) {
    case 0: return 3;
    case 1: return 9;
    case 2: return gHooks.modeSet && gHooks.modeSet(content) ? 13 : 10;
    case 3: return 7;
    case 4: return 6;
    case 5: return 4;
    case 6: return 5;
    default: return -1;
  }
}

// GenLayer

ChunkInfo* GenLayer::NextChild(ChunkStream& stream, uint32_t end) {
  // The sum is made in 64 bits, since near the top of the 32-bit range it would wrap to a small
  // number and pass the test: 0xFFFFFFFC + 8 would become 4.
  if (stream.Error() || uint64_t(stream.Tell()) + 8 > end) return nullptr;
  const uint32_t at = stream.Tell();
  ChunkInfo* info = stream.ReadChunkHeader();
  // A child must end at least 4 bytes before its parent: with end 100, a child end of 96 passes
  // and 97 does not. On failure the stream goes back to the child's start. The error ends the
  // reading of this parent only, as a loop one level up clears it.
  if (info && uint64_t(info->end) + 4 > end) {
    delete info;
    stream.Seek(at);
    stream.SetError(kErrBadFile);
    return nullptr;
  }
  return info;
}

void GenLayer::CopyHeader(const GenLayer& other) {
  mName = other.mName;
  mVisible = other.mVisible;
  mLayerAlpha = other.mLayerAlpha;
}

// Answers true when the stream has failed, as the other Write methods here do.
bool GenLayer::Write(ChunkStream& stream) {
  stream.BeginChunk(kLAYG, kV0002);
  stream.WritePString(mName);
  stream.Write(&mVisible, 1);
  stream.Write(&mLayerAlpha, 1);
  stream.EndChunk();
  return stream.Error() != 0;
}

void GenLayer::ReadHeader(ChunkStream& stream, uint32_t version) {
  if (stream.ReadPString(mName)) return;
  if (stream.Read(&mVisible, 1)) return;
  if (version >= kV0002) stream.Read(&mLayerAlpha, 1);
}

void GenLayer::Read(ChunkStream& stream, uint32_t version, uint32_t) { ReadHeader(stream, version); }

void GenLayer::DebugDump(int depth, std::FILE* out) {
  Tabs(out, depth);
  std::fprintf(out, "obj_GenLayer %#lx: name='%s' visible=%d layerAlpha=%d\n", (unsigned long)(uintptr_t)this,
               Str255(mName).CStr(), mVisible, mLayerAlpha);
}

// LayerRef

LayerRef::LayerRef() : LayerRef(new VOXALayer(0)) {}

LayerRef::LayerRef(GenLayer* layer) : mLayer(layer) {
  if (mLayer) mLayer->AddRef();
}

// The new layer is referenced before the old one is released, so assigning a handle to itself
// cannot drop the last reference.
LayerRef& LayerRef::operator=(const LayerRef& other) {
  if (other.mLayer) other.mLayer->AddRef();
  if (mLayer) mLayer->ReleaseRef();
  mLayer = other.mLayer;
  mFlags = other.mFlags;
  return *this;
}

LayerRef LayerRef::Create(int32_t kind, int32_t parameter) {
  if (kind == 1) return LayerRef(new LayerList);
  return LayerRef(new VOXALayer(kind, parameter));
}

LayerRef LayerRef::FromContent(TCalque* content) { return LayerRef(new VOXALayer(content, LayerTypeForContent(content))); }

LayerRef LayerRef::Clone() const {
  LayerRef r(mLayer ? mLayer->Clone() : nullptr);
  r.mFlags = mFlags;
  return r;
}

int32_t LayerRef::Kind() const {
  if (!mLayer) return 0;
  if (mLayer->AsLayerList()) return 1;
  if (VOXALayer* v = mLayer->AsVOXALayer()) return v->Type();
  return 0;
}

// VOXALayer

VOXALayer::VOXALayer(int32_t type, int32_t parameter) : mType(type) {
  mContent = MakeContent(ContentKindForType(type), parameter);
}

VOXALayer::VOXALayer(TCalque* content, int32_t type) : mContent(content), mType(type) {}

VOXALayer::~VOXALayer() { DestroyContent(mContent); }

void VOXALayer::SetContent(TCalque* content) {
  if (content == mContent) return;
  DestroyContent(mContent);
  mContent = content;
}

// The type word comes before the child chunks, because Read takes it first and then loops over the
// children.
bool VOXALayer::Write(ChunkStream& stream) {
  if (mType == 2) return stream.Error() != 0;  // placeholders are not stored
  stream.BeginChunk(kLAYF, kV0002);
  stream.WriteBE32(uint32_t(mType));
  GenLayer::Write(stream);
  if (mContent && gHooks.write) gHooks.write(mContent, stream);
  stream.EndChunk();
  return stream.Error() != 0;
}

void VOXALayer::Read(ChunkStream& stream, uint32_t version, uint32_t end) {
  if (version >= kV0002) {
    uint32_t type;
    if (uint64_t(stream.Tell()) + 4 > end || stream.ReadBE32(type)) return;
    mType = int32_t(type);
  }
  while (ChunkInfo* child = NextChild(stream, end)) {
    if (child->tag == kLAYG) {
      ReadHeader(stream, child->version);
    } else if (TCalque* content = gHooks.createForTag ? gHooks.createForTag(child->tag) : nullptr) {
      SetContent(content);
      if (gHooks.read) gHooks.read(content, stream, child->version);
      // Version 0001 stored no type. It is derived only after the read, because kind 2 becomes 13
      // or 10 by the flavour just read.
      if (version == kV0001) mType = LayerTypeForContent(content);
    }
    // A damaged child body does not stop its siblings: it is left by its length.
    if (stream.Error() == kErrBadFile || stream.Error() == kErrEndOfFile) stream.SetError(0);
    stream.FreeChunkInfo(child);
  }
}

void VOXALayer::DebugDump(int depth, std::FILE* out) {
  Tabs(out, depth);
  std::fprintf(out, "obj_VOXALayer %#lx: name='%s' visible=%1d type=%1d calque=%#lx\n",
               (unsigned long)(uintptr_t)this, Str255(mName).CStr(), mVisible, int(mType),
               (unsigned long)(uintptr_t)mContent);
}

int32_t VOXALayer::KindTextId() const {
  switch (mType) {
    case 3: case 5: return 3034;
    case 4: return 3031;
    case 6: return 3036;
    case 7: case 12: return 3033;
    case 9: case 11: return 3030;
    case 10: return 3032;
    case 13: return 3035;
    case 14: return 3037;
    default: return -1;
  }
}

void VOXALayer::SetContentInUse(int32_t value) {
  if (mContent && gHooks.setInUse) gHooks.setInUse(mContent, value);
}

void VOXALayer::SetContentMark(int32_t value) {
  if (mContent && gHooks.setMark) gHooks.setMark(mContent, value);
}

// Appends to a chain through the content's own links; the first call expects head and tail to be
// null. A content can be in one chain only, so a layer must not occur twice in the linked tree.
void VOXALayer::LinkContent(TCalque*& head, TCalque*& tail) {
  if (!mVisible || !mContent) return;
  // Placeholder contents are operators without a content of their own.
  TCalque* content = static_cast<OperatorBase*>(mContent)->AsCalque();
  // A content of strength 0 (its in-use word) is left out of the drawing.
  if (!content || content->inUse == 0) return;
  content->next = nullptr;
  content->previous = tail;
  if (tail) tail->next = content;
  if (!head) head = content;
  tail = content;
}

GenLayer* VOXALayer::Clone() const {
  TCalque* content = mContent && gHooks.clone ? gHooks.clone(mContent) : nullptr;
  auto* copy = new VOXALayer(content, mType);
  copy->CopyHeader(*this);
  return copy;
}

// LayerList

LayerList::LayerList(const LayerList& other) : GenLayer() {
  // Copies the handles, so both lists share the same layers; Clone makes separate ones.
  CopyHeader(other);
  mLayers = other.mLayers;
}

LayerList& LayerList::operator=(const LayerList& other) {
  if (this == &other) return *this;
  CopyHeader(other);
  mLayers = other.mLayers;
  return *this;
}

bool LayerList::Write(ChunkStream& stream) {
  stream.BeginChunk(kLAYL, kV0001);
  GenLayer::Write(stream);
  for (LayerRef& layer : mLayers) layer->Write(stream);
  stream.EndChunk();
  return stream.Error() != 0;
}

// Adds to the layers already held. A damaged leaf or list is still kept, with what could be read
// of it.
void LayerList::Read(ChunkStream& stream, uint32_t, uint32_t end) {
  ++gListDepth;
  while (ChunkInfo* child = NextChild(stream, end)) {
    const uint32_t childEnd = child->end;
    if (child->tag == kLAYF || child->tag == kLAYP) {
      LayerRef layer(new VOXALayer(child->tag == kLAYP ? 16 : 0));
      layer->Read(stream, child->version, childEnd);
      mLayers.push_back(layer);
    } else if (child->tag == kLAYL && gListDepth < kMaxListDepth) {
      auto* list = new LayerList;
      LayerRef layer(list);
      list->Reset();
      list->Read(stream, child->version, childEnd);
      mLayers.push_back(layer);
    } else if (child->tag == kLAYG) {
      ReadHeader(stream, child->version);
    }
    if (stream.Error() == kErrBadFile || stream.Error() == kErrEndOfFile) stream.SetError(0);
    stream.FreeChunkInfo(child);
  }
  --gListDepth;
}

void LayerList::DebugDump(int depth, std::FILE* out) {
  Tabs(out, depth);
  std::fprintf(out, "obj_LayerList %#lx: name='%s' visible=%1d\n", (unsigned long)(uintptr_t)this,
               Str255(mName).CStr(), mVisible);
  Tabs(out, depth);
  std::fputs("{\n", out);
  for (LayerRef& layer : mLayers) layer->DebugDump(depth + 1, out);
  Tabs(out, depth);
  std::fputs("}\n", out);
}

void LayerList::SetContentInUse(int32_t value) {
  for (LayerRef& layer : mLayers) layer->SetContentInUse(value);
}

// Order in the tree becomes order in the chain: A, a list of B and C, then D gives A, B, C, D.
void LayerList::LinkContent(TCalque*& head, TCalque*& tail) {
  for (LayerRef& layer : mLayers) layer->LinkContent(head, tail);
}

void LayerList::SetContentMark(int32_t value) {
  for (LayerRef& layer : mLayers) layer->SetContentMark(value);
}

// 0 for an empty list and 2 for a mixed one. A nested list that is mixed answers 2 itself, so
// states 1, 1, 0 and states 1, 2 both give 2.
int32_t LayerList::CommonState() const {
  if (mLayers.empty()) return 0;
  const int32_t first = mLayers.front()->CommonState();
  for (const LayerRef& layer : mLayers)
    if (layer->CommonState() != first) return 2;
  return first;
}

GenLayer* LayerList::Clone() const {
  auto* copy = new LayerList;
  copy->CopyHeader(*this);
  for (const LayerRef& layer : mLayers) copy->mLayers.push_back(layer.Clone());
  return copy;
}

int32_t LayerList::IndexOf(const LayerRef& layer) const {
  int32_t i = 0;
  for (const LayerRef& l : mLayers) {
    if (l == layer) return i;
    ++i;
  }
  return -1;
}

// An index out of range gives the last layer: with three layers, both 7 and -1 give the third. An
// empty list gives a new layer of type 0, not a null handle.
LayerRef LayerList::At(int32_t index) const {
  if (mLayers.empty()) return LayerRef();
  if (index < 0 || index >= Count()) return mLayers.back();
  auto it = mLayers.begin();
  std::advance(it, index);
  return *it;
}

void LayerList::AppendAll(const LayerList& other) {
  for (const LayerRef& l : other.mLayers) mLayers.push_back(l);
}

void LayerList::InsertBefore(int32_t index, const LayerRef& layer) {
  if (index < 0 || index >= Count()) {
    mLayers.push_back(layer);
    return;
  }
  auto it = mLayers.begin();
  std::advance(it, index);
  mLayers.insert(it, layer);
}

void LayerList::InsertAfter(int32_t index, const LayerRef& layer) {
  if (index < 0 || index >= Count()) {
    mLayers.push_back(layer);
    return;
  }
  auto it = mLayers.begin();
  std::advance(it, index + 1);
  mLayers.insert(it, layer);
}

// Takes out every equal entry. The handle passed should not itself be an entry of this list,
// because it is still compared after matching entries may be gone.
void LayerList::Remove(const LayerRef& layer) {
  mLayers.remove_if([&](const LayerRef& l) { return l == layer; });
}

// The layers are checked before the first change, so -1 leaves the list as it was. The group goes
// where the first of the given layers stands, and its index is looked up last because removals
// shift it: from A B C D, grouping C and A gives A B G C D, then B G D, and answers 1. The
// argument must be a separate list, as Remove would take away the entries being walked.
int32_t LayerList::Group(const LayerList& layers) {
  if (layers.Count() <= 1) return -1;
  for (const LayerRef& l : layers.mLayers)
    if (IndexOf(l) < 0) return -1;
  auto* group = new LayerList;
  LayerRef groupRef(group);
  group->Reset();
  InsertBefore(IndexOf(layers.mLayers.front()), groupRef);
  for (const LayerRef& l : layers.mLayers) {
    Remove(l);
    group->Append(l);
  }
  return IndexOf(groupRef);
}

// Places the layers one after another behind the group and then removes it: A G(B C) D becomes A G
// B C D, then A B C D. keep holds the group alive and gives Remove a handle outside the list, even
// when the argument is an entry of it.
bool LayerList::Ungroup(const LayerRef& group) {
  LayerList* list = group.Get() ? group->AsLayerList() : nullptr;
  const int32_t i = IndexOf(group);
  if (!list || i < 0) return false;
  LayerRef keep(group);
  int32_t at = i;
  for (const LayerRef& l : list->mLayers) InsertAfter(at++, l);
  Remove(keep);
  return true;
}

// Unset, empty or starting with 0 means off, so 01 is off too. The variable is read again at each
// call.
bool LayerDebugEnabled() {
  const char* v = std::getenv("TESSALY_DEBUG_LAYERS");
  return v && *v && *v != '0';
}

void DebugDumpLayers(GenLayer& layer) {
  if (!LayerDebugEnabled()) return;
  if (std::FILE* out = DebugStreamForWriting()) layer.DebugDump(0, out);
}

#pragma once
// Layer contents: the interface every content implements and the fields all of them keep, and
// the factory that makes a content from a chunk tag or a kind index.
#include <cstdint>

#include "imagekit/core/PerspectiveMatrix.h"

class ChunkStream;
struct ChunkInfo;
class RenderGrid;
class TCalque;
class TPyramidFilter;
class TFieldStage;
struct ColorValue;

class OperatorBase {
 public:
  virtual ~OperatorBase() = default;
  virtual OperatorBase* Clone() const { return new OperatorBase(); }
  virtual bool Query2() const { return false; }
  virtual bool Query3() { return false; }
  virtual TFieldStage* GetSource() const { return nullptr; }
  // Takes ownership when it answers true.
  virtual bool SetSource(TFieldStage*) { return false; }
  virtual TPyramidFilter* GetMask() const { return nullptr; }
  virtual bool SetMask(TPyramidFilter*) { return false; }
  virtual bool Query8() const { return true; }
  virtual int32_t GetMaskMode() const { return 0; }
  virtual bool SetMaskMode(int32_t) { return false; }
  virtual bool Query11() const { return true; }
  virtual bool GetHardEdges() const { return false; }
  virtual bool SetHardEdges(bool) { return false; }
  virtual int32_t Query14() const { return 1; }
  virtual int32_t GetPictureHandle() const { return 0; }
  virtual bool SetPictureHandle(int32_t) { return false; }
  virtual void GetTransform(PerspectiveMatrix&) const {}
  virtual bool SetTransform(const PerspectiveMatrix&) { return false; }
  virtual bool HasColour() const { return false; }
  virtual bool Query20() const { return false; }
  virtual bool GetColour(ColorValue&) const { return false; }
  virtual bool SetColour(const ColorValue&) { return false; }
  virtual bool GetParameter(int32_t, int32_t&) const { return false; }
  virtual bool SetParameter(int32_t, int32_t) { return false; }
  // 0 allowed, 1 refused, 2 allowed (the other's operation 32 is true).
  virtual int32_t CanTakeFrom(int32_t, OperatorBase*, int32_t) const { return 1; }
  virtual bool TakeFrom(int32_t target, OperatorBase* other, int32_t which);
  virtual int32_t Query27(int32_t) const { return 1; }
  virtual bool Remove(int32_t) { return false; }
  virtual void WriteChunk(ChunkStream&) {}
  virtual void ReadChunk(ChunkStream&, uint32_t) {}
  virtual int32_t SourceKind() const { return 0; }
  virtual bool Query32() const { return false; }
  virtual TCalque* AsCalque() { return nullptr; }
};

// Made once by the content factory; a layer of type 2 holds it.
class OperatorVariant : public OperatorBase {
 public:
  OperatorBase* Clone() const override { return new OperatorVariant(); }
  bool Query8() const override { return false; }
  bool HasColour() const override { return true; }
  bool GetColour(ColorValue&) const override { return true; }
  bool SetColour(const ColorValue&) override { return true; }
};

struct ContentBounds {
  float left = 0, top = 0, right = 0, bottom = 0;
};

class TCalque : public OperatorBase {
 public:
  explicit TCalque(int32_t kind);
  TCalque(int32_t kind, TPyramidFilter* mask, bool hardEdges);
  TCalque(const TCalque& other);
  TCalque& operator=(const TCalque&) = delete;
  ~TCalque() override;

  OperatorBase* Clone() const override { return CloneContent(); }
  TPyramidFilter* GetMask() const override { return mask; }
  bool SetMask(TPyramidFilter* m) override;
  int32_t GetMaskMode() const override;
  bool SetMaskMode(int32_t mode) override;
  bool GetHardEdges() const override { return hardEdges != 0; }
  bool SetHardEdges(bool flag) override;
  int32_t CanTakeFrom(int32_t target, OperatorBase* other, int32_t which) const override;
  int32_t Query27(int32_t) const override { return 0; }
  bool Remove(int32_t which) override;
  TCalque* AsCalque() override { return this; }

  virtual TCalque* CloneContent() const { return nullptr; }
  virtual bool HitTestContent(float, float) { return false; }
  virtual void MarkForSave(bool flag);
  virtual void SaveState() {}
  virtual void RestoreState() {}
  virtual void SaveStateB() {}
  virtual void RestoreStateB() {}
  virtual void CommitSourceTransform() {}
  virtual void CommitTransform() {}
  virtual void CommitMaskTransform();
  virtual void SetTransformFromBase(const PerspectiveMatrix&) {}
  virtual void SetSourceTransformFromBase(const PerspectiveMatrix&) {}
  virtual void SetMaskTransformFromBase(const PerspectiveMatrix& m);
  virtual void ConcatTransform(const PerspectiveMatrix&) {}
  virtual void ConcatSourceTransform(const PerspectiveMatrix&) {}
  virtual void ConcatMaskTransform(const PerspectiveMatrix& m);
  virtual void Operation50(int32_t, int32_t, int32_t) {}
  virtual void Render(RenderGrid&, int32_t) {}
  // 0, or -1 without a source or for an unknown mask mode.
  virtual int16_t GetBounds(ContentBounds& out);
  virtual bool IsEmpty() const = 0;
  virtual bool SetAlternateMode(bool) { return false; }

  // Whether a page point is covered (more than half, either sign).
  bool HitTest(float x, float y);
  // Bounds of the content's source; false when it has none.
  virtual bool SourceBounds(ContentBounds&) { return false; }

  TCalque* next = nullptr;
  TCalque* previous = nullptr;
  uint8_t flagBytes[3] = {0, 0, 0};
  TPyramidFilter* mask = nullptr;
  uint8_t hardEdges = 0;
  int32_t kind;
  int16_t opacity = 4096;
  uint8_t masked = 0;
  uint8_t forceExact = 0;
  // Set through the layer's mark word: a mask value m counts as m / 2 + 2048.
  uint8_t biasedMask = 0;
  // Set by the layer that holds the content.
  int32_t inUse = 0;

 protected:
  // The content's own field and the mask kept in spare which (1 or 2), and put back from it.
  void SaveWithMask(TFieldStage* field, int which);
  void RestoreWithMask(TFieldStage* field, int which);
  // The mask's chunk as stored after a content's fields: its tag (0 without mask), then its chunks.
  bool WriteMaskTagged(ChunkStream& s);
  // The mask read by a tag (version >= "0005"/"0006" forms) or by a presence byte.
  bool ReadMaskTagged(ChunkStream& s);
  bool ReadMaskPresence(ChunkStream& s);
};

// The empty content of a new layer (kind -1) and the placeholder content of a layer of type 2:
// the content interface's own answers (the placeholder takes any colour without keeping it and
// answers false to operation 8); it draws and stores nothing and is no content of a render list.
class TEmptyCalque : public TCalque {
 public:
  explicit TEmptyCalque(bool placeholderValue = false)
      : TCalque(-1), placeholder(placeholderValue) {}
  TEmptyCalque(const TEmptyCalque& o) : TCalque(o), placeholder(o.placeholder) {}

  bool SetMask(TPyramidFilter*) override { return false; }
  bool SetMaskMode(int32_t) override { return false; }
  bool SetHardEdges(bool) override { return false; }
  bool Query8() const override { return !placeholder; }
  bool HasColour() const override { return placeholder; }
  bool GetColour(ColorValue&) const override { return placeholder; }
  bool SetColour(const ColorValue&) override { return placeholder; }
  int32_t CanTakeFrom(int32_t, OperatorBase*, int32_t) const override { return 1; }
  int32_t Query27(int32_t) const override { return 1; }
  bool Remove(int32_t) override { return false; }
  TCalque* AsCalque() override { return nullptr; }
  TCalque* CloneContent() const override { return new TEmptyCalque(*this); }
  bool IsEmpty() const override { return true; }

  const bool placeholder;
};

// The content for a chunk just read ("Q001".."Q007", "Q05b"), default-constructed; none for other
// tags. The caller then reads it with ReadChunk (version).
OperatorBase* CreateCalque(const ChunkInfo& header);
// Index 0..6 in the order "Q001", "Q002", "Q003", "Q004", "Q05b", "Q006", "Q007".
OperatorBase* CreateCalqueByIndex(int32_t index);

// Contents made by higher subsystems register their maker for their kind index; an index without
// a maker yields none.
using CalqueMaker = TCalque* (*)();
void RegisterCalqueMaker(int32_t index, CalqueMaker maker);

#pragma once
// The OLE side of transfers with other programs: the drop source of a drag of page objects out of
// the program, the drop target of a project window that takes pictures dragged in from other
// programs (kind "OLIM"), and the reading of their bitmaps.
#include <cstdint>
#include <string>

#include "projectwin/OleMemory.h"
#include "xvt/xvt_oledrag.h"

class DragManager;

constexpr uint32_t kOleImageKind = 0x4F4C494Du;  // "OLIM"

// Calls the interface's Release.
void ReleaseInterface(IUnknown* object);
// The bitmap's bytes (header, colour table, rows), empty when it gives none.
std::string ReadBitmap(IDataObject* data);

// The drop source of the system's drag of page objects: Escape, or a drag manager whose hand-off
// has ended, cancels; the release of the left button drops.
class TDragDropSource final : public IDropSource {
 public:
  explicit TDragDropSource(const DragManager* owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override;
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ULONG count_ = 0;
  const DragManager* owner_;
};

// A project window's drop target for drags of other programs: a drag whose data offers a bitmap
// becomes a drag of kind "OLIM" that the drag manager hands to the drop target under the pointer;
// the program's own hand-off drags and other data are refused.
class TOleDropTarget final : public IDropTarget {
 public:
  explicit TOleDropTarget(DragManager* tracker) : tracker_(tracker) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

  uint32_t Kind() const { return kind_; }
  IDataObject* Held() const { return held_; }

 private:
  ~TOleDropTarget();
  bool OwnDragRunning() const;
  DWORD EffectAt(DWORD keyState, POINTL point) const;
  void ReleaseHeld();

  ULONG count_ = 0;
  DragManager* tracker_;
  IDataObject* held_ = nullptr;
  uint32_t kind_ = 0;
};

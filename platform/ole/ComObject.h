#pragma once
// Shared parts of the library's own interface implementations.
#include <cstdint>
#include <initializer_list>

#include "ole/ole.h"

namespace ole_detail {

// QueryInterface of an object that answers as self to the listed interface ids.
template <class Interface>
HRESULT AnswerQuery(Interface* self, REFIID iid, void** out, std::initializer_list<IID> ids) {
  if (!out) return E_POINTER;
  for (const IID& id : ids)
    if (iid == id) {
      self->AddRef();
      *out = self;
      return S_OK;
    }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Stream seek: pos becomes base + move; a target before the start or out of range is refused.
inline HRESULT SeekFrom(int64_t base, LARGE_INTEGER move, uint64_t& pos, ULARGE_INTEGER* newPos) {
  int64_t target;
  if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
    return STG_E_INVALIDFUNCTION;
  pos = static_cast<uint64_t>(target);
  if (newPos) newPos->QuadPart = pos;
  return S_OK;
}

}  // namespace ole_detail

#pragma once
// Shared parts of the library's own interface implementations.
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

}  // namespace ole_detail

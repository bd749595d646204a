#pragma once
// Base of the toolkit's OLE wrappers: a reference count, a validity test and the last error,
// plus the table that turns OLE results into the toolkit's OLE error numbers.
#include <cstdint>

#include "ole/ole.h"

// Error numbers beside the table: a wrapper that was not allocated; a link that resolved nothing.
constexpr int32_t kOLEErrNoWrapper = 7;
constexpr int32_t kOLEErrLinkUnresolved = 54;
// STG_E_MEDIUMFULL: the disk (or the user's quota) is full.
constexpr int32_t kOLEErrMediumFull = 18;

// The toolkit's OLE error number of a result (0 for success, 1000 for unknown failures).
int32_t OLEErrorNumber(HRESULT hr);

class OLECore {
 public:
  OLECore() = default;
  OLECore(const OLECore&) = delete;
  OLECore& operator=(const OLECore&) = delete;
  virtual ~OLECore() = default;

  virtual int32_t AddRef() { return ++refCount; }
  // Drops one reference; reaching 0 does not delete the object (its owner does).
  virtual bool Release() {
    if (refCount > 0) --refCount;
    return true;
  }
  virtual bool IsValid() const { return refCount > 0; }

  int32_t GetLastError() const { return lastError; }
  int32_t GetRefCount() const { return refCount; }

  int32_t lastError = 0;  // never cleared by a later success
  int32_t refCount = 1;

 protected:
  // Stores the error number of a failed result; answers whether hr succeeded.
  bool Check(HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    lastError = OLEErrorNumber(hr);
    return false;
  }
};

// Process-wide OLE start and end, as the toolkit's start and end call them.
HRESULT OLEInitialize();
bool OLEUninitialize();

// Fresh 16-bit copy of a multibyte (UTF-8) name, at most 65535 characters; free with OLEFreeName.
OLECHAR* OLEWideName(const char* name);
// A file's path in the 16-bit form, any bytes kept (freed with OLEFreeName).
OLECHAR* OLEWidePath(const char* path);
void OLEFreeName(OLECHAR* name);

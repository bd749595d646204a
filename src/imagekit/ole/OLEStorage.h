#pragma once
// Storage wrapper and element enumerator.
#include <cstdint>
#include <cstdio>
#include <string>

#include "imagekit/ole/OLECore.h"

class OLEFile;
class OLECustomLink;
class OLEStream;
class OLEHeaderStream;
class OLEPropertySet;
class OLEEnumStatstg;

// Class id of a storage that stands for another one.
extern const GUID kOLELinkClass;

class OLEStorage : public OLECore {
 public:
  // Takes the interface; the class id is recorded (not stamped) when given.
  OLEStorage(OLEFile* file, OLEStorage* parent, IStorage* storage, const GUID* classId = nullptr);
  ~OLEStorage() override;

  int32_t AddRef() override;
  bool Release() override;

  virtual bool OpenStream(const char* name, OLEStream** stream, DWORD mode);
  virtual bool CreateStream(const char* name, OLEStream** stream);
  virtual bool OpenStorage(const GUID& classId, const char* name, OLEStorage** storage, DWORD mode);
  virtual bool OpenStorage(const char* name, OLEStorage** storage, DWORD mode);
  virtual bool CreateStorage(const GUID& classId, const char* name, OLEStorage** storage);
  virtual bool CreateStorage(const char* name, OLEStorage** storage);
  virtual bool OpenPropertySet(const GUID& formatId, const char* name, OLEPropertySet** set, DWORD mode);
  virtual bool OpenPropertySet(const char* name, OLEPropertySet** set, DWORD mode);
  virtual bool CreatePropertySet(const GUID& formatId, const char* name, OLEPropertySet** set);
  virtual bool CreatePropertySet(const char* name, OLEPropertySet** set);
  virtual bool OpenHeaderStream(const GUID& classId, const char* name, OLEHeaderStream** stream, DWORD mode);
  virtual bool OpenHeaderStream(const char* name, OLEHeaderStream** stream, DWORD mode);
  virtual bool CreateHeaderStream(const GUID& classId, const char* name, OLEHeaderStream** stream);
  virtual bool CreateHeaderStream(const char* name, OLEHeaderStream** stream);
  virtual OLEFile* GetFile() const { return file; }
  virtual OLEStorage* GetParent() const { return parent; }
  virtual IStorage* GetStorageInterface() const { return storage; }
  virtual bool Dump(FILE* text);
  virtual bool Commit();
  virtual bool Revert();
  virtual bool EnumElements(OLEEnumStatstg** enumerator);
  virtual bool DestroyElement(const char* name);
  virtual bool RenameElement(const char* oldName, const char* newName);
  virtual bool CopyTo(IStorage* dest);
  // A copy without a destination: not offered (error 8).
  virtual bool CopyTo(OLEStorage** copy);
  virtual bool Stat(STATSTG* stat, DWORD flag);
  virtual bool GetSize(uint32_t* size);
  // The owning file's path (empty when the storage has no file).
  virtual bool GetFileName(std::string* path);
  virtual OLECHAR* GetName();

  const GUID& GetClassId() const { return classId; }
  OLECustomLink* GetLink() const { return link; }
  // Outermost storage above this one.
  OLEStorage* GetRoot();

 protected:
  IStorage* storage = nullptr;
  GUID classId{};
  OLEStorage* parent = nullptr;
  OLEFile* file = nullptr;
  OLECustomLink* link = nullptr;  // owned; set when reached through a link
  IStorage* linkedStorage = nullptr;  // the link's resolved storage, released once

  friend class OLEFile;

 private:
  // The named stream's interface, opened or created; nullptr (error kept) when it can't be had.
  IStream* OpenStreamInterface(const char* name, DWORD mode);
  IStream* CreateStreamInterface(const char* name);
  // Wraps a stream interface; it is given back when the wrapper can't be made.
  template <typename Wrapper, typename... Extra>
  bool WrapStream(IStream* s, Wrapper** out, const Extra&... extra);
};

class OLEEnumStatstg : public OLECore {
 public:
  OLEEnumStatstg(OLEStorage* parent, IEnumSTATSTG* enumerator);
  ~OLEEnumStatstg() override;

  int32_t AddRef() override;
  bool Release() override;

  // One element; true only when exactly one was returned.
  virtual bool Next(STATSTG* stat);
  virtual bool IsStorage(const STATSTG* stat) const { return stat->type == STGTY_STORAGE; }
  virtual bool IsStream(const STATSTG* stat) const {
    return stat->type == STGTY_STREAM && !(stat->pwcsName && stat->pwcsName[0] == 0x05);
  }
  virtual bool IsPropertySet(const STATSTG* stat) const {
    return stat->pwcsName && stat->pwcsName[0] == 0x05;
  }
  virtual bool Skip(uint32_t n);
  virtual bool Reset();

 protected:
  OLEStorage* parent = nullptr;
  IEnumSTATSTG* enumerator = nullptr;
};

#pragma once
// Filter modules as the host knows them: the module file and the descriptions it carries
// (property lists, or old "PiMI" descriptions converted into property lists), the module's code
// and entry point, and the module objects built from a description.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FourCharCode.h"
#include "win/WinModules.h"

constexpr uint32_t kAnyHost = 0x20202020;  // four blanks

// A module's description: list version (0), property count, then properties of vendor, key, id,
// length and data padded to 4 bytes (numbers little-endian). Copies share one block.
class PropertyList {
 public:
  PropertyList() = default;
  // Takes the bytes of a list; an empty list when they do not hold one.
  static PropertyList FromBytes(const uint8_t* bytes, std::size_t size);

  bool IsSet() const { return block_ != nullptr; }
  const std::vector<uint8_t>& Bytes() const { return *block_; }
  // The data of the first property of vendor "8BIM" with the key; false when absent.
  bool Find(uint32_t key, const uint8_t** data, uint32_t* length) const;
  uint32_t Kind() const { return Number(FourCharCode("kind"), 0); }
  uint32_t Host() const { return Number(FourCharCode("host"), kAnyHost); }
  int32_t Version() const { return int32_t(Number(FourCharCode("vers"), 0xFFFFFFFFu)); }
  int32_t Priority() const { return int32_t(Number(FourCharCode("prty"), 0)); }
  uint32_t ModeSet() const;
  // Short strings ("name", "catg"): false when absent.
  bool ShortString(uint32_t key, std::string* out) const;
  // The entry point's name ("wx86", else "fx86"); empty when neither names one.
  std::string EntryName() const;
  bool HasKind() const { return IsSet() && Find(FourCharCode("kind"), nullptr, nullptr); }
  bool HasCode() const { return !EntryName().empty(); }
  // The 28 bytes of filter-case information; false when absent.
  bool FilterCaseInfo(uint8_t out[28]) const;

 private:
  uint32_t Number(uint32_t key, uint32_t absent) const;
  std::shared_ptr<std::vector<uint8_t>> block_;
};

// Reverses the low bits bits of value.
uint32_t ReverseBits(uint32_t value, int bits);

// The property list of an old description: the "PiMI" data and the kind resource (its kind, numeric
// name, module name from its header) with the PiMI resource's own module name. An empty list when
// the kind gives no description (a format module with a short PiMI).
PropertyList ConvertPiMI(const uint8_t* pimi, std::size_t size, uint32_t kind, uint32_t kindName,
                         const std::string& kindModuleName, const std::string* pimiModuleName);

// One resource read out of a module: data after its header, the module name of the header.
struct PluginResource {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  uint32_t type = 0;
  uint32_t name = 0;
  bool hasModuleName = false;
  std::string moduleName;
};

// One module file.
class PluginLibrary {
 public:
  explicit PluginLibrary(std::string path) : path_(std::move(path)) {}
  ~PluginLibrary() { Unload(); }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // 0 or the negated system error. withCode: the code is loaded too (else only the descriptions).
  int32_t Load(bool withCode);
  void Unload();
  bool IsLoaded() const { return module_ != nullptr; }
  HMODULE Module() const { return module_; }
  const std::string& Path() const { return path_; }
  // 1 when a further description was found and placed in list.
  int NextPropertyList(PropertyList* list);
  // Reads a resource of a four-character type (looked up as "_8BFM" when the first is no letter).
  bool ReadResource(uint32_t type, uint32_t name, PluginResource* out) const;

 private:
  std::string path_;
  HMODULE module_ = nullptr;
  int16_t cursor_ = 0;
  uint16_t kindIndex_ = 0;
};

// The code of a module: entry names and, once loaded, their addresses.
class HPluginCode {
 public:
  virtual ~HPluginCode() = default;
  virtual int32_t Load() = 0;
  virtual void Unload() = 0;
  virtual void SetEntryName(int index, const char* name) = 0;
  virtual void* GetEntry(int index) const = 0;
};

class HPluginX86CodeWin : public HPluginCode {
 public:
  HPluginX86CodeWin(std::string path, int entries);
  int32_t Load() override;
  void Unload() override;
  void SetEntryName(int index, const char* name) override;
  void* GetEntry(int index) const override;
  const std::string& Path() const { return library_.Path(); }
  std::string EntryName(int index) const {
    return index >= 0 && index < count_ ? names_[std::size_t(index)] : std::string();
  }

 private:
  PluginLibrary library_;
  int count_;
  uint32_t defined_ = 0;
  std::vector<std::string> names_;
  std::vector<void*> entries_;
};

// The outcome of a module's run: error class, the module's result code and its error text.
struct PluginResult {
  int32_t errorClass = 0;
  int32_t code = 0;
  std::string text;
  // Keeps the first error of a run only.
  void Record(int32_t cls, int32_t result, const uint8_t* moduleText);
  void Clear() { *this = PluginResult(); }
};

class GenPlugin {
 public:
  class HostInterface;
  virtual ~GenPlugin() = default;
  virtual uint32_t Kind() const = 0;
  virtual uint32_t Signature() const = 0;
  virtual int32_t Open();
  virtual void Close();
  virtual int32_t Run(HostInterface* host) = 0;
  bool HasCode() const { return code_ != nullptr; }
  virtual int32_t Prepare() { return 0; }
  virtual void AfterRun() {}
  int32_t LoadCode();
  void UnloadCode();

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name.substr(0, 255); }
  const PluginResult& Result() const { return result_; }
  void RecordError(int32_t cls, int32_t code, const uint8_t* text) { result_.Record(cls, code, text); }
  uint32_t CommandId() const { return commandId_; }
  void SetCommandId(uint32_t id) { commandId_ = id; }
  void SetCode(std::unique_ptr<HPluginCode> code) { code_ = std::move(code); }
  HPluginCode* Code() const { return code_.get(); }

 protected:
  std::unique_ptr<HPluginCode> code_;
  std::string name_;
  PluginResult result_;
  int32_t loadState_ = 0;
  uint32_t commandId_ = 0;
};

// The module's menu name: the "name" property without leading blanks, else the file name without
// its folder and without the text from its last dot.
std::string PluginNameFor(const PropertyList& list, const std::string& path);

class PhotoshopPlugin : public GenPlugin {
 public:
  class PSHostIF;
  uint32_t Signature() const override { return FourCharCode("8BIM"); }
  int32_t Prepare() override;
  virtual int32_t MapResult(int32_t code) const;
  virtual const uint8_t* GetErrorString() const = 0;

  int32_t majorVersion = 0;
  uint32_t requiredHost = kAnyHost;
  intptr_t data = 0;
  void* entry = nullptr;
};

class PSFilterPlugin : public PhotoshopPlugin {
 public:
  class PSFilterHostIF;
  uint32_t Kind() const override { return FourCharCode("8BFM"); }
  // Drives the module in this process.
  int32_t Run(HostInterface* host) override;
  // Drives it in a process of its own, which runs the module's code and reaches the host through
  // a channel; a crash, an exit or a module that stops answering ends only that process.
  int32_t RunIsolated(HostInterface* host);
  int32_t MapResult(int32_t code) const override;
  const uint8_t* GetErrorString() const override { return errorString_; }

  std::string category;
  void* parameters = nullptr;
  int32_t priority = 0;
  uint32_t modeSet = 0xFFFF;
  uint8_t filterCaseInfo[28] = {};
  // The module's error text as the module left it in the record.
  const uint8_t* errorString_ = nullptr;
  uint8_t errorBuffer_[256] = {};
};

// Error classes of a module run in its own process that ended without finishing the run.
enum : int32_t {
  kModuleEndedUnexpectedly = 11,  // crashed or exited; the code is the signal or the exit status
  kModuleStoppedAnswering = 12,   // ended after the time-out
  kModuleProcessMissing = 13,     // the program that runs modules could not be started
};

// The filter factory: a new filter module, or null when the description is no filter, has no mode in
// common with the host's, or needs a version above 4.
std::unique_ptr<GenPlugin> MakeFilterPlugin(const std::string& path, uint32_t hostModes, const PropertyList& list);

// The error class of a module result (for any module described by a property list).
int32_t MapPluginResult(int32_t code);

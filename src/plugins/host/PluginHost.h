#pragma once
// The plug-in host: the modules found in the plug-in folder, the run services a module calls back
// into, and running one module over an image into an error record.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/images/Progress.h"
#include "plugins/host/HostInterface.h"

class TSFilterImage;
class FilterRunClient;

// What a run reports: a class (0 success, 1 module error, 2 host error, 3 image error, 4 nothing to
// show) and three values whose meaning depends on the class.
struct PluginErrorRecord {
  int32_t errorClass = 0;
  int32_t values[3] = {0, 0, 0};
  std::string moduleText;  // class 1: the module's own error text
};

// Host state codes of a filter run.
enum : int32_t {
  kHostStateNone = 0,
  kHostStateDiskFull = 1,
  kHostStateNoImages = 3,
  kHostStateImageFailed = 9,
  kHostStateNothingWritten = 10,
  kHostStateRunAgain = 11,
  kHostStateTooLarge = 12,  // wider or taller than a filter record's 16-bit sizes reach
};

// The run services of one run: abort (Escape), progress, properties, memory, window, monitor.
class TSPluginHostIF : public PSFilterPlugin::PSFilterHostIF {
 public:
  explicit TSPluginHostIF(uint32_t signature) : signature_(signature) {}
  ~TSPluginHostIF() override;
  uint32_t GetSignature() const override { return signature_; }
  uint8_t TestAbort() override;
  void UpdateProgress(int32_t done, int32_t total) override;
  int16_t GetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, TqHandle* complex) override;
  int16_t SetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, TqHandle complex) override;
  int32_t SpaceAvailable() override;
  void* GetPlatformData() override;

  void SetPropertyImage(PSImage::Info* image) { propertyImage_ = image; }
  void ResetProgress();
  void EndProgress();
  bool Aborted() const { return aborted_ != 0; }

 protected:
  uint32_t signature_;
  std::unique_ptr<TProgressMonitor> progress_;
  uint8_t aborted_ = 0;
  int16_t watchSuspension_ = 0;
  PSImage::Info* propertyImage_ = nullptr;
  int32_t windowHandle_ = 0;
};

// The host's factory of progress monitors (a plain monitor when unset); answers the one it replaces.
std::function<TProgressMonitor*()> SetPluginProgressFactory(std::function<TProgressMonitor*()> make);

class PluginHost {
 public:
  PluginHost(uint32_t signature, int32_t extra) : signature_(signature), extra_(extra) {}
  virtual ~PluginHost() = default;
  // 0, or minus the system error when the folder cannot be listed. The callback gets each module
  // file's short name.
  virtual int32_t ScanFolder(const std::string& folder, const std::function<void(const std::string&)>& callback) = 0;
  virtual int AcceptModule(GenPlugin& module) { (void)module; return 1; }

  std::size_t Count() const { return modules_.size(); }
  GenPlugin* At(std::size_t i) const { return modules_[i].get(); }
  void SortByCommandId();
  // The first module whose command id is not below the given one.
  GenPlugin* FindByCommandId(uint32_t id) const;
  uint32_t Signature() const { return signature_; }
  // 1 when the record's class is not 0.
  int RunModule(uint32_t commandId, TSFilterImage* image, FilterRunClient* client, PluginErrorRecord* record);

 protected:
  std::vector<std::unique_ptr<GenPlugin>> modules_;
  uint32_t signature_;
  int32_t extra_;
};

class TSPluginHost : public PluginHost {
 public:
  TSPluginHost() : PluginHost(FourCharCode("TYQZ"), 0) {}
  int32_t ScanFolder(const std::string& folder, const std::function<void(const std::string&)>& callback) override;
  int AcceptModule(GenPlugin& module) override;
  // 1 when the file added at least one module.
  int LoadModuleFile(const std::string& path, uint32_t extension);
};

// "." and the three characters after the path's last dot, lower-cased; "." and zeros without one.
uint32_t ExtensionCode(const std::string& path);

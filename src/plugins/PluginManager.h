#pragma once
// The application's plug-in service: owns the host, scans the plug-in folder once, gives each filter
// a command id and a menu item in the Photo menu, runs a filter for the document's filter command
// and shows one message for a failed run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/host/PluginHost.h"

class CMenuItem;
class CSubmenu;

enum : short {
  kFilterSeparatorId = 10604,
  kFirstFilterCommand = 10606,
  kFilterCategoryBase = 10806,
  kFilterItemsEnd = 11208,
};

struct PluginFilterEntry {
  std::unique_ptr<CSubmenu> submenu;  // the category's submenu
  std::unique_ptr<CMenuItem> item;
};

class PluginManager {
 public:
  explicit PluginManager(uint32_t signature = FourCharCode("TYQZ"));
  ~PluginManager();

  // Scans the folder (nothing when Shift is held down now). Nothing shows the modules before a Photo
  // menu is built or a filter runs: the scan itself waits for the first paint of the program's
  // window, or for the first of these that needs it.
  void LoadModules(const std::string& folder);
  // The scans asked for and not yet made.
  void ScanPending();
  // Puts the filter submenus into the Photo menu; the number of filter entries, 0 when a category
  // submenu could not be found or made.
  int RebuildMenu(CSubmenu* menu);
  // 1 on success, 0 after the failure was shown.
  int RunModule(uint32_t commandId, TSFilterImage* image, FilterRunClient* client);

  PluginHost& Host() {
    ScanPending();
    return *host_;
  }
  const std::vector<PluginFilterEntry>& Entries() {
    ScanPending();
    return entries_;
  }
  int32_t busy = 0;

  // The one manager of the application (null without one).
  static PluginManager* Current();
  static void SetCurrent(PluginManager* manager);

 private:
  void Scan(const std::string& folder);

  std::unique_ptr<TSPluginHost> host_;
  std::vector<std::string> pending_;
  std::vector<PluginFilterEntry> entries_;
};

// The message of a failed run (empty for class 4 and success).
std::string PluginErrorText(const PluginErrorRecord& record);
// Shows it in the toolkit's error box.
void ReportPluginError(const PluginErrorRecord& record);
// The text of a file-system or system error code; possibly empty.
std::string PluginSystemErrorText(int32_t code);

// The application's manager: made current, its Photo menu builder set, the filter commands of the
// project documents installed. Stopping undoes all three.
std::unique_ptr<PluginManager> StartPluginManager();
void StopPluginManager(PluginManager* manager);

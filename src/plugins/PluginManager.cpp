// The plug-in manager: ids, menus and error messages.
#include "plugins/PluginManager.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "plugins/FilterAction.h"
#include "plugins/host/FilterIsolation.h"
#include "power/CMenus.h"
#include "power/CString.h"
#include "ui/PathPreferences.h"
#include "win/WinModules.h"
#include "xvt/xvt.h"
#include "xvt/xvt_calls.h"
#include "xvt/xvt_native.h"

namespace {

// Finds filter modules, gives them command ids, lists them in a menu and turns their errors into
// messages. LoadModules only queues a folder; the scan happens after the first paint, or earlier
// if a menu is built or a module is run. Scan makes the entries that RebuildMenu copies into the
// menu, and the id set there is what RunModule passes to the host. The menu builder and the filter
// actions reach the manager through this pointer, which StartPluginManager sets and
// StopPluginManager clears.
PluginManager* gCurrent = nullptr;

std::string Text(long id) { return CString(id).str(); }

// Neighbouring classes have text ids two apart: class 3 gives 16008 + 2 * 2 = 16012 and class 102
// gives 16028. A class without a text gives 0.
long ModuleReasonId(int32_t cls) {
  if (cls >= 100 && cls <= 105) return 16024 + 2 * (cls - 100);
  if (cls >= 1 && cls <= 8) return 16008 + 2 * (cls - 1);
  if (cls >= kModuleEndedUnexpectedly && cls <= kModuleProcessMissing) return 16180 + 2 * (cls - kModuleEndedUnexpectedly);
  return 0;
}

long HostReasonId(int32_t state) {
  if (state == 0) return 16092;
  if (state >= 1 && state <= 8) return 16096 + 2 * (state - 1);
  if (state == kHostStateTooLarge) return 16178;
  return 0;
}

// The table's format with its %s, %c and %d filled in order from the texts.
std::string FillIn(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // The letter after % does not select an argument, only the order counts: "%s [%c %d]" with
    // "Bad", "P", "3" gives "Bad [P 3]". A placeholder without an argument vanishes, and inserted
    // texts are not searched for placeholders.
    if (c == '%' && i + 1 < format.size() && std::string("scd").find(format[i + 1]) != std::string::npos) {
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

long ImageReasonId(int32_t cls) { return cls >= 1 && cls <= 7 ? 16078 + 2 * (cls - 1) : 0; }

}  // namespace

PluginManager* PluginManager::Current() { return gCurrent; }
void PluginManager::SetCurrent(PluginManager* manager) { gCurrent = manager; }

PluginManager::PluginManager(uint32_t) : host_(std::make_unique<TSPluginHost>()) {}

PluginManager::~PluginManager() {
  if (gCurrent == this) gCurrent = nullptr;
}

void PluginManager::LoadModules(const std::string& folder) {
  // A negative value means Shift is held down, which starts the program without loading modules.
  if (GetAsyncKeyState(VK_SHIFT) < 0) return;
  if (folder.empty() || folder.size() > 4095) return;
  pending_.push_back(folder);
  xvt_native_after_first_paint(
      [](void*) {
        // Asks for the current manager when it runs, since the one that queued the folder may have
        // been stopped by then.
        if (PluginManager* m = PluginManager::Current()) m->ScanPending();
      },
      nullptr);
}

void PluginManager::ScanPending() {
  // The queue is emptied before scanning, so calling this again without new folders does nothing.
  for (const std::string& folder : std::exchange(pending_, {})) Scan(folder);
}

void PluginManager::Scan(const std::string& folder) {
  host_->ScanFolder(folder, nullptr);
  // The examples installed with the program are listed after the user's own modules.
  const std::string installed = PathPreferences::GetInstalledPluginFolder();
  if (!installed.empty() && installed != folder && installed.size() <= 4095) host_->ScanFolder(installed, nullptr);
  int k = 1;
  int32_t count = 0;
  for (std::size_t i = 0; i < host_->Count(); ++i) {
    GenPlugin* m = host_->At(i);
    if (m->Kind() != FourCharCode("8BFM")) continue;
    // Ids past the filter range would run into the category and reset ids: the list stops there.
    const int id = kFirstFilterCommand + 2 * count;
    if (id >= kFilterCategoryBase) break;
    PluginFilterEntry e;
    e.item = std::make_unique<CMenuItem>(RWCString(m->Name().c_str()), short(id), 0, CMenuItem::kEnabled);
    const std::string category = static_cast<PSFilterPlugin*>(m)->category;
    // k starts at 1, so the first category gets the base + 2. The base itself is left for the
    // submenu RebuildMenu makes for entries without a category.
    int categoryId = kFilterCategoryBase + 2 * k;
    bool found = false;
    for (const PluginFilterEntry& other : entries_)
      if (other.submenu && std::string(other.submenu->GetTitle().data()) == category) {
        categoryId = other.submenu->GetId();
        found = true;
        break;
      }
    if (!found) {
      // Leaves before the entry is stored, so this module and those after it get neither entry nor
      // command id.
      if (categoryId >= kResetFilteringId) break;
      ++k;
    }
    // Entries of one category each own a submenu object with the same id; RebuildMenu merges them
    // by that id.
    e.submenu = std::make_unique<CSubmenu>(RWCString(category.c_str()), short(categoryId));
    entries_.push_back(std::move(e));
    m->SetCommandId(uint32_t(id));
    ++count;
  }
  host_->SortByCommandId();
}

namespace {

CSubmenu* FindSubmenu(CSubmenu* menu, short id) {
  CMenuItem* item = menu->FindItem(id);
  return item ? item->GetSubmenu() : nullptr;
}

CSubmenu* AppendSubmenu(CSubmenu* menu, const RWCString& title, short id) {
  auto* item = new CMenuItem(title, id, 0, CMenuItem::kEnabled);
  item->SetSubmenu(new CSubmenu(title, id));
  menu->AppendItem(item);
  // Looked up again, so the caller gets the submenu the menu really holds, or null.
  return FindSubmenu(menu, id);
}

}  // namespace

int PluginManager::RebuildMenu(CSubmenu* menu) {
  if (!menu) return 0;
  // A menu built before the first paint would otherwise lack the queued folders' modules.
  ScanPending();
  if (!entries_.empty()) menu->AppendItem(new CMenuItem(RWCString(""), kFilterSeparatorId, 0, CMenuItem::kSeparator));
  for (const PluginFilterEntry& e : entries_) {
    CSubmenu* sub = nullptr;
    if (e.submenu) {
      sub = FindSubmenu(menu, e.submenu->GetId());
      if (!sub) sub = AppendSubmenu(menu, e.submenu->GetTitle(), e.submenu->GetId());
    } else {
      sub = FindSubmenu(menu, kFilterCategoryBase);
      if (!sub) sub = AppendSubmenu(menu, RWCString(Text(16126).c_str()), kFilterCategoryBase);
    }
    if (!sub) return 0;
    // The menu gets a copy, because entries_ keeps its items for the next rebuild.
    if (e.item) BuildPluginMenu(sub, new CMenuItem(*e.item), kFilterSeparatorId, kFilterItemsEnd);
  }
  return int(entries_.size());
}

int PluginManager::RunModule(uint32_t commandId, TSFilterImage* image, FilterRunClient* client) {
  ScanPending();
  PluginErrorRecord record;
  // The host answers 0 for success and this method 1, which FilterAction::Do tests as true.
  if (host_->RunModule(commandId, image, client, &record) == 0) return 1;
  ReportPluginError(record);
  return 0;
}

std::string PluginSystemErrorText(int32_t code) {
  switch (code) {
    case -34: return Text(16036);
    case -36: return Text(16038);
    case -108: return Text(16040);
    case -43: return Text(16044);
    case -45: return Text(16048);
    case -46: return Text(16050);
    case -19: return Text(16068);
    case -20: return Text(16070);
    case -23: return Text(16072);
    case -39: return Text(16074);
    case -109: return Text(16076);
    case 0:
    case -50: return std::string();
    default: break;
  }
  if (code >= 0) return std::string();
  // Other negative codes are negated into system error numbers: -5 asks for message 5. Widening
  // first keeps the lowest 32-bit value from overflowing.
  std::string text = SystemErrorMessage(DWORD(-int64_t(code)));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string PluginErrorText(const PluginErrorRecord& r) {
  char letter = 0;
  std::string reason;
  switch (r.errorClass) {
    case 1:
      letter = 'P';
      reason = r.values[0] == 10 ? r.moduleText : Text(ModuleReasonId(r.values[0]));
      break;
    case 2:
      letter = 'H';
      reason = Text(HostReasonId(r.values[0]));
      break;
    case 3:
      letter = 'I';
      reason = Text(ImageReasonId(r.values[0]));
      break;
    default:
      return std::string();
  }
  const std::string system =
      r.errorClass == 1 && r.values[0] == 105 ? std::string() : PluginSystemErrorText(r.values[1]);
  // The order must match the formats: reason, system text if there is one, letter, then both
  // values. Class 2 with values 3 and -36 uses format 16006 with text 16100, text 16038, H, 3 and
  // -36.
  std::vector<std::string> args{reason};
  if (!system.empty()) args.push_back(system);
  args.push_back(std::string(1, letter));
  args.push_back(std::to_string(r.values[0]));
  args.push_back(std::to_string(r.values[1]));
  return FillIn(Text(system.empty() ? 16004 : 16006), args);
}

void ReportPluginError(const PluginErrorRecord& record) {
  const std::string text = PluginErrorText(record);
  // Passed through "%s" so that a percent sign in a module's own text is not read as a format.
  if (!text.empty()) xvt_dm_post_error("%s", text.c_str());
}

namespace {

void BuildPhotoMenu(CSubmenu* menu) {
  if (PluginManager* m = PluginManager::Current()) m->RebuildMenu(menu);
}

}  // namespace

std::unique_ptr<PluginManager> StartPluginManager() {
  auto manager = std::make_unique<PluginManager>();
  // Set before the menu builder and commands are installed, as both look up the current manager.
  PluginManager::SetCurrent(manager.get());
  SetPluginMenuBuilder(&BuildPhotoMenu);
  InstallFilterCommands();
  return manager;
}

void StopPluginManager(PluginManager* manager) {
  // Must run before the manager is destroyed: its destructor clears the current pointer, and the
  // builder and slots would then stay installed.
  if (PluginManager::Current() != manager) return;
  PluginManager::SetCurrent(nullptr);
  SetPluginMenuBuilder(nullptr);
  RemoveFilterCommands();
  EndSpareFilterProcess();
}

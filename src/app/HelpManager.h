#pragma once
// The application's help manager: the help file is the "Help" path preference (default the
// program's own contents page, help/contents.html), shown by the desktop's viewer; the finder
// opens the help's index page.

#include "app/ShellSlots.h"
#include "ui/HelpContext.h"

class HelpManager : public ShellService, public HelpManagerBase {
public:
    HelpManager() = default;
    ~HelpManager() override = default;

    std::string GetHelpFile() override;
    // The desktop's viewer has no way to be told a topic: the contents and the index both open the
    // file. A file that is missing or that nothing could show is reported (13000).
    void OpenHelpFile(const std::string& file, long command, long value) override;
};

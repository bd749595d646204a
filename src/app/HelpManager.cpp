#include "app/HelpManager.h"

#include "app/TVarnekApp.h"

std::string HelpManager::GetHelpFile() { return TVarnekApp::HelpFile(); }

void HelpManager::OpenHelpFile(const std::string& file, long command, long value)
{
    (void)command;
    (void)value;
    TVarnekApp::ShowHelpFile(file);
}

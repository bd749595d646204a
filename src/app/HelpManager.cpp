/*
 * Connects the help manager to the application's help files; command 11 opens the index page
 * instead.
 */
#include "app/HelpManager.h"

#include "app/TVarnekApp.h"

std::string HelpManager::GetHelpFile() { return TVarnekApp::HelpFile(); }

void HelpManager::OpenHelpFile(const std::string& file, long command, long value)
{
    (void)value;
    TVarnekApp::ShowHelpFile(command == 11 ? TVarnekApp::HelpIndexFile(file) : file);
}

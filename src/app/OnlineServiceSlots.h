#pragma once
// Puts the online photo service into the application: the service made at start-up, the Internet
// menu's commands, the project windows' film items and New Film, and where a downloaded film's
// photos go.
#include <functional>

class TFileServices;

void InstallOnlineService(std::function<TFileServices*()> files);
void RemoveOnlineService();

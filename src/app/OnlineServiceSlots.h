#pragma once
// Puts the online photo service into the application: the service made at start-up, the Internet
// menu's commands, the project windows' film items and New Film, and where a downloaded film's
// photos go.
#include <functional>

class TFileServices;
class TVarnekDoc;

void InstallOnlineService(std::function<TFileServices*()> files);
void RemoveOnlineService();

// New Film of a project: after the Internet confirmation the page as a JPEG "Card" file, made the
// first photo of a new film; the card files are removed afterwards.
void ExportToZezudEzo(TVarnekDoc* document);
// A film item of a project (film index = command - 9400): the page as a JPEG added to that film.
// True when it was converted and sent; a failed send is reported, the card removed either way.
bool ZezudEzoFilmCommand(TVarnekDoc* document, int index);

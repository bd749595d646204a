#pragma once
// The Gallery's intake and hand-offs: one file added to the Gallery; the open photos sent by e-mail,
// each converted into a JPEG copy for the mail program in its private folder, then the mail program
// started with the copies.
#include <cstdint>

#include "foundation/FicNom.h"
#include "foundation/String.h"

class ReportSink;
class TAlbumDoc;
class TFileServices;
class TMailLink;
class TProgressMonitor;
class TZezudEzoService;

// Adds one photo or project ("VOX2") to the Gallery as one undoable "Add Image" step: into the folder
// of the title (empty: the default folder) of its tab, after the folder's last entry, with the type
// of its type's save code ("MLVI" goes in as "JPEG"). Nothing happens when the file services cannot
// open it (they report why) or the tab is missing; the same file of the same type that already ends
// the folder is not added twice. True when a step was made.
bool AddFileToGallery(TAlbumDoc& doc, TFileServices* files, const FicNom& file, const String& title,
                      ReportSink* reporter);

// 1 when the copies were handed over; 0 when a check stopped the command (no mail program, no
// open photo), the user cancelled (the copies are deleted), nothing could be converted, or the
// hand-over failed (reported).
int16_t SendByMail(TAlbumDoc& doc, TFileServices* files, TMailLink* link, TProgressMonitor* progress = nullptr);

// The open photos handed to the photo-sharing client: each a JPEG copy ("WSHR") in the hand-off's
// image folder, then "temp.ini" written and the client started with it. 1 when the client started;
// 0 when no client is set up or the folder cannot be made (both reported), the user cancelled (the
// copies are deleted), nothing was open or converted, or the client did not start (reported).
int16_t ShareWithPictra(TAlbumDoc& doc, TFileServices* files, TProgressMonitor* progress = nullptr);

// The open photos as a new film of the online service (Internet > ZezudEzo... > Export Photos >
// New Film...): at most 40, after the user agreed to go on line; JPEG photos copied as they are,
// others converted; the copies removed afterwards. 1 unless a check or the user stopped it first.
int16_t SendToNewFilm(TAlbumDoc& doc, TFileServices* files, TZezudEzoService* service);
// The open photos added to the film of that place in the service's list (its item under
// Internet > ZezudEzo), each converted; photos that did not go up are named to the user; the
// copies removed afterwards. 1 unless a check or the user stopped it first.
int16_t SendToFilm(TAlbumDoc& doc, long index, TFileServices* files, TZezudEzoService* service);

// The Gallery document's Send E-mail and E-Mail button (through the application's mail channel,
// GetCommandChannel), New Film and the films' items.
void InstallGallerySending(TFileServices* files);
void RemoveGallerySending();

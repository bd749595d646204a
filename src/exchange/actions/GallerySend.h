#pragma once
// Sending the Gallery's open photos by e-mail: each photo or project converted into a JPEG copy
// for the mail program in its private folder, then the mail program started with the copies.
#include <cstdint>

class TAlbumDoc;
class TFileServices;
class TMailLink;
class TProgressMonitor;

// 1 when the copies were handed over; 0 when a check stopped the command (no mail program, no
// open photo), the user cancelled (the copies are deleted), nothing could be converted, or the
// hand-over failed (reported).
int16_t SendByMail(TAlbumDoc& doc, TFileServices* files, TMailLink* link, TProgressMonitor* progress = nullptr);

// The Gallery document's Send E-mail and E-Mail button.
void InstallGallerySending(TFileServices* files, TMailLink* link);
void RemoveGallerySending();

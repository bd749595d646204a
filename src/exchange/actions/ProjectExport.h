#pragma once
// Puts the file services into Save As of the project documents: the save dialog with every image
// type, and the copy of the page written as an image file through the format's options window.
// Send E-mail: the page written as a small JPEG in the mail program's folder and handed to it.
#include <cstdint>
#include <string>

class ReportSink;
class TFileServices;
class TMailLink;
class TProgressMonitor;
class TVarnekDoc;

void InstallProjectExport(TFileServices* files, ReportSink* reporter);
void RemoveProjectExport();

// The page written to path as a file of the type; false when nothing could be written.
bool WriteProjectPage(TFileServices* files, ReportSink* reporter, TVarnekDoc* document, const std::string& path,
                      uint32_t type, TProgressMonitor* progress);

// Send E-mail of a project: the page as "<title><n>.jpg" (the first free n from 0) in the mail
// program's folder, handed over with code 3001. Without a mail program the user is told so; a
// failed hand-over is reported; a failed conversion leaves no file. True when the mail was handed over.
bool SendEmail(TVarnekDoc* document, TFileServices* files, ReportSink* reporter, TMailLink* link);
// Pictra of a project: the page as a JPEG ("WSHR") named after the title in the hand-off's image
// folder, then the sharing client started with "temp.ini". Told when no client is set up or it does
// not start. True when the client started.
bool ExportToPictra(TVarnekDoc* document, TFileServices* files, ReportSink* reporter);
// Send E-mail and Pictra of the project documents.
void InstallProjectMail(TFileServices* files, ReportSink* reporter, TMailLink* link);
void RemoveProjectMail();

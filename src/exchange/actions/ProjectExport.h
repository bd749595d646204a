#pragma once
// Puts the file services into Save As of the project documents: the save dialog with every image
// type, and the copy of the page written as an image file through the format's options window.
class ReportSink;
class TFileServices;

void InstallProjectExport(TFileServices* files, ReportSink* reporter);
void RemoveProjectExport();

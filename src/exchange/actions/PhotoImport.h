#pragma once
// Puts the insertion of photos into the project documents' slots: File > Insert asks for photos
// with the open dialog and places them; opening a photo makes a new project of its size.
class ReportSink;
class TFileServices;
class TImageFileService;

void InstallPhotoImport(TFileServices* files, TImageFileService* pictures, ReportSink* reporter);
void RemovePhotoImport();

#pragma once
// Scanning for the task window and the project windows: the sources listed in the background
// after start-up, the scanning submenus, and each scan command's acquisition through the
// program's scanner.

class ReportSink;
class TFileServices;

// files answers the application's file services once they exist.
void InstallScanning(TFileServices* (*files)(), ReportSink* reporter);

// The sources are known: every window's scanning menus and the Gallery's source list are filled
// (the task window, each project window, the Gallery). Called on the main thread when the
// background listing has ended.
void FillScanningMenus();

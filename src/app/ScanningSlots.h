#pragma once
// Scanning for the task window and the project windows: the sources probed at start-up, the
// scanning submenus, and each scan command's acquisition through the program's scanner.

class ReportSink;
class TFileServices;

// files answers the application's file services once they exist.
void InstallScanning(TFileServices* (*files)(), ReportSink* reporter);

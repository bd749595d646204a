#pragma once
// The files named on the command line, whole: a file record (FILE_SPEC) holds a folder of at most
// 1,023 bytes, where Linux takes paths of up to 4,095.

// The full path (absolute, without "." or ".." steps) of the file xvt_app_get_file returned last;
// "" before the first and for a switch. Valid until the next call of xvt_app_get_file.
extern "C" const char* xvt_app_file_path(void);

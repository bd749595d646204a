#pragma once
// The process-wide text stream of the debug dumps: empty until the first dump opens "debug.txt" in
// the current folder, then open (and never closed by the program) until the process ends.
#include <cstdio>

// The stream; null until opened, and again after an open that failed.
std::FILE*& DebugStream();
// Opens the file for writing as text, created or emptied (a link in its place is not followed),
// stores the stream in DebugStream and answers it; null when it cannot be opened.
std::FILE* OpenDebugStream(const char* fileName);
// The writers' step before each piece of text: the stream, opened on "debug.txt" when empty.
std::FILE* DebugStreamForWriting();

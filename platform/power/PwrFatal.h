#pragma once
// Fatal class-library errors: "XVT-Power++ Error: #%ld, File:%s, Line:%d", then the program ends.

// Formats the report, shows it through the toolkit's fatal-exit box and ends the program.
[[noreturn]] void PwrFatalError(long number, const char* file, int line);

// The report text exactly as shown.
void PwrFormatFatal(char* out, unsigned long size, long number, const char* file, int line);

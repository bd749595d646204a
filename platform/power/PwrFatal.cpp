/*
 * Turns an error number and source position into one line of text, reports it on stderr and
 * through the toolkit, and ends the program.
 */
#include "power/PwrFatal.h"

#include <cstdio>
#include <cstdlib>

#include "xvt/xvt.h"

void PwrFormatFatal(char* out, unsigned long size, long number, const char* file, int line)
{
    std::snprintf(out, size, "XVT-Power++ Error: #%ld, File:%s, Line:%d", number, file ? file : "", line);
}

void PwrFatalError(long number, const char* file, int line)
{
    char text[512];
    PwrFormatFatal(text, sizeof text, number, file, line);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    xvt_dm_post_fatal_exit("%s", text);
    // Keeps the noreturn promise should the toolkit call come back.
    std::abort();
}

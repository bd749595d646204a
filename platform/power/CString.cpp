/*
 * Loads string-table text through a 1024-byte buffer, staying empty on failure.
 */
#include "power/CString.h"

#include "xvt/xvt.h"

CString::CString(long resourceId)
{
    char buf[1024];
    buf[0] = '\0';
    if (xvt_res_get_str(resourceId, buf, sizeof buf))
        s_ = buf;
}

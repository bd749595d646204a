#pragma once
// The full path of a toolkit file record: its folder and its name.

#include <string>

#include "xvt/xvt_defs.h"

inline std::string ToolkitFilePath(const FILE_SPEC& file)
{
    std::string path = file.dir.path;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + file.name;
}

#pragma once
// The full path a toolkit file specification names: its folder and its name.

#include <string>

#include "xvt/xvt_defs.h"

inline std::string FileSpecPath(const FILE_SPEC& file)
{
    std::string path = file.dir.path;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + file.name;
}

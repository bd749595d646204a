#pragma once
// The texts of the dialogs of one kind that took scripted answers.
#include <string>
#include <vector>

#include "xvt/xvt_test.h"

namespace shown_dialogs {

inline std::vector<std::string> Texts(const char* kind)
{
    std::vector<std::string> out;
    for (const auto& s : xvt_test::ShownDialogs())
        if (s.kind == kind)
            out.push_back(s.text);
    return out;
}

}  // namespace shown_dialogs

#pragma once
// The native button of a window that sends a command, found through the views, and a click on it.
#include <gtest/gtest.h>

#include "framework/core/CDocument.h"
#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/core/CNativeView.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt_test.h"

namespace pwtest {

inline CNativeView* FindButton(CView* v, long command)
{
    if (auto* b = dynamic_cast<CNativeView*>(v); b && b->GetCommand() == command)
        return b;
    if (RWOrdered* subs = v->GetSubObjects())
        for (std::size_t i = 0; i < subs->entries(); ++i)
            if (CNativeView* b = FindButton(static_cast<CView*>(subs->at(i)), command))
                return b;
    return nullptr;
}

// Clicks the window's button that sends the command.
inline void ClickButton(CWindow* w, long command)
{
    CNativeView* button = FindButton(w, command);
    ASSERT_NE(button, nullptr) << command;
    xvt_test::Click(button->GetControl());
    xvt_test::Settle();
}

// The document's open window of type W, if any.
template <class W>
W* OpenWindow(CDocument* doc)
{
    RWOrdered* windows = doc ? doc->GetWindows() : nullptr;
    for (std::size_t i = 0; windows && i < windows->entries(); ++i)
        if (auto* w = dynamic_cast<W*>(static_cast<CWindow*>(windows->at(i))))
            return w;
    return nullptr;
}

}  // namespace pwtest

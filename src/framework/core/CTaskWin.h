#pragma once
// The class library's task window: the framework window wrapped around the toolkit's task window.

#include "framework/core/CWindow.h"

class CTaskWin : public CWindow {
    PWR_DECLARE_CLASS()
public:
    CTaskWin(CDocument* document, WINDOW taskWindow);
};

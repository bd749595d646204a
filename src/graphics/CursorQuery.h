#pragma once
// The record of user event 778 (USER_CURSOR_QUERY_VIEW): the asked view writes the cursor id
// (0 the arrow, -1 leaves the cursor alone).

#include "power/CGeometry.h"

class CView;

struct CursorQuery {
    short cursor = 0;
    CView* view = nullptr;
    CPoint where;  // in the asked view's local coordinates
    short shift = 0;
    short control = 0;
};

// Asks view (user event 778) for its cursor at a point of its window, starting from cursor; the
// cursor it answers.
short AskViewCursor(CView* view, const CPoint& windowPoint, short cursor, short shift, short control);

/*
 * Sends the view a query record on the stack and returns its cursor field, which keeps the
 * caller's value unless the handler overwrites it.
 */
#include "graphics/CursorQuery.h"

#include "framework/core/CView.h"
#include "framework/core/CViewGeometry.h"
#include "xvt/xvt_defs.h"

short AskViewCursor(CView* view, const CPoint& windowPoint, short cursor, short shift, short control)
{
    CursorQuery query;
    query.cursor = cursor;
    query.view = view;
    query.where = windowPoint;
    GlobalToLocal(query.where, view);
    query.shift = shift;
    query.control = control;
    view->DoUser(USER_CURSOR_QUERY_VIEW, &query);
    return query.cursor;
}

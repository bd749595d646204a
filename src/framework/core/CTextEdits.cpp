/*
 * Registers three text-edit classes and builds the scrolling one: a nonzero bar argument adds the
 * matching auto-scroll attribute for the base constructor and is also kept for HasHBar() and
 * HasVBar().
 */
#include "framework/core/CTextEdits.h"

PWR_DEFINE_CLASS(NTextEdit, 20039, "NTextEdit", CNativeTextEdit)
PWR_DEFINE_CLASS(NLineText, 20040, "NLineText", CNativeTextEdit)
PWR_DEFINE_CLASS(NScrollText, 20041, "NScrollText", CNativeTextEdit)

NScrollText::NScrollText(CSubview* enclosure, const CRect& frame, short hBar, short vBar, unsigned short attributes,
                         float margin, long limit, short)
    : CNativeTextEdit(enclosure, frame,
                      static_cast<unsigned short>(attributes | (hBar ? TX_AUTOHSCROLL : 0) | (vBar ? TX_AUTOVSCROLL : 0)),
                      margin, limit),
      hBar_(hBar), vBar_(vBar)
{
}

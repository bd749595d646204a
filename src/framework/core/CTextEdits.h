#pragma once
// The class library's text-edit views over the framework's native text edit.

#include "framework/core/CNativeTextEdit.h"

// Multi-line edit: (enclosure, frame, attributes, right margin in units, character limit).
class NTextEdit : public CNativeTextEdit {
    PWR_DECLARE_CLASS()
public:
    NTextEdit(CSubview* enclosure, const CRect& frame, unsigned short attributes = TX_BORDER | TX_WRAP,
              float margin = 1000.0f, long limit = 32000)
        : CNativeTextEdit(enclosure, frame, attributes, margin, limit)
    {
    }
};

// Single-line edit: one paragraph.
class NLineText : public CNativeTextEdit {
    PWR_DECLARE_CLASS()
public:
    NLineText(CSubview* enclosure, const CRect& frame, unsigned short attributes = TX_BORDER, float margin = 1000.0f,
              long limit = 1000)
        : CNativeTextEdit(enclosure, frame, static_cast<unsigned short>(attributes | TX_ONEPAR), margin, limit)
    {
    }
};

// A multi-line edit with scroll steps for its bars.
class NScrollText : public CNativeTextEdit {
    PWR_DECLARE_CLASS()
public:
    NScrollText(CSubview* enclosure, const CRect& frame, short hBar, short vBar,
                unsigned short attributes = TX_BORDER | TX_WRAP, float margin = 1000.0f, long limit = 32000,
                short flag = 0);
    void SetHorizontalSteps(float line, float page)
    {
        hLine_ = line;
        hPage_ = page;
    }
    void SetVerticalSteps(float line, float page)
    {
        vLine_ = line;
        vPage_ = page;
    }
    short HasHBar() const { return hBar_; }
    short HasVBar() const { return vBar_; }
    float GetHLineStep() const { return hLine_; }
    float GetHPageStep() const { return hPage_; }
    float GetVLineStep() const { return vLine_; }
    float GetVPageStep() const { return vPage_; }

private:
    short hBar_, vBar_;
    float hLine_ = 1, hPage_ = 10, vLine_ = 1, vPage_ = 10;
};

#pragma once
// A one-line entry field for whole numbers from -100 to 100.

#include "framework/views/EditField.h"

class SignedNumberField : public NumberEditField {
public:
    SignedNumberField(CSubview* enclosure, const CRect& frame) : NumberEditField(enclosure, frame) {}
    unsigned FilterChar(unsigned code, short virtualKey) override;
    short IsValidText(const CString& text) override;
};

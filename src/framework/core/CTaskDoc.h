#pragma once
// The class library's task document: owns the framework window around the toolkit's task window.

#include "framework/core/CDocument.h"

class CTaskDoc : public CDocument {
    PWR_DECLARE_CLASS()
public:
    CTaskDoc(CApplication* application, long id) : CDocument(application, id) {}
    // Makes the task window when the toolkit has one.
    short BuildWindow() override;
};

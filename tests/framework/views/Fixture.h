/*
 * Gives each test a fresh CGlobalClassLib and supplies probe views that log the calls they
 * receive. Derived fixtures call the base SetUp before creating views and the base TearDown after
 * deleting them, so the library outlives the views. The probes write to one shared Journal, which
 * this fixture does not clear.
 */
#pragma once
// A global class library for each test, and views that record what reaches them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/core/CView.h"
#include "framework/core/CController.h"
#include "framework/core/CSubview.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ids restart for each test, so they do not depend on which tests ran earlier.
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        // The pressed view is global state; one left from an earlier test would be a dangling
        // pointer.
        CView::SetPressedView(nullptr);
        lib_ = new CGlobalClassLib;
        lib_->SetControllerMgr(new CControllerMgr);
    }
    void TearDown() override
    {
        delete lib_;
        lib_ = nullptr;
        CUnits::SetCurrent(nullptr);
    }
    CGlobalClassLib* lib_ = nullptr;
};

// Shared journal of what the probes saw.
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> j;
    return j;
}

struct ProbeView : CView {
    std::string name;
    CRect lastClip;
    std::vector<long> commands;
    ProbeView(CSubview* enc, const CRect& f, std::string n) : CView(enc, f), name(std::move(n)) {}
    void Draw(const CRect& clip) override
    {
        lastClip = clip;
        Journal().push_back("draw " + name);
    }
    void MouseDown(CPoint p, short b, short s, short c) override
    {
        Journal().push_back("down " + name);
        // The base call has to stay: press and release handling in CView is what turns a click
        // into a command.
        CView::MouseDown(p, b, s, c);
    }
    void MouseUp(CPoint p, short b, short s, short c) override
    {
        Journal().push_back("up " + name);
        CView::MouseUp(p, b, s, c);
    }
};

struct ProbeContainer : CSubview {
    std::string name;
    CRect lastClip;
    std::vector<long> commands;
    std::vector<long> users;
    ProbeContainer(CSubview* enc, const CRect& f, std::string n) : CSubview(enc, f), name(std::move(n)) {}
    void Draw(const CRect& clip) override
    {
        lastClip = clip;
        Journal().push_back("draw " + name);
    }
    void DoCommand(long command, CObjectRWC* data) override
    {
        // Recorded before it is passed on, so the command is noted whatever the base class does
        // with it.
        commands.push_back(command);
        CSubview::DoCommand(command, data);
    }
    void MouseDown(CPoint p, short b, short s, short c) override
    {
        Journal().push_back("down " + name);
        CSubview::MouseDown(p, b, s, c);
    }
};

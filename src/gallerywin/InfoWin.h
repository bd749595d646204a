#pragma once
// The Gallery's information window (description 1296): while the info button of a photo or
// project item is held down, a small window next to the button shows the file's type, size,
// volume and times, and for a project the photos it uses.
#include "framework/core/CWindow.h"
#include "layouts/app/LayoutBindings.h"

class TAlbumEntry;

class TInfoWin : public CWindow {
public:
    static constexpr long kDescriptionId = 1296;

    // A window of the main frame; its views come from description 1296.
    TInfoWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
             long menuBarId);
    ~TInfoWin() override;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    // A notification nobody handles is shown as a note (20003 excepted).
    void DoNotify(long kind, long code, CObjectRWC* data) override;

    const TInfoWinIDData& GetBinder() const { return binder_; }

private:
    TInfoWinIDData binder_;
};

// Registers the window class with the layouts.
void RegisterInfoWindowClass();

// The frame of a window of the given size beside a button (both in the main frame's coordinates):
// below it from its left edge, below it to its right edge, above it from its left edge, above it to
// its right edge; the first of those that keeps the largest area inside the client rectangle.
CRect ChooseInfoFrame(float width, float height, const CRect& button, const CRect& client);

// Fills the information window's text views, found by their titles, for the entry's file.
void FillInfoWindow(TAlbumEntry& entry, CWindow& window);

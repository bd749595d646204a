/*
 * Declares a scroller that keeps its rows as CText objects in an ordered collection, addressed by
 * position, next to the grid that lays them out. Mouse input stops at the list itself, which
 * therefore has to find the row under the pointer on its own. Items are changed, selected and
 * searched through virtual methods, so a subclass can replace single operations.
 */
#pragma once
// A drawn list: one text per row in a one-column grid inside a scroller, one selected row,
// type-ahead, and the items and selection reported to its controller.

#include "framework/core/CScroller.h"
#include "framework/core/CGrid.h"
#include "rw/RWOrdered.h"

class CTdiValue;

class CListBox : public CScroller {
    PWR_DECLARE_CLASS()
public:
    CListBox(CSubview* enclosure, const CRect& frame);
    // Fills the window and scrolls with the window's own bars.
    CListBox(CWindow* window, float virtualWidth, float virtualHeight);
    // A copy starts empty: the items are not copied.
    CListBox(const CListBox& other);
    CListBox& operator=(const CListBox& other);
    ~CListBox() override;

    virtual void InsertItem(const CString& text, int index, short replace);
    virtual void RemoveItem(int index);
    // Narrowed to int to match the signed indexes of the other item methods; valid positions run
    // from 0 to this count less 1.
    virtual int GetItemCount() const { return static_cast<int>(items_.entries()); }
    virtual int GetSelectedIndex() const;
    virtual void SelectItem(int index, short select);
    virtual void Deselect();
    virtual int FindItem(const CString& text) const;
    virtual CString GetItemText(int index) const;
    virtual void ScrollToItem(int index);
    virtual short GetIntegralHeight() const { return integralHeight_; }
    virtual void SetIntegralHeight(short on);

    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void MouseDouble(CPoint p, short button, short shift, short control) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseMove(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    void DoKey(const KeyEvent& key) override;
    void SetFrame(const CRect& r) override;
    // Goes through the virtual SetFrame, so a subclass that overrides SetFrame covers both ways of
    // changing the size.
    void Resize(const CRect& r) override { SetFrame(r); }
    void SetFont(const CFont& font, short inherited) override;
    void SetFontAll(const CFont& font, short inherited) override { SetFont(font, inherited); }
    void DoVScroll(int action, long position) override;
    void SetGlue(long kind) override;
    // This and the sizable variant below call only the list's own setter; they do not walk through
    // the rows.
    void SetMovableAll(short flag) override { SetMovable(flag); }
    void SetSizableAll(short flag) override { SetSizable(flag); }
    // Answers the list for every point, so the rows never become the mouse target and the mouse
    // methods above see the whole press, drag and release.
    CView* FindMouseTarget(const CPoint&) override { return this; }
    void SetSelectedView(CView* view) override;

    // Fills the list from texts and sets the commands and the scroll bars.
    short Initialize(const std::vector<CString>* texts, bool hBar, bool vBar, short thumbTracking, long command,
                     long secondCommand, short visible, long glue);
    void Relayout();
    void SetItemSize(float width, float height);
    void AutoScroll(const CPoint& p);
    void NotifyItems(long code);
    CView* GetAdjacentItem(int direction) const;
    // Hands out the list's own pointer, which is null as long as no grid has been set.
    CFixedGrid* GetGrid() const { return grid_; }
    short IsTracking() const { return tracking_; }

private:
    // Unchecked: the collection must hold nothing but CText objects, and the caller must test the
    // range first, since an index of -1 turns into a huge position.
    CText* ItemAt(int index) const { return static_cast<CText*>(items_.at(static_cast<std::size_t>(index))); }
    void MakeGrid();
    CText* MakeItem(const CString& text);
    CText* ItemUnder(const CPoint& local) const;
    void Highlight(CView* item, bool on);
    void AdjustVirtualArea();
    float PixelsX(long px) const;
    float PixelsY(long px) const;

    RWOrdered items_;
    CFixedGrid* grid_ = nullptr;
    short tracking_ = 0;
    float savedHeight_ = 0;
    short integralHeight_ = 0;
};

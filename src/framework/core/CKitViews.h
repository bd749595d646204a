#pragma once
// Kit views: text, shapes, lines, rectangles, buttons, status bars, virtual frames.

#include <vector>

#include "framework/core/CSubview.h"

// Static text. Modes: 0 the frame follows the text, 1 left, 2 right, 3 centred in a fixed frame.
class CText : public CView {
    PWR_DECLARE_CLASS()
public:
    CText(CSubview* enclosure, const CRect& frame, const CString& title = CGlobalClassLib::GetNullString());
    CText(CSubview* enclosure, const CPoint& topLeft, const CString& text);
    ~CText() override = default;

    void SetOpaque(short opaque) { opaque_ = opaque; }
    short IsOpaque() const { return opaque_; }
    void SetFixedSize(short mode);
    void SetAlignment(short mode) { SetFixedSize(mode); }
    short GetMode() const { return mode_; }
    void SetText(const CString& text) { SetTitle(text); }
    void SetTitle(const CString& title) override;
    void SetFont(const CFont& font, short inherited) override;
    void Select() { selected_ = 1; }
    void Deselect() { selected_ = 0; }
    short IsSelected() const { return selected_; }
    // Text width and height in units (pixels measured through the toolkit font).
    float GetTextWidth() const;
    float GetTextHeight() const;
    void Draw(const CRect& clip) override;

private:
    void Measure();
    short opaque_ = 1;
    short mode_ = 0;
    short selected_ = 0;
};

// Base of the drawn shapes.
class CShape : public CView {
    PWR_DECLARE_CLASS()
public:
    CShape(CSubview* enclosure, const CRect& frame) : CView(enclosure, frame) {}
    ~CShape() override = default;
};

class CLine : public CShape {
    PWR_DECLARE_CLASS()
public:
    CLine(CSubview* enclosure, const CPoint& start, const CPoint& end);
    void SetArrows(short atStart, short atEnd)
    {
        arrowStart_ = atStart;
        arrowEnd_ = atEnd;
    }
    void SetEndFlags(short atStart, short atEnd) { SetArrows(atStart, atEnd); }
    CPoint GetStart() const { return start_; }
    CPoint GetEnd() const { return end_; }
    short HasStartArrow() const { return arrowStart_; }
    short HasEndArrow() const { return arrowEnd_; }
    void Draw(const CRect& clip) override;

private:
    CPoint start_, end_;
    short arrowStart_ = 0;
    short arrowEnd_ = 0;
};

class CCircle : public CShape {
    PWR_DECLARE_CLASS()
public:
    CCircle(CSubview* enclosure, const CPoint& centre, float radius)
        : CShape(enclosure, CRect(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius))
    {
    }
    void Draw(const CRect& clip) override;
};

class CRectangle : public CSubview {
    PWR_DECLARE_CLASS()
public:
    static constexpr long kKeep = static_cast<long>(0xF0F0F0F0u);
    CRectangle(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}
    // Each value at least 1; kKeep keeps a value.
    void SetRounding(long rounded, long cornerWidth, long cornerHeight);
    long IsRounded() const { return rounded_; }
    long GetCornerWidth() const { return cornerWidth_; }
    long GetCornerHeight() const { return cornerHeight_; }
    void Draw(const CRect& clip) override;

private:
    long rounded_ = 0;
    long cornerWidth_ = 1;
    long cornerHeight_ = 1;
};

// A button that holds pictures or texts as subviews. It sends its press command on mouse-down, its
// click command on a release over it, its enter command when the pointer comes over it and its
// leave command whenever the pointer leaves it, pressed or not (the window's pointer reports); a
// switch on or off sends the enter or the leave command too. 20003 is none.
class CButton : public CSubview {
    PWR_DECLARE_CLASS()
public:
    CButton(CSubview* enclosure, const CRect& frame, short toggle = 0);
    void SetToggle(short toggle) { toggle_ = toggle; }
    short IsToggle() const { return toggle_; }
    short IsOn() const { return on_; }
    void SetCommands(long click, long press, long enter, long leave);
    void SizeToContents();
    void ArrangeContents() { SizeToContents(); }
    void FitToPictures() { SizeToContents(); }
    float GetBorder() const;
    // The kit button's face in view's frame: light grey within a black edge, raised, or sunk when down.
    static void DrawFace(CSubview* view, bool down);
    void Switch(short on);
    // The title; a text face shows it.
    void SetTitle(const CString& title) override;

    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    void DoKey(const KeyEvent& key) override;
    void DoNotify(long kind, long code, CObjectRWC* data) override;
    // The window's pointer reports (20012 entered, 20013 left) of the button or a view inside it.
    void DoCommand(long command, CObjectRWC* data) override;
    short AcceptsFocus() const override { return 1; }
    void Draw(const CRect& clip) override;
    // Draws the contents, then the key focus ring over them.
    void DoDraw(const CRect& clip) override;
    // The kit's buttons are clicked as a whole: their contents do not take the mouse.
    CView* FindMouseTarget(const CPoint&) override { return this; }

private:
    void Send(long command);
    // Redraws the face when its down look changed from wasDown.
    void RedrawIfChanged(bool wasDown);
    short toggle_ = 0;
    short on_ = 0;
    short pressed_ = 0;
    short over_ = 0;  // the pointer is over the button
    long press_ = 20003, enter_ = 20003, leave_ = 20003;
};

// A bar of fields laid out from left to right.
class CStatusBar : public CSubview {
    PWR_DECLARE_CLASS()
public:
    explicit CStatusBar(CSubview* enclosure) : CSubview(enclosure, CRect(0, 0, 1, 1)) {}
    CStatusBar(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}
    void SetAppearance(float s1, float s2, float s3, float s4, const CFont* font, COLOR back, COLOR light, COLOR dark);
    // Width 0: the view's own width; -1: the field takes what is left. Any other width grows by
    // twice the sum of the second and fourth spacings (pixels).
    void AddField(long id, CView* view, float width, short flag);
    void AddPane(long id, CView* view, float width, short flag) { AddField(id, view, width, flag); }
    void GetSpacing(float out[4]) const;
    void Layout();
    CView* GetField(long id) const;
    void Resize(const CRect& r) override;
    // The bar's colour under its fields, with a raised edge in its light and dark colours.
    void Draw(const CRect& clip) override;

private:
    struct Field {
        long id;
        CView* view;
        float width;
        short flag;
    };
    std::vector<Field> fields_;
    float spacing_[4] = {2, 2, 5, 3};
    COLOR back_ = 0x0AC0C0C0, light_ = 0x0BFFFFFF, dark_ = 0x09808080;
};

// A container with a virtual area larger than its frame and a scroll origin (0 or negative).
class CVirtualFrame : public CSubview {
    PWR_DECLARE_CLASS()
public:
    CVirtualFrame(CSubview* enclosure, const CRect& frame, float virtualWidth = 0, float virtualHeight = 0);
    // Sets the size, then re-applies the origin: it never leaves the visible area past the virtual one.
    void SetVirtualSize(float width, float height);
    float GetVirtualWidth() const { return vw_; }
    float GetVirtualHeight() const { return vh_; }
    // The part of the frame that shows the virtual area.
    virtual CRect GetVisibleArea() const { return GetFrame(); }
    // The origin kept within (visible size - virtual size) .. 0 on each axis.
    CPoint ClampedOrigin(const CPoint& origin) const;
    virtual void SetScrollOrigin(const CPoint& origin);
    CPoint GetScrollOrigin() const { return scroll_; }
    // Scrolls the contents so that the point of the virtual area is at the top-left.
    virtual void ScrollTo(const CPoint& p);
    virtual void UpdateScrollBars() {}
    CPoint GetSubviewOrigin() const override;

protected:
    // Records the origin; moving the contents is the caller's.
    void StoreScrollOrigin(const CPoint& origin) { scroll_ = origin; }

private:
    float vw_, vh_;
    CPoint scroll_;
};

// A handler of mouse events, chained to a next handler; attached handlers are asked first.
class CMouseHandler {
public:
    explicit CMouseHandler(CMouseHandler* next = nullptr) : next_(next) {}
    CMouseHandler(const CMouseHandler&) = delete;
    CMouseHandler& operator=(const CMouseHandler&) = delete;
    virtual ~CMouseHandler();

    void Attach(CMouseHandler* h);
    void Detach(CMouseHandler* h);
    CMouseHandler* GetNext() const { return next_; }
    void SetNext(CMouseHandler* n) { next_ = n; }
    const std::vector<CMouseHandler*>& GetAttached() const { return attached_; }

    // Whether the event was taken: the next handler first; when it does not take it, every attached
    // handler (all of them, whatever each answers), then this one when none of them took it.
    bool DispatchDown(const CPoint& p, short button, short shift, short control);
    bool DispatchUp(const CPoint& p, short button, short shift, short control);
    bool DispatchMove(const CPoint& p, short button, short shift, short control);
    bool DispatchDouble(const CPoint& p, short button, short shift, short control);

    virtual bool MouseDown(const CPoint&, short, short, short) { return false; }
    virtual bool MouseUp(const CPoint&, short, short, short) { return false; }
    virtual bool MouseMove(const CPoint&, short, short, short) { return false; }
    virtual bool MouseDouble(const CPoint&, short, short, short) { return false; }

private:
    template <class F>
    bool Dispatch(F f, bool (CMouseHandler::*onward)(const CPoint&, short, short, short), const CPoint& p, short b,
                  short s, short c);
    CMouseHandler* next_;
    CMouseHandler* owner_ = nullptr;
    std::vector<CMouseHandler*> attached_;
};

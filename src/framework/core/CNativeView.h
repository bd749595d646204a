#pragma once
// A view that owns one native toolkit control, kept in step with the view.

#include <vector>

#include "framework/core/CView.h"

class CNativeView : public CView {
    PWR_DECLARE_CLASS()
public:
    CNativeView(CSubview* enclosure, const CRect& frame, int controlType, long attributes,
                const CString& title = CGlobalClassLib::GetNullString());
    ~CNativeView() override;

    int GetControlType() const { return controlType_; }
    long GetAttributes() const { return attributes_; }
    // The control, made when the view's window has a toolkit window.
    WINDOW GetControl();
    // The view that owns a toolkit control, or null.
    static CNativeView* FromControl(WINDOW control);

    void Show() override;
    void Hide() override;
    void Enable() override;
    void Disable() override;
    void SetFrame(const CRect& r) override;
    // The control follows when an enclosure moves.
    void MoveOrigin(const CPoint& delta) override;
    void SetTitle(const CString& title) override;
    short AcceptsFocus() const override { return 1; }

    // The toolkit reported an action of the control (E_CONTROL).
    // A notification from the native control: its type, the control, and two data words.
    virtual void DoControl(long type, long control, long v1, long v2) { (void)type; (void)control; (void)v1; (void)v2; NativeAction(); }
    // Acts as if clicked.
    virtual void Press(long a, long b, long c, long d) { (void)a; (void)b; (void)c; (void)d; NativeAction(); }
    // What a click does: the view's command.
    virtual void NativeAction();

private:
    int controlType_;
    long attributes_;
};

class NButton : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NButton(CSubview* enclosure, const CRect& frame, const CString& title, long flags = 0)
        : CNativeView(enclosure, frame, 12, flags, title)
    {
    }
};

class NCheckBox : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NCheckBox(CSubview* enclosure, const CRect& frame, const CString& title, long flags = 0);
    bool IsChecked() const { return checked_; }
    void SetChecked(bool on);
    void SetCheckCommand(long c) { checkCommand_ = c; }
    void SetUncheckCommand(long c) { uncheckCommand_ = c; }
    void SetCheckedCommand(long c) { checkCommand_ = c; }
    void SetUncheckedCommand(long c) { uncheckCommand_ = c; }
    long GetCheckCommand() const { return checkCommand_; }
    long GetUncheckCommand() const { return uncheckCommand_; }
    void NativeAction() override;

private:
    bool checked_ = false;
    long checkCommand_ = 20003;
    long uncheckCommand_ = 20003;
};

class NGroupBox : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NGroupBox(CSubview* enclosure, const CRect& frame, const CString& title, long flags = 8192)
        : CNativeView(enclosure, frame, 22, flags, title)
    {
    }
    short AcceptsFocus() const override { return 0; }
};

class NEditControl : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NEditControl(CSubview* enclosure, const CRect& frame, const CString& title, long flags = 0)
        : CNativeView(enclosure, frame, 17, flags, title)
    {
    }
    void SelectText(int first, int last);
    int GetSelectionStart() const { return selFirst_; }
    int GetSelectionEnd() const { return selLast_; }

private:
    int selFirst_ = 0;
    int selLast_ = 0;
};

class NListEdit : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NListEdit(CSubview* enclosure, const CRect& frame, const CString& title, long flags = 0)
        : CNativeView(enclosure, frame, 21, flags, title)
    {
    }
    void SelectText(int first, int last);
};

class NText : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NText(CSubview* enclosure, const CRect& frame, const CString& title, long flags = 0)
        : CNativeView(enclosure, frame, 18, flags, title)
    {
    }
    short AcceptsFocus() const override { return 0; }
};

// A drop-down list.
class NListButton : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NListButton(CSubview* enclosure, const CRect& frame, const std::vector<CString>& items, long selection,
                long flags = 0);
    // Replaces or inserts items; position -1 is the end.
    void SetItems(const std::vector<CString>& items, long position = -1);
    void AddItems(const std::vector<CString>& items, long position = -1);
    void AddItem(long index, const CString& text);
    long GetSelectedIndex() const { return selection_; }
    void SelectIndex(long index);
    const std::vector<CString>& GetItems() const { return items_; }
    // A choice in the control: the selection follows it before the view's command goes out.
    void DoControl(long type, long control, long v1, long v2) override;

private:
    void Push();
    std::vector<CString> items_;
    long selection_ = -1;
};

// A native list (resource item type 19).
class NListBox : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NListBox(CSubview* enclosure, const CRect& frame, long flags = 0) : CNativeView(enclosure, frame, 19, flags) {}
};

class NIcon : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NIcon(CSubview* enclosure, const CRect& frame, long flags = 0) : CNativeView(enclosure, frame, 24, flags) {}
    short AcceptsFocus() const override { return 0; }
};

// A scroll bar: range, position, proportion, line and page steps in units.
class NScrollBar : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    // Orientation 1 horizontal, 0 vertical.
    NScrollBar(CSubview* enclosure, const CRect& frame, short orientation, long flags = 0);
    void SetRange(long min, long max);
    void GetRange(long* min, long* max) const;
    void SetPosition(long pos);
    long GetPosition() const { return pos_; }
    void SetProportion(long p);
    long GetProportion() const { return proportion_; }
    void SetSteps(float line, float page)
    {
        line_ = line;
        page_ = page;
    }
    float GetLineStep() const { return line_; }
    float GetPageStep() const { return page_; }
    short GetOrientation() const { return orientation_; }
    short AcceptsFocus() const override { return 0; }

protected:
    // The toolkit object and its kind: the control itself, or a window with its own bar.
    virtual WINDOW BarWindow() { return GetOwnXVTWindow(); }
    virtual SCROLL_TYPE BarType() const { return HVSCROLL; }

private:
    short orientation_;
    long min_ = 0, max_ = 100, pos_ = 0, proportion_ = 1;
    float line_ = 1, page_ = 10;
};

// Stands for a window's own scroll bar.
class NWinScrollBar : public NScrollBar {
    PWR_DECLARE_CLASS()
public:
    NWinScrollBar(CSubview* window, short orientation);

protected:
    WINDOW BarWindow() override;
    SCROLL_TYPE BarType() const override;

private:
    CSubview* window_;
};

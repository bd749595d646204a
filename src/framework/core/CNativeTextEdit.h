#pragma once
// A view that owns one toolkit text edit placed over its frame: text as paragraphs, value
// notifications to and from its controller, keys through the window's navigator.

#include "framework/core/CView.h"
#include "power/CFont.h"
#include "power/CValidator.h"

struct KeyEvent;

class CNativeTextEdit : public CView {
    PWR_DECLARE_CLASS()
public:
    CNativeTextEdit(CSubview* enclosure, const CRect& frame, unsigned short attributes, float margin, long limit);
    // An empty frame and no toolkit object yet; SetUp or a frame comes later.
    explicit CNativeTextEdit(CSubview* enclosure);
    // Copies the settings into a toolkit object of its own.
    CNativeTextEdit(const CNativeTextEdit& other);
    CNativeTextEdit& operator=(const CNativeTextEdit& other);
    ~CNativeTextEdit() override;

    void SetUp(unsigned short attributes, float margin, long limit, const CString& text, short selectOnFocus,
               short show, long glue);

    virtual void SetText(const CString& text);
    virtual short AppendText(const CString& text);
    virtual CString GetText() const;
    virtual long GetCharCount() const;
    virtual void SelectAll();
    virtual CString GetSelectedText() const;
    virtual long GetSelectionLength() const;
    virtual short Clear();
    virtual short IsEmpty() const;
    virtual unsigned short SetAttribute(unsigned short bits, short on);
    virtual unsigned short GetAttributes() const { return attributes_; }
    virtual void SetLimit(long characters);
    virtual long GetLimit() const { return limit_; }
    virtual void SetMargin(float units);
    virtual float GetMargin() const { return margin_; }
    virtual void Reset();
    virtual void Suspend();
    virtual void Resume(short force);
    // The toolkit's control event: v1 = TXN_* (focus in, focus out, changed).
    virtual void DoControl(long type, long control, long v1, long v2);
    virtual void SetFocusCommands(long gained, long lost);
    virtual void SetChangeCommand(long command) { changeCommand_ = command; }
    // The character to type for a key, 0 for none.
    virtual unsigned TranslateKey(const KeyEvent& key);
    // With a formatter: the formatted text, the selection kept.
    virtual void Reformat();
    virtual void Reposition();

    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void UnitsChanged() override { Reposition(); }
    void Show() override;
    void Hide() override;
    void Deactivate() override;
    void Activate() override;
    void Disable() override;
    void Enable() override;
    void Draw(const CRect& clip) override;
    void DoKey(const KeyEvent& key) override;
    void SetFrame(const CRect& r) override;
    void SetFont(const CFont& font, short inherited) override;
    short AcceptsFocus() const override { return 1; }
    void MoveOrigin(const CPoint& delta) override;
    void SetEnvironment(const CEnvironment& env, short inherited) override;
    void SetGlue(long kind) override;
    WINDOW GetFocusObject() const override { return tx_; }

    TXEDIT GetTextEdit() const { return tx_; }
    void SetValidator(const CValidator& v) { validator_ = v; }
    const CValidator& GetValidator() const { return validator_; }
    long GetFocusLostCommand() const { return lostCommand_; }
    // Makes this edit the window's key focus (a click into it does).
    void TakeKeyFocus();
    // The key being handled types nothing here: its window used it for itself.
    void RefuseKey() { keyRefused_ = true; }
    long GetFocusGainedCommand() const { return gainedCommand_; }
    short GetSelectOnFocus() const { return selectOnFocus_; }
    void SetSelectOnFocus(short on) { selectOnFocus_ = on; }
    // Cuts a text so that appending it keeps the edit within its limit.
    CString TrimToLimit(const CString& text) const;

    // The toolkit's event handler of the text edit.
    static long HandleEvent(WINDOW win, EVENT* ev);

protected:
    // Gives the character to the toolkit and tells the controller when the text changed.
    void ProcessCharacter(unsigned code, const KeyEvent& key);
    void CreateNativeControl();
    void ApplyColours();
    // The control's rectangle in its parent, normalised for a control of the type.
    RCT ControlRect(int controlType) const;
    void CopyEditSettings(const CNativeTextEdit& other);
    void DestroyNativeControl();
    void SendCommand(long command);

private:
    CValidator validator_;
    TXEDIT tx_ = NULL_TXEDIT;
    long limit_ = 0;
    float margin_ = 0;
    unsigned short attributes_ = 0;
    CFont font_;
    long suspendCount_ = 0;
    long gainedCommand_ = 20003;
    long lostCommand_ = 20003;
    long changeCommand_ = 20003;
    short selectOnFocus_ = 0;
    bool keyRefused_ = false;  // the last key reached DoKey and typed nothing
};

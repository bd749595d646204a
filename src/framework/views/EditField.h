#pragma once
// One-line entry fields: the command on leaving or Enter, typed characters filtered, an invalid
// change undone; numeric fields read and write their value through the global locale.

#include "framework/core/CNativeTextEdit.h"

class EditField : public CNativeTextEdit {
public:
    EditField(CSubview* enclosure, const CRect& frame, short selectOnFocus);
    ~EditField() override = default;

    // The character to type, 0 to refuse it; virtualKey tells a key (keypad, arrows) from a character.
    virtual unsigned FilterChar(unsigned code, short virtualKey) { (void)virtualKey; return code; }
    virtual short IsValidText(const CString& text) { (void)text; return 1; }

    void DoKey(const KeyEvent& key) override;
    void SetCommand(long command) override;
    unsigned short SetAttribute(unsigned short bits, short on) override;
    unsigned TranslateKey(const KeyEvent& key) override;
    void Reformat() override;

    // The text; an invalid one is replaced by "0" first.
    CString GetValueText();
    const CString& GetPreviousText() const { return previous_; }

    static long HandleEvent(WINDOW win, EVENT* ev);

protected:
    EditField(CSubview* enclosure, const CRect& frame, short selectOnFocus, unsigned short extraAttributes,
              float margin, long limit);

private:
    void Init(short selectOnFocus, unsigned short attributes, float margin, long limit);
    CString previous_;
};

class NumericField : public EditField {
public:
    ~NumericField() override = default;
    void Deactivate() override { CNativeTextEdit::Deactivate(); }
    void DoKey(const KeyEvent& key) override;
    unsigned short SetAttribute(unsigned short bits, short on) override;
    virtual void SetValue(float value) = 0;
    virtual float GetValue() = 0;

protected:
    NumericField(CSubview* enclosure, const CRect& frame, float margin = 1000.0f, long limit = 1000);
    // Replaces the text keeping the selection while the field is active.
    void ShowText(const CString& text);
};

class NumberEditField : public NumericField {
public:
    NumberEditField(CSubview* enclosure, const CRect& frame) : NumericField(enclosure, frame) {}
    unsigned FilterChar(unsigned code, short virtualKey) override;
    short IsValidText(const CString& text) override;
    void SetValue(float value) override;
    float GetValue() override;

protected:
    NumberEditField(CSubview* enclosure, const CRect& frame, float margin, long limit)
        : NumericField(enclosure, frame, margin, limit)
    {
    }
};

// Whole numbers from 0 to 100, at most 3 characters.
class PercentIntegerField : public NumberEditField {
public:
    PercentIntegerField(CSubview* enclosure, const CRect& frame) : NumberEditField(enclosure, frame, 3.0f, 3) {}
    short IsValidText(const CString& text) override;
};

class RealField : public NumericField {
public:
    RealField(CSubview* enclosure, const CRect& frame) : NumericField(enclosure, frame) {}
    unsigned FilterChar(unsigned code, short virtualKey) override;
    short IsValidText(const CString& text) override;
    void SetValue(float value) override;
    float GetValue() override;
};

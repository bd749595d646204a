/*
 * Declares the group and the button type it fills itself with. The group stores the selection as a
 * button id rather than a pointer, and each button holds a pointer back to its group. Buttons are
 * meant to be made through AddButton, which sizes them and returns the id that the selection and
 * removal methods take.
 */
#pragma once
// A container of native radio buttons that keeps exactly one of them checked.

#include "framework/core/CSubview.h"
#include "framework/core/CNativeView.h"

class NRadioButton;

class CRadioGroup : public CSubview {
    PWR_DECLARE_CLASS()
public:
    CRadioGroup(CSubview* enclosure, const CPoint& position, long optionWord);
    ~CRadioGroup() override = default;

    void Initialize(long optionWord, short show, long glue);

    virtual void SelectByTitle(const CString& title);
    virtual void SelectById(long id);
    virtual void Arrange(long margin);
    virtual long GetSelectedId() const { return selectedId_; }
    virtual long GetMargin() const { return margin_; }
    virtual long AddButton(const CPoint& position, const CString& title, long command, long attributes, long glue);
    virtual void AddButtons(long firstStringId, long count, long firstCommand, long attributes, long select,
                            float spacing, short vertical);
    virtual void RemoveButton(long id);
    virtual long GetButtonIdAt(const CPoint& p);

    void DoNotify(long kind, long code, CObjectRWC* data) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void Draw(const CRect& clip) override;

    long GetOptionWord() const { return optionWord_; }
    NRadioButton* ButtonAt(std::size_t i) const;

private:
    // Defined in the source file, so it can only be instantiated there.
    template <class Match>
    void Select(Match match);

    // -1 while nothing is selected, and again after the selected button is removed.
    long selectedId_ = -1;
    // Smallest left and top distance for new buttons, in the group's units; Arrange replaces it.
    long margin_ = 2;
    // Any nonzero value makes Draw outline the group.
    long optionWord_ = 0;
};

// A native radio button (toolkit control type 13) inside its group.
class NRadioButton : public CNativeView {
    PWR_DECLARE_CLASS()
public:
    NRadioButton(CSubview* enclosure, const CRect& frame, CRadioGroup* group, long attributes, const CString& title);
    ~NRadioButton() override = default;

    short AcceptsFocus() const override { return 1; }
    void NativeAction() override;
    CRadioGroup* GetGroup() const { return group_; }

private:
    // A plain back pointer; the button does not delete the group.
    CRadioGroup* group_;
};

#pragma once
// The Text window (layout 1268): the user types or edits a text and chooses its face, size, bold,
// italic, underline and alignment. OK writes them into the text block it was opened on, keeps them
// as the application's text settings and tells the owner; Cancel only tells the owner.

#include <string>
#include <vector>

#include "engine/geometry/FontDescription.h"
#include "layouts/app/LayoutBindings.h"
#include "power/CFont.h"
#include "ui/ExclusiveGroups.h"
#include "ui/ModalDialog.h"
#include "ui/ToggleView.h"

class CButton;
class CNativeTextEdit;
class NListButton;

// An alignment button of the Text window: a picture button, drawn pressed while it is on. The
// window's three alignment buttons form one exclusive group, walked with the arrow keys; a button
// that turns on sends its command.
class TextOptionButton : public ToggleView {
public:
    TextOptionButton(CSubview* enclosure, const CRect& frame) : ToggleView(enclosure, frame) {}

    ExclusiveGroup* CreateGroup() override { return new TTextOptionGroup; }
    void DrawOn(const CRect& clip) override { DrawFace(clip, true); }
    void DrawOff(const CRect& clip) override { DrawFace(clip, false); }
    void StateChanged() override;
    // Takes the face (made inside the button), half a border in from the corner; a fitted button
    // is then the face's size plus one border.
    void SetFace(CView* face, bool fitted);

private:
    void DrawFace(const CRect& clip, bool on);
};

class TextWindowOwner {
public:
    virtual ~TextWindowOwner() = default;
    // After the window closed with OK (the target holds the text) or Cancel.
    virtual void TextWindowAccepted() = 0;
    virtual void TextWindowCancelled() = 0;
};

class TextToolWin : public TModalDialog {
public:
    enum : long {
        kLayoutId = 1268,
        kFaceList = 5593,
        kSizeList = 5594,
        kOk = 5595,
        kCancel = 5596,
        kBold = 5597,
        kItalic = 5598,
        kUnderline = 5599,
        kAlignLeft = 5600,
        kAlignCentre = 5601,
        kAlignRight = 5602,
    };
    static constexpr long kTextLimit = 4095;

    TextToolWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                    long menuBarId);
    ~TextToolWin() override;

    // Opens on a text block (the application's settings when null); the controls start from the
    // application's settings when asked, else from the block. Shows the window (not modally).
    short Init(TextWindowOwner* owner, FontDescription* description, bool useApplicationFont);
    void DoCommand(long command, CObjectRWC* data) override;
    short DoOk(short close) override;
    short DoCancel(short close) override;
    // Tab types nothing, Shift+Enter accepts, Enter goes to the field (a new line).
    void DispatchKey(const KeyEvent& key) override;
    // Forgets the owner (it is going away); the window then closes without telling anyone.
    void DetachOwner() { owner_ = nullptr; }

    CNativeTextEdit* GetField() const;
    NListButton* GetFaceList() const;
    NListButton* GetSizeList() const;
    // The bold, italic and underline buttons.
    CButton* GetButton(long command) const;
    // The left, centre and right alignment buttons.
    TextOptionButton* GetAlignButton(long command) const;
    // The OK (5595) and Cancel (5596) push buttons.
    CObjectRWC* GetPushButton(long command) const { return command == kOk ? binder_.view1282 : binder_.view1283; }
    // The field's text as the field shows it: one entry per display line (a wrapped paragraph
    // gives several); none for an empty field.
    std::vector<std::string> DisplayLines() const;
    int32_t GetAlignment() const;

private:
    void SelectListItem(NListButton* list, const std::string& text);
    std::string SelectedText(NListButton* list) const;
    // The field shows its text in the sample font; its selection and the key focus are kept.
    void UpdateSample();
    void SetSampleStyleBit(unsigned long bit, bool on);
    void FocusField();
    // The face and size chosen in the lists; where a list has no choice (a face or size that is
    // not offered), the one the window opened with.
    std::string ChosenFace() const;
    int ChosenSize() const;

    TextToolWindowData binder_;
    TextWindowOwner* owner_ = nullptr;
    FontDescription* target_ = nullptr;
    CFont sample_;
    std::string shownFace_;
    int shownSize_ = 0;
};

// Opens the Text window, a window of the application's task document (not of the project it
// edits: a Save As of the project leaves its caption alone); null when it could not be made.
TextToolWin* OpenTextToolWindow(TextWindowOwner* owner, FontDescription* description, bool useApplicationFont);
// The layout class of window 1268.
void RegisterTextToolWindowClass();
// The layout class of the window's alignment buttons.
void RegisterTextOptionButtonClass();

#pragma once
// The print preview window: the project's sheets as they will print, three sizing choices that
// depend on whether the canvas fits the printable area, Page Setup, printer margins, Print and Close.

#include <cstdint>
#include <memory>

#include "framework/core/CSubview.h"
#include "graphics/workarea/PrvwPageArea.h"
#include "layouts/app/LayoutBindings.h"
#include "print/ProjectPreview.h"
#include "ui/ItemContainerView.h"
#include "ui/ModalDialog.h"

class CNativeTextEdit;
class PaletteImageButton;
class PrvwSideBar;
class TVarnekDoc;

// The top bar at the right: Page Setup, Close and Print.
class PrvwTopBar : public CSubview {
public:
    PrvwTopBar(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}
    ~PrvwTopBar() override = default;
    void Draw(const CRect& clip) override;
};

// The container of the layout bar's sizing buttons.
class PrvwSizingButtons : public ItemContainerView {
public:
    using ItemContainerView::ItemContainerView;
    ~PrvwSizingButtons() override = default;
};

// The layout bar: the three sizing choices with their explanation.
class PrvwLayout : public CSubview {
public:
    enum : long { kFirst = 10501, kSecond = 10502, kThird = 10503 };

    PrvwLayout(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}
    ~PrvwLayout() override;
    void Draw(const CRect& clip) override;

    // The window hands its views 1524-1527 to the layout's own record; it is never bound.
    void SetController(ItemContainerView* controller);
    void SetAlternatives(CView* within, CView* larger);
    void SetTextView(CNativeTextEdit* text);

    // New buttons for the case, the one of the mode selected; a mode the canvas does not offer
    // counts as fitted.
    void Layout(bool larger, const PageCanvas* canvas, int16_t mode);
    // The sizing mode of a button's command; 0 for any other command.
    int16_t ModeForCommand(long command) const;
    int16_t SelectedMode() const;

    bool IsLarger() const { return larger_flag_; }
    PaletteImageButton* Button(int i) const { return buttons_[i]; }

private:
    void DeleteButtons();
    ItemContainerView* Controller() const;

    PaletteImageButton* buttons_[3] = {};
    bool larger_flag_ = false;
    PrvwLayoutData views_;
};

class TVarnekPrvwWin : public TToolDialog {
public:
    enum : long {
        kLayoutId = 1519,
        kPageSetup = 10504,
        kClose = 10505,
        kPrint = 10506,
        kMargins = 10507,
    };

    TVarnekPrvwWin(TVarnekDoc* document, const CRect& frame, const CString& title, long attributes,
                     long windowType, long menuBarId);
    ~TVarnekPrvwWin() override;

    // Lays the choices out for the canvas, fills the page view and shows the window; true.
    bool SetUp();

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    short RequestClose() override;
    short DoOk(short close) override;

    PrvwLayout* GetOptionGroup() const { return group_; }
    PrvwPageArea* GetPageView() const { return page_; }
    PrvwSideBar* GetToolPanel() const { return tools_; }
    bool IsBusy() const { return busy_; }
    ProjectPreview* GetPreview() { return preview_.get(); }


private:
    void ChooseMode(long command);
    void PageSetup();
    void MarginSetup();
    // After the print or page dialog, which belongs to the main window: the keys come back here.
    void TakeKeysBack();
    void Rebuild();

    TVarnekDoc* doc_;
    VarnekPrvwWinData binder_;
    std::unique_ptr<ProjectPreview> preview_;
    PrvwLayout* group_ = nullptr;
    PrvwPageArea* page_ = nullptr;
    PrvwSideBar* tools_ = nullptr;
    bool larger_ = false;
    bool busy_ = false;
};

// The window for a project; null when the project has no print layout or the window cannot be made.
TVarnekPrvwWin* OpenPrintPreview(TVarnekDoc* doc);

// Registers the print windows' layout classes with the view factory.
void RegisterPrintLayoutClasses();

#pragma once
// The save-as option windows: the output resolution and the format's options of an export image
// object, with the estimated file size. Every choice goes straight into the object; Cancel marks
// the object as cancelled.
#include <cstdint>

#include "framework/core/CWindow.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"

class CRadioGroup;
class CText;
class TImageObject;
class TGifFormat;
class TLeadImageObject;
class TFlashPixImageObject;
class TResolutionChooser;

class SaveAsWindow : public TModalDialog {
public:
    enum : long {
        kResolutionChanged = 3,
        kOk = 11501,
        kCancel = 11502,
        kHighQuality = 11504,
        kStandard = 11506,
        kInterlaced = 11507,
        kNoCompression = 11508,
        kGoodQuality = 11509,
        kLowQuality = 11510,
    };

    SaveAsWindow(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                 long menuBarId);
    ~SaveAsWindow() override;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void UpdateMenus(CMenuBar* bar) override { (void)bar; }
    short DoOk(short close) override;
    short DoCancel(short close) override;

    // The window's navigator with the resolution chooser's choices and field at the chooser's
    // place among the window's controls.
    CNAV* CreateKeyHandler() override;

    // Runs the window modally; 1 when closed by OK, 0 when cancelled.
    short RunModal();
    virtual void ShowEstimatedSize();

    TImageObject* GetImage() const { return image_; }
    TResolutionChooser* GetChooser() const { return chooser_; }
    CText* GetSizeText() const { return size_; }
    float WidthInches() const { return widthInches_; }
    float HeightInches() const { return heightInches_; }

protected:
    // The common part of binding: size in inches, the chooser set to the object's resolution.
    void BindImage(TImageObject* image, CObjectRWC* chooser, CObjectRWC* sizeText);
    // The chooser's resolution into the image: its pixel size for the same inches.
    void ApplyResolution();
    // Hides a group (the chooser is destroyed) and shortens the window by the distance from its
    // top to the top of the next part below it; the parts below move up.
    void RemovePart(CView* part);
    // Moves a part of the window to the frame, with what it holds.
    static void MoveWithParts(CView* view, const CRect& frame);
    void SelectButton(CObjectRWC* group, long buttonId);
    // The window at the desktop's placement after its size changed.
    void Replace();

    TImageObject* image_ = nullptr;
    TResolutionChooser* chooser_ = nullptr;
    CText* size_ = nullptr;
    float widthInches_ = 0;
    float heightInches_ = 0;

private:
    short* result_ = nullptr;
    short closedByOk_ = 0;
};

class TSimpleSaveAsWin : public SaveAsWindow {
public:
    enum : long { kLayoutId = 1591 };
    using SaveAsWindow::SaveAsWindow;
    void Bind(TImageObject* image);

private:
    SimpleSaveAsWindowData binder_;
};

class TSaveAsGifWin : public SaveAsWindow {
public:
    enum : long { kLayoutId = 1599 };
    using SaveAsWindow::SaveAsWindow;
    void Bind(TGifFormat* image, short showResolution);
    void DoCommand(long command, CObjectRWC* data) override;

private:
    SaveAsGifWindowData binder_;
    TGifFormat* gif_ = nullptr;
};

// Registered and laid out; no export opens it (JPEG goes through TSaveAsLeadWin).
class TSaveAsJpegWin : public SaveAsWindow {
public:
    enum : long { kLayoutId = 1627 };
    using SaveAsWindow::SaveAsWindow;
    void Bind(TImageObject* image);

private:
    SaveAsJpegWindowData binder_;
};

class TSaveAsNiftyWin : public SaveAsWindow {
public:
    enum : long { kLayoutId = 1746 };
    using SaveAsWindow::SaveAsWindow;
    void Bind(TFlashPixImageObject* image, short showResolution);
    void DoCommand(long command, CObjectRWC* data) override;

private:
    SaveAsNiftyWindowData binder_;
    TFlashPixImageObject* fpx_ = nullptr;
};

class TSaveAsLeadWin : public SaveAsWindow {
public:
    enum : long {
        kLayoutId = 2394,
        kLeadHigh = 11754,
        kLeadGood = 11753,
        kLeadLow = 11511,
        kNoProgressive = 11513,
        kProgressive = 11514,
        kNoStamp = 11515,
        kStamp = 11516,
    };
    using SaveAsWindow::SaveAsWindow;
    // kind: bit 0 format options, bit 1 resolution. The object may be null.
    void Bind(TLeadImageObject* image, int32_t kind);
    void DoCommand(long command, CObjectRWC* data) override;

    // The quality factors of a format number (high, good, low); false for formats without them.
    static bool QualityValues(int32_t format, int32_t values[3]);

private:
    SaveAsLeadWindowData binder_;
    TLeadImageObject* lead_ = nullptr;
};

// Made by the view factory under the task window, bound and run modally. Each answers 1 for OK,
// 0 for Cancel, -1 when the window could not be made.
short RunSimpleSaveAs(TImageObject* image);
short RunSaveAsGif(TGifFormat* image, short showResolution);
short RunSaveAsNifty(TFlashPixImageObject* image, short showResolution);
short RunSaveAsLead(TLeadImageObject* image, int32_t kind);

// Registers the five windows with the layout tables.
void RegisterSaveAsWindows();

// The nearest integer, halves away from zero, saturated to 32 bits.
int32_t NearestInt(double value);

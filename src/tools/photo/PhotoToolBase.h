#pragma once
// What the photo-tool dialogs share: a tool document on the undo history that hands its result
// to the document that opened it (its client), and a modal tool window with the before and after
// previews and copies of the photo's colour state.

#include <cstdint>
#include <memory>

#include "framework/views/TUndoDoc.h"
#include "engine/images/PickedColorSet.h"
#include "graphics/objects/GraphicObject.h"
#include "imagekit/core/CombinMatrix.h"
#include "tools/photo/ToolPreviewView.h"
#include "ui/ModalDialog.h"

class CDataMembers;
class NumericField;
class GreyArrowSlider;
class PHierarchicalImage;
class TPhotoToolWin;

class TPhotoToolDoc : public TUndoDoc {
public:
    struct Commands {
        long ok, cancel, reset;
    };
    // description: the layout of the document and its window.
    TPhotoToolDoc(CApplication* application, long id, long description, Commands commands, CDocument* client);
    ~TPhotoToolDoc() override = default;

    short BuildWindow() override;
    // Reset and Cancel go to the client with the document as data; OK first reads the values back
    // from the window.
    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void UpdateMenus(CMenuBar* bar) override;
    // Never written to a file.
    short DoSave() override { return 0; }
    short DoSaveAs() override { return 0; }

    // The tool window, or null while it does not exist.
    TPhotoToolWin* GetToolWindow() const;
    CDocument* GetClient() const { return client_; }
    void SetClient(CDocument* client) { client_ = client; }
    // The placed photo the tool works on: the previews show it with its layers.
    void SetPhoto(const GraphicObjectRef& photo) { photo_ = photo; }
    const GraphicObjectRef& GetPhoto() const { return photo_; }
    const Commands& GetCommands() const { return commands_; }

protected:
    // Takes the window's values as the document's (on OK).
    virtual void ReadBack() {}
    virtual CDataMembers* Binder() = 0;

private:
    long description_;
    Commands commands_;
    CDocument* client_;
    GraphicObjectRef photo_;
};

// A tool document of one amount that its window Win shows (Win::SetAmount, SetUp, GetAmount);
// Binding is the document's layout binding.
template <class Win, class Binding>
class TAmountToolDoc : public TPhotoToolDoc {
public:
    TAmountToolDoc(CApplication* application, long id, long description, Commands commands, float amount,
                   CDocument* client)
        : TPhotoToolDoc(application, id, description, commands, client)
    {
        SetValue(amount, client);
    }

    void SetValue(float amount, CDocument* client)
    {
        amount_ = amount;
        if (Win* w = GetWindow())
            w->SetAmount(amount, 1);
        SetClient(client);
    }
    void GetValues(float* amount) const
    {
        if (amount)
            *amount = amount_;
    }
    void Show(PHierarchicalImage* image, const PickedColorSet& tables, const CombinMatrix& matrix, uint8_t flag)
    {
        BuildWindow();
        if (Win* w = GetWindow())
            w->SetUp(image, amount_, tables, matrix, flag);
    }
    Win* GetWindow() const { return dynamic_cast<Win*>(GetToolWindow()); }

protected:
    void ReadBack() override
    {
        if (Win* w = GetWindow())
            amount_ = w->GetAmount();
    }
    CDataMembers* Binder() override { return &binder_; }

    Binding binder_;
    float amount_ = 0;
};

class TPhotoToolWin : public TToolDialog {
public:
    TPhotoToolWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                  long menuBarId, long okCommand, long cancelCommand);
    ~TPhotoToolWin() override;

    void DoCommand(long command, CObjectRWC* data) override;
    // OK and Cancel mark the window closing without closing it, then send their command on to the
    // document; the client closes the tool.
    short DoOk(short close) override;
    short DoCancel(short close) override;
    // The program's Undo and Redo keys (Ctrl+Z, Alt+Backspace, Ctrl+Y) walk the tool's own history:
    // the tool window has no menu bar to carry them.
    void DispatchKey(const KeyEvent& key) override;

    ToolPreviewView* GetPreviewPair() const { return pair_; }
    const PickedColorSet& GetTables() const { return tables_; }
    const CombinMatrix& GetMatrix() const { return matrix_; }
    ZoomSource* GetSource() const { return source_.get(); }

protected:
    // Keeps the image (as a preview source: with the layers of the document's photo when it has
    // one) and copies of the photo's colour state.
    void KeepPhoto(PHierarchicalImage* image, const PickedColorSet& tables, const CombinMatrix& matrix, uint8_t flag);
    // Both previews: the photo unchanged on the left, the given state on the right.
    void SetUpPreviews(const PickedColorSet& tables, const CombinMatrix& matrix);
    // The right preview redrawn with another colour state.
    void ShowResult(const PickedColorSet& tables, const CombinMatrix& matrix);
    // Every item of the window's menu bar disabled, then the document's menu state; then the
    // keyboard focus goes to the first control.
    void PrepareMenuBar();
    // The slider and its field as the layout built them.
    static GreyArrowSlider* Slider(CObjectRWC* view);
    static NumericField* Field(CObjectRWC* view);

    ToolPreviewView* pair_ = nullptr;
    PickedColorSet tables_;
    CombinMatrix matrix_;
    std::unique_ptr<ZoomSource> source_;
    uint8_t flag_ = 0;

private:
    void DisableAndUpdateMenus(CMenuBar* bar);
    long ok_;
    long cancel_;
};

// Registers the photo-tool windows and their views with the layout tables.
void RegisterPhotoToolLayoutClasses();

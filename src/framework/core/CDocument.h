#pragma once
// Base of every document: its windows, the modified flag, the File commands and the close prompt.

#include "framework/core/CBoss.h"
#include "power/CEnvironment.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt_defs.h"

class CApplication;
class CMenuBar;
class CWindow;
struct KeyEvent;
struct PRINT_RCD;

class CDocument : public CBoss {
    PWR_DECLARE_CLASS()
public:
    CDocument(CApplication* application, long id);
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    ~CDocument() override;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void DoSetFont(const CFont& font) override;
    void DoTimer(long timerId) override;
    void DoUser(long userId, void* data) override;
    RWOrdered* GetSubObjects() const override { return windows_; }

    virtual short UsesInheritedEnvironment() const { return environment_ == nullptr; }
    virtual const CEnvironment* GetEnvironment() const;
    virtual void SetEnvironment(const CEnvironment* env, short inherited);
    virtual void DoSetEnvironment(const CEnvironment* env, short inherited);
    virtual PRINT_RCD* GetPrintRecord();
    // Each document class makes its windows here; true when it did.
    virtual short BuildWindow() = 0;
    virtual void CloseAllWindows();
    virtual CWindow* FindWindow(long id) const;
    virtual short DoClose();
    virtual short DoPageSetup();
    virtual short DoPrint();
    virtual short DoOpen();
    virtual short DoSave();
    virtual short DoSaveAs();
    virtual short DoNew();
    virtual void UpdateMenus(CMenuBar* bar);
    virtual short CanCloseWindow(CWindow* window);
    virtual void RemoveWindow(CWindow* window);
    virtual void AddWindow(CWindow* window);
    // Keys that no view of a window took.
    virtual void DoKey(const KeyEvent& key) { (void)key; }

    void SetModified(short modified);
    short IsModified() const { return modified_; }
    RWOrdered* GetWindows() const { return windows_; }
    long HasWindows() const { return static_cast<long>(windows_->entries()); }
    CApplication* GetApplication() const { return application_; }
    const FILE_SPEC* GetFileSpec() const { return fileSpec_; }

protected:
    // 0 save, 1 discard, 2 cancel.
    static int AskClosePrompt();
    // The question closing a changed document asks: the framework's prompt unless a document has its own.
    virtual int AskToSaveChanges() { return AskClosePrompt(); }
    void MakeFileSpec();

private:
    RWOrdered* windows_ = nullptr;
    FILE_SPEC* fileSpec_ = nullptr;
    CEnvironment* environment_ = nullptr;
    CApplication* application_ = nullptr;
    short modified_ = 0;
};

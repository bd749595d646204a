#pragma once
// The framework's application: registry, switchboard, factories, documents, environment, File commands.

#include "foundation/Str255.h"
#include "framework/core/CBoss.h"
#include "power/CEnvironment.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt_defs.h"

class CDocument;
class CFactoryMgr;
class CMenuBar;
class CSwitchBoard;
class CWindow;
struct StandardFactories;
struct PRINT_RCD;

class CApplication : public CBoss {
    PWR_DECLARE_CLASS()
public:
    CApplication();
    CApplication(const CApplication&);
    CApplication& operator=(const CApplication&) = delete;
    ~CApplication() override;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void DoSetFont(const CFont& font) override;
    void DoTimer(long) override {}
    void DoUser(long, void*) override {}
    RWOrdered* GetSubObjects() const override { return documents_; }

    // Starts the toolkit application; returns when it has ended.
    virtual void Go(int argc, char** argv, short menuBarId, short aboutBoxId, const char* baseName,
                    const char* appName, const char* taskTitle);
    virtual void StartUp();
    virtual void ShutDown();
    virtual void DoAbout();
    virtual short DoCloseAll();
    virtual short DoOpen() { return 1; }
    virtual short DoNew() { return 1; }
    virtual short DoPageSetup();
    virtual short DoPrint();
    // True only when every modified document saved.
    virtual short DoSaveAll();
    virtual short DoSaveAs() { return 1; }
    virtual void SetUpMenus(CMenuBar* bar) { (void)bar; }
    virtual void UpdateMenus(CMenuBar* bar) { (void)bar; }
    virtual CDocument* FindDocument(long id) const;
    virtual void DeleteAllDocuments();
    virtual long CountDocuments() const { return documents_ ? static_cast<long>(documents_->entries()) : 0; }
    virtual RWOrdered* GetDocuments() const { return documents_; }
    virtual const CEnvironment* GetEnvironment() const { return environment_; }
    virtual void DoSetEnvironment(const CEnvironment* env);
    virtual void SetEnvironment(const CEnvironment* env);
    virtual PRINT_RCD* GetPrintRecord();
    virtual void AddDocument(CDocument* document);
    virtual void RemoveDocument(CDocument* document);
    virtual void RegisterPersistentCreators();
    virtual void InstallFactories(CFactoryMgr* mgr);
    // Carries out the command messages queued for the application; the program's application fills it.
    virtual short ProcessQueuedMessages() { return 0; }

    static short IsRunning();
    static void SetRunning(short running);
    // The class library's task-window event handler: start-up on the first event, shut-down on destroy.
    static long TaskEventHandler(WINDOW win, EVENT* ev);
    // Starts the toolkit application with the task window's event handler; returns when it has ended.
    static void RunToolkit(int argc, char** argv, short menuBarId, short aboutBoxId, const char* baseName,
                           const char* appName, const char* taskTitle, EVENT_HANDLER taskHandler);
    // The window object bound to the toolkit's task window, or null.
    static CWindow* GetTaskWindowObject();

private:
    RWOrdered* documents_ = nullptr;
    CEnvironment* environment_ = nullptr;
    CSwitchBoard* switchboard_ = nullptr;
    PRINT_RCD* printRecord_ = nullptr;
    StandardFactories* factories_ = nullptr;
};

// The string-table text of an id as a short string; empty when the id has none.
Str255 LoadResStr255(long id);

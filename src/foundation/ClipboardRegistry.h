#pragma once
// The application's registry of keyed holders for copied project objects. It knows the application
// and its clipboard service, so that the clipboard can be made to outlive the program's data.

#include "foundation/KeyedHolder.h"

class CApplication;

// The application's clipboard service as the registry reaches it.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Makes what the program put on the clipboard outlive the program's data; frees the block it
    // keeps for the clipboard.
    virtual void Flush() {}
};

class ClipboardRegistry : public HolderRegistry {
public:
    // The registry the program's copy and paste commands use while it exists.
    ClipboardRegistry(CApplication* application, ClipboardService* clipboard);
    ~ClipboardRegistry() override;

    // The clipboard service's flush: what the program put on the clipboard stays there.
    void FlushClipboard();

    CApplication* Application() const { return application_; }
    ClipboardService* Clipboard() const { return clipboard_; }

    // The application's registry, or null.
    static ClipboardRegistry* Current();

private:
    CApplication* application_;
    ClipboardService* clipboard_;
    ClipboardRegistry* previous_;
};

#pragma once
// Carries out the command messages that reach the program from outside its windows: open files,
// insert files into the project in front, take files into a Gallery folder.

#include "foundation/Listener.h"

class TVarnekApp;

class TCommandListener : public Listener {
public:
    // Hears command messages only.
    explicit TCommandListener(TVarnekApp* app);

    // True when the message was carried out: code 1001, 1002, 2001 or 2002 while no window is in
    // front or the one in front is a project window, the task window or a Gallery window. Any
    // other code, or another window in front (a dialog of a project), is not served.
    bool Handle(const PSmartPtr& message) override;
    // Whether the window in front lets a message be served now.
    bool MayServe() const;

private:
    TVarnekApp* app_;
};

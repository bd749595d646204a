#pragma once
// The start window's choice, carried out from the application's queue after the window has gone:
// the Gallery comes up, then the chosen activity starts.

#include "framework/views/TCommand.h"

class StartOptionCommand : public TCommand {
public:
    // Posts itself.
    StartOptionCommand(CommandQueue* queue, short option);
    short Do() override { return ShowSelectedCard(); }
    short BypassesHistory() const override { return 1; }
    short ShowSelectedCard();
    short GetOption() const { return option_; }

private:
    short option_;
};

// Fills the shell's start-window slot and has the start window post its choice as this command.
void InstallStartWindow();

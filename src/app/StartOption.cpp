#include "app/StartOption.h"

#include <new>

#include "app/ShellSlots.h"
#include "app/XApplication.h"
#include "ui/CueCards.h"
#include "ui/StartWindow.h"

StartOptionCommand::StartOptionCommand(CommandQueue* queue, short option)
    : TCommand(queue, 0, 1), option_(option)
{
}

short StartOptionCommand::ShowSelectedCard()
{
    if (auto& show = GetShellSlots().showGallery)
        show();
    switch (option_) {
    case 1:
        ShowCueCard(String("aaad"));
        break;
    case 2:
        if (XApplication* app = XApplication::Get())
            app->DoMenuCommand(32001, 0, 0);
        break;
    default:
        break;
    }
    return 1;
}

void InstallStartWindow()
{
    GetShellSlots().openStartWindow = [](CDocument* taskDocument) { OpenStartWindow(taskDocument); };
    StartWindow::SetOptionPoster([](short option) {
        XApplication* app = XApplication::Get();
        return app && new (std::nothrow) StartOptionCommand(app, option) != nullptr;
    });
}

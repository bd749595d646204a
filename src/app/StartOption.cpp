/*
 * Links the start window to the application's queue: the poster set by InstallStartWindow makes
 * one command for each choice, and ShowSelectedCard does the work when that command's Do runs.
 * Slots are looked up at that moment, and an empty one skips its step.
 */
#include "app/StartOption.h"

#include <new>

#include "app/ShellSlots.h"
#include "app/XApplication.h"
#include "ui/CueCards.h"
#include "ui/StartWindow.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"

StartOptionCommand::StartOptionCommand(CommandQueue* queue, short option)
    : TCommand(queue, 0, 1), option_(option)
{
}

short StartOptionCommand::ShowSelectedCard()
{
    const auto& showGallery = GetShellSlots().showGallery;
    if (showGallery)
        showGallery();
    if (const auto& gallery = GetShellSlots().commands.galleryStartOption)
        gallery(option_);
    switch (option_) {
    // The bitmap is loaded only to learn whether the card exists and is destroyed at once, since
    // ShowCueCard is given the name.
    case 1:
        // The card tells how to start from a ready-made project; without it the user is told.
        if (XVT_IMAGE card = LoadTipsFolderBitmap(String("aaad"))) {
            xvt_image_destroy(card);
            ShowCueCard(String("aaad"));
        } else {
            xvt_dm_post_note("%s", "Ready-made projects are not there yet. File > Open opens a saved project.");
        }
        break;
    case 2:
        if (XApplication* app = XApplication::Get())
            app->DoMenuCommand(32001, 0, 0);
        break;
    case 3:
        if (!showGallery)
            xvt_dm_post_note("%s", "The Gallery is not there yet.");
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
        // The command queues itself on construction, so its pointer isn't kept. A missing
        // application or a failed allocation answers false.
        return app && new (std::nothrow) StartOptionCommand(app, option) != nullptr;
    });
}

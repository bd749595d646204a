/*
 * Wraps the base insertion in one held connection and swaps each film photo's name for the path of
 * its fetched full image before the base class places it.
 */
#include "exchange/online/InsertFilmImagesAction.h"

#include "exchange/online/ZezudEzoService.h"

short TInsertFilmImagesAction::Do()
{
    TZezudEzoService* service = GetZezudEzoService();
    if (service)
        service->HoldConnection();
    const short placed = TInsertImagesAction::Do();
    // Pairs with the hold above on the same pointer, whatever count the base run returned.
    if (service)
        service->ReleaseHold();
    return placed;
}

short TInsertFilmImagesAction::InsertImageFile(const std::string& name, uint32_t type, const RealRect& target)
{
    TZezudEzoService* service = GetZezudEzoService();
    if (!service || !IsFilmPhoto(name))
        return TInsertImagesAction::InsertImageFile(name, type, target);
    std::string full;
    // A download that fails or is cancelled ends the whole insertion.
    if (!service->FetchImage(kFilmFetchName, name, &full)) {
        // Returning 0 alone would only skip this photo; the stop keeps later ones from being
        // fetched.
        StopRun();
        return 0;
    }
    return TInsertImagesAction::InsertImageFile(full, type, target);
}

bool HoldsFilmPhotos(const std::vector<std::string>& names)
{
    for (const auto& n : names)
        if (IsFilmPhoto(n))
            return true;
    return false;
}

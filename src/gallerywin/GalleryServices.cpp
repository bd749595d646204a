/*
 * Keeps the one shared set of service slots and looks up texts by id.
 */
#include "gallerywin/GalleryServices.h"

#include "foundation/String.h"

GalleryWinSlots& GetGalleryWinSlots()
{
    static GalleryWinSlots slots;
    return slots;
}

std::string GalleryText(long id)
{
    String text;
    LoadResString(text, id);
    return text.CStr();
}

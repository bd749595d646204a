#include "layouts/app/LayoutPreview.h"

#include <cstdlib>
#include <string>

#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "framework/core/CGlobalClassLib.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(LayoutPreviewWindow, 20024, "LayoutPreviewWindow", CWindow)

LayoutPreviewWindow::LayoutPreviewWindow(CDocument* document, const CRect& frame, long attributes, long type, long id)
    : CWindow(document, frame, CGlobalClassLib::GetNullString(), attributes, type, 0), layoutId_(id)
{
}

LayoutPreviewWindow* LayoutPreviewWindow::Open(CDocument* document, long id, CDataMembers* binding)
{
    AppViewFactory* factory = EnsureViewFactory();
    const ViewDescription* d = LayoutCatalogue::Get().Find(id, factory->GetCurrentLayer());
    if (!document || !d || d->kind != ViewDescription::kWindow || d->frameForm != ViewDescription::kRect)
        return nullptr;
    // One factory operation: the views and the window's own settings come from the selected layer, and the
    // factory returns to its default layer at the end.
    FactoryLayerGuard guard(factory);
    // Shown as an ordinary window: the preview keeps a close box and takes no modal state.
    const long attributes = (d->attributes & ~(kInvisible | kModalBit)) | kCloseable;
    auto* window = new LayoutPreviewWindow(
        document, CRect(d->place[0], d->place[1], d->place[2], d->place[3]), attributes, W_DOC, id);
    // The preview keeps which description made each view, for dumps.
    SetLayoutObjectRecording(true);
    // One creation pass for the views and the window's own settings, so that its key focus is found.
    const bool outermost = factory->FindCreatedObject(id) == nullptr;
    factory->RememberInstance(id, window);
    NoteLayoutObject(window, id);
    factory->CreateSubviews(window, id, 0, binding);
    factory->InitView(id, window, 0);
    if (outermost)
        factory->EndCreationPass();
    window->Show();
    if (WINDOW native = window->GetXVTWindow())
        xvt_dwin_invalidate_rect(native, nullptr);  // drawn again with the environment it was given
    return window;
}

int OpenLayoutPreviewsFromEnvironment(CDocument* document)
{
    const char* list = std::getenv("TESSALY_LAYOUT_PREVIEW");
    if (!list)
        return 0;
    // TESSALY_LAYOUT_LAYER picks the set: 0 the default set, anything else the factory's own layer.
    const char* layer = std::getenv("TESSALY_LAYOUT_LAYER");
    const bool defaultSet = layer && std::string(layer) == "0";
    int opened = 0;
    std::string ids(list);
    for (char& c : ids)
        if (c == ',')
            c = ' ';
    const char* p = ids.c_str();
    char* end = nullptr;
    for (long id = std::strtol(p, &end, 10); end != p; p = end, id = std::strtol(p, &end, 10)) {
        if (defaultSet)
            EnsureViewFactory()->SelectLayer(0);  // for this window only
        if (LayoutPreviewWindow::Open(document, id))
            ++opened;
    }
    return opened;
}

#include "layouts/app/LayoutDump.h"

#include <cstdio>

#include "XVTCustom/CImage.h"
#include "XVTCustom/CView.h"
#include "XVTCustom/CWindow.h"
#include "classlib/CKitViews.h"
#include "classlib/CPicture.h"
#include "layouts/app/LayoutCatalogue.h"
#include "power/CEnvironment.h"
#include "power/CFont.h"
#include "rw/RWOrdered.h"

namespace {

std::string Number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

std::string Hex(unsigned long v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", v & 0xFFFFFFFFul);
    return buf;
}

void Dump(const CView* v, int depth, std::string* out)
{
    out->append(static_cast<std::size_t>(depth) * 2, ' ');
    const long id = LayoutIdOf(v);
    out->append(id ? std::to_string(id) : std::string("-"));
    out->append(" ");
    out->append(v->GetClassInfo() ? v->GetClassInfo()->GetName() : "?");
    const CRect f = v->GetFrame();
    out->append(" frame " + Number(f.left) + "," + Number(f.top) + "," + Number(f.right) + "," + Number(f.bottom));
    const std::string title = v->GetTitle().c_str();
    if (!title.empty())
        out->append(" title \"" + title + "\"");
    if (v->GetCommand() != 20003)
        out->append(" command " + std::to_string(v->GetCommand()));
    if (v->GetSecondCommand() != 20003)
        out->append(" second " + std::to_string(v->GetSecondCommand()));
    if (!v->IsEnabled())
        out->append(" disabled");
    if (!v->IsVisible())
        out->append(" hidden");
    out->append(" glue " + Hex(static_cast<unsigned long>(v->GetGlue())));
    if (const CEnvironment* env = v->GetEnvironment()) {
        const CFont& font = env->GetFont();
        out->append(" font " + std::string(font.GetFamily().c_str()) + "/" + std::to_string(font.GetSize()) + "/" +
                    std::to_string(font.GetStyle()));
        out->append(" colours " + Hex(static_cast<unsigned long>(env->GetStoredBackgroundColor(0))));
    }
    if (auto* text = dynamic_cast<const CText*>(v))
        out->append(" opaque " + std::to_string(text->IsOpaque()) + " align " + std::to_string(text->GetMode()));
    if (auto* button = dynamic_cast<const CButton*>(v))
        out->append(" toggle " + std::to_string(button->IsToggle()));
    if (auto* picture = dynamic_cast<const CPicture*>(v))
        if (const CImage* image = picture->GetImage())
            out->append(" image " + std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight()));
    if (auto* window = dynamic_cast<const CWindow*>(v))
        out->append(" attributes " + std::to_string(window->GetAttributes()) + " type " +
                    std::to_string(window->GetWindowType()) + " menu bar " + std::to_string(window->GetMenuBarId()) +
                    " background " + std::to_string(window->GetBackgroundStyle()));
    out->append("\n");
    if (RWOrdered* subviews = v->GetSubviews())
        for (std::size_t i = 0; i < subviews->entries(); ++i)
            if (auto* child = dynamic_cast<const CView*>((*subviews)[i]))
                Dump(child, depth + 1, out);
}

}  // namespace

std::string DumpViewTree(const CView* root)
{
    std::string out;
    if (root)
        Dump(root, 0, &out);
    return out;
}

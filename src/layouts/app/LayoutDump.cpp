/*
 * Turns a built view tree into text, or into entries with named fields, taking a view before its
 * subviews. There are two separate walks: Dump writes a short line straight into a string and
 * leaves out several settings at their usual value, while Describe fills DumpedView entries that
 * DumpViews returns and DumpViewTreeInFull prints. Description and picture ids come from the
 * catalogue's recording, so it has to be on while the views are built.
 */
#include "layouts/app/LayoutDump.h"

#include <cstdio>

#include "framework/base/CImage.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CPicture.h"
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

// The mask keeps eight digits where long has 64 bits: a glue of -1 prints as 0xFFFFFFFF on every
// platform. The ten characters and the terminator fit the buffer.
std::string Hex(unsigned long v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", v & 0xFFFFFFFFul);
    return buf;
}

// Appends the line of v, then calls itself for the subviews one level deeper. v must not be null;
// DumpViewTree checks the root and the cast below checks the children.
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
    // 20003 is left out here and for the second command, so a line without the word stands for
    // that value.
    if (v->GetCommand() != 20003)
        out->append(" command " + std::to_string(v->GetCommand()));
    if (v->GetSecondCommand() != 20003)
        out->append(" second " + std::to_string(v->GetSecondCommand()));
    if (!v->IsEnabled())
        out->append(" disabled");
    if (!v->IsVisible())
        out->append(" hidden");
    out->append(" glue " + Hex(static_cast<unsigned long>(v->GetGlue())));
    // Taken from whatever GetEnvironment answers, without asking whether it is inherited; Describe
    // does make that distinction.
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
    // A view without a subview list ends the descent. An entry that is not a CView gets no line,
    // and neither does anything below it.
    if (RWOrdered* subviews = v->GetSubviews())
        for (std::size_t i = 0; i < subviews->entries(); ++i)
            if (auto* child = dynamic_cast<const CView*>((*subviews)[i]))
                Dump(child, depth + 1, out);
}

}  // namespace

// A null root gives an empty string.
std::string DumpViewTree(const CView* root)
{
    std::string out;
    if (root)
        Dump(root, 0, &out);
    return out;
}

// The first field of that name wins. A missing name answers an empty string, just as an untitled
// view does for "title", so the answer alone cannot tell the two apart.
std::string DumpedView::Field(const std::string& name) const
{
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

namespace {

// Adds one entry for v and then those of its subviews. The list is flat, but its order together
// with depth is enough to rebuild the tree.
void Describe(const CView* v, int depth, std::vector<DumpedView>* out)
{
    DumpedView d;
    d.id = LayoutIdOf(v);
    d.depth = depth;
    auto add = [&d](const char* name, std::string value) { d.fields.emplace_back(name, std::move(value)); };
    add("class", v->GetClassInfo() ? v->GetClassInfo()->GetName() : "?");
    const CRect f = v->GetFrame();
    // Position and size are kept apart, so moving a view changes only its origin: a frame of
    // 10,20,110,50 gives origin 10,20 and size 100,30.
    add("origin", Number(f.left) + "," + Number(f.top));
    add("size", Number(f.right - f.left) + "," + Number(f.bottom - f.top));
    add("title", v->GetTitle().c_str());
    add("commands", std::to_string(v->GetCommand()) + "/" + std::to_string(v->GetSecondCommand()));
    add("enabled", std::to_string(v->IsEnabled() != 0));
    add("visible", std::to_string(v->IsVisible() != 0));
    add("glue", Hex(static_cast<unsigned long>(v->GetGlue())));
    // An inherited environment is not spelled out, so a change to the enclosure's colours or font
    // does not show up again in each view that inherits them.
    const CEnvironment* env = v->UsesInheritedEnvironment() ? nullptr : v->GetEnvironment();
    if (env)
        add("environment", Hex(static_cast<unsigned long>(env->GetStoredBackgroundColor(0))) + "/" +
                               Hex(static_cast<unsigned long>(env->GetForegroundColor())) + "/" +
                               Hex(static_cast<unsigned long>(env->GetBrushColor())) + "/" +
                               Hex(static_cast<unsigned long>(env->GetPenColor())) + " patterns " +
                               std::to_string(env->GetBrushPattern()) + "/" + std::to_string(env->GetPenPattern()) +
                               " mode " + std::to_string(env->GetDrawMode()) + " font \"" +
                               env->GetFont().GetDescriptor().c_str() + "\"");
    else
        add("environment", "inherited");
    if (auto* text = dynamic_cast<const CText*>(v))
        add("text", "opaque " + std::to_string(text->IsOpaque()) + " align " + std::to_string(text->GetMode()));
    if (auto* button = dynamic_cast<const CButton*>(v))
        add("toggle", std::to_string(button->IsToggle()));
    // The picture id is written even when there is no image; it is 0 when none was recorded.
    if (auto* picture = dynamic_cast<const CPicture*>(v)) {
        if (const CImage* image = picture->GetImage())
            add("image", std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight()));
        add("picture", std::to_string(LayoutPictureOf(picture)));
    }
    if (auto* window = dynamic_cast<const CWindow*>(v))
        add("window", "attributes " + std::to_string(window->GetAttributes()) + " type " +
                          std::to_string(window->GetWindowType()) + " menu bar " +
                          std::to_string(window->GetMenuBarId()) + " background " +
                          std::to_string(window->GetBackgroundStyle()));
    if (auto* edit = dynamic_cast<const CNativeTextEdit*>(v))
        add("edit", std::to_string(edit->GetAttributes()) + "/" + Number(edit->GetMargin()) + "/" +
                        std::to_string(edit->GetLimit()));
    // Stored before the descent, which puts the enclosure ahead of its subviews. d has been moved
    // from and must not be read afterwards.
    out->push_back(std::move(d));
    if (RWOrdered* subviews = v->GetSubviews())
        for (std::size_t i = 0; i < subviews->entries(); ++i)
            if (auto* child = dynamic_cast<const CView*>((*subviews)[i]))
                Describe(child, depth + 1, out);
}

}  // namespace

std::vector<DumpedView> DumpViews(const CView* root)
{
    std::vector<DumpedView> out;
    if (root)
        Describe(root, 0, &out);
    return out;
}

// Fields follow the order in which Describe added them, names and values parted by spaces and
// without added quotes: a line at depth 1 starts with two spaces, then the id or "-", then
// "class".
std::string DumpViewTreeInFull(const CView* root)
{
    std::string out;
    for (const DumpedView& d : DumpViews(root)) {
        out.append(static_cast<std::size_t>(d.depth) * 2, ' ');
        out.append(d.id ? std::to_string(d.id) : std::string("-"));
        for (const auto& [key, value] : d.fields)
            out.append(" " + key + " " + value);
        out.append("\n");
    }
    return out;
}

/*
 * Keeps a font as plain values and makes its toolkit font only when GetXvtFont is called; changing
 * a value drops that handle, so the next call builds a fitting one. Each constructor enters the
 * font's address in a shared registry, through which all handles can be made or released together.
 * CFontRegistryInit objects are counted, and the last one to go releases the handles and deletes
 * the registry's set.
 */
#include "power/CFont.h"

#include <cstdlib>
#include <set>
#include <string>

#include "xvt/xvt.h"

CFont::CFont() : family_("system") { CFontRegistry::Get()->Add(this); }

CFont::CFont(const CString& family, long size, unsigned long style) : family_(family), size_(size), style_(style)
{
    CFontRegistry::Get()->Add(this);
}

// The handle is not copied: each font destroys its own, and sharing would destroy it twice.
CFont::CFont(const CFont& o)
    : family_(o.family_), size_(o.size_), style_(o.style_), descriptorTail_(o.descriptorTail_)
{
    CFontRegistry::Get()->Add(this);
}

CFont& CFont::operator=(const CFont& o)
{
    // The registry goes by address, so assignment leaves it alone. Without the self test a font
    // would needlessly drop its handle.
    if (this != &o) {
        ReleaseXvtFont();
        family_ = o.family_;
        size_ = o.size_;
        style_ = o.style_;
        descriptorTail_ = o.descriptorTail_;
    }
    return *this;
}

CFont::~CFont()
{
    // Existing, not Get, so that a font outliving the registry does not bring it back.
    if (CFontRegistry* r = CFontRegistry::Existing())
        r->Remove(this);
    ReleaseXvtFont();
}

void CFont::SetFamily(const CString& f)
{
    family_ = f;
    ReleaseXvtFont();
}

void CFont::SetSize(long s)
{
    size_ = s;
    ReleaseXvtFont();
}

void CFont::SetStyle(unsigned long s)
{
    style_ = s;
    ReleaseXvtFont();
}

bool CFont::SetDescriptor(const CString& descriptor)
{
    // "01\family\style\size\" then optional native values.
    const std::string& d = descriptor.str();
    // All separators are found before any field is written, so a refused descriptor leaves the
    // font unchanged. "01\system\0\12\" gives family "system", style 0, size 12 and an empty tail.
    if (d.size() < 3 || d.compare(0, 3, "01\\") != 0)
        return false;
    std::size_t p1 = d.find('\\', 3);
    if (p1 == std::string::npos)
        return false;
    std::size_t p2 = d.find('\\', p1 + 1);
    if (p2 == std::string::npos)
        return false;
    std::size_t p3 = d.find('\\', p2 + 1);
    if (p3 == std::string::npos)
        return false;
    family_ = CString(d.substr(3, p1 - 3));
    style_ = std::strtoul(d.substr(p1 + 1, p2 - p1 - 1).c_str(), nullptr, 10);
    size_ = std::strtol(d.substr(p2 + 1, p3 - p2 - 1).c_str(), nullptr, 10);
    descriptorTail_ = CString(d.substr(p3 + 1));
    ReleaseXvtFont();
    return true;
}

CString CFont::GetDescriptor() const
{
    return CString("01\\" + family_.str() + "\\" + std::to_string(style_) + "\\" + std::to_string(size_) + "\\" +
                   descriptorTail_.str());
}

bool CFont::operator==(const CFont& o) const
{
    // The toolkit handle is left out: a font equals its copy whether or not either has one.
    return family_ == o.family_ && size_ == o.size_ && style_ == o.style_ && descriptorTail_ == o.descriptorTail_;
}

XVT_FNTID CFont::GetXvtFont() const
{
    if (!xvtFont_) {
        xvtFont_ = xvt_font_create();
        // The separate setters are the fallback for a descriptor the toolkit refuses. If creation
        // fails, the handle stays null and the next call tries again.
        if (xvtFont_ && !xvt_font_set_descriptor(xvtFont_, GetDescriptor().c_str())) {
            xvt_font_set_family(xvtFont_, family_.c_str());
            xvt_font_set_size(xvtFont_, size_);
            xvt_font_set_style(xvtFont_, style_);
        }
    }
    return xvtFont_;
}

void CFont::ReleaseXvtFont() const
{
    if (xvtFont_) {
        xvt_font_destroy(xvtFont_);
        xvtFont_ = nullptr;
    }
}

const CFont& CFont::Default()
{
    static const CFont font("system", 12);
    return font;
}

namespace {
// A plain pointer, null before any constructor runs, so fonts that are static objects in other
// files can register in any order.
std::set<const CFont*>* gFonts = nullptr;
int gRegistryUsers = 0;
}

CFontRegistry* CFontRegistry::Get()
{
    static CFontRegistry registry;
    // Tested on each call because Destroy deletes the set while the static registry object
    // remains.
    if (!gFonts)
        gFonts = new std::set<const CFont*>;
    return &registry;
}

CFontRegistry* CFontRegistry::Existing() { return gFonts ? Get() : nullptr; }

void CFontRegistry::Destroy()
{
    delete gFonts;
    gFonts = nullptr;
}

// Uses the set unchecked, so the registry must come from Get or Existing.
void CFontRegistry::Add(const CFont* f) { gFonts->insert(f); }
void CFontRegistry::Remove(const CFont* f) { gFonts->erase(f); }
std::size_t CFontRegistry::Count() const { return gFonts ? gFonts->size() : 0; }

void CFontRegistry::MapAll()
{
    if (gFonts)
        for (const CFont* f : *gFonts)
            f->GetXvtFont();
}

void CFontRegistry::ReleaseAll()
{
    if (gFonts)
        for (const CFont* f : *gFonts)
            f->ReleaseXvtFont();
}

CFontRegistryInit::CFontRegistryInit()
{
    ++gRegistryUsers;
    CFontRegistry::Get();
}

CFontRegistryInit::~CFontRegistryInit()
{
    // Releasing comes first, since the set is the only way to reach the fonts. Those still alive
    // find no registry in their destructors and skip the removal.
    if (--gRegistryUsers == 0) {
        if (CFontRegistry* r = CFontRegistry::Existing())
            r->ReleaseAll();
        CFontRegistry::Destroy();
    }
}


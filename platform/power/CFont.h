#pragma once
// A font: family, size and style, with its toolkit font made on demand.

#include "power/CString.h"
#include "xvt/xvt_defs.h"

class CFont {
public:
    CFont();
    CFont(const CString& family, long size, unsigned long style = 0);
    CFont(const CFont& o);
    CFont& operator=(const CFont& o);
    ~CFont();

    const CString& GetFamily() const { return family_; }
    long GetSize() const { return size_; }
    unsigned long GetStyle() const { return style_; }
    void SetFamily(const CString& f);
    void SetSize(long s);
    void SetStyle(unsigned long s);
    // Reads a descriptor "01\family\style\size\..." ; false when it is not one.
    bool SetDescriptor(const CString& descriptor);
    CString GetDescriptor() const;

    bool operator==(const CFont& o) const;
    bool operator!=(const CFont& o) const { return !(*this == o); }

    // The toolkit font, made on first use.
    XVT_FNTID GetXvtFont() const;
    // Releases the toolkit font (made again when asked for).
    void ReleaseXvtFont() const;

    // The default font, "system" 12.
    static const CFont& Default();

private:
    friend class CFontRegistry;
    CString family_;
    long size_ = 12;
    unsigned long style_ = 0;
    CString descriptorTail_;
    mutable XVT_FNTID xvtFont_ = nullptr;
};

// Every live font, so that their toolkit fonts can be made when the toolkit is ready and released
// at shutdown.
class CFontRegistry {
public:
    static CFontRegistry* Get();      // made on first use
    static CFontRegistry* Existing();  // null when there is none
    static void Destroy();

    void Add(const CFont* f);
    void Remove(const CFont* f);
    std::size_t Count() const;
    void MapAll();
    void ReleaseAll();
};

// One per module: keeps the font registry alive until the last module ends.
class CFontRegistryInit {
public:
    CFontRegistryInit();
    ~CFontRegistryInit();
    CFontRegistryInit(const CFontRegistryInit&) = delete;
    CFontRegistryInit& operator=(const CFontRegistryInit&) = delete;
};

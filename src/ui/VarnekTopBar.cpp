/*
 * Fills a bar with views made by the view factory and reaches the layers above it through Hooks,
 * one table of function pointers shared by every instance. The constructor creates the views;
 * SetUp and Resize then call the entries that have been filled in.
 */
#include "ui/VarnekTopBar.h"

#include "framework/core/CNAV.h"
#include "framework/views/PAFactory.h"
#include "layouts/app/AppViewFactory.h"

PWR_DEFINE_CLASS(VarnekTopBar, 1002, "VarnekTopBar", ColorSwatchView)

namespace {
const long kAttributeBarId = 1537;

// Gives null for a null object or one that is not a CView, which is why the users of
// GetAttributeBar test its result.
CView* AsView(CObjectRWC* object) { return dynamic_cast<CView*>(object); }
}  // namespace

VarnekTopBarHooks& VarnekTopBar::Hooks()
{
    static VarnekTopBarHooks hooks;
    return hooks;
}

void VarnekTopBar::ResetHooks() { Hooks() = VarnekTopBarHooks(); }

VarnekTopBar::VarnekTopBar(CSubview* enclosure, const CRect& frame) : ColorSwatchView(enclosure, frame)
{
    PAFactory* factory = EnsureViewFactory();
    factory->CreateSubview(this, kAttributeBarId);
    data_.Bind(factory);
}

VarnekTopBar::~VarnekTopBar() = default;

CView* VarnekTopBar::GetAttributeBar() const { return AsView(data_.view1537); }

void VarnekTopBar::SetUp(long value)
{
    SetSelectedView(nullptr);
    SetAppearance(kRaised, 1.0f, 0x0BFFFFFFu, 0x09808080u, 1, 0x00A0A0C0u);
    if (CView* bar = GetAttributeBar())
        if (Hooks().setUpAttributeBar)
            Hooks().setUpAttributeBar(bar, value);
}

CRect VarnekTopBar::GetInnerRect() const
{
    CRect r = ColorSwatchView::GetInnerRect();
    if (CView* bar = GetAttributeBar())
        r.left = bar->GetFrame().right;
    return r;
}

// A right edge of 800 with a border width of 1 leaves 798.
float VarnekTopBar::GetUsableWidth() const { return GetSizeRect().right - 2 * GetBorderWidth(); }

void VarnekTopBar::Resize(const CRect& r)
{
    // The bar takes its own size first, then the attribute bar is laid out, and topBarResized
    // comes last so that it is told after both.
    ColorSwatchView::Resize(r);
    if (CView* bar = GetAttributeBar())
        if (Hooks().relayoutAttributeBar)
            Hooks().relayoutAttributeBar(bar, 1);
    if (Hooks().topBarResized)
        Hooks().topBarResized(this);
}

CNAV* VarnekTopBar::CreateNavigator()
{
    auto* nav = new CNAV(this);
    nav->AppendEntry(nav->CreateViewEntry(AsView(data_.view1560)));
    nav->AppendEntry(nav->CreateViewEntry(AsView(data_.view1566)));
    nav->SetKeyBinding(KeyEvent(9u, 0, 0), NavDirection(0, 1));
    nav->SetKeyBinding(KeyEvent(315u), NavDirection(180, 1));
    nav->SetWrapMode(2);
    nav->SetRestartOnEntry(1);
    return nav;
}

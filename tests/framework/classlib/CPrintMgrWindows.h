#pragma once
// Windows for print tests.

#include <string>
#include <vector>

#include "../views/AppFixture.h"

namespace pdftest {

// A window that paints a filled box of its colour (without clearing, so that several can share a
// page) and records where and how it was drawn.
struct PaintWin : TestWin {
    COLOR color;
    RCT box;
    struct Seen {
        WINDOW into;
        WINDOW duringUpdate;
        RCT client;
        int factors;  // the units' selected factors, -1 without units
    };
    std::vector<Seen> seen;
    PaintWin(CDocument* d, const std::string& n, COLOR c, RCT b) : TestWin(d, n), color(c), box(b) {}
    void Draw(const CRect&) override
    {
        WINDOW w = GetXVTWindow();
        CSwitchBoard::SetInUpdate(true);
        WINDOW inUpdate = GetXVTWindow();
        CSwitchBoard::SetInUpdate(false);
        RCT client{};
        xvt_vobj_get_client_rect(w, &client);
        seen.push_back({w, inUpdate, client, GetUnits() ? GetUnits()->GetSelectedFactors() : -1});
        CPEN pen{1, PAT_SOLID, P_SOLID, color};
        CBRUSH brush{PAT_SOLID, color};
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_set_cbrush(w, &brush);
        xvt_dwin_draw_rect(w, &box);
    }
};

}  // namespace pdftest

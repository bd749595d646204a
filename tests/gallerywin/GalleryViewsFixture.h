#pragma once
// The Gallery window with its views over real photo files, and the cue cards it shows.

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <fstream>
#include <memory>

#include "GalleryWindowFixture.h"
#include "gallerywin/GalleryServices.h"
#include "gallery/AlbumActions.h"
#include "framework/core/CDocument.h"
#include "framework/core/CNAV.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CScroller.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "foundation/Preferences.h"
#include "layouts/default/DefaultLayouts.h"
#include "projectwin/ProjectWindowSlots.h"
#include "ui/CueCards.h"
#include "xvt/xvt_native.h"
#include "ui/PictureSubview.h"
#include "../ui/TestBmp.h"

namespace gwtest {

class GalleryWindowViewsTest : public GalleryWindowTest {
protected:
    // A tips folder holding the cue card (a small picture) named in the settings, the card's own
    // setting section in *cards, "Show All Cue Cards" off; false when a section is missing.
    bool TipsFolderWithCard(const char* card, PrefKeyRef* paths, PrefKeyRef* cards)
    {
        const std::filesystem::path tips = dir_ / "tips";
        std::filesystem::create_directories(tips);
        test_bmp::WriteBmp((tips / card).string(), 40, 30);
        PrefKeyRef product;
        GetPrefSection(*paths, "Paths", kPrefMachine);
        GetPrefSection(product, "Tessaly", kPrefUser);
        if (!*paths || !product)
            return false;
        (*paths)->WriteString(String("TipsFolder"), String(tips.c_str()));
        product->GetChild(*cards, String("CueCards"));
        if (!*cards)
            return false;
        WriteShowAllCueCards(0);
        return true;
    }
    // Creates an album titled so in the organising mode and adds the photos through the open
    // dialog, all by keys; leaves the organising mode.
    void AddAlbum(const std::string& title, const std::vector<std::string>& photos)
    {
        Win()->DoCommand(TAlbumWin::kOrganize, nullptr);  // as Gallery > Organize Gallery does
        xvt_test::Settle();
        Ctrl(Qt::Key_B);
        Type(title);
        xvt_test::Key(Native(), Qt::Key_Return, "\r");
        xvt_test::Settle();
        Chosen() = photos;
        Ctrl(Qt::Key_T);
        Ctrl(Qt::Key_K);
        RunIdle();
    }
    void Ctrl(int key)
    {
        xvt_test::Key(Native(), key, "", false, true);
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            xvt_test::Key(Native(), std::isalpha(static_cast<unsigned char>(c)) ? Qt::Key_A + (std::toupper(c) - 'A')
                                                                               : int(c),
                          std::string(1, c));
    }
    static QRgb PixelAt(WINDOW w, int x, int y) { return xvt_test::BackingImage(w).pixel(x, y) & 0xFFFFFFu; }
    std::vector<std::string> ImageTitles() const
    {
        std::vector<std::string> out;
        for (ImageView* v : Images())
            out.push_back(v->GetNode()->GetTitle().CStr());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The image view showing the entry titled so.
    ImageView* Image(const std::string& title) const
    {
        for (ImageView* v : Images())
            if (v->GetNode()->GetTitle().CStr() == title)
                return v;
        return nullptr;
    }
    void Select(const std::vector<std::string>& titles)
    {
        Click(Image(titles[0]));
        for (std::size_t i = 1; i < titles.size(); ++i)
            Click(Image(titles[i]), 20, 20, false, true);
    }
    std::vector<std::string> Sorted(std::vector<std::string> v) const
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    static bool Enabled(CObjectRWC* v) { return v && static_cast<CView*>(v)->IsEnabled(); }
    static bool Shown(CObjectRWC* v) { return v && static_cast<CView*>(v)->IsVisible(); }
};

}  // namespace gwtest

// A photo whose file is missing, located through the search dialog and the progress window as the
// user drives them: Ignore Photo, Locate Photo (the chosen file taken without a second question, or
// nothing when the file dialog is cancelled), Search Automatically (the found file offered before
// it is used, the search shown in the progress window, Esc stopping it), and the network check box.
#include <Qt>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../projectwin/ProjectWindowFixture.h"
#include "../projectwin/WindowButtons.h"
#include "framework/core/CNativeView.h"
#include "exchange/dialogs/PhotoSearch.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/services/FileServices.h"
#include "foundation/FicNom.h"
#include "foundation/Preferences.h"
#include "ui/ControlLayoutClasses.h"

using namespace pwtest;

namespace {

int gAsked = 0;
// The question whether to use a found file: "Use".
short AnswerFirst(const String&, const String&, const String&)
{
    ++gAsked;
    return 0;
}

class PhotoSearchTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        RegisterControlLayoutClasses();
        RegisterExchangeLayoutClasses();
        files_ = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
        files_->RegisterHandlers();
        locator_ = std::make_unique<TPhotoLocator>(files_.get());
        std::ofstream(File("found.jpg")) << "x";
        SetUseNetwork(0);
        // The windows belong to the document in front, as while a project is being opened.
        ASSERT_NE(NewProject(), nullptr);
    }
    void TearDown() override
    {
        asked_.reset();
        SetLocatePrompt(nullptr);
        locator_.reset();
        files_.reset();
        ProjectWindowTest::TearDown();
    }
    static void SetUseNetwork(uint8_t on)
    {
        PrefKeyRef key;
        GetPrefSection(key, "ImageSearch", kPrefUser);
        if (key)
            key->WriteByte(String("UseNetwork"), on);
    }
    static uint8_t UseNetwork()
    {
        PrefKeyRef key;
        GetPrefSection(key, "ImageSearch", kPrefUser);
        uint8_t on = 9;
        if (key)
            key->ReadByte(String("UseNetwork"), on, 0);
        return on;
    }
    // While the dialog runs: what it shows, then act on it.
    void WhenAsked(std::function<void(TARNSearchDialog*)> act)
    {
        asked_ = std::make_unique<WhenModal<TARNSearchDialog>>([this, act](TARNSearchDialog* d) {
            message_ = dynamic_cast<CView*>(d->Views().view1648)->GetTitle().str();
            type_ = dynamic_cast<CView*>(d->Views().view1655)->GetTitle().str();
            auto* box = dynamic_cast<NCheckBox*>(d->Views().view1832);
            boxEnabled_ = box->IsEnabled();
            // The box's label, enabled or not, stands out from the dialog's background.
            const QImage shot = xvt_test::Grab(d->GetOwnXVTWindow());
            const CRect f = box->GetFrame();
            int dark = 0;
            for (int y = f.top; y < f.bottom && y < shot.height(); ++y)
                for (int x = f.left + 20; x < f.right && x < shot.width(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 0xA0;
            labelPixels_ = dark;
            if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
                xvt_test::Grab(d->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/photo-search.png"));
            act(d);
        });
    }
    FicNom Missing() const { return FicNom(NFSName(File("gone/photo.jpg").c_str()), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))); }
    static std::string PathOf(const FicNom& f)
    {
        MBString p;
        f->GetNativePath(p);
        return p.CStr();
    }

    std::unique_ptr<TFileServices> files_;
    std::unique_ptr<TPhotoLocator> locator_;
    std::unique_ptr<WhenModal<TARNSearchDialog>> asked_;
    std::string message_, type_;
    int labelPixels_ = 0;
    bool boxEnabled_ = true;
};

TEST_F(PhotoSearchTest, TheDialogsChoicesDecideWhatIsUsed)
{
    struct Case {
        const char* name;
        long button;
        bool chooseFile;     // the file dialog of Locate Photo answers with found.jpg
        bool searchFinds;    // the automatic search finds found.jpg
        int32_t result;      // of Locate
        bool asked;          // the found file was offered before it was used
    };
    const Case cases[] = {
        {"ignore", TARNSearchDialog::kIgnore, false, false, -43, false},
        {"locate by hand", TARNSearchDialog::kLocate, true, false, 0, false},
        {"locate by hand, cancelled", TARNSearchDialog::kLocate, false, false, -43, false},
        {"search automatically", TARNSearchDialog::kSearch, false, true, 0, true},
        {"search finds nothing", TARNSearchDialog::kSearch, false, false, -43, false},
    };
    SetLocatePrompt(&AnswerFirst);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool searched = false;
        locator_->SetVolumeSearch([&](bool, const MBString& pattern, const FileTypePtr&, NFSName& out, ListHandle*,
                                      SearchObserver* observer) -> int32_t {
            searched = true;
            EXPECT_STREQ(pattern.CStr(), "photo.jpg");
            observer->BeginVolume(MBString("/"));
            observer->EndVolume();
            if (!c.searchFinds)
                return kSearchNothing;
            out = NFSName(File("found.jpg").c_str());
            return kSearchFound;
        });
        if (c.button == TARNSearchDialog::kLocate)
            xvt_test::PushAnswer({0, c.chooseFile, c.chooseFile ? File("found.jpg") : std::string()});
        gAsked = 0;
        WhenAsked([&](TARNSearchDialog* d) { ClickButton(d, c.button); });
        FicNom photo = Missing();
        EXPECT_EQ(photo.Locate(locator_.get()), c.result);
        EXPECT_EQ(message_, "Wasn't able to find photo.jpg:");
        EXPECT_FALSE(type_.empty());
        EXPECT_EQ(searched, c.button == TARNSearchDialog::kSearch);
        EXPECT_EQ(PathOf(photo), c.result == 0 ? File("found.jpg") : File("gone/photo.jpg"));
        EXPECT_EQ(gAsked, c.asked ? 1 : 0);
        app_->ProcessQueuedMessages();
        EXPECT_EQ(locator_->ProgressWindow(), nullptr);
    }
}

// The progress window shows a volume at once and a folder at most once a second; Esc stops the
// search at its next step.
TEST_F(PhotoSearchTest, ProgressIsThrottledAndEscapeStopsTheSearch)
{
    std::time_t now = 1000;
    locator_->SetClock([&] { return now; });
    std::vector<std::string> shown;
    int32_t continued = -1;
    locator_->SetVolumeSearch([&](bool, const MBString&, const FileTypePtr&, NFSName&, ListHandle*,
                                  SearchObserver* observer) -> int32_t {
        TTARNSearchWin* w = locator_->ProgressWindow();
        EXPECT_NE(w, nullptr);
        if (!w)
            return kSearchNothing;
        EXPECT_EQ(dynamic_cast<CView*>(w->Views().view1154)->GetTitle().str(), "Searching for photo.jpg on :");
        auto step = [&](const char* folder, bool volume) {
            volume ? observer->BeginVolume(MBString(folder)) : observer->BeginItem(MBString(folder));
            shown.push_back(w->Location());
            volume ? observer->EndVolume() : observer->EndItem();
        };
        step("/", true);          // at once
        step("/a", false);        // the same second: not shown
        now += 1;
        step("/b", false);        // shown
        step("/c", false);        // not shown
        step("/mnt/usb", true);   // a volume: at once
        // A very long folder never reaches the picture.
        now += 1;
        step(("/" + std::string(300, 'x')).c_str(), false);
        const CRect location = dynamic_cast<CView*>(w->Views().view1151)->GetFrame();
        const CRect picture = dynamic_cast<CView*>(w->Views().view1155)->GetFrame();
        EXPECT_LE(location.right, picture.left - 10);
        xvt_test::Settle();
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/photo-search-progress.png"));
        EXPECT_EQ(observer->ShouldContinue(), 1);
        xvt_test::Key(w->GetOwnXVTWindow(), Qt::Key_Escape);
        continued = observer->ShouldContinue();
        return continued ? kSearchNothing : kSearchStopped;
    });
    WhenAsked([&](TARNSearchDialog* d) { ClickButton(d, TARNSearchDialog::kSearch); });
    FicNom photo = Missing();
    EXPECT_EQ(photo.Locate(locator_.get()), -43);
    EXPECT_EQ(continued, 0);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], "/");
    EXPECT_EQ(shown[1], "/");
    EXPECT_EQ(shown[2], "/b");
    EXPECT_EQ(shown[3], "/b");
    EXPECT_EQ(shown[4], "/mnt/usb");
    app_->ProcessQueuedMessages();
    EXPECT_EQ(locator_->ProgressWindow(), nullptr);
}

// Without network volumes the box is disabled and the search is local whatever the preference;
// a toggle is stored at once, also when the user then ignores the photo.
TEST_F(PhotoSearchTest, TheNetworkBoxFollowsTheVolumesAndIsStoredAtOnce)
{
    SetUseNetwork(1);
    bool network = true;
    locator_->SetVolumeSearch([&](bool net, const MBString&, const FileTypePtr&, NFSName&, ListHandle*,
                                  SearchObserver*) -> int32_t {
        network = net;
        return kSearchNothing;
    });
    WhenAsked([&](TARNSearchDialog* d) { ClickButton(d, TARNSearchDialog::kSearch); });
    FicNom photo = Missing();
    photo.Locate(locator_.get());
    EXPECT_FALSE(boxEnabled_);  // no network volume here
    EXPECT_GT(labelPixels_, 40) << "the disabled box's label cannot be read";
    EXPECT_FALSE(network);
    app_->ProcessQueuedMessages();

    // The box toggled by its command (as a click would), then Ignore Photo.
    SetUseNetwork(0);
    WhenAsked([&](TARNSearchDialog* d) {
        auto* box = dynamic_cast<NCheckBox*>(d->Views().view1832);
        box->SetChecked(true);
        d->DoCommand(TARNSearchDialog::kNetwork, nullptr);
        ClickButton(d, TARNSearchDialog::kIgnore);
    });
    FicNom again = Missing();
    EXPECT_EQ(again.Locate(locator_.get()), -43);
    EXPECT_EQ(UseNetwork(), 1);
}

}  // namespace

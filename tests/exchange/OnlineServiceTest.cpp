// The online photo service against the reference film server on loopback, through its windows:
// a film opened by its id, photos fetched at each quality, billing with the client's field codes,
// photos added to a film and a new film made; the connection shared inside a hold; card data
// never written to the settings; another server than the service's own used only when agreed.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/FilmServer.h"
#include "../support/ShownDialogs.h"
#include "../ui/DialogFixture.h"
#include "framework/core/CRadioGroup.h"
#include "framework/views/EditField.h"
#include "framework/core/CNAV.h"
#include "framework/core/CNativeView.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/online/ConverterWin.h"
#include "exchange/online/ServiceWindows.h"
#include "exchange/online/ZezudEzoService.h"
#include "foundation/Preferences.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "ui/ControlLayoutClasses.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CMenuBar.h"
#include "power/CMenus.h"
#include "xvt/xvt_test.h"

namespace fs = std::filesystem;

namespace {

// SetUp makes a folder of this name with two photos on the server. On the client the same string
// is the film's folder, its settings key and its entry in the film list.
const char* const kFilm = "ROLL42";

// Searches depth first, the view itself before its subviews, and gives the first control with this
// command, or null when there is none.
CNativeView* FindControl(CView* v, long command)
{
    if (auto* b = dynamic_cast<CNativeView*>(v); b && b->GetCommand() == command)
        return b;
    if (RWOrdered* subs = v->GetSubObjects())
        for (std::size_t i = 0; i < subs->entries(); ++i)
            if (CNativeView* b = FindControl(static_cast<CView*>(subs->at(i)), command))
                return b;
    return nullptr;
}

// The same walk for edit fields, which are told apart by the command they send on losing the
// focus; so the "Changed" commands and the 175xx numbers below are looked up here and the buttons
// in FindControl.
EditField* FindField(CView* v, long command)
{
    if (auto* f = dynamic_cast<EditField*>(v); f && f->GetFocusLostCommand() == command)
        return f;
    if (RWOrdered* subs = v->GetSubObjects())
        for (std::size_t i = 0; i < subs->entries(); ++i)
            if (EditField* f = FindField(static_cast<CView*>(subs->at(i)), command))
                return f;
    return nullptr;
}

// A missing button fails the test, but the assertion returns from this helper only: the calling
// step runs on.
void Click(CWindow* w, long command)
{
    CNativeView* button = FindControl(w, command);
    ASSERT_NE(button, nullptr) << command;
    xvt_test::Click(button->GetControl());
}

// Types the text into the field, key by key, after emptying it.
void Type(CWindow* w, long command, const std::string& text)
{
    EditField* f = FindField(w, command);
    ASSERT_NE(f, nullptr) << command;
    // Given the focus, emptied, typed.
    if (CNAV* nav = w->GetKeyHandler())
        if (NavEntry* entry = nav->FindEntryForView(f))
            nav->FocusEntry(entry);
    xvt_test::Settle();
    f->SetText(CString(""));
    for (char c : text) {
        // Key codes for letters are those of the capitals, as in Qt: 'a' is sent as key 65 with
        // the text "a", so the case typed comes from the text. Other characters, such as '@', are
        // their own code.
        const int key = std::isalnum(static_cast<unsigned char>(c)) ? std::toupper(static_cast<unsigned char>(c)) : c;
        xvt_test::Key(f->GetTextEdit(), key, std::string(1, c));
    }
    xvt_test::Settle();
}

// One sample photo serves both as a photo on the server and as a card on the client. Folders are
// made as needed and a file already at the path is replaced.
void WriteJpeg(const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(TESSALY_SOURCE_DIR) / "tests/platform_opc/data/photo1.jpg", to,
                  fs::copy_options::overwrite_existing);
}

// The billing entries a user types: name, phone, e-mail, card number, month, year.
struct Billing {
    // The card number satisfies the Luhn sum: the undoubled digits give 8, the doubled ones 14 and
    // 4 doubled gives 8, together 30. With a last digit of 2 the sum is 31, which is how the
    // refused number further down is made.
    std::string name = "Ann Lee", phone = "5550100", email = "ann@example.org", card = "4111111111111111";
    std::string month = "12", year = "2035";
};

// A service call does not return while its windows are open, so a test queues the user's part
// first with the Then functions and makes the call after. While the call waits, the timer runs
// Poll, which plays the front step on the window that is up. After the call, an empty steps_
// proves that the expected windows really came, in the expected order.
class OnlineServiceTest : public dialog_test::DialogTest {
protected:
    // The server picks its port when it starts, so it has to run before the port can be written to
    // the settings, and the settings must be cleared before that or the clearing would take the
    // new values away.
    void SetUp() override
    {
        DialogTest::SetUp();
        AppViewFactory* factory = EnsureViewFactory();
        RegisterApplicationLayouts(factory);
        RegisterControlLayoutClasses();
        RegisterExchangeLayoutClasses();
        factory->SetDefaultLayer(1146);
        factory->SelectLayer(1146);
        xvt_test::ClearShownDialogs();
        // The process id keeps test programs running side by side apart, and the serial keeps the
        // tests inside one process apart.
        root_ = fs::temp_directory_path() / ("tessaly-online-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(++serial_));
        fs::create_directories(root_);
        for (const char* n : {"0001.jpg", "0002.jpg"})
            WriteJpeg(root_ / "server/films" / kFilm / n);
        server_ = std::make_unique<FilmServer>((root_ / "server").string());
        // Port 0 means the server did not start. A fatal failure in SetUp skips the test's body,
        // but TearDown still runs.
        ASSERT_NE(server_->port(), 0);
        ClearSettings();
        PrefKeyRef section;
        GetPrefSection(section, "ZezudEzo", kPrefMachine);
        section->WriteString(String("ServerName"), String("127.0.0.1"));
        section->WriteLong(String("Port"), server_->port());
        // The kept name, film id and billing values belong to the process and not to a service
        // object, so without this the entries of one test would turn up in the windows of the
        // next.
        ZezudEzoEnter::KeptName().clear();
        ZezudEzoEnter::KeptFilmId().clear();
        BillingValues::Get() = BillingValues();
        service_ = std::make_unique<TZezudEzoService>();
        service_->SetUpFolder((root_ / "ZezudEzo").string());
        SetZezudEzoService(service_.get());
        poll_.setInterval(5);
        // The connection has no context object; it ends with poll_, which is a member, so the
        // captured fixture is there for as long as the timer is.
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start();
    }
    void TearDown() override
    {
        // The timer stops first, so that no tick can look for windows while things are being taken
        // down. The service goes while its server still runs, and the folder goes only after both.
        poll_.stop();
        service_.reset();
        server_.reset();
        ClearSettings();
        fs::remove_all(root_);
        DialogTest::TearDown();
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
    }
    static void ClearSettings()
    {
        // Both the machine's and the user's section are emptied, since the service's values are
        // spread over the two: the server and the films in the one, the billing entries in the
        // other.
        for (int32_t mode : {kPrefMachine, kPrefUser}) {
            PrefKeyRef section;
            GetPrefSection(section, "ZezudEzo", mode);
            if (!section)
                continue;
            // Counting down keeps the indexes still to come valid: with entries 0, 1 and 2,
            // deleting 0 first would move the old 1 to 0 and it would be passed over. The
            // comparison is made before the decrement, so a count of zero does not enter the loop.
            for (uint32_t n = section->CountChildren(); n-- > 0;) {
                String name;
                section->ChildName(name, n);
                section->DeleteChild(name);
            }
            for (uint32_t n = section->CountValues(); n-- > 0;) {
                String name;
                section->ValueName(name, n);
                section->DeleteValue(name);
            }
        }
    }

    // The next window of type W gets the action (it types and clicks what a user would).
    template <class W>
    void Then(std::function<void(W*)> act)
    {
        // Wraps the action so that Poll can offer it whatever window is up. A window of another
        // type gives false and the step waits at the front; the steps behind it wait too, so the
        // queue also fixes the order of the windows. The action is captured by value because it
        // runs long after this function has returned.
        steps_.push_back([act](CWindow* w) {
            auto* typed = dynamic_cast<W*>(w);
            if (!typed)
                return false;
            act(typed);
            return true;
        });
    }
    // Both fields are typed even when the button is Cancel, so a cancelled window is one that was
    // properly filled in.
    void ThenEnter(const std::string& name, const std::string& film, long button = ZezudEzoEnter::kOk)
    {
        Then<ZezudEzoEnter>([=](ZezudEzoEnter* w) {
            Type(w, ZezudEzoEnter::kNameChanged, name);
            Type(w, ZezudEzoEnter::kFilmChanged, film);
            Click(w, button);
        });
    }
    void ThenQuality(long choice, long button = ZezudEzoQuality::kOk)
    {
        Then<ZezudEzoQuality>([=, this](ZezudEzoQuality* w) {
            // Taken before the click below, so it is the choice the window opened with and not the
            // one the test makes.
            qualityShownFirst_.push_back(SelectedQuality(w));
            // Low, Medium and High inside the group's frame (169 by 149 units).
            CNativeView* low = FindControl(w, ZezudEzoQuality::kLow);
            auto* group = low ? dynamic_cast<CRadioGroup*>(low->GetEnclosure()) : nullptr;
            EXPECT_TRUE(group && group->GetFrame().Width() == 169 && group->GetFrame().Height() == 149)
                << "the quality group has no frame";
            // Pictures are saved only when the variable names a folder; an ordinary run leaves no
            // image files.
            if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
                xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/online-quality.png"));
            Click(w, choice);
            Click(w, button);
        });
    }
    // Fills in the whole window and presses the button. The commands are 17505 for the name, 17511
    // the phone, 17512 the e-mail, 17513 the card, 17514 the month and 17515 the year.
    void ThenBilling(const Billing& b, bool keepCard = false, long button = ZezudEzoBilling::kOk)
    {
        Then<ZezudEzoBilling>([=, this](ZezudEzoBilling* w) {
            EditField* card = FindField(w, 17513);
            // The card number the window came up with, noted before it is typed over. The "(no
            // field)" text tells a window without the field from one whose field has nothing in
            // it.
            billingShown_.push_back(card ? card->GetText().c_str() : "(no field)");
            Type(w, 17505, b.name);
            Type(w, 17511, b.phone);
            Type(w, 17512, b.email);
            Type(w, 17513, b.card);
            Type(w, 17514, b.month);
            Type(w, 17515, b.year);
            SetCheckBox(w, keepCard);
            if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
                xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/online-billing.png"));
            Click(w, button);
        });
    }
    // Clicks the window's check box when it is not as wanted.
    static void SetCheckBox(CView* v, bool want)
    {
        // The walk brings all check boxes it meets to the same state, so it suits a window with a
        // single one. A box that is already right must not be clicked, as the click would turn it
        // over.
        if (auto* box = dynamic_cast<NCheckBox*>(v)) {
            if (box->IsChecked() != want)
                xvt_test::Click(box->GetControl());
            return;
        }
        if (RWOrdered* subs = v->GetSubObjects())
            for (std::size_t i = 0; i < subs->entries(); ++i)
                SetCheckBox(static_cast<CView*>(subs->at(i)), want);
    }
    // Gives 0 for Low, 1 for Medium and 2 for High, which relies on the three commands being
    // consecutive numbers, and -1 when none is selected. The group remembers the id of its
    // selected button and not the command, hence the comparison by id.
    static int SelectedQuality(ZezudEzoQuality* w)
    {
        for (long c : {ZezudEzoQuality::kLow, ZezudEzoQuality::kMedium, ZezudEzoQuality::kHigh}) {
            CNativeView* b = FindControl(w, c);
            auto* group = b ? dynamic_cast<CRadioGroup*>(b->GetEnclosure()) : nullptr;
            if (group && group->GetSelectedId() == b->GetId())
                return int(c - ZezudEzoQuality::kLow);
        }
        return -1;
    }

    // Runs on each timer tick and offers the front step one window at most, looking from the end
    // of the document's window list. Windows that are closing are passed over: when two billing
    // steps follow each other, the second must wait for the reopened window and not land in the
    // one the first has just closed.
    void Poll()
    {
        if (steps_.empty() || busy_)
            return;
        RWOrdered* windows = doc_->GetWindows();
        for (std::size_t i = windows ? windows->entries() : 0; i-- > 0;) {
            auto* w = static_cast<CWindow*>(windows->at(i));
            auto* dialog = dynamic_cast<ServiceDialog*>(w);
            if (!dialog || dialog->IsClosing() || !w->IsVisible())
                continue;
            // Typing and clicking inside a step can let the timer tick again. Without this flag
            // the nested tick would start the same front step a second time, in the middle of the
            // first.
            busy_ = true;
            // The step leaves the queue only after it has returned, since popping it earlier would
            // destroy the function while it is still running.
            if (steps_.front()(w))
                steps_.pop_front();
            busy_ = false;
            return;
        }
    }
    // Looks for part of a text among the message boxes of one kind ("ask", "warning" or "error").
    // Tests clear the record before the call they are interested in, so that an earlier box cannot
    // satisfy them.
    static bool Shown(const char* kind, const std::string& part)
    {
        for (const auto& t : shown_dialogs::Texts(kind))
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Reads a number from the film's own key in the machine section. The answer is -1 both when
    // the film has no key and when the key lacks the value, so a comparison with "> 0" is enough
    // to ask whether something was recorded.
    static int32_t FilmValue(const char* film, const char* value)
    {
        PrefKeyRef section, key;
        GetPrefSection(section, "ZezudEzo", kPrefMachine);
        section->GetChild(key, String(film));
        int32_t v = -1;
        if (key)
            key->ReadLong(String(value), v, -1);
        return v;
    }
    // Where the service is expected to keep the film: t0001.jpg is a thumbnail, 0001.jpg the photo
    // at Low or Medium quality and 0001h.jpg the best copy.
    std::string FilmFolder() const { return (root_ / "ZezudEzo" / kFilm).string(); }

    fs::path root_;
    std::unique_ptr<FilmServer> server_;
    std::unique_ptr<TZezudEzoService> service_;
    QTimer poll_;
    // True while a step is running; see Poll.
    bool busy_ = false;
    // Steps still to be played, the next one at the front. A step returns true once it has dealt
    // with its window.
    std::deque<std::function<bool(CWindow*)>> steps_;
    // One entry for each quality window a step has handled, as numbered by SelectedQuality.
    std::vector<int> qualityShownFirst_;
    std::vector<std::string> billingShown_;
    // The card number found in the billing window when it opens again after a refusal.
    std::vector<std::string> reopenedCard_;
    // Static because the test framework makes a new fixture object for each test; a plain member
    // would start from 0 again each time.
    static inline int serial_ = 0;
};

// Each window's Internet > ZezudEzo... lists every film once in each of its submenus, as the menu
// bars are made: to import under the first (Import Photos), to send to under the later ones
// (Export Photos). A bar without the item is left alone.
TEST(OnlineServiceMenusTest, EachFilmImportsFromTheFirstSubmenuAndIsSentToFromTheLaterOnes)
{
    TZezudEzoService service;
    for (const char* film : {"ROLL42", "Summer"})
        service.AddFilm(film);
    // A film's command is a base plus its place in the list: 9300 and up for import, 9400 and up
    // for sending. Summer, at place 1, is therefore 9301 and 9401. The "New Film..." items have
    // commands of their own.
    const std::vector<std::string> both = {"Import Photos:", "New Film... 277", "ROLL42 9300", "Summer 9301",
                                           "Export Photos:", "New Film... 280", "ROLL42 9400", "Summer 9401"};
    const struct {
        const char* window;
        long bar, command;
        bool found;
        std::vector<std::string> listed;  // the item's submenus, each title followed by its items
    } cases[] = {
        {"task window", 7502, 273, true, {"Import Photos:", "New Film... 277", "ROLL42 9300", "Summer 9301"}},
        {"project window", 7503, 269, true, both},
        {"Gallery", 7561, 262, true, both},
        {"task window, asked for the Gallery's item", 7502, 262, false, {}},
    };
    for (const auto& c : cases) {
        // A new bar for each case, so that films appended in one case cannot be found in the next.
        CMenuBar bar(nullptr, c.bar);
        // Flattens the submenus under the item into one list of texts, titles and entries in menu
        // order, so that a wrong place, a wrong command and a double entry all show up in one
        // comparison.
        const auto listed = [&] {
            std::vector<std::string> out;
            for (CSubmenu* menu : bar.GetItems())
                for (const CMenuItem* entry : menu->GetItems())
                    if (entry->GetId() == c.command && entry->GetSubmenu())
                        for (const CMenuItem* sub : entry->GetSubmenu()->GetItems()) {
                            out.push_back(std::string(sub->GetTitle().data()) + ":");
                            if (sub->GetSubmenu())
                                for (const CMenuItem* item : sub->GetSubmenu()->GetItems())
                                    out.push_back(std::string(item->GetTitle().data()) + " " +
                                                  std::to_string(item->GetId()));
                        }
            return out;
        };
        // Taken before the call, as the case whose item is not in the bar has to find the list
        // unchanged.
        const std::vector<std::string> before = listed();
        // Asked again (each menu update asks), nothing is listed twice.
        for (int round = 1; round <= 2; ++round) {
            // The answer says whether the item was found and not whether something was added, so
            // it must be the same in the second round.
            EXPECT_EQ(service.AppendServiceMenuItems(&bar, c.command), c.found) << c.window;
            EXPECT_EQ(listed(), c.found ? c.listed : before) << c.window << ", round " << round;
        }
        // This looks through the whole bar, so in the last case it also shows that no film was put
        // under some other item.
        EXPECT_EQ(bar.FindMenuItem(9300) != nullptr, c.found) << c.window;
    }
}

// The download window shows the task's message in its message line and keeps the Esc hint below it.
TEST_F(OnlineServiceTest, TheDownloadWindowShowsItsMessageAboveTheEscapeHint)
{
    TConverterTask task;
    task.SetCaption("ZezudEzo Download");
    task.SetMessage("Converting your current project");
    task.Begin(10);
    task.Advance(3, 0);
    TVarnekConverterWin* w = task.Window();
    ASSERT_NE(w, nullptr);
    // The casts give null when the layout put a view of another class in these places, which the
    // assertions catch before the titles are read.
    auto* message = dynamic_cast<CText*>(w->GetBinder().view2185);
    auto* hint = dynamic_cast<CText*>(w->GetBinder().view2189);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(message->GetTitle().c_str(), "Converting your current project");
    EXPECT_STREQ(hint->GetTitle().c_str(), "Press on ESC to cancel...");
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
        xvt_test::Settle();
        xvt_test::BackingImage(w->GetOwnXVTWindow()).save(QString(dir) + "/download-window.png");
    }
    task.CloseWindow();
}

TEST_F(OnlineServiceTest, AFilmOpenedByItsIdBringsItsThumbnailsAndBecomesAFilmItem)
{
    std::vector<std::string> shown;
    // The hook refers to a local variable, so it must not be called once the test's body has
    // ended.
    service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>& t) { shown = t; };
    // Here the name and id come from the window. Tests that pass them in the call to DownloadFilm
    // queue no such window.
    ThenEnter("Ann", kFilm);
    service_->DownloadFilm("", "");
    EXPECT_TRUE(steps_.empty());
    // Has to be fatal, because the next lines index the list.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(fs::path(shown[0]).filename(), "t0001.jpg");
    EXPECT_EQ(fs::path(shown[1]).parent_path(), fs::path(FilmFolder()));
    // The film's folder is the user's alone.
    EXPECT_EQ(fs::status(FilmFolder()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    // The film's allowance and expiry, as the server gave them.
    EXPECT_TRUE(Shown("warning", "This film will expire on")) << testing::PrintToString(shown_dialogs::Texts("warning"));
    EXPECT_TRUE(Shown("warning", "You can save 21 more pictures"));
    // No film.json is written in this test, so 24 is what the reference server allows by itself; 2
    // is the number of photos SetUp put in the film.
    EXPECT_EQ(FilmValue(kFilm, "Max"), 24);
    EXPECT_EQ(FilmValue(kFilm, "Current"), 2);
    EXPECT_EQ(service_->GetFilms(), std::vector<std::string>{kFilm});
    // The hold is over and the connection closed; the download window is gone.
    EXPECT_FALSE(service_->IsConnected());
    EXPECT_EQ(service_->GetUseCount(), 0u);
    EXPECT_EQ(TOpcSession::ProgressWindow(), nullptr);
    // OK without typing uses the name and film id of the previous use.
    Then<ZezudEzoEnter>([](ZezudEzoEnter* w) { Click(w, ZezudEzoEnter::kOk); });
    // Emptied so that the count below can only come from the second download.
    shown.clear();
    service_->DownloadFilm("", "");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(service_->GetFilms().size(), 1u);
}

TEST_F(OnlineServiceTest, FilmIdsThatAreNotFilmsAreReportedAndLeaveNothing)
{
    // Joined to the service's folder, "../escape" would name a folder beside it, directly under
    // root_; that is the place looked at below for a trace of it.
    for (const std::string film : {"NOSUCH", "../escape", ""}) {
        xvt_test::ClearShownDialogs();
        bool shown = false;
        service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>&) { shown = true; };
        ThenEnter("Ann", film);
        service_->DownloadFilm("", "");
        EXPECT_FALSE(shown) << film;
        EXPECT_TRUE(Shown("error", "The filmID is not valid, or this film has expired.")) << film;
        EXPECT_TRUE(service_->GetFilms().empty()) << film;
        EXPECT_FALSE(fs::exists(root_ / "escape")) << film;
        EXPECT_FALSE(service_->IsConnected());
        // A step left over from a pass that went wrong would otherwise take the window of the next
        // pass.
        steps_.clear();
    }
    // Cancel asks nothing further.
    ThenEnter("Ann", kFilm, ZezudEzoEnter::kCancel);
    xvt_test::ClearShownDialogs();
    service_->DownloadFilm("", "");
    // No box of any kind, so a cancel is told apart from a failure, which would have shown an
    // error.
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    EXPECT_FALSE(fs::exists(FilmFolder()));
}

// Thumbnails that do not come within the call's time: the failure is said, and no film folder and
// no film are left.
TEST_F(OnlineServiceTest, AFilmWhoseThumbnailsTimeOutIsReportedAndLeavesNothing)
{
    // The new server has another port, so the setting is written again below. Only the thumbnails'
    // path is slowed: the log-in goes through as usual and the failure comes in the middle of the
    // download.
    server_ = std::make_unique<FilmServer>((root_ / "server").string(),
                                           std::vector<std::string>{"--drip", "0.05", "--drip-path", "/thumbnails$"});
    ASSERT_NE(server_->port(), 0);
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefMachine);
    section->WriteLong(String("Port"), server_->port());
    // The limit for a call, set to 1 so that the slow answer runs past it.
    section->WriteLong(String("CallTimeout"), 1);
    bool shown = false;
    service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>&) { shown = true; };
    // With name and film id given, no window has to be answered, so steps_ stays out of this test.
    service_->DownloadFilm("Ann", kFilm);
    EXPECT_FALSE(shown);
    // The service reports a failure at the thumbnails with its log-in message; the tests of wrong
    // thumbnails and of the redirect expect the same words.
    EXPECT_TRUE(Shown("error", "Cannot Login to ZezudEzo")) << testing::PrintToString(shown_dialogs::Texts("error"));
    EXPECT_FALSE(fs::exists(FilmFolder()));
    EXPECT_TRUE(service_->GetFilms().empty());
    EXPECT_EQ(TOpcSession::ProgressWindow(), nullptr);
}

// A server that lies about a film's thumbnails (half the bytes it announced, each photo cut short
// with its length to match, bytes that are no JPEG): the failure is said, and no film folder and
// no film are left.
TEST_F(OnlineServiceTest, AFilmWhoseThumbnailsAreWrongIsReportedAndLeavesNothing)
{
    for (const char* lie : {"short", "cut", "notjpeg"}) {
        SCOPED_TRACE(lie);
        // A server tells one kind of lie, so each pass starts its own and points the settings at
        // its port. The assignment also ends the server of the pass before.
        server_ = std::make_unique<FilmServer>((root_ / "server").string(),
                                               std::vector<std::string>{"--lie", lie, "--lie-path", "/thumbnails$"});
        ASSERT_NE(server_->port(), 0);
        PrefKeyRef section;
        GetPrefSection(section, "ZezudEzo", kPrefMachine);
        section->WriteLong(String("Port"), server_->port());
        xvt_test::ClearShownDialogs();
        bool shown = false;
        service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>&) { shown = true; };
        service_->DownloadFilm("Ann", kFilm);
        EXPECT_FALSE(shown);
        EXPECT_TRUE(Shown("error", "Cannot Login to ZezudEzo")) << testing::PrintToString(shown_dialogs::Texts("error"));
        EXPECT_FALSE(fs::exists(FilmFolder()));
        EXPECT_TRUE(service_->GetFilms().empty());
        EXPECT_FALSE(service_->IsConnected());
        EXPECT_EQ(TOpcSession::ProgressWindow(), nullptr);
    }
}

// A server that sends a film's thumbnails a byte at a time: the download window shows, and Esc in
// it ends the download there, with nothing kept and nothing said.
TEST_F(OnlineServiceTest, EscInTheDownloadWindowEndsADownloadThatDrips)
{
    server_ = std::make_unique<FilmServer>((root_ / "server").string(),
                                           std::vector<std::string>{"--drip", "0.05", "--drip-path", "/thumbnails$"});
    ASSERT_NE(server_->port(), 0);
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefMachine);
    section->WriteLong(String("Port"), server_->port());
    // The call limit is left alone here, unlike in the time-out test, so that it is the key and
    // not the clock that is meant to end the download.
    bool pressed = false;
    QTimer esc;
    // The download window is reached through the session and not through steps_, hence a timer of
    // its own.
    QObject::connect(&esc, &QTimer::timeout, [&] {
        TVarnekConverterWin* w = TOpcSession::ProgressWindow();
        if (!pressed && w && w->IsVisible()) {
            // Set before the key is sent, as sending it may let this timer tick again; Esc must go
            // out once only.
            pressed = true;
            xvt_test::Key(w->GetOwnXVTWindow(), Qt::Key_Escape);
        }
    });
    esc.start(5);
    bool shown = false;
    service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>&) { shown = true; };
    service_->DownloadFilm("Ann", kFilm);
    esc.stop();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(shown);
    // Together with the flag above this separates a cancel from a failure: Esc was sent, and no
    // error was shown.
    EXPECT_TRUE(shown_dialogs::Texts("error").empty()) << testing::PrintToString(shown_dialogs::Texts("error"));
    EXPECT_FALSE(fs::exists(FilmFolder()));
    EXPECT_TRUE(service_->GetFilms().empty());
    EXPECT_FALSE(service_->IsConnected());
    EXPECT_EQ(TOpcSession::ProgressWindow(), nullptr);
}

// A log-in answered with a redirect (a portal, a moved service) is said, and leaves no film.
TEST_F(OnlineServiceTest, ALoginAnsweredWithARedirectIsReported)
{
    // Only the log-in path is redirected, so the download has to fail at its first step, before
    // there is anything to keep.
    server_ = std::make_unique<FilmServer>((root_ / "server").string(),
                                           std::vector<std::string>{"--redirect-path", "/session$"});
    ASSERT_NE(server_->port(), 0);
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefMachine);
    section->WriteLong(String("Port"), server_->port());
    bool shown = false;
    service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>&) { shown = true; };
    service_->DownloadFilm("Ann", kFilm);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(Shown("error", "Cannot Login to ZezudEzo")) << testing::PrintToString(shown_dialogs::Texts("error"));
    EXPECT_FALSE(fs::exists(FilmFolder()));
    EXPECT_FALSE(service_->IsConnected());
}

TEST_F(OnlineServiceTest, PhotosAreFetchedAtTheChosenQualityTheBestOneBilledAfterItsPriceIsAccepted)
{
    // Brings the film's thumbnails to the client; a photo is asked for below by the path of its
    // thumbnail.
    service_->DownloadFilm("Ann", kFilm);
    const std::string thumbnail = FilmFolder() + "/t0001.jpg";
    ASSERT_TRUE(fs::exists(thumbnail));
    struct Case {
        long choice;
        const char* file;
        bool billed;
    } cases[] = {{ZezudEzoQuality::kLow, "0001.jpg", false},
                 {ZezudEzoQuality::kMedium, "0001.jpg", false},
                 {ZezudEzoQuality::kHigh, "0001h.jpg", true}};
    for (const Case& c : cases) {
        // With the copy of the pass before still there, the service would first ask whether to
        // download it again, and an old file could pass for a new one.
        fs::remove(FilmFolder() + "/0001.jpg");
        xvt_test::ClearShownDialogs();
        ThenQuality(c.choice);
        if (c.billed)
            ThenBilling(Billing());
        // The connection opens only inside a hold. The hold is released after the fetch whatever
        // came of it, which closes the connection before the next pass.
        service_->HoldConnection();
        std::string file;
        EXPECT_TRUE(service_->FetchImage("Ann", thumbnail, &file)) << c.file;
        service_->ReleaseHold();
        EXPECT_EQ(fs::path(file).filename(), c.file);
        EXPECT_TRUE(fs::exists(file)) << c.file;
        // Compared with the flag in both directions: the price must be asked for the best quality
        // and must not be asked for the other two.
        EXPECT_EQ(Shown("ask", "Downloading this image will cost you $2.50, which will be billed"), c.billed);
        EXPECT_TRUE(steps_.empty());
    }
    // The quality window opens on Medium every time, also after the best was chosen.
    EXPECT_EQ(qualityShownFirst_, (std::vector<int>{1, 1, 1}));
    // The best copy is answered at once from now on.
    xvt_test::ClearShownDialogs();
    // No hold and no steps this time, so an answer that needed the server or a window could not
    // succeed.
    std::string file;
    EXPECT_TRUE(service_->FetchImage("Ann", thumbnail, &file));
    EXPECT_EQ(fs::path(file).filename(), "0001h.jpg");
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // Other files are used as they are, without any window.
    for (const char* other : {"t12.jpg", "image.jpg", "0001t.jpg"}) {
        // A thumbnail looks like t0001.jpg. These names differ from it by two digits, by having no
        // number and by a "t" behind the digits. None of the files exists: the path is handed back
        // without being opened.
        EXPECT_TRUE(service_->FetchImage("Ann", FilmFolder() + "/" + other, &file));
        EXPECT_EQ(fs::path(file).filename(), other);
    }
}

TEST_F(OnlineServiceTest, ADeclinedPriceOrCancelledWindowDownloadsNothing)
{
    service_->DownloadFilm("Ann", kFilm);
    const std::string thumbnail = FilmFolder() + "/t0002.jpg";
    // Each script queues its windows just before its own fetch, and the cases go from the earliest
    // place where the user can stop to the latest.
    struct Case {
        const char* what;
        std::function<void()> script;
    } cases[] = {
        {"quality cancelled", [this] { ThenQuality(ZezudEzoQuality::kLow, ZezudEzoQuality::kCancel); }},
        {"billing cancelled",
         [this] {
             ThenQuality(ZezudEzoQuality::kHigh);
             ThenBilling(Billing(), false, ZezudEzoBilling::kCancel);
         }},
        {"price declined",
         [this] {
             ThenQuality(ZezudEzoQuality::kHigh);
             ThenBilling(Billing());
             // Message boxes are not service windows and are not reached by steps_. Their answers
             // are queued ahead by button number, 0 for OK and 1 for Cancel.
             xvt_test::PushAnswer({1, true, ""});  // Cancel
         }},
    };
    for (const Case& c : cases) {
        c.script();
        service_->HoldConnection();
        std::string file;
        EXPECT_FALSE(service_->FetchImage("Ann", thumbnail, &file)) << c.what;
        service_->ReleaseHold();
        // Neither the ordinary name nor the one of the best copy may be there, whichever quality
        // had been chosen.
        EXPECT_FALSE(fs::exists(FilmFolder() + "/0002.jpg")) << c.what;
        EXPECT_FALSE(fs::exists(FilmFolder() + "/0002h.jpg")) << c.what;
        EXPECT_FALSE(service_->IsConnected()) << c.what;
        EXPECT_TRUE(steps_.empty()) << c.what;
        steps_.clear();
    }
}

TEST_F(OnlineServiceTest, RefusedBillingDataShowsTheFieldsMessageAndReopensTheWindow)
{
    struct Case {
        Billing entered;
        const char* message;
    };
    // Each of these spoils a single field of an entry that is otherwise accepted, so the message
    // can only be about that field.
    Billing noName, noPhone, noEmail, badCard, badExpiry;
    noName.name = "";
    noPhone.phone = "";
    noEmail.email = "";
    badCard.card = "4111111111111112";
    badExpiry.month = "13";
    const Case cases[] = {{noName, "Name is a required field."},
                          {noPhone, "Phone is a required field."},
                          {noEmail, "EMail is a required field."},
                          {badCard, "Your Credit Card Number is not valid."},
                          {badExpiry, "Your Credit Card Expire Date is not valid."}};
    service_->HoldConnection();
    // Opened once for all the cases; the hold keeps the connection through the refusals, and the
    // Release near the end pairs with this call.
    ASSERT_TRUE(service_->Open("127.0.0.1", server_->port()));
    for (const Case& c : cases) {
        xvt_test::ClearShownDialogs();
        ThenBilling(c.entered);
        // Reopened with what the user left; Cancel there ends the loop without a registration.
        Then<ZezudEzoBilling>([this](ZezudEzoBilling* w) {
            reopenedCard_.push_back(FindField(w, 17513)->GetText().c_str());
            Click(w, ZezudEzoBilling::kCancel);
        });
        OpcBillingRecord record;
        // A cancelled window gives 0 and an accepted registration 1.
        EXPECT_EQ(service_->RegisterBilling(&record), 0) << c.message;
        // Compares the whole list, so a second error box would fail the case as well.
        EXPECT_EQ(shown_dialogs::Texts("error"), std::vector<std::string>{c.message});
        EXPECT_TRUE(steps_.empty()) << c.message;
        steps_.clear();
    }
    // Reopened on the card as the user left it.
    EXPECT_EQ(reopenedCard_[0], "4111111111111111");
    // The entries follow the order of the cases: 0 is the missing name, whose card was good, and 3
    // is the bad card, which must come back as typed and not corrected or cleared.
    EXPECT_EQ(reopenedCard_[3], "4111111111111112");
    // After five refusals a good entry still goes through on the same connection. The record then
    // holds the month as a number, made from the typed "12".
    ThenBilling(Billing());
    OpcBillingRecord record;
    EXPECT_EQ(service_->RegisterBilling(&record), 1);
    EXPECT_STREQ(record.name, "Ann Lee");
    EXPECT_EQ(record.expMonth, 12);
    EXPECT_EQ(record.kind, 2);
    service_->Release();
    service_->ReleaseHold();
}

TEST_F(OnlineServiceTest, CardNumberAndExpiryAreNeverWrittenToTheSettings)
{
    // An earlier version's card data in the clear is taken into the run and removed.
    PrefKeyRef section;
    // The old values are planted after SetUp has made the service, so the service has to pick them
    // up later than at its construction.
    GetPrefSection(section, "ZezudEzo", kPrefUser);
    section->WriteString(String("CreditCard"), String("4012888888881881"));
    section->WriteLong(String("ExpMonth"), 7);
    // Goes through the names of the values instead of reading them, so a value is noticed whatever
    // its type and content.
    const auto storedCard = [] {
        PrefKeyRef s;
        GetPrefSection(s, "ZezudEzo", kPrefUser);
        bool any = false;
        for (uint32_t i = 0; i < s->CountValues(); ++i) {
            String n;
            s->ValueName(n, i);
            const std::string name = n.CStr();
            any = any || name == "CreditCard" || name == "ExpMonth" || name == "ExpYear";
        }
        return any;
    };
    service_->HoldConnection();
    ASSERT_TRUE(service_->Open("127.0.0.1", server_->port()));
    // What is kept shows only in the following pass. The first opens on the planted card and keeps
    // the typed one; the second opens on that one and does not keep it; the third therefore has
    // none to show.
    for (bool keep : {true, false, false}) {
        ThenBilling(Billing(), keep);
        OpcBillingRecord record;
        EXPECT_EQ(service_->RegisterBilling(&record), 1);
        EXPECT_FALSE(storedCard()) << keep;
    }
    // The window opened on the old card, then on the kept one, then on none.
    EXPECT_EQ(billingShown_, (std::vector<std::string>{"4012888888881881", "4111111111111111", ""}));
    PrefKeyRef after;
    GetPrefSection(after, "ZezudEzo", kPrefUser);
    String name;
    // The name is stored, which proves that the user's section was written at all; otherwise
    // finding no card data there would mean little.
    after->ReadString(String("Name"), name, String(""));
    EXPECT_STREQ(name.CStr(), "Ann Lee");
    service_->Release();
    service_->ReleaseHold();
}

TEST_F(OnlineServiceTest, AddingPhotosToAFilmIsFreeUpToItsLastFreePlaceAndSaysWhetherItWorked)
{
    service_->DownloadFilm("Ann", kFilm);
    ASSERT_EQ(service_->GetFilms().size(), 1u);
    // 24 free places, 2 taken: 22 photos go free, the 23rd is billed.
    const std::vector<std::string> photos(22, (root_ / "server/films" / kFilm / "0001.jpg").string());
    EXPECT_TRUE(service_->WithinAllowance(kFilm, photos));
    // The photos are only counted here, nothing is sent: 2 + 22 = 24 just fits, 2 + 23 = 25 does
    // not.
    EXPECT_FALSE(service_->WithinAllowance(kFilm, std::vector<std::string>(23, photos[0])));

    // The argument is the film's place in the service's list, where 0 is the only film. The call
    // gives a name for the card; the file itself is written by the test.
    const std::string card = service_->MakeFilmCardName(0);
    EXPECT_EQ(fs::path(card).filename(), "Card0.jpg");
    WriteJpeg(card);
    xvt_test::ClearShownDialogs();
    // The same card given twice counts as two photos, and they become the film's third and fourth.
    EXPECT_TRUE(service_->SendToFilm(0, {card, card}));
    EXPECT_TRUE(steps_.empty());
    // The words "cost you" stand in each of the price questions tested here, so this rules out all
    // of them.
    EXPECT_FALSE(Shown("ask", "cost you"));
    // The film's count follows the uploads, and the film is shown again with them.
    EXPECT_EQ(FilmValue(kFilm, "Current"), 4);
    // A thumbnail with the number 4 can only come from a new download, as the first one brought
    // two.
    EXPECT_TRUE(fs::exists(FilmFolder() + "/t0004.jpg"));
    service_->ClearFilmCards(0);
    EXPECT_FALSE(fs::exists(card));

    // A film the server no longer has: the failure is answered.
    fs::remove_all(root_ / "server/films" / kFilm);
    WriteJpeg(card);
    // The client still lists the film, so the call gets as far as the server, which then has
    // nothing to add the photo to.
    EXPECT_FALSE(service_->SendToFilm(0, {card}));
    EXPECT_FALSE(service_->IsConnected());
}

// A photo the server refuses is named and the others still go up; the film is shown again with
// them. A film already in the list is not listed twice.
TEST_F(OnlineServiceTest, AFailedPhotoLeavesTheOthersToGoUpAndAFilmIsListedOnce)
{
    service_->DownloadFilm("Ann", kFilm);
    // The film comes in by download, by name and by download again, and must still be there once.
    service_->AddFilm(kFilm);
    service_->DownloadFilm("Ann", kFilm);
    ASSERT_EQ(service_->GetFilms(), std::vector<std::string>{kFilm});

    const std::string card = service_->MakeFilmCardName(0);
    WriteJpeg(card);
    const std::string broken = FilmFolder() + "/Card9.jpg";
    std::ofstream(broken) << "not a picture";
    std::vector<std::size_t> failed;
    // The answer is false as soon as one photo fails, although the other two go up; the list of
    // failures holds places in the given list, so 1 is the middle one.
    EXPECT_FALSE(service_->SendToFilm(0, {card, broken, card}, &failed));
    EXPECT_EQ(failed, std::vector<std::size_t>{1});
    EXPECT_TRUE(fs::exists(root_ / "server/films" / kFilm / "0004.jpg"));
    // The refused photo uses up no number: the two good cards became 0003 and 0004, and a 0005
    // would mean that the broken one was stored too.
    EXPECT_FALSE(fs::exists(root_ / "server/films" / kFilm / "0005.jpg"));
    EXPECT_EQ(FilmValue(kFilm, "Current"), 4);
    EXPECT_TRUE(fs::exists(FilmFolder() + "/t0004.jpg"));
    EXPECT_FALSE(service_->IsConnected());
}

TEST_F(OnlineServiceTest, APaidUploadAsksForBillingAndThePriceFirst)
{
    // One free place left: two photos need billing, and the second is charged.
    std::ofstream(root_ / "server/films" / kFilm / "film.json") << "{\"free\": 3}";
    // The allowance is taken over from the server during the download, so film.json had to be
    // written before this call.
    service_->DownloadFilm("Ann", kFilm);
    ASSERT_EQ(FilmValue(kFilm, "Max"), 3);
    const std::string card = service_->MakeFilmCardName(0);
    WriteJpeg(card);
    // One billing window serves for both photos. Nothing is queued for the price question; the
    // test counts on a box without a queued answer being accepted.
    ThenBilling(Billing());
    xvt_test::ClearShownDialogs();
    EXPECT_TRUE(service_->SendToFilm(0, {card, card}));
    EXPECT_TRUE(steps_.empty());
    EXPECT_TRUE(Shown("ask", "Adding this image to film 'ROLL42' will cost you $0.50"));
}

TEST_F(OnlineServiceTest, ANewFilmIsMadeFromTheCardsAndOpened)
{
    const std::string card = service_->MakeNewFilmCardName();
    EXPECT_EQ(fs::path(card).filename(), "Card0.jpg");
    WriteJpeg(card);
    // Asked for after the first card has been written, the next name must be a new one. No file is
    // written under it, so the film is made from one photo.
    EXPECT_EQ(fs::path(service_->MakeNewFilmCardName()).filename(), "Card1.jpg");
    std::vector<std::string> shown;
    service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>& t) { shown = t; };
    ThenBilling(Billing());
    xvt_test::ClearShownDialogs();
    service_->CreateFilm();
    service_->ClearNewFilmCards();
    EXPECT_TRUE(steps_.empty());
    EXPECT_TRUE(Shown("ask", "Creating a new film will cost you $5.00"));
    EXPECT_TRUE(Shown("warning", "The name of the new film created is "));
    ASSERT_EQ(service_->GetFilms().size(), 1u);
    // One card went in, so the new film is shown with one thumbnail.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(fs::exists(card));
    // A stray card left in the service folder is not a film at the next start.
    WriteJpeg(root_ / "ZezudEzo/Card0.jpg");
    // A second service on the same folder stands for the next start of the program; it has to find
    // the new film and nothing else.
    TZezudEzoService next;
    next.SetUpFolder((root_ / "ZezudEzo").string());
    next.LoadFilms();
    EXPECT_EQ(next.GetFilms(), service_->GetFilms());
}

TEST_F(OnlineServiceTest, TheConnectionIsSharedInsideAHoldAndOpensOnlyInsideOne)
{
    // Without a hold the call is refused even though the server is there and the address is right.
    EXPECT_FALSE(service_->Open("127.0.0.1", server_->port()));
    EXPECT_FALSE(service_->IsConnected());
    service_->HoldConnection();
    // The second call joins the connection of the first and only raises the use count, so two
    // calls to Release are needed before the hold is all that is left.
    ASSERT_TRUE(service_->ConnectToFilm(kFilm, nullptr, nullptr));
    ASSERT_TRUE(service_->ConnectToFilm(kFilm, nullptr, nullptr));
    EXPECT_EQ(service_->GetUseCount(), 2u);
    service_->Release();
    service_->Release();
    EXPECT_TRUE(service_->IsConnected());  // the hold keeps it for the flow's next step
    service_->ReleaseHold();
    EXPECT_FALSE(service_->IsConnected());
    // The film's server was recorded and is used directly from now on.
    PrefKeyRef section, key;
    GetPrefSection(section, "ZezudEzo", kPrefMachine);
    section->GetChild(key, String(kFilm));
    ASSERT_TRUE(key);
    String host;
    key->ReadString(String("ServerName"), host, String(""));
    EXPECT_STREQ(host.CStr(), "127.0.0.1");
}

TEST_F(OnlineServiceTest, AFilmOnAnotherServerIsUsedOnlyWhenTheUserAgrees)
{
    // The film says it is kept on a server the service does not know: another address, where
    // another server serves the same films.
    FilmServer other((root_ / "server").string(), {"--host", "127.0.0.2"});
    ASSERT_NE(other.port(), 0);
    std::ofstream(root_ / "server/films" / kFilm / "film.json") << "{\"host\": \"127.0.0.2\", \"port\": "
                                                                  << other.port() << "}";
    // Declining comes first because agreeing leaves a record: once the film's server has been
    // written to the settings it is used directly, and the question would not come again.
    for (bool agree : {false, true}) {
        xvt_test::ClearShownDialogs();
        xvt_test::PushAnswer({agree ? 0 : 1, true, ""});
        service_->HoldConnection();
        EXPECT_EQ(service_->ConnectToFilm(kFilm, nullptr, nullptr), agree);
        EXPECT_TRUE(Shown("ask", "is kept on the server 127.0.0.2")) << agree;
        EXPECT_EQ(service_->GetUseCount(), agree ? 1u : 0u);
        // FilmValue gives -1 for a film that has no record, so this says that the server's port is
        // stored only after the user has agreed.
        EXPECT_EQ(FilmValue(kFilm, "Port") > 0, agree);
        // A refused connection counts no use, so there is nothing to release in that pass.
        if (agree)
            service_->Release();
        service_->ReleaseHold();
        EXPECT_FALSE(service_->IsConnected());
    }
}

// The service's own server named as the README starts it ("localhost") while the reference
// server names itself by its address: the same server, so nothing is asked.
TEST_F(OnlineServiceTest, TheServicesOwnServerUnderAnotherNameIsNotAnotherServer)
{
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefMachine);
    section->WriteString(String("ServerName"), String("localhost"));
    std::vector<std::string> shown;
    service_->GetHooks().showFilm = [&](const std::string&, const std::vector<std::string>& t) { shown = t; };
    xvt_test::ClearShownDialogs();
    service_->DownloadFilm("Ann", kFilm);
    EXPECT_FALSE(Shown("ask", "is kept on the server")) << testing::PrintToString(shown_dialogs::Texts("ask"));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(IsSameServer("localhost", "127.0.0.1"));
    EXPECT_TRUE(IsSameServer("LocalHost", "localhost"));
    EXPECT_FALSE(IsSameServer("127.0.0.2", "127.0.0.1"));
    EXPECT_FALSE(IsSameServer("", ""));
}

// Downloading a photo again that fails, or whose price is declined, keeps the first download
// byte for byte.
TEST_F(OnlineServiceTest, AFailedOrDeclinedDownloadAgainKeepsTheFirstDownload)
{
    service_->DownloadFilm("Ann", kFilm);
    const std::string thumbnail = FilmFolder() + "/t0001.jpg";
    const std::string first = FilmFolder() + "/0001.jpg";
    ThenQuality(ZezudEzoQuality::kMedium);
    service_->HoldConnection();
    std::string file;
    ASSERT_TRUE(service_->FetchImage("Ann", thumbnail, &file));
    service_->ReleaseHold();
    ASSERT_EQ(file, first);
    // Read in binary so that no byte is translated. A file that cannot be opened gives an empty
    // string, which is why the first copy is asserted not to be empty: otherwise two missing files
    // would compare as equal.
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string kept = bytes(first);
    ASSERT_FALSE(kept.empty());
    struct Case {
        const char* what;
        std::function<void()> script;
    } cases[] = {
        {"price declined",
         [this] {
             // The answers are used in the order they are queued: the question about downloading
             // again comes before the quality window, the price after the billing window.
             xvt_test::PushAnswer({0, true, ""});  // download it again: OK
             ThenQuality(ZezudEzoQuality::kHigh);
             ThenBilling(Billing());
             xvt_test::PushAnswer({1, true, ""});  // the price: Cancel
         }},
        {"download failed",
         [this] {
             xvt_test::PushAnswer({0, true, ""});
             // Medium is saved under the very name of the first copy, so this download would
             // replace that file. The case stands last because the photo taken from the server is
             // not put back.
             ThenQuality(ZezudEzoQuality::kMedium);
             // The server no longer has the photo.
             fs::remove(root_ / "server/films" / kFilm / "0001.jpg");
         }},
    };
    for (const Case& c : cases) {
        c.script();
        service_->HoldConnection();
        EXPECT_FALSE(service_->FetchImage("Ann", thumbnail, &file)) << c.what;
        service_->ReleaseHold();
        EXPECT_TRUE(steps_.empty()) << c.what;
        steps_.clear();
        // Compares the content and not just the presence of the file, so a copy cut short or
        // rewritten is noticed as well.
        EXPECT_EQ(bytes(first), kept) << c.what;
        EXPECT_FALSE(fs::exists(FilmFolder() + "/0001h.jpg")) << c.what;
    }
}

}  // namespace

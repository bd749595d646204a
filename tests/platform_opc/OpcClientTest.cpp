// The online photo service's client against the reference film server on loopback, and against a
// scripted server that drops, stalls or answers garbage.
#include <arpa/inet.h>
#include <netdb.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "opc/Opc.h"
#include "support/FilmServer.h"

namespace {

const std::string kData = TESSALY_TEST_DATA;

// Binary mode keeps the bytes exact, so results can be compared with ==. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, so a server or
    // another reader sees the whole file at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Entry names without "." and "..", in a set so that directory order does not matter. A folder
// that cannot be opened gives an empty set, the same as an empty folder.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Width and height as GraphicsMagick reads the file: an independent reader of what was written.
std::pair<int, int> Identify(const std::string& path)
{
    // The quotes keep the path one shell word, and the tool's complaints are dropped because a
    // failure shows up as 0 by 0.
    std::string command = "gm identify -format '%w %h' '" + path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    int w = 0, h = 0;
    if (p) {
        // Both numbers must be read; a half-read answer is turned into 0 by 0 so it cannot match
        // an expected size.
        if (fscanf(p, "%d %d", &w, &h) != 2)
            w = h = 0;
        pclose(p);
    }
    return {w, h};
}

std::string MakeTemp()
{
    // mkdtemp replaces the X characters inside this string, so after success t itself holds the
    // folder's name. On failure the answer is "", which callers test for and RemoveTree ignores.
    std::string t = "/tmp/opc-test-XXXXXX";
    return mkdtemp(t.data()) ? t : "";
}

void RemoveTree(const std::string& path)
{
    if (!path.empty())
        std::system(("rm -rf '" + path + "'").c_str());
}

// Progress reports and an abort switch shared with the plain callbacks.
std::vector<std::pair<uint32_t, uint32_t>> gReports;
// The number of reports after which Abort asks to stop; a negative value means never. Tests that
// change it set it back to -1, since it is shared by all of them.
std::atomic<int> gAbortAfterReports{-1};

void Progress(int32_t, const uint32_t* totalDone)
{
    // The first number is the total and the second the part done, the order the checks on gReports
    // rely on.
    gReports.emplace_back(totalDone[0], totalDone[1]);
}

int32_t Abort(int32_t)
{
    // With a limit of 1 this answers 0 while gReports is empty and 1 from the first report on.
    // Reports left from an earlier call count too, so gReports is cleared before a limit is set.
    return gAbortAfterReports >= 0 && static_cast<int>(gReports.size()) >= gAbortAfterReports ? 1 : 0;
}

// A record that passes the checks by default; a test replaces just the leading fields it wants to
// spoil. The record holds plain pointers, so the strings given must outlive it, as literals do.
OpcBillingRecord Billing(const char* name = "Ann Smith", const char* phone = "555 0100", const char* email = "ann@example.org",
                         const char* card = "4111 1111 1111 1111", int32_t month = 12, int32_t year = 0)
{
    time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    // Year 0 stands for "choose one". tm_year counts from 1900, so in 2030 it is 130 and the card
    // expires in 2032.
    if (year == 0)  // two years ahead: a card that is still valid
        year = utc.tm_year + 1900 + 2;
    OpcBillingRecord b{};
    b.name = name;
    b.phone = phone;
    b.email = email;
    b.street = "1 Main St";
    b.city = "Springfield";
    // An empty state is accepted: the unchanged record is expected to register with OPC_OK.
    b.state = "";
    b.country = "US";
    b.zipCode = "12345";
    b.creditCard = card;
    b.expMonth = month;
    b.expYear = year;
    return b;
}

// A served folder, made again for each test (the server runs for the whole suite): film ROLL1
// (photo1..3, free 24), film FULL1 (3 pictures, 3 free), film SPARE1 (3 pictures, 4 free) and
// the expired film OLD1; a session open on it; an empty download folder.
class FilmService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder must exist before the server is started on it.
        root_ = MakeTemp();
        server_ = new FilmServer(root_);
    }
    static void TearDownTestSuite()
    {
        // The server goes first, so it is not still serving the folder while the tree is removed.
        delete server_;
        server_ = nullptr;
        RemoveTree(root_);
    }
    void SetUp() override
    {
        // Options belong to the process and not to a handle, so whatever an earlier test set is
        // cleared before the session opens.
        OpcSetOptions({});
        ASSERT_FALSE(root_.empty());
        ASSERT_NE(server_->port(), 0);
        // Uploads and sent films change the served folder; building it again gives each test the
        // same picture counts and allowances.
        RemoveTree(root_ + "/films");
        AddFilm("ROLL1", 24, time(nullptr) + 86400 * 10);
        AddFilm("FULL1", 3, time(nullptr) + 86400);
        AddFilm("SPARE1", 4, time(nullptr) + 86400);
        AddFilm("OLD1", 24, time(nullptr) - 60);
        // The quote tests expect these very prices: 250 for a full-size image, 40 for an upload
        // beyond the allowance and 500 for a new film.
        WriteFile(root_ + "/service.json",
                  R"({"currency": "$", "scale": 100, "prices": {"image": 250, "upload": 40, "film": 500}})");
        folder_ = root_ + "/download";
        RemoveTree(folder_);
        mkdir(folder_.c_str(), 0755);
        // An assertion that fails in SetUp skips the test body but still runs TearDown, which is
        // why handle_ starts as null and is checked there.
        ASSERT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server_->port(), "Tessaly", "client", &handle_), OPC_OK);
        gReports.clear();
        gAbortAfterReports = -1;
    }
    void TearDown() override
    {
        if (handle_)
            OpcClose(handle_);
    }
    // Writes a film as the server reads it from disk: pictures 0001.jpg to 0003.jpg and a
    // film.json with its expiry in Unix seconds and its number of free pictures. The "000" prefix
    // gives four digits only for single-digit numbers.
    void AddFilm(const char* id, int free, time_t expires)
    {
        std::string film = root_ + "/films/" + id;
        std::system(("mkdir -p '" + film + "'").c_str());
        for (int i = 1; i <= 3; ++i)
            WriteFile(film + "/000" + std::to_string(i) + ".jpg", ReadFile(kData + "/photo" + std::to_string(i) + ".jpg"));
        WriteFile(film + "/film.json",
                  "{\"expires\": " + std::to_string(expires) + ", \"free\": " + std::to_string(free) + "}");
    }
    // The request borrows its strings: folder_ lives as long as the fixture, but the film name
    // must be kept alive by the caller until the request is done with.
    OpcFilmRequest Request(const char* film, int32_t size)
    {
        OpcFilmRequest r{};
        r.userName = "ann";
        r.filmName = film;
        r.folder = folder_.c_str();
        r.imageSize = size;
        return r;
    }
    // Fetches one picture into the download folder and hands back the call's result unchecked, so
    // a test can expect a refusal as well as a success.
    int32_t GetImage(const char* film, int32_t number, int32_t size)
    {
        OpcFilmRequest r = Request(film, size);
        OpcImageBlock block{};
        block.number = number;
        return OpcGetImage(handle_, Abort, Progress, &block, &r);
    }
    void RegisterBilling()
    {
        OpcBillingRecord b = Billing();
        // A failed ASSERT here leaves only this helper; the calling test carries on and fails at
        // its next paid call.
        ASSERT_EQ(OpcRegisterBilling(handle_, Abort, &b), OPC_OK);
    }

    // Static because the suite's set-up and tear-down run without a fixture object; the members
    // below are new for each test.
    static inline std::string root_;
    static inline FilmServer* server_ = nullptr;
    std::string folder_;
    OpcHandle handle_ = nullptr;
};

TEST_F(FilmService, LocationNamesTheServerOrAnswersUnknownOrExpired)
{
    struct Case {
        const char* film;
        int32_t result;
    } cases[] = {{"ROLL1", OPC_OK}, {"NOSUCH", OPC_FILM_UNKNOWN}, {"OLD1", OPC_FILM_EXPIRED},
                 {"../ROLL1", OPC_FILM_UNKNOWN}, {"", OPC_FILM_UNKNOWN}};
    for (const Case& c : cases) {
        OpcFilmLocation where;
        // Filling the struct with a non-zero byte first shows that a failed call really clears the
        // host, and that the zero was not there before.
        std::memset(&where, 0x55, sizeof where);
        EXPECT_EQ(OpcGetFilmLocation(handle_, 0, c.film, &where), c.result) << c.film;
        if (c.result == OPC_OK) {
            EXPECT_STREQ(where.host, "127.0.0.1");
            EXPECT_EQ(where.port, server_->port());
        } else {
            EXPECT_EQ(where.host[0], 0) << c.film;
        }
    }
}

TEST_F(FilmService, ThumbnailsAreWrittenWithTheFilmsCountsAndExpiry)
{
    std::string json = ReadFile(root_ + "/films/ROLL1/film.json");
    // AddFilm writes "expires" first, so the number after the first colon is the expiry; stoul
    // skips the space before it and stops at the comma.
    unsigned long expires = std::stoul(json.substr(json.find(':') + 1));
    OpcFilmRequest r = Request("ROLL1", OPC_SIZE_THUMBNAIL);
    ASSERT_EQ(OpcGetThumbnails(handle_, Abort, Progress, 0, 0, &r), OPC_OK);
    EXPECT_EQ(r.pictureCount, 3);
    EXPECT_EQ(r.freePictures, 24);
    EXPECT_EQ(r.expiry, expires);
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"t0001.jpg", "t0002.jpg", "t0003.jpg"}));
    // The longer side becomes 96 and the other follows: photo1 is 1000 by 700, and 700 * 96 / 1000
    // = 67.2 gives 67. The third picture is upright, so there the height is 96.
    EXPECT_EQ(Identify(folder_ + "/t0001.jpg"), std::make_pair(96, 67));
    EXPECT_EQ(Identify(folder_ + "/t0003.jpg"), std::make_pair(72, 96));
    ASSERT_GE(gReports.size(), 2u);
    // The first report comes before any bytes are counted, and the last one must have done equal
    // to total.
    EXPECT_EQ(gReports.front().second, 0u);
    EXPECT_EQ(gReports.back().first, gReports.back().second);
    for (auto [total, done] : gReports)
        EXPECT_LE(done, total);
}

TEST_F(FilmService, AnExpiredOrUnknownFilmGivesNoThumbnails)
{
    // All three give the one code OPC_FILM_INVALID here, whereas the location call tells unknown
    // and expired films apart.
    for (const char* film : {"OLD1", "NOSUCH", "a/b"}) {
        OpcFilmRequest r = Request(film, OPC_SIZE_THUMBNAIL);
        EXPECT_EQ(OpcGetThumbnails(handle_, Abort, Progress, 0, 0, &r), OPC_FILM_INVALID) << film;
    }
    EXPECT_TRUE(Names(folder_).empty());
}

TEST_F(FilmService, ImagesComeAtThreeSizesAndTheFullSizeIsPaid)
{
    // Without registered billing the full size is refused, and the next check shows that no file
    // was begun.
    EXPECT_EQ(GetImage("ROLL1", 1, OPC_SIZE_FULL), OPC_BILLING_REQUIRED);
    EXPECT_TRUE(Names(folder_).empty());
    RegisterBilling();
    // The screen size has a longer side of 768: 700 * 768 / 1000 = 537.6, rounded to 538. The full
    // size keeps the picture's own 1000 by 700.
    struct Case {
        int32_t size;
        std::pair<int, int> seen;
    } cases[] = {{OPC_SIZE_THUMBNAIL, {96, 67}}, {OPC_SIZE_SCREEN, {768, 538}}, {OPC_SIZE_FULL, {1000, 700}}};
    for (const Case& c : cases) {
        ASSERT_EQ(GetImage("ROLL1", 1, c.size), OPC_OK) << c.size;
        EXPECT_EQ(Identify(folder_ + "/0001.jpg"), c.seen) << c.size;
        // The file name does not depend on the size, so each download replaces the one before and
        // the folder holds a single file.
        EXPECT_EQ(Names(folder_), std::set<std::string>{"0001.jpg"});
    }
    // The full size is the served file byte for byte, not a picture encoded again.
    EXPECT_TRUE(ReadFile(folder_ + "/0001.jpg") == ReadFile(kData + "/photo1.jpg"));
    // ROLL1 has three pictures, so number 7 is out of range; that is a bad argument, while an
    // expired film is an invalid film.
    EXPECT_EQ(GetImage("ROLL1", 7, OPC_SIZE_SCREEN), OPC_BAD_ARGUMENT);
    EXPECT_EQ(GetImage("OLD1", 1, OPC_SIZE_SCREEN), OPC_FILM_INVALID);
}

TEST_F(FilmService, QuoteModeTellsThePriceAndTransfersNothing)
{
    OpcCharges charges{};
    // There is nothing to report until some call has been made in quote mode.
    EXPECT_EQ(OpcGetCharges(handle_, 0, 0, 0, 0, &charges), OPC_NO_QUOTE);
    ASSERT_EQ(OpcActivityMode(handle_, 0, OPC_MODE_QUOTE, -1, 0), OPC_OK);
    // A paid item answers OPC_QUOTED and a free one OPC_OK, but in quote mode neither writes a
    // file, as the empty folder shows after the loop.
    struct Case {
        int32_t size;
        int32_t result;
        uint32_t price;
    } cases[] = {{OPC_SIZE_FULL, OPC_QUOTED, 250}, {OPC_SIZE_SCREEN, OPC_OK, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(GetImage("ROLL1", 2, c.size), c.result);
        ASSERT_EQ(OpcGetCharges(handle_, 0, 0, 0, 0, &charges), OPC_OK);
        EXPECT_STREQ(charges.currency, "$");
        EXPECT_EQ(charges.scale, 100);
        // The larger of the two fields is compared, so the check holds whichever of them carries
        // the price; for the free size both must be 0.
        EXPECT_EQ(std::max(charges.amount, charges.total), c.price);
    }
    EXPECT_TRUE(Names(folder_).empty());
    ASSERT_EQ(OpcActivityMode(handle_, 0, OPC_MODE_REAL, -1, 0), OPC_OK);
    // A value that is no known mode is refused.
    EXPECT_EQ(OpcActivityMode(handle_, 0, 5, -1, 0), OPC_BAD_ARGUMENT);
}

TEST_F(FilmService, BillingNamesTheFirstFaultyField)
{
    // In each faulty row the fields before the bad one are valid, so the expected code names the
    // first fault. The card number ending in 1112 fails the Luhn check: its sum is 31, where 4111
    // 1111 1111 1111 gives 30, a multiple of ten. Spaces and dashes between digits are allowed.
    // Month 13, the year 2001 and the far year 2100 are all expiry faults.
    struct Case {
        OpcBillingRecord billing;
        int32_t result;
    } cases[] = {
        {Billing(""), OPC_BILLING_NAME},
        {Billing("Ann", "  "), OPC_BILLING_PHONE},
        {Billing("Ann", "555", ""), OPC_BILLING_EMAIL},
        {Billing("Ann", "555", "a@b", "4111 1111 1111 1112"), OPC_BILLING_CARD},
        {Billing("Ann", "555", "a@b", "card"), OPC_BILLING_CARD},
        {Billing("Ann", "555", "a@b", "4111-1111-1111-1111", 13), OPC_BILLING_EXPIRY},
        {Billing("Ann", "555", "a@b", "4111111111111111", 1, 2001), OPC_BILLING_EXPIRY},
        {Billing("Ann", "555", "a@b", "4111111111111111", 1, 2100), OPC_BILLING_EXPIRY},
        {Billing("Ann", "555", "a@b", "5500 0000 0000 0004", 12), OPC_OK},
        {Billing(), OPC_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpcRegisterBilling(handle_, Abort, &c.billing), c.result) << c.billing.creditCard;
}

TEST_F(FilmService, UploadsAreFreeUpToTheAllowance)
{
    // A film holding fewer pictures than its allowance takes one more for free; a full one charges.
    struct Case {
        const char* film;
        int32_t quote;
    } cases[] = {{"SPARE1", OPC_OK}, {"FULL1", OPC_QUOTED}};
    // For a quote the film name is enough: no path or kind is set, and no count is asked for.
    OpcImageRecord quote{};
    ASSERT_EQ(OpcActivityMode(handle_, 0, OPC_MODE_QUOTE, -1, 0), OPC_OK);
    for (const Case& c : cases) {
        std::snprintf(quote.filmName, sizeof quote.filmName, "%s", c.film);
        EXPECT_EQ(OpcAddImage(handle_, Abort, nullptr, &quote, nullptr), c.quote) << c.film;
    }
    // The charges are those of the last quote, FULL1, so they show the upload price of 40 and not
    // SPARE1's free upload.
    OpcCharges charges{};
    ASSERT_EQ(OpcGetCharges(handle_, 0, 0, 0, 0, &charges), OPC_OK);
    EXPECT_EQ(charges.amount, 40u);
    ASSERT_EQ(OpcActivityMode(handle_, 0, OPC_MODE_REAL, -1, 0), OPC_OK);

    std::string photo = kData + "/photo2.jpg";
    OpcImageRecord upload{};
    upload.kind = 3;
    upload.path = photo.c_str();
    std::snprintf(upload.filmName, sizeof upload.filmName, "SPARE1");
    int32_t count = 0;
    ASSERT_EQ(OpcAddImage(handle_, Abort, Progress, &upload, &count), OPC_OK);
    // SPARE1 starts with three pictures and allows four, so this upload is number 4, is free, and
    // is stored as 0004.jpg.
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(ReadFile(root_ + "/films/SPARE1/0004.jpg") == ReadFile(photo));
    ASSERT_GE(gReports.size(), 2u);
    EXPECT_EQ(gReports.front().second, 0u);
    // The total is the size of the photo itself, so the last report has the file's length in both
    // places.
    EXPECT_EQ(gReports.back(), std::make_pair(uint32_t(ReadFile(photo).size()), uint32_t(ReadFile(photo).size())));
    // Now the film is full: the next upload is paid and needs billing first.
    EXPECT_EQ(OpcAddImage(handle_, Abort, Progress, &upload, &count), OPC_BILLING_REQUIRED);
    RegisterBilling();
    ASSERT_EQ(OpcAddImage(handle_, Abort, Progress, &upload, &count), OPC_OK);
    // With billing registered the paid upload goes through, and the count rises past the allowance
    // of four.
    EXPECT_EQ(count, 5);

    // Billing is in place by now, so the only thing wrong is the file that does not exist.
    std::string missing = root_ + "/missing.jpg";
    upload.path = missing.c_str();
    EXPECT_EQ(OpcAddImage(handle_, Abort, Progress, &upload, &count), OPC_FILE_ERROR);
}

TEST_F(FilmService, SendFilmUploadsTheCardFilesInOrderAsANewFilm)
{
    std::string cards = root_ + "/cards";
    mkdir(cards.c_str(), 0755);
    // Card files keep their number order (10 after 2); the pattern matches without regard to case.
    const char* names[] = {"Card0.jpg", "Card1.jpg", "card2.jpg", "Card10.jpg"};
    // The photos cycle 1, 2, 3, 1, so contents show a wrong order: sorted as text, Card10 would
    // come before card2 and put photo 1 where photo 3 belongs.
    for (int i = 0; i < 4; ++i)
        WriteFile(cards + "/" + names[i], ReadFile(kData + "/photo" + std::to_string(i % 3 + 1) + ".jpg"));
    // This name does not match the pattern; if it were sent all the same, the film would hold a
    // 0005.jpg.
    WriteFile(cards + "/other.jpg", ReadFile(kData + "/photo1.jpg"));
    // The folder is joined to the pattern with a backslash, so the call has to accept that
    // separator as well as the slashes before it.
    std::string pattern = cards + "\\card*.jpg";
    OpcImageRecord record{};
    record.kind = 3;
    record.path = pattern.c_str();
    record.name = "account";
    std::snprintf(record.account, sizeof record.account, "holder");

    ASSERT_EQ(OpcActivityMode(handle_, 0, OPC_MODE_QUOTE, -1, 0), OPC_OK);
    // Sending a film is quoted at the film price of 500, and nothing is uploaded yet.
    EXPECT_EQ(OpcSendFilm(handle_, Abort, nullptr, &record), OPC_QUOTED);
    OpcCharges charges{};
    ASSERT_EQ(OpcGetCharges(handle_, 0, 0, 0, 0, &charges), OPC_OK);
    EXPECT_EQ(charges.amount, 500u);
    ASSERT_EQ(OpcActivityMode(handle_, 0, OPC_MODE_REAL, -1, 0), OPC_OK);
    // A real send needs billing first; the same record is used again once billing is registered.
    EXPECT_EQ(OpcSendFilm(handle_, Abort, Progress, &record), OPC_BILLING_REQUIRED);
    RegisterBilling();
    ASSERT_EQ(OpcSendFilm(handle_, Abort, Progress, &record), OPC_OK);
    // The call writes the new film's name into the record. It is copied here because the record is
    // used for another call below.
    std::string film = record.filmName;
    ASSERT_FALSE(film.empty());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ReadFile(root_ + "/films/" + film + "/000" + std::to_string(i + 1) + ".jpg") ==
                    ReadFile(cards + "/" + names[i]))
            << names[i];
    EXPECT_EQ(Names(root_ + "/films/" + film).count("0005.jpg"), 0u);

    // The new film is served like any other.
    OpcFilmRequest r = Request(film.c_str(), OPC_SIZE_THUMBNAIL);
    ASSERT_EQ(OpcGetThumbnails(handle_, Abort, Progress, 0, 0, &r), OPC_OK);
    EXPECT_EQ(r.pictureCount, 4);

    // A pattern that matches no file is a file error, and no empty film is reported as sent.
    std::string nothing = cards + "/none*.jpg";
    record.path = nothing.c_str();
    EXPECT_EQ(OpcSendFilm(handle_, Abort, Progress, &record), OPC_FILE_ERROR);
}

// The progress callback pumps the program's events, so a user's command may call in again.
OpcHandle gNested = nullptr;
std::vector<int32_t> gNestedResults;

// Each report adds two results, one for a lookup and one for a close on the handle that is busy.
// The close matters most: if it were carried out, the running transfer would go on with a handle
// that had been freed.
void CallAgain(int32_t, const uint32_t*)
{
    OpcFilmLocation where{};
    gNestedResults.push_back(OpcGetFilmLocation(gNested, 0, "ROLL1", &where));
    gNestedResults.push_back(OpcClose(gNested));
}

TEST_F(FilmService, CallsFromInsideACallbackAreRefusedAndTheTransferGoesOn)
{
    gNested = handle_;
    gNestedResults.clear();
    OpcFilmRequest r = Request("ROLL1", OPC_SIZE_THUMBNAIL);
    // The outer call must still succeed although its callback called in again.
    ASSERT_EQ(OpcGetThumbnails(handle_, Abort, CallAgain, 0, 0, &r), OPC_OK);
    ASSERT_FALSE(gNestedResults.empty());
    for (int32_t result : gNestedResults)
        EXPECT_EQ(result, OPC_BAD_ARGUMENT);
    EXPECT_EQ(Names(folder_).size(), 3u);
    OpcFilmLocation where{};
    // The refusal lasts only as long as the transfer: afterwards the same handle answers as usual,
    // so the nested close did not take effect.
    EXPECT_EQ(OpcGetFilmLocation(handle_, 0, "ROLL1", &where), OPC_OK);
}

TEST_F(FilmService, AFolderThatCannotBeWrittenLeavesNothingBehind)
{
    OpcFilmRequest r = Request("ROLL1", OPC_SIZE_THUMBNAIL);
    // A folder that does not exist is a bad argument, while one that exists but cannot be written
    // gives a file error.
    std::string missing = root_ + "/no-folder";
    r.folder = missing.c_str();
    EXPECT_EQ(OpcGetThumbnails(handle_, Abort, Progress, 0, 0, &r), OPC_BAD_ARGUMENT);
    if (geteuid() != 0) {  // root writes anywhere
        chmod(folder_.c_str(), 0555);
        r.folder = folder_.c_str();
        EXPECT_EQ(OpcGetThumbnails(handle_, Abort, Progress, 0, 0, &r), OPC_FILE_ERROR);
        chmod(folder_.c_str(), 0755);
    }
    EXPECT_TRUE(Names(folder_).empty());
}

TEST(FilmServiceLogin, UnreachableServersAndBadArgumentsAreReported)
{
    OpcSetOptions({});
    std::string root = MakeTemp();
    {
        // The inner block ends the server before its folder is removed at the end of the test.
        FilmServer server(root);
        ASSERT_NE(server.port(), 0);
        OpcHandle h = nullptr;
        // An empty name in this place is refused, and so is a host that carries a path or query; a
        // plain host name such as localhost is accepted.
        EXPECT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server.port(), "", "c", &h), OPC_BAD_ARGUMENT);
        EXPECT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1/x?", server.port(), "Tessaly", "c", &h), OPC_BAD_ARGUMENT);
        ASSERT_EQ(OpcInit(0, OPC_VERSION, "localhost", server.port(), "Tessaly", "c", &h), OPC_OK);
        EXPECT_EQ(OpcClose(h), OPC_OK);
    }
    // A port bound but not listening refuses the connection.
    int bound = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 in this zeroed address, so bind picks a free one and getsockname reads back
    // which. Holding the socket open keeps another program from listening there during the test.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(bound, reinterpret_cast<sockaddr*>(&a), &n);
    // A non-null start value shows that a failed OpcInit sets the handle to null itself.
    OpcHandle h = reinterpret_cast<OpcHandle>(1);
    EXPECT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", ntohs(a.sin_port), "Tessaly", "c", &h), OPC_NO_CONNECTION);
    EXPECT_EQ(h, nullptr);
    close(bound);
    RemoveTree(root);
}

// The machine's own name when it resolves to a loopback address: a host that is not loopback by
// name, reachable on 127.0.0.1; "" when the machine is set up otherwise.
std::string OwnNameOnLoopback()
{
    // The zeroed buffer and the length less one make sure the name ends in a zero even if it is
    // cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || std::string(name) == "localhost")
        return "";
    // The name becomes part of a shell command for openssl, so one with characters other than
    // letters, digits, "-" and "." is given up.
    for (const char* c = name; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '.')
            return "";
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return "";
    bool loopback = true;
    for (addrinfo* a = found; a; a = a->ai_next)
        loopback = loopback && (ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr) >> 24) == 127;
    freeaddrinfo(found);
    return loopback ? name : "";
}

TEST(FilmServiceTls, HostsOtherThanLoopbackAreReachedOverTlsOnly)
{
    std::string host = OwnNameOnLoopback();
    if (host.empty())
        GTEST_SKIP() << "the machine's name does not resolve to a loopback address";
    std::string root = MakeTemp();
    std::string cert = root + "/cert.pem", key = root + "/key.pem";
    // Makes a self-signed certificate valid for two days. The host is also given as a
    // subjectAltName, since that is where TLS clients look for the name to match.
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + host +
                       " -addext subjectAltName=DNS:" + host + " -keyout '" + key + "' -out '" + cert +
                       "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    {
        // Both servers share one folder and differ only in TLS, so the different results below
        // come from the connection and not from the content.
        FilmServer secure(root, {"--tls-cert", cert, "--tls-key", key});
        FilmServer plain(root);
        ASSERT_NE(secure.port(), 0);
        ASSERT_NE(plain.port(), 0);
        OpcHandle h = nullptr;
        // A certificate nobody vouches for is refused.
        OpcSetOptions({});
        EXPECT_EQ(OpcInit(0, OPC_VERSION, host.c_str(), secure.port(), "Tessaly", "c", &h), OPC_NO_CONNECTION);
        // Trusted, the session opens; a plain server under that name is never spoken to in clear.
        OpcSetOptions({0, 0, cert.c_str()});
        ASSERT_EQ(OpcInit(0, OPC_VERSION, host.c_str(), secure.port(), "Tessaly", "c", &h), OPC_OK);
        OpcFilmLocation where{};
        // The folder has no films, so "unknown" is the right answer and shows that a request after
        // the login also gets through over TLS.
        EXPECT_EQ(OpcGetFilmLocation(h, 0, "NOSUCH", &where), OPC_FILM_UNKNOWN);
        EXPECT_EQ(OpcClose(h), OPC_OK);
        EXPECT_EQ(OpcInit(0, OPC_VERSION, host.c_str(), plain.port(), "Tessaly", "c", &h), OPC_NO_CONNECTION);
        EXPECT_EQ(h, nullptr);
    }
    // The options pointed at the local string cert; clearing them keeps later tests from using a
    // certificate path that is gone.
    OpcSetOptions({});
    RemoveTree(root);
}

// A server that answers the session request, then treats the next request as scripted: the bytes
// it sends, and whether it then closes or keeps the connection open without a word.
class ScriptedServer {
public:
    // The socket listens before the constructor returns, so a client may connect at once and waits
    // in the queue until the thread accepts it. The thread is started last because Serve uses the
    // members set before it.
    ScriptedServer(std::string reply, bool hang) : reply_(std::move(reply)), hang_(hang)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        socklen_t n = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Shutting the listener down wakes a blocked accept, whose failure ends Serve, and join then
    // waits for that. Serve may also be reading from an open connection, so a client has to be
    // closed before its server goes out of scope.
    ~ScriptedServer()
    {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    uint16_t port() const { return port_; }

private:
    // Reads one request (headers and the body its Content-Length announces); "" when the
    // connection ended first.
    static std::string ReadRequest(int fd)
    {
        std::string in;
        char buf[4096];
        size_t end;
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return "";
            in.append(buf, static_cast<size_t>(n));
        }
        size_t length = 0;
        // The header is found only in exactly this spelling, and its 16 characters are skipped to
        // reach the number. A match inside the body, at or after end, does not count.
        size_t at = in.find("Content-Length: ");
        if (at != std::string::npos && at < end)
            length = std::stoul(in.substr(at + 16));
        // Part of the body may have arrived with the headers: with 300 bytes read and the blank
        // line at 200, 300 - 200 - 4 = 96 body bytes are already here.
        size_t have = in.size() - end - 4;
        // The body is counted and thrown away, but it must be read: closing a socket with unread
        // data can reset the connection, and the client could lose the reply.
        while (have < length) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return "";
            have += static_cast<size_t>(n);
        }
        return in.substr(0, end);
    }
    static void Send(int fd, const std::string& s) { (void)!write(fd, s.data(), s.size()); }
    // Connections are served one after the other until the listener is shut: a session request
    // is answered, any other gets the scripted reply (again, when the client tries once more).
    void Serve()
    {
        const std::string session = R"({"result": 0, "session": "abc123"})";
        for (;;) {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            for (;;) {
                std::string request = ReadRequest(fd);
                if (request.empty())
                    break;
                // rfind with start 0 can match only at the very beginning, so this is a prefix
                // test.
                if (request.rfind("POST /v1/session ", 0) == 0) {
                    Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(session.size()) + "\r\n\r\n" + session);
                    // The connection stays open after a session answer, so the client can send its
                    // next request on it.
                    continue;
                }
                // An empty reply sends nothing: the client then sees either a closed connection
                // or, with hang_ set, silence.
                Send(fd, reply_);
                if (hang_) {
                    // The client gives up and closes; it never gets another byte.
                    char c;
                    while (read(fd, &c, 1) > 0) {
                    }
                }
                // One scripted reply ends the connection. A client that tries again is accepted
                // anew by the outer loop and gets the same reply.
                break;
            }
            close(fd);
        }
    }

    std::string reply_;
    bool hang_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// With announced at 0 the Content-Length is the body's true size. A larger value promises bytes
// that never come, which makes an answer cut short, or a stalled one when the server hangs.
std::string Http(const std::string& type, const std::string& body, size_t announced = 0)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
           std::to_string(announced ? announced : body.size()) + "\r\n\r\n" + body;
}

TEST(FilmServiceFailures, DroppedStalledAndGarbledAnswersAreReportedAndLeaveNoFiles)
{
    // A bundle is one line of JSON, a newline, and then the files' bytes end to end in the listed
    // sizes. This header promises two files of four bytes, so header, newline and twice the
    // smallest JPEG would be a whole bundle; the cases below each spoil something.
    const std::string header = R"({"result": 0, "pictures": 2, "expires": 5, "free": 3, "files": [)"
                               R"({"name": "t0001.jpg", "size": 4}, {"name": "t0002.jpg", "size": 4}]})";
    // The least a whole JPEG is: its start and end markers.
    const std::string jpeg = "\xFF\xD8\xFF\xD9";
    enum Call { Thumbnails, Image, Upload };
    // Most faulty answers count as a lost connection, whether the bytes end early or have the
    // wrong form. A server error page has its own code, and only the rows with hang set may end in
    // a timeout.
    struct Case {
        const char* what;
        Call call;
        std::string reply;
        bool hang;
        int32_t result;
    } cases[] = {
        {"closed without an answer", Thumbnails, "", false, OPC_CONNECTION_LOST},
        {"not HTTP", Thumbnails, "garbage garbage garbage\r\n\r\n", false, OPC_CONNECTION_LOST},
        {"JSON that is not an answer", Thumbnails, Http("application/json", "[1, 2"), false, OPC_CONNECTION_LOST},
        {"a bundle cut short", Thumbnails, Http("application/x-film-bundle", header + "\n" + jpeg + "\xFF", 200), false,
         OPC_CONNECTION_LOST},
        {"a bundle with bytes after its files", Thumbnails,
         Http("application/x-film-bundle", header + "\n" + jpeg + jpeg + "x"), false, OPC_CONNECTION_LOST},
        {"a bundle naming a path", Thumbnails,
         Http("application/x-film-bundle",
              R"({"result": 0, "pictures": 1, "expires": 5, "free": 3, "files": [{"name": "../t0001.jpg", "size": 4}]})"
              "\n" + jpeg),
         false, OPC_CONNECTION_LOST},
        {"an unknown type", Thumbnails, Http("text/html", "<html>"), false, OPC_CONNECTION_LOST},
        {"a server error page", Thumbnails, "HTTP/1.1 500 Oops\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nno",
         false, OPC_SERVER_ERROR},
        {"a bundle whose thumbnail is no JPEG", Thumbnails,
         Http("application/x-film-bundle", header + "\n" + jpeg + "GIF8"), false, OPC_CONNECTION_LOST},
        {"a bundle whose thumbnail ends before its end marker", Thumbnails,
         Http("application/x-film-bundle", header + "\n" + jpeg + "\xFF\xD8\xFF\xE0"), false, OPC_CONNECTION_LOST},
        {"a bundle larger than a bundle may be", Thumbnails,
         Http("application/x-film-bundle",
              R"({"result": 0, "pictures": 2, "expires": 5, "free": 3, "files": [)"
              R"({"name": "t0001.jpg", "size": 100000000}, {"name": "t0002.jpg", "size": 100000000}]})"
              "\n" + jpeg,
              200000000),
         false, OPC_CONNECTION_LOST},
        {"an image that is no JPEG", Image, Http("image/jpeg", "GIF89a"), false, OPC_CONNECTION_LOST},
        {"an image cut short", Image, Http("image/jpeg", jpeg, 100), false, OPC_CONNECTION_LOST},
        {"an image that ends before its end marker", Image, Http("image/jpeg", jpeg + "\xFF\xE0\x00\x10"), false,
         OPC_CONNECTION_LOST},
        {"a stalled bundle", Thumbnails, Http("application/x-film-bundle", header + "\n" + jpeg, 200), true, OPC_TIMEOUT},
        {"a server that never answers", Image, "", true, OPC_TIMEOUT},
        {"an upload the server drops", Upload, "", false, OPC_CONNECTION_LOST},
        {"an upload never answered", Upload, "", true, OPC_TIMEOUT},
    };
    std::string folder = MakeTemp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The short wait of an earlier case must not apply while this session is opened, so the
        // options are reset before each OpcInit.
        OpcSetOptions({});
        ScriptedServer server(c.reply, c.hang);
        OpcHandle h = nullptr;
        ASSERT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server.port(), "Tessaly", "c", &h), OPC_OK);
        // A short wait only where the server never answers: elsewhere a slow machine must not
        // turn the expected result into a timeout.
        const OpcOptions shortWait{2000, 300, nullptr};
        if (c.hang)
            OpcSetOptions(shortWait);
        OpcFilmRequest r{};
        r.userName = "";
        r.filmName = "ROLL1";
        r.folder = folder.c_str();
        r.imageSize = OPC_SIZE_SCREEN;
        if (c.call == Thumbnails) {
            EXPECT_EQ(OpcGetThumbnails(h, Abort, Progress, 0, 0, &r), c.result);
        } else if (c.call == Image) {
            OpcImageBlock block{};
            block.number = 1;
            EXPECT_EQ(OpcGetImage(h, Abort, Progress, &block, &r), c.result);
        } else {
            std::string photo = kData + "/photo1.jpg";
            OpcImageRecord upload{};
            upload.path = photo.c_str();
            std::snprintf(upload.filmName, sizeof upload.filmName, "ROLL1");
            // A count of -1 cannot come from a real upload, so finding it unchanged shows that a
            // failed call does not write the count.
            int32_t count = -1;
            EXPECT_EQ(OpcAddImage(h, Abort, Progress, &upload, &count), c.result);
            EXPECT_EQ(count, -1);
        }
        // In several cases the first thumbnail arrives whole before the bundle fails; it must not
        // be kept either.
        EXPECT_TRUE(Names(folder).empty());
        OpcClose(h);  // answered with the scripted reply (a failure), and frees the handle
    }
    OpcSetOptions({});
    RemoveTree(folder);
}

TEST(FilmServiceFailures, TheAbortCallbackStopsATransferAndLeavesNoFiles)
{
    // The server announces header.size() + 101 bytes: the header, one newline and a file of 100.
    // It sends only four bytes of that file, so the transfer cannot finish by itself.
    const std::string header = R"({"result": 0, "pictures": 1, "expires": 5, "free": 3, "files": [)"
                               R"({"name": "t0001.jpg", "size": 100}]})";
    std::string folder = MakeTemp();
    OpcSetOptions({});
    // The server sends part of the bundle and then waits; the callback aborts after the first report.
    ScriptedServer server(Http("application/x-film-bundle", header + "\n" + "\xFF\xD8\xFF\xE0", header.size() + 101),
                          true);
    OpcHandle h = nullptr;
    ASSERT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server.port(), "Tessaly", "c", &h), OPC_OK);
    OpcFilmRequest r{};
    r.filmName = "ROLL1";
    r.folder = folder.c_str();
    gReports.clear();
    // The callback says stop as soon as one report has been made, which is why gReports is cleared
    // just before.
    gAbortAfterReports = 1;
    EXPECT_EQ(OpcGetThumbnails(h, Abort, Progress, 0, 0, &r), OPC_ABORTED);
    // Put back before the assertion below, which could leave the test early and let the limit stop
    // transfers in later tests.
    gAbortAfterReports = -1;
    ASSERT_FALSE(gReports.empty());
    // The first report already carries the announced length as its total, not the bytes received
    // so far.
    EXPECT_EQ(gReports.front().first, header.size() + 101);
    EXPECT_TRUE(Names(folder).empty());
    // Closing sends a request too, and this server leaves it unanswered, so a short wait keeps the
    // close from taking the default time.
    OpcSetOptions({2000, 300, nullptr});
    OpcClose(h);
    OpcSetOptions({});
    RemoveTree(folder);
}

// The reference server lying about the photos of a film: half the announced bytes and the
// connection closed, more announced than sent, photos cut short with their lengths to match, bytes
// that are no JPEG. Each download fails and nothing of it is kept; the session goes on.
TEST(FilmServiceLies, WrongLengthsAndBadPhotosAreRefusedAndLeaveNoFiles)
{
    const std::string root = MakeTemp();
    std::system(("mkdir -p '" + root + "/films/ROLL1'").c_str());
    WriteFile(root + "/films/ROLL1/0001.jpg", ReadFile(kData + "/photo1.jpg"));
    const std::string folder = MakeTemp();
    // Only "long" ends in a timeout, because the client is left waiting for bytes that do not
    // come; the other lies are noticed from what has arrived.
    const struct {
        const char* lie;
        int32_t result;
    } cases[] = {{"short", OPC_CONNECTION_LOST},
                 {"long", OPC_TIMEOUT},
                 {"cut", OPC_CONNECTION_LOST},
                 {"notjpeg", OPC_CONNECTION_LOST}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lie);
        // The lie is given on the server's command line, so each case starts a server of its own
        // on the same films.
        FilmServer server(root, {"--lie", c.lie});
        ASSERT_NE(server.port(), 0);
        OpcSetOptions({});
        OpcHandle h = nullptr;
        ASSERT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server.port(), "Tessaly", "c", &h), OPC_OK);
        // Silence ends a call soon; elsewhere a slow machine must not turn the result into a timeout.
        if (c.result == OPC_TIMEOUT)
            OpcSetOptions({2000, 300, nullptr});
        OpcFilmRequest r{};
        r.filmName = "ROLL1";
        r.folder = folder.c_str();
        r.imageSize = OPC_SIZE_SCREEN;
        gAbortAfterReports = -1;
        // The same lie is tried on a bundle and then on a single image, with the folder checked
        // after each, so neither way of downloading can hide a leftover of the other.
        EXPECT_EQ(OpcGetThumbnails(h, Abort, Progress, 0, 0, &r), c.result);
        EXPECT_TRUE(Names(folder).empty());
        OpcImageBlock block{};
        block.number = 1;
        EXPECT_EQ(OpcGetImage(h, Abort, Progress, &block, &r), c.result);
        EXPECT_TRUE(Names(folder).empty());
        OpcFilmLocation where{};
        // The lies concern photos only, so a lookup on the same handle must still succeed after
        // two failed downloads.
        EXPECT_EQ(OpcGetFilmLocation(h, 0, "ROLL1", &where), OPC_OK);
        OpcSetOptions({});
        OpcClose(h);
    }
    RemoveTree(folder);
    RemoveTree(root);
}

// Asks to stop once 300 ms have passed since its first call: called at 0, 100 and 300 ms it
// answers 0, 0 and 1. It keeps the time itself because the callback gets no start time.
int32_t AbortSoon(int32_t)
{
    static std::chrono::steady_clock::time_point first;
    static int calls = 0;
    if (calls++ == 0)
        first = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(300))
        return 0;
    // Starting the count again makes the next use measure from its own first call; otherwise the
    // second aborted call would be stopped at once by the old start time.
    calls = 0;
    return 1;
}

// The reference server sending every answer one byte at a time, never silent long enough for
// the stall limit: each call ends by its deadline, and the process-wide abort stops the calls
// that take no callback of their own.
TEST(FilmServiceDrip, EveryCallEndsByItsDeadlineOrItsAbortHoweverSlowlyTheAnswerComes)
{
    const std::string root = MakeTemp();
    std::system(("mkdir -p '" + root + "/films/ROLL1'").c_str());
    WriteFile(root + "/films/ROLL1/0001.jpg", ReadFile(kData + "/photo1.jpg"));
    using Clock = std::chrono::steady_clock;
    // Elapsed time is taken from the steady clock, which changes to the system time do not
    // disturb.
    auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };
    {
        // Every answer drips, a byte each 50 ms: a session answer takes more than 10 s.
        FilmServer server(root, {"--drip", "0.05"});
        ASSERT_NE(server.port(), 0);
        OpcHandle h = nullptr;
        // A byte every 50 ms is far within the 1000 ms stall limit, so only the overall limit of
        // 1500 ms can end this call.
        OpcSetOptions({2000, 1000, nullptr, 1500, nullptr});
        Clock::time_point start = Clock::now();
        EXPECT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server.port(), "Tessaly", "c", &h), OPC_TIMEOUT);
        // Five seconds leaves room for a slow machine, yet is well under the ten and more that the
        // whole answer would need.
        EXPECT_LT(seconds(start), 5.0);
        EXPECT_EQ(h, nullptr);
        // With the overall limit at 60000 ms, the abort callback is the only thing that can end
        // the call in time, so the result must be OPC_ABORTED.
        OpcSetOptions({2000, 1000, nullptr, 60000, AbortSoon});
        start = Clock::now();
        EXPECT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server.port(), "Tessaly", "c", &h), OPC_ABORTED);
        EXPECT_LT(seconds(start), 5.0);
        EXPECT_EQ(h, nullptr);
    }
    {
        // Only the location drips: the session opens, the lookup is stopped.
        FilmServer server(root, {"--drip", "0.05", "--drip-path", "/location$"});
        ASSERT_NE(server.port(), 0);
        OpcSetOptions({});
        OpcHandle h = nullptr;
        ASSERT_EQ(OpcInit(0, OPC_VERSION, "127.0.0.1", server.port(), "Tessaly", "c", &h), OPC_OK);
        OpcFilmLocation where{};
        // The options are changed after the session is open and still govern the next call on the
        // existing handle.
        OpcSetOptions({2000, 1000, nullptr, 1500, nullptr});
        Clock::time_point start = Clock::now();
        EXPECT_EQ(OpcGetFilmLocation(h, 0, "ROLL1", &where), OPC_TIMEOUT);
        EXPECT_LT(seconds(start), 5.0);
        OpcSetOptions({2000, 1000, nullptr, 60000, AbortSoon});
        start = Clock::now();
        EXPECT_EQ(OpcGetFilmLocation(h, 0, "ROLL1", &where), OPC_ABORTED);
        EXPECT_LT(seconds(start), 5.0);
        // The session goes on after the stopped calls.
        OpcSetOptions({});
        std::string folder = MakeTemp();
        OpcFilmRequest r{};
        r.filmName = "ROLL1";
        r.folder = folder.c_str();
        gReports.clear();
        gAbortAfterReports = -1;
        EXPECT_EQ(OpcGetThumbnails(h, Abort, Progress, 0, 0, &r), OPC_OK);
        // This film was made with a single photo, so one thumbnail is the complete result.
        EXPECT_EQ(Names(folder), (std::set<std::string>{"t0001.jpg"}));
        RemoveTree(folder);
        OpcClose(h);
    }
    OpcSetOptions({});
    RemoveTree(root);
}

}  // namespace

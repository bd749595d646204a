#pragma once
// One session with the online photo service through its client calls (platform/opc): the texts
// that name the user and the film, the request records, the quote-and-confirm of paid calls, and
// the coupling of the client's progress and abort callbacks to the shared download window.
#include <cstdint>
#include <string>
#include <vector>

#include "opc/Opc.h"

class TVarnekConverterWin;

// A text of the string table.
std::string ServiceText(long id);
// A film id or film name as it may become a folder's name: 1 to 64 letters, digits, '-' or '_'.
bool IsSafeFilmName(const std::string& name);
// The thumbnail test of a film folder's files: a JPEG whose name without extension is 5
// characters long with a lower-case t before its last character.
bool IsThumbnailName(const std::string& fileName);
// The text of the film's expiry and allowance shown after a download.
std::string FilmInformationText(uint32_t expiry, int32_t maxFree, int32_t current);
// Whether two host names or addresses name the same server: the same name (case aside), or names
// that share an address ("localhost" and "127.0.0.1").
bool IsSameServer(const std::string& a, const std::string& b);
// "$2.50": the currency, the amount over the scale with as many decimals as the scale has zeros.
std::string FormatPrice(const char* currency, int32_t scale, uint32_t amount);

class TOpcSession {
public:
    TOpcSession();
    virtual ~TOpcSession();
    TOpcSession(const TOpcSession&) = delete;
    TOpcSession& operator=(const TOpcSession&) = delete;

    virtual short Open(const std::string& server, uint16_t port);
    virtual short Close();
    // The base folder of film folders and card files.
    virtual std::string GetFolderPath() const = 0;

    short GetFilmLocation(const std::string& filmId, std::string* host, uint16_t* port);
    void SetUserName(const std::string& name) { userName_ = name; }
    // Also sets the film folder (base folder/film).
    void SetFilm(const std::string& name);
    // Downloads the film's thumbnails into the film folder: their full paths and the information text.
    short GetFilm(std::vector<std::string>* thumbnails, std::string* information);
    short DownloadImage(int32_t number);
    short RegisterBilling(const OpcBillingRecord& billing);
    short AddImage(const OpcBillingRecord& billing, const std::string& film, const std::string& file,
                   const std::string& progressText, short paid);
    short SendFilm(const OpcBillingRecord& billing, std::string* newFilm);

    // The download window shared by every session.
    static void OpenProgressWindow();
    static void CloseProgressWindow();
    static void SetProgressAutoClose(short on);
    static TVarnekConverterWin* ProgressWindow();

    bool IsConnected() const { return handle_ != nullptr; }
    int32_t GetLastResult() const { return lastResult_; }
    const std::string& GetServer() const { return server_; }
    const std::string& GetUserName() const { return userName_; }
    const std::string& GetFilmName() const { return filmName_; }
    const std::string& GetFilmFolder() const { return filmFolder_; }
    int32_t GetQuality() const { return quality_; }
    void SetQuality(int32_t quality) { quality_ = quality; }
    // The pictures in the film after the last upload (-1 when unknown).
    int32_t GetPictureCount() const { return pictureCount_; }

    // The client's callbacks (public for the client's C calls).
    static void ProgressCallback(int32_t, const uint32_t* totalDone);
    static int32_t AbortCallback(int32_t);

    void SetLastResult(int32_t result) { lastResult_ = result; }
    // The account a new film belongs to (the image record's name and account fields).
    void SetAccount(const std::string& name, const std::string& key)
    {
        accountName_ = name;
        accountKey_ = key;
    }

private:
    // Runs a paid call in quote mode and asks the user to accept its price. 1: go on in real mode;
    // 0: refused, or no price could be had (the call is then not made).
    template <class Call>
    short QuoteAndConfirm(Call call, const std::string& question, bool reopenAlways);
    void ShowMessage(long stringId);

    std::string server_;
    std::string userName_;
    std::string filmName_;
    int32_t quality_ = 0;
    std::string filmFolder_;
    OpcHandle handle_ = nullptr;
    int32_t lastResult_ = 0;
    int32_t pictureCount_ = -1;
    std::string accountName_;
    std::string accountKey_;
};

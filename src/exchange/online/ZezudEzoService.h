#pragma once
// The program's front end of the online photo service: connection sharing, the server of each
// film, the local film folders and their file names, the film list and its menu items, and the
// steps of each flow (download a film, fetch a photo at a quality, create a film, add photos).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/online/OpcSession.h"

class CMenuBar;

class TZezudEzoService : public TOpcSession {
public:
    // What the windows above this folder do for the service.
    struct Hooks {
        // The thumbnails of a film that has just been downloaded, for the user to see and use.
        std::function<void(const std::string& film, const std::vector<std::string>& thumbnails)> showFilm;
        // Whether a picture of that file is open now.
        std::function<bool(const std::string& path)> isPictureOpen;
        // The film list changed: menus take the new items.
        std::function<void()> filmsChanged;
        // Before a flow talks to the service: the Gallery, when open, shown in organising mode with its
        // current folder refreshed; with internetFolder its "Internet" folder, when it has one, made current.
        std::function<void(bool internetFolder)> organizeGallery;
    };

    TZezudEzoService();
    ~TZezudEzoService() override;

    Hooks& GetHooks() { return hooks_; }

    // The folder "ZezudEzo" in the program's data folder, made when missing.
    void SetUpFolder();
    void SetUpFolder(const std::string& folder);
    // One film per sub-folder of the service folder.
    void LoadFilms();
    // A film not listed yet becomes the list's last.
    void AddFilm(const std::string& name);
    const std::vector<std::string>& GetFilms() const { return films_; }

    void HoldConnection() { hold_ = 1; }
    void ReleaseHold();
    short Open(const std::string& server, uint16_t port) override;
    virtual void Release();
    std::string GetFolderPath() const override { return folder_; }
    using TOpcSession::GetFilmFolder;
    uint32_t GetUseCount() const { return useCount_; }
    short IsHeld() const { return hold_; }

    // The service's own server, from the settings ("ServerName", "Port" of "ZezudEzo").
    std::string DefaultHost() const;
    uint16_t DefaultPort() const;

    bool ConnectToFilm(const std::string& filmId, std::string* server, uint16_t* port);
    bool FetchImage(const std::string& firstName, const std::string& thumbnail, std::string* file);
    void DownloadFilm(const std::string& firstName, const std::string& filmId);
    void ImportFilm(long index);
    void CreateFilm();
    // True when every file went up. The positions of the files that did not (the user stopping is
    // no failure) go to failed.
    bool SendToFilm(long index, const std::vector<std::string>& files, std::vector<std::size_t>* failed = nullptr);
    bool WithinAllowance(const std::string& filmId, const std::vector<std::string>& files);

    std::string GetFilmFolder(long index) const;
    std::string MakeFilmCardName(long index) const;
    std::string MakeNewFilmCardName() const;
    void ClearFilmCards(long index) const;
    void ClearNewFilmCards() const;

    // Film items: 9300 + n imports film n, 9400 + n sends to it.
    static constexpr long kImportCommandBase = 9300;
    static constexpr long kExportCommandBase = 9400;
    static constexpr std::size_t kMaxFilmItems = 99;
    // Adds each film's items to the submenus of the item with that command (a menu of the bar or
    // one of its direct items): its import item to the first submenu, its export item to every
    // later one, unless an item of that title is there; rebuilds the bar. True when the item was
    // found.
    bool AppendServiceMenuItems(CMenuBar* bar, long command) const;

    // The billing window until the client accepts its data (1, with the record) or the user cancels (0).
    using TOpcSession::RegisterBilling;
    short RegisterBilling(OpcBillingRecord* record);
    short AskFilmId();
    short AskQuality(int32_t* quality);
    short AskBilling(bool load = true);
    void SaveBilling();

private:
    Hooks hooks_;
    std::string folder_;
    std::vector<std::string> films_;
    uint32_t useCount_ = 0;
    short hold_ = 0;
};

// The application's service (null when there is none).
TZezudEzoService* GetZezudEzoService();
void SetZezudEzoService(TZezudEzoService* service);

// Whether a file lies in a film folder of the service ("ZezudEzo/<film>/<file>") and is a JPEG.
bool IsFilmPhoto(const std::string& path);
// The name the service is given for downloads of photos placed in projects.
inline constexpr const char* kFilmFetchName = "Tessaly";

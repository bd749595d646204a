#pragma once
// Finding a photo whose file is missing: the search dialog (what to do: search the drives, locate
// the file by hand or ignore the photo), the progress window of a search (the folder being
// searched; Esc stops it) and the locator that puts them before the user and runs the search.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "foundation/FileType.h"
#include "foundation/Search.h"
#include "layouts/app/LayoutBindings.h"
#include "ui/ModalDialog.h"

class CImage;
class TFileServices;

class TARNSearchDialog : public TModalDialog {
public:
    enum : long { kLayoutId = 1646, kSearch = 12501, kLocate = 12502, kIgnore = 12503, kNetwork = 12504 };
    // Answers of Run.
    enum : short { kSearchLocal = 0, kSearchNetwork = 1, kLocateByHand = 2, kIgnorePhoto = 3 };

    using TModalDialog::TModalDialog;
    ~TARNSearchDialog() override;

    // Shows the photo's image (a copy, when there is one), name and type and runs modally; the
    // answer (the window is gone then).
    short Run(const CImage* image, const std::string& fileName, const std::string& typeText);

    void DoCommand(long command, CObjectRWC* data) override;
    short DoCancel(short close) override;

    // While it runs (tests): the bound views.
    const TARNSearchDialogData& Views() const { return binder_; }
    // The dialog running now, or null.
    static TARNSearchDialog* Running();

private:
    TARNSearchDialogData binder_;
    short* result_ = nullptr;
    short answer_ = 0;
};

class TTARNSearchWin : public TModalDialog {
public:
    enum : long { kLayoutId = 1147 };
    using TModalDialog::TModalDialog;
    ~TTARNSearchWin() override;

    // Shows the heading for the file and opens without waiting. *cancelled is set by Esc; *self is
    // cleared when the window goes.
    void Init(const CImage* image, const std::string& fileName, short* cancelled, TTARNSearchWin** self);
    // The folder being searched, cut 10 units before the picture.
    virtual void SetLocation(const std::string& folder);
    std::string Location() const;
    // The search no longer follows the window: Esc and closing report to nobody.
    void Detach()
    {
        cancelled_ = nullptr;
        self_ = nullptr;
    }

    void DoCommand(long command, CObjectRWC* data) override;
    short DoOk(short close) override;
    short DoCancel(short close) override;

    const TTARNSearchWinIDData& Views() const { return binder_; }

private:
    void EndExclusive();

    TTARNSearchWinIDData binder_;
    bool exclusive_ = false;
    short* cancelled_ = nullptr;
    TTARNSearchWin** self_ = nullptr;
};

// The application's photo locator: the search that a missing photo's reference runs (FicNom::Locate)
// while a project is read. The dialog comes first; an automatic search shows the progress window,
// showing a volume at once and a folder at most once a second, and stops at Esc.
class TPhotoLocator : public TMissingFileResolver {
public:
    explicit TPhotoLocator(TFileServices* files);
    ~TPhotoLocator() override;

    int32_t Search(const MBString& pattern, const FileTypePtr& type, NFSName& outName, ListHandle* outList,
                   const NFSName& folder) override;
    bool ChosenByUser() const override { return chosen_; }

    // Each file of the photo's name and type the search comes upon is put to the user; a skipped
    // one lets the search go on and is not offered again.
    int32_t Accept(const NFSName& candidate) override;
    void BeginVolume(const MBString& volumeName) override;
    void BeginItem(const MBString& item) override;
    int32_t ShouldContinue() override;
    void OnBegin() override;
    void OnEnd() override;

    TTARNSearchWin* ProgressWindow() const { return progress_; }
    // Tests: the clock (calendar seconds) and the searches over the volumes.
    void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }
    using VolumeSearch = std::function<int32_t(bool network, const MBString& pattern, const FileTypePtr& type,
                                               NFSName& out, ListHandle* list, SearchObserver* observer)>;
    void SetVolumeSearch(VolumeSearch search) { volumes_ = std::move(search); }

private:
    void Show(const MBString& folder);

    TFileServices* files_;
    std::string name_;
    FileTypePtr type_;                    // while Search runs: the photo's type
    std::set<std::string> offered_;       // while Search runs: the files put to the user
    std::unique_ptr<CImage> thumbnail_;   // while Search runs: the photo's stored thumbnail, or null
    TTARNSearchWin* progress_ = nullptr;
    short cancelled_ = 0;
    std::time_t lastProgress_ = 0;
    CDocument* owner_ = nullptr;   // while Search runs: the document its windows belong to
    bool chosen_ = false;
    std::function<std::time_t()> clock_;
    VolumeSearch volumes_;
};

// Registers the two windows' classes with the layouts.
void RegisterPhotoSearchWindows();

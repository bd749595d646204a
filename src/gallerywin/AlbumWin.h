#pragma once
// The Gallery window (description 1100): the album's two tabs, each a strip of folders and a grid
// of thumbnails, in a narrow mode docked beside the project windows and an organising mode as
// wide as the main frame with its panel of buttons. And the program's desktop, which creates the
// Gallery document, docks its window and keeps it out of tiling and cascading.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/views/WindowPlacer.h"
#include "foundation/FileType.h"
#include "gallerywin/GalleryViews.h"
#include "layouts/app/LayoutBindings.h"
#include "projectwin/MainWindowBases.h"
#include "layouts/app/ViewVisibilityToggle.h"
#include "ui/SmallViews.h"

class CButton;
class ImageView;
class TAlbumDoc;
class TAlbumImageContainerView;
class TAlbumFolderContainerView;
class TAlbumTabView;

class TAlbumWin : public CaptureWindow, public TabbedPanelHost {
public:
    static constexpr long kDescriptionId = 1100;
    enum : long {
        kOrganize = 8504,
        kLeaveOrganize = 8505,
        kSourceList = 287,
        kEndTitleEdit = 8564,
        kAddPhotos = 8507,
        kAddProjects = 229,
        kAddToFolder = 8566,
    };
    // Submenus of the menu bar: File > Single Scan, File > Acquire Photos, Internet > ZezudEzo...
    static constexpr short kSingleScanMenu = 188;
    static constexpr short kAcquireMenu = 189;
    static constexpr short kFilmMenu = 262;

    TAlbumWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
              long menuBarId);
    ~TAlbumWin() override;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoMenuCommand(long command, short shift, short control) override;
    void UpdateMenus(CMenuBar* bar) override;
    void DispatchKey(const KeyEvent& key) override;
    // The wheel turned over the window at a point of its client area (120 a notch, away from the
    // user positive): over the thumbnail grid it scrolls the grid.
    void DoMouseWheel(const CPoint& where, int turn);
    void Show() override;
    void DoActivate() override;
    void DoSize(int width, int height) override;
    CNAV* CreateKeyHandler() override;
    // A folder title being typed is finished once the key focus has gone from its field.
    void SetKeyFocus(CView* view) override;

    virtual void UpdateButtons(bool redraw);
    virtual void ShowModeViews(bool redraw);
    // Resizes horizontally: width 0 keeps the current width (and leaves the organising mode).
    virtual void SetWidth(bool anchorRight, int width);
    virtual void Refresh();
    virtual void ShowImagesTab();
    virtual void ShowProjectsTab();
    virtual void WidenTemporarily();
    virtual bool RestoreWidth();
    virtual int GetSelectedSource() const;
    virtual void SelectSource(int index);
    COLOR GetBackgroundColor() const { return expanded_ ? 0x98C8C8 : 0xA0A0C0; }
    short IsExpanded() const override { return expanded_; }
    // The info button of an image view pressed or released; the information window fills it.
    virtual void InfoButton(ImageView* view, bool pressed);
    // Finishes the folder title being edited in place, if any.
    void EndTitleEdits();
    // File > Single Scan and Acquire Photos list the scanning sources (whenever they are known).
    void FillScanMenus();
    // Internet > ZezudEzo... lists the online service's films not listed yet.
    void FillFilmMenu(CMenuBar* bar);

    TAlbumDoc* GetAlbumDoc() const;
    const TAlbumWin1100Data& Views() const { return views_; }
    TAlbumFolderContainerView* GetFolderContainer() const;
    TAlbumImageContainerView* GetImageContainer() const;
    TAlbumTabView* GetTabView(bool projects) const;
    int GetSavedWidth() const { return savedWidth_; }

    // Whether the scanning sources are listed (the listing of the run started when not); list 1769
    // stays empty until they are.
    static std::function<bool()>& ScanSources();
    // Lists the sources again (at opening, and when the background listing has ended; redraw:
    // the buttons and menus follow at once).
    void FillSourceList(bool redraw);
    // What the add dialog gave: the files, their type and whether the user chose that type.
    struct ChosenFiles {
        std::vector<std::string> files;
        FileTypePtr type;
        int16_t typeChosen = 0;
    };
    // The open dialog of the file services for photos or projects: false when cancelled, else the
    // chosen files.
    static std::function<bool(const std::string& title, bool projects, ChosenFiles* chosen)>& ChooseFiles();

    // The add buttons (commands 8507, 229): the chosen files, each test-opened, go as one step
    // into the tab's default album, made when missing.
    virtual void AddPhotosOrProjects(bool projects);
    // Command 8566 of the organising mode: the chosen files go as one step into the open album,
    // photos on the Images tab, projects on the Projects tab.
    virtual void AddToOpenFolder();

    // A bound view of description 1100 by its id (none when missing).
    CView* View(long id) const;

private:
    void ShowTab(bool projects);
    // Centres the organising panel's captions under their controls without letting them touch.
    void FitPanelCaptions();
    void FitBalloons();
    void PlaceSourceList();
    // Page Up and Down, Home and End scroll the thumbnail grid; false for other keys.
    bool ScrollGridByKey(const KeyEvent& key);
    CButton* Button(long id) const;
    void SetButton(long id, bool enabled, bool redraw);
    int OuterWidth() const;
    // The outer width at which the organising panel fits beside the leave button.
    int PanelWidth() const;
    void BringToFront();

    TAlbumWin1100Data views_;
    // The organising mode's views that the layout makes hidden (1657 and the "K" button 1779), shown
    // and hidden through the toggles the factory gave with them.
    std::unique_ptr<ViewVisibilityToggle> organisingPanel_, organisingButton_;
    short expanded_ = 0;
    short keepSavedWidth_ = 0;
    int savedWidth_ = 0;
    // The outer left edge before the organising mode widened the window (none yet: kNoLeft).
    static constexpr int kNoLeft = -0x7FFFFFFF;
    int savedLeft_ = kNoLeft;
    bool scanning_ = false;
    // The menus' update after queued commands, once after the last.
    TPutOffWork pendingMenus_;
};

// The program's desktop: the link to the one Gallery document, its docking and the free area
// beside it for the other windows.
class TGalleryAccess : public AppDesktop {
public:
    explicit TGalleryAccess(CApplication* application) : AppDesktop(application) {}
    using AppDesktop::operator=;
    ~TGalleryAccess() override;

    TAlbumDoc* GetAlbumDoc() const { return doc_; }
    void ShowGallery();
    void DockGallery();
    // Docks the Gallery window and brings it to the front; false without one.
    bool ResetGallery();
    void ForgetAlbumDoc() { doc_ = nullptr; }
    // The Gallery window's outer rectangle (empty without one).
    IntRect GetGalleryRect();
    TAlbumWin* GetGalleryWindow() const;

    void Tile() override;
    void Cascade() override;
    void PlaceWindow(CWindow* window, const IntRect* rect) override;
    IntRect GetPlacementArea() override { return GetFreeArea(); }
    short IsManagedWindow(CWindow* window) override;
    virtual IntRect GetFreeArea();

    static TGalleryAccess* Get();

private:
    TAlbumDoc* doc_ = nullptr;
};

// Registers the layout classes of the Gallery's window and its thumbnail maker.
void InstallGalleryWindow();
// What the application's Gallery commands reach.
CDesktop* MakeGalleryDesktop(CApplication* application);
void ShowGallery();
bool IsGalleryOpen();
bool IsGalleryDocument(CDocument* document);
void CloseGallery();
// Posts the Gallery's close to the command queue (it runs after the command that asked for it).
void PostCloseGallery();
// The current folder of the Gallery window shown afresh, when the Gallery is open.
void RefreshGalleryFolder();
void OrganizeGallery();
// The Gallery's part of a start-window choice: the current folder refreshed and the window shown;
// 1 widens it for the cue card, 3 adds photos.
void GalleryStartOption(short option);
// Renders photo files for the thumbnail database.
class TThumbnailMaker& GalleryThumbnailMaker();

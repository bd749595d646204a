#pragma once
// Services of later subsystems that the project window and its document reach: the control bar's
// key mode and the tool palette (editing tools), scanning, substituting a photo, the Gallery, the
// Internet menu (e-mail, sharing, the online service's films) and the plug-in host's image
// registry. An empty slot leaves its menu items disabled.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMenuBar;
class ImageCache;
class TProgressMonitor;
class TVarnekDoc;
class TVarnekWin;

// The image objects a project's filter results use, and the filter steps applied in it; the
// plug-in host gives each project document one (through ProjectWindowSlots::makeImageRegistry).
class ProjectImageRegistry {
public:
    virtual ~ProjectImageRegistry() = default;
    // Closes the images no longer in use.
    virtual void CloseUnused() = 0;
    // After a successful save (the history dropped): hands the results still in use to the open
    // Gallery; false when no Gallery window is open.
    virtual bool HandToGallery() { return false; }
    // Recompresses the filtered results it recorded (once the project is gone).
    virtual void RecompressFiltered() = 0;
};

struct ProjectWindowSlots {
    // The control bar shows a mode's Apply and Cancel: every key then goes to the work area.
    std::function<bool(TVarnekWin*)> attributeBarKeyMode;
    // Enables (true) or disables the window's tool palette.
    std::function<void(TVarnekWin*, bool enable)> enablePalette;

    // Scanning. Fills the menu bar's "Single Scan" (182, commands 9000 + the source's number) and
    // "Acquire Photos" (183, 9100 + number) submenus with the sources.
    std::function<void(CMenuBar*)> fillScanMenus;
    // Selects source number (1 for the first); false when it cannot be selected.
    std::function<bool(int source)> selectScanSource;
    // Acquires from the selected source: the file the user saved it as (*file, of *type) and its
    // FlashPix copy in the image cache (*cacheFile); false when the acquisition failed or was
    // cancelled.
    std::function<bool(TVarnekWin*, std::string* file, uint32_t* type, std::string* cacheFile)> acquireScan;
    // The image cache of the file services: an acquired file's entry leaves it once the photo is
    // inserted, so that the next scan is read afresh.
    std::function<ImageCache*()> imageCache;

    // Substitute: the file choice (0 chosen; 13032 with the name and type of a file not valid for
    // its type; anything else cancelled), and the undoable replacement of the selected photo.
    std::function<int32_t(std::string* path, uint32_t* type, TProgressMonitor* progress)> chooseSubstitute;
    std::function<void(TVarnekDoc*, TProgressMonitor*, const std::string& path, uint32_t type)> substitute;

    // The Gallery window put back in its place (Reposition Gallery); false when it is not open.
    std::function<bool()> resetGallery;
    // The Gallery window's controls brought up to date after a project's selection changed.
    std::function<void()> refreshGallery;

    // The Internet menu: Send E-mail (285), the sharing client (271), a new film (280), the online
    // service's film items (9400 and on, by index), and the service filling the film items into
    // the submenus of the bar's item with that command.
    std::function<void(TVarnekDoc*)> sendEmail;
    std::function<void(TVarnekDoc*)> shareWithPictra;
    std::function<void(TVarnekDoc*)> newFilm;
    std::function<void(TVarnekDoc*, int index)> filmCommand;
    std::function<bool(CMenuBar*, long command)> appendServiceMenuItems;

    // The plug-in host's image registry for a new project document (made while it is constructed).
    std::function<std::unique_ptr<ProjectImageRegistry>(TVarnekDoc*)> makeImageRegistry;
};
ProjectWindowSlots& GetProjectWindowSlots();

// The document's commands that go to these slots (Send E-mail, Pictra, New Film, the films):
// true when the command was one of them.
bool DoSlotDocumentCommand(TVarnekDoc* document, long command);

// Commands of the scanning and film items.
constexpr long kScanCommandBase = 9000;    // Single Scan: 9001 to 9099
constexpr long kAcquireCommandBase = 9100; // Acquire Photos
constexpr long kFilmCommandBase = 9400;    // films: 9400 to 9498

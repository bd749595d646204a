#pragma once
// The application's desktop with the window services of the user interface: the list of open
// windows at the end of the Window menu, Tile (7550) and Cascade (7549), and the cascaded
// placement of a newly opened window.

#include <vector>

#include "framework/views/ModalDesktop.h"
#include "foundation/IntRect.h"

class CSubmenu;

class WindowPlacer : public TModalDesktop {
public:
    explicit WindowPlacer(CApplication* application);
    ~WindowPlacer() override;
    WindowPlacer& operator=(const CDesktop& other);

    void AddWindow(CWindow* window) override;
    void RemoveWindow(CWindow* window) override;
    short WindowActivated(CWindow* window) override;

    virtual void BuildWindowMenu();
    // Brings the window of a Window-menu entry to the front; false for an id no entry has.
    virtual short DoWindowMenuCommand(long id);
    virtual void Tile();
    virtual void Cascade();
    // At the cascade position; without a rectangle the window keeps its size up to the area's
    // bottom-right corner.
    virtual void PlaceWindow(CWindow* window, const IntRect* rect);
    virtual IntRect GetPlacementArea();
    virtual short IsManagedWindow(CWindow* window);
    virtual void ClearWindowMenu() = 0;
    virtual CSubmenu* GetWindowMenu() = 0;
    virtual short NextWindowCommand(short previous) = 0;
    virtual void RedrawWindowMenu() = 0;

    // Gives the window an exact outer rectangle (frame and title included).
    static void MoveOuterRect(CWindow* window, const IntRect& rect);
    static void SetRight(IntRect& r, int32_t x);
    static void SetBottom(IntRect& r, int32_t y);
    // One window of a tiling of n windows over the rectangle.
    static void TileWindow(CWindow* window, int i, int n, const IntRect& rect);
    // The rectangle window i of n gets when the rectangle is tiled.
    static IntRect TilePart(int i, int n, const IntRect& rect);

    struct Entry {
        CWindow* window;
        short command;
    };
    const std::vector<Entry>& GetEntries() const { return entries_; }
    const IntPoint& GetCascadeOffset() const { return offset_; }

private:
    std::vector<Entry> entries_;
    IntPoint offset_{0, 0};
};

// The desktop of the program's windows: the Window menu is submenu 7547 of the front window's
// menu bar (else 274), its entries take the commands 31999, 31998 and down. Every window shows its
// own menu bar, the task window's above the others: each bar's Window menu is built alike.
class AppDesktop : public WindowPlacer {
public:
    explicit AppDesktop(CApplication* application) : WindowPlacer(application) {}
    using WindowPlacer::operator=;
    void BuildWindowMenu() override;
    void ClearWindowMenu() override;
    CSubmenu* GetWindowMenu() override;
    short NextWindowCommand(short previous) override { return previous == 0 ? 31999 : short(previous - 1); }
    void RedrawWindowMenu() override;

private:
    // The window whose bar is being built; none: the front window.
    CWindow* MenuWindow();
    CWindow* building_ = nullptr;
};

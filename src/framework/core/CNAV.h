/*
 * Arranges navigators as a tree: each holds an ordered list of entry pointers, one current entry,
 * and links to its parent navigator and an entry there. Bindings pair a key with a direction, and
 * the searches take a test, its data and a second test for nested navigators. They answer through
 * two out parameters, the navigator and the entry, because the target may lie in a nested one.
 * Subclasses vary the moves by overriding virtual steps, while a separate registry connects
 * toolkit windows with navigators.
 */
#pragma once
// Keyboard navigator: moves the key focus between a window's controls with Tab, Back-tab, arrows
// and mnemonics; navigators nest (radio groups).

#include <list>
#include <map>

#include "framework/base/KeyEvent.h"
#include "framework/base/NavEntry.h"
#include "xvt/xvt_defs.h"

class CView;
class CSubview;
class CRadioGroup;

struct NavDirection {
    long angle = 0;  // 0 right/next, 90 up/previous, 180 left/previous, 270 down/next
    long kind = 0;   // 0 none, 1 step, 2 enter

    NavDirection() = default;
    // The double modulo brings any angle into 0 to 359, also negative ones: -90 % 360 is -90, plus
    // 360 is 270, and 450 becomes 90.
    NavDirection(long a, long k) : angle(((a % 360) + 360) % 360), kind(k) {}
    void SetAngle(long a) { angle = ((a % 360) + 360) % 360; }
    // Equality compares raw angles, which works because the constructor and SetAngle both
    // normalise: 360 and 0 compare equal. Code that writes the public angle field directly has to
    // keep it in 0 to 359 itself.
    bool operator==(const NavDirection& o) const { return angle == o.angle && kind == o.kind; }
    bool operator!=(const NavDirection& o) const { return !(*this == o); }
    bool IsBackward() const;
    NavDirection ForChild() const;
    static const NavDirection& Empty();
};

struct KeyBinding {
    NavDirection direction;
    KeyEvent key;
};

// The tests below are plain function pointers and cannot capture anything, so whatever they
// compare against travels in the untyped data argument. The caller must pass the type the chosen
// test expects.
class CNAV;
using NavTest = bool (*)(NavEntry* entry, const void* data);
using NavDescendTest = bool (*)(CNAV* child, const void* data);

class CNAV {
public:
    explicit CNAV(CView* owner);
    // A member-wise copy would leave two navigators holding the same raw entry and binding
    // pointers, so copying is ruled out.
    CNAV(const CNAV&) = delete;
    CNAV& operator=(const CNAV&) = delete;
    virtual ~CNAV();

    virtual NavDirection FindKeyDirection(const KeyEvent& key) const;
    virtual bool FindFocusEntry(CNAV** nav, NavEntry** entry);
    virtual bool FindMnemonicEntry(const KeyEvent& key, CNAV** nav, NavEntry** entry);
    virtual void UnfocusEntry(NavEntry* entry);
    virtual void FocusEntry(NavEntry* entry);
    virtual bool Navigate(const NavDirection& dir, const KeyEvent& key, NavEntry* from, CNAV** nav, NavEntry** entry);
    virtual NavEntry* CreateNavigatorEntry(CNAV* child);
    virtual NavEntry* CreateViewEntry(CView* view);
    virtual CNAV* CreateRadioNavigator(CRadioGroup* group);
    virtual bool TestEntry(bool backward, NavEntry* entry, CNAV** nav, NavEntry** out, bool setCurrent, NavTest test,
                           const void* testData, NavDescendTest descend, const void* descendData);
    virtual bool SearchEntries(bool backward, int startMode, NavEntry* from, CNAV** nav, NavEntry** out,
                               bool setCurrent, NavTest test, const void* testData, NavDescendTest descend,
                               const void* descendData);
    virtual NavEntry* RestoreOrFirstEntry(NavTest test, const void* testData, NavDescendTest descend,
                                          const void* descendData);

    void SetKeyBinding(const KeyEvent& key, const NavDirection& dir);
    void InsertEntry(long position, NavEntry* entry);
    // The count serves as the position just past the last entry: with three entries the new one
    // goes in at 3.
    void AppendEntry(NavEntry* entry) { InsertEntry(GetEntryCount(), entry); }
    void MoveEntry(long position, NavEntry* entry);
    void RemoveEntry(NavEntry* entry);
    void ClearEntries();
    void AddSubviews(CView* view);
    NavEntry* FindEntryForView(CView* view);
    void AddKeyToView(const KeyEvent& key, CView* view);
    CView* GetOwner() const;
    bool FollowCurrent(CNAV** nav, NavEntry** entry, NavTest test, const void* data);
    bool HandleKey(const KeyEvent& key, NavEntry* from, CNAV** nav, NavEntry** entry);
    bool DoKey(const KeyEvent& key);
    void RefreshFocus();
    void UnfocusCurrent();
    void SetWrapMode(long mode) { wrapMode_ = mode; }
    long GetWrapMode() const { return wrapMode_; }
    void SetRestartOnEntry(long flag) { restartOnEntry_ = flag; }
    long GetEntryCount() const { return static_cast<long>(entries_.size()); }

    NavEntry* GetCurrent() const { return current_; }
    // Stores the pointer and nothing else: no focus moves, and the entry is not checked against
    // the list.
    void SetCurrent(NavEntry* e) { current_ = e; }
    CNAV* GetParent() const { return parent_; }
    NavEntry* GetParentEntry() const { return parentEntry_; }
    const std::list<NavEntry*>& GetEntries() const { return entries_; }
    std::size_t GetBindingCount() const { return bindings_.size(); }

    // Tests in use.
    static bool CanTakeFocusTest(NavEntry* e, const void*);
    static bool IsActiveTest(NavEntry* e, const void*);
    static bool ViewIsTest(NavEntry* e, const void* view);
    static bool ViewInWindowTest(NavEntry* e, const void* window);
    static bool HasMnemonicTest(NavEntry* e, const void* key);
    // Ignores both arguments, so the data passed along with it may be null.
    static bool AlwaysDescend(CNAV*, const void*) { return true; }

protected:
    std::list<NavEntry*> entries_;
    std::list<KeyBinding*> bindings_;
    NavEntry* current_ = nullptr;
    CNAV* parent_ = nullptr;
    NavEntry* parentEntry_ = nullptr;
    CView* owner_ = nullptr;
    long wrapMode_ = 1;
    long restartOnEntry_ = 1;
};

class WindowKeyNavigator : public CNAV {
public:
    explicit WindowKeyNavigator(CSubview* window);
    ~WindowKeyNavigator() override;
};

// A navigator a window makes itself: registered for the window's keys until it goes.
class RegisteredNavigator : public CNAV {
public:
    // Construction names no window; RegisterFor supplies it in a separate call.
    explicit RegisteredNavigator(CView* owner) : CNAV(owner) {}
    ~RegisteredNavigator() override;
    // Offers the keys of that toolkit window to this navigator.
    void RegisterFor(WINDOW win);
};

// Overrides none of the navigation methods, so whatever sets it apart from its base has to be set
// up in the constructor.
class ArrowKeyNavigator : public CNAV {
public:
    explicit ArrowKeyNavigator(CView* owner);
    ~ArrowKeyNavigator() override = default;
};

class SpatialNavigator : public CNAV {
public:
    explicit SpatialNavigator(CView* owner) : CNAV(owner) {}
    ~SpatialNavigator() override = default;
    bool FindFocusEntry(CNAV** nav, NavEntry** entry) override;
    bool Navigate(const NavDirection& dir, const KeyEvent& key, NavEntry* from, CNAV** nav, NavEntry** entry) override;
    // Compares just two entries at a time, so a search can keep the best so far and replace it
    // while walking the candidates.
    static bool IsCloser(NavEntry* from, const NavDirection& dir, NavEntry* best, NavEntry* candidate);
};

// The navigator of a radio group: arrows move between its buttons and check them.
class NRADNAV : public ArrowKeyNavigator {
public:
    explicit NRADNAV(CRadioGroup* group);
    ~NRADNAV() override = default;
    void FocusEntry(NavEntry* entry) override;
    NavEntry* RestoreOrFirstEntry(NavTest test, const void* testData, NavDescendTest descend,
                                  const void* descendData) override;
    CRadioGroup* GetGroup() const { return group_; }

private:
    // Not owned: the defaulted destructor leaves the group alone.
    CRadioGroup* group_;
};

// Navigators by toolkit window; key events are offered to them before the window sees them.
class WindowHandlerRegistry {
public:
    WindowHandlerRegistry() = default;
    void Register(WINDOW win, CNAV* nav);
    void Unregister(CNAV* nav);
    CNAV* Find(WINDOW win) const;
    bool DispatchKey(const KeyEvent& key);

private:
    // The two maps mirror each other, one for finding the navigator of a window, the other for
    // finding the window from the navigator alone. Change them together. Their keys allow one
    // navigator per window and one window per navigator.
    std::map<WINDOW, CNAV*> byWindow_;
    std::map<CNAV*, WINDOW> byNavigator_;
    bool dispatching_ = false;
};

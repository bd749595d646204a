#pragma once
// Help on views: each view may carry a help context of three entries (the hint shown in the
// information line, a further text, the help file's value); the help manager keeps them, finds the
// one that applies to a view by climbing its enclosures, and opens the help file.

#include <string>
#include <unordered_map>

#include "power/CGeometry.h"
#include "rw/RWCollectable.h"
#include "rw/RWHashTable.h"

class CView;

// A stored value (a string-table id) or a function of the carrying view, the pointer in that
// view's coordinates and the asker's three words (button, Shift, Control).
class HelpEntry {
public:
    using Function = long (*)(CView* owner, const CPoint& local, short a, short b, short c);
    HelpEntry() = default;
    HelpEntry(int value) : value_(value) {}
    HelpEntry(long value) : value_(value) {}
    HelpEntry(Function f) : function_(f) {}
    short IsComputed() const { return function_ ? 1 : 0; }
    long Evaluate(CView* owner, const CPoint& local, short a, short b, short c) const
    {
        return function_ ? function_(owner, local, a, b, c) : value_;
    }

private:
    long value_ = 0;
    Function function_ = nullptr;
};

class XHelpContext : public RWCollectable {
public:
    enum : RWClassID { kClassId = 1799 };

    XHelpContext() = default;
    explicit XHelpContext(CView* owner) : owner_(owner) {}
    XHelpContext(CView* owner, const XHelpContext& entries);
    // A context without owner, as the windows hand it to SetHelpContext.
    static XHelpContext FromTexts(HelpEntry first, HelpEntry second = HelpEntry(), HelpEntry third = HelpEntry());

    RWCollectable* newSpecies() const override { return new XHelpContext; }
    RWCollectable* copy() const override { return new XHelpContext(*this); }
    RWClassID isA() const override { return kClassId; }
    int compareTo(const RWCollectable* other) const override;
    unsigned hash() const override;
    bool isEqual(const RWCollectable* other) const override;

    CView* GetOwner() const { return owner_; }
    const HelpEntry& Entry(int i) const { return entries_[i]; }

private:
    CView* owner_ = nullptr;
    HelpEntry entries_[3];
};

// What shows a hint: the main window's information line.
class HintReceiver {
public:
    virtual ~HintReceiver() = default;
    virtual void ShowHint(long value) = 0;
};

// The one help manager; the application's subclass names the help file and opens it.
class HelpManagerBase {
public:
    HelpManagerBase();
    HelpManagerBase(const HelpManagerBase&) = delete;
    HelpManagerBase& operator=(const HelpManagerBase&) = delete;
    virtual ~HelpManagerBase();

    // Opens the help file's contents at a value (0: the contents page).
    virtual void ShowHelp(long value);
    // Opens the help file's index.
    virtual void ShowFinder();
    virtual std::string GetHelpFile() = 0;
    // The platform's part: shows the file (command 3 contents with the value, 11 the finder).
    virtual void OpenHelpFile(const std::string& file, long command, long value) = 0;

    // Gives a view its entries, replacing those it had.
    void SetHelpContext(CView* owner, const XHelpContext& context);
    // The context of the view or its nearest enclosure that has one (owner set to that view), or null.
    XHelpContext* FindHelpContext(CView* view, CView** owner);
    // The first entry at a window point, handed to the receiver (0 when no context applies).
    void ShowHintForView(CView* view, const CPoint& windowPoint, short a, short b, short c, HintReceiver* receiver);
    // Opens help at the third entry (0 when no context applies).
    void ShowHelpForView(CView* view, const CPoint& windowPoint, short a, short b, short c);
    // Evaluates one entry (0..2) for a view at a window point; 0 without a context.
    long EvaluateEntry(CView* view, const CPoint& windowPoint, int entry, short a, short b, short c);

    std::size_t ContextCount() const { return contexts_.entries(); }

    // The application's help manager, or null.
    static HelpManagerBase* Get();

private:
    friend void ForgetHelpView(const CView* view);
    void ForgetView(const CView* view);

    RWHashTable contexts_;
    CView* lastView_ = nullptr;
    XHelpContext* lastContext_ = nullptr;
    bool cacheValid_ = false;
};

#pragma once
// Puts a group of new objects on the page as one undoable step (17048 "Paste", and the drop
// names 18000 "Copy" and 17002 "Move") and leaves them selected. Undo takes the same objects off
// the page, redo puts them back.
#include <functional>
#include <string>

#include "framework/views/TCommand.h"
#include "graphics/objects/GraphicObject.h"

class SelectionPayload;
class TVarnekDoc;

class InsertObjectsAction : public TAction {
public:
    static constexpr long kPasteId = 17048;

    // From the clipboard's content: its copies for this paste (see SelectionPayload).
    InsertObjectsAction(TVarnekDoc* document, SelectionPayload* content, float unit, const RealPoint& centre,
                        const void* window, long nameId = kPasteId, short post = 1);
    // From a group of objects (a drop): copies of its objects.
    InsertObjectsAction(TVarnekDoc* document, const GraphicObjectRef& group, long nameId, short post = 1);

    // False when there is nothing to put on the page.
    short Do() override;
    void Undo() override;
    void Redo() override;

    const CompositeObjectRef& Objects() const { return objects_; }

    // The product name a pasted group carries (none in this object model unless a reader sets
    // the query).
    static void SetProductNameQuery(std::function<std::string(const CompositeObjectRef&)> query);
    // Opens a web page with the desktop's browser (the shell fills it; empty opens nothing).
    static void SetPageOpener(std::function<bool(const std::string&)> opener);
    // The product whose page a pasted group may offer to open, and the page.
    static constexpr const char* kProductName = "Curio Case 2.0";
    static constexpr const char* kProductPage = "https://www.curio-case.example/";

private:
    // Offers the product's web page when the group carries its name; opened only when the user
    // agrees.
    void OfferProductPage();
    CompositeObjectRef objects_;
    TVarnekDoc* document_;
};

/*
 * Builds a group of copies at construction, from clipboard content or from the children of a given
 * group, and adds that same group to the page in Do and in Redo. Undo removes it by way of the
 * selection, while the action keeps holding the objects. Two hooks shared by all actions, a name
 * query and a page opener, let the first run end with a question to the user.
 */
#include "projectwin/InsertObjectsAction.h"

#include "foundation/String.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"

namespace {

std::function<std::string(const CompositeObjectRef&)>& ProductNameQuery()
{
    // A function-local static, so a hook can be set before this file's other statics exist; it
    // stays empty until its setter runs.
    static std::function<std::string(const CompositeObjectRef&)> query;
    return query;
}

std::function<bool(const std::string&)>& PageOpener()
{
    static std::function<bool(const std::string&)> opener;
    return opener;
}

}  // namespace

InsertObjectsAction::InsertObjectsAction(TVarnekDoc* document, SelectionPayload* content, float unit,
                                         const RealPoint& centre, const void* window, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document)
{
    if (content)
        objects_ = content->MakePasteCopy(unit, centre, window);
}

InsertObjectsAction::InsertObjectsAction(TVarnekDoc* document, const GraphicObjectRef& group, long nameId,
                                         short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document)
{
    // An unset group gives n = 0 and so an empty step, which Do refuses; a child without a clone
    // is skipped.
    for (int i = 0, n = group.IsSet() ? group->ChildCount() : 0; i < n; ++i) {
        GraphicObjectRef copy = GraphicObjectList::At(group->Children(), uint32_t(i))->Clone();
        if (copy.IsSet())
            objects_->AddChild(copy);
    }
}

void InsertObjectsAction::SetPageOpener(std::function<bool(const std::string&)> opener)
{
    PageOpener() = std::move(opener);
}

void InsertObjectsAction::SetProductNameQuery(std::function<std::string(const CompositeObjectRef&)> query)
{
    ProductNameQuery() = std::move(query);
}

short InsertObjectsAction::Do()
{
    if (objects_->ChildCount() == 0)
        return 0;
    // Redo does the placing, so both runs are alike; the offer sits only here, so a redo does not
    // ask again.
    Redo();
    OfferProductPage();
    return 1;
}

void InsertObjectsAction::Undo()
{
    // The removal works on the current selection, so the group must be selected first.
    document_->SetSelection(objects_, false);
    document_->RemoveSelectedObjects();
}

void InsertObjectsAction::Redo()
{
    document_->AddObjects(objects_);
}

void InsertObjectsAction::OfferProductPage()
{
    const auto& query = ProductNameQuery();
    if (!query)
        return;
    // Exact comparison: a name differing in letter case is another name.
    if (String(query(objects_).c_str()).Compare(String(kProductName), false) != 0)
        return;
    // Pasted or dropped data may come from any program: the page opens only when the user says so.
    const std::string question = std::string("The pasted objects come from ") + kProductName +
                                 ". Open its web page (" + kProductPage + ") in the browser?";
    // Answer 0 is the first button, "Open". The text goes through "%s" so that a percent sign in
    // it is not read as a format.
    if (xvt_dm_post_ask("Open", "Cancel", nullptr, "%s", question.c_str()) == 0)
        if (const auto& open = PageOpener())
            open(kProductPage);
}

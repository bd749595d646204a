/*
 * Builds documents, windows and views from records registered by id and layer. CreateView() finds
 * the record for the current layer and runs its creator; its callers then run the initialiser,
 * after any subviews when a child list is being built. Objects are remembered by id during a
 * creation pass, so that code run within it can find them, and forgotten when the outermost call
 * ends. FactoryLayerGuard counts nested calls and puts the default layer back after the last.
 */
#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDocument.h"
#include "framework/views/PAFactory.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CString.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(PAFactory, 20130, "PAFactory", CNotifier)
PWR_DEFINE_CLASS(CDataMembers, 20131, "CDataMembers", CObjectRWC)

namespace {
const char* const kFile = "XVTPatch/cfactory";
int gNesting = 0;

CObjectRWC* Application()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? static_cast<CObjectRWC*>(g->GetApplication()) : nullptr;
}
}  // namespace

int PAFactory::GetNesting() { return gNesting; }

FactoryLayerGuard::FactoryLayerGuard(PAFactory* factory) : factory_(factory), defaultLayer_(factory->defaultLayer_)
{
    // The count is shared by all factories in the program.
    ++gNesting;
}

FactoryLayerGuard::~FactoryLayerGuard()
{
    // Nested calls keep the layer in use; only the outermost guard resets it, to the default read
    // when that guard was made.
    if (--gNesting == 0)
        factory_->currentLayer_ = defaultLayer_;
}

PAFactory::PAFactory(short alreadyConstructed)
{
    currentLayer_ = 0;
    if (!alreadyConstructed) {
        defaultLayer_ = 0;
        records_ = new std::map<long, Layers>;
        documentChildren_ = new Children;
        windowChildren_ = new Children;
        viewChildren_ = new Children;
    }
}

// The tables are owned through raw pointers, and a member-wise copy would delete them twice, so
// copying is reported as a fatal error.
PAFactory::PAFactory(const PAFactory& o) : CNotifier(o) { PwrFatalError(0, kFile, 203); }

PAFactory::~PAFactory()
{
    EndCreationPass();
    delete records_;
    delete documentChildren_;
    delete windowChildren_;
    delete viewChildren_;
}

PAFactory::Children* PAFactory::ChildrenOf(long kind) const
{
    switch (kind) {
    case 1: return documentChildren_;
    case 2: return windowChildren_;
    case 3: return viewChildren_;
    // Kind 4, used by CreateApplicationView(), has no child table and ends here.
    default: return nullptr;
    }
}

const ChildList* PAFactory::FindChildren(long kind, long parentId) const
{
    Children* c = ChildrenOf(kind);
    if (!c)
        return nullptr;
    auto it = c->find(parentId);
    return it == c->end() ? nullptr : &it->second;
}

const ViewRecord* PAFactory::FindRecord(long id, long layer) const
{
    auto it = records_->find(id);
    if (it == records_->end())
        return nullptr;
    auto r = it->second.find(layer);
    return r == it->second.end() ? nullptr : &r->second;
}

void PAFactory::RegisterView(long id, long classId, long kind, ViewCreator creator, ViewInitialiser initialiser,
                             long parentId, long layer, short createWithParent, long parentChildCount, long childIndex)
{
    auto found = records_->find(id);
    // Tells whether the id is new in any layer. A later layer only adds its record: the parent,
    // count and index it passes are ignored.
    bool first = found == records_->end();
    Layers& layers = first ? (*records_)[id] : found->second;
    ViewRecord rec;
    rec.classId = classId;
    rec.kind = kind;
    rec.creator = creator;
    rec.initialiser = initialiser;
    rec.createWithParent = createWithParent;
    layers.emplace(layer, rec);  // the first registration of (id, layer) wins
    if (!first)
        return;
    Children* children = ChildrenOf(kind);
    if (!children)
        return;
    auto it = children->find(parentId);
    // The first child registered for a parent fixes the length of the list; counts given by later
    // ones are not used.
    if (it == children->end())
        it = children->emplace(parentId, ChildList(parentChildCount)).first;
    // An index outside the parent's list is not stored.
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < it->second.ids.size())
        it->second.ids[static_cast<std::size_t>(childIndex)] = id;
}

CObjectRWC* PAFactory::CreateView(long id, long kind, CObjectRWC* parent, short force)
{
    auto it = records_->find(id);
    // An unknown id, a layer without a record and a wrong kind each post a warning and give null.
    if (it == records_->end()) {
        xvt_dm_post_warning(CString(32115L).c_str(), id);
        return nullptr;
    }
    auto r = it->second.find(currentLayer_);
    if (r == it->second.end()) {
        xvt_dm_post_warning(CString(32117L).c_str(), currentLayer_, id);
        return nullptr;
    }
    const ViewRecord& rec = r->second;
    if (rec.kind != kind) {
        xvt_dm_post_warning(CString(32119L).c_str(), id, kind);
        return nullptr;
    }
    // Declined without a warning, so a null result does not have to mean an error.
    if (!force && !rec.createWithParent)
        return nullptr;
    CObjectRWC* obj = nullptr;
    if (rec.creator) {
        // A creator may build further views through this factory, so the outer id is saved and put
        // back afterwards.
        const long outer = building_;
        building_ = id;
        obj = rec.creator(this, parent);
        building_ = outer;
    }
    // Remembered before the caller runs the initialiser, which can therefore look the object up by
    // its id.
    if (obj)
        RememberInstance(id, obj);
    return obj;
}

void PAFactory::InitView(long id, CObjectRWC* object, long extra)
{
    const ViewRecord* rec = FindRecord(id, currentLayer_);
    // A missing record or initialiser is passed over silently, unlike in CreateView().
    if (rec && rec->initialiser) {
        const long outer = building_;
        building_ = id;
        rec->initialiser(this, object, extra);
        building_ = outer;
    }
}

// emplace() keeps the first object of an id; a second one made in the same pass is not found by
// id.
void PAFactory::RememberInstance(long id, CObjectRWC* object) { instances_.emplace(id, object); }

CObjectRWC* PAFactory::FindCreatedObject(long id) const
{
    auto it = instances_.find(id);
    return it == instances_.end() ? nullptr : it->second;
}

// Drops the pointers only; the objects themselves are not deleted.
void PAFactory::EndCreationPass() { instances_.clear(); }

void PAFactory::InitExisting(CObjectRWC* object, long id)
{
    FactoryLayerGuard guard(this);
    InitView(id, object, 0);
}

CObjectRWC* PAFactory::CreateApplicationView(long id)
{
    FactoryLayerGuard guard(this);
    // Neither runs the initialiser nor ends the pass, so the object stays findable until
    // EndCreationPass() is called.
    return CreateView(id, 4, nullptr, 1);
}

CDocument* PAFactory::CreateDocument(long id)
{
    FactoryLayerGuard guard(this);
    // Must be read before CreateView(), which adds to instances_. A call made inside another pass
    // finds it filled and leaves the clearing to the outer call.
    bool outermost = instances_.empty();
    CObjectRWC* obj = CreateView(id, 1, Application(), 1);
    if (obj)
        InitView(id, obj, 0);
    if (outermost)
        EndCreationPass();
    return dynamic_cast<CDocument*>(obj);
}

CWindow* PAFactory::CreateWindow(CDocument* document, long id)
{
    FactoryLayerGuard guard(this);
    bool outermost = instances_.empty();
    CObjectRWC* obj = CreateView(id, 2, document, 1);
    if (obj)
        InitView(id, obj, 0);
    if (outermost)
        EndCreationPass();
    return dynamic_cast<CWindow*>(obj);
}

CView* PAFactory::CreateSubview(CSubview* enclosure, long id)
{
    FactoryLayerGuard guard(this);
    bool outermost = instances_.empty();
    CObjectRWC* obj = CreateView(id, 3, enclosure, 1);
    if (obj)
        InitView(id, obj, 0);
    if (outermost)
        EndCreationPass();
    return dynamic_cast<CView*>(obj);
}

void PAFactory::CreateChildren(long kind, CObjectRWC* parent, long id, short force, CDataMembers* binding)
{
    const ChildList* list = FindChildren(kind, id);
    if (!list)
        return;
    // The loop runs on a copy, so a creator that registers more views does not change it midway.
    std::vector<long> ids = list->ids;
    for (long child : ids) {
        if (child == 0)
            continue;  // an index no description fills is passed over silently
        CObjectRWC* obj = CreateView(child, kind, parent, force);
        if (!obj)
            continue;
        // Subviews come before the view's own initialiser, so that it can find them. The view has
        // just been remembered, so the nested call is not the outermost and does not end the pass.
        if (kind == 3)
            if (auto* sub = PwrCast<CSubview>(obj))
                CreateSubviews(sub, child, force, nullptr);
        InitView(child, obj, 0);
    }
    // Binding waits until all children exist and comes before the caller clears the instances,
    // while they can still be found by id. A parent without a child list returns earlier and binds
    // nothing.
    if (binding)
        binding->Bind(this);
}

void PAFactory::CreateDocuments(long id, short force, CDataMembers* binding)
{
    FactoryLayerGuard guard(this);
    bool outermost = instances_.empty();
    CreateChildren(1, Application(), id, force, binding);
    if (outermost)
        EndCreationPass();
}

void PAFactory::CreateWindows(CDocument* document, long id, short force, CDataMembers* binding)
{
    FactoryLayerGuard guard(this);
    bool outermost = instances_.empty();
    CreateChildren(2, document, id, force, binding);
    if (outermost)
        EndCreationPass();
}

void PAFactory::CreateSubviews(CSubview* enclosure, long id, short force, CDataMembers* binding)
{
    FactoryLayerGuard guard(this);
    bool outermost = instances_.empty();
    CreateChildren(3, enclosure, id, force, binding);
    if (outermost)
        EndCreationPass();
}

#pragma once
// The view factory: layout descriptions by (id, layer), created on request with their children,
// initialised after their subtree, and bound by name into a layout's binding object.

#include <map>
#include <vector>

#include "framework/core/CNotifier.h"

class CDocument;
class CSubview;
class CView;
class CWindow;
class PAFactory;

// Base of the per-layout binding classes: Bind picks the named children out of the pass.
class CDataMembers : public CObjectRWC {
    PWR_DECLARE_CLASS()
public:
    virtual void Bind(PAFactory* factory) = 0;
};

using ViewCreator = CObjectRWC* (*)(PAFactory* factory, CObjectRWC* parent);
using ViewInitialiser = void (*)(PAFactory* factory, CObjectRWC* object, long extra);

struct ViewRecord {
    long classId = 0;
    long kind = 0;  // 1 document, 2 window, 3 view, 4 application
    ViewCreator creator = nullptr;
    ViewInitialiser initialiser = nullptr;
    short createWithParent = 0;
};

// The children of one parent by child index; slots never filled hold 0.
struct ChildList {
    explicit ChildList(long count) : ids(count > 0 ? static_cast<std::size_t>(count) : 0, 0) {}
    std::vector<long> ids;
};

class PAFactory : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    // alreadyConstructed 1 keeps the registrations and the default layer made so far.
    explicit PAFactory(short alreadyConstructed = 0);
    PAFactory(const PAFactory&);
    PAFactory& operator=(const PAFactory&) = delete;
    ~PAFactory() override;

    void RegisterView(long id, long classId, long kind, ViewCreator creator, ViewInitialiser initialiser, long parentId,
                      long layer, short createWithParent, long parentChildCount, long childIndex);
    CObjectRWC* CreateView(long id, long kind, CObjectRWC* parent, short force);
    void InitView(long id, CObjectRWC* object, long extra);
    void RememberInstance(long id, CObjectRWC* object);
    CObjectRWC* FindCreatedObject(long id) const;
    // The end of an outermost creation: the objects remembered by id are forgotten.
    virtual void EndCreationPass();

    void InitExisting(CObjectRWC* object, long id);
    CObjectRWC* CreateApplicationView(long id);
    CDocument* CreateDocument(long id);
    void CreateDocuments(long id, short force, CDataMembers* binding);
    CWindow* CreateWindow(CDocument* document, long id);
    void CreateWindows(CDocument* document, long id, short force, CDataMembers* binding);
    CView* CreateSubview(CSubview* enclosure, long id);
    void CreateSubviews(CSubview* enclosure, long id, short force, CDataMembers* binding);

    long GetCurrentLayer() const { return currentLayer_; }
    long GetDefaultLayerValue() const { return defaultLayer_; }
    const ChildList* FindChildren(long kind, long parentId) const;
    const ViewRecord* FindRecord(long id, long layer) const;
    // The description whose creator or initialiser is running (0 outside them): one generic creator
    // can serve many descriptions.
    long GetBuildingId() const { return building_; }
    static int GetNesting();

protected:
    // The layer selection of the program's factory.
    void SetCurrentLayer(long layer) { currentLayer_ = layer; }
    void SetDefaultLayerValue(long layer) { defaultLayer_ = layer; }

private:
    friend class FactoryLayerGuard;
    using Layers = std::map<long, ViewRecord>;
    using Children = std::map<long, ChildList>;
    Children* ChildrenOf(long kind) const;
    void CreateChildren(long kind, CObjectRWC* parent, long id, short force, CDataMembers* binding);

    std::map<long, Layers>* records_;
    Children* documentChildren_;
    Children* windowChildren_;
    Children* viewChildren_;
    long currentLayer_;
    long defaultLayer_;
    std::map<long, CObjectRWC*> instances_;
    long building_ = 0;
};

// Scope of an outermost factory operation: afterwards the current layer returns to the default.
class FactoryLayerGuard {
public:
    explicit FactoryLayerGuard(PAFactory* factory);
    ~FactoryLayerGuard();
    FactoryLayerGuard(const FactoryLayerGuard&) = delete;
    FactoryLayerGuard& operator=(const FactoryLayerGuard&) = delete;

private:
    PAFactory* factory_;
    long defaultLayer_;
};

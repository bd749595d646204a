#pragma once
// The layout tables of the application set, read once, registered with the view factory under one
// generic creator and one generic initialiser. The class library's views are built here; the
// program's own classes (windows, documents, composite views) register their creators by class
// name when their subsystem is there. A description whose class has no creator makes no view and
// is reported once.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "layouts/app/ViewDescription.h"

class CObjectRWC;
class CPicture;
class CPoint;
class CSubview;
class PAFactory;

// Builds a program class for a description; the enclosure has passed the kind's class check
// (a CSubview for views, a CDocument for windows, the application for documents) or is null.
using LayoutClassCreator = CObjectRWC* (*)(const ViewDescription& d, CObjectRWC* enclosure);
// The class's own settings, after the font, environment and SetUpView of every description.
using LayoutClassInitialiser = void (*)(const ViewDescription& d, CObjectRWC* object, PAFactory* factory);

void RegisterLayoutClass(const std::string& className, LayoutClassCreator creator,
                         LayoutClassInitialiser initialiser = nullptr);
bool HasLayoutClass(const std::string& className);
// Tests: forget every registered program class.
void ResetLayoutClassesForTests();
// Whether the generic creator builds the class itself (class-library views).
bool IsKitLayoutClass(const std::string& className);

class LayoutCatalogue {
public:
    static LayoutCatalogue& Get();

    // Reads the five unit tables of the application set (once). False with a message when a table is
    // faulty; the units read before it stay.
    bool Load(std::string* error = nullptr);
    // Reads one more table (tests, later sets).
    bool Add(std::string_view text, int unit, long layer, std::string* error);
    // Adds one description made elsewhere (a set derived from another).
    void Add(ViewDescription d);
    // Whether the five unit tables have been read.
    bool IsLoaded() const { return loaded_; }

    const std::vector<ViewDescription>& All() const { return rows_; }
    const ViewDescription* Find(long id, long layer) const;

    // Registers every description of the layer. A second row of the same (id, layer) is dropped and the
    // first kept; the answer lists one message per dropped row.
    std::vector<std::string> Register(PAFactory* factory, long layer) const;

    // The program classes named by the descriptions of a layer that have no creator yet, with the ids
    // of their descriptions.
    std::map<std::string, std::vector<long>> Waiting(long layer) const;

    // Tests: forget every table.
    void Reset();

private:
    std::vector<ViewDescription> rows_;
    std::map<std::pair<long, long>, std::size_t> index_;  // (id, layer) -> first row
    bool loaded_ = false;
};

// Reads the tables and registers layer 1146 with the factory, once per factory.
void RegisterApplicationLayouts(PAFactory* factory);
// The factory goes: a new one at the same place registers again.
void ForgetLayoutRegistrations(const PAFactory* factory);
// True the first time a layer is claimed for a factory, false after: each set registers once.
bool ClaimLayoutRegistration(const PAFactory* factory, long layer);
// Reports a message once per key, to the layout report.
void ReportLayoutProblem(const std::string& key, const std::string& message);

// The creator and initialiser of every table description.
CObjectRWC* LayoutCreator(PAFactory* factory, CObjectRWC* parent);
void LayoutInitialiser(PAFactory* factory, CObjectRWC* object, long extra);

// Where a description that cannot be built is reported (once per class); by default standard error.
using LayoutReport = std::function<void(const std::string&)>;
void SetLayoutReport(LayoutReport report);
// Tests: the classes reported so far are forgotten.
void ResetLayoutReports();

// The description a created object was built from (0 when none), kept only while recording is on
// (previews, dumps and tests turn it on; the program does not keep the ids).
void SetLayoutObjectRecording(bool on);
long LayoutIdOf(const CObjectRWC* object);
// Records an object made outside the creators for a description.
void NoteLayoutObject(const CObjectRWC* object, long id);
// The picture resource id that a creator or initialiser gave a picture view (0 when none), kept while
// recording is on.
long LayoutPictureOf(const CObjectRWC* picture);
// A picture view of a resource image at a point of its enclosure, as the layouts' picture faces are.
CPicture* MakeLayoutPicture(CSubview* enclosure, const CPoint& at, long pictureId);

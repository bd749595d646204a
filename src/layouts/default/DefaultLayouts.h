#pragma once
// The default set of layouts (factory layer 0): every description of the application set (layer 1146)
// once more under layer 0, made from the same rows. Its pictures are the default set's ids (1001 to 1173,
// the application set's id - 174, the same bitmaps) and the rows of layout-default.tsv give the values in
// which the two sets differ. The factory starts in layer 0; start-up switches it to 1146 after the
// application's own description has run.

#include <string>
#include <string_view>
#include <vector>

#include "layouts/app/ViewDescription.h"

class PAFactory;

// The default set's picture id for an application-set picture id (id - 174 for 1175 to 1347, odd); any
// other id is answered unchanged.
long DefaultSetPicture(long applicationSetPicture);

// One row of the differences: a view id and its settings.
struct DefaultLayoutDifference {
    long id = 0;
    std::vector<std::string> settings;
    int line = 0;
};

// Reads the differences table; false with a message naming the line of the first faulty row.
bool ParseDefaultLayoutDifferences(std::string_view text, std::vector<DefaultLayoutDifference>* out,
                                   std::string* error);

// The default-set twin of an application-set description: layer 0, pictures moved to the default
// set's ids, then the differences of its row applied. False with a message when a setting is faulty.
bool MakeDefaultLayoutDescription(const ViewDescription& application, const DefaultLayoutDifference* difference,
                                  ViewDescription* out, std::string* error);

// Adds the layer-0 twin of every application-set description to the catalogue (once; the application
// set's tables are read first when they have not been). False with a message when a table is faulty
// or a difference names a view that has no description.
bool LoadDefaultLayouts(std::string* error = nullptr);

// Reads the tables when needed and registers layer 0 with the factory, once per factory. Problems go to
// the layout report.
void RegisterDefaultLayouts(PAFactory* factory);

#pragma once
// Helpers shared by the project document's source files.

#include <string>

#include "foundation/FicNom.h"
#include "graphics/objects/GraphicObject.h"

class CDesktop;

namespace projectdoc {

// The resource string id; empty when there is none.
std::string ResText(long id);
// The resource string id with its "%s" replaced by argument.
std::string Format(long id, const std::string& argument);
std::string BaseName(const std::string& path);
std::string Folder(const std::string& path);
// The project file at path, of the project type.
FicNom ProjectFile(const std::string& path);
CDesktop* Desktop();
// Writable: the file does not exist yet, or it exists without the read-only attribute (no write
// permission bit set).
bool IsWritable(const std::string& path);
// A photo: the layered image object.
bool IsPhoto(const GraphicObjectRef& object);
int ChildCount(const GraphicObjectRef& group);
GraphicObjectRef ChildAt(const GraphicObjectRef& group, int i);

}  // namespace projectdoc

/*
 * Keeps a process-wide index of class descriptors: the constructor enters its object under id and
 * name, the Find functions look it up there, and IsKindOf climbs both base pointers recursively.
 */
#include "power/ClassInfo.h"

#include <cstring>
#include <map>
#include <string>

namespace {
struct Registry {
    std::map<long, const ClassInfo*> byId;
    std::map<std::string, const ClassInfo*> byName;
};
Registry& TheRegistry()
{
    // Built on first use, so descriptors constructed during static initialization of other source
    // files find the maps ready.
    static Registry r;
    return r;
}
}

ClassInfo::ClassInfo(long id, const char* name, const ClassInfo* base, const ClassInfo* base2)
    : id_(id), name_(name), base_(base), base2_(base2)
{
    Registry& r = TheRegistry();
    // emplace leaves an existing entry alone: the first descriptor under an id or name stays the
    // one found.
    r.byId.emplace(id, this);
    r.byName.emplace(name ? name : "", this);
}

bool ClassInfo::IsKindOf(const ClassInfo* other) const
{
    if (!other)
        return false;
    if (this == other || id_ == other->id_)
        return true;
    return (base_ && base_->IsKindOf(other)) || (base2_ && base2_->IsKindOf(other));
}

const ClassInfo* ClassInfo::FindById(long id)
{
    Registry& r = TheRegistry();
    auto it = r.byId.find(id);
    return it == r.byId.end() ? nullptr : it->second;
}

const ClassInfo* ClassInfo::FindByName(const char* name)
{
    Registry& r = TheRegistry();
    auto it = r.byName.find(name ? name : "");
    return it == r.byName.end() ? nullptr : it->second;
}

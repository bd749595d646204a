#include "foundation/FicNom.h"

FicNom::FicNom() : mType(FileTypePtr::Construct(String(), String(), 0)) {}

FicNom::FicNom(const NFSName& name, const FileTypePtr& type) : NFSName(name), mType(type) {}

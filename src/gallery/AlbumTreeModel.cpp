/*
 * Ignores both the code and the data, so nothing is refused.
 */
#include "gallery/AlbumTreeModel.h"

bool AlbumTreeModel::Change(long, CObjectRWC*) { return true; }

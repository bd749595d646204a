/*
 * Drops one file's entry from an image cache when the queue runs it, and succeeds even without a
 * cache.
 */
#include "framework/views/RemoveCachedImageTask.h"

#include "foundation/ImageCache.h"

RemoveCachedImageTask::RemoveCachedImageTask(TUndoDoc* document, ImageCache* cache, const NFSName& file)
    : TCommand(document, RWCString(""), 0, 1), cache_(cache), file_(file)
{
}

short RemoveCachedImageTask::Do()
{
    if (cache_)
        cache_->RemoveEntry(file_);
    return 1;
}

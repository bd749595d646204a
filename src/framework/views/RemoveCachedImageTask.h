#pragma once
// The posted command that makes the image cache forget a file once the queue runs it (after the
// acquisition of photos into a project or the Gallery has used the file).

#include "framework/views/TCommand.h"
#include "foundation/NFSName.h"

class ImageCache;

class RemoveCachedImageTask : public TCommand {
public:
    // Posted at once; keeps its own copy of the name.
    RemoveCachedImageTask(TUndoDoc* document, ImageCache* cache, const NFSName& file);
    // Removes the file's cache entry when there is one; success (nonzero) in every case.
    short Do() override;
    // An immediate command: the history and the modified flag stay as they are.
    short BypassesHistory() const override { return 1; }
    const NFSName& GetFile() const { return file_; }

private:
    ImageCache* cache_;
    NFSName file_;
};

// The posted removal of a file's cache entry: runs from the queue, answers success as commands do
// (nonzero), even for a file the cache does not hold, and never enters the history.
#include <filesystem>

#include "foundation/ImageCache.h"
#include "projectwin/CommandFixture.h"
#include "framework/views/RemoveCachedImageTask.h"

namespace {

class EmptyCache : public ImageCache {
public:
    explicit EmptyCache(const std::string& folder) : ImageCache(NFSName(folder.c_str()), 1u << 20) {}
    bool AcceptEntry(const NFSName&, const FileTypePtr&) override { return true; }
    TImageObject* OpenImage(const NFSName&, const FileTypePtr&) override { return nullptr; }
};

using RemoveCachedImageTaskTest = QueueTest;

TEST_F(RemoveCachedImageTaskTest, RunsFromTheQueueAndAnswersSuccess)
{
    const std::string folder = (std::filesystem::temp_directory_path() / "tessaly-cache-task").string();
    std::filesystem::create_directories(folder);
    {
        EmptyCache cache(folder);
        auto* doc = new HistoryDoc(app_, "d");
        // A step in the history before: the removal leaves it there.
        new RecAction(doc, "earlier");
        EXPECT_NE(doc->RunQueuedCommands(), 0);
        doc->SetModified(0);
        {
            const NFSName name("/tmp/never-cached.jpg");
            new RemoveCachedImageTask(doc, &cache, name);
        }  // the caller's handle goes; the task keeps its own
        EXPECT_NE(doc->RunQueuedCommands(), 0);
        EXPECT_EQ(doc->GetUndoCount(), 1u);
        EXPECT_FALSE(doc->IsModified());
        delete doc;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

// The JPEG copies for the programs and services outside: the mail program, the online service and
// the sharing client.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "document/model/ProjectModel.h"
#include "engine/images/ImageObject.h"
#include "engine/images/ProjectImageSource.h"
#include "engine/images/Progress.h"
#include "exchange/services/FileServices.h"
#include "exchange/services/ProjectPaper.h"
#include "foundation/ChunkStream.h"
#include "foundation/ErrorReporter.h"
#include "gallery/GalleryFileStore.h"
#include "graphics/render/CacheFiles.h"

namespace {

constexpr uint32_t kProjectType = 0x564F5832u;  // "VOX2"
constexpr uint32_t kLetterType = 0x4D4C5345u;   // "MLSE"
constexpr uint32_t kSharingType = 0x57534852u;  // "WSHR"

bool Present(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Passes the progress on and notes whether the user asked to stop.
class CancelWatch : public TProgressMonitor {
public:
    explicit CancelWatch(TProgressMonitor* inner) : inner_(inner) {}
    void Begin(uint32_t total) override
    {
        TProgressMonitor::Begin(total);
        if (inner_)
            inner_->Begin(total);
    }
    int32_t Advance(uint32_t amount, int32_t absolute) override
    {
        TProgressMonitor::Advance(amount, absolute);
        const int32_t go = inner_ ? inner_->Advance(amount, absolute) : 1;
        if (!go)
            cancelled = true;
        return go;
    }
    void End() override
    {
        TProgressMonitor::End();
        if (inner_)
            inner_->End();
    }
    void Finish(int32_t hide) override
    {
        TProgressMonitor::Finish(hide);
        if (inner_)
            inner_->Finish(hide);
    }
    bool cancelled = false;

private:
    TProgressMonitor* inner_;
};

ProjectPaperSize gPaperSize = nullptr;

}  // namespace

void SetProjectPaperSize(ProjectPaperSize source) { gPaperSize = source; }

namespace {

// The common conversion: the source (a project's page when it is a project file) copied into a
// JPEG of the destination type.
int16_t ExportAsJpeg(TFileServices& files, const NFSName& source, const FileTypePtr& type,
                     const NFSName& destination, uint32_t destinationType, TProgressMonitor* progress,
                     int16_t* cancelled)
{
    if (cancelled)
        *cancelled = 0;
    if (source.IsNull() || !source->Exists() || destination.IsNull())
        return 0;
    const std::string target = NativePath(destination);
    const bool existed = Present(target);
    const FileTypePtr project = FileTypePtr::ConstructFromCode(kProjectType);
    const bool isProject = source->IsOfType(project);
    // A project goes as its page, read from the file and drawn in full.
    std::unique_ptr<ProjectModel> model;
    std::unique_ptr<TImageObject> from;
    if (isProject) {
        model = std::make_unique<ProjectModel>(nullptr);
        uint16_t error = 0;
        {
            ChunkStream stream(FicNom(source, project), BinaryStream::kRead, 0x20000);
            error = stream.Error() ? stream.Error() : model->Read(stream, nullptr);
        }
        if (error) {
            if (ErrorReporter* reporter = GetErrorReporter())
                reporter->Run(source, project, error, 0);
        } else {
            // A page without a size takes the paper of the project's printer.
            PageSettings& page = model->Settings();
            float width = 0, height = 0;
            if ((page.Width(LengthUnit::Millimetre) == 0 || page.Height(LengthUnit::Millimetre) == 0) && gPaperSize &&
                gPaperSize(*model, &width, &height)) {
                const LengthUnit unit = page.Unit();
                page.SetWidth(width, LengthUnit::Millimetre);
                page.SetHeight(height, LengthUnit::Millimetre);
                page.SetUnits(unit);
            }
            from = std::make_unique<TProjectImageSource>(model.get());
        }
    } else {
        from.reset(files.OpenImageObject(source, type));
    }
    std::unique_ptr<TImageObject> to(
        from ? files.OpenImageObject(destination, FileTypePtr::ConstructFromCode(destinationType)) : nullptr);
    int16_t done = 0;
    CancelWatch watch(progress);
    if (from && to) {
        int32_t err = 0;
        if (from->OpenAsSource() == 0) {
            // A source of lower resolution keeps its own: the copy is not blown up.
            if (!isProject && from->GetResolution() > 0 && from->GetResolution() < to->GetResolution())
                to->SetResolution(from->GetResolution(), 0);
            done = from->CopyTo(to.get(), err, &watch, nullptr, 0, nullptr, 0) ? 1 : 0;
        }
    }
    to.reset();
    from.reset();
    model.reset();
    if (watch.cancelled && cancelled)
        *cancelled = 1;
    // Only what this call wrote is removed.
    if (!done && !existed && Present(target))
        ::unlink(target.c_str());
    return done;
}

}  // namespace

int16_t TFileServices::ExportForLetter(const NFSName& source, const FileTypePtr& type, const std::string& folder,
                                       NFSName& written, TProgressMonitor* progress, int16_t* cancelled)
{
    if (cancelled)
        *cancelled = 0;
    if (source.IsNull() || !source->Exists())
        return 0;
    // The photo's own name with ".jpg"; a number before it only when that name is taken.
    const std::string stem = DefaultSaveName(source);
    std::string name = stem + ".jpg";
    struct stat st{};
    if (::lstat((folder + "/" + name).c_str(), &st) == 0)
        name = MakeUniqueJpegName(String(folder.c_str()), String(stem.c_str())).CStr();
    const NFSName destination = MakeFileName(MBString((folder + "/" + name).c_str()), 1);
    if (!ExportAsJpeg(*this, source, type, destination, kLetterType, progress, cancelled))
        return 0;
    written = destination;
    return 1;
}

int16_t TFileServices::ExportForZezudEzo(const NFSName& source, const FileTypePtr& type,
                                         const NFSName& destination, TProgressMonitor* progress, int16_t* cancelled)
{
    return ExportAsJpeg(*this, source, type, destination, kSharingType, progress, cancelled);
}

int16_t TFileServices::ExportForSharing(const NFSName& source, const FileTypePtr& type, const std::string& folder,
                                        const NFSName& destination, TProgressMonitor* progress, int16_t* cancelled)
{
    (void)folder;
    return ExportAsJpeg(*this, source, type, destination, kSharingType, progress, cancelled);
}

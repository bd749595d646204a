#include "exchange/actions/ProjectExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <new>

#include "framework/base/BusyCursor.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ProjectImageSource.h"
#include "exchange/online/ConverterWin.h"
#include "exchange/online/OpcSession.h"
#include "exchange/services/FileServices.h"
#include "exchange/services/MailLink.h"
#include "exchange/services/PictraShare.h"
#include "graphics/render/CacheFiles.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"

bool WriteProjectPage(TFileServices* files, ReportSink* reporter, TVarnekDoc* document, const std::string& path,
                      uint32_t type, TProgressMonitor* progress)
{
    ProjectModel* model = document ? document->GetModel() : nullptr;
    if (!model || !files)
        return false;
    std::unique_ptr<TImageObject> writer(
        files->OpenImageObject(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(type)));
    if (!writer)
        return false;  // no writer for the type: nothing is written
    TProjectImageSource source(model);
    int32_t err = 0;
    return source.CopyTo(writer.get(), err, progress, reporter, 3, nullptr, 0) != 0;
}

void InstallProjectExport(TFileServices* files, ReportSink* reporter)
{
    ProjectSaveSlots& slots = GetProjectSaveSlots();
    slots.askSave = [files](const std::string& title, uint32_t& type, std::string& path, const std::string& proposed,
                            bool listTypes) -> int32_t {
        FileTypePtr chosen = FileTypePtr::ConstructFromCode(type);
        NFSName file;
        const int32_t result = files->AskFileToSave(title, chosen, file, proposed, 3, listTypes ? 1 : 0, NFSName(), 0);
        if (result != 0 || file.IsNull())
            return result ? result : 12040;
        MBString native;
        file->GetNativePath(native);
        path = native.CStr();
        type = chosen.Get() ? chosen->GetTypeCode() : type;
        return 0;
    };
    slots.exportPage = [files, reporter](TVarnekDoc* document, const std::string& path, uint32_t type,
                                         TProgressMonitor* progress) -> bool {
        return WriteProjectPage(files, reporter, document, path, type, progress);
    };
}

void RemoveProjectExport()
{
    GetProjectSaveSlots() = ProjectSaveSlots{};
}

namespace {

constexpr uint32_t kLetterType = 0x4D4C5345u;  // "MLSE": 400 x 400 pixels at 72 dpi
constexpr uint32_t kSharingType = 0x57534852u;  // "WSHR": JPEG at 270 dpi for the sharing client

std::string ResText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// Ends the busy period however the send ends.
struct BusyPeriod {
    BusyPeriod() { BeginBusyCursor(); }
    ~BusyPeriod() { CancelBusyCursor(); }
};

// "<folder>/<title><n>.jpg" for the first n from 0 that names nothing yet; "" when none is free.
std::string FreeNumberedName(const std::string& folder, const std::string& title)
{
    for (unsigned n = 0; n < 100000; ++n) {
        const std::string path = folder + "/" + title + std::to_string(n) + ".jpg";
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            return path;
    }
    return {};
}

}  // namespace

bool SendEmail(TVarnekDoc* document, TFileServices* files, ReportSink* reporter, TMailLink* link)
{
    if (!document)
        return false;
    // The letter program the settings name is not there: the user is told before the desktop's
    // mail program takes its place.
    if (link && !link->Module().missingModule.empty())
        xvt_dm_post_note("%s", ResText(15000).c_str());
    if (!link || !link->ModuleAvailable(0)) {
        xvt_dm_post_error("%s", kNoMailHelper);
        return false;
    }
    BusyPeriod busy;
    const std::string folder = link->ModuleTempDir(0);
    if (!MakePrivateFolder(folder)) {
        xvt_dm_post_error("The folder \"%s\" cannot be used for the mail.", folder.c_str());
        return false;
    }
    // The title without its extension names the file ("card.tyi" as "card0.jpg", then "card1.jpg"
    // beside it); a "/" in it would lead out of the folder.
    std::string title = document->GetTitle();
    for (char& c : title)
        if (c == '/')
            c = '_';
    if (const std::size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0)
        title.erase(dot);
    const std::string path = FreeNumberedName(folder, title.empty() ? std::string("page") : title);
    if (path.empty())
        return false;
    // The conversion shows in the letter program's progress window, where Esc stops it.
    bool written = false;
    {
        TConverterTask task;
        task.SetCaption(ResText(15080));
        task.SetMessage(ResText(15052));
        written = WriteProjectPage(files, reporter, document, path, kLetterType, &task);
        task.CloseWindow();
    }
    if (!written) {
        ::unlink(path.c_str());
        return false;
    }
    std::string error;
    if (!link->SendFiles(kMailProjectMessage, {path}, std::string(), &error)) {
        xvt_dm_post_error("%s", error.c_str());
        return false;
    }
    return true;
}

bool ExportToPictra(TVarnekDoc* document, TFileServices* files, ReportSink* reporter)
{
    if (!document)
        return false;
    if (TPictraShare::ClientProgram().empty()) {
        xvt_dm_post_error("%s", "No photo-sharing program is set up (the \"PictraShare\" setting of \"Paths\").");
        return false;
    }
    // A client still at work on the copies it was given keeps them: nothing is made.
    if (TPictraShare::WarnIfClientRunning())
        return false;
    TPictraShare share;
    if (!share.PrepareFolder()) {
        if (!share.Declined())
            xvt_dm_post_error("%s", "The folder for the photo-sharing program cannot be made.");
        return false;
    }
    // The title's last component names the copy, so it stays in the image folder.
    const std::string path = share.MakeCopyName(document->GetTitle());
    // Converted under the progress window, which Esc stops.
    TConverterTask task;
    task.SetCaption("Pictra");
    task.SetMessage(ServiceText(15052));
    const bool written =
        WriteProjectPage(files, reporter, document, path, kSharingType, &task) && !task.IsCancelled();
    task.CloseWindow();
    if (!written) {
        ::unlink(path.c_str());
        return false;
    }
    std::string error;
    if (!share.StartClient(&error)) {
        xvt_dm_post_error("%s", error.c_str());
        return false;
    }
    return true;
}

void InstallProjectMail(TFileServices* files, ReportSink* reporter, TMailLink* link)
{
    GetProjectWindowSlots().sendEmail = [files, reporter, link](TVarnekDoc* document) {
        SendEmail(document, files, reporter, link);
    };
    GetProjectWindowSlots().shareWithPictra = [files, reporter](TVarnekDoc* document) {
        ExportToPictra(document, files, reporter);
    };
}

void RemoveProjectMail()
{
    GetProjectWindowSlots().sendEmail = nullptr;
    GetProjectWindowSlots().shareWithPictra = nullptr;
}

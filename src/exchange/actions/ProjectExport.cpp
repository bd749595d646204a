#include "exchange/actions/ProjectExport.h"

#include <memory>
#include <new>

#include "document/model/ProjectModel.h"
#include "engine/images/ProjectImageSource.h"
#include "exchange/services/FileServices.h"
#include "projectwin/TVarnekDoc.h"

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
        ProjectModel* model = document ? document->GetModel() : nullptr;
        if (!model)
            return false;
        std::unique_ptr<TImageObject> writer(
            files->OpenImageObject(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(type)));
        if (!writer)
            return false;  // no writer for the type: nothing is written
        TProjectImageSource source(model);
        int32_t err = 0;
        return source.CopyTo(writer.get(), err, progress, reporter, 3, nullptr, 0) != 0;
    };
}

void RemoveProjectExport()
{
    GetProjectSaveSlots() = ProjectSaveSlots{};
}

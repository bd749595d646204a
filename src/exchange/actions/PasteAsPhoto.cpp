#include "exchange/actions/PasteAsPhoto.h"

#include <sys/stat.h>

#include <memory>

#include "framework/base/BusyCursor.h"
#include "engine/images/ImageObject.h"
#include "engine/images/ReportSink.h"
#include "exchange/formats/DibImageSource.h"
#include "exchange/services/FileServices.h"
#include "power/CString.h"
#include "xvt/xvt.h"

namespace {

constexpr uint32_t kFlashPix = TypeCode("FPix");

std::string NativePath(const NFSName& name)
{
    if (name.IsNull())
        return {};
    MBString p;
    name->GetNativePath(p);
    return p.CStr();
}

// "paste.tmp" in the image cache's folder, the folder made when it is missing.
NFSName TemporaryFile(TFileServices* files)
{
    const std::string folder = NativePath(files->Folder());
    if (folder.empty())
        return {};
    ::mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/paste.tmp";
    return MakeFileName(MBString(path.c_str()), 1);
}

// Ends the busy period however the paste ends.
struct BusyPeriod {
    BusyPeriod() { BeginBusyCursor(); }
    ~BusyPeriod() { CancelBusyCursor(); }
};

}  // namespace

bool PasteAsPhoto(TVarnekDoc* document, TFileServices* files, ReportSink* reporter, const std::string& bitmap,
                  const InsertFiles& insert)
{
    if (!document || !files || !insert)
        return false;
    TDibImageSource source(reinterpret_cast<const uint8_t*>(bitmap.data()), bitmap.size());
    if (const int32_t err = source.Open(); err != 0) {
        if (reporter)
            reporter->Report(err, ReportSink::kReportOnly);
        return false;
    }
    const std::string save = CString(1268).str(), cancel = CString(1188).str(), why = CString(1250).str();
    if (AskWithoutBusyCursor(save.c_str(), cancel.c_str(), nullptr, why.c_str()) != 0)
        return false;

    FileTypePtr type = FileTypePtr::ConstructFromCode(kFlashPix);
    NFSName chosen;
    if (files->AskFileToSave(CString(19188).str(), type, chosen, "", 3, 1, NFSName(), 0) != 0 || chosen.IsNull())
        return false;
    const uint32_t code = type.Get() ? type->GetTypeCode() : kFlashPix;

    BusyPeriod busy;
    const FileTypePtr flashPix = FileTypePtr::ConstructFromCode(kFlashPix);
    NFSName written = code == kFlashPix ? chosen : TemporaryFile(files);
    if (written.IsNull())
        return false;
    std::unique_ptr<TImageObject> image(files->OpenImageObject(written, flashPix));
    int32_t err = 0;
    if (!image || !source.CopyTo(image.get(), err, nullptr, reporter, 0, nullptr, 0))
        return false;
    image.reset();
    if (code != kFlashPix && files->AddEntry(written, flashPix, chosen, type, nullptr, reporter, 0) != 0)
        return false;
    return insert(document, {NativePath(chosen)}, code, false);
}

/*
 * Turns bitmap bytes into a photo file the user names, then into a photo on the page. Both entry
 * points open the bitmap and pass it to SavePicture, which asks, writes and answers path and type.
 * PasteAsPhoto then hands the file to the caller's insert function, while DropPictureAsPhoto
 * builds the photo object itself and posts the insertion. A refusal or failure before that last
 * step leaves the page unchanged.
 */
#include "exchange/actions/PasteAsPhoto.h"

#include <sys/stat.h>

#include <memory>

#include "framework/base/BusyCursor.h"
#include "engine/images/ImageObject.h"
#include "engine/images/ReportSink.h"
#include "exchange/formats/DibImageSource.h"
#include "exchange/services/FileServices.h"
#include "power/CString.h"
#include "projectwin/InsertObjectsAction.h"
#include "projectwin/ProjectClipboard.h"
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
    // Without a cache folder the name stays null, which SavePicture takes as a failure.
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

// The user saves the open picture as a file of the type chosen: its path and type code; false when
// declined, cancelled or not written.
bool SavePicture(TFileServices* files, ReportSink* reporter, TDibImageSource& source, std::string* path,
                 uint32_t* saved)
{
    const std::string save = CString(1268).str(), cancel = CString(1188).str(), why = CString(1250).str();
    // Just the answer 0 goes on to the file dialog.
    if (AskWithoutBusyCursor(save.c_str(), cancel.c_str(), nullptr, why.c_str()) != 0)
        return false;

    FileTypePtr type = FileTypePtr::ConstructFromCode(kFlashPix);
    NFSName chosen;
    if (files->AskFileToSave(CString(19188).str(), type, chosen, "", 3, 1, NFSName(), 0) != 0 || chosen.IsNull())
        return false;
    // The dialog may have changed or emptied the type; without one the file is written as FPix.
    const uint32_t code = type.Get() ? type->GetTypeCode() : kFlashPix;

    // Begun after both dialogs, so they do not run under this busy period; each return below ends
    // it.
    BusyPeriod busy;
    const FileTypePtr flashPix = FileTypePtr::ConstructFromCode(kFlashPix);
    // CopyTo writes FPix in both cases: straight into the chosen file, or into paste.tmp, from
    // which AddEntry then makes the chosen type.
    NFSName written = code == kFlashPix ? chosen : TemporaryFile(files);
    if (written.IsNull())
        return false;
    std::unique_ptr<TImageObject> image(files->OpenImageObject(written, flashPix));
    int32_t err = 0;
    if (!image || !source.CopyTo(image.get(), err, nullptr, reporter, 0, nullptr, 0))
        return false;
    // Releases the image object before AddEntry reads the file it was writing.
    image.reset();
    if (code != kFlashPix && files->AddEntry(written, flashPix, chosen, type, nullptr, reporter, 0) != 0)
        return false;
    *path = NativePath(chosen);
    *saved = code;
    // path and saved are filled just before success, so callers may read them after true alone.
    return true;
}

// The picture opened from the bitmap's bytes; false (reported) when it is none read here.
bool OpenPicture(TDibImageSource& source, ReportSink* reporter)
{
    if (const int32_t err = source.Open(); err != 0) {
        if (reporter)
            reporter->Report(err, ReportSink::kReportOnly);
        return false;
    }
    return true;
}

}  // namespace

bool PasteAsPhoto(TVarnekDoc* document, TFileServices* files, ReportSink* reporter, const std::string& bitmap,
                  const InsertFiles& insert)
{
    if (!document || !files || !insert)
        return false;
    TDibImageSource source(reinterpret_cast<const uint8_t*>(bitmap.data()), bitmap.size());
    std::string path;
    uint32_t code = 0;
    // Opened before asking, so unreadable bytes never bring up the save questions.
    if (!OpenPicture(source, reporter) || !SavePicture(files, reporter, source, &path, &code))
        return false;
    return insert(document, {path}, code, false);
}

bool DropPictureAsPhoto(TVarnekDoc* document, TFileServices* files, TImageFileService* pictures, ReportSink* reporter,
                        const std::string& bitmap, const RealPoint& at)
{
    if (!document || !files || !pictures)
        return false;
    TDibImageSource source(reinterpret_cast<const uint8_t*>(bitmap.data()), bitmap.size());
    std::string path;
    uint32_t code = 0;
    if (!OpenPicture(source, reporter))
        return false;
    // One pixel a point.
    const double w = source.GetWidth() * 25.4 / 72, h = source.GetHeight() * 25.4 / 72;
    if (!SavePicture(files, reporter, source, &path, &code))
        return false;
    // The drop point becomes the photo's top left corner; at 72 pixels an inch, 144 pixels are
    // 50.8 mm.
    const GraphicObjectRef photo =
        SelectionPayload::MakePhotoObject(RealRect(at.x, at.y, at.x + w, at.y + h), pictures, reporter, path, code);
    if (!photo.IsSet())
        return false;
    CompositeObjectRef group;
    group->AddChild(photo);
    new InsertObjectsAction(document, group, InsertObjectsAction::kPasteId);  // posts itself
    return true;
}

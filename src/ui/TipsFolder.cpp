/*
 * Finds the tips folder and reads bitmaps out of it by name. LoadTipsFolderBitmap calls
 * GetTipsFolder for each image and nothing is cached, so every load checks the disk again and,
 * when the folder exists, writes its path back to the preferences.
 */
#include "ui/TipsFolder.h"

#include "foundation/Preferences.h"
#include "foundation/ProgramData.h"
#include "xvt/xvt.h"

namespace {
const char* const kPathsSection = "Paths";
const char* const kTipsFolderValue = "TipsFolder";
}  // namespace

NFSName GetTipsFolder()
{
    NFSName folder = MakeFileName(MBString(ProgramDataPath(kTipsFolderValue).c_str()), 1);
    PrefKeyRef paths;
    if (folder.IsNull() || !folder->Exists()) {
        GetPrefSection(paths, kPathsSection, kPrefMachine);
        String stored;
        if (paths)
            paths->ReadString(String(kTipsFolderValue), stored, String(""));
        folder = stored.IsEmpty() ? NFSName() : MakeFileName(stored, 1);
    }
    if (!folder.IsNull() && folder->Exists()) {
        folder->SetHidden(1);
        MBString full;
        folder->GetNativePath(full);
        // Still null when the folder beside the program was found at once, because only the
        // fallback above fetches the section; after the fallback the same reference is reused.
        if (!paths)
            GetPrefSection(paths, kPathsSection, kPrefMachine);
        if (paths)
            paths->WriteString(String(kTipsFolderValue), String(full));
    }
    return folder;
}

XVT_IMAGE LoadTipsFolderBitmap(const String& name)
{
    NFSName folder = GetTipsFolder();
    if (folder.IsNull() || name.IsEmpty())
        return nullptr;
    NFSName file = MakeFileNameRelative(folder, name, 1);
    if (file.IsNull() || !file->Exists())
        return nullptr;
    MBString path;
    file->GetNativePath(path);
    return xvt_image_read_bmp(path.CStr());
}

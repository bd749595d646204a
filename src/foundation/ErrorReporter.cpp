#include "foundation/ErrorReporter.h"

#include <string>
#include <vector>

#include "win/WinVolumes.h"
#include "xvt/xvt.h"

namespace {

ErrorReporter* gReporter = nullptr;

enum class Fill { kNone, kFullPath, kFileName, kDiskName, kTypeName, kFileThenType };

struct CodeMessage {
    int32_t code;
    long message;
    Fill fill;
};

constexpr CodeMessage kMessages[] = {
    {12000, 20000, Fill::kNone},     {12001, 20002, Fill::kNone},      {12002, 20004, Fill::kNone},
    {12010, 20006, Fill::kNone},     {12011, 20008, Fill::kNone},      {12020, 20010, Fill::kNone},
    {12030, 20012, Fill::kNone},     {12040, 0, Fill::kNone},          {13000, 20014, Fill::kFullPath},
    {13001, 20032, Fill::kDiskName}, {13003, 20082, Fill::kFileName},  {13004, 20030, Fill::kFullPath},
    {13005, 20056, Fill::kFullPath}, {13010, 20022, Fill::kFullPath},  {13011, 20026, Fill::kFileName},
    {13020, 20024, Fill::kFullPath}, {13021, 20028, Fill::kDiskName},  {13022, 20072, Fill::kFullPath},
    {13023, 20074, Fill::kNone},     {13024, 20084, Fill::kNone},      {13030, 20016, Fill::kFileName},
    {13031, 20018, Fill::kTypeName}, {13032, 20020, Fill::kFileThenType},
    // A folder chosen as a file, and a file without read rights.
    {13033, 20096, Fill::kFullPath}, {13034, 20098, Fill::kFullPath},
    // A FIFO, device or socket given as a file, and a link that leads in a circle.
    {13035, 20100, Fill::kFullPath}, {13036, 20102, Fill::kFullPath},
    // A photo past the pixel ceiling.
    {13037, 20104, Fill::kFullPath},
    // A photo of a common format while the module that reads them is missing.
    {13038, 20108, Fill::kFullPath},
};

const CodeMessage* Find(int32_t code)
{
    for (const CodeMessage& m : kMessages)
        if (m.code == code)
            return &m;
    return nullptr;
}

std::string FullPath(const NFSName& name)
{
    if (name.IsNull())
        return {};
    MBString s;
    name->GetNativePath(s);
    return s.CStr();
}

std::string OwnName(const NFSName& name)
{
    if (name.IsNull())
        return {};
    MBString s;
    name->Name(s);
    return s.CStr();
}

std::string DiskName(const NFSName& name)
{
    if (name.IsNull())
        return {};
    // The mounted volume that holds the file, by its label, else its mount point; a file system
    // the volume table leaves out (a tmpfs) by its mount point.
    WinVolumeInfo volume;
    const std::string path = FullPath(name);
    const std::string fs = path.empty() ? std::string() : WinFileSystemOf(path);
    if (!fs.empty() && WinVolumeAt(fs, &volume))
        return volume.label.empty() ? volume.mountPoint : volume.label;
    if (!fs.empty())
        return fs;
    NFSName root;
    name->GetRoot(root);
    return OwnName(root.IsNull() ? name : root);
}

std::string TypeName(const FileTypePtr& type)
{
    if (!type.Get())
        return {};
    return type->GetName().CStr();
}

}  // namespace

short CommandBase::Run(int32_t code, int32_t argument)
{
    code_ = code;
    return Execute(argument);
}

FileCommand::FileCommand() : type_(FileTypePtr::ConstructUnknown()) {}

FileCommand::~FileCommand()
{
    type_ = FileTypePtr();
    name_ = NFSName();
}

short FileCommand::Run(const NFSName& name, const FileTypePtr& type, int32_t code, int32_t argument)
{
    // Copies first: the arguments may be this command's own name and type.
    NFSName newName = name;
    FileTypePtr newType = type;
    name_ = newName;
    type_ = newType;
    return CommandBase::Run(code, argument);
}

long ErrorMessageId(int32_t code)
{
    const CodeMessage* m = Find(code);
    return m ? m->message : 20034;
}

short ErrorReporter::ShowMessage(int32_t)
{
    const int32_t code = GetCode();
    if (code == 12040)
        return 0;
    const CodeMessage* m = Find(code);
    const long id = m ? m->message : 20034;
    char format[511] = {};
    if (!xvt_res_get_str(id, format, sizeof format))
        format[0] = '\0';
    std::vector<std::string> args;
    switch (m ? m->fill : Fill::kNone) {
    case Fill::kNone: break;
    case Fill::kFullPath: args.push_back(FullPath(GetFileName())); break;
    case Fill::kFileName: args.push_back(OwnName(GetFileName())); break;
    case Fill::kDiskName: args.push_back(DiskName(GetFileName())); break;
    case Fill::kTypeName: args.push_back(TypeName(GetFileType())); break;
    case Fill::kFileThenType:
        args.push_back(OwnName(GetFileName()));
        args.push_back(TypeName(GetFileType()));
        break;
    }
    // The table's texts take exactly as many "%s" as the code fills.
    switch (args.size()) {
    case 0: xvt_dm_post_error("%s", format); break;
    case 1: xvt_dm_post_error(format, args[0].c_str()); break;
    default: xvt_dm_post_error(format, args[0].c_str(), args[1].c_str()); break;
    }
    return 0;
}

ErrorReporter* GetErrorReporter() { return gReporter; }
void SetErrorReporter(ErrorReporter* reporter) { gReporter = reporter; }

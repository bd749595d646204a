/*
 * Keeps one font description for the whole program and copies its face and size from and to the
 * user's preferences. If the section cannot be obtained, both functions return and leave
 * everything as it was.
 */
#include "ui/ApplicationFont.h"

#include "foundation/Preferences.h"

namespace {

constexpr const char* kSection = "ApplFont";
constexpr const char* kFaceValue = "FontName";
constexpr const char* kSizeValue = "FontSize";
constexpr const char* kDefaultFace = "Courier New";

}  // namespace

FontDescription& ApplicationFont()
{
    static FontDescription font;
    return font;
}

void ReadApplicationFontPreferences()
{
    PrefKeyRef section;
    GetPrefSection(section, kSection, kPrefUser);
    if (!section)
        return;
    // Both values are read into locals first, so the shared font changes only after the two reads.
    String face;
    section->ReadString(String(kFaceValue), face, String(kDefaultFace));
    int32_t size = kApplicationFontDefaultSize;
    section->ReadLong(String(kSizeValue), size, kApplicationFontDefaultSize);
    ApplicationFont().SetFace(face);
    ApplicationFont().SetSize(size);
}

void WriteApplicationFontPreferences()
{
    PrefKeyRef section;
    GetPrefSection(section, kSection, kPrefUser);
    if (!section)
        return;
    section->WriteString(String(kFaceValue), String(ApplicationFont().face));
    section->WriteLong(String(kSizeValue), ApplicationFont().size);
}

/*
 * Derives a second set of layout descriptions, layer 0, from the set that the catalogue holds as
 * layer 1146. Each description is copied, its picture ids are mapped to those of this set, and the
 * settings listed for its view in layout-default.tsv are applied on top. LoadDefaultLayouts reads
 * and checks all differences first, then builds the copies, and only then adds them to the
 * catalogue. RegisterDefaultLayouts claims the registration for a factory, has the set loaded and
 * registers it.
 */
#include "layouts/default/DefaultLayouts.h"

#include <algorithm>
#include <map>

#include "Resources.h"
#include "layouts/app/LayoutCatalogue.h"
#include "power/CFont.h"

namespace {

// The default set's hold on the font registry, like the application set's.
const CFontRegistryInit gFontRegistryHold;

constexpr long kPictureShift = 174;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Reads exactly n numbers parted by commas. Values read before a fault are already in out.
bool Floats(std::string_view s, float* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t comma = s.find(',');
        // A comma must follow every value but the last. With n = 2, "3, 4" passes, while "3" and
        // "3, 4, 5" fail.
        if ((comma == std::string_view::npos) != (i + 1 == n))
            return false;
        std::string t(Trim(s.substr(0, comma)));
        char* end = nullptr;
        out[i] = std::strtof(t.c_str(), &end);
        if (t.empty() || *end)
            return false;
        s.remove_prefix(comma == std::string_view::npos ? s.size() : comma + 1);
    }
    return true;
}

// Handles the settings that only a difference row may use and hands the others to
// ParseLayoutSetting, so both tables share one vocabulary. error must not be null here, unlike in
// the public functions.
bool ApplySetting(std::string_view s, ViewDescription* d, std::string* error)
{
    if (StartsWith(s, "place ")) {
        // The form of the frame stays that of the application's description; only its numbers
        // change.
        if (!Floats(s.substr(6), d->place, d->frameForm == ViewDescription::kPoint ? 2 : 4)) {
            *error = "\"" + std::string(s) + "\" does not give the view's frame";
            return false;
        }
        return true;
    }
    if (s == "font none") {
        d->font.clear();
        return true;
    }
    if (StartsWith(s, "font ")) {
        std::string_view name = Trim(s.substr(5));
        if (!FontDescriptor(name)) {
            *error = "no font \"" + std::string(name) + "\"";
            return false;
        }
        d->font = std::string(name);
        return true;
    }
    if (s == "env none") {
        d->hasEnvironment = false;
        d->environmentName.clear();
        return true;
    }
    if (StartsWith(s, "text margin ")) {
        float margin = 0;
        // Only the margin changes, so the description must already have a text edit to supply the
        // other values.
        if (!d->hasTextEdit || !Floats(s.substr(12), &margin, 1)) {
            *error = "\"" + std::string(s) + "\" needs a text edit and a margin";
            return false;
        }
        d->textMargin = margin;
        return true;
    }
    return ParseLayoutSetting(s, d, error);
}

}  // namespace

// Odd ids from 1175 to 1347 move down by 174, so 1175 gives 1001 and 1347 gives 1173. Even ids
// such as 1176, and ids outside the range such as 0, come back unchanged.
long DefaultSetPicture(long id)
{
    return id >= 1001 + kPictureShift && id <= 1173 + kPictureShift && id % 2 == 1 ? id - kPictureShift : id;
}

bool ParseDefaultLayoutDifferences(std::string_view text, std::vector<DefaultLayoutDifference>* out,
                                   std::string* error)
{
    int lineNo = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        if (line.empty() || line.front() == '#')
            continue;
        auto fail = [&](const std::string& message) {
            if (error)
                *error = "layout differences, line " + std::to_string(lineNo) + ": " + message;
            return false;
        };
        std::size_t bar = line.find('|');
        if (bar == std::string_view::npos)
            return fail("a row is \"view | settings\"");
        // The row gets its own copies of the settings, so it does not depend on text after the
        // parse.
        DefaultLayoutDifference row;
        row.line = lineNo;
        std::string id(Trim(line.substr(0, bar)));
        char* end = nullptr;
        // Base 10 here, so an id with leading zeros still reads as decimal.
        row.id = std::strtol(id.c_str(), &end, 10);
        if (id.empty() || *end || row.id <= 0)
            return fail("\"" + id + "\" is not a view id");
        std::string_view rest = line.substr(bar + 1);
        while (!rest.empty()) {
            std::size_t semi = rest.find(';');
            std::string_view s = Trim(rest.substr(0, semi));
            if (!s.empty())
                row.settings.emplace_back(s);
            rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
        }
        if (row.settings.empty())
            return fail("view " + id + " gives no setting");
        out->push_back(std::move(row));
    }
    return true;
}

bool MakeDefaultLayoutDescription(const ViewDescription& application, const DefaultLayoutDifference* difference,
                                  ViewDescription* out, std::string* error)
{
    // Work goes into a copy, so out is untouched when a setting fails. The picture ids are mapped
    // before the differences are applied, so a picture id given in a difference is taken as it
    // stands.
    ViewDescription d = application;
    d.layer = 0;
    d.picture = DefaultSetPicture(d.picture);
    d.facePicture = DefaultSetPicture(d.facePicture);
    if (difference)
        for (const std::string& s : difference->settings) {
            std::string message;
            if (!ApplySetting(s, &d, &message)) {
                if (error)
                    *error = "layout differences, line " + std::to_string(difference->line) + ", view " +
                             std::to_string(difference->id) + ": " + message;
                return false;
            }
        }
    *out = std::move(d);
    return true;
}

bool LoadDefaultLayouts(std::string* error)
{
    LayoutCatalogue& catalogue = LayoutCatalogue::Get();
    if (!catalogue.IsLoaded() && !catalogue.Load(error))
        return false;
    // View 1 in layer 0 serves as the mark that the set exists, which keeps a second call from
    // adding it again.
    if (catalogue.Find(1, 0))
        return true;  // made already
    std::vector<DefaultLayoutDifference> differences;
    std::string_view text = resources::File("layout-default.tsv");
    if (text.empty()) {
        if (error)
            *error = "the layout table layout-default.tsv is missing";
        return false;
    }
    if (!ParseDefaultLayoutDifferences(text, &differences, error))
        return false;
    // Points into differences, which must not be changed while the map is in use.
    std::map<long, const DefaultLayoutDifference*> byId;
    for (const DefaultLayoutDifference& row : differences) {
        if (!catalogue.Find(row.id, 1146)) {
            if (error)
                *error = "layout differences, line " + std::to_string(row.line) + ": view " +
                         std::to_string(row.id) + " has no description";
            return false;
        }
        if (!byId.emplace(row.id, &row).second) {
            if (error)
                *error = "layout differences, line " + std::to_string(row.line) + ": view " +
                         std::to_string(row.id) + " is given twice";
            return false;
        }
    }
    // Made in full before any is added: a faulty difference adds no row.
    std::vector<ViewDescription> made;
    made.reserve(std::size_t(std::count_if(catalogue.All().begin(), catalogue.All().end(),
                                           [](const ViewDescription& d) { return d.layer == 1146; })));
    for (const ViewDescription& d : catalogue.All()) {
        if (d.layer != 1146)
            continue;
        auto it = byId.find(d.id);
        ViewDescription twin;
        if (!MakeDefaultLayoutDescription(d, it == byId.end() ? nullptr : it->second, &twin, error))
            return false;
        made.push_back(std::move(twin));
    }
    // Waiting until the walk is over also keeps the catalogue unchanged while its rows are being
    // read.
    for (ViewDescription& d : made)
        catalogue.Add(std::move(d));
    return true;
}

void RegisterDefaultLayouts(PAFactory* factory)
{
    // A refused claim ends the call before anything is loaded.
    if (!ClaimLayoutRegistration(factory, 0))
        return;
    std::string error;
    if (!LoadDefaultLayouts(&error))
        ReportLayoutProblem("load default", error);
    for (const std::string& message : LayoutCatalogue::Get().Register(factory, 0))
        ReportLayoutProblem(message, message);
}

/*
 * Turns the text of a layout table into ViewDescription records, one for each row that is neither
 * blank nor a comment. ParseLayoutTable cuts the text into lines, ParseRow cuts a line into cells,
 * and the cell parsers write straight into the record, whose defaults stand for whatever the row
 * leaves out. One Reader goes with each row and carries the message of the first fault up to the
 * caller, while the parsers themselves answer only true or false. Fonts, class names and preset
 * environments are found by name in fixed tables.
 */
#include "layouts/app/ViewDescription.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct Font {
    const char* name;
    const char* descriptor;
};
const Font kFonts[] = {
    {"system12", "01\\system\\0\\12\\"},
    {"sans8", "01\\MS Sans Serif\\0\\8\\NT_01/-11/0/0/0/400/0/0/0/0/1/2/1/34/MS Sans Serif"},
    {"sans10", "01\\MS Sans Serif\\0\\10\\NT_01/-13/0/0/0/400/0/0/0/0/1/2/1/34/MS Sans Serif"},
    {"sans10bold", "01\\MS Sans Serif\\1\\10\\NT_01/-13/0/0/0/700/0/0/0/0/1/2/1/34/MS Sans Serif"},
    {"system12bold", "01\\System\\1\\12\\NT_01/-16/0/0/0/700/0/0/0/0/1/2/1/34/System"},
    {"sans9", "01\\MS Sans Serif\\0\\9\\NT_01/-12/0/0/0/400/0/0/0/0/1/2/1/34/MS Sans Serif"},
    {"serif8", "01\\MS Serif\\0\\8\\NT_01/-11/0/0/0/400/0/0/0/0/1/2/1/18/MS Serif"},
    {"geneva10", "01\\Geneva\\0\\10\\MAC01"},
};

// Layout names of classes whose own name is another one, and that name.
struct ClassAlias {
    const char* layoutName;
    const char* ownName;
};
// Searched once for each name, so ownName has to be the final name and not another layoutName.
const ClassAlias kClassAliases[] = {
    {"VarnekAboutBox", "TAboutBoxWin"},
    {"AboutBoxWindow", "TAboutBoxWin"},
    {"TwainWindow", "TTwainWin"},
    {"VarnekPrvwWin", "TVarnekPrvwWin"},
    {"PMSDWindow", "PMSDDialog"},
    {"PMSDVerticalTab", "PMSDTabView"},
    {"PMSDVerticalPaper", "PMSDVerticalPaperView"},
    {"PMSDHorizontalPaper", "PMSDHorizontalPaperView"},
    {"PrvwLayoutView", "PrvwLayout"},
    {"PrvwWorkArea", "PrvwPageArea"},
    {"TAlbumThumbnailView", "TThumbnailView"},
    {"AlbumThumbnailView", "TThumbnailView"},
    {"ZezudEzoBillingWin", "ZezudEzoBilling"},
    {"ShadowWindow", "TShadowWin"},
    // The entry fields: whole numbers, whole numbers 0 to 100 (three characters).
    {"NumberField", "NumberEditField"},
    {"NumericField", "PercentIntegerField"},
};

// What the colour words white and black stand for. Both lie above 0xFFFFFF, so they differ from
// every six-digit hex colour, yet within the 0x0FFFFFFF limit that Reader::Colour checks.
constexpr unsigned long W = 0x0BFFFFFF, B = 0x07000000;
// One preset drawing environment. Pattern 1 is what ParseEnvironment sets for hollow and 2 what it
// sets otherwise. The order of the members matters, because the rows of kEnvs are filled by
// position.
struct Env {
    unsigned long back, fore, brush;
    short brushPattern;
    unsigned long pen;
    short penPattern, mode;
};
// env01 is the first entry and env25 the last. A row inserted in the middle would change the
// meaning of every later name in the tables.
const Env kEnvs[25] = {
    {W, B, W, 2, B, 2, 0},                      {0xC0C0C0, B, 0xC0C0C0, 2, B, 2, 0},
    {W, B, 0xC0C0C0, 2, 0xC0C0C0, 2, 0},        {W, B, W, 1, B, 2, 0},
    {0xC0C0C0, B, 0xC0C0C0, 2, 0x000000, 2, 0}, {0xC0C0C0, B, 0xBFBFBF, 2, B, 2, 0},
    {0xFFFFCC, B, 0xFFFFCC, 2, B, 2, 0},        {0xC0C0C0, B, 0xC0C0C0, 2, 0xC0C0C0, 2, 0},
    {0xC0C0C0, B, W, 2, B, 2, 0},               {0xFFFFFF, B, 0xFFFFFF, 2, 0xFFFFFF, 1, 0},
    {W, B, W, 2, B, 2, 2},                      {W, B, 0x5AAD6D, 2, B, 2, 0},
    {0xBFBFBF, B, 0xBFBFBF, 2, 0xBFBFBF, 2, 0}, {W, B, 0x8E7FB0, 2, B, 2, 0},
    {0xFFFFFF, B, 0xFFFFFF, 2, 0xC0C0C0, 2, 0}, {0xFFFFFF, B, 0xC0C0C0, 2, 0xC0C0C0, 2, 0},
    {0xFFFFFF, B, 0xC0C0C0, 2, B, 1, 0},        {0xC0C0C0, 0xFF0000, 0xC0C0C0, 2, 0xFF0000, 2, 0},
    {W, B, 0xE06897, 2, B, 2, 0},               {0xFFFFFF, 0x000000, 0xFFFFFF, 2, 0xC0C0C0, 2, 0},
    {0xDDDDDD, B, W, 2, B, 2, 0},               {W, B, 0xC0C0C0, 2, B, 2, 0},
    {W, B, W, 2, 0xC0C0C0, 2, 0},               {0xFFFFFF, B, 0x808080, 2, B, 1, 0},
    {0xFFFFFF, B, W, 2, B, 2, 0},
};

// Cuts blanks and tabs from both ends and a carriage return from the tail, so lines ending in CR
// LF read like lines ending in LF. The result points into the caller's text and must not outlive
// it.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Cuts s at each sep and trims the pieces. Empty pieces are kept, so "1,,2" gives three and an
// empty s gives one, which lets callers check for an exact count. The pieces are views into s.
std::vector<std::string_view> Split(std::string_view s, char sep)
{
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t at = s.find(sep);
        out.push_back(Trim(s.substr(0, at)));
        if (at == std::string_view::npos)
            return out;
        s.remove_prefix(at + 1);
    }
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Converts cell text to numbers and keeps the error text of one parse. The string is borrowed from
// the caller, must not be null and should start empty, because Fail takes any text in it for an
// earlier fault.
class Reader {
public:
    explicit Reader(std::string* error) : error_(error) {}

    bool Long(std::string_view s, long* out)
    {
        // Base 0 lets the text choose its base: 0x10 reads as 16 and 010 as octal 8, so decimal
        // numbers must not be padded with zeros.
        return Number(s, out, [](const char* t, char** end) { return std::strtol(t, end, 0); }, "a whole number");
    }
    bool Colour(std::string_view s, unsigned long* out)
    {
        s = Trim(s);
        if (s == "white") {
            *out = W;
            return true;
        }
        if (s == "black") {
            *out = B;
            return true;
        }
        long v = 0;
        // Text that is no number has already left its message inside Long, so the one given here
        // shows only for a number out of range, such as -1.
        if (!Long(s, &v) || v < 0 || v > 0x0FFFFFFFL)
            return Fail("\"" + std::string(s) + "\" is not a colour");
        *out = static_cast<unsigned long>(v);
        return true;
    }
    bool Float(std::string_view s, float* out)
    {
        return Number(s, out, [](const char* t, char** end) { return std::strtof(t, end); }, "a number");
    }
    // "a, b, c" into exactly n numbers.
    bool Floats(std::string_view s, float* out, std::size_t n) { return Values(s, out, n, &Reader::Float); }
    bool Longs(std::string_view s, long* out, std::size_t n) { return Values(s, out, n, &Reader::Long); }
    bool Fail(const std::string& message)
    {
        // The first message wins, because the innermost parser fails first and names the exact
        // text at fault. Returning false lets a parser fail and leave in one statement.
        if (error_->empty())
            *error_ = message;
        return false;
    }

private:
    // The whole of s (trimmed) converted; what names the kind of number in the error.
    template <typename T, typename Convert>
    bool Number(std::string_view s, T* out, Convert convert, const char* what)
    {
        std::string t(Trim(s));
        if (t.empty())
            return Fail("a number is missing");
        // The conversions set errno on overflow but do not clear it on success, so a value left by
        // an earlier call would look like a fault.
        errno = 0;
        char* end = nullptr;
        T v = convert(t.c_str(), &end);
        // end stands at the first character not converted. Anything but the terminator there is
        // trailing text, so "12px" is refused and out stays unwritten.
        if (errno || *end)
            return Fail("\"" + t + "\" is not " + what);
        *out = v;
        return true;
    }
    // Checks the count first, then runs the given member function on each part. A fault in a later
    // part leaves the earlier entries of out already written.
    template <typename T>
    bool Values(std::string_view s, T* out, std::size_t n, bool (Reader::*one)(std::string_view, T*))
    {
        auto parts = Split(s, ',');
        if (parts.size() != n)
            return Fail("\"" + std::string(s) + "\" does not hold " + std::to_string(n) + " values");
        for (std::size_t i = 0; i < n; ++i)
            if (!(this->*one)(parts[i], &out[i]))
                return false;
        return true;
    }

    std::string* error_;
};

// The opening word picks the form and with it how many entries of place are filled: two for a
// point, four for a line, three for a circle. Text without such a word is read as the four numbers
// of a rectangle, so a misspelt word is reported as a faulty list of numbers.
bool ParseFrame(Reader& r, std::string_view f, ViewDescription* d)
{
    if (f == "-") {
        d->frameForm = ViewDescription::kNoFrame;
        return true;
    }
    if (StartsWith(f, "at ")) {
        d->frameForm = ViewDescription::kPoint;
        return r.Floats(f.substr(3), d->place, 2);
    }
    if (StartsWith(f, "line ")) {
        std::size_t to = f.find(" to ");
        if (to == std::string_view::npos)
            return r.Fail("a line needs \"to\"");
        d->frameForm = ViewDescription::kLine;
        return r.Floats(f.substr(5, to - 5), d->place, 2) && r.Floats(f.substr(to + 4), d->place + 2, 2);
    }
    if (StartsWith(f, "circle ")) {
        std::size_t rad = f.find(" radius ");
        if (rad == std::string_view::npos)
            return r.Fail("a circle needs a radius");
        d->frameForm = ViewDescription::kCircle;
        return r.Floats(f.substr(7, rad - 7), d->place, 2) && r.Float(f.substr(rad + 8), &d->place[2]);
    }
    d->frameForm = ViewDescription::kRect;
    return r.Floats(f, d->place, 4);
}

// Builds the glue value with one byte for each edge, from left in the highest to bottom in the
// lowest. "left top" gives 0xFFFF0000, which is also the default of a row that names no glue. A
// double space leaves an empty word, which is refused as an edge. glue is written only once all
// words are known.
bool ParseGlue(Reader& r, std::string_view words, long* glue)
{
    unsigned long g = 0;
    if (words == "none") {
        *glue = 0;
        return true;
    }
    for (std::string_view w : Split(words, ' ')) {
        if (w == "left")
            g |= 0xFF000000u;
        else if (w == "top")
            g |= 0x00FF0000u;
        else if (w == "right")
            g |= 0x0000FF00u;
        else if (w == "bottom")
            g |= 0x000000FFu;
        else
            return r.Fail("\"" + std::string(w) + "\" is not an edge");
    }
    *glue = static_cast<long>(g);
    return true;
}

// Takes a preset name such as env02, or four colours as back/fore/brush/pen with no spaces between
// them and at most one option after. "white/black/0xC0C0C0/black pen hollow" sets those colours
// with penPattern 1 and brushPattern 2.
bool ParseEnvironment(Reader& r, std::string_view s, ViewDescription* d)
{
    d->hasEnvironment = true;
    if (StartsWith(s, "env") && s.find('/') == std::string_view::npos) {
        if (!PresetEnvironment(s, d))
            return r.Fail("no environment \"" + std::string(s) + "\"");
        return true;
    }
    std::string_view colours = s.substr(0, s.find(' '));
    std::string_view rest = s.size() > colours.size() ? Trim(s.substr(colours.size())) : std::string_view();
    auto parts = Split(colours, '/');
    if (parts.size() != 4)
        return r.Fail("an environment gives four colours");
    if (!r.Colour(parts[0], &d->back) || !r.Colour(parts[1], &d->fore) || !r.Colour(parts[2], &d->brush) ||
        !r.Colour(parts[3], &d->pen))
        return false;
    // Reset before the option is read, so patterns from an environment applied earlier to the same
    // description do not linger.
    d->brushPattern = d->penPattern = 2;
    d->drawMode = 0;
    if (rest == "brush hollow")
        d->brushPattern = 1;
    else if (rest == "pen hollow")
        d->penPattern = 1;
    else if (!rest.empty())
        return r.Fail("\"" + std::string(rest) + "\" is not an environment option");
    return true;
}

// Words that stand alone are compared whole; the others are a key, whose trailing space is part of
// the match, followed by a value. The callers pass trimmed text, so a key without a value has lost
// that space and ends as an unknown setting. Repeating a setting overwrites its earlier value,
// except that args and fields add to their lists.
bool ParseSetting(Reader& r, std::string_view s, ViewDescription* d)
{
    // Only the length of key is used, so it has to be the key that was just matched.
    auto rest = [&](std::string_view key) { return Trim(s.substr(key.size())); };
    if (s == "hidden")
        d->visible = 0;
    else if (s == "disabled")
        d->enabled = 0;
    else if (s == "activated")
        d->activate = 1;
    else if (s == "sizable")
        d->sizable = 1;
    else if (s == "draggable")
        d->draggable = 1;
    else if (s == "not fitted")
        d->fitted = false;
    else if (s == "face none")
        d->faceNone = true;
    else if (s == "creator none")
        d->noCreator = true;
    else if (s == "initialiser none")
        d->noInitialiser = true;
    else if (StartsWith(s, "glue "))
        return ParseGlue(r, rest("glue "), &d->glue);
    else if (StartsWith(s, "env "))
        return ParseEnvironment(r, rest("env "), d);
    else if (StartsWith(s, "opaque ")) {
        long v = 0;
        if (!r.Long(rest("opaque "), &v))
            return false;
        d->opaque = static_cast<short>(v);
    } else if (StartsWith(s, "align ")) {
        long v = 0;
        if (!r.Long(rest("align "), &v) || v < 0 || v > 3)
            return r.Fail("an alignment is 0 to 3");
        d->align = static_cast<short>(v);
    } else if (StartsWith(s, "toggle ")) {
        long v = 0;
        if (!r.Long(rest("toggle "), &v))
            return false;
        d->toggle = static_cast<short>(v);
    } else if (StartsWith(s, "face picture ") || StartsWith(s, "face text ")) {
        // "face picture 1175 at 4, 6" puts 1175 in facePicture and 4, 6 in faceAt; "face text"
        // differs only in filling faceText.
        bool picture = StartsWith(s, "face picture ");
        std::string_view v = rest(picture ? "face picture " : "face text ");
        std::size_t at = v.find(" at ");
        if (at == std::string_view::npos)
            return r.Fail("a face needs its place (\"at x, y\")");
        if (!r.Long(v.substr(0, at), picture ? &d->facePicture : &d->faceText))
            return false;
        return r.Floats(v.substr(at + 4), d->faceAt, 2);
    } else if (StartsWith(s, "face inset ")) {
        return r.Float(rest("face inset "), &d->faceInset);
    } else if (StartsWith(s, "button commands ")) {
        d->hasButtonCommands = true;
        return r.Longs(rest("button commands "), d->buttonCommands, 4);
    } else if (StartsWith(s, "picture ")) {
        return r.Long(rest("picture "), &d->picture);
    } else if (StartsWith(s, "frame ")) {
        d->hasFrame = true;
        return r.Floats(rest("frame "), d->frame, 4);
    } else if (StartsWith(s, "rounding ")) {
        return r.Longs(rest("rounding "), d->rounding, 3);
    } else if (StartsWith(s, "arrows ")) {
        long a[2];
        if (!r.Longs(rest("arrows "), a, 2))
            return false;
        d->arrows[0] = static_cast<short>(a[0]);
        d->arrows[1] = static_cast<short>(a[1]);
    } else if (StartsWith(s, "flags ")) {
        // Tells ParseRow that the row chose its own flags, even if they are 0, so the group box
        // default does not replace them.
        d->hasFlags = true;
        return r.Long(rest("flags "), &d->flags);
    } else if (StartsWith(s, "check command ")) {
        return r.Long(rest("check command "), &d->checkCommand);
    } else if (StartsWith(s, "uncheck command ")) {
        return r.Long(rest("uncheck command "), &d->uncheckCommand);
    } else if (StartsWith(s, "key focus ")) {
        return r.Long(rest("key focus "), &d->keyFocus);
    } else if (StartsWith(s, "attributes ")) {
        return r.Long(rest("attributes "), &d->attributes);
    } else if (StartsWith(s, "window type ")) {
        return r.Long(rest("window type "), &d->windowType);
    } else if (StartsWith(s, "menu bar ")) {
        return r.Long(rest("menu bar "), &d->menuBar);
    } else if (StartsWith(s, "brush background ")) {
        long v = 0;
        if (!r.Long(rest("brush background "), &v))
            return false;
        d->brushBackground = static_cast<short>(v);
    } else if (StartsWith(s, "args ")) {
        for (std::string_view a : Split(rest("args "), ','))
            d->args.emplace_back(a);
    } else if (StartsWith(s, "toolkit attribute ")) {
        d->hasToolkitAttribute = true;
        return r.Longs(rest("toolkit attribute "), d->toolkitAttribute, 2);
    } else if (StartsWith(s, "items ")) {
        std::string_view v = rest("items ");
        std::size_t to = v.find(" to ");
        if (to == std::string_view::npos)
            return r.Fail("items are \"first to last\"");
        return r.Long(v.substr(0, to), &d->itemsFirst) && r.Long(v.substr(to + 4), &d->itemsLast);
    } else if (StartsWith(s, "scrolled to ")) {
        // The three scroll settings share this flag; those not given keep their zeros.
        d->hasScroll = true;
        return r.Floats(rest("scrolled to "), d->scrolledTo, 2);
    } else if (StartsWith(s, "scrolled area ")) {
        d->hasScroll = true;
        return r.Floats(rest("scrolled area "), d->scrolledArea, 2);
    } else if (StartsWith(s, "scroll bars ")) {
        d->hasScroll = true;
        return r.Floats(rest("scroll bars "), d->scrollBars, 5);
    } else if (StartsWith(s, "vertical steps ")) {
        d->hasVerticalSteps = true;
        return r.Floats(rest("vertical steps "), d->verticalSteps, 2);
    } else if (StartsWith(s, "text edit ")) {
        auto parts = Split(rest("text edit "), ',');
        if (parts.size() != 3)
            return r.Fail("a text edit gives attributes, margin and limit");
        d->hasTextEdit = true;
        return r.Long(parts[0], &d->textAttributes) && r.Float(parts[1], &d->textMargin) &&
               r.Long(parts[2], &d->textLimit);
    } else if (StartsWith(s, "tab stop ")) {
        long v = 0;
        if (!r.Long(rest("tab stop "), &v))
            return false;
        d->tabStop = static_cast<short>(v);
    } else if (StartsWith(s, "bar steps ")) {
        d->hasBarSteps = true;
        return r.Floats(rest("bar steps "), d->barSteps, 4);
    } else if (StartsWith(s, "appearance ")) {
        d->hasAppearance = true;
        auto parts = Split(rest("appearance "), ',');
        if (parts.size() < 4)
            return r.Fail("an appearance gives four spacings");
        for (int i = 0; i < 4; ++i)
            if (!r.Float(parts[static_cast<std::size_t>(i)], &d->appearance[i]))
                return false;
    } else if (StartsWith(s, "field ")) {
        // field i view v width w flag f
        auto words = Split(rest("field "), ' ');
        // In "field 0 view 1234 width 50 flag 1" the values are words 0, 2, 4 and 6 after the key.
        // A double space would add an empty word and break the count of seven.
        if (words.size() != 7 || words[1] != "view" || words[3] != "width" || words[5] != "flag")
            return r.Fail("a field is \"field i view v width w flag f\"");
        // Filled apart and added last, so a faulty field leaves no entry behind.
        ViewDescription::Field f{};
        long flag = 0;
        if (!r.Long(words[0], &f.index) || !r.Long(words[2], &f.view) || !r.Float(words[4], &f.width) ||
            !r.Long(words[6], &flag))
            return false;
        f.flag = static_cast<short>(flag);
        d->fields.push_back(f);
    } else {
        return r.Fail("unknown setting \"" + std::string(s) + "\"");
    }
    return true;
}

// Ids of the classes a row may name without a number. The keys view string literals, which last as
// long as the program.
const std::map<std::string_view, long>& KitClassIds()
{
    static const std::map<std::string_view, long> ids = {
        {"CApplication", 20000}, {"CTaskDoc", 20043},    {"CTaskWin", 20044},     {"CText", 20021},
        {"NButton", 20025},      {"CButton", 20125},     {"CPicture", 20103},     {"CRectangle", 20015},
        {"CLine", 20009},        {"NRadioButton", 20028}, {"CRadioGroup", 20037}, {"NCheckBox", 20026},
        {"NGroupBox", 20061},    {"NListButton", 20053}, {"NTextEdit", 20039},    {"NScrollText", 20041},
        {"CScroller", 20017},    {"CCircle", 20030},     {"CStatusBar", 20124},
    };
    return ids;
}

// Fills d cell by cell and stops at the first fault, leaving d half filled for the caller to drop.
// d should come in with its defaults, since several cells write nothing when they hold "-".
bool ParseRow(Reader& r, std::string_view line, ViewDescription* d)
{
    // The cut ignores quotes, so a title's text must not contain a bar.
    auto cells = Split(line, '|');
    if (cells.size() != 11)
        return r.Fail("a row has 11 cells, this one " + std::to_string(cells.size()));
    if (!r.Long(cells[0], &d->id))
        return false;
    // Class: a kit class by name, or "id Name".
    std::string_view cls = cells[1];
    // A name alone must be in KitClassIds and is kept as written. With an id in front, the id
    // comes from the row and the name goes through the alias table.
    std::size_t sp = cls.find(' ');
    if (sp == std::string_view::npos) {
        auto it = KitClassIds().find(cls);
        if (it == KitClassIds().end())
            return r.Fail("\"" + std::string(cls) + "\" needs its class id");
        d->classId = it->second;
        d->className = std::string(cls);
    } else {
        if (!r.Long(cls.substr(0, sp), &d->classId))
            return false;
        d->className = LayoutClassName(Trim(cls.substr(sp + 1)));
    }
    std::string_view kind = cells[2];
    if (kind == "document")
        d->kind = ViewDescription::kDocument;
    else if (kind == "window")
        d->kind = ViewDescription::kWindow;
    else if (kind == "view")
        d->kind = ViewDescription::kView;
    else if (kind == "application")
        d->kind = ViewDescription::kApplication;
    else
        return r.Fail("\"" + std::string(kind) + "\" is not a kind");
    if (!r.Long(cells[3], &d->parentId))
        return false;
    std::size_t of = cells[4].find(" of ");
    if (of == std::string_view::npos)
        return r.Fail("the place among the children is \"index of count\"");
    if (!r.Long(cells[4].substr(0, of), &d->childIndex) || !r.Long(cells[4].substr(of + 4), &d->childCount))
        return false;
    // Indices count from zero: "2 of 3" is the last child, while "3 of 3" and any count of 0 are
    // refused.
    if (d->childCount < 1 || d->childIndex < 0 || d->childIndex >= d->childCount)
        return r.Fail("child index " + std::to_string(d->childIndex) + " is not below the count " +
                      std::to_string(d->childCount));
    if (cells[5] == "yes")
        d->withParent = 1;
    else if (cells[5] == "no")
        d->withParent = 0;
    else
        return r.Fail("\"with parent\" is yes or no");
    if (!ParseFrame(r, cells[6], d))
        return false;
    // Title: an id (its text may follow in quotes for the reader), "" or -.
    std::string_view title = cells[7];
    // An empty title sets 0 in place of the default 1806. Otherwise the cell is cut at its first
    // space, so the quoted text is never read as part of the number.
    if (title == "\"\"" || title == "-")
        d->titleId = 0;
    else if (!r.Long(title.substr(0, title.find(' ')), &d->titleId))
        return false;
    std::string_view cmds = cells[8];
    if (cmds != "-") {
        // Without the word, second is npos, the whole cell is the first command and secondCommand
        // keeps its default. The 8 skipped below is the length of the word with its two spaces.
        std::size_t second = cmds.find(" second ");
        if (!r.Long(cmds.substr(0, second), &d->command))
            return false;
        if (second != std::string_view::npos && !r.Long(cmds.substr(second + 8), &d->secondCommand))
            return false;
    }
    if (cells[9] != "-") {
        // The name is only checked here; the description keeps the short name and not the
        // descriptor.
        if (!FontDescriptor(cells[9]))
            return r.Fail("no font \"" + std::string(cells[9]) + "\"");
        d->font = std::string(cells[9]);
    }
    // Empty pieces are passed over, so a trailing semicolon is allowed. Settings take effect in
    // the order written.
    if (cells[10] != "-")
        for (std::string_view s : Split(cells[10], ';'))
            if (!s.empty() && !ParseSetting(r, s, d))
                return false;
    // Has to follow the settings, since they decide hasFlags. The flag itself stays false, so the
    // default can still be told from a value the row gave.
    if (d->className == "NGroupBox" && !d->hasFlags)
        d->flags = 8192;
    return true;
}

}  // namespace

// Gives a single setting a Reader of its own. After a fault d may be partly changed; error may be
// null.
bool ParseLayoutSetting(std::string_view setting, ViewDescription* d, std::string* error)
{
    std::string message;
    Reader r(&message);
    if (ParseSetting(r, Trim(setting), d))
        return true;
    if (error)
        *error = message;
    return false;
}

std::string LayoutClassName(std::string_view name)
{
    for (const ClassAlias& a : kClassAliases)
        if (name == a.layoutName)
            return a.ownName;
    return std::string(name);
}

const char* FontDescriptor(std::string_view shortName)
{
    for (const Font& f : kFonts)
        if (shortName == f.name)
            return f.descriptor;
    return nullptr;
}

bool PresetEnvironment(std::string_view name, ViewDescription* d)
{
    // The length is tested first, so that characters 3 and 4 exist. Two digits are required: env2
    // and env002 are both refused.
    if (name.size() != 5 || !StartsWith(name, "env") || name[3] < '0' || name[3] > '9' || name[4] < '0' ||
        name[4] > '9')
        return false;
    // env07 gives 0 * 10 + 7 = 7 and so entry 6 of kEnvs. The upper limit has to match the size of
    // that table.
    int n = (name[3] - '0') * 10 + (name[4] - '0');
    if (n < 1 || n > 25)
        return false;
    const Env& e = kEnvs[n - 1];
    // hasEnvironment is left to the caller; ParseEnvironment sets it before coming here.
    d->back = e.back;
    d->fore = e.fore;
    d->brush = e.brush;
    d->pen = e.pen;
    d->brushPattern = e.brushPattern;
    d->penPattern = e.penPattern;
    d->drawMode = e.mode;
    d->environmentName = std::string(name);
    return true;
}

// Rows read before a faulty one stay in out, so a caller that wants all or nothing has to discard
// them itself. out may already hold rows of another table.
bool ParseLayoutTable(std::string_view text, int unit, long layer, std::vector<ViewDescription>* out,
                      std::string* error)
{
    int lineNo = 0;
    out->reserve(out->size() + std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Blank and comment lines are counted too, so the number in a message is the line's place
        // in the text.
        ++lineNo;
        if (line.empty() || line.front() == '#')
            continue;
        ViewDescription d;
        d.unit = unit;
        d.line = lineNo;
        d.layer = layer;
        std::string message;
        Reader r(&message);
        if (!ParseRow(r, line, &d)) {
            if (error)
                *error = "layout unit " + std::to_string(unit) + ", line " + std::to_string(lineNo) + ": " + message;
            return false;
        }
        out->push_back(std::move(d));
    }
    return true;
}

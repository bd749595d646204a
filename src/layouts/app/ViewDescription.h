#pragma once
// One view description of a layout table: every value its registration, creator and initialiser use.
// The tables are text (resources/layout-unit*.tsv), one row per description:
//   view | class | kind | parent | index of count | with parent | frame | title | commands | font | settings

#include <string>
#include <string_view>
#include <vector>

struct ViewDescription {
    enum Kind : long { kDocument = 1, kWindow = 2, kView = 3, kApplication = 4 };
    enum FrameForm { kNoFrame, kRect, kPoint, kLine, kCircle };

    // Registration.
    long id = 0;
    long classId = 0;
    std::string className;  // the class the creator constructs
    long kind = kView;
    long parentId = 0;
    long layer = 1146;
    short withParent = 1;
    long childCount = 0;
    long childIndex = 0;

    // Place: a rectangle (l, t, r, b), a point (x, y), a line (x1, y1, x2, y2) or a circle (x, y, radius).
    FrameForm frameForm = kNoFrame;
    float place[4] = {0, 0, 0, 0};

    // SetUpView.
    long titleId = 1806;  // 0: the empty literal
    long command = 20003;
    long secondCommand = 20003;
    short enabled = 1;
    short visible = 1;
    short activate = 0;
    long glue = static_cast<long>(0xFFFF0000u);
    short sizable = 0;
    short draggable = 0;

    // Font and drawing environment (both or neither; a preset environment by name or its colours).
    std::string font;  // short name: system12, sans8, ...
    bool hasEnvironment = false;
    unsigned long back = 0, fore = 0, brush = 0, pen = 0;
    short brushPattern = 2, penPattern = 2, drawMode = 0;
    std::string environmentName;  // env01 .. env25 when a preset

    // Class settings.
    short opaque = 0;  // texts draw transparently unless a row says otherwise
    short align = 0;
    short toggle = 0;
    long facePicture = 0;
    long faceText = 0;
    float faceAt[2] = {0, 0};
    bool faceNone = false;
    float faceInset = 0;  // > 0: the face covers the button less this border, glued on all edges
    bool fitted = true;
    bool hasButtonCommands = false;
    long buttonCommands[4] = {20003, 20003, 20003, 20003};
    long picture = 0;
    bool hasFrame = false;
    float frame[4] = {0, 0, 0, 0};
    long rounding[3] = {0, 0, 0};
    short arrows[2] = {0, 0};
    bool hasFlags = false;
    long flags = 0;
    long checkCommand = 20003;
    long uncheckCommand = 20003;
    long keyFocus = 0;
    long attributes = 0;
    long windowType = 1;
    long menuBar = 0;
    short brushBackground = -1;  // -1: not set
    std::vector<std::string> args;
    bool noCreator = false;
    bool hasToolkitAttribute = false;  // the creator sets a toolkit attribute of the application
    long toolkitAttribute[2] = {0, 0};  // attribute, value
    bool noInitialiser = false;
    long itemsFirst = 0, itemsLast = -1;
    bool hasScroll = false;
    float scrolledTo[2] = {0, 0};
    float scrolledArea[2] = {0, 0};
    float scrollBars[5] = {0, 0, 0, 0, 0};  // horizontal, vertical, option, line, page
    bool hasVerticalSteps = false;
    float verticalSteps[2] = {0, 0};
    bool hasTextEdit = false;
    long textAttributes = 0;
    float textMargin = 0;
    long textLimit = 0;
    short tabStop = 0;
    bool hasBarSteps = false;
    float barSteps[4] = {0, 0, 0, 0};
    bool hasAppearance = false;
    float appearance[4] = {2, 2, 5, 3};
    struct Field {
        long index;
        long view;
        float width;
        short flag;
    };
    std::vector<Field> fields;

    // Where the row came from, for messages.
    int unit = 0;
    int line = 0;
};

// Reads a layout table. Rows are appended to out; the first faulty row stops the reading with a
// message naming its line, and false.
bool ParseLayoutTable(std::string_view text, int unit, long layer, std::vector<ViewDescription>* out,
                      std::string* error);

// Applies one setting of the settings cell ("hidden", "glue left top", "env env02", ...) to d; false with
// a message when it is faulty.
bool ParseLayoutSetting(std::string_view setting, ViewDescription* d, std::string* error);

// The name under which a layout class is built: the layout tables of both sets name some classes by
// other names than the class's own; each such name answers the owning one, any other name itself.
std::string LayoutClassName(std::string_view name);

// The descriptor text of a font short name, or null.
const char* FontDescriptor(std::string_view shortName);

// Fills the colours of a preset environment (env01 .. env25); false when there is none.
bool PresetEnvironment(std::string_view name, ViewDescription* d);

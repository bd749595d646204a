/*
 * Opens a photo tool on the selected picture and turns its result into an undoable action.
 * OpenTool, reached through the project tool slot, starts a tool document with the picture's
 * current colours; ApplyPhotoToolResult later receives that document with a command, makes a
 * ColorChangeAction where one is due and schedules the tool's closing. The picture is looked up
 * from the selection afresh at both points.
 */
#include "projectwin/PhotoToolResults.h"

#include <cstdio>
#include <string>

#include "XVTCustom/BusyDeferredTask.h"
#include "XVTCustom/CommandQueue.h"
#include "engine/images/BrightnessContrastTable.h"
#include "engine/images/ColorShift.h"
#include "engine/images/Picture.h"
#include "projectwin/PhotoPictureActions.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/photo/BrightnessTool.h"
#include "xvt/xvt.h"

namespace {

std::string Text(long id)
{
    char buffer[512] = {};
    // Makes a failed lookup read as an empty string, whatever the call left in the buffer.
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// Raised before use, so the first tool gets 5001.
long nextToolId = 5000;

// Starts the tool document on the photo's picture; the window runs modally. A tool whose window
// could not be made is destroyed.
void Run(TPhotoToolDoc* tool)
{
    TPhotoToolWin* window = tool->GetToolWindow();
    if (!window) {
        delete tool;
        return;
    }
    window->Open(1);
}

void OpenTool(TVarnekDoc* document, long command, const GraphicObjectRef&)
{
    TImagePicture* picture = PictureOfGroup(document->GetSelection());
    if (!picture)
        return;
    CApplication* app = document->GetApplication();
    switch (command) {
    case 7539: {
        auto* tool = new TBrightnessDoc(app, ++nextToolId, 0, 0, document);
        // Show has to come before Run, as Run may delete the tool.
        tool->Show(picture->Image(), picture->curves, picture->matrix, 0);
        Run(tool);
        return;
    }
    default:
        return;
    }
}

// The tool document closes later, from the main loop, without a save prompt.
void CloseTool(CDocument* tool)
{
    tool->SetModified(0);
    new BusyDeferredTask(MakeCloseDocumentStep(tool));
}

bool ConfirmReset(long textId)
{
    std::string text = Text(textId);
    if (textId == 1404) {
        char buffer[1024];
        // Text 1404 is a format that takes three strings, in this order; a result over 1023
        // characters is cut.
        std::snprintf(buffer, sizeof buffer, text.c_str(), Text(1368).c_str(), Text(1390).c_str(),
                      Text(1740).c_str());
        text = buffer;
    }
    // The text goes through %s so that a percent sign in it is printed and not read as a format.
    return xvt_dm_post_ask(Text(1716).c_str(), Text(1188).c_str(), nullptr, "%s", text.c_str()) == 0;
}

}  // namespace

bool ApplyPhotoToolResult(TVarnekDoc* document, long command, CObjectRWC* data)
{
    // Null data also gives null here, so it is turned down like an object of another type.
    auto* tool = dynamic_cast<TPhotoToolDoc*>(data);
    if (!tool)
        return false;
    TImagePicture* picture = PictureOfGroup(document->GetSelection());
    switch (command) {
    case TBrightnessDoc::kOk: {
        auto* brightness = dynamic_cast<TBrightnessDoc*>(tool);
        if (!brightness)
            return false;
        if (picture) {
            int16_t b = 0, c = 0;
            brightness->GetValues(&b, &c);
            PickedColorSet tables;
            // Composes into a local set; picture->curves stays as it is for the action to
            // exchange.
            ComposeColorTables(tables, BrightnessContrastTable(b, c), picture->curves);
            new ColorChangeAction(document, tables, picture->matrix, 17076);
        }
        CloseTool(tool);
        return true;
    }
    case TBrightnessDoc::kCancel:
        CloseTool(tool);
        return true;
    case TBrightnessDoc::kReset:
        // A refusal still counts as handled, and the tool stays open.
        if (!ConfirmReset(1404))
            return true;
        if (picture)
            new ColorChangeAction(document, PickedColorSet(), CombinMatrix(), 17074);
        CloseTool(tool);
        return true;
    default:
        return false;
    }
}

void InstallPhotoTools() { GetProjectToolSlots().openPhotoTool = &OpenTool; }

void RemovePhotoTools() { GetProjectToolSlots().openPhotoTool = nullptr; }

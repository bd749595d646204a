/*
 * Opens one of four modal tools on the selected photo and turns the values it ends with into an
 * action on the project document. OpenTool builds the tool document for a command, gives it the
 * photo and the picture's colour state, and runs its window. The tool's OK, Cancel or Reset comes
 * back through ApplyPhotoToolResult, which creates the matching action and then closes the tool.
 * The offscreen pool is switched off when a tool opens and must be switched on again on every way
 * out, which Run and CloseTool do between them.
 */
#include "tools/photo/PhotoToolResults.h"

#include <cstdio>
#include <string>

#include "framework/views/BusyDeferredTask.h"
#include "framework/core/CommandQueue.h"
#include "engine/images/BrightnessContrastTable.h"
#include "engine/images/ColorShift.h"
#include "engine/images/Picture.h"
#include "graphics/render/OffscreenPool.h"
#include "projectwin/PhotoPictureActions.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/SharpenBlurTool.h"
#include "tools/photo/VariationsTool.h"
#include "xvt/xvt.h"

namespace {

// Reads a string resource; a failed read gives an empty string, so callers need no error check.
std::string Text(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// Incremented before use, so the first tool document gets 5001 and each later one a new id.
long nextToolId = 5000;

// Starts the tool document on the photo's picture; the window runs modally. A tool whose window
// could not be made is destroyed.
void Run(TPhotoToolDoc* tool)
{
    // The window exists only if the tool's Show managed to build it. Without one no command will
    // ever arrive to close the tool, so the document is deleted and the pool resumed here.
    TPhotoToolWin* window = tool->GetToolWindow();
    if (!window) {
        delete tool;
        OffscreenPool::Instance().SetActive(1);
        return;
    }
    window->Open(1);
}

// The photo is taken from the document's selection, not from the last argument. With no picture
// selected it returns before the pool is touched. The commands in the pool condition are the same
// four as in the switch: one listed only in the condition would leave the pool off with no tool to
// switch it on again.
void OpenTool(TVarnekDoc* document, long command, const GraphicObjectRef&)
{
    TImagePicture* picture = PictureOfGroup(document->GetSelection());
    if (!picture)
        return;
    const GraphicObjectRef photo = GraphicObjectList::At(document->GetSelection()->Children(), 0);
    CApplication* app = document->GetApplication();
    const long id = ++nextToolId;
    // The work area's offscreen pixmaps are given back while the tool runs; ending it resumes.
    if (command == 7539 || command == 7537 || command == 256 || command == 224)
        OffscreenPool::Instance().SetActive(0);
    switch (command) {
    case 7539: {
        // The colour tools start from neutral values because their result is combined with the
        // picture's present curves or matrix, not put in their place.
        auto* tool = new TBrightnessDoc(app, id, 0, 0, document);
        tool->SetPhoto(photo);
        tool->Show(picture->Image(), picture->curves, picture->matrix, 0);
        Run(tool);
        return;
    }
    case 7537: {
        auto* tool = new TRestoreDoc(app, id, 0, document);
        tool->SetPhoto(photo);
        tool->Show(picture->Image(), picture->curves, picture->matrix, 0);
        Run(tool);
        return;
    }
    case 256: {
        auto* tool = new TVariationsDoc(app, id, ColorShift16{0, 0, 0, 0}, 50, document);
        // Set before Show, so the document already holds the photo whose layers the previews draw.
        tool->SetPhoto(photo);
        tool->Show(picture->Image(), picture->curves, picture->matrix, 0);
        Run(tool);
        return;
    }
    case 224: {
        // Unlike the colour tools, this one starts from the picture's present filtering value,
        // since the amount it returns is handed over as it is and not combined with the old one.
        auto* tool = new TSharpenBlurDoc(app, id, picture->GetFilteringValue(), document);
        tool->SetPhoto(photo);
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
    // Clearing the modified flag is what avoids the save prompt. The close is deferred because the
    // tool document is still the sender of the command being handled.
    tool->SetModified(0);
    new BusyDeferredTask(MakeCloseDocumentStep(tool));
    OffscreenPool::Instance().SetActive(1);
}

// Text 1404 is itself a format that takes three other strings, so it is expanded first. The
// finished text is passed through "%s", so a percent sign in it is not read as a format again.
// Only answer 0, the default button, confirms.
bool ConfirmReset(long textId)
{
    std::string text = Text(textId);
    if (textId == 1404) {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, text.c_str(), Text(1368).c_str(), Text(1390).c_str(),
                      Text(1740).c_str());
        text = buffer;
    }
    return xvt_dm_post_ask(Text(1716).c_str(), Text(1188).c_str(), nullptr, "%s", text.c_str()) == 0;
}

}  // namespace

// True means the command was a tool's and has been dealt with, even if nothing changed. If no
// picture is selected any more, no action is created but the tool still closes.
bool ApplyPhotoToolResult(TVarnekDoc* document, long command, CObjectRWC* data)
{
    auto* tool = dynamic_cast<TPhotoToolDoc*>(data);
    if (!tool)
        return false;
    const TPhotoToolDoc::Commands& commands = tool->GetCommands();
    if (command != commands.ok && command != commands.cancel && command != commands.reset)
        return false;
    TImagePicture* picture = PictureOfGroup(document->GetSelection());
    if (command == commands.reset) {
        // Sharpening has its own question and its own reset to 0. For the other three tools a
        // reset replaces both the curves and the matrix, so it also drops what the other colour
        // tools had set.
        const bool sharpen = dynamic_cast<TSharpenBlurDoc*>(tool) != nullptr;
        if (!ConfirmReset(sharpen ? 1260 : 1404))
            return true;  // the tool stays open
        if (picture && sharpen)
            new SharpenBlurAction(document, 0.0f, 17100);
        else if (picture)
            new ColorChangeAction(document, PickedColorSet(), CombinMatrix(), 17074);
    } else if (command == commands.ok && picture) {
        // Brightness and variations change only the colour tables and pass the matrix through;
        // restore changes only the matrix and passes the curves through. That way one tool's
        // result keeps what another has done.
        if (auto* brightness = dynamic_cast<TBrightnessDoc*>(tool)) {
            int16_t b = 0, c = 0;
            brightness->GetValues(&b, &c);
            PickedColorSet tables;
            ComposeColorTables(tables, BrightnessContrastTable(b, c), picture->curves);
            new ColorChangeAction(document, tables, picture->matrix, 17076);
        } else if (auto* restore = dynamic_cast<TRestoreDoc*>(tool)) {
            float amount = 0;
            restore->GetValues(&amount);
            CombinMatrix matrix;
            CombinMatrix::Product(matrix, SaturationMatrix(amount), picture->matrix);
            new ColorChangeAction(document, picture->curves, matrix, 17072);
        } else if (auto* variations = dynamic_cast<TVariationsDoc*>(tool)) {
            ColorShift16 shift{};
            variations->GetValues(&shift, nullptr);
            PickedColorSet tables;
            ComposeColorTables(tables, ColorShiftSet(shift.data()), picture->curves);
            new ColorChangeAction(document, tables, picture->matrix, 17080);
        } else if (auto* sharpen = dynamic_cast<TSharpenBlurDoc*>(tool)) {
            float amount = 0;
            sharpen->GetValues(&amount);
            new SharpenBlurAction(document, amount, 17098);
        }
    }
    CloseTool(tool);
    return true;
}

// The project document reaches the tools only through these two slots; RemovePhotoTools sets both
// back to null.
void InstallPhotoTools()
{
    GetProjectToolSlots().openPhotoTool = &OpenTool;
    GetProjectToolSlots().applyPhotoToolResult = &ApplyPhotoToolResult;
}

void RemovePhotoTools()
{
    GetProjectToolSlots().openPhotoTool = nullptr;
    GetProjectToolSlots().applyPhotoToolResult = nullptr;
}

#pragma once
// The photo tools as the project document runs them: opening a tool on the selected photo, and
// turning the tool's result into one undoable action on the photo.

class CObjectRWC;
class TVarnekDoc;

// Fills the project documents' slots that open the photo tools and take their results.
void InstallPhotoTools();
void RemovePhotoTools();

// The tool documents' commands (OK, Cancel, Reset of each tool) with the sending tool document as
// data; false for any other command.
bool ApplyPhotoToolResult(TVarnekDoc* document, long command, CObjectRWC* data);

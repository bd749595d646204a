#pragma once
// A picture of another program (pasted, or dragged onto a project window) becomes a photo. Every
// photo of a project refers to an image file, so the user saves the picture first: as FlashPix
// straight into the chosen file, in any other type through the temporary FlashPix file
// "paste.tmp" in the image cache's folder, which the cache then converts (and keeps as the photo's
// working copy). The file is then inserted as one undoable step.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry/Geometry.h"

class ReportSink;
class TFileServices;
class TImageFileService;
class TVarnekDoc;

using InsertFiles = std::function<bool(TVarnekDoc*, const std::vector<std::string>&, uint32_t type, bool fitPage)>;

// bitmap: a device-independent bitmap (header, colour table, rows). False when nothing was pasted:
// the picture is not a bitmap read here (reported as 13032), the user declined or cancelled, or
// writing or converting failed (reported by the image objects).
bool PasteAsPhoto(TVarnekDoc* document, TFileServices* files, ReportSink* reporter, const std::string& bitmap,
                  const InsertFiles& insert);

// A picture dropped on a page: saved as PasteAsPhoto saves it, then a photo of its pixel size (one
// pixel a point) with its top left corner at the point (page units), put on the page as one
// "Paste" step. False when nothing was put.
bool DropPictureAsPhoto(TVarnekDoc* document, TFileServices* files, TImageFileService* pictures, ReportSink* reporter,
                        const std::string& bitmap, const RealPoint& at);

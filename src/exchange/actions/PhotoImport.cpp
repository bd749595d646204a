#include "exchange/actions/PhotoImport.h"

#include "graphics/canvas/PageSettings.h"
#include "document/model/ProjectModel.h"
#include "exchange/actions/InsertImagesAction.h"
#include "exchange/services/FileServices.h"
#include "foundation/String.h"
#include "projectwin/TVarnekDoc.h"

void InstallPhotoImport(TFileServices* files, TImageFileService* pictures, ReportSink* reporter) {
  ProjectToolSlots& slots = GetProjectToolSlots();
  slots.insertImages = [files, pictures, reporter](TVarnekDoc* doc, const std::vector<std::string>& names,
                                                   uint32_t type, bool fitPage) {
    if (!doc || !doc->GetModel()) return false;
    const PageSettings& page = doc->GetModel()->Settings();
    const RealRect area(0, 0, page.Width(LengthUnit::Millimetre), page.Height(LengthUnit::Millimetre));
    const bool given = type != kUnknownTypeCode;
    auto* action = new TInsertImagesAction(doc, files, pictures, reporter, names, type, given, area, fitPage);
    if (!action->Do()) {
      delete action;
      return false;
    }
    doc->DoAction(action);
    return true;
  };
  slots.chooseImages = [files](std::vector<std::string>* names, uint32_t* type) {
    String title;
    LoadResString(title, 1756);
    FileTypePtr t = FileTypePtr::ConstructUnknown();
    int16_t chosen = 0;
    if (files->AskFilesToOpen(title.CStr(), t, chosen, *names) != 0) return false;
    *type = chosen && t.Get() ? t->GetTypeCode() : kUnknownTypeCode;
    return true;
  };
}

void RemovePhotoImport() {
  ProjectToolSlots& slots = GetProjectToolSlots();
  slots.insertImages = nullptr;
  slots.chooseImages = nullptr;
}

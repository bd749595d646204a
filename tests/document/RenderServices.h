#pragma once
// The services a page render needs (the shared-object table, the image file service, layered
// image objects and the grid scratch), put in place and taken down again; and file references
// from a path and a four-letter type.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/images/ImageFileService.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/GridCodecs.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PTile.h"
#include "xvt/xvt_test.h"

namespace project_render {

inline FicNom FileRef(const std::string& path, const char* type) {
  return FicNom(NFSName(path.c_str()),
                FileTypePtr::ConstructFromCode(uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 |
                                               uint32_t(uint8_t(type[2])) << 8 | uint8_t(type[3])));
}

struct RenderServices {
  TSharedObjectTable table;
  std::unique_ptr<TImageFileService> service;

  void InstallRenderServices() {
    xvt_test::EnsureApp();
    TSharedObjectTable::SetGlobal(&table);
    service = std::make_unique<TImageFileService>(nullptr, nullptr, nullptr, nullptr);
    TImageFileService::SetGlobal(service.get());
    InstallLayeredImageObjects();
    AllocateGridScratch();
  }
  void RemoveRenderServices() {
    FreeGridScratch();
    TImageFileService::SetGlobal(nullptr);
    service.reset();
    TSharedObjectTable::SetGlobal(nullptr);
    PTile::FreeCacheTables();
  }
};

}  // namespace project_render

// A project page printed through the band renderer keeps every level of its photos, as the page
// on screen does.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/ProjectRenderFixture.h"
#include "print/FakePageRaster.h"
#include "print/PrintAbort.h"
#include "print/PrintItemList.h"
#include "print/ProjectPageRaster.h"

namespace {
using namespace print_test;

class PrintedLevelsTest : public project_render::ProjectRenderFixture {};

TEST_F(PrintedLevelsTest, EveryLevelOfAPhotoPrints) {
  PrintAbort::SetAborted(false);
  PrintAbort::SetPump(nullptr);
  ProjectModel model;
  AddLevelPhotos(model);
  ProjectPageRaster page(&model);
  TPrintItemList list;
  list.AppendNew(RealRect(0, 0, 32, 32));  // the page as it is, on paper
  DevicePage device(256, 256);
  PrinterDeviceContext record;
  record.device = &device;
  PrinterPort port;
  port.Attach(&record);
  // 203 dots an inch: 8 pixels a millimetre, near enough.
  ASSERT_EQ(list.RenderBands(RealTransform::Affine(8, 0, 0, 8, 0, 0), port, nullptr, page, 203), 0);
  std::vector<bool> levels;
  EXPECT_LT(LevelError([&](int32_t x, int32_t y) { return device.At(x, y); }, levels), 1.5);
  EXPECT_EQ(std::count(levels.begin(), levels.end(), true), 256);
}

}  // namespace

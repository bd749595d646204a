// Transformable outlines: copies, bounds, composed transforms, drawing and the stored values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geometry/Transformable.h"
#include "engine/geometry/DrawingPort.h"

namespace {

// Records the segments a port is asked to draw, in page units (one page unit = one device unit).
struct RecordingPort : DrawingPort {
  RecordingPort() { SetClip(RealRect::Raw(-10000, -10000, 10000, 10000)); }
  RealPoint ToDevice(const RealPoint& p) override { return p; }
  RealRect ToDeviceRect(const RealRect& r) override { return r; }
  void Begin() override { ++begins; }
  void SetPen(int32_t k) override { pens.push_back(k); }
  void End() override { ++ends; }
  void DeviceLine(const IntPoint& a, const IntPoint& b) override {
    lines.push_back({a.x, a.y, b.x, b.y});
  }
  void DeviceLineTo(const IntPoint&) override {}
  void DeviceMoveTo(const IntPoint&) override {}
  void DeviceArc(const IntRect&, const IntPoint&, const IntPoint&) override {}
  void DeviceFrameRect(const IntRect&) override {}
  void DeviceOval(const IntRect&) override {}
  void DeviceCircle(const IntPoint&, int32_t) override {}
  void DevicePie(const IntRect&, const IntPoint&, const IntPoint&) override {}
  void DeviceFillRect(const IntRect&) override {}
  int begins = 0, ends = 0;
  std::vector<int32_t> pens;
  std::vector<std::vector<int32_t>> lines;
};

TEST(TransformableTest, NewObjectIsEmpty) {
  TTransformable t;
  EXPECT_EQ(t.visible, 1);
  EXPECT_STREQ(t.GetFontDescription().face.CStr(), "System");
  EXPECT_EQ(t.GetFontDescription().size, 24);
  RealRect b;
  t.GetPageBounds(b);
  EXPECT_EQ(b, RealRect::Raw(0, 0, 0, 0));
  RecordingPort port;
  t.Draw(port, 2, nullptr);
  for (const auto& l : port.lines) EXPECT_EQ(l, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(TransformableTest, DrawsTheFourEdgesThroughTheTransforms) {
  TTransformable t;
  t.rect = RealRect::Raw(0, 0, 10, 20);
  t.transform = RealTransform::Affine(2, 0, 0, 1, 5, 5);
  RecordingPort port;
  const RealTransform extra = RealTransform::Translation(100, 0);
  t.Draw(port, 3, &extra);
  const std::vector<std::vector<int32_t>> want = {
      {105, 5, 125, 5}, {125, 5, 125, 25}, {125, 25, 105, 25}, {105, 25, 105, 5}};
  EXPECT_EQ(port.lines, want);
  EXPECT_EQ(port.begins, port.ends);
  EXPECT_EQ(port.pens.front(), 3);
}

TEST(TransformableTest, PreMultiplyCloneAndAnchor) {
  TTransformable t;
  t.rect = RealRect::Raw(0, 0, 10, 10);
  t.PreMultiply(RealTransform::Translation(10, 0));
  t.PreMultiply(RealTransform::Translation(10, 0));
  RealRect b;
  t.GetPageBounds(b);
  EXPECT_EQ(b, RealRect::Raw(20, 0, 30, 10));
  t.SetAnchor({3, 4});
  t.GetFontDescription().SetSize(40);
  TTransformable* c = t.Clone();
  EXPECT_EQ(c->RefCount(), 0);
  EXPECT_EQ(c->hasAnchor, 1);
  EXPECT_EQ(c->anchor, RealPoint(3, 4));
  EXPECT_EQ(c->GetFontDescription().size, 40);
  c->GetPageBounds(b);
  EXPECT_EQ(b, RealRect::Raw(20, 0, 30, 10));
  delete c;
}

}  // namespace

#include "ArchiveFixture.h"

namespace {

class TransformableArchiveTest : public ArchiveTest {};

TEST_F(TransformableArchiveTest, WritesFontRectangleTransformAndAnchorInOrder) {
  TTransformable t;
  t.GetFontDescription().SetLineCount(1);
  t.GetFontDescription().SetLine(0, MBString("Hello"));
  t.rect = RealRect::Raw(1, 2, 30, 40);
  t.transform = RealTransform::Affine(2, 0.5, -0.25, 3, 7, 8);
  t.transform.px = 0.125;
  t.transform.py = -0.5;
  t.SetAnchor({5, 6});
  WriteChunk("t", [&](ChunkArchive& a) { t.Write(a); });

  FontDescription font;
  std::vector<double> values(14);
  EXPECT_EQ(ReadChunk("t", [&](ChunkArchive& a) {
              TransferFontDescription(font, a);
              for (double& v : values) a.Real(&v);
            }),
            0);
  EXPECT_EQ(font.LineCount(), 1);
  EXPECT_STREQ(font.Line(0).CStr(), "Hello");
  EXPECT_STREQ(font.face.CStr(), "System");
  EXPECT_EQ(font.size, 24);
  // left top right bottom, m00 m01 m10 m11 tx ty px py, anchor x y; the visible and anchor flags
  // are not written.
  const std::vector<double> want = {1, 2, 30, 40, 2, 0.5, -0.25, 3, 7, 8, 0.125, -0.5, 5, 6};
  EXPECT_EQ(values, want);
}

}  // namespace

namespace {

TEST_F(TransformableArchiveTest, StoredLineCountMustFitTheChunk) {
  // A count of lines that the rest of the chunk cannot hold (each line takes at least its 2-byte
  // presence value) reads as no lines and marks the file damaged, before anything is allocated.
  struct Case {
    const char* name;
    int32_t count;
    bool damaged;
  } cases[] = {{"huge", 0x7FFFFFFF, true}, {"negative", -3, true}, {"fits", 2, false}};
  for (const auto& c : cases) {
    WriteChunk("f", [&](ChunkArchive& a) {
      int32_t n = c.count;
      a.Int32(&n);
      for (int16_t absent : {1, 1, 1}) a.Int16(&absent);  // two empty lines and no face
      int32_t size = 12, choice = 1;
      a.Int32(&size);
      a.Int32Alt(&choice);
      for (int16_t on : {0, 1, 0}) a.Int16(&on);
    });
    FontDescription font;
    const uint16_t error = ReadChunk("f", [&](ChunkArchive& a) { TransferFontDescription(font, a); });
    EXPECT_EQ(error != 0, c.damaged) << c.name;
    EXPECT_EQ(font.LineCount(), c.damaged ? 0 : c.count) << c.name;
  }
}

}  // namespace

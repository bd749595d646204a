// The copy protocol between image objects: loop choice, strips, retry, cancel and the mends.
#include <gtest/gtest.h>

#include "ImageFixtures.h"

namespace {

std::vector<std::string> Calls(const MemImage& a) { return a.log; }

// Equal sizes need only the arbitrary-rectangle flag on one side. With differing sizes a side gets
// its band loop only if it also scales, otherwise its strip loop. The third row shows the
// precedence: a source with anyRect but no scaling gets StripPull, although the destination could
// do both.
TEST(TransferLoops, ChoiceFollowsCapabilitiesAndSizes) {
  struct Case {
    int32_t sourceAny, sourceScaled, destAny, destScaled;
    bool sameSize;
    TransferLoop expected;
  } cases[] = {
      {1, 0, 0, 0, true, BandPull},   {1, 1, 0, 0, false, BandPull}, {1, 0, 1, 1, false, StripPull},
      {0, 0, 1, 0, true, BandPush},   {0, 0, 1, 1, false, BandPush}, {0, 0, 1, 0, false, StripPush},
      {0, 1, 0, 1, true, nullptr},
  };
  for (const Case& c : cases) {
    // Narrowing the width alone, 5 against 10, already counts as a size difference; the heights
    // stay equal.
    MemImage s(10, 10), d(c.sameSize ? 10 : 5, 10);
    s.anyRect = c.sourceAny;
    s.giveScaled = c.sourceScaled;
    d.anyRect = c.destAny;
    d.takeScaled = c.destScaled;
    EXPECT_EQ(ChooseTransferLoop(&s, &d), c.expected)
        << c.sourceAny << c.sourceScaled << c.destAny << c.destScaled << c.sameSize;
  }
}

TEST(TransferLoops, MapRectRoundsOutward) {
  MemImage three(3, 3), two(2, 2), empty;
  // Scaling by 2/3 takes edge 1 to 0.67, rounded down to 0, and edge 2 to 1.33, rounded up to 2,
  // so no touched pixel is lost.
  EXPECT_EQ(three.MapRectTo(IntRect(1, 1, 2, 2), &two), IntRect(0, 0, 2, 2));
  EXPECT_EQ(two.MapRectTo(IntRect(0, 0, 2, 2), &three), IntRect(0, 0, 3, 3));
  // A source without any size maps everything to the zero rectangle.
  EXPECT_EQ(empty.MapRectTo(IntRect(1, 1, 2, 2), &three), IntRect(0, 0, 0, 0));
}

TEST(TransferLoops, StripPullReadsFourStripsForAQuarterSizeCopy) {
  MemImage s(1000, 1000), d(250, 250, 72.0f, false);
  s.anyRect = 1;
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
  ASSERT_EQ(s.reads.size(), 4u);
  // Strips abut, each top being the previous bottom, and the last one takes the 214 rows that
  // remain.
  const int32_t tops[] = {0, 262, 524, 786}, bottoms[] = {262, 524, 786, 1000};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.reads[i], IntRect(0, tops[i], 1000, bottoms[i])) << i;
  }
  // However many strips are read, the destination gets its result in a single write.
  ASSERT_EQ(d.writes.size(), 1u);
  // Every destination column takes every fourth source column; rows come from their strip.
  for (int32_t y = 0; y < 250; ++y)
    for (int32_t x = 0; x < 250; ++x) {
      const uint32_t p = d.At(x, y);
      // The source pixels carry their own position: the column's low byte sits above bit 16, the
      // row's low byte in bits 8 to 15.
      ASSERT_EQ(p >> 16, uint32_t((4 * x) & 0xFF)) << x << "," << y;
      const int32_t sy = int32_t((p >> 8) & 0xFF);
      // Only low bytes are compared, so neighbouring rows 255 and 256 read as 255 and 0. The
      // remainder turns that difference of 255 into 2, within the tolerance of 4 rows.
      ASSERT_LE(std::abs(((4 * y) & 0xFF) - sy) % 253, 4) << x << "," << y;
    }
}

TEST(TransferLoops, EqualSizesCopyEveryPixelThroughEachLoop) {
  struct Case {
    int32_t sourceAny, destAny, rowBands;
  } cases[] = {{1, 0, 0}, {0, 1, 7}, {1, 1, 0}};
  for (const Case& c : cases) {
    MemImage s(37, 23), d(37, 23, 72.0f, false);
    s.anyRect = c.sourceAny;
    d.anyRect = c.destAny;
    s.rowBands = c.rowBands;
    int32_t err = 0;
    ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(d.pixels, s.pixels);
  }
}

TEST(TransferLoops, StripPushScalesIntoDestinationStrips) {
  MemImage s(40, 30), d(20, 60, 72.0f, false);
  d.anyRect = 1;
  s.rowBands = 10;
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
  // The copy halves the width and doubles the height, so every second source column is taken and
  // each source row appears twice.
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(d.At(x, y), s.At(2 * x, y / 2)) << x << "," << y;
}

TEST(Copy, EmptyDestinationTakesTheSourceSizeAndResolution) {
  MemImage s(12, 8, 300.0f), d;
  s.anyRect = 1;
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
  EXPECT_EQ(d.GetWidth(), 12u);
  EXPECT_EQ(d.GetHeight(), 8u);
  EXPECT_EQ(d.GetResolution(), 300.0f);
  EXPECT_EQ(d.pixels, s.pixels);
}

TEST(Copy, OptionDialogOutcomesEndTheCopyBeforeAnyBegin) {
  struct Case {
    float destDpi;
    bool cancel;
    int32_t code;
  } cases[] = {{0.5f, false, kErrResolutionTooLow}, {150.0f, true, kErrCancelled}};
  for (const Case& c : cases) {
    MemImage s(10, 10), d(10, 10);
    s.anyRect = 1;
    s.resolutionFree = 1;
    d.options = [&](MemImage* self) {
      // The cancel case sets a usable 150 dpi, so that the cancellation alone ends the copy.
      self->SetResolution(c.destDpi, 0);
      if (c.cancel) self->MarkCancelled();
    };
    RecordingReporter rep;
    int32_t err = 0;
    EXPECT_FALSE(s.CopyTo(&d, err, nullptr, &rep, 3, nullptr, 0));
    EXPECT_EQ(err, c.code);
    EXPECT_EQ(Calls(d), std::vector<std::string>{"options 3"});
    EXPECT_TRUE(Calls(s).empty());
    // A cancel made in the options step does reach the reporter, unlike a stop requested by the
    // monitor during the transfer.
    EXPECT_EQ(rep.codes, std::vector<int32_t>{c.code});
  }
}

TEST(Copy, ResolutionFreeSourceTakesTheChosenSize) {
  MemImage s(10, 10), d(10, 10, 72.0f, false);
  s.anyRect = 1;
  s.giveScaled = 1;
  s.resolutionFree = 1;
  d.options = [](MemImage* self) {
    self->SetSize(20, 30);
    self->SetResolution(200.0f, 0);
  };
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 3, nullptr, 0));
  // The size chosen on the destination is carried back to the source, which started as 10 x 10.
  EXPECT_EQ(s.GetWidth(), 20u);
  EXPECT_EQ(s.GetHeight(), 30u);
}

TEST(Copy, FailedBeginAsDestWithRetryAbortsTheSourceAndBeginsAgain) {
  MemImage s(4, 4), d(4, 4, 72.0f, false);
  s.anyRect = 1;
  d.beginDestFailures = 1;
  RecordingReporter rep;
  rep.retries = 1;
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, &rep, 0, nullptr, 0));
  // The source begins first, so when the destination's begin fails the source has to be aborted
  // before the retry begins both again. The destination never began, and therefore logs no abort.
  EXPECT_EQ(Calls(s), (std::vector<std::string>{"BeginAsSource", "AbortSource", "BeginAsSource", "EndAsSource"}));
  EXPECT_EQ(Calls(d), (std::vector<std::string>{"BeginAsDest", "BeginAsDest", "EndAsDest"}));
  EXPECT_EQ(rep.kinds, std::vector<int32_t>{ReportSink::kOfferRetry});
  // Each successful begin is balanced by an end or an abort, which brings the counters back to
  // zero.
  EXPECT_EQ(s.begins, 0);
  EXPECT_EQ(d.begins, 0);
}

TEST(Copy, StopFromTheMonitorAbortsBothSidesSilently) {
  MemImage s(100, 100), d(100, 100, 72.0f, false);
  d.anyRect = 1;
  s.rowBands = 10;
  StoppingMonitor monitor(3);
  RecordingReporter rep;
  int32_t err = 0;
  EXPECT_FALSE(s.CopyTo(&d, err, &monitor, &rep, 0, nullptr, 0));
  EXPECT_EQ(err, kErrCancelled);
  EXPECT_EQ(Calls(s).back(), "AbortSource");
  EXPECT_EQ(Calls(d).back(), "AbortDest");
  EXPECT_TRUE(rep.codes.empty());
  EXPECT_EQ(monitor.begins, 1);
  // The monitor is ended even when it was the one that stopped the copy.
  EXPECT_EQ(monitor.ends, 1);
  EXPECT_LT(s.reads.size(), 10u);
}

TEST(Copy, FailedReadIsReportedOnceByTheSource) {
  MemImage s(8, 8), d(8, 8, 72.0f, false);
  s.anyRect = 1;
  s.failRead = true;
  RecordingReporter rep;
  int32_t err = 0;
  EXPECT_FALSE(s.CopyTo(&d, err, nullptr, &rep, 0, nullptr, 0));
  EXPECT_EQ(rep.codes, std::vector<int32_t>{13010});
  // A failed read offers no retry, whereas a failed begin does.
  EXPECT_EQ(rep.kinds, std::vector<int32_t>{ReportSink::kReportOnly});
}

TEST(Copy, WorkBufferThatCannotBeHadIsReportedAsOutOfMemory) {
  // The destination asks for 4 x 10^10 pixels, about 160 GB at four bytes each.
  MemImage s(4, 4), d(200000, 200000, 72.0f, false);
  d.pixels.clear();
  s.anyRect = 1;
  s.giveScaled = 1;
  RecordingReporter rep;
  int32_t err = 0;
  EXPECT_FALSE(s.CopyTo(&d, err, nullptr, &rep, 0, nullptr, 0));
  EXPECT_EQ(err, kErrNoMemory);
  EXPECT_EQ(rep.codes, std::vector<int32_t>{kErrNoMemory});
  // The buffer is obtained before the first read, so the failure leaves the source unread.
  EXPECT_TRUE(s.reads.empty());
}

TEST(Copy, CompareOutTellsWhenTheDestinationLosesColourOrDepth) {
  struct Case {
    int32_t colour, bits, expected;
  } cases[] = {{1, 24, 0}, {1, 8, 2}, {0, 24, 2}, {1, 32, 0}};
  for (const Case& c : cases) {
    MemImage s(4, 4), d(4, 4, 72.0f, false);
    s.anyRect = 1;
    d.isColour = c.colour;
    d.depth = c.bits;
    // Starting at -1 shows that a result of 0 was really written by the copy.
    int32_t err = 0, compare = -1;
    ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, &compare, 0));
    EXPECT_EQ(compare, c.expected) << c.colour << " " << c.bits;
  }
}

TEST(Copy, OpenFailureEndsTheCopyWithTheSourcesCode) {
  MemImage s(4, 4), d(4, 4);
  s.openError = kErrBadFile;
  RecordingReporter rep;
  int32_t err = 0;
  EXPECT_FALSE(s.CopyTo(&d, err, nullptr, &rep, 0, nullptr, 0));
  EXPECT_EQ(err, kErrBadFile);
  // The source is opened before the destination is touched, so its failure leaves the
  // destination's log empty.
  EXPECT_TRUE(d.log.empty());
}

TEST(Resample, NearestNeighbourInEachShape) {
  std::vector<uint32_t> src(6 * 4);
  // Each pixel holds its own index, row * 6 + column, so an output value tells which source pixel
  // it came from.
  for (int i = 0; i < 24; ++i) src[size_t(i)] = uint32_t(i);
  PixelBuffer s{src.data(), 6, 4, 6};
  struct Case {
    // The shapes are equal size, fewer rows, fewer columns, both reduced and both enlarged.
    int32_t w, h;
  } cases[] = {{6, 4}, {6, 2}, {3, 4}, {3, 2}, {12, 8}};
  for (const Case& c : cases) {
    // The fill value lies outside 0 to 23, so a pixel left unwritten fails the comparison.
    std::vector<uint32_t> out(size_t(c.w * c.h), 0xDEAD);
    PixelBuffer t{out.data(), c.w, c.h, c.w};
    t.ResampleFrom(s);
    // In the 3 x 2 case, pixel (2, 1) comes from row 1 * 4 / 2 = 2 and column 2 * 6 / 3 = 4,
    // giving 16.
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x)
        ASSERT_EQ(out[size_t(y * c.w + x)], uint32_t((y * 4 / c.h) * 6 + x * 6 / c.w)) << c.w << "x" << c.h;
  }
}

// Width limits the scale to one half, so 20 x 10 becomes 10 x 5. The five spare rows are split by
// integer division, two above and three below.
TEST(ScaledRead, DrawFittedIntoCentresTheImage) {
  MemImage s(20, 10);
  s.rowBands = 3;
  std::vector<uint32_t> out(10 * 10, 0xFFFFFFFF);
  PixelBuffer b{out.data(), 10, 10, 10};
  int32_t err = 0;
  ASSERT_TRUE(s.DrawFittedInto(b, err, nullptr, nullptr));
  // A 10 x 5 window at (0, 2).
  for (int32_t x = 0; x < 10; ++x) {
    // Row 0 lies above the window and row 7, at 2 + 5, is the first below it; both must still show
    // the initial fill.
    EXPECT_EQ(out[size_t(x)], 0xFFFFFFFFu);
    EXPECT_EQ(out[size_t(2 * 10 + x)], s.At(2 * x, 0));
    EXPECT_EQ(out[size_t(7 * 10 + x)], 0xFFFFFFFFu);
  }
}

}  // namespace

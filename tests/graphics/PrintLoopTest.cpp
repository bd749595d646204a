/*
 * Runs PageCanvas::PrintPages against a fake printer, job and pages and checks the exact order of
 * events. The fixture passes the fakes in through a PrintLoopServices; the job, the pages and the
 * question between the two sides write to one shared log, which a test compares as a whole. The
 * log and the list of quality flags are function statics that outlive a test, so SetUp empties
 * them. Fixture flags such as failStart and answer are read when the job is made or the question
 * is asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/canvas/PageCanvas.h"
#include "graphics/render/PrinterPort.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

std::vector<int>& QualitySeen() {
  static std::vector<int> seen;
  return seen;
}

struct FakeJob : PrintJobSlot {
  bool failStart = false;
  bool toFile = false;
  int16_t error = 0;
  bool open = false;
  PrinterDeviceContext record;
  bool StartDoc(const char*) override {
    Log().push_back("start");
    if (failStart) {
      // The error is kept in the job, so the loop can still fetch it through Error() after
      // StartDoc has returned false.
      error = 1155;
      return false;
    }
    return open = true;
  }
  // A page can start only while a document is open, so a loop that skipped StartDoc would fail
  // here.
  bool StartPage() override { return open; }
  bool EndPage() override { return true; }
  int16_t EndDoc() override {
    Log().push_back("end");
    open = false;
    return error;
  }
  void AbortDoc() override { Log().push_back("abort"); open = false; }
  // The answer is true only between StartDoc and EndDoc, so asking before the document is open
  // gives false even for a file.
  bool KeepsBothSides() const override { return toFile && open; }
  int16_t Error() const override { return error; }
  PrinterDeviceContext* DeviceContext() override { return &record; }
};

struct FakePrinter : PrintLoopPrinter {
  int16_t copies = 1, devmodeCopies = 1;
  int16_t quality = 600;
  void GetResolution(int16_t* x, int16_t* y) const override { *x = *y = quality; }
  void RestoreResolution(int16_t x, int16_t) override { quality = x; }
  // Two counts are reported: the return value and the one written through dm. Tests set them apart
  // to show which one drives the passes, while SetCopies overwrites both.
  int16_t GetCopies(int16_t* dm) const override {
    *dm = devmodeCopies;
    return copies;
  }
  void SetCopies(int16_t n) override { copies = devmodeCopies = n; }
  int GetOrientation() const override { return 2; }
  int16_t ChooseRenderResolution() override { return 225; }
};

struct Page : PrintPage {
  std::string name;
  int16_t result = 0;
  explicit Page(std::string n, int16_t r = 0) : name(std::move(n)), result(r) {}
  int16_t Render(const RealTransform& scale, PrinterPort&, PrintJobSlot&, int16_t res) override {
    EXPECT_EQ(res, 225);
    // The scale comes from the printer's 600 dots per inch, 600 / 25.4 = 23.62 dots per
    // millimetre, and not from the 225 chosen for rendering.
    EXPECT_NEAR(scale.m00, 600 / 25.4, 1e-9);
    Log().push_back(name);
    QualitySeen().push_back(PrintQualityFlag);
    return result;
  }
};

struct Canvas : PageCanvas {
  bool twoSided = false;
  bool IsTwoSided() const override { return twoSided; }
};

class PrintLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    QualitySeen().clear();
  }
  PrintLoopServices Services(FakeJob** jobOut = nullptr, bool port = true) {
    PrintLoopServices s;
    s.printer = &printer;
    s.makeJob = [this, jobOut]() {
      auto j = std::make_unique<FakeJob>();
      j->failStart = failStart;
      j->toFile = toFile;
      if (jobOut) *jobOut = j.get();
      return std::unique_ptr<PrintJobSlot>(std::move(j));
    };
    s.makePort = [port]() { return port ? std::make_unique<PrinterPort>() : nullptr; };
    s.askNextSide = [this](bool) {
      Log().push_back("ask");
      return answer;
    };
    return s;
  }
  void Prepare(Canvas& c, int pages) {
    // The reset comes first because it gives the canvas a page list; a canvas that never had one
    // prints nothing and returns 0.
    c.ResetPageList();
    for (int i = 0; i < pages; ++i) c.Pages().push_back(std::make_unique<Page>("p" + std::to_string(i + 1)));
  }
  FakePrinter printer;
  bool failStart = false;
  bool toFile = false;
  int16_t answer = 1;
};

TEST_F(PrintLoopTest, OneSidedCopiesAreLeftToTheDriver) {
  Canvas c;
  Prepare(c, 2);
  printer.copies = printer.devmodeCopies = 3;
  EXPECT_EQ(c.PrintPages(Services(), "doc"), 0);
  // The record's own count (3) runs the passes; the settings keep their copy count.
  EXPECT_EQ(Log(), (std::vector<std::string>{"start", "p1", "p2", "p1", "p2", "p1", "p2", "end"}));
  EXPECT_EQ(printer.devmodeCopies, 3);
  Canvas none;
  EXPECT_EQ(none.PrintPages(Services(), "doc"), 0);  // no page list: nothing printed
}

TEST_F(PrintLoopTest, TwoSidedJobMakesItsCopiesAndGivesTheCountBack) {
  Canvas c;
  c.twoSided = true;
  Prepare(c, 2);
  printer.copies = 1;
  printer.devmodeCopies = 3;
  EXPECT_EQ(c.PrintPages(Services(), "doc"), 0);
  // One pass prints the front, closes the document, asks, and opens a new document for the back.
  // The next pass's front goes into that same document, so three passes make four starts and four
  // ends, with the last end added after the loop. The count of 3 comes from devmodeCopies, as
  // copies is 1.
  const std::vector<std::string> pass = {"p1", "end", "ask", "start", "p2"};
  std::vector<std::string> want = {"start"};
  for (int i = 0; i < 3; ++i) want.insert(want.end(), pass.begin(), pass.end());
  want.push_back("end");
  EXPECT_EQ(Log(), want);
  EXPECT_EQ(printer.devmodeCopies, 3);  // the user's copy count is put back
  EXPECT_EQ(printer.quality, 600);
}

// A job that writes a file gets every side in its one document, in order: no sheet is turned,
// so nothing is asked, whatever the answer would be.
TEST_F(PrintLoopTest, AFileGetsBothSidesInOneDocumentWithoutTheQuestion) {
  Canvas c;
  c.twoSided = true;
  Prepare(c, 3);
  toFile = true;
  answer = 0;
  printer.copies = 1;
  printer.devmodeCopies = 2;
  EXPECT_EQ(c.PrintPages(Services(), "doc"), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"start", "p1", "p2", "p3", "p1", "p2", "p3", "end"}));
  EXPECT_EQ(printer.devmodeCopies, 2);
}

TEST_F(PrintLoopTest, StoppingFailuresAndErrors) {
  Canvas c;
  c.twoSided = true;
  Prepare(c, 2);
  answer = 0;
  EXPECT_EQ(c.PrintPages(Services(), "doc"), kPrintCancelled);
  // No second start follows the refusal, and no second end, since the front's document was already
  // closed before the question.
  EXPECT_EQ(Log(), (std::vector<std::string>{"start", "p1", "end", "ask"}));

  Log().clear();
  EXPECT_EQ(c.PrintPages(Services(nullptr, false), "doc"), kPrintOutOfMemory);
  // The port is obtained before the document is started, so a missing port leaves nothing to
  // abort.
  EXPECT_TRUE(Log().empty());

  // A job that cannot be started reports its error instead of success.
  Log().clear();
  failStart = true;
  EXPECT_EQ(c.PrintPages(Services(), "doc"), 1155);
  EXPECT_EQ(Log(), (std::vector<std::string>{"start"}));

  // A page's render error stops the job and aborts the document.
  Log().clear();
  failStart = false;
  Canvas one;
  one.ResetPageList();
  one.Pages().push_back(std::make_unique<Page>("bad", 13));
  one.Pages().push_back(std::make_unique<Page>("never"));
  EXPECT_EQ(one.PrintPages(Services(), "doc"), 13);
  // The second page is never rendered. The job is still ended after the abort, and the result is
  // the page's 13 although EndDoc returns 0.
  EXPECT_EQ(Log(), (std::vector<std::string>{"start", "bad", "abort", "end"}));
}

}  // namespace

TEST_F(PrintLoopTest, QualityFlagIsSetForTheWholeJobAndPutBack) {
  Canvas c;
  c.twoSided = true;
  Prepare(c, 2);
  for (const int16_t ans : {int16_t(1), int16_t(0)}) {
    answer = ans;
    // SetUp clears the list once per test, so the second answer needs its own clearing.
    QualitySeen().clear();
    // The value 7 is neither the 0 set at the end nor the 1 used while printing, so a flag that
    // was merely reset would be noticed.
    PrintQualityFlag = 7;
    c.PrintPages(Services(), "doc");
    // Set on both sides, across the question between them, and restored whether the job ends or stops.
    EXPECT_EQ(QualitySeen(), ans ? std::vector<int>({1, 1}) : std::vector<int>({1}));
    EXPECT_EQ(PrintQualityFlag, 7);
  }
  // The flag is global and the fixture does not reset it, so the 7 would leak into later tests.
  PrintQualityFlag = 0;
}

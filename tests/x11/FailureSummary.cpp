// A failed X test's messages lie far up in a pass's long output. At the end of the pass each failure
// is said again, briefly, on the output and, when X11_FAILURES names a file, appended to it for the
// script to print once both passes are over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FailureSummary : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        std::string text;
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const testing::TestSuite* suite = unit.GetTestSuite(s);
            for (int t = 0; t < suite->total_test_count(); ++t) {
                const testing::TestInfo* info = suite->GetTestInfo(t);
                const testing::TestResult* result = info->result();
                if (!result || !result->Failed())
                    continue;
                text += std::string(suite->name()) + "." + info->name() + " (" +
                        std::to_string(result->elapsed_time() / 1000) + " s):\n";
                for (int p = 0; p < result->total_part_count(); ++p) {
                    const testing::TestPartResult& part = result->GetTestPartResult(p);
                    if (!part.failed())
                        continue;
                    std::string message = part.message();
                    if (message.size() > 700)
                        message = message.substr(0, 700) + " [...]";
                    text += "  " + std::string(part.file_name() ? part.file_name() : "?") + ":" +
                            std::to_string(part.line_number()) + ": " + message + "\n";
                }
            }
        }
        if (text.empty())
            return;
        std::printf("== the failures again\n%s", text.c_str());
        std::fflush(stdout);
        if (const char* file = std::getenv("X11_FAILURES"))
            if (FILE* f = std::fopen(file, "a")) {
                std::fputs(text.c_str(), f);
                std::fclose(f);
            }
    }
};

const bool summaryInstalled =
    (testing::UnitTest::GetInstance()->listeners().Append(new FailureSummary), true);

}  // namespace

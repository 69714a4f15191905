// Entry point of every test executable: error reports never open a message box.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/error_report.h"

namespace {

// A long run's log may be shown with its middle cut out: the failures are
// repeated, briefly, after the summary at its end.
class FailuresAgain : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& info) override {
        m_test = std::string(info.test_suite_name()) + "." + info.name();
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || m_lines.size() >= kMaxFailures) return;
        std::string message = result.message() ? result.message() : "";
        for (char& c : message)
            if (c == '\n' || c == '\r') c = ' ';
        if (message.size() > 300) message = message.substr(0, 300) + "...";
        m_lines.push_back(m_test + " at " + (result.file_name() ? result.file_name() : "?") + ":" +
                          std::to_string(result.line_number()) + ": " + message);
    }
    void OnTestProgramEnd(const testing::UnitTest&) override {
        if (m_lines.empty()) return;
        std::printf("[ AGAIN    ] the failures, in brief:\n");
        for (const std::string& line : m_lines) std::printf("[ AGAIN    ] %s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    static constexpr size_t kMaxFailures = 12;
    std::string m_test;
    std::vector<std::string> m_lines;
};

} // namespace

int main(int argc, char** argv) {
    velm::platform::SetHeadless(true);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FailuresAgain);
    return RUN_ALL_TESTS();
}

// Build-wide conventions every subsystem relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "support/test_support.h"

// Wide strings in wide formats are always written %ls: MinGW's stdio reads a
// bare %s there as a narrow string, so %s must never carry a wide argument.
TEST(Conventions, WideFormatsUseLs) {
    wchar_t buf[64];
    swprintf(buf, 64, L"[%ls|%hs|%d]", L"wide", "narrow", 42);
    EXPECT_EQ(std::wstring(buf), L"[wide|narrow|42]");
    swprintf(buf, 64, L"[%s]", "narrow");
    EXPECT_EQ(std::wstring(buf), L"[narrow]");
    char nbuf[64];
    snprintf(nbuf, sizeof nbuf, "[%s|%ls]", "narrow", L"wide");
    EXPECT_EQ(std::string(nbuf), "[narrow|wide]");
}

TEST(Conventions, TypeSizes) {
    EXPECT_EQ(sizeof(wchar_t), 2u);
    EXPECT_EQ(sizeof(long), 4u);  // LLP64 and ILP32 alike: never hold a pointer in long
    EXPECT_EQ(sizeof(int), 4u);
}

TEST(ErrorReport, HookReceivesReportsInsteadOfMessageBox) {
    testsupport::ErrorCapture capture;
    velm::platform::ReportError(L"Lua Error!", L"50% done");
    auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, L"Lua Error!");
    EXPECT_EQ(reports[0].second, L"50% done");
}

TEST(ErrorReport, TestsRunHeadless) { EXPECT_TRUE(velm::platform::IsHeadless()); }

TEST(LogHook, CapturesChannelLevelAndText) {
    testsupport::LogCapture capture;
    velm::core::GetCoreLog().LogFormat(velm::core::CLogClient::Warning, L"%ls=%d", L"x", 5);
    velm::core::GetGraphicsLog().LogString(velm::core::CLogClient::Error, "narrow");
    auto r = capture.Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].channel, L"core");
    EXPECT_EQ(r[0].level, 20);
    EXPECT_EQ(r[0].text, L"x=5");
    EXPECT_EQ(r[1].channel, L"graphics");
    EXPECT_EQ(r[1].text, L"narrow");
}

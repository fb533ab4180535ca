#pragma once

// The two code pages of the plug-in's texts, as the tests meet them: its own words are
// Windows-1251, what a host hands in is in the run's ANSI code page. Wine takes that code
// page from the locale (LANG, LC_ALL); a run says which one it asked for in
// TEVTEST_ANSI_CODE_PAGE, and ExpectedCodePage holds it to that.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace tevtest {

inline constexpr UINT kRussianCodePage = 1251;
inline constexpr UINT kWesternCodePage = 1252;

// The system's conversion of `bytes` from `codePage`.
std::wstring FromCodePage(UINT codePage, const std::string& bytes);
// A text of the host's, as the plug-in must show it: from the ANSI code page.
inline std::wstring HostText(const std::string& bytes) { return FromCodePage(CP_ACP, bytes); }
// Unicode text in the ANSI code page, as a host would hand it in ('?' where it has no byte).
std::string AnsiText(const std::wstring& text);

// Whether the run's ANSI code page is the one its locale should give.
bool RunsInCodePage(UINT codePage);

// Fails the whole run before its first test when TEVTEST_ANSI_CODE_PAGE names a code page
// other than GetACP(): a locale that Wine did not take (or that this machine lacks) must
// not pass for a test of that code page.
class ExpectedCodePage : public testing::Environment {
public:
    void SetUp() override;
};

}  // namespace tevtest

/*
 * Converts between byte strings and wide text through Windows code pages, and checks a run's ANSI
 * code page before any test. Each conversion calls the system twice: once to get the length, once
 * to fill a string of that length.
 */
#include "code_pages.h"

#include <cstdio>
#include <cstdlib>

namespace tevtest {

// Empty input returns at once. This avoids asking the system to convert zero bytes; undecodable
// bytes follow the system's default handling.
std::wstring FromCodePage(UINT codePage, const std::string& bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    std::wstring text(static_cast<size_t>(MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), static_cast<int>(text.size()));
    return text;
}

std::string AnsiText(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::string bytes(
        static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                        nullptr);
    return bytes;
}

bool RunsInCodePage(UINT codePage) { return GetACP() == codePage; }

// Always prints the code page found. The run fails only when TEVTEST_ANSI_CODE_PAGE is set and
// differs from GetACP().
void ExpectedCodePage::SetUp() {
    const char* asked = std::getenv("TEVTEST_ANSI_CODE_PAGE");
    const UINT actual = GetACP();
    std::printf("ANSI code page %u (LANG=%s, LC_ALL=%s)\n", actual,
                std::getenv("LANG") ? std::getenv("LANG") : "",
                std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "");
    if (!asked) return;
    ASSERT_EQ(actual, static_cast<UINT>(std::atoi(asked)))
        << "this run is for ANSI code page " << asked << ", but Wine took " << actual
        << " from the locale: is the locale there (locale -a)?";
}

}  // namespace tevtest

/*
 * Converts byte strings to UTF-16 and back with the system's code-page calls. Each conversion
 * takes two passes: the first asks for the length, and the second fills a buffer of exactly that
 * size. Any failure gives an empty string. Shown text is joined piece by piece, and each piece is
 * converted from the code page its source selects.
 */
#include "ui/wide_text.h"

#include <climits>

namespace tevpng::ui {

namespace {

// Empty when the code page is not installed (or the text too long for the call).
std::wstring FromCodePage(UINT codePage, std::string_view bytes) {
    // The calls take an int length, so input longer than INT_MAX is refused rather than cut by the
    // cast. Empty input returns at once without a call.
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), length);
    return text;
}

}  // namespace

std::wstring WideFromOwnText(std::string_view bytes) {
    std::wstring text = FromCodePage(kOwnTextCodePage, bytes);
    // Non-empty bytes give an empty result only when the conversion failed, so only then is the
    // ANSI code page tried.
    return text.empty() ? FromCodePage(CP_ACP, bytes) : text;
}

std::wstring WideFromHostText(std::string_view bytes) { return FromCodePage(CP_ACP, bytes); }

std::string HostTextFromWide(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring WideFromShownText(const ShownText& text) {
    std::wstring wide;
    for (const ShownText::Piece& piece : text.Pieces())
        wide += piece.source == ShownText::Source::Plugin ? WideFromOwnText(piece.bytes)
                                                          : WideFromHostText(piece.bytes);
    return wide;
}

}  // namespace tevpng::ui

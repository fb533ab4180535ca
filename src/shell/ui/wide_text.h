#pragma once

// Texts for the wide-character calls. The plug-in's own words are Windows-1251 bytes and are
// converted from that code page, so that its Russian reads as Russian on every system; texts
// the host handed in (file names, the hotspot name, paths) are in the host's ANSI code page
// and are converted from that one, as the ANSI calls did. On a Windows-1251 system both give
// what the ANSI calls showed.
#include <windows.h>

#include <string>
#include <string_view>

#include "model/shown_text.h"

namespace tevpng::ui {

inline constexpr UINT kOwnTextCodePage = 1251;

// The plug-in's own words. Should the system lack the Windows-1251 table, they are read in
// the ANSI code page, as the ANSI calls would have shown them.
std::wstring WideFromOwnText(std::string_view bytes);
// A text in the host's ANSI code page.
std::wstring WideFromHostText(std::string_view bytes);
// Back into the host's ANSI code page (the system's default character for what it lacks).
std::string HostTextFromWide(std::wstring_view text);
// Each piece from its own code page.
std::wstring WideFromShownText(const ShownText& text);

}  // namespace tevpng::ui

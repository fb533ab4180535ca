#pragma once

// A text the plug-in shows its user, kept in pieces by where their bytes come from: the
// plug-in's own words are Windows-1251 (Russian), while what the host handed in (a file name,
// the hotspot name, a path) is in the host's ANSI code page. Whoever shows the text converts
// each piece from its own code page, so that both read right on any system.
#include <string>
#include <string_view>
#include <vector>

namespace tevpng {

class ShownText {
public:
    enum class Source { Plugin, Host };
    struct Piece {
        Source source;
        std::string bytes;
        bool operator==(const Piece&) const = default;
    };

    // The plug-in's own words, or a text the host handed in.
    static ShownText Own(std::string_view bytes) { return ShownText().AddOwn(bytes); }
    static ShownText Host(std::string_view bytes) { return ShownText().AddHost(bytes); }
    ShownText& AddOwn(std::string_view bytes) { return Add(Source::Plugin, bytes); }
    ShownText& AddHost(std::string_view bytes) { return Add(Source::Host, bytes); }

    const std::vector<Piece>& Pieces() const { return pieces_; }
    // The pieces' bytes one after another: the text as a Windows-1251 system shows it.
    std::string Bytes() const;

    bool operator==(const ShownText&) const = default;

private:
    ShownText& Add(Source source, std::string_view bytes);

    std::vector<Piece> pieces_;
};

}  // namespace tevpng

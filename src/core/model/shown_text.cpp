#include "model/shown_text.h"

namespace tevpng {

std::string ShownText::Bytes() const {
    std::string bytes;
    for (const Piece& piece : pieces_) bytes += piece.bytes;
    return bytes;
}

ShownText& ShownText::Add(Source source, std::string_view bytes) {
    // Neighbours from one code page stay one piece.
    if (!pieces_.empty() && pieces_.back().source == source)
        pieces_.back().bytes += bytes;
    else
        pieces_.push_back({source, std::string(bytes)});
    return *this;
}

}  // namespace tevpng

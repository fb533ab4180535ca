/*
 * Keeps a PNG image as an ordered list of chunk objects, and keeps its pixels in the memory owned
 * by the IHDR chunk. Chunk names map to kinds through a small table, and MakeChunk builds the
 * matching subclass, which later static_casts by kind rely on. AddChunk puts each new chunk in its
 * place relative to IHDR, PLTE, IDAT, gAMA and IEND, and keeps endAt_ as IEND's index so that
 * trailing chunks need no search. HeaderChunk sizes, allocates, lends and copies the DIB and alpha
 * plane. CopyFrom and TakeLoadedImage move whole chunk lists between images, re-pointing owners
 * and applying image settings only after the list is installed.
 */
#include "codec/png_image.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "codec/png_format.h"

namespace tevpng {

namespace {

// Pairs a chunk name with its kind; any name missing from kChunkNames is ChunkKind::Other.
struct ChunkName {
    std::string_view name;
    ChunkKind kind;
};

constexpr ChunkName kChunkNames[] = {
    {"IHDR", ChunkKind::Header},  {"IEND", ChunkKind::End},   {"IDAT", ChunkKind::Data},
    {"PLTE", ChunkKind::Palette}, {"gAMA", ChunkKind::Gamma}, {"tRNS", ChunkKind::Alpha},
    {"tEXt", ChunkKind::Text},    {"tIME", ChunkKind::Time},
};

// How each colour type and bit depth is held. 2-bit samples widen to 4 bits and 16-bit
// samples keep their high byte, so every DIB is 1, 4, 8 or 24 bits per pixel.
constexpr PixelFormat kPixelFormats[] = {
    // colour type         depth dibBits palette alpha
    {kColorTypeGrey, 1, 1, true, false},      {kColorTypeGrey, 2, 4, true, false},
    {kColorTypeGrey, 4, 4, true, false},      {kColorTypeGrey, 8, 8, true, false},
    {kColorTypeGrey, 16, 8, true, false},     {kColorTypePalette, 1, 1, true, false},
    {kColorTypePalette, 2, 4, true, false},   {kColorTypePalette, 4, 4, true, false},
    {kColorTypePalette, 8, 8, true, false},   {kColorTypeGreyAlpha, 8, 8, true, true},
    {kColorTypeGreyAlpha, 16, 8, true, true}, {kColorTypeRgb, 8, 24, false, false},
    {kColorTypeRgb, 16, 24, false, false},    {kColorTypeRgba, 8, 24, false, true},
    {kColorTypeRgba, 16, 24, false, true},
};

// From this size on, the C library always maps fresh pages (glibc's largest mmap threshold).
constexpr std::size_t kFreshPagesBytes = 32u * 1024 * 1024;

}  // namespace

// Linear, case-sensitive scan of the eight names, so "idat" or "Idat" gives ChunkKind::Other.
ChunkKind ChunkKindOf(std::string_view name) {
    for (const ChunkName& entry : kChunkNames) {
        if (entry.name == name) return entry.kind;
    }
    return ChunkKind::Other;
}

// Returns a pointer into the static table, valid for the whole program, or null for combinations
// it does not list, such as RGB at 4 bits, which CreatePixelMemory reports as UnsupportedFormat.
const PixelFormat* FindPixelFormat(int colorType, int bitDepth) {
    for (const PixelFormat& format : kPixelFormats) {
        if (format.colorType == colorType && format.bitDepth == bitDepth) return &format;
    }
    return nullptr;
}

// True only when every entry maps to itself, as the tables Clear sets up do.
bool IsIdentity(const PngImage::GammaTable& table) {
    for (int i = 0; i < 256; ++i) {
        if (table[i] != i) return false;
    }
    return true;
}

// ---- PngChunk

PngChunk::PngChunk(PngImage& owner, ChunkKind kind, std::string_view name)
    : owner_(&owner), kind_(kind), name_(name), data_(1, 0) {}

// The vector always holds one zero byte past the data, so a size of 5 makes 6 bytes with data_[5]
// = 0; allocation failures come back as false.
bool PngChunk::ResizeData(std::size_t size) {
    // Sizes beyond INT32_MAX are refused before anything is allocated.
    if (size > static_cast<std::size_t>(INT32_MAX)) return false;
    try {
        data_.resize(size + 1);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    data_[size] = 0;
    return true;
}

// Copies the terminating zero byte along with the data.
bool PngChunk::CopyDataFrom(const PngChunk& other) {
    try {
        data_ = other.data_;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---- HeaderChunk

void HeaderChunk::FreeDeleter::operator()(std::uint8_t* p) const { std::free(p); }

// The zeroed flag is cleared with the memory, since no memory is left that it could describe.
void HeaderChunk::ReleasePixelMemory() {
    pixels_.Release();
    alpha_.reset();
    pixelsStartedZeroed_ = false;
}

// The alpha plane is one byte per pixel with no row padding, Width x Height bytes.
void HeaderChunk::ZeroPixels() {
    if (PixelBits()) std::memset(PixelBits(), 0, PixelBytes());
    if (AlphaPlane()) std::memset(AlphaPlane(), 0, static_cast<std::size_t>(Width) * Height);
}

// The header info and the old memory are reset first, so a call that fails holds no pixels and has
// RowStride 0.
LoadError HeaderChunk::CreatePixelMemory(bool zeroed, HeaderChunk* lender) {
    BitmapInfo = DibInfo{};
    ReleasePixelMemory();
    RowStride = 0;
    HasPalette = false;

    const PixelFormat* format = FindPixelFormat(ColorType, BitDepth);
    if (format == nullptr || Width < 1 || Height < 1 || static_cast<std::uint32_t>(Width) > kMaxDimension ||
        static_cast<std::uint32_t>(Height) > kMaxDimension) {
        return LoadError::UnsupportedFormat;
    }
    HasPalette = format->hasPalette;
    DibInfoHeader& info = BitmapInfo.bmiHeader;
    info.biSize = sizeof(DibInfoHeader);
    info.biWidth = Width;
    info.biHeight = Height;
    info.biPlanes = 1;
    info.biBitCount = format->dibBits;
    info.biCompression = kBiRgb;

    // Width and Height are at most 65535, so every product below fits 64 bits easily.
    std::uint64_t stride =
        ((static_cast<std::uint64_t>(Width) * format->dibBits + 31) & ~std::uint64_t{31}) / 8;
    std::uint64_t dibBytes = stride * static_cast<std::uint64_t>(Height);
    std::uint64_t alphaBytes = format->hasAlpha ? static_cast<std::uint64_t>(Width) * Height : 0;
    // For 8192 x 8192 RGB with alpha, 24576 x 8192 = 201,326,592 DIB bytes plus 67,108,864 alpha
    // bytes is exactly the limit, so it passes; one more row fails.
    if (dibBytes + alphaBytes > kPixelMemoryLimit) return LoadError::NoPixelMemory;
    RowStride = static_cast<std::int32_t>(stride);

    // A lender's memory is taken only when it is a drawable DIB of the same width, height, bit
    // count and byte count, with an alpha plane exactly when this format needs one. It holds old
    // pixels, so the zeroed request is not met and the flag stays false.
    if (lender != nullptr && lender != this && lender->pixels_.Drawable() &&
        lender->PixelBytes() == dibBytes && lender->BitmapInfo.bmiHeader.biWidth == Width &&
        lender->BitmapInfo.bmiHeader.biHeight == Height &&
        lender->BitmapInfo.bmiHeader.biBitCount == info.biBitCount &&
        (lender->AlphaPlane() != nullptr) == format->hasAlpha &&
        (!format->hasAlpha || static_cast<std::uint64_t>(lender->Width) * lender->Height == alphaBytes)) {
        lender->GivePixelMemoryTo(*this);
        pixelsStartedZeroed_ = false;
        return LoadError::None;
    }

    bool alphaZeroed = true;
    if (format->hasAlpha) {
        // As for the pixels: large blocks are fresh zero pages, zeroed for nothing.
        const auto bytes = static_cast<std::size_t>(alphaBytes);
        // calloc is used when zeroing is asked for, or when the block is at least 32 MiB and its
        // pages come zero-filled anyway.
        alphaZeroed = zeroed || bytes >= kFreshPagesBytes;
        alpha_.reset(static_cast<std::uint8_t*>(alphaZeroed ? std::calloc(bytes, 1) : std::malloc(bytes)));
        if (!alpha_) return LoadError::NoPixelMemory;
    }
    // When the pixels cannot be made, the alpha plane already allocated is freed, so nothing is
    // left half made.
    if (!pixels_.Create(BitmapInfo, static_cast<std::size_t>(dibBytes), zeroed)) {
        alpha_.reset();
        return LoadError::NoPixelMemory;
    }
    // True only when both the alpha plane and the pixels came zeroed.
    pixelsStartedZeroed_ = alphaZeroed && pixels_.Zeroed();
    return LoadError::None;
}

// Both blocks move to `other` and this header ends up holding nothing; giving to itself does
// nothing, so its memory is not released.
void HeaderChunk::GivePixelMemoryTo(HeaderChunk& other) {
    if (&other == this) return;
    other.pixels_ = std::move(pixels_);
    other.alpha_ = std::move(alpha_);
    other.pixelsStartedZeroed_ = false;
    ReleasePixelMemory();
}

// Only an image with pixels and no alpha plane gets one. The plane counts towards the same pixel
// memory limit, and every byte is set to `value`, for instance 255 for opaque.
bool HeaderChunk::AttachAlphaPlane(std::uint8_t value) {
    if (PixelBits() == nullptr || AlphaPlane() != nullptr || Width < 1 || Height < 1) return false;
    const std::uint64_t alphaBytes = static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
    if (PixelBytes() + alphaBytes > kPixelMemoryLimit) return false;
    auto* plane = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(alphaBytes)));
    if (plane == nullptr) return false;
    std::memset(plane, value, static_cast<std::size_t>(alphaBytes));
    alpha_.reset(plane);
    return true;
}

// A source without pixels leaves this header without any and counts as success.
bool HeaderChunk::CopyPixelsFrom(const HeaderChunk& other, Drawn drawn, HeaderChunk* lender) {
    ReleasePixelMemory();
    if (other.PixelBits() == nullptr) return true;
    const std::size_t pixelBytes = other.PixelBytes();
    const std::size_t alphaBytes =
        other.AlphaPlane() ? static_cast<std::size_t>(other.Width) * static_cast<std::size_t>(other.Height)
                           : 0;
    // Only plain memory, and only to a copy nothing draws: a DIB section is made for one format.
    const bool lends = drawn == Drawn::No && lender != nullptr && lender != this && lender != &other;
    // Pixels are borrowed only from plain memory (no DIB section) of the same byte count, and the
    // alpha plane only when it covers the same pixel count; nothing is lent for a drawn copy, or
    // by this header or the source.
    const bool lendsPixels =
        lends && lender->PixelBits() && !lender->Bitmap() && lender->PixelBytes() == pixelBytes;
    const bool lendsAlpha =
        lends && alphaBytes != 0 && lender->AlphaPlane() &&
        static_cast<std::size_t>(lender->Width) * static_cast<std::size_t>(lender->Height) == alphaBytes;

    PixelMemory pixels;
    // Neither block is zeroed, since the memcpy below writes every byte.
    if (!lendsPixels && !(drawn == Drawn::Yes ? pixels.Create(other.BitmapInfo, pixelBytes, false)
                                              : pixels.CreatePlain(pixelBytes, false))) {
        return false;
    }
    std::unique_ptr<std::uint8_t, FreeDeleter> alpha;
    if (alphaBytes != 0 && !lendsAlpha) {
        alpha.reset(static_cast<std::uint8_t*>(std::malloc(alphaBytes)));
        if (!alpha) return false;
    }
    // Nothing fails from here on, so only now is anything taken from the lender.
    if (lendsPixels) pixels = std::move(lender->pixels_);
    if (lendsAlpha) alpha = std::move(lender->alpha_);
    std::memcpy(pixels.Bits(), other.PixelBits(), pixelBytes);
    if (alphaBytes != 0) std::memcpy(alpha.get(), other.AlphaPlane(), alphaBytes);
    pixels_ = std::move(pixels);
    alpha_ = std::move(alpha);
    return true;
}

// ---- PaletteChunk

RgbQuad PaletteChunk::PaletteEntry(int index) const {
    // The colours come from the header's DIB colour table, not from the chunk's data. An index
    // outside Count or 0..255, or an image without IHDR, gives an all-zero entry.
    const HeaderChunk* header = Owner().ImageHeader();
    if (index < 0 || index >= Count || index > 255 || header == nullptr) return RgbQuad{};
    return header->BitmapInfo.bmiColors[index];
}

// ---- GammaChunk

GammaChunk::GammaChunk(PngImage& owner, ChunkKind kind, std::string_view name) : PngChunk(owner, kind, name) {
    // A new gAMA chunk holds its four data bytes with the value 1.
    ResizeData(4);
    SetValue(1);
}

// Data shorter than four bytes reads as 0.
std::uint32_t GammaChunk::Value() const { return DataSize() < 4 ? 0 : ReadBigEndian32(Data()); }

void GammaChunk::SetValue(std::uint32_t value) {
    // The data is resized only when its size differs; when that fails, the old value stays.
    if (DataSize() != 4 && !ResizeData(4)) return;
    WriteBigEndian32(Data(), value);
}

// ---- PngImage

PngImage::PngImage() { Clear(); }

PngImage::~PngImage() { Clear(); }

// Resets both gamma tables to the identity; endAt_ = -1 means no IEND is in the list.
void PngImage::Clear() {
    for (int i = 0; i < 256; ++i) {
        Gamma[i] = static_cast<std::uint8_t>(i);
        InverseGamma[i] = static_cast<std::uint8_t>(i);
    }
    // Chunks go in list order, the header (and with it the pixels) first.
    for (auto& chunk : chunks_) chunk.reset();
    chunks_.clear();
    endAt_ = -1;
}

std::int32_t PngImage::Width() const {
    const HeaderChunk* header = ImageHeader();
    return header ? header->Width : 0;
}

std::int32_t PngImage::Height() const {
    const HeaderChunk* header = ImageHeader();
    return header ? header->Height : 0;
}

// Returns the first chunk whatever its name; ImageHeader also checks that it is IHDR before the
// cast.
PngChunk* PngImage::Header() const { return chunks_.empty() ? nullptr : chunks_.front().get(); }

bool PngImage::HasHeader() const { return !chunks_.empty() && chunks_.front()->Name() == "IHDR"; }

HeaderChunk* PngImage::ImageHeader() const {
    return HasHeader() ? chunks_.front()->As<HeaderChunk>() : nullptr;
}

// Clear also resets the gamma tables, so callers set those after this call; IEND is then found by
// name.
void PngImage::ReplaceChunks(std::vector<std::unique_ptr<PngChunk>> chunks) noexcept {
    Clear();
    chunks_ = std::move(chunks);
    endAt_ = IndexOf("IEND");
}

// Owners are re-pointed before the move so that calls through Owner(), such as PaletteEntry, reach
// this image; `loaded` is left empty.
void PngImage::TakeLoadedImage(PngImage& loaded) noexcept {
    if (&loaded == this) return;
    for (auto& chunk : loaded.chunks_) chunk->owner_ = this;
    ReplaceChunks(std::move(loaded.chunks_));
    LastError = loaded.LastError;
    // These are set only after ReplaceChunks, whose Clear has just reset the gamma tables to
    // identity.
    Gamma = loaded.Gamma;
    InverseGamma = loaded.InverseGamma;
    Interlace = loaded.Interlace;
    loaded.Clear();
}

namespace {

// The decoded values a chunk of each kind keeps beside its data.
bool CopyKindValues(const PngChunk& from, PngChunk& to) {
    // The static_casts rely on `to` having been made by MakeChunk with the same kind as `from`.
    // Every kind returns true.
    switch (from.Kind()) {
        case ChunkKind::Header: {
            const auto& a = static_cast<const HeaderChunk&>(from);
            auto& b = static_cast<HeaderChunk&>(to);
            b.Width = a.Width;
            b.Height = a.Height;
            b.BitDepth = a.BitDepth;
            b.ColorType = a.ColorType;
            b.CompressionMethod = a.CompressionMethod;
            b.FilterMethod = a.FilterMethod;
            b.InterlaceMethod = a.InterlaceMethod;
            b.HasPalette = a.HasPalette;
            b.BitmapInfo = a.BitmapInfo;
            b.RowStride = a.RowStride;
            return true;  // the pixels are copied last (PngImage::CopyFrom)
        }
        case ChunkKind::Palette:
            static_cast<PaletteChunk&>(to).Count = static_cast<const PaletteChunk&>(from).Count;
            return true;
        case ChunkKind::Gamma: {
            const auto& a = static_cast<const GammaChunk&>(from);
            auto& b = static_cast<GammaChunk&>(to);
            b.PrecedesPalette = a.PrecedesPalette;
            b.PrecedesImageData = a.PrecedesImageData;
            return true;
        }
        case ChunkKind::Alpha: {
            const auto& a = static_cast<const AlphaChunk&>(from);
            auto& b = static_cast<AlphaChunk&>(to);
            b.SingleKey = a.SingleKey;
            b.AlphaTable = a.AlphaTable;
            return true;
        }
        case ChunkKind::Text: {
            const auto& a = static_cast<const TextChunk&>(from);
            auto& b = static_cast<TextChunk&>(to);
            b.Keyword = a.Keyword;
            b.Text = a.Text;
            return true;
        }
        case ChunkKind::Time: {
            const auto& a = static_cast<const TimeChunk&>(from);
            auto& b = static_cast<TimeChunk&>(to);
            b.Year = a.Year;
            b.Month = a.Month;
            b.Day = a.Day;
            b.Hour = a.Hour;
            b.Minute = a.Minute;
            b.Second = a.Second;
            return true;
        }
        case ChunkKind::End:
        case ChunkKind::Data:
        case ChunkKind::Other:
            return true;
    }
    return true;
}

}  // namespace

// Clear comes first, so a copy that fails partway leaves this image empty, and the partial list is
// freed when `chunks` goes out of scope.
bool PngImage::CopyFrom(const PngImage& other, HeaderChunk::Drawn drawn, PngImage* lender) {
    if (this == &other) return true;
    Clear();
    try {
        std::vector<std::unique_ptr<PngChunk>> chunks;
        chunks.reserve(other.chunks_.size());
        for (const auto& chunk : other.chunks_) {
            chunks.push_back(MakeChunk(chunk->Kind(), chunk->Name()));
            if (!chunks.back()->CopyDataFrom(*chunk) || !CopyKindValues(*chunk, *chunks.back())) return false;
        }
        // The pixels last, the image header's at the very end: what the lender gives is
        // taken only once nothing else can fail.
        HeaderChunk* lent =
            lender != nullptr && lender != this && lender != &other ? lender->ImageHeader() : nullptr;
        // Backwards, so IHDR at index 0 copies last; only it may borrow from the lender, and only
        // from the lender's own image header.
        for (std::size_t i = chunks.size(); i-- > 0;) {
            const auto* from = other.chunks_[i]->As<HeaderChunk>();
            if (from && !chunks[i]->As<HeaderChunk>()->CopyPixelsFrom(*from, drawn, i == 0 ? lent : nullptr))
                return false;
        }
        // The settings are copied after this, since ReplaceChunks clears the gamma tables.
        ReplaceChunks(std::move(chunks));
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    LastError = other.LastError;
    VerifyCrc = other.VerifyCrc;
    Gamma = other.Gamma;
    InverseGamma = other.InverseGamma;
    FilterSet = other.FilterSet;
    CompressionLevel = other.CompressionLevel;
    IdatLimit = other.IdatLimit;
    Interlace = other.Interlace;
    return true;
}

// Returns the first match by linear scan, or -1.
int PngImage::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        if (chunks_[i]->Name() == name) return static_cast<int>(i);
    }
    return -1;
}

PngChunk* PngImage::FindChunk(std::string_view name) const {
    int index = IndexOf(name);
    return index < 0 ? nullptr : chunks_[index].get();
}

// IEND and chunks of unknown names get the plain PngChunk, which holds only name, kind and data.
std::unique_ptr<PngChunk> PngImage::MakeChunk(ChunkKind kind, std::string_view name) {
    switch (kind) {
        case ChunkKind::Header:
            return std::make_unique<HeaderChunk>(*this, kind, name);
        case ChunkKind::Data:
            return std::make_unique<DataChunk>(*this, kind, name);
        case ChunkKind::Palette:
            return std::make_unique<PaletteChunk>(*this, kind, name);
        case ChunkKind::Gamma:
            return std::make_unique<GammaChunk>(*this, kind, name);
        case ChunkKind::Alpha:
            return std::make_unique<AlphaChunk>(*this, kind, name);
        case ChunkKind::Text:
            return std::make_unique<TextChunk>(*this, kind, name);
        case ChunkKind::Time:
            return std::make_unique<TimeChunk>(*this, kind, name);
        case ChunkKind::End:
        case ChunkKind::Other:
            break;
    }
    return std::make_unique<PngChunk>(*this, kind, name);
}

// Returns null, adding nothing, when the image already has an IDAT, PLTE, gAMA or tRNS, when IHDR
// exists, or when IEND is already last. For IHDR, PLTE, IDAT, IEND, a gAMA goes just after PLTE at
// index 2, and a tRNS then goes after gAMA at index 3.
PngChunk* PngImage::AddChunk(std::string_view name) {
    ChunkKind kind = ChunkKindOf(name);
    const int headerAt = HasHeader() ? 0 : -1;
    // Where a chunk goes when nothing more specific applies: right after IHDR, else first.
    const int afterHeader = headerAt >= 0 ? 1 : 0;
    auto justAfter = [this](std::string_view other) {
        int index = IndexOf(other);
        return index < 0 ? -1 : index + 1;
    };

    int at = -1;
    switch (kind) {
        case ChunkKind::Header:
            if (HasHeader()) return nullptr;
            at = 0;
            break;
        case ChunkKind::End:
            if (!chunks_.empty() && chunks_.back()->Name() == "IEND") return nullptr;
            at = static_cast<int>(chunks_.size());
            break;
        case ChunkKind::Data:
            if (IndexOf("IDAT") >= 0) return nullptr;
            at = justAfter("PLTE");
            if (at < 0) at = afterHeader;
            break;
        case ChunkKind::Palette:
            if (IndexOf("PLTE") >= 0) return nullptr;
            at = IndexOf("IDAT");
            if (at < 0) at = afterHeader;
            break;
        case ChunkKind::Gamma:
            if (IndexOf("gAMA") >= 0) return nullptr;
            at = justAfter("PLTE");
            if (at < 0) at = justAfter("IDAT");
            if (at < 0) at = afterHeader;
            break;
        case ChunkKind::Alpha:
            if (IndexOf("tRNS") >= 0) return nullptr;
            at = justAfter("gAMA");
            if (at < 0) at = justAfter("PLTE");
            if (at < 0) at = justAfter("IDAT");
            if (at < 0) at = afterHeader;
            break;
        case ChunkKind::Text:
        case ChunkKind::Time:
        case ChunkKind::Other:
            // Kept where IEND stands without looking for it: a file of many such chunks
            // costs time in proportion to their number.
            at = endAt_;
            if (at < 0) at = static_cast<int>(chunks_.size());
            break;
    }
    auto chunk = MakeChunk(kind, name);
    // Records whether PLTE and IDAT were still absent when gAMA was added.
    if (auto* gamma = chunk->As<GammaChunk>()) {
        gamma->PrecedesPalette = IndexOf("PLTE") < 0;
        gamma->PrecedesImageData = IndexOf("IDAT") < 0;
    }
    PngChunk* added = chunk.get();
    chunks_.insert(chunks_.begin() + at, std::move(chunk));
    // Every insertion at or before IEND shifts it by one: with IEND at 3, a tEXt put at 3 moves
    // IEND to 4.
    if (endAt_ >= at) ++endAt_;
    // The first IEND added records its index; later inserts keep it current through the line
    // above.
    if (kind == ChunkKind::End && endAt_ < 0) endAt_ = at;
    return added;
}

}  // namespace tevpng

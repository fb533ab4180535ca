// A 32-bit host holds its own media: the plug-in gets a few hundred MB of address space,
// in pieces. With only about 300, 150 or 60 MB left free, every command must give a whole
// result or its documented failure (an empty image, an unchanged one, a sprite message),
// never half a picture; and once the memory is back, everything works again.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "codec/png_image.h"
#include "dib_pixels.h"
#include "io/memory_stream.h"
#include "plugin_session.h"
#include "scale/resize.h"
#include "synthetic_images.h"

namespace tevtest {
namespace {

constexpr std::size_t kMb = 1024 * 1024;
constexpr std::size_t kGranularity = 64 * 1024;

// Reserves all the address space the process can still be given, but for holes of the
// sizes given, while it lives: what can then be had is those holes alone (and what the
// heaps have free already, as in a real host). The space is taken as the system hands it
// out, largest blocks first: under Wine that includes areas it holds in reserve for the
// process, which VirtualQuery shows as reserved.
class AddressSpaceSqueeze {
public:
    explicit AddressSpaceSqueeze(std::vector<std::size_t> holes) {
        for (std::size_t block = 256 * kMb; block >= kGranularity;) {
            if (!Reserve(nullptr, block)) block /= 2;
        }
        std::sort(holes.rbegin(), holes.rend());
        for (std::size_t mb : holes) OpenHole(mb * kMb);
    }
    ~AddressSpaceSqueeze() {
        for (void* block : reserved_) VirtualFree(block, 0, MEM_RELEASE);
    }
    AddressSpaceSqueeze(const AddressSpaceSqueeze&) = delete;
    AddressSpaceSqueeze& operator=(const AddressSpaceSqueeze&) = delete;

    std::size_t HoleBytes() const { return holeBytes_; }
    std::size_t LargestHole() const { return largestHole_; }

private:
    bool Reserve(char* base, std::size_t size) {
        void* block = VirtualAlloc(base, size, MEM_RESERVE, PAGE_NOACCESS);
        if (block != nullptr) reserved_.push_back(block);
        return block != nullptr;
    }

    // Frees the first `size` bytes of the smallest reservation that holds them.
    void OpenHole(std::size_t size) {
        auto fits = reserved_.end();
        std::size_t best = SIZE_MAX;
        for (auto it = reserved_.begin(); it != reserved_.end(); ++it) {
            MEMORY_BASIC_INFORMATION info{};
            VirtualQuery(*it, &info, sizeof info);
            if (info.RegionSize > size + kGranularity && info.RegionSize < best) {
                best = info.RegionSize;
                fits = it;
            }
        }
        if (fits == reserved_.end()) return;
        char* base = static_cast<char*>(*fits);
        reserved_.erase(fits);
        VirtualFree(base, 0, MEM_RELEASE);
        // What follows the hole is taken again, a granule apart, so that holes never join.
        Reserve(base + size, kGranularity);
        Reserve(base + size + kGranularity, best - size - kGranularity);
        holeBytes_ += size;
        largestHole_ = std::max(largestHole_, size);
    }

    std::vector<void*> reserved_;
    std::size_t holeBytes_ = 0;
    std::size_t largestHole_ = 0;
};

constexpr int kSide = 2400;
constexpr int kResizedSide = 3600;
constexpr int kWindow = 48;

// Pixels of the image at three windows (top-left, middle, bottom-right), drawn over a
// known page: what a whole image shows there, and what no image leaves.
struct Probe {
    std::vector<std::uint32_t> pixels;
    bool operator==(const Probe& other) const { return pixels == other.pixels; }
};

std::uint32_t PagePixel(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 0x10307 + y * 0x2191);
}

// The windows' top-left corners in an image of `side` pixels.
std::vector<std::pair<int, int>> Windows(int side) {
    return {{0, 0}, {side / 2, side / 2}, {side - kWindow, side - kWindow}};
}

// What the plug-in draws now, seen through the three windows of an image of `side`.
Probe Look(PluginDll& dll, int side) {
    Probe probe;
    DibSurface page(kWindow, kWindow);
    for (const auto& [x, y] : Windows(side)) {
        page.Fill([](int px, int py) { return PagePixel(px, py); });
        dll.Draw(page.Dc(), -x, -y, side, side);
        for (int py = 0; py < kWindow; ++py)
            for (int px = 0; px < kWindow; ++px) probe.pixels.push_back(page.Pixel(px, py) & 0xFFFFFF);
    }
    return probe;
}

// What a whole image shows through the windows.
Probe Expected(const tevpng::PngImage& image) {
    const tevpng::HeaderChunk& header = *image.ImageHeader();
    const std::vector<std::uint8_t> rgba = DibToRgba(header);
    Probe probe;
    for (const auto& [x, y] : Windows(header.Width)) {
        for (int py = 0; py < kWindow; ++py) {
            for (int px = 0; px < kWindow; ++px) {
                const std::size_t i = (static_cast<std::size_t>(y + py) * header.Width + x + px) * 4;
                probe.pixels.push_back(
                    BlendOver({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}, PagePixel(px, py)) &
                    0xFFFFFF);
            }
        }
    }
    return probe;
}

// What no image shows: the page.
Probe Nothing() {
    Probe probe;
    for (int window = 0; window < 3; ++window)
        for (int py = 0; py < kWindow; ++py)
            for (int px = 0; px < kWindow; ++px) probe.pixels.push_back(PagePixel(px, py) & 0xFFFFFF);
    return probe;
}

class Pressure : public PluginSession {
protected:
    void SetUp() override {
        if (sizeof(void*) != 4) GTEST_SKIP() << "the 64-bit twin's address space cannot be filled";
        PluginSession::SetUp();
        photo = PhotoLikePng(kSide, kSide, 4, 5, 1);
        path = scratch.Write("photo.png", photo);
        list = path + "#" + path + "#" + path + "#";
        saved = scratch.Name("saved.png");
        tevpng::PngImage image;
        tevpng::MemoryStream stream(photo.data(), photo.size());
        ASSERT_TRUE(image.LoadStream(stream));
        loaded = Expected(image);
        ASSERT_TRUE(tevpng::ResizeImage(image, kResizedSide, kResizedSide).Ok());
        resized = Expected(image);
    }

    // Every command once; each result must be whole or its documented failure. With
    // `mustSucceed`, whole only. Says what came of each.
    std::string RunCommands(bool mustSucceed, const std::string& level) {
        SCOPED_TRACE(level);
        std::string outcome;
        const Probe nothing = Nothing();
        // loadpng: the picture, or no image at all (the load failed for memory).
        dll.SetFile(path.c_str());
        dll.loadpng();
        const Probe afterLoad = Look(dll, kSide);
        const bool hasImage = afterLoad == loaded;
        EXPECT_TRUE(hasImage || (!mustSucceed && afterLoad == nothing)) << "loadpng";
        outcome += hasImage ? "loadpng whole" : "loadpng failed";
        if (!hasImage) return outcome;

        // resizepng: the resized picture, or the image as it was.
        Push({kResizedSide, kResizedSide});
        dll.resizepng();
        const bool isResized = Look(dll, kResizedSide) == resized;
        EXPECT_TRUE(isResized || (!mustSucceed && Look(dll, kSide) == loaded)) << "resizepng";
        outcome += isResized ? ", resizepng whole" : ", resizepng left the image";

        // restorepng: the picture loaded, or the image as it was before the call.
        dll.restorepng();
        const bool restored = Look(dll, kSide) == loaded;
        EXPECT_TRUE(restored || (!mustSucceed && isResized && Look(dll, kResizedSide) == resized))
            << "restorepng";
        outcome += restored ? ", restorepng whole" : ", restorepng left the image";
        if (!restored) return outcome;

        // savescaled: a whole file or none (checked once the memory is back).
        RemoveFile(saved);
        dll.SetFile(saved.c_str());
        dll.savescaled();
        savedFiles.push_back({level, mustSucceed});
        const bool wrote = FileExists(saved);
        if (wrote)
            MoveFileA(saved.c_str(),
                      scratch.Name("saved-" + std::to_string(savedFiles.size()) + ".png").c_str());
        outcome += wrote ? ", savescaled wrote a file" : ", savescaled wrote none";

        // Draw into a full-HD page: every visible pixel or none.
        outcome += DrawWholePage(mustSucceed) ? ", Draw whole" : ", Draw nothing";

        // makesprite: three whole frames, or its message and no sprite.
        boxes.Clear();
        dll.SetFile(list.c_str());
        Push({3});
        dll.makesprite();
        Push({1});
        dll.spriteanim();
        bool frames = true;
        for (int frame = 0; frame < 3; ++frame) {
            Push({frame});
            dll.setcurframe();
            frames = frames && Look(dll, kSide) == loaded;
        }
        EXPECT_TRUE(frames) << "every frame whole, or no sprite and the current image drawn";
        if (mustSucceed) {
            EXPECT_TRUE(boxes.Boxes().empty());
        }
        outcome += boxes.Boxes().empty() ? ", makesprite whole" : ", makesprite said it failed";
        Push({0});
        dll.spriteanim();
        return outcome;
    }

    // Whether the image was drawn (rather than not at all).
    bool DrawWholePage(bool mustSucceed) {
        constexpr int kWidth = 1920;
        constexpr int kHeight = 1080;
        DibSurface& page = *fullHd;
        page.Fill([](int x, int y) { return PagePixel(x, y); });
        dll.Draw(page.Dc(), 0, 0, kSide, kSide);
        std::size_t blended = 0;
        std::size_t untouched = 0;
        for (int y = 0; y < kHeight; y += 7) {
            for (int x = 0; x < kWidth; x += 5) {
                const std::uint32_t pixel = page.Pixel(x, y) & 0xFFFFFF;
                if (pixel == (fullHdExpected[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFF)) ++blended;
                if (pixel == (PagePixel(x, y) & 0xFFFFFF)) ++untouched;
            }
        }
        const std::size_t sampled = ((kHeight + 6) / 7) * ((kWidth + 4) / 5);
        EXPECT_TRUE(blended == sampled || (!mustSucceed && untouched == sampled))
            << "Draw: " << blended << " of " << sampled << " pixels blended, " << untouched << " untouched";
        return blended == sampled;
    }

    void PrepareFullHdPage() {
        fullHd = std::make_unique<DibSurface>(1920, 1080);
        tevpng::PngImage image;
        tevpng::MemoryStream stream(photo.data(), photo.size());
        ASSERT_TRUE(image.LoadStream(stream));
        const std::vector<std::uint8_t> rgba = DibToRgba(*image.ImageHeader());
        fullHdExpected.resize(1920 * 1080);
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * kSide + x) * 4;
                fullHdExpected[static_cast<std::size_t>(y) * 1920 + x] =
                    BlendOver({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}, PagePixel(x, y));
            }
    }

    // The files savescaled wrote: each one whole, the picture as restored.
    void CheckSavedFiles() {
        for (std::size_t i = 0; i < savedFiles.size(); ++i) {
            const std::string file = scratch.Path() + "saved-" + std::to_string(i + 1) + ".png";
            if (!FileExists(file)) {
                EXPECT_FALSE(savedFiles[i].second) << savedFiles[i].first << ": savescaled wrote nothing";
                continue;
            }
            const Decoded decoded = DecodeFile(file);
            ASSERT_TRUE(decoded.loaded) << savedFiles[i].first;
            tevpng::PngImage reference;
            tevpng::MemoryStream stream(photo.data(), photo.size());
            reference.LoadStream(stream);
            EXPECT_TRUE(decoded.rgba == DibToRgba(*reference.ImageHeader()))
                << savedFiles[i].first << ": the file saved is the whole picture";
        }
    }

    Bytes photo;
    std::string path, list, saved;
    Probe loaded, resized;
    std::unique_ptr<DibSurface> fullHd;
    std::vector<std::uint32_t> fullHdExpected;
    std::vector<std::pair<std::string, bool>> savedFiles;
};

TEST_F(Pressure, EveryCommandGivesAWholeResultOrItsFailureAndRecoversWhenMemoryIsBack) {
    PrepareFullHdPage();
    RunCommands(true, "with the address space the process has");
    const std::pair<const char*, std::vector<std::size_t>> levels[] = {
        {"about 300 MB free", {96, 64, 48, 32, 24, 16, 12, 8}},
        {"about 150 MB free", {48, 32, 24, 16, 12, 8, 6, 4}},
        {"about 60 MB free", {16, 12, 10, 8, 6, 4, 2, 2}},
    };
    const std::string tiny = scratch.Write("tiny.png", PhotoLikePng(8, 8, 4, 6));
    const std::string tinyList = tiny + "#";
    for (const auto& [level, holes] : levels) {
        // The plug-in first gives back what the last round left it (image, backup, sprite),
        // so that what the commands need must come from the holes.
        dll.SetFile(tiny.c_str());
        dll.loadpng();
        dll.SetFile(tinyList.c_str());
        Push({1});
        dll.makesprite();
        AddressSpaceSqueeze squeeze(holes);
        const std::size_t free = squeeze.HoleBytes() / kMb;
        const std::size_t largest = squeeze.LargestHole() / kMb;
        const std::string outcome = RunCommands(false, level);
        std::printf("[ pressure ] %s (%zu MB, the largest piece %zu MB): %s\n", level, free, largest,
                    outcome.c_str());
    }
    // The memory is back: everything works again, and what was saved under pressure is whole.
    RunCommands(true, "with the memory back");
    CheckSavedFiles();
}

// The host's memory fills up while the page shows an image: restoring it must still give
// the whole image back (in its own pixel memory), never the rows a stream had room for.
TEST_F(Pressure, RestoreOfTheImageShownNeedsNoRoomForASecondCopy) {
    dll.SetFile(path.c_str());
    dll.loadpng();
    ASSERT_TRUE(Look(dll, kSide) == loaded);
    AddressSpaceSqueeze squeeze({16, 12, 10, 8, 6, 4, 2, 2});
    for (int round = 0; round < 3; ++round) {
        Push({kResizedSide, kResizedSide});
        dll.resizepng();  // no room for the larger pixels: the image stays
        dll.restorepng();
        EXPECT_TRUE(Look(dll, kSide) == loaded) << "round " << round;
    }
    PumpMessagesFor(20);  // the requests are posted
    EXPECT_EQ(LayoutRequests(*page), 3u) << "each restorepng asks for a new layout, whatever came of it";
}

}  // namespace
}  // namespace tevtest

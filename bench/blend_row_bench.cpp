// The row blends over a 1920 x 1080 surface, side by side with the floor (memcpy of the surface
// bytes) and pixman's OVER (premultiplied a8r8g8b8 over x8r8g8b8), the compositors' blend.
// Every program run ends with the throughput ratios of each blend to pixman and to memcpy.
// Pass --benchmark_report_aggregates_only=true for a shorter table.
//
// Two kinds of image: "random" has a different alpha at every pixel, so nothing can be skipped;
// "shapes" is mostly fully transparent or fully opaque with soft edges, like a sprite or a logo.
// Each comes as a 24-bit picture with an alpha plane (whose grey twin shares that plane) and as
// an 8-bit palette picture; pixman composites each of them, expanded to its premultiplied
// pixels, so every blend is held to pixman's OVER of the very same picture.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/blend_row.h"

namespace {

using tevpng::BlendRowKernels;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kSurfaceBytes = std::size_t{kWidth} * kHeight * 4;
constexpr int kBgrStride = (kWidth * 24 + 31) / 32 * 4;  // rows of a 24-bit DIB
constexpr int kGreyStride = (kWidth * 8 + 31) / 32 * 4;  // rows of an 8-bit DIB

enum class AlphaKind { Random, Shapes };

// One image in every form the blends and pixman read, plus the surface they draw on.
struct Scene {
    std::vector<std::uint8_t> bgr, grey, alpha;  // the 24-bit and grey pictures, one alpha plane
    std::vector<std::uint8_t> indices;           // the palette picture
    tevpng::BlendPalette palette;
    std::vector<std::uint32_t> premultiplied;         // pixman's a8r8g8b8 of the 24-bit picture
    std::vector<std::uint32_t> premultipliedPalette;  // and of the palette picture
    std::vector<std::uint8_t> surface;
    std::vector<std::uint8_t> copy;  // memcpy's destination

    explicit Scene(AlphaKind kind);
};

std::uint8_t ShapeAlpha(int x, int y) {
    // Discs of radius 150 on a 400-pixel grid with a two-pixel ramp at the rim.
    const int dx = x % 400 - 200, dy = y % 400 - 200;
    const int distanceSquared = dx * dx + dy * dy;
    if (distanceSquared <= 148 * 148) return 255;
    if (distanceSquared >= 150 * 150) return 0;
    return static_cast<std::uint8_t>((150 * 150 - distanceSquared) * 255 / (150 * 150 - 148 * 148));
}

// The palette of the shapes picture: index 0 transparent, 1..14 the edge's partial alphas, the
// rest opaque colours; and the index of a pixel of alpha a.
constexpr int kShapeEdgeIndices = 14;
std::uint8_t ShapePaletteAlpha(int index) {
    return static_cast<std::uint8_t>(index > kShapeEdgeIndices ? 255 : index * 17);
}
std::uint8_t ShapeIndex(std::uint8_t a, std::uint32_t random) {
    if (a == 0) return 0;
    if (a == 255)
        return static_cast<std::uint8_t>(kShapeEdgeIndices + 1 + random % (255 - kShapeEdgeIndices));
    return static_cast<std::uint8_t>(std::clamp((a + 8) / 17, 1, kShapeEdgeIndices));
}

std::uint32_t Premultiplied(unsigned blue, unsigned green, unsigned red, unsigned a) {
    const auto pre = [&](unsigned c) { return (c * a + 127) / 255; };
    return std::uint32_t{a} << 24 | pre(red) << 16 | pre(green) << 8 | pre(blue);
}

Scene::Scene(AlphaKind kind)
    : bgr(std::size_t{kBgrStride} * kHeight),
      grey(std::size_t{kGreyStride} * kHeight),
      alpha(std::size_t{kWidth} * kHeight),
      indices(std::size_t{kGreyStride} * kHeight),
      premultiplied(std::size_t{kWidth} * kHeight),
      premultipliedPalette(std::size_t{kWidth} * kHeight),
      surface(kSurfaceBytes),
      copy(kSurfaceBytes) {
    std::mt19937 random(2024);
    for (auto* bytes : {&bgr, &grey, &surface})
        for (std::uint8_t& b : *bytes) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> colours(256 * 4), alphaTable(256);
    for (std::uint8_t& b : colours) b = static_cast<std::uint8_t>(random());
    for (int i = 0; i < 256; ++i)
        alphaTable[i] =
            kind == AlphaKind::Random ? static_cast<std::uint8_t>(random()) : ShapePaletteAlpha(i);
    palette = tevpng::MakeBlendPalette(colours.data(), 256, alphaTable.data());
    for (int y = 0; y < kHeight; ++y) {
        // Image row y is DIB row kHeight - 1 - y, as the blends walk them.
        const int dibRow = kHeight - 1 - y;
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = std::size_t{kWidth} * y + x;
            alpha[i] = kind == AlphaKind::Random ? static_cast<std::uint8_t>(random()) : ShapeAlpha(x, y);
            const std::uint8_t* s = &bgr[std::size_t{kBgrStride} * dibRow + 3 * x];
            premultiplied[i] = Premultiplied(s[0], s[1], s[2], alpha[i]);
            std::uint8_t& index = indices[std::size_t{kGreyStride} * dibRow + x];
            index = kind == AlphaKind::Random ? static_cast<std::uint8_t>(random())
                                              : ShapeIndex(alpha[i], random());
            const std::uint8_t* entry = palette.bgra[index];
            premultipliedPalette[i] = Premultiplied(entry[0], entry[1], entry[2], entry[3]);
        }
    }
}

Scene& SceneOf(AlphaKind kind) {
    static Scene randomScene(AlphaKind::Random);
    static Scene shapesScene(AlphaKind::Shapes);
    return kind == AlphaKind::Random ? randomScene : shapesScene;
}

void Finish(benchmark::State& state, const Scene& scene) {
    benchmark::DoNotOptimize(scene.surface.data());
    benchmark::ClobberMemory();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSurfaceBytes));
}

void Memcpy(benchmark::State& state, AlphaKind kind) {
    Scene& scene = SceneOf(kind);
    for (auto _ : state) {
        std::memcpy(scene.copy.data(), scene.surface.data(), kSurfaceBytes);
        benchmark::DoNotOptimize(scene.copy.data());
        benchmark::ClobberMemory();
    }
    Finish(state, scene);
}

enum class Picture { Bgr, Palette };

void PixmanOver(benchmark::State& state, Picture picture, AlphaKind kind) {
    Scene& scene = SceneOf(kind);
    std::uint32_t* pixels =
        picture == Picture::Bgr ? scene.premultiplied.data() : scene.premultipliedPalette.data();
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels, kWidth * 4);
    pixman_image_t* target = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, kWidth, kHeight, reinterpret_cast<std::uint32_t*>(scene.surface.data()), kWidth * 4);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    pixman_image_unref(target);
    pixman_image_unref(source);
    Finish(state, scene);
}

enum class Rows { BgrAlpha, GreyAlpha, Palette8 };

void Blend(benchmark::State& state, const BlendRowKernels* kernels, Rows rows, AlphaKind kind) {
    Scene& scene = SceneOf(kind);
    for (auto _ : state) {
        for (int step = 0; step < kHeight; ++step) {
            // The palette rows go from the bottom up, in the order the DIB holds them, as the
            // drawing walks them (alpha_drawing.cpp); the others from the top down.
            const int y = rows == Rows::Palette8 ? kHeight - 1 - step : step;
            std::uint8_t* surfaceRow = scene.surface.data() + std::size_t{kWidth} * 4 * y;
            const std::uint8_t* alphaRow = scene.alpha.data() + std::size_t{kWidth} * y;
            // Image row y is DIB row kHeight - 1 - y.
            const int dibRow = kHeight - 1 - y;
            switch (rows) {
                case Rows::BgrAlpha:
                    kernels->bgrAlpha(surfaceRow, scene.bgr.data() + std::size_t{kBgrStride} * dibRow,
                                      alphaRow, kWidth);
                    break;
                case Rows::GreyAlpha:
                    kernels->greyAlpha(surfaceRow, scene.grey.data() + std::size_t{kGreyStride} * dibRow,
                                       alphaRow, kWidth);
                    break;
                case Rows::Palette8:
                    kernels->palette(surfaceRow, scene.indices.data() + std::size_t{kGreyStride} * dibRow, 8,
                                     0, scene.palette, kWidth);
                    break;
            }
        }
    }
    Finish(state, scene);
}

std::vector<const BlendRowKernels*> Kernels() {
    std::vector<const BlendRowKernels*> kernels{&tevpng::ReferenceBlendRows()};
    if (auto* k = tevpng::Sse2BlendRows()) kernels.push_back(k);
    if (auto* k = tevpng::Ssse3BlendRows()) kernels.push_back(k);
    if (auto* k = tevpng::Avx2BlendRows()) kernels.push_back(k);
    if (auto* k = tevpng::Avx512VbmiBlendRows()) kernels.push_back(k);
    return kernels;
}

// Each benchmark runs twenty short times and keeps its fastest run as well: on a shared machine
// the fastest run is the one least disturbed by others, and with the repetitions interleaved
// (main) each benchmark has its runs spread over the whole program's time.
void Configure(benchmark::internal::Benchmark* benchmark) {
    tevbench::KeepFastest(benchmark->Unit(benchmark::kMicrosecond)->MinTime(0.05)->Repetitions(20));
}

void RegisterAll() {
    const std::pair<const char*, AlphaKind> kinds[] = {{"random", AlphaKind::Random},
                                                       {"shapes", AlphaKind::Shapes}};
    const std::pair<const char*, Rows> rowKinds[] = {
        {"bgr_alpha", Rows::BgrAlpha}, {"grey_alpha", Rows::GreyAlpha}, {"palette8", Rows::Palette8}};
    for (const auto& [kindName, kind] : kinds) {
        const std::string suffix = std::string("/") + kindName;
        Configure(benchmark::RegisterBenchmark(("memcpy" + suffix).c_str(), Memcpy, kind));
        Configure(
            benchmark::RegisterBenchmark(("pixman_over" + suffix).c_str(), PixmanOver, Picture::Bgr, kind));
        Configure(benchmark::RegisterBenchmark(("pixman_over_palette" + suffix).c_str(), PixmanOver,
                                               Picture::Palette, kind));
        for (const auto& [rowsName, rows] : rowKinds)
            for (const BlendRowKernels* k : Kernels())
                Configure(benchmark::RegisterBenchmark(
                    (std::string(rowsName) + "_" + k->name + suffix).c_str(), Blend, k, rows, kind));
    }
}

// Every blend's throughput as a multiple of pixman's (on the same picture) and memcpy's, from
// CPU times (all of them draw the same surface, so a ratio of times is a ratio of throughputs).
void PrintRatios(const tevbench::FastestTimes& times) {
    std::printf("\nThroughput ratios (higher is faster)\n%-28s %12s %12s\n", "blend", "vs pixman",
                "vs memcpy");
    for (const auto& [name, time] : times.Times()) {
        const std::string suffix = name.substr(name.find('/'));
        const bool palette = name.rfind("palette", 0) == 0 || name.rfind("pixman_over_palette", 0) == 0;
        const double pixman = times.Time((palette ? "pixman_over_palette" : "pixman_over") + suffix);
        const double floor = times.Time("memcpy" + suffix);
        if (pixman == 0 || floor == 0 || name.rfind("memcpy", 0) == 0) continue;
        std::printf("%-28s %11.2fx %11.2fx\n", name.c_str(), pixman / time, floor / time);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of all benchmarks run interleaved in random order, so that a slow spell of
    // a shared machine falls on the blends and on pixman alike and each keeps a quiet fastest
    // run; a flag on the command line still decides, coming later.
    std::vector<char*> args(argv, argv + argc + 1);  // with the null that ends argv
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RegisterAll();
    tevbench::FastestTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

// makesprite's work for one animated file of 60 frames of 512 x 512 against the same 60
// frames as separate PNG files: the same compressed data (each frame's IDAT stream is the
// animation's fdAT data), photographs with soft masks. The animation is read as makesprite
// reads it: the frame count first (ReadAnimationInfo), then every frame composed
// (LoadAnimation); the separate files are loaded one after the other, every frame kept,
// as makesprite keeps them. At the end a table gives the ratios.
//
//   build/bench/animation_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apng_builder.h"
#include "bench_support.h"
#include "codec/animation.h"
#include "codec/png_image.h"
#include "io/memory_stream.h"
#include "synthetic_images.h"

namespace {

using tevtest::Bytes;

constexpr int kFrames = 60;
constexpr int kSide = 512;

// The zlib stream of a PNG file: its IDAT chunks' data, joined.
Bytes ImageDataOf(const Bytes& png) {
    Bytes data;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = tevtest::BigEndian32(&png[at]);
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    return data;
}

struct Material {
    std::vector<Bytes> files;  // the frames as PNG files
    Bytes animation;           // the same frames, each replacing the whole canvas
    Bytes animationOver;       // the same again, each laid over the one before (blend OVER)
};

Bytes Animation(const std::vector<Bytes>& files, std::uint8_t blend) {
    tevtest::PngBytes png = tevtest::PngBytes::Start(kSide, kSide, 8, 6);
    png.Chunk("acTL", tevtest::AnimationControl(kFrames));
    std::uint32_t sequence = 0;
    for (int i = 0; i < kFrames; ++i) {
        const tevtest::FrameRegion whole{
            kSide, kSide, 0, 0, tevtest::kDisposeNone, i == 0 ? tevtest::kBlendSource : blend};
        png.Chunk("fcTL", tevtest::FrameControl(sequence++, whole));
        const Bytes data = ImageDataOf(files[i]);
        if (i == 0) {
            png.Idat(data, 65536);
        } else {
            for (std::size_t at = 0; at < data.size(); at += 65536) {
                const Bytes part(data.begin() + at, data.begin() + std::min(data.size(), at + 65536));
                png.Chunk("fdAT", tevtest::FrameData(sequence++, part));
            }
        }
    }
    return png.Iend().bytes();
}

const Material& Frames() {
    static const Material material = [] {
        Material m;
        for (int i = 0; i < kFrames; ++i) m.files.push_back(tevtest::PhotoLikePng(kSide, kSide, 4, 100 + i));
        m.animation = Animation(m.files, tevtest::kBlendSource);
        m.animationOver = Animation(m.files, tevtest::kBlendOver);
        return m;
    }();
    return material;
}

void SeparateFiles(benchmark::State& state) {
    const Material& m = Frames();
    for (auto _ : state) {
        std::vector<std::unique_ptr<tevpng::PngImage>> frames;
        for (const Bytes& file : m.files) {
            tevpng::MemoryStream stream(file.data(), file.size());
            frames.push_back(std::make_unique<tevpng::PngImage>());
            if (!frames.back()->LoadStream(stream)) state.SkipWithError("a frame did not load");
        }
        benchmark::DoNotOptimize(frames.back()->ImageHeader()->PixelBits());
    }
}

void AnimatedFile(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        tevpng::MemoryStream stream(file.data(), file.size());
        if (tevpng::ReadAnimationInfo(stream).FrameCount != kFrames) state.SkipWithError("not counted");
        stream.Seek(0, tevpng::SeekOrigin::Begin);
        tevpng::FrameBudget budget;
        tevpng::AnimationFrames frames;
        if (tevpng::LoadAnimation(stream, budget, frames) != tevpng::AnimationError::None ||
            frames.Frames.size() != kFrames) {
            state.SkipWithError("the animation did not load");
        }
        benchmark::DoNotOptimize(frames.Frames.back()->ImageHeader()->PixelBits());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Frames();  // made before anything is timed
    tevbench::KeepFastest(benchmark::RegisterBenchmark("separate_files_60x512", SeparateFiles))
        ->Unit(benchmark::kMillisecond);
    tevbench::KeepFastest(benchmark::RegisterBenchmark("animated_file_60x512", [](benchmark::State& s) {
        AnimatedFile(s, Frames().animation);
    }))->Unit(benchmark::kMillisecond);
    tevbench::KeepFastest(benchmark::RegisterBenchmark("animated_file_60x512_over", [](benchmark::State& s) {
        AnimatedFile(s, Frames().animationOver);
    }))->Unit(benchmark::kMillisecond);
    tevbench::FastestTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double separate = reporter.Time("separate_files_60x512");
    if (separate > 0) {
        std::printf("\nmakesprite's work over 60 separate files of the same frames (lower is better):\n");
        std::printf("%-32s %8.2f ms\n", "separate files", separate);
        for (const char* name : {"animated_file_60x512", "animated_file_60x512_over"}) {
            const double time = reporter.Time(name);
            if (time > 0) std::printf("%-32s %8.2f ms %7.3fx\n", name, time, time / separate);
        }
    }
    benchmark::Shutdown();
    return 0;
}

// A host that loads the plug-in with a page and unloads it when the page closes: every
// LoadLibrary / session / FreeLibrary cycle must give back every handle, and leave no more
// memory behind than any DLL built the same way leaves (tevbaseline.dll, which does
// nothing but link the same runtime).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "dialog_driver.h"
#include "message_box_catcher.h"
#include "plugin_session.h"
#include "synthetic_images.h"

namespace tevtest {
namespace {

// What the process holds: kernel handles, bytes in use on every heap, and committed
// private memory (which holds the heaps and whatever else was mapped).
struct Footprint {
    long handles = 0;
    long long heapBytes = 0;
    long long privateBytes = 0;
};

long long HeapBytesInUse() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    long long bytes = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return bytes;
}

long long CommittedPrivateBytes() {
    long long bytes = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            bytes += static_cast<long long>(region.RegionSize);
        if (region.RegionSize == 0) break;
    }
    return bytes;
}

// The kernel handles open in the process, found one by one (Wine's GetProcessHandleCount
// always answers 0). Handle values are multiples of 4, the first ones in use.
long OpenHandles() {
    long count = 0;
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

Footprint Measure() {
    Footprint footprint;
    footprint.handles = OpenHandles();
    footprint.heapBytes = HeapBytesInUse();
    footprint.privateBytes = CommittedPrivateBytes();
    return footprint;
}

// What `cycles` runs of `cycle` leave, each on average, after two runs to warm up the
// system's own caches (fonts, classes, the first DIB section).
struct PerCycle {
    double handles = 0;
    double heapBytes = 0;
    double privateBytes = 0;
};

template <typename Cycle>
PerCycle Leftover(int cycles, Cycle cycle) {
    cycle();
    cycle();
    const Footprint before = Measure();
    for (int i = 0; i < cycles; ++i) cycle();
    const Footprint after = Measure();
    return {static_cast<double>(after.handles - before.handles) / cycles,
            static_cast<double>(after.heapBytes - before.heapBytes) / cycles,
            static_cast<double>(after.privateBytes - before.privateBytes) / cycles};
}

std::string Describe(const PerCycle& left) {
    char text[160];
    std::snprintf(text, sizeof text, "%.2f handles, %.0f heap bytes, %.0f bytes of private memory a cycle",
                  left.handles, left.heapBytes, left.privateBytes);
    return text;
}

class Unload : public testing::Test {
protected:
    // A multimedia host has the system's multimedia library loaded for good; were it loaded
    // and unloaded with the plug-in, Wine's copy would leave a dozen handles each time.
    Unload() : multimedia_(LoadLibraryA("winmm.dll")) {}
    ~Unload() override { FreeLibrary(multimedia_); }

    void SetUp() override {
        RemoveFile(TempDirectory() + "tevpng.ini");
        image = scratch.Write("photo.png", PhotoLikePng(320, 200, 4));
        frame = scratch.Write("frame.png", PhotoLikePng(64, 48, 4, 2));
        saved = scratch.Name("saved.png");
    }
    void TearDown() override { RemoveFile(TempDirectory() + "tevpng.ini"); }

    // Everything a page does with the plug-in: bind, load, resize, restore, draw, a sprite,
    // the settings dialog, a save and the test boxes; then the page closes.
    void Session() {
        auto page = HostPage::ChildOfParent();
        PluginDll dll;
        ASSERT_TRUE(dll.Ready()) << dll.Problem();
        dll.SetParentWindow(page->Window());
        dll.SetFile(image.c_str());
        dll.loadpng();
        dll.SetData(200);
        dll.SetData(130);
        dll.resizepng();
        dll.restorepng();
        DibSurface surface(400, 300);
        dll.Draw(surface.Dc(), 10, 10, 400, 300);
        const std::string list = frame + "#" + frame + "#";
        dll.SetFile(list.c_str());
        dll.SetData(2);
        dll.makesprite();
        dll.SetData(1);
        dll.spriteanim();
        dll.setcurframe();
        dll.Draw(surface.Dc(), 10, 10, 400, 300);
        {
            DialogDriver driver([](const DialogWindows& dialog) {
                Click(dialog.cansel);
                return true;
            });
            dll.Interface();
        }
        dll.SetFile(saved.c_str());
        dll.savescaled();
        dll.test();
        boxes.Clear();         // what the catcher keeps of the boxes is the test's memory, not the plug-in's
        PumpMessagesFor(100);  // the script timer fires and the script is posted
        dll.Unload();
        page.reset();
        PumpMessagesFor(20);
    }

    HMODULE multimedia_;
    MessageBoxCatcher boxes;
    ScratchDirectory scratch{"tevpng-unload"};
    std::string image, frame, saved;
};

TEST_F(Unload, FiftyCyclesLeaveNoHandleAndNoMoreMemoryThanADllBuiltTheSameWay) {
    const PerCycle plugin = Leftover(50, [&] { Session(); });
    const PerCycle baseline = Leftover(50, [] {
        HMODULE module = LoadLibraryA((PluginDll::TestProgramDirectory() + "tevbaseline.dll").c_str());
        ASSERT_NE(module, nullptr);
        using TextLength = int(__cdecl*)(const char*);
        auto length =
            reinterpret_cast<TextLength>(reinterpret_cast<void*>(GetProcAddress(module, "TextLength")));
        ASSERT_NE(length, nullptr);
        EXPECT_EQ(length(""), -1);  // an exception thrown and caught inside
        EXPECT_EQ(length("abc"), 3);
        FreeLibrary(module);
    });
    std::printf("[ unload   ] tevpng.dll: %s\n[ unload   ] tevbaseline.dll: %s\n", Describe(plugin).c_str(),
                Describe(baseline).c_str());
    // A handle a cycle would be fifty; the system may open one of its own once, lazily.
    EXPECT_LE(plugin.handles * 50, 1.0) << Describe(plugin);
    // Heap blocks are the finest measure; a few bytes of the system's own bookkeeping aside.
    EXPECT_LE(plugin.heapBytes, baseline.heapBytes + 64)
        << Describe(plugin) << " against " << Describe(baseline);
    EXPECT_LE(plugin.privateBytes, baseline.privateBytes + 4096)
        << Describe(plugin) << " against " << Describe(baseline);
}

}  // namespace
}  // namespace tevtest

// Photographs the plug-in's settings dialog for the host guide: opens it through Interface,
// as a host does, with the hotspot on and named Hot1, copies the form's pixels from the
// screen once it has painted, closes it with Cansel and writes them as a PNG with the
// plug-in's own writer. `./run screenshot` writes docs/settings-dialog.png with it.
//   tevpng_dialog_snapshot OUT.png
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "dialog_driver.h"
#include "dib_surface.h"
#include "files.h"
#include "plugin_dll.h"
#include "tools/host/sample_image.h"

using namespace tevtest;

namespace {

// The settings file the dialog reads, put back as it was when the photograph is taken.
class SampleSettings {
public:
    SampleSettings() : path_(TempDirectory() + "tevpng.ini") {
        if (FileExists(path_)) before_ = ReadFileBytes(path_);
        WriteFileBytes(path_, "[setting]\r\nusehot=1\r\nhot=Hot1\r\n");
    }
    ~SampleSettings() {
        if (before_)
            WriteFileBytes(path_, *before_);
        else
            RemoveFile(path_);
    }
    SampleSettings(const SampleSettings&) = delete;
    SampleSettings& operator=(const SampleSettings&) = delete;

private:
    std::string path_;
    std::optional<std::string> before_;
};

// The window as the screen shows it, frame and caption included.
bool WriteWindowPixels(HWND window, const std::string& path) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    DibSurface surface(width, height);
    HDC screen = GetDC(nullptr);
    BitBlt(surface.Dc(), 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return tevhost::WritePng(
        path, width, height,
        [&](int x, int y) {
            const std::uint32_t p = surface.Pixel(x, y);
            return tevhost::Rgba{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                 static_cast<std::uint8_t>(p), 255};
        },
        false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    SampleSettings settings;
    PluginDll dll;
    if (!dll.Ready()) {
        std::fprintf(stderr, "cannot use the plug-in: %s\n", dll.Problem().c_str());
        return 2;
    }
    int ticks = 0;
    bool written = false;
    {
        DialogDriver driver([&](const DialogWindows& dialog) {
            // A few ticks of the modal loop first, so that every control has painted.
            if (++ticks < 10) return false;
            RedrawWindow(dialog.form, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            written = WriteWindowPixels(dialog.form, out);
            Click(dialog.cansel);
            return true;
        });
        dll.Interface();
    }
    if (!written) {
        std::fprintf(stderr, "the dialog was not photographed\n");
        return 1;
    }
    std::printf("settings dialog written to %s\n", out.c_str());
    return 0;
}

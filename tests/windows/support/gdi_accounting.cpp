/*
 * Swaps a module's imported GDI, DC and window functions for wrappers that record each live handle
 * in one global ledger. Only calls made through that module's import table are counted.
 * Constructing a GdiAccounting clears the ledger and installs the wrappers, and its destructor
 * puts the real functions back. The query methods read the ledger, which every instance shares.
 */
#include "gdi_accounting.h"

#include <cstring>
#include <set>
#include <vector>

namespace tevtest {

namespace {

struct Ledger {
    // GDI objects and memory DCs that are still alive; deleting one removes it.
    std::set<HGDIOBJ> gdi;
    // A multiset because GetDC can return the same HDC more than once. Each GetDC adds an entry
    // and each ReleaseDC removes one.
    std::multiset<HDC> windowDcs;
    std::set<HWND> windows;
    // Counts every successful creation, including GetDC and windows. It never goes down, so it
    // measures churn, not leaks.
    std::size_t creations = 0;
};
Ledger g_ledger;

// A failed creation returns null and is neither tracked nor counted.
HGDIOBJ Track(HGDIOBJ object) {
    if (object) {
        g_ledger.gdi.insert(object);
        ++g_ledger.creations;
    }
    return object;
}

HDC WINAPI CountedCreateCompatibleDC(HDC dc) { return static_cast<HDC>(Track(CreateCompatibleDC(dc))); }
HBITMAP WINAPI CountedCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                       DWORD offset) {
    return static_cast<HBITMAP>(Track(CreateDIBSection(dc, info, usage, bits, section, offset)));
}
HBITMAP WINAPI CountedCreateBitmap(int width, int height, UINT planes, UINT bits, const void* data) {
    return static_cast<HBITMAP>(Track(CreateBitmap(width, height, planes, bits, data)));
}
HBITMAP WINAPI CountedCreateCompatibleBitmap(HDC dc, int width, int height) {
    return static_cast<HBITMAP>(Track(CreateCompatibleBitmap(dc, width, height)));
}
HBITMAP WINAPI CountedCreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                     const BITMAPINFO* info, UINT usage) {
    return static_cast<HBITMAP>(Track(CreateDIBitmap(dc, header, init, bits, info, usage)));
}
HFONT WINAPI CountedCreateFontIndirectA(const LOGFONTA* font) {
    return static_cast<HFONT>(Track(CreateFontIndirectA(font)));
}
HBRUSH WINAPI CountedCreateSolidBrush(COLORREF color) { return static_cast<HBRUSH>(Track(CreateSolidBrush(color))); }
BOOL WINAPI CountedDeleteObject(HGDIOBJ object) {
    // Erasing a handle that was never tracked changes nothing, and the real call still runs.
    g_ledger.gdi.erase(object);
    return DeleteObject(object);
}
BOOL WINAPI CountedDeleteDC(HDC dc) {
    g_ledger.gdi.erase(dc);
    return DeleteDC(dc);
}
HDC WINAPI CountedGetDC(HWND window) {
    HDC dc = GetDC(window);
    if (dc) {
        g_ledger.windowDcs.insert(dc);
        ++g_ledger.creations;
    }
    return dc;
}
int WINAPI CountedReleaseDC(HWND window, HDC dc) {
    // find with erase of the iterator removes one matching entry. erase(dc) would remove every
    // matching entry, throwing off the count of outstanding GetDC calls.
    auto found = g_ledger.windowDcs.find(dc);
    if (found != g_ledger.windowDcs.end()) g_ledger.windowDcs.erase(found);
    return ReleaseDC(window, dc);
}
HWND WINAPI CountedCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y,
                                   int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                   LPVOID param) {
    HWND window = CreateWindowExA(exStyle, className, name, style, x, y, width, height, parent, menu, instance,
                                  param);
    if (window) {
        g_ledger.windows.insert(window);
        ++g_ledger.creations;
    }
    return window;
}
HWND WINAPI CountedCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR name, DWORD style, int x, int y,
                                   int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                   LPVOID param) {
    HWND window = CreateWindowExW(exStyle, className, name, style, x, y, width, height, parent, menu, instance,
                                  param);
    if (window) {
        g_ledger.windows.insert(window);
        ++g_ledger.creations;
    }
    return window;
}
BOOL WINAPI CountedDestroyWindow(HWND window) {
    // Only the window passed is erased from the set.
    g_ledger.windows.erase(window);
    return DestroyWindow(window);
}

// The name as it appears in the import table, the counting wrapper, and the real function to put
// back.
struct Route {
    const char* name;
    void* counted;
    void* original;
};

std::vector<Route> Routes() {
    return {
        {"CreateCompatibleDC", reinterpret_cast<void*>(&CountedCreateCompatibleDC),
         reinterpret_cast<void*>(&CreateCompatibleDC)},
        {"CreateDIBSection", reinterpret_cast<void*>(&CountedCreateDIBSection),
         reinterpret_cast<void*>(&CreateDIBSection)},
        {"CreateBitmap", reinterpret_cast<void*>(&CountedCreateBitmap), reinterpret_cast<void*>(&CreateBitmap)},
        {"CreateCompatibleBitmap", reinterpret_cast<void*>(&CountedCreateCompatibleBitmap),
         reinterpret_cast<void*>(&CreateCompatibleBitmap)},
        {"CreateDIBitmap", reinterpret_cast<void*>(&CountedCreateDIBitmap), reinterpret_cast<void*>(&CreateDIBitmap)},
        {"CreateFontIndirectA", reinterpret_cast<void*>(&CountedCreateFontIndirectA),
         reinterpret_cast<void*>(&CreateFontIndirectA)},
        {"CreateSolidBrush", reinterpret_cast<void*>(&CountedCreateSolidBrush),
         reinterpret_cast<void*>(&CreateSolidBrush)},
        {"DeleteObject", reinterpret_cast<void*>(&CountedDeleteObject), reinterpret_cast<void*>(&DeleteObject)},
        {"DeleteDC", reinterpret_cast<void*>(&CountedDeleteDC), reinterpret_cast<void*>(&DeleteDC)},
        {"GetDC", reinterpret_cast<void*>(&CountedGetDC), reinterpret_cast<void*>(&GetDC)},
        {"ReleaseDC", reinterpret_cast<void*>(&CountedReleaseDC), reinterpret_cast<void*>(&ReleaseDC)},
        {"CreateWindowExA", reinterpret_cast<void*>(&CountedCreateWindowExA),
         reinterpret_cast<void*>(&CreateWindowExA)},
        {"CreateWindowExW", reinterpret_cast<void*>(&CountedCreateWindowExW),
         reinterpret_cast<void*>(&CreateWindowExW)},
        {"DestroyWindow", reinterpret_cast<void*>(&CountedDestroyWindow), reinterpret_cast<void*>(&DestroyWindow)},
    };
}

// Walks the module's import descriptors and swaps every named entry found in
// `routes` from `from` to `to`. Returns how many entries were swapped.
int Patch(HMODULE module, bool install) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module without an import directory patches nothing and returns 0.
    if (!directory.VirtualAddress) return 0;
    const std::vector<Route> routes = Routes();
    int patched = 0;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
         ++import) {
        // Without OriginalFirstThunk the names table is not available, so this descriptor's
        // imports cannot be matched by name.
        if (!import->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare, so it is skipped. Its slot still
            // advances with the names entry.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Route& route : routes) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), route.name) != 0) continue;
                void* replacement = install ? route.counted : route.original;
                DWORD oldProtection = 0;
                // The import slot may sit on a read-only page. It is made writable for one write,
                // and then the old protection is restored.
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &oldProtection);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), oldProtection, &oldProtection);
                // Counts each matched slot, so a name imported through two descriptors is counted
                // twice.
                ++patched;
            }
        }
    }
    return patched;
}

}  // namespace

// The ledger is cleared even when the module is null. In that case nothing is patched and the
// counts can only come from earlier wrappers still installed.
GdiAccounting::GdiAccounting(HMODULE module) : module_(module) {
    g_ledger = Ledger{};
    if (module_) routed_ = Patch(module_, true);
}

GdiAccounting::~GdiAccounting() {
    if (module_) Patch(module_, false);
}

std::size_t GdiAccounting::LiveGdiObjects() const { return g_ledger.gdi.size(); }
std::size_t GdiAccounting::LiveWindowDcs() const { return g_ledger.windowDcs.size(); }
std::size_t GdiAccounting::LiveWindows() const { return g_ledger.windows.size(); }
std::size_t GdiAccounting::Creations() const { return g_ledger.creations; }

}  // namespace tevtest

/*
 * Turns the menu commands into plug-in calls, one method per menu ID, dispatched by Handle. The
 * sprite commands share frameCount_, currentFrame_, delaysMs_, spriteMode_ and playing_, which
 * MakeSprite sets. Playback uses the frame window's timer. Play arms it with the current frame's
 * delay. Tick, reached through MainWindow's WM_TIMER, shows the next frame and re-arms it, so each
 * frame waits its own time.
 */
#include "gui_commands.h"

#include <commdlg.h>

#include <cstdio>

#include "resource_ids.h"
#include "sprite_timeline.h"

namespace tevhost {

namespace {

// Pairs of description and pattern, each ended by a null, with one more null closing the list; the
// literal's own terminator supplies that last null.
constexpr char kPngFilter[] = "PNG images (*.png)\0*.png\0All files (*.*)\0*.*\0";
// Tick ignores every other timer ID, and arming this ID again replaces the pending timer instead
// of adding a second one.
constexpr UINT_PTR kPlayTimer = 1;

// The names an Explorer-style multiple selection returns: one full path, or a
// directory followed by the names in it.
std::vector<std::string> SelectedFiles(const char* buffer) {
    std::vector<std::string> parts;
    // Names are separated by single nulls and the list ends at an empty one. For "C:\pics",
    // "a.png", "b.png" the result is C:\pics\a.png and C:\pics\b.png. A single selection is one
    // full path, returned unchanged.
    for (const char* p = buffer; *p; p += std::string(p).size() + 1) parts.emplace_back(p);
    if (parts.size() <= 1) return parts;
    std::vector<std::string> files;
    std::string directory = parts[0];
    if (directory.back() != '\\') directory += '\\';
    for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(directory + parts[i]);
    return files;
}

// Filled from the page before the dialog opens; overwritten only on OK.
struct ResizeValues {
    int width;
    int height;
};

INT_PTR CALLBACK ResizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find DWLP_USER still zero, so values is null until
    // the pointer from DialogBoxParamA is stored below.
    auto* values = reinterpret_cast<ResizeValues*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            values = reinterpret_cast<ResizeValues*>(lParam);
            SetDlgItemInt(dialog, IDC_RESIZE_WIDTH, static_cast<UINT>(values->width), FALSE);
            SetDlgItemInt(dialog, IDC_RESIZE_HEIGHT, static_cast<UINT>(values->height), FALSE);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // Read as unsigned with no success flag, so an empty or non-numeric field gives 0.
                values->width = static_cast<int>(GetDlgItemInt(dialog, IDC_RESIZE_WIDTH, nullptr, FALSE));
                values->height = static_cast<int>(GetDlgItemInt(dialog, IDC_RESIZE_HEIGHT, nullptr, FALSE));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// IDM_EXIT only destroys the frame; MainWindow's WM_DESTROY then posts the quit that ends RunGui's
// message loop.
void GuiCommands::Handle(int command) {
    switch (command) {
        case IDM_OPEN: return OpenPng();
        case IDM_SAVE_SCALED: return SaveScaled();
        case IDM_EXIT: DestroyWindow(window_.Frame()); return;
        case IDM_RESIZE: return Resize();
        case IDM_RESTORE: return Restore();
        case IDM_KEY_COLOUR: return KeyColour();
        case IDM_SPRITE_FILES: return SpriteFromFiles();
        case IDM_SPRITE_MODE: return ToggleSpriteMode();
        case IDM_NEXT_FRAME: return StepFrame(1);
        case IDM_PREVIOUS_FRAME: return StepFrame(-1);
        case IDM_PLAY: return TogglePlay();
        case IDM_SETTINGS: return Settings();
        case IDM_SHOW_HIDE:
            plugin_.shide();
            Log("shide");
            window_.Page().Repaint();
            return;
        case IDM_TEST:
            plugin_.test();
            window_.Page().Repaint();
            return;
        case IDM_ABOUT: return About();
        default: return;
    }
}

void GuiCommands::OpenAtStart(const std::vector<std::string>& files) {
    // PlanSprite is consulted only when exactly one file is given, because the || short-circuits.
    // A lone animated PNG therefore also becomes a sprite.
    if (files.empty()) return;
    Open(files[0]);
    if (files.size() > 1 || PlanSprite(files).animated) MakeSprite(files);
}

void GuiCommands::Open(const std::string& path) {
    plugin_.SetFile(path.c_str());
    plugin_.loadpng();
    Log("SetFile " + path + ", loadpng");
    HostPage& page = window_.Page();
    // Each newly loaded image puts the plug-in object back at the default rectangle, undoing an
    // earlier Resize.
    page.PlacePlugin(HostPage::kDefaultPluginRect);
    page.Repaint();
}

// An animated file stands for all its frames: the count pushed is theirs, read from the
// file, and the sprite plays at the file's own delays.
void GuiCommands::MakeSprite(const std::vector<std::string>& files) {
    const SpriteTimeline timeline = PlanSprite(files);
    std::string list;
    // Each name gets a trailing '#': a.png and b.png give "a.png#b.png#".
    for (const std::string& file : files) list += file + "#";
    // Stops the timer first, so no Tick steps frames while the sprite is being replaced.
    Play(false);
    plugin_.SetFile(list.c_str());
    plugin_.SetData(timeline.frameCount);
    plugin_.makesprite();
    // The host keeps its own count and delays because StepFrame, Play and Tick compute frames
    // without asking the plug-in; frame 0 is then selected so the sprite starts at its beginning.
    frameCount_ = timeline.frameCount;
    delaysMs_ = timeline.delaysMs;
    currentFrame_ = 0;
    plugin_.SetData(0);
    plugin_.setcurframe();
    Log("makesprite with " + std::to_string(frameCount_) + " frames from " + std::to_string(files.size()) +
        (files.size() == 1 ? " file" : " files") +
        (timeline.animated ? ", played at the frames' own delays (Sprite > Play)"
                           : " (Sprite mode shows them)"));
    // Only an animated file turns sprite mode on and starts playing; stills wait for the user.
    if (timeline.animated) {
        SetSpriteMode(true);
        Play(true);
    }
    window_.Page().Repaint();
}

void GuiCommands::OpenPng() {
    char path[MAX_PATH] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_.Frame();
    dialog.lpstrFilter = kPngFilter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&dialog)) Open(path);
}

void GuiCommands::SaveScaled() {
    char path[MAX_PATH] = "scaled.png";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_.Frame();
    dialog.lpstrFilter = kPngFilter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = "png";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&dialog)) return;
    plugin_.SetFile(path);
    plugin_.savescaled();
    Log(std::string("SetFile ") + path + ", savescaled");
    window_.Page().Repaint();
}

void GuiCommands::Resize() {
    HostPage& page = window_.Page();
    // The dialog opens showing the plug-in object's current size.
    ResizeValues values{page.PluginRect().width, page.PluginRect().height};
    // Any result other than IDOK, including a failure to create the dialog, leaves everything
    // unchanged.
    if (DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_RESIZE), window_.Frame(), ResizeDialogProc,
                        reinterpret_cast<LPARAM>(&values)) != IDOK) {
        return;
    }
    // The width goes first, the height last.
    plugin_.SetData(values.width);
    plugin_.SetData(values.height);
    plugin_.resizepng();
    Log("SetData " + std::to_string(values.width) + ", SetData " + std::to_string(values.height) + ", resizepng");
    // The plug-in object takes the size the host asked for.
    page.SetPluginSize(values.width, values.height);
    page.Repaint();
}

void GuiCommands::Restore() {
    plugin_.restorepng();
    Log("restorepng (the plug-in asks for the repaint with WM_SIZE)");
}

void GuiCommands::KeyColour() {
    // Static, so the custom colours the user defines survive until the dialog next opens in this
    // process.
    static COLORREF custom[16] = {};
    CHOOSECOLORA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_.Frame();
    dialog.lpCustColors = custom;
    dialog.Flags = CC_FULLOPEN;
    if (!ChooseColorA(&dialog)) return;
    // COLORREF is 0x00BBGGRR and is pushed as it is: pure red goes as 0x000000FF and is logged as
    // 0x0000FF.
    plugin_.SetData(static_cast<std::int32_t>(dialog.rgbResult));
    plugin_.setalphacolor();
    char text[64];
    std::snprintf(text, sizeof text, "SetData 0x%06lX, setalphacolor", static_cast<unsigned long>(dialog.rgbResult));
    Log(text);
    window_.Page().Repaint();
}

void GuiCommands::SpriteFromFiles() {
    // OFN_EXPLORER makes the dialog separate the names with nulls, which is the format
    // SelectedFiles parses.
    std::vector<char> buffer(32768, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_.Frame();
    dialog.lpstrFilter = kPngFilter;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    if (GetOpenFileNameA(&dialog)) MakeSprite(SelectedFiles(buffer.data()));
}

void GuiCommands::ToggleSpriteMode() { SetSpriteMode(!spriteMode_); }

void GuiCommands::SetSpriteMode(bool on) {
    spriteMode_ = on;
    plugin_.SetData(spriteMode_ ? 1 : 0);
    plugin_.spriteanim();
    // The check mark follows spriteMode_, so the menu and the plug-in agree on the mode.
    CheckMenuItem(GetMenu(window_.Frame()), IDM_SPRITE_MODE, spriteMode_ ? MF_CHECKED : MF_UNCHECKED);
    Log(std::string("SetData ") + (spriteMode_ ? "1" : "0") + ", spriteanim");
    window_.Page().Repaint();
}

void GuiCommands::StepFrame(int delta) {
    // Without a sprite frameCount_ is 0, and the modulo below would divide by zero.
    if (frameCount_ < 1) {
        Log("no sprite: Sprite > Sprite from files... makes one");
        return;
    }
    // In C++ delta % frameCount_ can be negative, so frameCount_ is added before the last modulo.
    // With 5 frames, frame 0 and delta -1 give (0 - 1 + 5) % 5 = 4. Frame 4 and delta 1 give (4 +
    // 1 + 5) % 5 = 0.
    ShowFrame((currentFrame_ + delta % frameCount_ + frameCount_) % frameCount_);
    Log("SetData " + std::to_string(currentFrame_) + ", setcurframe");
}

void GuiCommands::ShowFrame(int frame) {
    currentFrame_ = frame;
    plugin_.SetData(currentFrame_);
    plugin_.setcurframe();
    window_.Page().Repaint();
}

void GuiCommands::TogglePlay() {
    if (frameCount_ < 1) {
        Log("no sprite: Sprite > Sprite from files... makes one");
        return;
    }
    // Starting playback also switches sprite mode on; stopping leaves the mode as it is.
    if (!playing_ && !spriteMode_) SetSpriteMode(true);
    Play(!playing_);
    // Play can refuse to start, so the log reads playing_ after the call rather than the request.
    Log(playing_ ? "playing: setcurframe and a repaint at each frame's delay" : "stopped");
}

// The plug-in has no clock: the host steps the frame from its own timer, each frame after
// its own delay.
void GuiCommands::Play(bool on) {
    // A start request becomes a stop unless there is a frame and a delay to time it.
    playing_ = on && frameCount_ > 0 && !delaysMs_.empty();
    CheckMenuItem(GetMenu(window_.Frame()), IDM_PLAY, playing_ ? MF_CHECKED : MF_UNCHECKED);
    if (!playing_) {
        KillTimer(window_.Frame(), kPlayTimer);
        return;
    }
    // The modulo keeps the index inside delaysMs_. Each call sets only the next interval: with
    // delays of 100 and 40 ms, the frames stay 100, then 40, then 100 ms again.
    SetTimer(window_.Frame(), kPlayTimer,
             delaysMs_[static_cast<std::size_t>(currentFrame_) % delaysMs_.size()], nullptr);
}

void GuiCommands::Tick(UINT_PTR timer) {
    // A timer message that arrives after Play(false) finds playing_ false and is dropped.
    if (timer != kPlayTimer || !playing_) return;
    // frameCount_ is above zero here, since Play sets playing_ only then.
    ShowFrame((currentFrame_ + 1) % frameCount_);
    Play(true);  // the next frame's own delay
}

void GuiCommands::Settings() {
    plugin_.Interface();
    // The plug-in holds the dialog's settings at once; the repaint's Draw brings a script
    // with them.
    Log("Interface");
    window_.Page().Repaint();
}

void GuiCommands::About() {
    // The plug-in's info texts are joined with blank lines between them, with the DLL's path last.
    const std::string text = std::string(plugin_.GetShortInfo()) + "\r\n\r\n" + plugin_.GetInfo() + "\r\n" +
                             plugin_.Copyright() + "\r\n\r\nLoaded from " + plugin_.Path();
    MessageBoxA(window_.Frame(), text.c_str(), "About the plug-in", MB_OK | MB_ICONINFORMATION);
}

}  // namespace tevhost

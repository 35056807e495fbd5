// The program entry: load the settings, pick the mode from the command line, run it, return 0.
#include <windows.h>
#include <delayimp.h>

#include <string>

#include "command_line.h"
#include "module.h"
#include "../preview/preview_window.h"
#include "../run/companion.h"
#include "../settings/settings_dialog.h"
#include "../settings/settings_store.h"

HINSTANCE moduleInstance = nullptr;

namespace {

HWND windowFromNumber(uint32_t number) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
}

// The settings dialog's owner: the window the number names, or none when it names no window
// (0, a window that has closed, or one that never was). The platform refuses to make a dialog
// whose owner is no window, and the person who asked for the settings would get nothing.
HWND ownerFromNumber(uint32_t number) {
    const HWND window = windowFromNumber(number);
    return IsWindow(window) ? window : nullptr;
}

// The user interface, graphics, shell and picture DLLs are loaded at their first call. One
// that cannot be loaded, or a function missing from it, would otherwise raise the loader's
// exception and end the process with a crash report; the module ends quietly with 0 instead.
FARPROC WINAPI endOnDelayLoadFailure(unsigned, PDelayLoadInfo) {
    ExitProcess(0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    __pfnDliFailureHook2 = endOnDelayLoadFailure;
    loadStartupSettings();
    moduleInstance = instance;

    // The tail is cut here from the process command line rather than taken from the C
    // runtime, so that its form does not depend on which runtime the module is linked with.
    const std::string tail = commandLineTail(GetCommandLineA(), isAnsiLeadByte);
    const SaverMode mode = selectSaverMode(tail);
    switch (mode.kind) {
        case SaverModeKind::Configure:
            DialogBoxParamA(instance, MAKEINTRESOURCEA(kSettingsDialogId),
                            ownerFromNumber(mode.windowHandle), settingsDialogProc, 0);
            break;
        case SaverModeKind::Run:
            runCompanion();
            break;
        case SaverModeKind::Preview:
            runPreview(windowFromNumber(mode.windowHandle));
            break;
        case SaverModeKind::ChangePassword:
        case SaverModeKind::None:
            break;
    }
    return 0;
}

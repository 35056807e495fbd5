#include "settings_dialog.h"

// Message and style numbers of the trackbar only; the sliders come from the version 6
// common controls that the manifest brings in, so nothing of that library is linked.
#include <commctrl.h>

#include "settings_store.h"

namespace {

constexpr int kSliderMinimum = 0;
constexpr int kSliderMaximum = 100;

void setSliderRange(HWND dialog, int sliderId) {
    SendDlgItemMessageA(dialog, sliderId, TBM_SETRANGE, FALSE, MAKELPARAM(kSliderMinimum, kSliderMaximum));
}

void setSliderPosition(HWND dialog, int sliderId, int32_t position) {
    SendDlgItemMessageA(dialog, sliderId, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
}

int32_t sliderPosition(HWND dialog, int sliderId) {
    return static_cast<int32_t>(SendDlgItemMessageA(dialog, sliderId, TBM_GETPOS, 0, 0));
}

// Every notification that can come with a new position reads the controls: arrow keys, Page
// Up and Down, Home, End, a click in the channel, the thumb dragged or released. The end of an
// action (TB_ENDTRACK) moves nothing and reads nothing: a key that cannot move the thumb
// (Right at 100) sends only that, and a stored volume outside the range stays as it is.
bool scrollCodeReadsControls(WORD code) {
    switch (code) {
        case TB_LINEUP:
        case TB_LINEDOWN:
        case TB_PAGEUP:
        case TB_PAGEDOWN:
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK:
        case TB_TOP:
        case TB_BOTTOM:
            return true;
        default:
            return false;
    }
}

// Only the control ID counts; the notification code in the high word is not looked at.
INT_PTR onCommand(HWND dialog, WORD controlId) {
    switch (controlId) {
        case IDOK:
            // OK stores what the dialog last read, not the controls as they stand now.
            saveSettings(currentSettings);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        case kShowCurrentTimeCheckBoxId:
            readSettingsFromDialog(currentSettings, dialog);
            return FALSE;
        case kRestoreDefaultsButtonId:
            currentSettings = kDefaultSettings;
            applySettingsToDialog(kDefaultSettings, dialog);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void applySettingsToDialog(const SaverSettings& settings, HWND dialog) {
    setSliderPosition(dialog, kMusicVolumeSliderId, settings.musicVolume);
    setSliderPosition(dialog, kSoundVolumeSliderId, settings.soundVolume);
    CheckDlgButton(dialog, kShowCurrentTimeCheckBoxId,
                   settings.showCurrentTime ? BST_CHECKED : BST_UNCHECKED);
}

void readSettingsFromDialog(SaverSettings& settings, HWND dialog) {
    settings.musicVolume = sliderPosition(dialog, kMusicVolumeSliderId);
    settings.soundVolume = sliderPosition(dialog, kSoundVolumeSliderId);
    settings.showCurrentTime = IsDlgButtonChecked(dialog, kShowCurrentTimeCheckBoxId) == BST_CHECKED;
}

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            setSliderRange(dialog, kMusicVolumeSliderId);
            setSliderRange(dialog, kSoundVolumeSliderId);
            applySettingsToDialog(currentSettings, dialog);
            return TRUE;  // the dialog manager focuses the first tab stop, the music slider
        case WM_COMMAND:
            return onCommand(dialog, LOWORD(wParam));
        case WM_HSCROLL:
            // Either slider: both are read whichever one moved.
            if (scrollCodeReadsControls(LOWORD(wParam))) readSettingsFromDialog(currentSettings, dialog);
            return FALSE;
        case WM_CLOSE:
            // The close box and Alt+F4 end the dialog like OK's result, but store nothing.
            EndDialog(dialog, 1);
            return TRUE;
        default:
            return FALSE;
    }
}

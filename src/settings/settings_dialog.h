// The configure mode's settings dialog: two volume sliders and the "Show current time" box,
// editing currentSettings in place; only OK stores it.
#pragma once

// The resource script includes this header for its numbers, and can read only #define
// lines: each number is written once here and the named constants below take it over.
#define SAVER_SETTINGS_DIALOG 102
#define SAVER_SHOW_CURRENT_TIME_CHECK_BOX 1001
#define SAVER_MUSIC_VOLUME_SLIDER 1005
#define SAVER_SOUND_VOLUME_SLIDER 1006
#define SAVER_RESTORE_DEFAULTS_BUTTON 1008

#ifndef RC_INVOKED

#include <windows.h>

#include "settings.h"

constexpr int kSettingsDialogId = SAVER_SETTINGS_DIALOG;
constexpr int kShowCurrentTimeCheckBoxId = SAVER_SHOW_CURRENT_TIME_CHECK_BOX;
constexpr int kMusicVolumeSliderId = SAVER_MUSIC_VOLUME_SLIDER;
constexpr int kSoundVolumeSliderId = SAVER_SOUND_VOLUME_SLIDER;
constexpr int kRestoreDefaultsButtonId = SAVER_RESTORE_DEFAULTS_BUTTON;

// Positions both sliders (clamped into 0..100 by the sliders) and checks or clears the box.
// The sliders send no notification for it.
void applySettingsToDialog(const SaverSettings& settings, HWND dialog);

// Takes all three fields from the controls.
void readSettingsFromDialog(SaverSettings& settings, HWND dialog);

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif

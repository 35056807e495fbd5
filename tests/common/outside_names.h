// The names that other programs know the module by: the Display control panel, the product's
// other programs, the settings stored by earlier versions. Each is written out here once, by
// hand, and the tests, the stand-ins and the benchmarks take it from here and never from the
// module's own constants, so that a changed letter in the module fails a test.
// No platform headers: the native tests use it too.
#pragma once

namespace outside {

// Under HKEY_CURRENT_USER: the maker's key and the product's key inside it.
constexpr char kMakerKey[] = "Software\\Corvane Entertainment";
constexpr char kProductKey[] = "Software\\Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver";
// The product key's values: the three settings (REG_DWORD), and the install folder, which
// the product's installer writes.
constexpr char kMusicVolumeValue[] = "MusicVolume";
constexpr char kSoundVolumeValue[] = "SoundVolume";
constexpr char kShowCurrentTimeValue[] = "ShowCurrentTime";
constexpr char kInstallPathValue[] = "InstallPath";

// The class of the preview's window, which the Display control panel looks for.
constexpr char kPreviewWindowClass[] = "DidiSaverWindowClass";

// Under the common application data folder: the maker's folder and the product's folder
// inside it, which holds the file that names the tank picture, and the marker of its line.
constexpr char kMakerDataFolder[] = "Corvane Entertainment";
constexpr char kProductDataFolder[] = "Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver";
constexpr char kStorageFile[] = "Storage.xml";
constexpr char kTankPictureMarker[] = "screensaver tank file";

// The tank picture as converted for painting, in the user's temporary folder.
constexpr char kConvertedPictureFile[] = "~123.bmp";

// The companion program in the install folder, and the switch the saver run gives it.
constexpr char kCompanionFile[] = "rds.dat";
constexpr char kCompanionSwitch[] = "/screensaver";

// Resource numbers in the module file.
constexpr int kSettingsDialogResource = 102;
constexpr int kBuiltInPictureResource = 132;
constexpr int kIconGroupResource = 138;

}  // namespace outside

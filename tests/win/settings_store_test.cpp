#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "registry_fixture.h"

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { testreg::deleteMakerKey(); }
    void TearDown() override { testreg::deleteMakerKey(); }
};

bool operator==(const SaverSettings& a, const SaverSettings& b) {
    return a.musicVolume == b.musicVolume && a.soundVolume == b.soundVolume &&
           a.showCurrentTime == b.showCurrentTime;
}

void storeThree(DWORD music, DWORD sound, DWORD showTime) {
    testreg::setDword("MusicVolume", music);
    testreg::setDword("SoundVolume", sound);
    testreg::setDword("ShowCurrentTime", showTime);
}

TEST_F(SettingsStore, NoKeyCreatesAnEmptyKeyAndGivesDefaultsAtStartUp) {
    currentSettings = {0, 0, true};
    loadStartupSettings();
    EXPECT_TRUE(currentSettings == kDefaultSettings);
    EXPECT_TRUE(testreg::productKeyExists());
    EXPECT_EQ(testreg::valueCount(), 0u);
}

TEST_F(SettingsStore, ThreeDwordsAreLoaded) {
    storeThree(30, 80, 0);
    SaverSettings s = {1, 2, true};
    EXPECT_TRUE(loadSettings(s));
    EXPECT_TRUE(s == (SaverSettings{30, 80, false}));
}

TEST_F(SettingsStore, OutOfRangeVolumesRoundTripUnchanged) {
    storeThree(250, static_cast<DWORD>(-5), 1);
    SaverSettings s = {};
    ASSERT_TRUE(loadSettings(s));
    EXPECT_EQ(s.musicVolume, 250);
    EXPECT_EQ(s.soundVolume, -5);
    testreg::deleteMakerKey();
    saveSettings(s);
    const auto sound = testreg::readValue("SoundVolume");
    ASSERT_EQ(sound.data.size(), 4u);
    EXPECT_EQ(sound.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(sound.data.data()), -5);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(testreg::readValue("MusicVolume").data.data()), 250);
}

TEST_F(SettingsStore, AnyOneValueMissingMeansAllDefaultsAtStartUp) {
    for (const char* missing : {"MusicVolume", "SoundVolume", "ShowCurrentTime"}) {
        testreg::deleteMakerKey();
        storeThree(30, 80, 0);
        HKEY key;
        RegOpenKeyExA(HKEY_CURRENT_USER, productRegistryKey, 0, KEY_WRITE, &key);
        RegDeleteValueA(key, missing);
        RegCloseKey(key);
        SaverSettings partial = {0, 0, true};
        EXPECT_FALSE(loadSettings(partial)) << missing;
        currentSettings = {1, 1, false};
        loadStartupSettings();
        EXPECT_TRUE(currentSettings == kDefaultSettings) << missing;
    }
}

TEST_F(SettingsStore, AnyNonZeroShowCurrentTimeReadsTrueAndSavesAsOne) {
    storeThree(10, 20, 7);
    SaverSettings s = {};
    ASSERT_TRUE(loadSettings(s));
    EXPECT_TRUE(s.showCurrentTime);
    saveSettings(s);
    const auto show = testreg::readValue("ShowCurrentTime");
    ASSERT_EQ(show.data.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(show.data.data()), 1u);
}

TEST_F(SettingsStore, SaveWritesThreeDwordsAndNothingElse) {
    saveSettings({30, 80, false});
    EXPECT_EQ(testreg::valueCount(), 3u);
    const struct { const char* name; DWORD value; } expected[] = {
        {"MusicVolume", 30}, {"SoundVolume", 80}, {"ShowCurrentTime", 0}};
    for (const auto& e : expected) {
        const auto v = testreg::readValue(e.name);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_DWORD)) << e.name;
        ASSERT_EQ(v.data.size(), 4u) << e.name;
        EXPECT_EQ(*reinterpret_cast<const DWORD*>(v.data.data()), e.value) << e.name;
    }
}

TEST_F(SettingsStore, ValuesOfOtherTypesUpToFourBytesReplaceLowBytesOnly) {
    const BYTE one = 0x07;
    testreg::setValue("MusicVolume", REG_BINARY, &one, 1);
    testreg::setDword("SoundVolume", 80);
    testreg::setValue("ShowCurrentTime", REG_BINARY, nullptr, 0);
    SaverSettings s = {0x11223344, 0, false};
    ASSERT_TRUE(loadSettings(s));
    EXPECT_EQ(s.musicVolume, 0x11223307);
    EXPECT_TRUE(s.showCurrentTime) << "a zero-length value keeps the 1 the read started from";
}

TEST_F(SettingsStore, LongerValuesFailWithoutWritingOutsideTheirFourBytes) {
    struct Guarded {
        unsigned char before[16];
        SaverSettings settings;
        unsigned char after[16];
    } g;
    std::memset(&g, 0x5A, sizeof g);
    g.settings = {11, 22, false};
    testreg::setValue("MusicVolume", REG_SZ, "abcd", 5);
    testreg::setValue("SoundVolume", REG_SZ, "a much longer text", 19);
    testreg::setValue("ShowCurrentTime", REG_BINARY, "12345678", 8);
    EXPECT_FALSE(loadSettings(g.settings));
    for (unsigned char b : g.before) EXPECT_EQ(b, 0x5A);
    for (unsigned char b : g.after) EXPECT_EQ(b, 0x5A);
    EXPECT_FALSE(g.settings.showCurrentTime);
}

TEST_F(SettingsStore, UncreatableKeyGivesDefaultsAndWritesNothing) {
    testreg::makeProductKeyUncreatable();
    SaverSettings s = {1, 2, false};
    EXPECT_FALSE(loadSettings(s));
    EXPECT_TRUE(s == (SaverSettings{1, 2, false})) << "a failed open leaves the record untouched";
    saveSettings({30, 80, false});
    EXPECT_FALSE(testreg::productKeyExists());
    currentSettings = {0, 0, false};
    loadStartupSettings();
    EXPECT_TRUE(currentSettings == kDefaultSettings);
}

}  // namespace

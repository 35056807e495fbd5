/*
 * Checks how the three settings values are loaded from and saved to the registry. A test first
 * puts raw values under the product key through the testreg helpers or leaves the key absent, then
 * calls loadSettings, loadStartupSettings or saveSettings, and compares the record or the stored
 * bytes with what is expected. loadSettings fills the record passed to it and reports success,
 * while loadStartupSettings leaves its result in the global currentSettings. The tests share that
 * global and the registry, so each one sets the state it depends on itself.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "outside_names.h"
#include "registry_fixture.h"

namespace {

// The key is deleted before each test as well as after it, so values left by a run that was cut
// short cannot change a result.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { testreg::deleteMakerKey(); }
    void TearDown() override { testreg::deleteMakerKey(); }
};

bool operator==(const SaverSettings& a, const SaverSettings& b) {
    return a.musicVolume == b.musicVolume && a.soundVolume == b.soundVolume &&
           a.showCurrentTime == b.showCurrentTime;
}

// A settings record with 16 bytes of 0x5A on each side: a load that writes past the record's
// fields changes one of them.
struct Guarded {
    unsigned char before[16];
    SaverSettings settings;
    unsigned char after[16];
};

// The fill must come before the assignment, because memset covers the whole struct, including the
// settings in the middle.
Guarded guarded(const SaverSettings& settings) {
    Guarded g;
    std::memset(&g, 0x5A, sizeof g);
    g.settings = settings;
    return g;
}

// Takes raw DWORDs rather than a SaverSettings, so a test can store what a record would not hold,
// such as 7 for the flag.
void storeThree(DWORD music, DWORD sound, DWORD showTime) {
    testreg::setDword(outside::kMusicVolumeValue, music);
    testreg::setDword(outside::kSoundVolumeValue, sound);
    testreg::setDword(outside::kShowCurrentTimeValue, showTime);
}

TEST_F(SettingsStore, NoKeyCreatesAnEmptyKeyAndGivesDefaultsAtStartUp) {
    // Overwritten first, so the comparison with the defaults does not rest on what an earlier test
    // left in the global.
    currentSettings = {0, 0, true};
    loadStartupSettings();
    EXPECT_TRUE(currentSettings == kDefaultSettings);
    // A load creates the missing key but does not write the defaults into it, hence a key with no
    // values.
    EXPECT_TRUE(testreg::productKeyExists());
    EXPECT_EQ(testreg::valueCount(), 0u);
}

TEST_F(SettingsStore, ThreeDwordsAreLoaded) {
    storeThree(30, 80, 0);
    // All three fields differ from the stored 30, 80 and 0, so a field the load skipped would
    // show.
    SaverSettings s = {1, 2, true};
    EXPECT_TRUE(loadSettings(s));
    EXPECT_TRUE(s == (SaverSettings{30, 80, false}));
}

TEST_F(SettingsStore, OutOfRangeVolumesRoundTripUnchanged) {
    // The cast stores -5 as 0xFFFFFFFB, which must come back as the signed -5. Neither volume is
    // clamped on the way in or out.
    storeThree(250, static_cast<DWORD>(-5), 1);
    SaverSettings s = {};
    ASSERT_TRUE(loadSettings(s));
    EXPECT_EQ(s.musicVolume, 250);
    EXPECT_EQ(s.soundVolume, -5);
    // Without this the values read below could be the ones storeThree put there instead of those
    // saveSettings wrote.
    testreg::deleteMakerKey();
    saveSettings(s);
    const auto sound = testreg::readValue(outside::kSoundVolumeValue);
    ASSERT_EQ(sound.data.size(), 4u);
    EXPECT_EQ(sound.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(sound.data.data()), -5);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(testreg::readValue(outside::kMusicVolumeValue).data.data()), 250);
}

TEST_F(SettingsStore, AnyOneValueMissingMeansAllDefaultsAtStartUp) {
    for (const char* missing : {outside::kMusicVolumeValue, outside::kSoundVolumeValue, outside::kShowCurrentTimeValue}) {
        testreg::deleteMakerKey();
        storeThree(30, 80, 0);
        HKEY key;
        RegOpenKeyExA(HKEY_CURRENT_USER, outside::kProductKey, 0, KEY_WRITE, &key);
        RegDeleteValueA(key, missing);
        RegCloseKey(key);
        SaverSettings partial = {0, 0, true};
        // One missing value fails the whole load although the other two are readable. The startup
        // load must then give the defaults for all three, not a mix with the stored 30 or 80.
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
    const auto show = testreg::readValue(outside::kShowCurrentTimeValue);
    ASSERT_EQ(show.data.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(show.data.data()), 1u);
}

TEST_F(SettingsStore, SaveWritesThreeDwordsAndNothingElse) {
    saveSettings({30, 80, false});
    EXPECT_EQ(testreg::valueCount(), 3u);
    const struct { const char* name; DWORD value; } expected[] = {
        {outside::kMusicVolumeValue, 30}, {outside::kSoundVolumeValue, 80}, {outside::kShowCurrentTimeValue, 0}};
    for (const auto& e : expected) {
        const auto v = testreg::readValue(e.name);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_DWORD)) << e.name;
        ASSERT_EQ(v.data.size(), 4u) << e.name;
        EXPECT_EQ(*reinterpret_cast<const DWORD*>(v.data.data()), e.value) << e.name;
    }
}

TEST_F(SettingsStore, ValuesOfOtherTypesUpToFourBytesReplaceLowBytesOnly) {
    const BYTE one = 0x07;
    testreg::setValue(outside::kMusicVolumeValue, REG_BINARY, &one, 1);
    testreg::setDword(outside::kSoundVolumeValue, 80);
    testreg::setValue(outside::kShowCurrentTimeValue, REG_BINARY, nullptr, 0);
    // The four bytes of 0x11223344 lie in memory as 44 33 22 11, so the single stored byte 07
    // replaces the 44 and gives 0x11223307. The flag starts false, so a true result can come only
    // from the read.
    SaverSettings s = {0x11223344, 0, false};
    ASSERT_TRUE(loadSettings(s));
    EXPECT_EQ(s.musicVolume, 0x11223307);
    EXPECT_TRUE(s.showCurrentTime) << "a zero-length value keeps the 1 the read started from";
}

TEST_F(SettingsStore, LongerValuesFailWithoutWritingOutsideTheirFourBytes) {
    Guarded g = guarded({11, 22, false});
    // The size counts the terminating zero, so "abcd" takes 5 bytes, just one more than fits.
    testreg::setValue(outside::kMusicVolumeValue, REG_SZ, "abcd", 5);
    testreg::setValue(outside::kSoundVolumeValue, REG_SZ, "a much longer text", 19);
    testreg::setValue(outside::kShowCurrentTimeValue, REG_BINARY, "12345678", 8);
    EXPECT_FALSE(loadSettings(g.settings));
    for (unsigned char b : g.before) EXPECT_EQ(b, 0x5A);
    for (unsigned char b : g.after) EXPECT_EQ(b, 0x5A);
    EXPECT_FALSE(g.settings.showCurrentTime);
}

TEST_F(SettingsStore, UncreatableKeyGivesDefaultsAndWritesNothing) {
    // This failure differs from a value that is too long: there the load also returns false, but
    // the other values have already been put in the record.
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

// Every registry type, with every size from 0 to 300 bytes, in place of each of the three
// values: the read goes into a 4-byte destination whatever the type, so up to 4 bytes are
// taken over its low-order end and a longer value fails the load; no byte outside the
// destination's 4 changes either way, and the other two values are still read.
TEST_F(SettingsStore, EveryTypeAndSizeOfEachValue) {
    const DWORD types[] = {REG_NONE,      REG_SZ,        REG_EXPAND_SZ,     REG_BINARY,
                           REG_DWORD,     REG_DWORD_BIG_ENDIAN, REG_LINK,   REG_MULTI_SZ,
                           REG_RESOURCE_LIST, REG_FULL_RESOURCE_DESCRIPTOR, REG_RESOURCE_REQUIREMENTS_LIST, REG_QWORD};
    const char* const names[] = {outside::kMusicVolumeValue, outside::kSoundVolumeValue, outside::kShowCurrentTimeValue};
    // Letters, so that text types pass through the platform's code-page conversion unchanged.
    // One more than is ever stored: the platform counts a zero right after a text as part of it.
    std::string bytes(301, '\0');
    // Neighbouring bytes differ, so a byte copied to the wrong place changes the result.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
    const int32_t earlierMusic = 0x11223344, earlierSound = 0x55667788;
    std::string mismatches;
    int shown = 0;
    // Some ten thousand combinations run, so mismatches are collected instead of asserted one by
    // one. The text keeps the first 20, while shown goes on counting them all.
    const auto mismatch = [&](const std::string& what) {
        if (++shown <= 20) mismatches += what + "\n";
    };
    for (const char* name : names) {
        storeThree(30, 80, 0);
        for (const DWORD type : types) {
            for (DWORD size = 0; size <= 300; ++size) {
                testreg::setValue(name, type, bytes.data(), size);
                const std::string what = std::string(name) + " type " + std::to_string(type) + " size " + std::to_string(size);
                // Read back first, so that a value the platform stored differently is reported as
                // such and not blamed on the load.
                const testreg::StoredValue stored = testreg::readValue(name);
                if (!stored.present || stored.type != type || stored.data.size() != size) {
                    mismatch(what + ": not stored as asked");
                    continue;
                }
                Guarded g = guarded({earlierMusic, earlierSound, false});
                const bool loaded = loadSettings(g.settings);
                if (loaded != (size <= 4)) mismatch(what + ": load gave " + (loaded ? "true" : "false"));
                for (unsigned char b : g.before)
                    if (b != 0x5A) mismatch(what + ": a byte before the record changed");
                for (unsigned char b : g.after)
                    if (b != 0x5A) mismatch(what + ": a byte after the record changed");
                // What the taken value's 4 bytes must hold: its bytes over what was there.
                // A text type shorter than 4 bytes whose last byte is not zero also gets the
                // platform's terminating zero after it, inside the 4 bytes.
                const auto taken = [&](uint32_t earlier) {
                    // For example, two bytes of REG_BINARY over 0x11223344 turn 44 33 22 11 into
                    // 41 42 22 11, or 0x11224241. As REG_SZ the third byte becomes zero too,
                    // giving 0x11004241.
                    unsigned char four[4];
                    std::memcpy(four, &earlier, 4);
                    // Needs a size of at most 4; longer values leave the round before taken is
                    // called.
                    std::memcpy(four, bytes.data(), size);
                    const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
                    if (text && size > 0 && size < 4) four[size] = 0;
                    uint32_t value;
                    std::memcpy(&value, four, 4);
                    return value;
                };
                const bool music = std::string(name) == outside::kMusicVolumeValue;
                const bool sound = std::string(name) == outside::kSoundVolumeValue;
                const bool show = std::string(name) == outside::kShowCurrentTimeValue;
                // Checked for every size, since a value that is too long must not stop the other
                // two from being read.
                if (!music && g.settings.musicVolume != 30) mismatch(what + ": MusicVolume not read");
                if (!sound && g.settings.soundVolume != 80) mismatch(what + ": SoundVolume not read");
                // The flag must be false whichever value was too long: either its stored 0 was
                // read, or its own read failed and left the record's false.
                if (size > 4) {
                    if (g.settings.showCurrentTime) mismatch(what + ": ShowCurrentTime changed");
                    continue;
                }
                if (music && static_cast<uint32_t>(g.settings.musicVolume) != taken(earlierMusic))
                    mismatch(what + ": MusicVolume is " + std::to_string(g.settings.musicVolume));
                if (sound && static_cast<uint32_t>(g.settings.soundVolume) != taken(earlierSound))
                    mismatch(what + ": SoundVolume is " + std::to_string(g.settings.soundVolume));
                // The flag's read starts from 1, not from the record's false, so size 0 must give
                // true.
                if (show && g.settings.showCurrentTime != (taken(1) != 0)) mismatch(what + ": ShowCurrentTime wrong");
                if (!show && g.settings.showCurrentTime) mismatch(what + ": ShowCurrentTime not read");
            }
        }
        testreg::deleteMakerKey();
    }
    EXPECT_EQ(mismatches, "") << shown << " mismatches in all";
}

}  // namespace

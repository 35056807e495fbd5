// The install folder as the saver run resolves it from the real registry, for "InstallPath"
// values of every type and of every size from 0 to 300 bytes.
#include "run/companion.h"

#include <gtest/gtest.h>

#include <string>

#include "program_folder.h"
#include "outside_names.h"
#include "registry_fixture.h"

namespace {

class InstallFolderRegistry : public ::testing::Test {
protected:
    void SetUp() override { testreg::deleteMakerKey(); }
    void TearDown() override { testreg::deleteMakerKey(); }
};

// Three forms of each size: a text without any zero that ends in a backslash, a text ended
// by a zero, and a zero first. Up to 260 bytes the text before the first zero is the folder,
// less one trailing backslash; an empty text, or a value longer than the 260-byte buffer,
// falls back to the program's folder.
TEST_F(InstallFolderRegistry, EveryTypeAndSize) {
    const DWORD types[] = {REG_NONE,      REG_SZ,        REG_EXPAND_SZ,     REG_BINARY,
                           REG_DWORD,     REG_DWORD_BIG_ENDIAN, REG_LINK,   REG_MULTI_SZ,
                           REG_RESOURCE_LIST, REG_FULL_RESOURCE_DESCRIPTOR, REG_RESOURCE_REQUIREMENTS_LIST, REG_QWORD};
    const std::string fallback = testfiles::programFolder();  // the fall-back: this program's own folder
    std::string missing;
    ASSERT_TRUE(resolveInstallFolder(missing));
    ASSERT_EQ(missing, fallback) << "without the value";
    std::string letters(300, '\0');
    for (size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('a' + i % 26);
    std::string mismatches;
    int shown = 0;
    for (const DWORD type : types) {
        for (size_t size = 0; size <= 300; ++size) {
            const struct {
                const char* form;
                std::string bytes;
                std::string folder;
            } forms[] = {
                {"backslash, no zero", size ? letters.substr(0, size - 1) + "\\" : "",
                 size == 0 || size > 260 ? fallback : letters.substr(0, size - 1)},
                {"zero-ended", size ? letters.substr(0, size - 1) + '\0' : "",
                 size <= 1 || size > 260 ? fallback : letters.substr(0, size - 1)},
                {"zero first", size ? '\0' + letters.substr(0, size - 1) : "", fallback},
            };
            for (const auto& f : forms) {
                // A letter after the value's bytes: the platform counts a zero right after a
                // text as part of it.
                const std::string stored = f.bytes + 'x';
                testreg::setValue(outside::kInstallPathValue, type, stored.data(), static_cast<DWORD>(f.bytes.size()));
                const testreg::StoredValue check = testreg::readValue(outside::kInstallPathValue);
                ASSERT_EQ(check.data.size(), f.bytes.size()) << "type " << type << ", " << f.form;
                std::string folder = "untouched";
                const bool found = resolveInstallFolder(folder);
                if (found && folder == f.folder) continue;
                if (++shown <= 20)
                    mismatches += "type " + std::to_string(type) + ", " + std::to_string(size) + " bytes, " + f.form +
                                  ": " + (found ? "\"" + folder + "\"" : "no folder") + "\n";
            }
        }
    }
    EXPECT_EQ(mismatches, "") << shown << " mismatches in all";
}

}  // namespace

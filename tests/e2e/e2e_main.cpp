// The end-to-end tests take the module to drive as their first argument. After every test
// no process of the module or of the companion stand-in may be left running. What a failed
// test leaves (its output and a picture of the screen) is kept in the folder that the
// environment variable SAVER_TEST_FAILURES names, or else in build/test-failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "failure_keeper.h"
#include "process_hygiene.h"
#include "saver_process.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_tests <path of the .scr> [gtest options]\n");
        return 2;
    }
    saverproc::modulePath() = argv[1];
    hygiene::checkAfterEveryTest();
    const char* failures = std::getenv("SAVER_TEST_FAILURES");
    failurekeeper::install(saverproc::windowsPath(failures && *failures ? failures : SAVER_TEST_FAILURES_DIR));
    return RUN_ALL_TESTS();
}

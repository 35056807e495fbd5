// The end-to-end tests take the module to drive as their first argument. After every test
// no process of the module or of the companion stand-in may be left running.
#include <gtest/gtest.h>

#include <cstdio>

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
    return RUN_ALL_TESTS();
}

// The end-to-end tests take the module to drive as their first argument.
#include <gtest/gtest.h>

#include <cstdio>

#include "saver_process.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_tests <path of the .scr> [gtest options]\n");
        return 2;
    }
    saverproc::modulePath() = argv[1];
    return RUN_ALL_TESTS();
}

// The end-to-end tests drive the module named by their first argument, a Windows path, or
// else the test build two folders up from this program. After every test no process of the
// module or of the companion stand-in may be left running. A failed test keeps a picture of
// the screen in the folder that the environment variable SAVER_TEST_FAILURES names, or else
// in "failures" beside this program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "failure_keeper.h"
#include "process_hygiene.h"
#include "program_folder.h"
#include "saver_process.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: e2e_tests [<module, a Windows path>] [GoogleTest options]\n");
        return 2;
    }
    const std::string module = argc == 2 ? argv[1] : testfiles::besideProgram("..\\..\\" SAVER_MODULE_FILE);
    if (GetFileAttributesA(module.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "e2e_tests: no module at %s\n", module.c_str());
        return 2;
    }
    testprocess::modulePath() = module;
    testprocess::checkAfterEveryTest();
    const char* failures = std::getenv("SAVER_TEST_FAILURES");
    testfailures::keepScreenOfFailedTests(failures && *failures ? failures : testfiles::besideProgram("failures"));
    return RUN_ALL_TESTS();
}

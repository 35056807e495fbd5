list(APPEND SAVER_PURE_SOURCES src/entry/command_line.cpp)

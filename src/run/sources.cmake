list(APPEND SAVER_WIN_SOURCES src/run/companion.cpp)

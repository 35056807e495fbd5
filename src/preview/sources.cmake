list(APPEND SAVER_WIN_SOURCES src/preview/preview_window.cpp)

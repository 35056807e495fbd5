list(APPEND SAVER_PURE_SOURCES src/run/install_folder.cpp)
list(APPEND SAVER_WIN_SOURCES src/run/companion.cpp)

list(APPEND SAVER_PURE_SOURCES src/preview/tank_picture.cpp)
list(APPEND SAVER_WIN_SOURCES src/preview/shared_data_folder.cpp src/preview/picture_loader.cpp
     src/preview/preview_window.cpp)
# SHCreateStreamOnFileA; the other system libraries the preview calls are linked by default.
list(APPEND SAVER_WIN_LIBRARIES shlwapi)

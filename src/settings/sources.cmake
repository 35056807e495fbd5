list(APPEND SAVER_PURE_SOURCES src/settings/settings.cpp)
list(APPEND SAVER_WIN_SOURCES src/settings/settings_store.cpp src/settings/settings_dialog.cpp)

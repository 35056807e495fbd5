# Configures and builds the three builds. Sourced by test.sh and demo.sh.
build_all() {
  local preset
  for preset in native win64 win32; do
    printf '[build] %s\n' "$preset"
    cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 \
      || { cat "build/$preset.configure.log"; return 1; }
  done
  cmake --build --preset native -j2 >build/native.build.log 2>&1 || { tail -40 build/native.build.log; return 1; }
  cmake --build --preset win64 -j2 >build/win64.build.log 2>&1 || { tail -40 build/win64.build.log; return 1; }
  # The 32-bit build makes the product only: its tests run from the 64-bit build.
  cmake --build --preset win32 -j2 --target saver >build/win32.build.log 2>&1 \
    || { tail -40 build/win32.build.log; return 1; }
  printf '[build] the product: %s\n' "$(ls build/win32/*.scr)"
}

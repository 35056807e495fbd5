# Configures and builds. Sourced by test.sh and demo.sh:
#   build_all    the three builds in full (the tests need them all)
#   build_demo   the 32-bit product and the 64-bit demo programs only
# Each build says what it makes and how far along it is; the compiler's output goes to
# build/<preset>.build.log and its end is shown when a build fails.

# cmake --build with the make tool's own percentages turned into a line every quarter.
_build_preset() {  # preset, what it makes, extra cmake --build arguments...
  local preset=$1 what=$2; shift 2
  local started=$SECONDS
  printf '[build] %s: %s\n' "$preset" "$what"
  cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 \
    || { cat "build/$preset.configure.log"; return 1; }
  cmake --build --preset "$preset" -j2 "$@" 2>&1 | tee "build/$preset.build.log" \
    | awk -v name="$preset" '
        match($0, /^\[ *[0-9]+%\]/) {
          p = substr($0, 2, RLENGTH - 3) + 0
          while (p >= next_mark + 25 && next_mark < 75) {
            next_mark += 25; printf "[build]   %s %d%%\n", name, next_mark; fflush()
          }
        }'
  local rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    tail -40 "build/$preset.build.log"
    printf '[build] %s FAILED (whole log: build/%s.build.log)\n' "$preset" "$preset"
    return 1
  fi
  printf '[build]   %s done in %d s\n' "$preset" $((SECONDS - started))
}

build_all() {
  _build_preset native "the pure logic and its unit tests, with ASan and UBSan" || return 1
  _build_preset win64 "the 64-bit module, its Windows-side and end-to-end tests, the tools" || return 1
  # The 32-bit build makes the product only: its tests run from the 64-bit build.
  _build_preset win32 "the product, the 32-bit .scr" --target saver || return 1
  printf '[build] the product: %s\n' "$(ls build/win32/*.scr)"
}

build_demo() {
  _build_preset win64 "the demo's Display control panel stand-in and the companion stand-in" \
    --target display_panel companion || return 1
  _build_preset win32 "the product, the 32-bit .scr" --target saver || return 1
  printf '[build] the product: %s\n' "$(ls build/win32/*.scr)"
}

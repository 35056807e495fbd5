#!/usr/bin/env bash
# Checks that every test and fuzz target the docs (README.md, docs/*.md) cite is one a build
# compiles and registers. What counts is what the compiler sees: the builds that compile tests
# (the native, win64 and fuzz presets) are configured, not built, for their compile commands,
# and each source under tests/ that one of them compiles is preprocessed with its own command.
# The tests are then read from the registrations in the expanded code, so a test in a comment,
# in a branch of #if that is not taken, or in a file no build compiles is missing; a TEST_P
# counts only where its program instantiates it, and a disabled test (DISABLED_ in its name or
# its suite's) never counts, as GoogleTest runs it only on request.
#
# A test citation is a backticked GoogleTest name, `Suite.Test`, as the docs write them: a `*`
# may stand for any part of a name (`Suite.*`, `Suite.Start*`), a `Prefix/` before it names an
# instantiation of a TEST_P suite, and a `/N` after it one of its parameters (not checked).
# It is looked for in the last test file (`tests/...`) named before it on the same line, or in
# every test file when the line names none before it.
#
# A suite citation is a backticked CamelCase word (a trailing `*` allowed) where the docs write
# it as a suite: followed by " test", " tests", " suite" or " suites" (the `Smoke` tests), or in
# a list of suites ended, on the same line, by the file that holds them (`A`, `B`: `a_test.cpp`),
# where a test of that name's file must register it. Elsewhere a backticked word (a function, a
# registry value) is no citation. Some registered test must be in the suite, looked for as a
# test citation is.
#
# A test filter is the value of a --gtest_filter= anywhere in the docs, commands included: each
# pattern of its positive part (before a "-") must match a registered test, as GoogleTest
# matches it ("*" any text, "?" one character).
#
# A fuzz target citation is a backticked `fuzz_<name>`: the fuzz build must compile
# tests/fuzz/fuzz_<name>.cpp, and it must define LLVMFuzzerTestOneInput.
# Exit code 1 when a citation is missing, naming its doc line, or when a compiler is missing.
set -uo pipefail
cd "$(dirname "$0")/.."

# Each build that compiles tests, its C++ compiler (CMakePresets.json, cmake/) and the need of
# tools/setup-host.sh that installs it. Configuring writes build/<preset>/compile_commands.json.
mkdir -p build
presets=()
while read -r preset compiler need; do
  if ! command -v "$compiler" >/dev/null; then
    echo "check-doc-citations: $compiler, the $preset build's compiler, is missing (tools/setup-host.sh $need installs it)" >&2
    exit 1
  fi
  cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 ||
    { echo "check-doc-citations: configuring $preset failed, see build/$preset.configure.log" >&2; exit 1; }
  presets+=("$preset")
done <<'EOF'
native g++ native
win64 x86_64-w64-mingw32-g++-posix windows
fuzz clang++ fuzz
EOF

# The lists the citations are checked against, a line each: "file F" for each test source a
# build compiles, "F Suite.Test" for each test that F registers, and "fuzz fuzz_<name>" for each
# fuzz target. The registrations are what GoogleTest 1.12's macros expand to:
# MakeAndRegisterTestInfo("Suite", "Test", ...) for TEST and TEST_F, AddTestPattern for TEST_P,
# AddTestSuiteInstantiation for INSTANTIATE_TEST_SUITE_P; each names the file it is in.
lists=$(python3 - "$(pwd -P)" "${presets[@]}" <<'EOF'
import collections, concurrent.futures, json, os, re, shlex, subprocess, sys

clone = sys.argv[1]
def relative(path):  # as the clone names it: the builds map the clone's folder to "."
    return path[2:] if path.startswith("./") else os.path.relpath(path, clone)

tests = re.compile(r'MakeAndRegisterTestInfo\(\s*"(\w+)",\s*"(\w+)",[^;]*?CodeLocation\(\s*"([^"]*)"')
holder = r'GetTestSuitePatternHolder<[^;]*?>\(\s*"(\w+)",[^;]*?->\s*'
patterns = re.compile(holder + r'AddTestPattern\(\s*"\w+",\s*"(\w+)",[^;]*?CodeLocation\(\s*"([^"]*)"')
instantiations = re.compile(holder + r'AddTestSuiteInstantiation\(\s*"(\w*)"')
fuzzer = re.compile(r'\bLLVMFuzzerTestOneInput\s*\([^)]*\)\s*\{')

# One source as its build compiles it, preprocessed only (the same command, with no object
# file): its program (the build and target), and what the expanded code registers.
def read(build, entry):
    file = relative(entry["file"])
    args = shlex.split(entry["command"])
    at = args.index("-o")
    program = build + " " + args[at + 1].split(".dir/")[0]
    del args[at:at + 2]
    args.remove("-c")
    run = subprocess.run(args + ["-E", "-P", "-w"], cwd=entry["directory"], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"check-doc-citations: {file} does not preprocess:\n{run.stderr}")
    code = run.stdout
    fuzz = file.startswith("tests/fuzz/fuzz_") and bool(fuzzer.search(code))
    return (file, program, tests.findall(code), patterns.findall(code), instantiations.findall(code), fuzz)

sources = [(build, entry) for build in sys.argv[2:]
           for entry in json.load(open(f"build/{build}/compile_commands.json"))
           if relative(entry["file"]).startswith("tests/")]
with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
    results = list(pool.map(lambda source: read(*source), sources))

lines = set()
def test(file, full_name):  # a disabled test runs only on request, so it is left out
    if not re.search(r"(^|[/.])DISABLED_", full_name):
        lines.add(f"{relative(file)} {full_name}")
patterns_of = collections.defaultdict(set)        # program -> (suite, test, file)
instantiations_of = collections.defaultdict(set)  # program -> (suite, prefix)
for file, program, registered, suite_patterns, instantiated, fuzz in results:
    lines.add(f"file {file}")
    for suite, test_name, where in registered:
        test(where, f"{suite}.{test_name}")
    patterns_of[program].update(suite_patterns)
    instantiations_of[program].update(instantiated)
    if fuzz:
        lines.add("fuzz " + os.path.basename(file).rsplit(".", 1)[0])
for program, suite_patterns in patterns_of.items():
    for suite, test_name, where in suite_patterns:
        for instantiated, prefix in instantiations_of[program]:
            if instantiated == suite:
                test(where, f"{prefix}/{suite}.{test_name}" if prefix else f"{suite}.{test_name}")
print("\n".join(sorted(lines)))
EOF
) || exit 1

printf '%s\n' "$lists" | awk '
  # The lists first: the test files, the tests in each file, all of them, and the fuzz targets.
  FNR == NR && $1 == "file" { files[$2] = 1; next }
  FNR == NR && $1 == "fuzz" { fuzz[$2] = 1; next }
  FNR == NR {
    names[$1] = names[$1] " " $2; all = all " " $2; files[$1] = 1
    base = $1; sub(/.*\//, "", base); named[base] = named[base] " " $2
    next
  }

  # A citation as an anchored pattern: "*" is any run of name characters, a "/N" parameter
  # after the test name is dropped.
  function pattern(citation) {
    sub(/\/[^.]*$/, "", citation)
    gsub(/\./, "[.]", citation)
    gsub(/\*/, "[A-Za-z0-9_/]*", citation)
    return " " citation "( |$)"
  }

  # A test suite as a pattern over the same names: the suite part of a name, after any prefix.
  function suitePattern(citation) {
    gsub(/\*/, "[A-Za-z0-9_]*", citation)
    return "[ /]" citation "[.]"
  }

  # A GoogleTest filter pattern, matched against whole names (with any parameter after them).
  function filterPattern(glob) {
    gsub(/[.]/, "[.]", glob)
    gsub(/\*/, "[^ ]*", glob)
    gsub(/\?/, "[^ ]", glob)
    return " " glob "(/[^ ]*)?( |$)"
  }

  function suiteMissing(suite, where, tests) {
    if (tests !~ suitePattern(suite)) {
      printf "%s:%d: `%s`: no such test suite %s\n", FILENAME, FNR, suite, where
      missing++
    }
    suitesCited++
  }

  {
    file = ""
    line = $0
    # The value, in single quotes (\047), double quotes or none.
    while (match(line, "gtest_filter=(\047[^\047]*\047|\"[^\"]*\"|[^ `\047\"]+)")) {
      filter = substr(line, RSTART + 13, RLENGTH - 13)
      line = substr(line, RSTART + RLENGTH)
      gsub("^[\047\"]|[\047\"]$", "", filter)
      sub(/-.*/, "", filter)
      globs = split(filter, glob, ":")
      for (g = 1; g <= globs; g++) {
        if (glob[g] == "") continue
        filtersCited++
        if (all !~ filterPattern(glob[g])) {
          printf "%s:%d: --gtest_filter pattern %s matches no test in any build\n", FILENAME, FNR, glob[g]
          missing++
        }
      }
    }
    listed = ""
    count = split($0, part, "`")
    # Odd pieces lie outside backticks, even ones inside.
    for (i = 2; i < count; i += 2) {
      span = part[i]
      if (span ~ /^fuzz_[A-Za-z0-9_]+$/) {
        fuzzCited++
        if (!(span in fuzz)) {
          printf "%s:%d: `%s`: the fuzz build compiles no tests/fuzz/%s.cpp that defines LLVMFuzzerTestOneInput\n", FILENAME, FNR, span, span
          missing++
        }
        continue
      }
      if (match(span, /^tests\/[^ :]+\.(cpp|c|h)/)) {
        file = substr(span, 1, RLENGTH)
        span = substr(span, RLENGTH + 1)
        sub(/^: */, "", span)
      }
      if (span ~ /^[A-Z][a-z][A-Za-z0-9]*\*?$/) {
        after = part[i + 1]
        if (after ~ /^ (test|suite)s?([^A-Za-z]|$)/) {
          if (file != "" && !(file in files)) {
            printf "%s:%d: `%s`: no build compiles %s\n", FILENAME, FNR, span, file
            missing++
          } else {
            suiteMissing(span, file == "" ? "in any build" : "in " file, file == "" ? all : names[file])
          }
        } else if (after ~ /^(,|,? and) $/) {
          listed = listed " " span
          continue
        } else if (after == ": " && part[i + 2] ~ /^[A-Za-z0-9_]+\.(cpp|c|h)$/) {
          listed = listed " " span
          suites = split(listed, suite, " ")
          for (s = 1; s <= suites; s++)
            suiteMissing(suite[s], "in a file " part[i + 2], named[part[i + 2]])
        }
        listed = ""
        continue
      }
      listed = ""
      if (span !~ /^([A-Za-z0-9_]+\/)?[A-Z][A-Za-z0-9_]*\*?\.([A-Z][A-Za-z0-9_]*\*?|\*)(\/[A-Za-z0-9_*]+)?$/) continue
      cited++
      if (file != "" && !(file in files)) {
        printf "%s:%d: `%s`: no build compiles %s\n", FILENAME, FNR, span, file
        missing++
      } else if ((file == "" ? all : names[file]) !~ pattern(span)) {
        printf "%s:%d: `%s`: no such test %s\n", FILENAME, FNR, span, (file == "" ? "in any build" : "in " file)
        missing++
      }
    }
  }

  END {
    total = cited + suitesCited + filtersCited + fuzzCited
    if (missing) { printf "%d of %d cited tests, suites, test filters and fuzz targets not found\n", missing, total; exit 1 }
    printf "all %d cited tests, %d cited suites, %d test filters and %d cited fuzz targets found\n", cited, suitesCited, filtersCited, fuzzCited
  }' - README.md docs/*.md

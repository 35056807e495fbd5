#!/usr/bin/env bash
# Checks that every test and fuzz target the docs (README.md, docs/*.md) cite exists in code:
# a test or target that is commented out, or inside `#if 0`, counts as missing.
#
# A test citation is a backticked GoogleTest name, `Suite.Test`, as the docs write them: a `*`
# may stand for any part of a name (`Suite.*`, `Suite.Start*`), a `Prefix/` before it names an
# instantiation of a TEST_P suite, and a `/N` after it one of its parameters (not checked).
# It is looked for in the last test file (`tests/...`) named before it on the same line, or
# anywhere under tests/ when the line names none before it.
#
# A fuzz target citation is a backticked `fuzz_<name>`: tests/fuzz/fuzz_<name>.cpp must define
# LLVMFuzzerTestOneInput, and tests/fuzz/CMakeLists.txt must build it (by its name or by the
# `fuzz_*.cpp` pattern). Exit code 1 when a citation is missing, naming its doc line.
set -uo pipefail
cd "$(dirname "$0")/.."

# A source file's code: its comments removed by the compiler's preprocessor (which knows
# string literals; includes and macros are left alone), then the lines inside `#if 0` up to
# its `#else`, `#elif` or `#endif`, counting the #if lines nested in it.
code() {
  g++ -fpreprocessed -dD -E -P -w -x c++ "$1" | awk '
    /^[ \t]*#[ \t]*if/ {
      if (skip) { skip++; next }
      if ($0 ~ /^[ \t]*#[ \t]*if[ \t]+0[ \t]*$/) { skip = 1; next }
    }
    skip && /^[ \t]*#[ \t]*endif/ { skip--; next }
    skip == 1 && /^[ \t]*#[ \t]*(else|elif)/ { skip = 0; next }
    !skip'
}

# Every source file under tests/ as a line of its own, then each test in it as "file name":
# Suite.Test for TEST, TEST_F and TEST_P, and Prefix/Suite.Test for a TEST_P suite
# instantiated in the same file. A macro's arguments may run over several lines.
tests() {
  local file
  find tests -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort | while read -r file; do
    echo "$file"
    code "$file" | tr '\n' ' ' |
      grep -o '\b\(TEST\|TEST_F\|TEST_P\|INSTANTIATE_TEST_SUITE_P\) *( *[A-Za-z0-9_]* *, *[A-Za-z0-9_]*' |
      tr -d ' ' | awk -F '[(,]' -v file="$file" '
        $1 == "TEST_P" { p[++n] = $2 "." $3 }
        $1 == "INSTANTIATE_TEST_SUITE_P" { prefix[$3] = prefix[$3] " " $2 }
        $1 != "INSTANTIATE_TEST_SUITE_P" { print file, $2 "." $3 }
        END {
          for (i = 1; i <= n; i++) {
            split(p[i], part, ".")
            k = split(prefix[part[1]], names, " ")
            for (j = 1; j <= k; j++) print file, names[j] "/" p[i]
          }
        }'
  done
}

# Every fuzz target file as "fuzz fuzz_<name>", followed by what is wrong with it, if anything.
fuzzTargets() {
  local file name built
  built=$(sed 's/#.*//' tests/fuzz/CMakeLists.txt)
  for file in tests/fuzz/fuzz_*.cpp; do
    [ -f "$file" ] || continue
    name=$(basename "$file" .cpp)
    if ! code "$file" | tr '\n' ' ' | grep -q 'LLVMFuzzerTestOneInput *([^)]*) *{'; then
      echo "fuzz $name $file defines no LLVMFuzzerTestOneInput"
    elif ! grep -q -e 'fuzz_\*\.cpp' -e "\b$name\b" <<<"$built"; then
      echo "fuzz $name tests/fuzz/CMakeLists.txt does not build it"
    else
      echo "fuzz $name"
    fi
  done
}

{ tests; fuzzTargets; } | awk '
  # The lists first: the test files, the tests in each file, all of them, and the fuzz targets.
  FNR == NR && NF == 1 { files[$1] = 1; next }
  FNR == NR && $1 == "fuzz" { problem = $0; sub(/^fuzz [^ ]+ ?/, "", problem); fuzz[$2] = problem; next }
  FNR == NR { names[$1] = names[$1] " " $2; all = all " " $2; next }

  # A citation as an anchored pattern: "*" is any run of name characters, a "/N" parameter
  # after the test name is dropped.
  function pattern(citation) {
    sub(/\/[^.]*$/, "", citation)
    gsub(/\./, "[.]", citation)
    gsub(/\*/, "[A-Za-z0-9_/]*", citation)
    return " " citation "( |$)"
  }

  {
    file = ""
    count = split($0, part, "`")
    # Odd pieces lie outside backticks, even ones inside.
    for (i = 2; i < count; i += 2) {
      span = part[i]
      if (span ~ /^fuzz_[A-Za-z0-9_]+$/) {
        fuzzCited++
        if (!(span in fuzz) || fuzz[span] != "") {
          printf "%s:%d: `%s`: %s\n", FILENAME, FNR, span, (span in fuzz ? fuzz[span] : "no file tests/fuzz/" span ".cpp")
          missing++
        }
        continue
      }
      if (match(span, /^tests\/[^ :]+\.(cpp|c|h)/)) {
        file = substr(span, 1, RLENGTH)
        span = substr(span, RLENGTH + 1)
        sub(/^: */, "", span)
      }
      if (span !~ /^([A-Za-z0-9_]+\/)?[A-Z][A-Za-z0-9_]*\*?\.([A-Z][A-Za-z0-9_]*\*?|\*)(\/[A-Za-z0-9_*]+)?$/) continue
      cited++
      if (file != "" && !(file in files)) {
        printf "%s:%d: `%s`: no test file %s\n", FILENAME, FNR, span, file
        missing++
      } else if ((file == "" ? all : names[file]) !~ pattern(span)) {
        printf "%s:%d: `%s`: no such test %s\n", FILENAME, FNR, span, (file == "" ? "under tests/" : "in " file)
        missing++
      }
    }
  }

  END {
    if (missing) { printf "%d of %d cited tests and fuzz targets not found\n", missing, cited + fuzzCited; exit 1 }
    printf "all %d cited tests and %d cited fuzz targets found\n", cited, fuzzCited
  }' - README.md docs/*.md

#!/usr/bin/env bash
# Checks that every test the docs (README.md, docs/*.md) cite exists.
#
# A citation is a backticked GoogleTest name, `Suite.Test`, as the docs write them: a `*` may
# stand for any part of a name (`Suite.*`, `Suite.Start*`), a `Prefix/` before it names an
# instantiation of a TEST_P suite, and a `/N` after it one of its parameters (not checked).
# It is looked for in the last test file (`tests/...`) named before it on the same line, or
# anywhere under tests/ when the line names none before it. Exit code 1 when one is missing.
set -uo pipefail
cd "$(dirname "$0")/.."

# Every test under tests/ as "file name": Suite.Test for TEST, TEST_F and TEST_P, and
# Prefix/Suite.Test for a TEST_P suite instantiated in the same file. A macro's arguments may
# run over several lines.
tests() {
  local file
  find tests -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort | while read -r file; do
    tr '\n' ' ' <"$file" | grep -o '\b\(TEST\|TEST_F\|TEST_P\|INSTANTIATE_TEST_SUITE_P\) *( *[A-Za-z0-9_]* *, *[A-Za-z0-9_]*' |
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

tests | awk '
  # The test list first: the names in each file, and all of them.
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
      if (match(span, /^tests\/[^ :]+\.(cpp|c|h)/)) {
        file = substr(span, 1, RLENGTH)
        span = substr(span, RLENGTH + 1)
        sub(/^: */, "", span)
      }
      if (span !~ /^([A-Za-z0-9_]+\/)?[A-Z][A-Za-z0-9_]*\*?\.([A-Z][A-Za-z0-9_]*\*?|\*)(\/[A-Za-z0-9_*]+)?$/) continue
      cited++
      if (file != "" && !(file in names)) {
        printf "%s:%d: `%s`: no test file %s\n", FILENAME, FNR, span, file
        missing++
      } else if ((file == "" ? all : names[file]) !~ pattern(span)) {
        printf "%s:%d: `%s`: no such test %s\n", FILENAME, FNR, span, (file == "" ? "under tests/" : "in " file)
        missing++
      }
    }
  }

  END {
    if (missing) { printf "%d of %d cited tests not found\n", missing, cited; exit 1 }
    printf "all %d cited tests found\n", cited
  }' - README.md docs/*.md

#!/usr/bin/env bash
# Prints the include graph of the product folders: one line "folder -> folder" for each
# folder whose files include (#include "...") a file of another folder, sorted, then a
# line for each pair of folders that include each other. Tests (*_test.cpp), test
# support (*test_support*, devhost/testing/), benchmarks (bench/, *_bench.cpp) and
# fuzzers (*_fuzz.cpp) are left out: they may reach across rooms. With --all they are
# counted too.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
leave_out='(_test\.cpp|test_support[^/]*|_bench\.cpp|_fuzz\.cpp)$|^bench/|^devhost/testing/'
if [ "${1:-}" = --all ]; then leave_out="^$"; fi
edges=$(git ls-files '*.cpp' '*.h' '*.rc' |
  grep -Ev "$leave_out" |
  while read -r file; do
    from=$(dirname "$file")
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
      while read -r included; do
        to=$(dirname "$included")
        # An include without a folder is the including file's own folder.
        if [ "$to" = . ]; then to=$from; fi
        if [ "$to" != "$from" ]; then echo "$from -> $to"; fi
      done
  done | sort -u)
echo "$edges"
echo "$edges" | awk '{ edge[$1 " " $3] = 1 } END { for (e in edge) { split(e, p, " "); if (p[1] < p[2] && ((p[2] " " p[1]) in edge)) print "both ways: " p[1] " <-> " p[2] } }' | sort

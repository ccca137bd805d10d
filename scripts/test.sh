#!/usr/bin/env bash
# Builds and runs every test: once with g++ (warnings as errors) in build/gcc, then with
# clang under AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzz targets'
# smoke runs, in a build folder outside the source tree (scripts/build_dirs.sh).
# The output ends with CTest's summary line of the sanitizer run; the exit status is
# non-zero if a build or any test failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/build_dirs.sh
bash scripts/setup.sh || exit 1
jobs=${VORN_JOBS:-$(nproc)}
status=0
rm -f "$gcc_dir/ctest.log" "$asan_dir/ctest.log"

echo "== build: g++"
if bash scripts/build.sh "$gcc_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON \
     -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc; then
  echo "== tests: g++"
  ctest --test-dir "$gcc_dir" -j "$jobs" --output-on-failure --timeout 600 | tee "$gcc_dir/ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
else
  status=1
fi

echo "== build: clang, ASan and UBSan, fuzz targets, in $asan_dir"
if bash scripts/build.sh "$asan_dir" -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_FUZZ=ON \
     -DVORN_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang; then
  echo "== tests: ASan and UBSan"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$asan_dir" -j "$jobs" --output-on-failure --timeout 900 | tee "$asan_dir/ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
else
  status=1
fi

# CTest prints its summary line before the timing and skipped-test lists; repeat each
# run's summary so that the output ends with it.
echo
summary_of () { grep -E '^[0-9]+% tests passed' "$1/ctest.log" 2>/dev/null | tail -n 1; }
gcc_summary=$(summary_of "$gcc_dir")
asan_summary=$(summary_of "$asan_dir")
echo "== gcc: ${gcc_summary:-no test run}"
echo "== asan: ${asan_summary:-no test run}"
echo "$asan_summary"
exit $status

#!/usr/bin/env bash
# Builds the tool set and shows the debugger at work: it runs fixture programs on the
# built-in SH simulator (tests/remote checks this output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build/gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
vorn=$root/build/gcc/bin/vorn
echo "\$ vorn --version"
"$vorn" --version
echo
# The demo runs in the folder of the fixture programs the build made; their sources are
# found through --directory.  The command shown is the one run, so it can be pasted.
fixtures=$root/build/gcc/fixtures
run=("$vorn" --nw -nx --batch "--directory=$root/tests/fixtures/programs" -x "$root/scripts/demo.vorn")
shown="cd $(printf '%q' "$fixtures") && $(printf '%q ' "${run[@]}")"
echo "\$ ${shown% }"
(cd "$fixtures" && "${run[@]}")

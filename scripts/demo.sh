#!/usr/bin/env bash
# Builds the tool set and shows the debugger at work: it runs fixture programs on the
# built-in SH simulator (tests/remote checks this output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build/gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
bin=build/gcc/bin
echo "\$ vorn --version"
"$bin/vorn" --version
echo
echo "\$ cd build/gcc/fixtures && vorn -nx --batch -x scripts/demo.vorn"
(cd build/gcc/fixtures && "$root/$bin/vorn" -nx --batch -x "$root/scripts/demo.vorn")

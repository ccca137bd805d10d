#!/usr/bin/env bash
# Builds the tool set and shows the debugger at work on a short command file.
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
echo "\$ vorn -nx --batch -x scripts/demo.vorn"
"$bin/vorn" -nx --batch -x scripts/demo.vorn

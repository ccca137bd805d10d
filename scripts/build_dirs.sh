# scripts/build_dirs.sh, sourced by test.sh and fuzz.sh once $root is set: where the
# builds go.  The g++ build is build/gcc in the tree (demo.sh and the landing script share
# it).  The clang ASan/UBSan build is kept outside the source tree, so that every full
# test run also shows that nothing assumes where the build folder is; VORN_ASAN_DIR
# chooses the place, by default a folder of this checkout's own under the temporary
# folder.
gcc_dir=$root/build/gcc
asan_dir=${VORN_ASAN_DIR:-${TMPDIR:-/tmp}/vorn-asan-$(id -u)-$(printf '%s' "$root" | cksum | cut -d' ' -f1)}

// platform/host.h: the conventions of the host the tools run on.
//
// The tool set was laid out for a Windows host seen through a POSIX layer; on Linux the
// POSIX values are the real ones.  Everything that depends on the host's conventions
// (the directory separator, the separator between entries of a path list, the suffix of
// executable files, whether names carry drive letters) asks here, so that the Linux values
// are active in the programs and a test can put the Windows ones in place to reach logic
// that only runs there.
#pragma once

struct host_conventions {
  char dir_separator;              // '/' on Linux, '\\' on Windows
  char path_list_separator;        // ':' on Linux, ';' on Windows
  const char *executable_suffix;   // "" on Linux, ".exe" on Windows
  bool has_drive_letters;          // "c:/..." names are absolute on Windows only
};

// The conventions in force: the Linux values unless a test replaced them.
const host_conventions &host ();

// The Linux and Windows tables, for tests.
extern const host_conventions host_linux_conventions;
extern const host_conventions host_windows_conventions;

// Test hook: makes "conventions" the ones in force until the next call; null restores
// the Linux values.  Programs never call it.
void host_set_conventions_for_test (const host_conventions *conventions);

// True when "c" separates directories under the conventions in force ('/' always does).
bool host_is_dir_separator (char c);

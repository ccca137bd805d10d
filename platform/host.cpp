// platform/host.cpp: the host's conventions, Linux active.
#include "platform/host.h"

// One pointer selects between two constant tables and starts at the Linux one. Both host() and
// host_is_dir_separator read through it when called, so a swap shows at the next call. A reference
// taken from host() earlier keeps the old table.
const host_conventions host_linux_conventions = {
  .dir_separator       = '/',
  .path_list_separator = ':',
  .executable_suffix   = "",
  .has_drive_letters   = false,
};

const host_conventions host_windows_conventions = {
  .dir_separator       = '\\',
  .path_list_separator = ';',
  .executable_suffix   = ".exe",
  .has_drive_letters   = true,
};

static const host_conventions *host_current = &host_linux_conventions;

const host_conventions &host () { return *host_current; }

void host_set_conventions_for_test (const host_conventions *conventions)
{
  host_current = conventions ? conventions : &host_linux_conventions;
}

bool host_is_dir_separator (char c)
{
  return c == '/' || c == host_current->dir_separator;
}

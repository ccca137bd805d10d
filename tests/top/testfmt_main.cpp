// vorn_testfmt: the debugger with the test-only object formats registered (the ELF32
// container and the formats sharing it), so that end-to-end cases reach the readers no
// format of the debugger delivers.  Never installed.
#include <cstdio>

#include "readers/ecoff.h"
#include "top/startup.h"
#include "zib/elf32_format.h"

int main (int argc, char **argv)
{
  elf32_test_debug_swap = &mdebug_kit_swap_ops;
  if (!elf32_test_formats_register())
    std::fputs("vorn_testfmt: the test formats could not all be registered\n", stderr);
  debugger_main(argc, argv);
}

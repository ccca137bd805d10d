// driver/driver.cpp: main and the compilation loop of the compiler drivers.
#include "driver/driver.h"

#include <cstdlib>

#include "driver/messages.h"
#include "driver/state.h"

void driver_main (int argc, char **argv, bool cxx)
{
  (void) argc;
  driver_state_reset();
  driver.cxx = cxx;
  driver_set_program_name(argv[0]);
  driver_fatal("No input files");
}

// sim/loader.cpp: the simulator's program loader.
#include "sim/sim_internal.h"

uint32_t shsim_file_start_address (zib_file *) { return 0; }

int shsim_load (int, const char *, zib_file *) { return 0; }

// sim/loader.h: the SH simulator's program loader.
#pragma once

#include <cstdint>

#include "sim/host_services.h"

struct zib_file;

// Writes "length" bytes of "buffer" at "address" of the program's memory.
typedef int (*shsim_memory_writer) (int handle, uint32_t address, const unsigned char *buffer,
                                    int length);

// Copies every section of "path" (or of "file" when given) that has the load flag and a
// non-zero size into memory through "writer", at its load address when
// "use_load_addresses" is set, else at its run address.  "verbose" prints one line per
// section, the start address and the transfer rate through the table's `vprint`.  Returns
// the object file (the caller owns one the loader opened), or null after printing why
// through `vprint_error`, each message starting with "program_name".
zib_file *shsim_load_program (int handle, const char *program_name, sim_host_services *host,
                              const char *path, zib_file *file, bool verbose,
                              bool use_load_addresses, shsim_memory_writer writer);

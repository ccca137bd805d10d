// sim/loader.cpp: the simulator's program loader, reading through the object-file library.
//
// One buffer per section: allocated, read, written into simulated memory and freed in
// turn, so only one section's contents are held at a time.
#include "sim/loader.h"

#include <climits>
#include <cstdlib>
#include <ctime>

#include "sim/sim_internal.h"
#include "zib/zib.h"

// Writes "size" bytes to memory; a section larger than an int length goes in pieces.
static void loader_write (shsim_memory_writer writer, int handle, uint32_t address,
                          const unsigned char *buffer, uint32_t size) {
  const uint32_t piece = 0x40000000;
  for (uint32_t done = 0; done < size;) {
    uint32_t n = size - done < piece ? size - done : piece;
    writer(handle, address + done, buffer + done, (int)n);
    done += n;
  }
}

zib_file *shsim_load_program (int handle, const char *program_name, sim_host_services *host,
                              const char *path, zib_file *file, bool verbose,
                              bool use_load_addresses, shsim_memory_writer writer) {
  bool opened_here = false;
  if (!file) {
    file = zib_open_read(path, nullptr);
    if (!file) {
      sim_printf_error(host, "%s: can't open \"%s\": %s\n", program_name, path,
                       zib_error_text(zib_last_error()));
      return nullptr;
    }
    opened_here = true;
  }
  if (!zib_identify_format(file, zib_kind_object)) {
    sim_printf_error(host, "%s: \"%s\" is not an object file: %s\n", program_name, path,
                     zib_error_text(zib_last_error()));
    if (opened_here) zib_close_file(file);
    return nullptr;
  }
  time_t start = verbose ? time(nullptr) : 0;
  unsigned long total = 0;
  bool loaded_any = false;
  for (zib_section *s = file->sections; s; s = s->next) {
    if (!(s->flags & ZIB_SEC_LOAD) || s->size == 0) continue;
    // Zeroed, so a section whose contents cannot be read loads as zeros rather than as
    // whatever the host's heap held.
    unsigned char *buffer = static_cast<unsigned char *>(calloc(s->size, 1));
    if (!buffer) {
      sim_printf_error(host, "%s: insufficient memory to load \"%s\"\n", program_name, path);
      if (opened_here) zib_close_file(file);
      return nullptr;
    }
    uint32_t destination = use_load_addresses ? s->lma : s->vma;
    if (verbose) {
      sim_printf(host, "Loading section %s, size 0x%lx %s ", s->name, (unsigned long)s->size,
                 use_load_addresses ? "lma" : "vma");
      sim_printf(host, "0x%lx", (unsigned long)destination);
      sim_printf(host, "\n");
    }
    zib_read_section_bytes(file, s, buffer, 0, s->size);
    loader_write(writer, handle, destination, buffer, s->size);
    free(buffer);
    total += s->size;
    loaded_any = true;
  }
  if (!loaded_any) {
    sim_printf_error(host, "%s: no loadable sections \"%s\"\n", program_name, path);
    if (opened_here) zib_close_file(file);   // nobody else could close it
    return nullptr;
  }
  if (verbose) {
    time_t end = time(nullptr);
    sim_printf(host, "Start address ");
    sim_printf(host, "0x%lx", (unsigned long)file->start_address);
    sim_printf(host, "\n");
    sim_printf(host, "Transfer rate: ");
    long bits = (long)(total * 8);
    if (end == start) sim_printf(host, "%ld bits in <1 sec", bits);
    else sim_printf(host, "%ld bits/sec", bits / (long)(end - start));
    sim_printf(host, ".\n");
  }
  return file;
}

uint32_t shsim_file_start_address (zib_file *file) { return file->start_address; }

int shsim_load (int, const char *path, zib_file *file) {
  shsim_state &m = shsim_machine();
  shsim_prepare();
  zib_file *loaded = shsim_load_program(1, m.program_name.c_str(), m.host, path, file,
                                        m.open_kind == 1, false, shsim_write_memory);
  if (!loaded) return 0;
  m.loaded = true;
  m.loaded_start = shsim_file_start_address(loaded);
  if (!file) zib_close_file(loaded);
  return 1;
}

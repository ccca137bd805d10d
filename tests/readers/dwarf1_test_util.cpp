// tests/readers/dwarf1_test_util.cpp: see dwarf1_test_util.h.
#include "dwarf1_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "core/errors.h"
#include "readers/dbgfile.h"
#include "readers/readers.h"
#include "zib/zib.h"

// These helpers put test bytes on disk and turn an object file into a scanned objfile. Both
// loaders take the same path: open and identify the file, create the objfile, install its section
// offsets, then run the reader. They return null for a file they cannot use, and they close it
// first if it was opened. Once the objfile exists, a pushed cleanup destroys it if the reader
// unwinds, and dropping that cleanup at the end hands the objfile to the caller.
std::string dwarf1_test_write (const std::string &name, const std::vector<uint8_t> &bytes)
{
  // Test processes run side by side: each has its own names, removed when it ends.
  static std::vector<std::string> written;
  // The list is empty only on the first call, so the handler is registered once. It is registered
  // after the list is constructed, so at exit it runs before the list is destroyed.
  if (written.empty())
    std::atexit([] { for (const std::string &p : written) std::remove(p.c_str()); });
  const char *dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vorn-dwarf1-"
                     + std::to_string(getpid()) + "-" + name;
  written.push_back(path);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f)
    {
      if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  return path;
}

objfile *dwarf1_test_load (const std::string &path, uint64_t text_offset)
{
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  if (!file)
    return nullptr;
  if (!zib_identify_format(file, zib_kind_object))
    {
      zib_close_file(file);
      return nullptr;
    }
  zib_section *debug = zib_find_section(file, ".debug");
  zib_section *line = zib_find_section(file, ".line");
  if (!debug || !line)
    {
      zib_close_file(file);
      return nullptr;
    }
  objfile *o = objfile_create(file, 0);
  auto *offsets = static_cast<section_offset_table *>(arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
  // Every slot gets the offset, not just the text one, so data addresses move by the same amount
  // as code.
  for (uint64_t &v : offsets->offsets)
    v = text_offset;
  o->offsets = offsets;
  struct args { objfile *o; section_offset_table *offsets; zib_section *debug, *line; } a = { o, offsets, debug, line };
  cleanup_mark mark = push_cleanup([] (void *o) { objfile_destroy(static_cast<objfile *>(o)); }, o);
  dwarf1_scan_objfile(a.o, a.offsets, 1, static_cast<uint32_t>(a.debug->contents_position),
                      static_cast<uint32_t>(a.debug->size),
                      static_cast<uint32_t>(a.line->contents_position), static_cast<uint32_t>(a.line->size));
  drop_cleanups_to(mark);
  return o;
}

objfile *dwarf1_test_load_built (fixkit_dwarf1 &builder, fixkit_endian endian,
                                 const std::string &name, uint64_t text_offset)
{
  std::vector<uint8_t> debug = builder.debug();
  std::string path = dwarf1_test_write(name, dwarf1_test_object(debug, builder.line(), endian));
  return dwarf1_test_load(path, text_offset);
}

objfile *dbgfile_test_load (const std::string &path, uint64_t text_offset)
{
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  if (!file)
    return nullptr;
  if (!zib_identify_format(file, zib_kind_object))
    {
      zib_close_file(file);
      return nullptr;
    }
  objfile *o = objfile_create(file, 0);
  o->reader = dbgfile_symbol_reader();
  cleanup_mark mark = push_cleanup([] (void *o) { objfile_destroy(static_cast<objfile *>(o)); }, o);
  // The reader's slots run in this order: new_objfile, init, section_offsets, read. The offsets
  // must be stored in the objfile before read starts.
  o->reader->new_objfile(o);
  o->reader->init(o);
  section_offset_table *offsets = o->reader->section_offsets(o, text_offset);
  o->offsets = offsets;
  o->reader->read(o, offsets, 1);
  drop_cleanups_to(mark);
  return o;
}

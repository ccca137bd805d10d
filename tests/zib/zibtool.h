// tests/zib/zibtool.h: a test-only command-line driver of the object-file library.
//
// It exercises the library end to end until the debugger can:
//   zibtool formats                          the format names, one a line
//   zibtool identify FILE [FORMAT]           "FILE: NAME" or the library's error
//   zibtool sections FILE [FORMAT]           the sections as "maintenance info sections"
//   zibtool symbols FILE [FORMAT]            one dump line per symbol
//   zibtool relocs FILE SECTION [FORMAT]     the relocations of a section
//   zibtool lines FILE SECTION OFFSET        the source position of a section offset
//   zibtool copy IN OUT FORMAT [INFORMAT]    the object copied into another format
//   zibtool members ARCHIVE [FORMAT]         an archive's symbol map and members
//   zibtool archive OUT FORMAT [--map] FILE...   an archive of the files
//   zibtool link -o OUT [-b FORMAT] [-r] [-Ttext ADDR] [-e SYMBOL] [-s|-S] [-x|-X]
//                [--keep NAME] [--wrap NAME] [--keep-memory] [--relax] [--task-link]
//                [--traditional] INPUT...
//                                            links objects and archives through the library,
//                                            printing one line per linker callback
// Not shipped: built only with the tests.
#pragma once

#include <cstdio>

// Runs one command; its output goes to "out", its errors to "err" (the library's own
// warnings go to stderr).  Returns the exit status: 0 success, 1 failure, 2 usage.
int zibtool_run (int argc, const char *const *argv, FILE *out, FILE *err);

// Times of the links run while "timing" is set (null: none); they are added up.
struct zibtool_link_timing {
  double add_objects;              // seconds adding the symbols of the objects
  double archive_search;           // seconds searching the archives
  double final_link;               // seconds of the final link and writing the output
  double relax;                    // seconds relaxing (--relax)
  unsigned relax_passes;           // relaxation passes
  unsigned long symbols_entered;   // symbols of the objects entered into the table
};
void zibtool_time_links (zibtool_link_timing *timing);

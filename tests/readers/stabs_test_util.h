// tests/readers/stabs_test_util.h: loading the stabs of a COFF file the way the COFF
// reader hands them over (its ".stab" sections in order and ".stabstr"), expanding
// partial symtabs, and looking up what the expansion made.  Shared by the readers' tests
// and fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/stabs.h"

struct zib_file;

// Opens "path" (or takes "file") as a COFF object, makes an objfile for it and scans its
// stabs.  Null when the file is no object file or has no ".stab"/".stabstr"; errors of
// the scan unwind.
objfile *stabs_test_load (const std::string &path);
objfile *stabs_test_load_file (zib_file *file);
// Expands "p" (and its dependencies) as a symbol lookup would.
void stabs_test_expand (psymtab *p);
void stabs_test_expand_all (objfile *o);
psymtab *stabs_test_psymtab (objfile *o, const std::string &name);
// The first symbol of that name and namespace in any block of the objfile's symtabs.
symbol *stabs_test_symbol (objfile *o, const std::string &name, symbol_namespace ns = NAMESPACE_VARIABLE);
// The names of the partial symbols of "p" (globals then statics), as "name/namespace".
std::vector<std::string> stabs_test_psymbol_names (psymtab *p);

// The body the readers' fuzz targets share when their input is a whole file: the first
// call quiets the console, runs "set_up" and makes a file of its own for the input (the
// readers check sizes against the file's); each call writes the input there, loads it
// with "load" under a catcher, expands every partial symtab and frees it all.
int stabs_test_fuzz_file (const uint8_t *data, size_t size, void (*set_up) (),
                          objfile *(*load) (const std::string &path));

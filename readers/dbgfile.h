// readers/dbgfile.h: the flavour-12 symbol reader, whose symbols are not in the object
// file but in two companion files beside it: "NAME.stb" (the minimal symbols) and
// "NAME.dbg" (debugging records in the stabs string syntax).  The registry reaches it
// through `dbgfile_reader_module_init` (readers/readers.h); the readers' tests reach the
// record itself through this header.
//
// Internal to readers/ (the folder's public header is readers/readers.h).
//
// Outside input: both companion files come from the program being debugged.  Counts and
// name offsets of ".stb" are bounded by the file; a ".dbg" record cut by the end of the
// file ends the walk like the end of the file; names of any length are read whole.
#pragma once

#include "symtab/symtab.h"

// The reader record (flavour 12).
const symbol_reader *dbgfile_symbol_reader ();

// tests/symtab/symtab_kit.h: objfiles with symtabs, blocks and lines from a short text,
// built through the real symtab builder, so that lookup and line tests run before the
// readers exist.  Library vorn_symtab_kit.
//
// One statement per line; blank lines and lines starting with '#' are ignored; numbers are
// C integers (0x... for hex).
//
//   objfile NAME [reordered]        names the objfile (first line; optional)
//   file NAME [DIR] [START]         begins a compilation (main source file)
//   include NAME                    switches lines and later files to NAME
//   function NAME START END [TYPE]  a global function: opens its context (TYPE: return)
//   static-function NAME START END [TYPE]   the same in file scope
//   block START END                 opens a lexical block
//   end                             closes the innermost function or block
//   global|static|local NAME CLASS VALUE [TYPE]
//                                   a symbol in that scope; CLASS is one of static,
//                                   local, arg, regparm, register, typedef, label, const,
//                                   unresolved, optimized; TYPE a builtin name ("int",
//                                   "unsigned int"... written with '_' for blanks), "*T"
//                                   for a pointer to T, or "struct:TAG"
//   struct TAG LENGTH [stub]        a struct tag (file scope) of that length
//   demangled NAME                  gives the last symbol a C++ demangled name
//   line LINE PC                    a line of the current source file
//   endfile END                     ends the compilation (end_symtab, section index 0)
//   msymbol NAME ADDRESS KIND       a minimal symbol (text, data, bss, abs, trampoline,
//                                   file-text, file-data, file-bss); installed at the end
//   section START END               a section of the objfile (no object-file section)
//   psymtab FILE START END          begins a partial symtab covering START..END
//   pglobal|pstatic NAME CLASS VALUE [struct]
//                                   a partial symbol (CLASS as above, or "function")
//   expand                          the lines up to "endpsymtab" are built (as a text of
//                                   this kind, into the same objfile) when the partial
//                                   symtab is read in
//   endpsymtab                      ends the partial symtab (without "expand" it has no
//                                   read-in routine)
//
// Objfiles are made without an object file and appended to the objfile list.
#pragma once

#include <string>

struct objfile;

// The objfile described by "text", or null with "*error" set ("line N: what").
objfile *symtab_kit_build (const std::string &text, std::string *error);

// symtab/maint_dump.cpp: the maintenance dumps of the symbol tables (full symtabs,
// partial symtabs, minimal symbols, objfiles, statistics), the psymtab/symtab check,
// "maintenance info sections", "maintenance translate-address", "maintenance time" and
// "maintenance space", and the "watchdog" setting.
//
// Divisions: streams and helpers; full symtabs; partial symtabs; minimal symbols; the
// file dumps' commands; objfiles and statistics; the check; sections; translate-address;
// time and space; registration.
#include "symtab/symtab.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/input_backend.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/target.h"
#include "support/strings.h"
#include "zib/zib.h"

// Set through the "watchdog" setting that register_maintenance_dumps binds to this variable; 0,
// the initial value, means no time limit.
unsigned int watchdog_timeout = 0;

// ---- Streams and helpers ----------------------------------------------------------------

// The standard streams the dumps use, fixed by maint_dump_module_init.
static FILE *dump_input = nullptr;
static FILE *dump_output = nullptr;
static FILE *dump_error = nullptr;

// Captures the streams as they are at this call. The objfile and statistics dumps keep writing to
// that stdout even if the global is changed later.
void maint_dump_module_init ()
{
  dump_input = stdin;
  dump_output = stdout;
  dump_error = stderr;
}

// Falls back to the current stdout while maint_dump_module_init has not run and dump_output is
// still null.
static FILE *dump_stdout () { return dump_output ? dump_output : stdout; }

// An address as the print routines write one.
static void dump_address (uint64_t address, FILE *stream)
{
  print_address_hex(address, 1, stream);
}

// Host addresses identify objects in the dumps: the value printed for a block, psymtab or objfile
// is the same wherever it is mentioned, so a reader can match a block with the one it is "under".
static void dump_pointer (const void *pointer, FILE *stream)
{
  paged_print_hex(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)), stream);
}

// The name to print: demangled when "print demangle" is on and the symbol has one.
static const char *dump_symbol_name (const symbol_common *s)
{
  const char *demangled = symbol_demangled_name(s);
  return print_demangle && demangled ? demangled : s->name;
}

// Gives fclose the void pointer signature that push_cleanup needs; the result of the close is not
// looked at.
static void dump_close_stream (void *stream)
{
  std::fclose(static_cast<FILE *>(stream));
}

static void dump_free_words (void *words)
{
  free_arg_vector(static_cast<char **>(words));
}

// Splits the file dumps' argument: the output stream (opened, closed by a cleanup) and
// the optional selecting name.  No words at all writes to "/dev/tty".
static FILE *dump_open_output (const char *argument, const char *missing, const char **select)
{
  // The message is passed through "%s", so a percent sign in it would not be taken as a format.
  if (!argument)
    report_error("%s", missing);
  char **words = split_arg_string(argument);
  // The words must outlive this function, because *select points into them. They are freed when
  // the caller runs its cleanups, so the caller must take its mark before calling here and must
  // not use the selecting name afterwards.
  push_cleanup(dump_free_words, words);
  std::string path = "/dev/tty";
  *select = nullptr;
  if (words && words[0])
    {
      path = input_expand_tildes(words[0]);
      if (words[1])
        *select = words[1];
    }
  // Mode "w" empties an existing file as soon as it is opened, before anything is known about
  // whether the selecting name will match.
  FILE *stream = std::fopen(path.c_str(), "w");
  if (!stream)
    report_system_error(path.c_str());
  // From here the stream belongs to the cleanup chain: the caller writes to it but does not close
  // it itself.
  push_cleanup(dump_close_stream, stream);
  return stream;
}

// " section NAME" when the symbol has a section.
static void dump_section_suffix (const symbol_common *s, FILE *stream)
{
  if (s->section)
    paged_fprintf(stream, " section %s", s->section->name);
}

// ---- Full symtabs -----------------------------------------------------------------------

static int block_depth (const block *b)
{
  // Counts the enclosing blocks, so a block with no outer block has depth 0 and one inside two
  // others has depth 2. dump_block turns this into indentation.
  int depth = 0;
  for (const block *outer = b->outer_block; outer; outer = outer->outer_block)
    depth++;
  return depth;
}

// Uses the type printer when one is hooked in. Otherwise it writes the type's name and the
// symbol's name: type "int" and name "x" give "int x", an empty name gives just "int", and a
// missing type or type name gives "<unnamed type>".
static void dump_symbol_type (type_node *type, const char *name, FILE *stream, int show)
{
  if (symtab_hooks.print_type)
    symtab_hooks.print_type(type, name, stream, show);
  else
    paged_fprintf(stream, "%s%s%s", type && type->name ? type->name : "<unnamed type>",
                  name && *name ? " " : "", name ? name : "");
}

static const char *tag_word (const type_node *type)
{
  if (type->code == TYPE_CODE_ENUM)
    return "enum";
  if (type->code == TYPE_CODE_STRUCT)
    return "struct";
  return "union";
}

// A frame or register offset as the dumps print it: one 32-bit word, whatever width the
// reader stored a negative offset at (-8 is 0xfffffff8 from every reader).
static unsigned long offset_word (uint64_t offset)
{
  return static_cast<uint32_t>(offset);
}

// The part of a symbol's line after its declaration, by class.
static void dump_symbol_value (struct symbol *s, FILE *stream)
{
  // The class decides which member of "value" has meaning (an integer, an address, a block or a
  // byte array), so each case must read the member that belongs to its class.
  switch (s->address_class)
    {
    case LOC_CONSTANT_INT:
      // The constant is written twice, signed in decimal and then as the same bits in hexadecimal:
      // with a 64-bit long, -1 prints as "const -1 (0xffffffffffffffff)".
      paged_fprintf(stream, "const %ld (0x%lx)", static_cast<long>(s->value.integer),
                    static_cast<unsigned long>(s->value.integer));
      break;
    case LOC_STATIC:
      paged_fprintf(stream, "static at ");
      dump_address(s->value.address, stream);
      dump_section_suffix(s, stream);
      break;
    case LOC_REG:
      // For the register classes the address member holds a register number, so it is printed in
      // decimal and not as an address.
      paged_fprintf(stream, "register %ld", static_cast<long>(s->value.address));
      break;
    case LOC_ARG:
      paged_fprintf(stream, "arg at offset 0x%lx", offset_word(s->value.address));
      break;
    case LOC_ARG_BY_REFERENCE:
      paged_fprintf(stream, "reference arg at 0x%lx", offset_word(s->value.address));
      break;
    case LOC_REGPARM:
      paged_fprintf(stream, "parameter register %ld", static_cast<long>(s->value.address));
      break;
    case LOC_REGPARM_ADDR:
      paged_fprintf(stream, "address parameter register %ld", static_cast<long>(s->value.address));
      break;
    case LOC_LOCAL:
      paged_fprintf(stream, "local at offset 0x%lx", offset_word(s->value.address));
      break;
    // Nothing is added for a type: dump_one_symbol has already written "typedef" and the
    // declaration, and there is no location to show.
    case LOC_TYPE:
      break;
    case LOC_CODE_LABEL:
      paged_fprintf(stream, "label at ");
      dump_address(s->value.address, stream);
      dump_section_suffix(s, stream);
      break;
    case LOC_FUNCTION:
      {
        // A function symbol's value is its block, and its code range is the block's range. A
        // function without a block prints as a null pointer with the range 0..0.
        block *b = s->value.function_block;
        paged_fprintf(stream, "block object ");
        dump_pointer(b, stream);
        paged_fprintf(stream, ", ");
        dump_address(b ? b->start : 0, stream);
        paged_fprintf(stream, "..");
        dump_address(b ? b->end : 0, stream);
        dump_section_suffix(s, stream);
        break;
      }
    case LOC_CONSTANT_BYTES:
      {
        // The bytes carry no count of their own, so the length comes from the symbol's type after
        // type_resolve. A symbol without a type has length 0 and prints no bytes; for others
        // value.bytes must hold at least as many bytes as the type is long.
        type_node *type = s->type ? type_resolve(s->type) : nullptr;
        unsigned length = type ? static_cast<unsigned>(type->length) : 0;
        paged_fprintf(stream, "const %u hex bytes:", length);
        for (unsigned i = 0; i < length; i++)
          paged_fprintf(stream, " %02x", s->value.bytes[i]);
        break;
      }
    case LOC_SHUFFLED_ARG:
      paged_fprintf(stream, "arg at offset 0x%lx from fp", offset_word(s->value.address));
      break;
    case LOC_BASEREG:
      // Both the offset and the register it is relative to are needed here: the offset is in the
      // value and the register number in base_register.
      paged_fprintf(stream, "local at 0x%lx from register %d",
                    offset_word(s->value.address), s->base_register);
      break;
    case LOC_BASEREG_PARAM:
      paged_fprintf(stream, "arg at 0x%lx from register %d",
                    offset_word(s->value.address), s->base_register);
      break;
    case LOC_UNRESOLVED:
      paged_fprintf(stream, "unresolved");
      break;
    case LOC_OPTIMIZED_AWAY:
      paged_fprintf(stream, "optimized out");
      break;
    default:
      // A class number without a case is printed in hexadecimal, so a damaged symbol still gets a
      // line and the dump goes on.
      paged_fprintf(stream, "botched symbol class %x", static_cast<unsigned>(s->address_class));
      break;
    }
}

// call_catching_errors passes a single void pointer, so what dump_one_symbol needs is packed into
// this struct by dump_block.
struct dump_symbol_args {
  struct symbol *symbol;
  FILE *stream;
  int depth;
};

// Runs under call_catching_errors: an error while one symbol is printed cuts that symbol short,
// and dump_block goes on with the next one. The result is always 1, and dump_block does not look
// at it.
static int dump_one_symbol (void *argument)
{
  auto *a = static_cast<dump_symbol_args *>(argument);
  struct symbol *s = a->symbol;
  FILE *stream = a->stream;
  // Symbols sit one column to the right of their block's heading: at depth 2 the block starts
  // after 4 spaces and its symbols after 5.
  int indent = 2 * a->depth + 1;
  const char *name = dump_symbol_name(s);
  paged_spaces(indent, stream);
  // A label is a plain address, so its line is finished here without a type or a class.
  if (s->name_space == NAMESPACE_LABEL)
    {
      paged_fprintf(stream, "label %s at ", name);
      dump_address(s->value.address, stream);
      if (s->section)
        paged_fprintf(stream, " section %s\n", s->section->name);
      else
        paged_fprintf(stream, "\n");
      return 1;
    }
  if (s->name_space == NAMESPACE_STRUCT)
    {
      // With a tag name the type is printed alone. Without one the symbol's own name is written in
      // front, giving a line like "struct NAME = ..." in which the name is not lost.
      if (s->type && s->type->tagname)
        dump_symbol_type(s->type, "", stream, 1);
      else
        {
          paged_fprintf(stream, "%s %s = ", s->type ? tag_word(s->type) : "union", s->name);
          dump_symbol_type(s->type, "", stream, 1);
        }
      paged_fprintf(stream, ";\n");
      return 1;
    }
  // Tags have returned by now, so a type that gets here was entered under an ordinary name, which
  // is what a typedef does.
  if (s->address_class == LOC_TYPE)
    paged_fprintf(stream, "typedef ");
  if (s->type)
    {
      dump_symbol_type(s->type, name, stream, s->type->code == TYPE_CODE_ENUM ? 0 : 1);
      paged_fprintf(stream, "; ");
    }
  else
    paged_fprintf(stream, "%s ", name);
  dump_symbol_value(s, stream);
  paged_fprintf(stream, "\n");
  return 1;
}

static void dump_block (const block *b, int index, FILE *stream)
{
  int depth = block_depth(b);
  paged_spaces(2 * depth, stream);
  paged_fprintf(stream, "block #%03d, object at ", index);
  dump_pointer(b, stream);
  if (b->outer_block)
    {
      paged_fprintf(stream, " under ");
      dump_pointer(b->outer_block, stream);
    }
  paged_fprintf(stream, ", %d syms in ", b->symbol_count);
  dump_address(b->start, stream);
  paged_fprintf(stream, "..");
  dump_address(b->end, stream);
  // Only a block that is the body of a function has this set; the global and static blocks and
  // nested scopes go without the suffix. The stored name comes first, then the demangled one if
  // there is one.
  if (b->function)
    {
      paged_fprintf(stream, ", function %s", b->function->name);
      if (const char *demangled = symbol_demangled_name(b->function))
        paged_fprintf(stream, ", %s", demangled);
    }
  // Zero means that no marker was recorded for the block.
  if (b->compiled_by_marker)
    paged_fprintf(stream, ", compiled with marl%d", b->compiled_by_marker);
  paged_fprintf(stream, "\n");
  for (int i = 0; i < b->symbol_count; i++)
    {
      // A block can hold a great many symbols, so the user gets a chance to interrupt before each
      // one.
      poll_interrupt();
      // The struct lives on the stack, which is enough because the call below is finished with it
      // before the next round.
      dump_symbol_args args = { b->symbols[i], stream, depth };
      call_catching_errors(dump_one_symbol, &args, "Error printing symbol:\n", CATCH_ALL);
    }
}

static void dump_symtab (objfile *o, struct symtab *s, FILE *stream)
{
  paged_fprintf(stream, "\nSymtab for file %s\n", s->file_name);
  if (s->directory)
    paged_fprintf(stream, "Compilation directory is %s\n", s->directory);
  paged_fprintf(stream, "Read from object file %s (", o->name);
  dump_pointer(o, stream);
  paged_fprintf(stream, ")\n");
  paged_fprintf(stream, "Language: %s\n", language_name_of_id(s->language));
  // A symtab may have no line table; then the heading is left out too. Entries are printed in
  // stored order, so line numbers need not rise.
  if (s->lines)
    {
      paged_fprintf(stream, "\nLine table:\n\n");
      for (int i = 0; i < s->lines->entry_count; i++)
        {
          paged_fprintf(stream, " line %d at ", s->lines->entries[i].line);
          dump_address(s->lines->entries[i].pc, stream);
          paged_fprintf(stream, "\n");
        }
    }
  // Several symtabs can share one block vector, as a source file and its headers do. Only the
  // primary one prints the blocks, which keeps them from appearing again for each file of the
  // group.
  if (!s->is_primary)
    {
      paged_fprintf(stream, "\nBlockvector same as previous symtab\n\n");
      return;
    }
  paged_fprintf(stream, "\nBlockvector:\n\n");
  // A primary symtab without blocks still gets the heading, followed by an empty list.
  if (s->blocks)
    for (int i = 0; i < s->blocks->block_count; i++)
      dump_block(s->blocks->blocks[i], i, stream);
  paged_fprintf(stream, "\n");
}

static void cmd_maint_print_symbols (const char *argument, int)
{
  // Stops an empty input line from running the command again, which would truncate and rewrite the
  // output file.
  cmd_dont_repeat(nullptr, 0);
  // This cleanup does nothing by itself: it marks the place in the chain before dump_open_output
  // adds the word list and the stream, so that running back to the mark releases exactly those
  // two.
  cleanup_mark mark = push_cleanup(cleanup_do_nothing, nullptr);
  const char *select = nullptr;
  FILE *stream = dump_open_output(argument, "Arguments missing: an output file name and an optional symbol file name", &select);
  // The selecting name is compared with the symtab's whole file name: "a.c" does not select
  // "dir/a.c".
  for (objfile *o = objfile_list; o; o = o->next)
    for (struct symtab *s = o->symtabs; s; s = s->next)
      if (!select || std::strcmp(select, s->file_name) == 0)
        dump_symtab(o, s, stream);
  // Closes the output file and frees the words that "select" points into, so neither may be used
  // below this line.
  run_cleanups_to(mark);
}

// ---- Partial symtabs --------------------------------------------------------------------

static const char *const psymbol_class_words[] = {
  "undefined", "constant int", "static", "register", "pass by value", "pass by reference",
  "register parameter", "register address parameter", "stack parameter", "type", "label",
  "function", "constant bytes", "shuffled arg", nullptr, nullptr, "unresolved", "optimized out",
};

static void dump_psymbol_list (objfile *o, psymbol **list, int count, const char *what,
                               FILE *stream)
{
  paged_fprintf(stream, "  %s partial symbols:\n", what);
  for (int i = 0; i < count; i++)
    {
      psymbol *p = list[i];
      paged_fprintf(stream, "    `%s'", p->name);
      // Both spellings are listed whatever "print demangle" says, since the stored name is the one
      // the sorted runs are searched by.
      if (const char *demangled = symbol_demangled_name(p))
        paged_fprintf(stream, "  `%s'", demangled);
      paged_fprintf(stream, ", ");
      switch (p->name_space)
        {
        // The ordinary namespace is the usual case and is left unmarked; the others are named in
        // the line.
        case NAMESPACE_VARIABLE: break;
        case NAMESPACE_UNDEFINED: paged_fprintf(stream, "undefined namespace, "); break;
        case NAMESPACE_STRUCT: paged_fprintf(stream, "struct namespace, "); break;
        case NAMESPACE_LABEL: paged_fprintf(stream, "label namespace, "); break;
        default: paged_fprintf(stream, "<invalid namespace>, "); break;
        }
      unsigned cls = static_cast<unsigned>(p->address_class);
      // The table is indexed by the numeric value of address_class, so its order must follow that
      // enumeration and a new class needs a new entry. Positions 14 and 15 are null and the table
      // has 18 entries; 14, 15 and anything from 18 up print as "<invalid location>".
      const char *word = cls < std::size(psymbol_class_words) ? psymbol_class_words[cls] : nullptr;
      paged_fprintf(stream, "%s", word ? word : "<invalid location>");
      paged_fprintf(stream, ", ");
      dump_address(p->value.address, stream);
      paged_fprintf(stream, "\n");
    }
  (void) o;
}

static void dump_psymtab (objfile *o, psymtab *p, FILE *stream)
{
  paged_fprintf(stream, "\nPartial symtab for source file %s ", p->file_name);
  paged_fprintf(stream, "(object ");
  dump_pointer(p, stream);
  paged_fprintf(stream, ")\n\n");
  paged_fprintf(stream, "  Read from object file %s (", o->name);
  dump_pointer(o, stream);
  paged_fprintf(stream, ")\n");
  if (p->is_read_in)
    {
      // Once read in, a psymtab points to its full symtab. The function's address is printed
      // beside it to show which reader did the work.
      paged_fprintf(stream, "  Full symtab was read (at ");
      dump_pointer(p->symtab, stream);
      paged_fprintf(stream, " by function at ");
      dump_pointer(reinterpret_cast<const void *>(p->read_in), stream);
      paged_fprintf(stream, ")\n");
    }
  paged_fprintf(stream, "  Relocate symbols by ");
  // The number of offsets is kept in the objfile, not in the psymtab. A psymtab without an offset
  // table prints 0 for each of them.
  for (int i = 0; i < o->offset_count; i++)
    {
      if (i != 0)
        paged_fprintf(stream, ", ");
      // Marks a place where a long list may be broken, with the continuation line indented by this
      // string.
      set_wrap_point("    ");
      dump_address(p->offsets ? p->offsets->offsets[i] : 0, stream);
    }
  paged_fprintf(stream, "\n");
  paged_fprintf(stream, "  Symbols cover text addresses ");
  dump_address(p->text_start, stream);
  paged_fprintf(stream, "-");
  dump_address(p->text_end, stream);
  paged_fprintf(stream, "\n");
  paged_fprintf(stream, "  Depends on %d other partial symtabs.\n", p->dependency_count);
  // Each dependency is shown with the address that its own entry prints after "object", so the two
  // can be matched up.
  for (int i = 0; i < p->dependency_count; i++)
    {
      paged_fprintf(stream, "    %d ", i);
      dump_pointer(p->dependencies[i], stream);
      paged_fprintf(stream, " %s\n", p->dependencies[i]->file_name);
    }
  // The count is checked before the pointer is formed: with no symbols the array's base may be
  // null, and there is nothing to index.
  if (p->globals_count > 0)
    dump_psymbol_list(o, o->global_psymbol_array.base + p->globals_first, p->globals_count,
                      "Global", stream);
  if (p->statics_count > 0)
    dump_psymbol_list(o, o->static_psymbol_array.base + p->statics_first, p->statics_count,
                      "Static", stream);
  paged_fprintf(stream, "\n");
}

static void cmd_maint_print_psymbols (const char *argument, int)
{
  cmd_dont_repeat(nullptr, 0);
  cleanup_mark mark = push_cleanup(cleanup_do_nothing, nullptr);
  const char *select = nullptr;
  FILE *stream = dump_open_output(argument, "print-psymbols takes an output file name and optional symbol file name", &select);
  // Walks the psymtabs without expanding them, so the dump shows which files have been read in so
  // far and does not change that.
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (!select || std::strcmp(select, p->file_name) == 0)
        dump_psymtab(o, p, stream);
  run_cleanups_to(mark);
}

// ---- Minimal symbols --------------------------------------------------------------------

static char msymbol_kind_letter (msymbol_kind kind)
{
  // Capitals stand for external symbols and small letters for file-local ones, much as nm prints
  // them: 'T' is global text, 't' text local to a file. There is no default case, so a compiler
  // can warn about a new kind; a value outside the enumeration gives '?'.
  switch (kind)
    {
    case MSYM_UNKNOWN: return 'u';
    case MSYM_TEXT: return 'T';
    case MSYM_DATA: return 'D';
    case MSYM_BSS: return 'B';
    case MSYM_ABS: return 'A';
    case MSYM_TRAMPOLINE: return 'S';
    case MSYM_FILE_TEXT: return 't';
    case MSYM_FILE_DATA: return 'd';
    case MSYM_FILE_BSS: return 'b';
    }
  return '?';
}

static void dump_msymbols (objfile *o, FILE *stream)
{
  paged_fprintf(stream, "\nObject file %s:\n\n", o->name);
  // Both the count and the pointer are tested, because the loop below reads at least one entry to
  // look for the end.
  if (o->msymbol_count <= 0 || !o->msymbols)
    {
      paged_fprintf(stream, "No minimal symbols found.\n");
      return;
    }
  int listed = 0;
  // The table ends with an entry whose name is null, and the loop relies on that entry and not on
  // the count. Installed tables must keep it, or the loop runs off the end.
  for (msymbol *m = o->msymbols; m->name; m++, listed++)
    {
      poll_interrupt();
      paged_fprintf(stream, "[%2d] %c ", listed, msymbol_kind_letter(m->kind));
      dump_address(m->address, stream);
      paged_fprintf(stream, " %s", m->name);
      if (m->section)
        paged_fprintf(stream, " section %s", m->section->name);
      // The demangled name is read only for the languages that have one; for other languages the
      // field is not consulted.
      if ((m->language == language_cplus || m->language == language_chill) && m->demangled_name)
        paged_fprintf(stream, "  %s", m->demangled_name);
      paged_fprintf(stream, "\n");
    }
  // Compares the entries reached before the end marker with the recorded count. A difference means
  // that the table and its count have drifted apart; it is a warning, so the rest of the dump
  // still follows.
  if (listed != o->msymbol_count)
    report_warning("internal error:  minimal symbol count %d != %d", o->msymbol_count, listed);
  paged_fprintf(stream, "\n");
}

static void cmd_maint_print_msymbols (const char *argument, int)
{
  cmd_dont_repeat(nullptr, 0);
  cleanup_mark mark = push_cleanup(cleanup_do_nothing, nullptr);
  const char *select = nullptr;
  FILE *stream = dump_open_output(argument, "print-msymbols takes an output file name and optional symbol file name", &select);
  // The selecting name is compared with the objfile's name here, because minimal symbols are kept
  // per objfile and not per source file.
  for (objfile *o = objfile_list; o; o = o->next)
    if (!select || std::strcmp(select, o->name) == 0)
      dump_msymbols(o, stream);
  paged_fprintf(stream, "\n\n");
  run_cleanups_to(mark);
}

// ---- Objfiles and statistics ------------------------------------------------------------

static void cmd_maint_print_objfiles (const char *, int)
{
  FILE *stream = dump_stdout();
  for (objfile *o = objfile_list; o; o = o->next)
    {
      poll_interrupt();
      paged_fprintf(stream, "\nObject file %s:  ", o->name);
      paged_fprintf(stream, "Objfile at ");
      dump_pointer(o, stream);
      paged_fprintf(stream, ", zib at ");
      dump_pointer(o->file, stream);
      paged_fprintf(stream, ", %d minsyms\n\n", o->msymbol_count);
      // An objfile with no psymtabs gets no heading for them, and the same holds for the symtabs
      // below.
      if (o->psymtabs)
        {
          paged_fprintf(stream, "Psymtabs:\n");
          for (psymtab *p = o->psymtabs; p; p = p->next)
            {
              paged_fprintf(stream, "%s at ", p->file_name);
              dump_pointer(p, stream);
              paged_fprintf(stream, ", ");
              // Each psymtab points back to its objfile. If that is not the objfile whose chain it
              // was reached through, the links contradict each other, and the entry is flagged.
              if (p->objfile != o)
                paged_fprintf(stream, "NOT ON CHAIN!  ");
              set_wrap_point("  ");
            }
          paged_fprintf(stream, "\n\n");
        }
      if (o->symtabs)
        {
          paged_fprintf(stream, "Symtabs:\n");
          for (struct symtab *s = o->symtabs; s; s = s->next)
            {
              paged_fprintf(stream, "%s at ", s->file_name);
              dump_pointer(s, stream);
              paged_fprintf(stream, ", ");
              // The same cross-check for the full symtabs: the back pointer must name the objfile
              // being listed.
              if (s->objfile != o)
                paged_fprintf(stream, "NOT ON CHAIN!  ");
              set_wrap_point("  ");
            }
          paged_fprintf(stream, "\n\n");
        }
    }
}

static void cmd_maint_print_statistics (const char *, int)
{
  FILE *stream = dump_stdout();
  for (objfile *o = objfile_list; o; o = o->next)
    {
      paged_fprintf(stream, "Statistics for '%s':\n", o->name);
      const objfile_statistics &st = o->stats;
      // Counters that are zero are left out, so an objfile shows lines only for the kinds of data
      // it supplied. The memory totals further down are printed in any case.
      if (st.stabs > 0)
        paged_fprintf(stream, "  Number of \"stab\" symbols read: %d\n", st.stabs);
      if (st.msymbols > 0)
        paged_fprintf(stream, "  Number of \"minimal symbols read: %d\n", st.msymbols);
      if (st.psymbols > 0)
        paged_fprintf(stream, "  Number of \"partial symbols read: %d\n", st.psymbols);
      if (st.symbols > 0)
        paged_fprintf(stream, "  Number of \"full symbols read: %d\n", st.symbols);
      if (st.types > 0)
        paged_fprintf(stream, "  Number of \"types defined: %d\n", st.types);
      if (st.string_table_bytes > 0)
        paged_fprintf(stream, "  Space used by a.out string tables: %d\n", st.string_table_bytes);
      paged_fprintf(stream, "  Total memory used for psymbol arena: %d\n",
                    static_cast<int>(arena_bytes_used(&o->psymbol_arena)));
      // The byte cache keeps its strings in an arena of its own, which is why its size can be
      // asked for in the same way as the others.
      paged_fprintf(stream, "  Total memory used for psymbol cache: %d\n",
                    static_cast<int>(arena_bytes_used(&o->psymbol_cache.storage)));
      paged_fprintf(stream, "  Total memory used for symbol arena: %d\n",
                    static_cast<int>(arena_bytes_used(&o->symbol_arena)));
      paged_fprintf(stream, "  Total memory used for type arena: %d\n",
                    static_cast<int>(arena_bytes_used(&o->type_arena)));
    }
  // A second walk over the objfiles, so that the cache figures come together after the statistics
  // of the last objfile.
  for (objfile *o = objfile_list; o; o = o->next)
    {
      paged_fprintf(stream, "Byte cache statistics for '%s':\n", o->name);
      byte_cache_print_statistics(&o->psymbol_cache, "partial symbol cache");
    }
}

// ---- The check ------------------------------------------------------------------------

static void check_psymbols (psymtab *p, psymbol **list, int count, const block *b,
                            const char *kind)
{
  // Looks each partial symbol up in the full block by its stored name and namespace. A missing one
  // is printed and the loop goes on, so one run lists all the mismatches of a psymtab, where a
  // lookup by name would stop with an error at the first.
  for (int i = 0; i < count; i++)
    if (!block_find_symbol(b, list[i]->name, list[i]->name_space))
      {
        paged_printf("%s symbol `", kind);
        paged_puts(list[i]->name);
        paged_printf("' only found in %s psymtab\n", p->file_name);
      }
}

static void cmd_maint_check_symtabs (const char *, int)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      {
        // The check needs the full symbols, so each psymtab is expanded here. On a large program
        // this takes time and memory, and the symtabs stay read in afterwards.
        struct symtab *s = expand_psymtab(p);
        // Without a symtab or its blocks there is nothing to compare with, and the psymtab is
        // passed over without a message.
        if (!s || !s->blocks)
          continue;
        const block *global = s->blocks->blocks[GLOBAL_BLOCK];
        const block *statics = s->blocks->blocks[STATIC_BLOCK];
        // Static partial symbols are looked for in the static block and global ones in the global
        // block, so a symbol that ended up in the wrong scope is reported as missing.
        check_psymbols(p, o->static_psymbol_array.base + p->statics_first, p->statics_count,
                       statics, "Static");
        check_psymbols(p, o->global_psymbol_array.base + p->globals_first, p->globals_count,
                       global, "Global");
        // An end below the start is reported on its own and first, since comparing such a range
        // with the symtab's would mean nothing.
        if (p->text_end < p->text_start)
          {
            paged_printf("Psymtab %s covers bad range ", p->file_name);
            dump_address(p->text_start, stdout);
            paged_printf(" - ");
            dump_address(p->text_end, stdout);
            paged_printf("\n");
          }
        else if (p->text_end != 0
                 && (global->start > p->text_start || global->end < p->text_end))
          {
            // Reached when the psymtab claims text outside the global block: with psymtab
            // 0x1000..0x1800 and block 0x1000..0x1700, the end 0x1700 is below 0x1800. A psymtab
            // whose end is 0 has no text recorded and is not compared.
            paged_printf("Psymtab %s covers ", p->file_name);
            dump_address(p->text_start, stdout);
            paged_printf(" - ");
            dump_address(p->text_end, stdout);
            paged_printf(" but symtab covers only ");
            dump_address(global->start, stdout);
            paged_printf(" - ");
            dump_address(global->end, stdout);
            paged_printf("\n");
          }
      }
}

// ---- Sections -------------------------------------------------------------------------

struct section_flag_word {
  // The mask that is tested against a section's flags.
  uint32_t bit;
  // Starts with a space, so the words can be printed one after another with no separator, and a
  // section without flags leaves nothing behind its name.
  const char *word;
};

static const section_flag_word section_flag_words[] = {
  { ZIB_SEC_ALLOC, " ALLOC" },           { ZIB_SEC_LOAD, " LOAD" },
  { ZIB_SEC_RELOC, " RELOC" },           { ZIB_SEC_READONLY, " READONLY" },
  { ZIB_SEC_CODE, " CODE" },             { ZIB_SEC_DATA, " DATA" },
  { ZIB_SEC_ROM, " ROM" },               { ZIB_SEC_CONSTRUCTOR, " CONSTRUCTOR" },
  { ZIB_SEC_HAS_CONTENTS, " HAS_CONTENTS" }, { ZIB_SEC_NEVER_LOAD, " NEVER_LOAD" },
  { ZIB_SEC_COFF_SHARED_LIBRARY, " COFF_SHARED_LIBRARY" }, { ZIB_SEC_IS_COMMON, " IS_COMMON" },
};

// A number in the current language's hexadecimal notation with 8 digits.
static void print_hex8 (uint64_t value)
{
  // The digits and any prefix follow the current language, so the same section table can look
  // different after the language is changed.
  paged_printf("%s", language_hex_string_custom(static_cast<int64_t>(value), "08"));
}

static void dump_file_sections (const char *heading, zib_file *file)
{
  paged_printf("%s", heading);
  paged_printf("    `%s', ", file->filename);
  set_wrap_point("        ");
  paged_printf("file type %s.\n", file->vector->name);
  for (zib_section *s = file->sections; s; s = s->next)
    {
      paged_printf("    ");
      print_hex8(s->vma);
      paged_printf("->");
      // The end address is the first one past the section: vma 0x1000 with size 0x200 prints
      // 0x1200. The number after "at" is the position of the contents in the file, not an address.
      print_hex8(s->vma + s->size);
      paged_printf(" at ");
      print_hex8(s->contents_position);
      paged_printf(": %s", s->name);
      // The words come out in the order of the table, not in the order of the bits.
      for (const section_flag_word &f : section_flag_words)
        if (s->flags & f.bit)
          paged_printf("%s", f.word);
      paged_printf("\n");
    }
}

static void cmd_maint_info_sections (const char *, int)
{
  // With no exec file the command prints nothing and reports no error.
  if (zib_file *exec = exec_file_object())
    dump_file_sections("Exec file:\n", exec);
}

// ---- Translate-address ----------------------------------------------------------------

// The first section called "name" of any objfile, or null.
static zib_section *first_section_named (const char *name)
{
  // An objfile need not have a file behind it, and such a one has no sections to offer here.
  for (objfile *o = objfile_list; o; o = o->next)
    if (o->file)
      for (zib_section *s = o->file->sections; s; s = s->next)
        if (s->name && std::strcmp(s->name, name) == 0)
          return s;
  return nullptr;
}

// The section called "name" whose current range (in whatever objfile, relocated as that
// objfile is) holds "address"; "fallback" when none does.  A file loaded twice at two
// addresses has two such sections, and the address says which one is meant.
static zib_section *section_named_holding (const char *name, uint64_t address,
                                           zib_section *fallback)
{
  // The test of "s" covers an objfile without a section array; sections_end points one past the
  // last entry. With ".text" at 0x1000..0x2000 in one objfile and at 0x5000..0x6000 in another,
  // address 0x5010 selects the second.
  for (objfile *o = objfile_list; o; o = o->next)
    for (objfile_section *s = o->sections; s && s < o->sections_end; s++)
      if (s->section && s->section->name && std::strcmp(s->section->name, name) == 0
          && address >= s->address && address < s->end_address)
        return s->section;
  return fallback;
}

static void cmd_maint_translate_address (const char *argument, int)
{
  if (!argument || !*argument)
    report_error("requires argument (address or section + address)");
  const char *p = argument;
  zib_section *section = nullptr;
  std::string section_name;
  // A leading digit means that the whole argument is an address. Anything else is taken as a
  // section name followed by an address, so an expression that starts with a symbol name is read
  // as a section. The casts to unsigned char are needed because the ctype functions do not accept
  // negative values.
  if (!std::isdigit(static_cast<unsigned char>(*p)))
    {
      while (*p && !std::isspace(static_cast<unsigned char>(*p)))
        p++;
      // The word ran to the end of the argument, so there is a section name but no address.
      if (!*p)
        report_error("Need to specify <section-name> and <address>");
      section_name.assign(argument, p);
      // The name is checked before the address is evaluated, so a mistyped section is reported as
      // such.
      section = first_section_named(section_name.c_str());
      if (!section)
        report_error("Unknown section %s.", section_name.c_str());
      while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    }
  uint64_t address = eval_string_to_address(p);
  // The first section of that name served to prove that it exists. Now that the address is known,
  // the one that really holds it takes its place, and the first stays if none does.
  if (section)
    section = section_named_holding(section_name.c_str(), address, section);
  // With a section the search is limited to it, which matters when sections overlap in address;
  // without one the address alone decides.
  msymbol *m = section ? msymbol_at_pc_in_section(address, section) : msymbol_at_pc(address);
  if (m)
    {
      const char *name = m->name;
      if (print_demangle && (m->language == language_cplus || m->language == language_chill)
          && m->demangled_name)
        name = m->demangled_name;
      // The distance from the symbol is printed in decimal: a symbol at 0x1000 and the address
      // 0x1010 give "+16" after the name.
      paged_printf("%s+%u\n", name, static_cast<unsigned>(address - m->address));
    }
  else if (section)
    paged_printf("no symbol at %s:0x%08x\n", section_name.c_str(), static_cast<unsigned>(address));
  else
    paged_printf("no symbol at 0x%08x\n", static_cast<unsigned>(address));
}

// ---- Time and space -------------------------------------------------------------------

// Sets "*counter" to the decimal value of the argument; without one, says the command
// takes a number and changes nothing.
static void maint_set_counter (const char *argument, const char *command, int *counter)
{
  // Only a missing argument is refused. Other text goes through strtol with no end pointer: "5x"
  // sets 5, and a word without digits sets 0, which turns the display off.
  if (!argument)
    {
      raw_printf("\"maintenance %s\" takes a numeric argument.\n", command);
      return;
    }
  *counter = static_cast<int>(std::strtol(argument, nullptr, 10));
}

static void cmd_maint_time (const char *argument, int)
{
  maint_set_counter(argument, "time", &report_command_time);
}

static void cmd_maint_space (const char *argument, int)
{
  maint_set_counter(argument, "space", &report_command_space);
}

// ---- Registration -----------------------------------------------------------------------

static command_record *maintenance_info_commands = nullptr;
// Like the info list above, this starts empty and is filled by registration through its address.
static command_record *maintenance_print_commands = nullptr;

// Runs when the prefix is given without a subcommand, and lists the commands registered under it
// so far.
static void cmd_maintenance_info (const char *, int)
{
  raw_printf("\"maintenance info\" must be followed by the name of an info command.\n");
  print_command_list_help(maintenance_info_commands, "maintenance info ", class_none, stdout);
}

static void cmd_maintenance_print (const char *, int)
{
  raw_printf("\"maintenance print\" must be followed by the name of a print command.\n");
  print_command_list_help(maintenance_print_commands, "maintenance print ", class_none, stdout);
}

// One row for each command, so that adding a dump takes a handler and a table entry and no change
// to register_maintenance_dumps.
struct maint_command {
  const char *name;
  command_function handler;
  // The address of the list head, not its value: the heads are still null when this table is
  // initialised and change as commands are added.
  command_record **list;
  const char *doc;
};

// In the order the maintenance module registers them, after "maintenance demangle".
static const maint_command maint_dump_commands[] = {
  { "time", cmd_maint_time, &maintenance_commands,
    "Set the display of time usage.\n"
    "If nonzero, will cause the execution time for each command to be\n"
    "displayed, following the command's output." },
  { "space", cmd_maint_space, &maintenance_commands,
    "Set the display of space usage.\n"
    "If nonzero, will cause the execution space for each command to be\n"
    "displayed, following the command's output." },
  { "type", handle_maint_print_type, &maintenance_print_commands,
    "Print a type chain for a given symbol.\n"
    "For each node in a type chain, print the raw data for each member of\n"
    "the type structure, and the interpretation of the data." },
  { "symbols", cmd_maint_print_symbols, &maintenance_print_commands,
    "Print dump of current symbol definitions.\n"
    "Entries in the full symbol table are dumped to file OUTFILE.\n"
    "If a SOURCE file is specified, dump only that file's symbols." },
  { "msymbols", cmd_maint_print_msymbols, &maintenance_print_commands,
    "Print dump of current minimal symbol definitions.\n"
    "Entries in the minimal symbol table are dumped to file OUTFILE.\n"
    "If a SOURCE file is specified, dump only that file's minimal symbols." },
  { "psymbols", cmd_maint_print_psymbols, &maintenance_print_commands,
    "Print dump of current partial symbol definitions.\n"
    "Entries in the partial symbol table are dumped to file OUTFILE.\n"
    "If a SOURCE file is specified, dump only that file's partial symbols." },
  { "objfiles", cmd_maint_print_objfiles, &maintenance_print_commands,
    "Print dump of current object file definitions." },
  { "statistics", cmd_maint_print_statistics, &maintenance_print_commands,
    "Print statistics about internal vorn state." },
  { "check-symtabs", cmd_maint_check_symtabs, &maintenance_commands,
    "Check consistency of psymtabs and symtabs." },
  { "translate-address", cmd_maint_translate_address, &maintenance_commands,
    "Translate a section name and address to a symbol." },
};

// Ties the two prefix words to their lists. The "print" prefix gets the same list head that the
// table above uses for the dumps, and that shared head is what makes "maintenance print symbols"
// reachable.
void register_maintenance_prefixes ()
{
  register_prefix_command("info", class_internals, cmd_maintenance_info,
                          "Commands for showing internal info about the program being debugged.",
                          &maintenance_info_commands, "maintenance info ", 0,
                          &maintenance_commands);
  register_command("sections", class_internals, cmd_maint_info_sections,
                   "List the ZIB sections of the exec and core files.", &maintenance_info_commands);
  register_prefix_command("print", class_internals, cmd_maintenance_print,
                          "Maintenance command for printing VORN internal state.",
                          &maintenance_print_commands, "maintenance print ", 0,
                          &maintenance_commands);
}

void register_maintenance_dumps ()
{
  for (const maint_command &c : maint_dump_commands)
    register_command(c.name, class_internals, c.handler, c.doc, c.list);
  // The setting writes straight into watchdog_timeout. The record returned here is the "set"
  // command.
  command_record *c = register_setting("watchdog", class_internals, kind_count, &watchdog_timeout,
                                       "Set watchdog timer.\n"
                                       "When non-zero, this timeout is used instead of waiting forever for a target to\n"
                                       "finish a low-level step or continue operation.  If the specified amount of time\n"
                                       "passes without a response from the target, an error occurs.",
                                       &set_subcommands);
  // Builds the matching "show watchdog" from the "set" record, so both work on the same variable
  // and share the help text.
  derive_show_command(c, &show_subcommands);
}

// symtab/symfile.cpp: loading symbol files: the reader registry, opening a symbol file,
// running its reader on a new objfile, expanding partial symtabs, re-reading files that
// changed on disk, the language of "main", and the commands "symbol-file",
// "add-symbol-file" and "add-shared-symbol-files" with the module initialiser that
// registers them.
// Divisions: state; the registry; opening; loading; expansion; re-reading; the language of
// main; commands; the initialiser.
#include "symtab/symtab.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/commands.h"
#include "core/errors.h"
#include "core/input_backend.h"
#include "core/cli.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "platform/host.h"
#include "support/strings.h"
#include "zib/zib.h"

// Cuts the links that types of other objfiles hold into "o" (the type module's).
void types_forget_objfile (objfile *o);

// ---- State ----------------------------------------------------------------------------------

static symbol_reader *symbol_reader_list = nullptr;
// When nonzero, load_symbol_file expands every partial symtab of each file it loads, as if readnow
// had been passed.
int expand_all_on_load = 0;
// If set, these two hooks replace the printed "Reading symbols from" and "done." messages. They
// run only where the message would have been printed, that is when from_tty or verbose_flag is
// set.
void (*on_symbol_file_reading) (const char *file_name) = nullptr;
void (*on_symbol_file_done) () = nullptr;
// All members are null until symfile_module_init fills them, so the helpers below test a member
// before calling through it.
symfile_services symfile_hooks = {};

// "set symbol-reloading": kept and shown, consulted by nothing.
static int symbol_reloading = 0;

// UINT64_MAX is the "no answer" value. It is stored before the hook runs, so a missing hook, or
// one that leaves the address alone, reads as "not known" to both commands that call this.
static void ask_relocation (const char *base_name, uint64_t *address)
{
  *address = UINT64_MAX;
  if (symfile_hooks.ask_target_relocation)
    symfile_hooks.ask_target_relocation(base_name, address);
}

static void reset_frames ()
{
  if (symfile_hooks.reset_frame_cache)
    symfile_hooks.reset_frame_cache();
}

// ---- The registry ---------------------------------------------------------------------------

void register_symbol_reader (symbol_reader *reader)
{
  // Readers go in at the front, so of two with the same flavour the one registered last is found
  // first.
  reader->next = symbol_reader_list;
  symbol_reader_list = reader;
}

// Picks the reader by the format family of the objfile's file. An objfile without a file or format
// vector looks for flavour 0. If nothing matches, this ends in an error and o->reader is left as
// it was.
void select_symbol_reader (objfile *o)
{
  const zib_format_vector *format = o->file ? o->file->vector : nullptr;
  int flavour = format ? format->format_family : 0;
  for (symbol_reader *r = symbol_reader_list; r; r = r->next)
    if (r->flavour == flavour)
      {
        o->reader = r;
        return;
      }
  report_error("Symbol format `%s' unknown.", format && format->name ? format->name : "unknown");
}

// ---- Opening --------------------------------------------------------------------------------

// Opens "name" read-only, as given first, then (for a name without a directory) in each
// directory of PATH; on success "*opened" becomes the full name that opened it (heap),
// so that the objfile keeps finding its file after a change of directory.
static int open_on_path (const std::string &name, char **opened)
{
  return open_on_search_path(std::getenv("PATH"), 1, name.c_str(), O_RDONLY, 0, opened);
}

// Returns an open file already identified as an object file, or leaves through an error; it never
// returns null. The caller takes over both the file and its heap-allocated filename, which
// load_symbol_file later frees separately.
zib_file *open_symbol_file (const char *name)
{
  std::string expanded = input_expand_tildes(name);
  char *opened = nullptr;
  int fd = open_on_path(expanded, &opened);
  if (fd < 0)
    {
      // The second attempt, with the host's executable suffix, overwrites errno. The first value
      // is put back before reporting, so the message explains why the name as typed failed.
      int saved = errno;
      const char *suffix = host().executable_suffix;
      if (suffix && *suffix)
        fd = open_on_path(expanded + suffix, &opened);
      if (fd < 0)
        {
          errno = saved;
          report_system_error(expanded.c_str());
        }
    }
  zib_file *file = zib_open_descriptor(opened, nullptr, fd);
  if (!file)
    {
      // No file object was made to take over the descriptor, so it is closed by hand here. The
      // name is copied first because the heap string is freed before the message is formatted.
      close(fd);
      std::string text = opened;
      std::free(opened);
      report_error("\"%s\": can't open to read symbols: %s.", text.c_str(),
                   zib_error_text(zib_last_error()));
    }
  file->cacheable = true;
  if (!zib_identify_format(file, zib_kind_object))
    {
      // Name and reason are copied while the file is still open: the close may disturb the
      // library's last error, and the name is freed before the report.
      std::string text = opened;
      const char *why = zib_error_text(zib_last_error());
      std::string reason = why ? why : "";
      zib_close_file(file);
      std::free(opened);
      report_error("\"%s\": can't read symbols: %s.", text.c_str(), reason.c_str());
    }
  return file;
}

// ---- Loading --------------------------------------------------------------------------------

// A file opened for an objfile that does not own it yet.
struct unowned_file {
  zib_file *file;
  char *name;                                  // the file's `filename`
};

static void close_unowned_file (void *argument)
{
  // The file goes before the name, because until ownership passes to an objfile the file's
  // filename still points at that string.
  auto *u = static_cast<unowned_file *>(argument);
  if (u->file)
    zib_close_file(u->file);
  std::free(u->name);
  *u = {};
}

static void destroy_objfile_cleanup (void *argument)
{
  objfile_destroy(static_cast<objfile *>(argument));
}

static void reset_dependents_cleanup (void *)
{
  reset_symbol_dependents();
}

static bool any_symbols_loaded ()
{
  return any_symtabs_loaded() || any_psymtabs_loaded();
}

// The section an added file's address is the address of: ".text", else the loadable
// section of the lowest address (the larger, then the later, of equal ones).
static zib_section *lowest_section (zib_file *file)
{
  // A section called ".text" wins even when another loadable section lies lower. Otherwise, of
  // sections at 0x2000 (size 0x100), 0x1000 (size 0x40) and 0x1000 (size 0x80), the last is
  // chosen. The result is null when nothing is loadable.
  if (zib_section *text = zib_find_section(file, ".text"))
    return text;
  zib_section *lowest = nullptr;
  for (zib_section *s = file->sections; s; s = s->next)
    {
      if (!(s->flags & ZIB_SEC_LOAD))
        continue;
      if (!lowest || s->vma < lowest->vma
          || (s->vma == lowest->vma && s->size >= lowest->size))
        lowest = s;
    }
  return lowest;
}

// Cleanups ending the complaint series of a load that fails, so that later complaints
// print in their own form again (a load that succeeds ends its series itself).
static void end_complaint_series (void *)
{
  reset_complaints(0, 0);
}

static void end_verbose_complaint_series (void *)
{
  reset_complaints(0, 1);
}

// Fills a freshly created objfile. For an added file "address" is where its lowest section sits in
// memory, and it is turned into an offset below; for a main file it is ignored. On any error the
// cleanups destroy "o", so a caller must not use it after a failure.
void read_symbols_into_objfile (objfile *o, uint64_t address, int main_flag, int verbose)
{
  // Pushed before anything can fail, so that no half-made objfile stays behind.
  cleanup_mark mark = push_cleanup(destroy_objfile_cleanup, o);
  objfile_init_entry_info(o);
  // Done before the old main objfile is touched, so a file in an unknown format fails here and
  // leaves the previous symbols in place.
  select_symbol_reader(o);

  if (main_flag)
    {
      // Pushed before the old main objfile is destroyed: if the load then fails, whatever still
      // refers to the old symbols is reset.
      push_cleanup(reset_dependents_cleanup, nullptr);
      if (main_objfile && main_objfile != o)
        objfile_destroy(main_objfile);
      // There is no main objfile while the new one is being read. finish_symbol_file_load sets it,
      // so a failed load leaves null here rather than a pointer to a destroyed record.
      main_objfile = nullptr;
      if (o->reader->new_objfile)
        o->reader->new_objfile(o);
      // A main file keeps the addresses it was linked at, so its offset is zero.
      address = 0;
    }
  else if (zib_section *lowest = lowest_section(o->file))
    {
      if (!(lowest->flags & ZIB_SEC_CODE))
        report_warning("Lowest section in %s is %s at 0x%lx", o->name, lowest->name,
                       static_cast<unsigned long>(lowest->vma));
      // From here on "address" is an offset, not a position. A file whose .text is linked at
      // 0x1000 and loaded at 0x40001000 gives 0x40000000, which is then applied to every section.
      address -= lowest->vma;
    }
  else
    report_warning("no loadable sections found in added symbol-file %s", o->name);

  if (o->reader->init)
    o->reader->init(o);
  reset_complaints(1, verbose);
  // A cleanup gets a single pointer argument, so the choice between the two closing forms is made
  // by picking the function.
  push_cleanup(verbose ? end_verbose_complaint_series : end_complaint_series, nullptr);

  // A reader may compute its own per-section offsets; without that operation one offset is used
  // for all sections.
  section_offset_table *offsets = o->reader->section_offsets
                                  ? o->reader->section_offsets(o, address)
                                  : symfile_offsets_uniform(o, address);
  o->offsets = offsets;
  if (address != 0)
    for (objfile_section *s = o->sections; s && s < o->sections_end; s++)
      {
        // The old offset is taken out before the new one goes in, so a section that already
        // carries this offset does not move twice. With offset 0, address 0x1000 and a new offset
        // of 0x40000000 it ends at 0x40001000.
        s->address = s->address - s->offset + address;
        s->end_address = s->end_address - s->offset + address;
        s->offset = address;
      }

  o->reader->read(o, offsets, main_flag);

  // The test takes no objfile: it asks about all loaded symbols, so an added file without symbols
  // prints nothing when other symbols are present.
  if (!any_symbols_loaded())
    {
      set_wrap_point("");
      paged_puts("(no debugging symbols found)...");
      set_wrap_point("");
    }
  // The pointer types of char and void print as pointers again, not by a reader's name.
  if (builtin_char && builtin_char->pointer_type)
    builtin_char->pointer_type->name = nullptr;
  if (builtin_void && builtin_void->pointer_type)
    builtin_void->pointer_type->name = nullptr;
  o->flags |= symbols_read;
  // Success: the cleanups are dropped without being run, so the objfile survives and the complaint
  // series stays open until finish_symbol_file_load ends it.
  drop_cleanups_to(mark);
}

// Second half of a load, to be called after read_symbols_into_objfile has succeeded. A new main
// file resets everything that depends on symbols; an added file only has the breakpoints resolved
// again.
void finish_symbol_file_load (objfile *o, int main_flag, int verbose)
{
  if (main_flag)
    {
      main_objfile = o;
      reset_symbol_dependents();
    }
  else if (symtab_hooks.reresolve_all_breakpoints)
    symtab_hooks.reresolve_all_breakpoints();
  reset_complaints(0, verbose);
}

// Opens, optionally confirms, creates the objfile, reads it and finishes the load. Failure at any
// stage is an error, so the returned objfile is never null. A zero main_flag adds the file beside
// those already loaded, and the question about replacing symbols is not asked.
objfile *load_symbol_file (const char *name, int from_tty, uint64_t address, int main_flag,
                           int mapped, int readnow)
{
  zib_file *file = open_symbol_file(name);
  // The name is remembered separately because file->filename is redirected to the objfile's own
  // copy below, after which this is the only pointer left to the heap string.
  unowned_file pending = { file, const_cast<char *>(file->filename) };
  cleanup_mark mark = push_cleanup(close_unowned_file, &pending);

  // The file has been opened and identified by now, so a bad name fails before the user is asked
  // anything. A refusal closes the file through the cleanup.
  if (any_symbols_loaded() && main_flag && from_tty
      && !ask_yes_no("Load new symbol table from \"%s\"? ", name))
    report_error("Not confirmed.");

  objfile *o = objfile_create(file, mapped);
  // The objfile owns the file now; its name outlives the file, which the cache may
  // reopen by it.
  file->filename = o->name;
  std::free(pending.name);
  // Ownership has moved, so the record is emptied and its cleanup dropped; running it now would
  // close a file the objfile uses.
  pending = {};
  drop_cleanups_to(mark);

  bool talk = from_tty || verbose_flag;
  if (talk)
    {
      if (on_symbol_file_reading)
        on_symbol_file_reading(name);
      else
        {
          paged_printf("Reading symbols from %s...", name);
          set_wrap_point("");
          flush_stream(debugger_stdout);
        }
    }

  // from_tty also serves as the verbose flag of the complaint series, and the same value goes to
  // finish_symbol_file_load so that the series ends in the form it began.
  read_symbols_into_objfile(o, address, main_flag, from_tty);

  if (readnow || expand_all_on_load)
    {
      if (talk)
        {
          paged_puts("expanding to full symbols...");
          set_wrap_point("");
          flush_stream(debugger_stdout);
        }
      for (psymtab *p = o->psymtabs; p; p = p->next)
        expand_psymtab(p);
    }

  if (talk)
    {
      if (on_symbol_file_done)
        on_symbol_file_done();
      else
        {
          paged_puts("done.\n");
          flush_stream(debugger_stdout);
        }
    }
  finish_symbol_file_load(o, main_flag, from_tty);
  return o;
}

// ---- Expansion ------------------------------------------------------------------------------

static void leave_symbol_reading (void *)
{
  symbol_reading_depth--;
}

// Returns the full symtab, reading it in on first use. A psymtab already read, or one without a
// read_in function, is not read again, so repeated calls are cheap. The result can be null even
// for a non-null "p".
symtab *expand_psymtab (psymtab *p)
{
  if (!p)
    return nullptr;
  if (!p->symtab && !p->is_read_in && p->read_in)
    {
      // The depth is lowered by a cleanup, so it comes back into balance when read_in leaves
      // through an error as well as when it returns.
      cleanup_mark mark = push_cleanup(leave_symbol_reading, nullptr);
      symbol_reading_depth++;
      p->read_in(p);
      run_cleanups_to(mark);
    }
  return p->symtab;
}

// ---- Re-reading -----------------------------------------------------------------------------

// Moves the rebuilt section table by the offsets in force, as a relocation moves it.
static void apply_offsets_to_sections (objfile *o)
{
  if (!o->offsets)
    return;
  const uint64_t *offsets = o->offsets->offsets;
  for (objfile_section *s = o->sections; s && s < o->sections_end; s++)
    {
      // The kinds are tested in order: a section flagged both code and load takes offsets[0],
      // other loaded or data sections take offsets[1], and the rest, including one with no
      // underlying section, take offsets[2].
      uint32_t flags = s->section ? s->section->flags : 0;
      uint64_t d = (flags & ZIB_SEC_CODE) ? offsets[0]
                 : (flags & (ZIB_SEC_LOAD | ZIB_SEC_DATA)) ? offsets[1]
                 : offsets[2];
      s->address += d;
      s->end_address += d;
    }
}

// Empties everything the objfile holds except its record, name, file and place in the
// list, and begins its arenas and cache again.
static void empty_objfile (objfile *o)
{
  // Global pointers into the objfile's storage are dropped first, while the arenas still exist:
  // both the containment test and the read of default_source_symtab->objfile need that memory
  // intact.
  if (last_lookup_block && arena_contains(&o->symbol_arena, last_lookup_block))
    last_lookup_block = nullptr;
  if (default_source_symtab && default_source_symtab->objfile == o)
    {
      default_source_symtab = nullptr;
      default_source_line = 0;
    }
  if (symtab_hooks.clear_pc_function_cache)
    symtab_hooks.clear_pc_function_cache();
  types_forget_objfile(o);
  // The full names are separate heap strings reachable only through the symtabs, so they must be
  // freed before the arena holding the symtabs goes.
  for (symtab *s = o->symtabs; s; s = s->next)
    std::free(s->full_name);
  // The reader's finish runs while reader_state and the arenas are still there for it to use.
  if (o->reader && o->reader->finish)
    o->reader->finish(o);
  // The pointer arrays come from the heap, but the partial symbols they point to live in
  // psymbol_cache, which is freed just after.
  std::free(o->global_psymbol_array.base);
  std::free(o->static_psymbol_array.base);
  o->global_psymbol_array = {};
  o->static_psymbol_array = {};
  byte_cache_free(&o->psymbol_cache);
  arena_free_to(&o->psymbol_arena, nullptr);
  arena_free_to(&o->symbol_arena, nullptr);
  arena_free_to(&o->type_arena, nullptr);
  // These fields pointed into storage just released; cleared, they let the record be filled again
  // like a new one.
  o->sections = o->sections_end = nullptr;
  o->symtabs = nullptr;
  o->psymtabs = nullptr;
  o->free_psymtabs = nullptr;
  o->msymbols = nullptr;
  o->msymbol_count = 0;
  o->fundamental_types = nullptr;
  o->reader_state = nullptr;
  o->format_state = nullptr;
  o->offsets = nullptr;
  byte_cache_begin(&o->psymbol_cache);
  arena_begin_checked(&o->psymbol_arena);
  arena_begin_checked(&o->symbol_arena);
  arena_begin_checked(&o->type_arena);
}

// Reads the changed file of "o" again into the same record.
static void reread_objfile (objfile *o, int64_t new_mtime)
{
  paged_printf("`%s' has changed; re-reading symbols.\n", o->name);
  // From here a failure destroys the whole objfile instead of keeping old symbols for a changed
  // file, and the second cleanup resets what depended on them.
  cleanup_mark mark = push_cleanup(destroy_objfile_cleanup, o);
  push_cleanup(reset_dependents_cleanup, nullptr);

  if (!zib_close_file(o->file))
    report_error("Can't close ZIB for %s: %s", o->name, zib_error_text(zib_last_error()));
  // Closed: a failure from here on must not close it again.
  o->file = nullptr;
  zib_file *file = zib_open_read(o->name, nullptr);
  if (!file)
    report_error("Can't open %s to read symbols.", o->name);
  o->file = file;
  file->cacheable = true;
  if (!zib_identify_format(file, zib_kind_object))
    report_error("Can't read symbols from %s: %s.", o->name, zib_error_text(zib_last_error()));

  // The table is copied by value because it can lie in the psymbol arena, where a previous re-read
  // put it, and empty_objfile frees that arena. Carrying it over keeps an added file at the
  // address it was loaded at.
  section_offset_table saved = {};
  bool had_offsets = o->offsets != nullptr;
  if (had_offsets)
    saved = *o->offsets;
  empty_objfile(o);
  if (objfile_build_sections(o) != 0)
    report_error("Can't find the file sections in `%s': %s", o->name,
                 zib_error_text(zib_last_error()));
  if (had_offsets)
    {
      o->offsets = static_cast<section_offset_table *>(
        arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
      *o->offsets = saved;
      // The sections were rebuilt from the file at their linked addresses, so the kept offsets
      // have to be added again.
      apply_offsets_to_sections(o);
    }
  else
    o->offsets = symfile_offsets_uniform(o, 0);

  if (o == main_objfile && o->reader->new_objfile)
    o->reader->new_objfile(o);
  if (o->reader->init)
    o->reader->init(o);
  reset_complaints(1, 1);
  push_cleanup(end_verbose_complaint_series, nullptr);
  // The main flag is 0 even for the main objfile: the same record is reused, so main_objfile stays
  // valid and nothing has to be replaced.
  o->reader->read(o, o->offsets, 0);

  if (!any_symbols_loaded())
    {
      set_wrap_point("");
      paged_puts("(no debugging symbols found)\n");
      set_wrap_point("");
    }
  o->flags |= symbols_read;
  reset_complaints(0, 1);
  reset_frames();
  drop_cleanups_to(mark);
  // This is the time stat gave before the read, so a file written again later, with a different
  // time, is noticed at the next check.
  o->mtime = new_mtime;
}

// Re-reads each objfile whose file time differs from the recorded one. Walking the list stays
// valid because a re-read reuses the record and its place in the list.
void reload_changed_symbol_files ()
{
  bool reread = false;
  for (objfile *o = objfile_list; o; o = o->next)
    {
      if (!o->file || !o->reader)
        continue;
      struct stat status;
      if (stat(o->name, &status) != 0)
        {
          paged_printf("`%s' has disappeared; keeping its symbols.\n", o->name);
          continue;
        }
      // Any difference counts, not just a newer time: replacing a file with an older copy also
      // causes a re-read.
      if (static_cast<int64_t>(status.st_mtime) == o->mtime)
        continue;
      reread_objfile(o, static_cast<int64_t>(status.st_mtime));
      reread = true;
    }
  // Dependents are reset once after the loop, however many files were re-read.
  if (reread)
    reset_symbol_dependents();
}

// ---- The language of main -------------------------------------------------------------------

static bool psymtab_defines_main (psymtab *p)
{
  // The psymtab stores indices, not pointers, since the shared array moves when it grows. With
  // globals_first 40 and globals_count 3, entries 40 to 42 are examined.
  psymbol **base = p->objfile->global_psymbol_array.base;
  if (!base)
    return false;
  for (int i = 0; i < p->globals_count; i++)
    {
      const psymbol *ps = base[p->globals_first + i];
      if (ps->name_space == NAMESPACE_VARIABLE && ps->name && std::strcmp(ps->name, "main") == 0)
        return true;
    }
  return false;
}

// Takes the first psymtab in list order that defines "main" and selects the language of its file
// suffix, falling back to C when the suffix is unknown. If no partial symbol matches, the current
// language is left alone.
void set_language_from_main ()
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (psymtab_defines_main(p))
        {
          int language = language_for_file_suffix(p->file_name);
          language_select_by_id(language != language_unknown ? language : language_c);
          announced_language = current_language;
          return;
        }
}

// ---- Commands -------------------------------------------------------------------------------

static void free_arg_vector_cleanup (void *argument)
{
  free_arg_vector(static_cast<char **>(argument));
}

// Loads one file named on the "symbol-file" line.
static void symbol_file_load_one (const char *name, int from_tty, int mapped, int readnow)
{
  uint64_t relocation;
  // An answer means the file is already loaded at that address, so it is added there and the main
  // objfile stays. Without one it becomes the new main file at its linked addresses.
  ask_relocation(path_tail(name), &relocation);
  if (relocation == UINT64_MAX)
    load_symbol_file(name, from_tty, 0, 1, mapped, readnow);
  else
    load_symbol_file(name, from_tty, relocation, 0, mapped, readnow);
  reset_frames();
  set_language_from_main();
}

// Without arguments it discards all symbols; otherwise it loads each file named, in order. Where
// the target gives no relocation, each file replaces the one before as the main objfile.
void cmd_symbol_file (const char *arguments, int from_tty)
{
  suppress_command_repeat();
  if (!arguments || !*arguments)
    {
      if (any_symbols_loaded() && from_tty
          && !ask_yes_no("Discard symbol table from `%s'? ",
                         main_objfile && main_objfile->name ? main_objfile->name : ""))
        report_error("Not confirmed.");
      objfiles_destroy_all();
      // The record it pointed to has just been destroyed with the rest.
      main_objfile = nullptr;
      if (from_tty)
        paged_puts("No symbol file now.\n");
      return;
    }

  char **words = split_arg_string(arguments);
  if (!words)
    report_out_of_memory(0);
  cleanup_mark mark = push_cleanup(free_arg_vector_cleanup, words);
  int mapped = 0, readnow = 0;
  bool named = false;
  // Options act only on the names after them: in "a -readnow b", a is loaded before the option is
  // seen. Likewise an unknown option stops the command but leaves files already loaded in place.
  for (char **w = words; *w; w++)
    {
      if ((*w)[0] == '-')
        {
          if (std::strcmp(*w, "-mapped") == 0)
            mapped = 1;
          else if (std::strcmp(*w, "-readnow") == 0)
            readnow = 1;
          else
            report_error("unknown option `%s'", *w);
          continue;
        }
      named = true;
      symbol_file_load_one(*w, from_tty, mapped, readnow);
    }
  if (!named)
    report_error("no symbol file name was specified");
  run_cleanups_to(mark);
}

static bool is_blank (char c)
{
  return c == ' ' || c == '\t';
}

// The line is options, one file name, then an address expression running to the end of the line.
// It is scanned by hand because the expression may contain blanks and must reach the evaluator
// whole.
void cmd_add_symbol_file (const char *arguments, int)
{
  suppress_command_repeat();
  if (!arguments || !*arguments)
    report_error("add-symbol-file takes a file name and an address");

  std::string name;
  int mapped = 0, readnow = 0;
  const char *p = arguments;
  while (*p)
    {
      while (is_blank(*p))
        p++;
      const char *start = p;
      while (*p && !is_blank(*p))
        p++;
      std::string word(start, p);
      // An empty word means that only blanks were left on the line.
      if (word.empty())
        break;
      if (word == "-mapped")
        mapped = 1;
      else if (word == "-readnow")
        readnow = 1;
      else if (word[0] == '-')
        report_error("unknown option `%s'", word.c_str());
      else
        {
          // Stopping here leaves "p" just past the name. For "-readnow foo.o 0x1000 + 0x20" the
          // remaining text is evaluated as one expression, giving 0x1020.
          name = word;
          break;
        }
    }
  if (name.empty())
    report_error("add-symbol-file takes a file name");

  name = input_expand_tildes(name.c_str());
  while (is_blank(*p))
    p++;
  uint64_t address;
  if (*p)
    address = eval_string_to_address(p);
  else
    {
      // With no address typed, the target is asked by the file's last path component; with no
      // answer the command cannot go on.
      ask_relocation(path_tail(name.c_str()), &address);
      if (address == UINT64_MAX)
        report_error("Don't know how to get text start location for this file");
    }

  if (!ask_yes_no("add symbol table from file \"%s\" at text_addr = %s?\n", name.c_str(),
                  language_hex_string(static_cast<int64_t>(address))))
    report_error("Not confirmed.");

  // from_tty is passed as 0, so the progress messages depend on verbose_flag alone; the user has
  // already confirmed above.
  load_symbol_file(name.c_str(), 0, address, 0, mapped, readnow);
  reset_frames();
}

void cmd_add_shared_symbol_files (const char *, int)
{
  report_error("This command is not available in this configuration of VORN.");
}

// ---- The initialiser ------------------------------------------------------------------------

static int lookup_on_active_target (const char *name, uint64_t *address)
{
  // The operation is looked up at each call, so a change of active target takes effect. When the
  // target has none, the result is 1 and "*address" is untouched.
  return active_target.target_lookup_symbol ? active_target.target_lookup_symbol(name, address) : 1;
}

// What loading asks of execution control.
static const symfile_services symfile_target_services = {
  .ask_target_relocation = ask_target_relocation,
  .reset_frame_cache     = reset_frame_cache,
  .target_lookup_symbol  = lookup_on_active_target,
};

// Connects loading to execution control and registers the commands. Before it runs, relocation
// queries get no answer and frame resets do nothing.
void symfile_module_init ()
{
  symfile_hooks = symfile_target_services;
  command_record *c;
  c = register_top_command("symbol-file", class_files, cmd_symbol_file,
                           "Load symbol table from executable file FILE.\n"
                           "The `file' command can also load symbol tables, as well as setting the file\n"
                           "to execute.");
  c->completer = complete_paths;
  c = register_top_command("add-symbol-file", class_files, cmd_add_symbol_file,
                           "Usage: add-symbol-file FILE ADDR\n"
                           "Load the symbols from FILE, assuming FILE has been dynamically loaded.\n"
                           "ADDR is the starting address of the file's text.");
  c->completer = complete_paths;
  register_top_command("add-shared-symbol-files", class_files, cmd_add_shared_symbol_files,
                       "Load the symbols from shared objects in the dynamic linker's link map.");
  register_top_alias("assf", "add-shared-symbol-files", class_files, 1);
  c = register_top_command("load", class_files, cmd_load,
                           "Dynamically load FILE into the running program, and record its symbols\n"
                           "for access from VORN.");
  c->completer = complete_paths;
  c = register_setting("symbol-reloading", class_support, kind_on_off, &symbol_reloading,
                       "Set dynamic symbol table reloading multiple times in one run.",
                       &set_subcommands);
  // The "show" form is derived from the setting's own record, so the setting has to be registered
  // first.
  derive_show_command(c, &show_subcommands);
  register_overlay_commands();
}

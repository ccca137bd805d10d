// infrun/exec_target.cpp: the executable file as a target, and the file commands.
//
// Divisions: state; byte order and architecture of a file; the section table; opening
// the executable; memory from the file; "info files" lines; "section"; the core-file
// command; memory errors; the vector and the module initialisers.
#include "infrun/target.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "infrun/infrun_internal.h"
#include "lang/lang.h"
#include "platform/host.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/input_backend.h"
#include "core/output.h"
#include "core/settings.h"
#include "zib/zib.h"

// The cleanup that frees a split argument vector.
static void free_word_vector (void *words)
{
  // The void pointer signature is what push_cleanup expects; the cast undoes the conversion made
  // when cmd_exec_file pushes its char ** word list.
  free_arg_vector(static_cast<char **>(words));
}

// ---- State --------------------------------------------------------------------------

int write_files_flag = 0;
// Passed to zib_open_descriptor on each opening. Null stands for "auto"; otherwise it borrows the
// text of kivutarget_text, so kivutarget_changed has to refresh it whenever that string changes.
const char *object_format_name = nullptr;

static zib_file *exec_file = nullptr;           // the open executable, or null
static char *exec_file_name = nullptr;          // its full name (the zib_file points at it)
// Zero turns off the comparison in reopen_changed_executable.
static int64_t exec_file_mtime = 0;             // its modification time when opened
// Owned here and freed in exec_target_close; exec_target_vector.sections_start points at the same
// block, so the two must be set and cleared together.
static section_table_entry *exec_sections = nullptr;
static char *kivutarget_text = nullptr;         // "set kivutarget"

// The exec-file hooks: one is called directly, several through the dispatcher.
static void (*exec_file_hook) (const char *) = nullptr;
static void (**exec_file_hook_list) (const char *) = nullptr;
static int exec_file_hook_count = 0;

// Declared ahead because the functions below change the vector, while its definition at the end
// needs their addresses.
extern target_vector exec_target_vector;

// ---- Byte order and architecture of a file ------------------------------------------

void check_endian_of_file (zib_file *file)
{
  // A format that does not state its byte order neither changes the target's setting nor warns.
  if (file->vector->data_byte_order == zib_order_unknown)
    return;
  // 1234 means little endian and 4321 big endian, the same values target_byte_order holds, so the
  // two can be compared directly.
  int file_order = file->vector->data_byte_order == zib_little_endian ? 1234 : 4321;
  // In automatic mode the file decides. With an order fixed by the user the setting stays as it is
  // and a mismatch gives just a warning, so the file still loads.
  if (target_byte_order_auto)
    {
      target_byte_order = file_order;
      return;
    }
  if (file_order != target_byte_order)
    report_warning("%s endian file does not match %s endian target.",
                   file_order == 4321 ? "big" : "little",
                   target_byte_order == 4321 ? "big" : "little");
}

// Works like the byte order check: an automatic architecture follows the file, a fixed one is kept
// with a warning at most.
void check_architecture_of_file (zib_file *file)
{
  const zib_arch_record *record = zib_file_arch_record(file);
  if (!record)
    return;
  if (!target_architecture_auto)
    {
      // The records are compared by address, so two distinct records count as different even if
      // their printable names are equal.
      if (record != target_architecture)
        report_warning("%s architecture file may be incompatible with %s target.",
                       record->printable_name, target_architecture->printable_name);
      return;
    }
  // The hook is optional. When it answers 0 the user is warned, yet the file's architecture is
  // adopted all the same.
  if (on_architecture_check && !on_architecture_check(record))
    report_warning("Target may not support %s architecture", record->printable_name);
  target_architecture = record;
}

// ---- The section table --------------------------------------------------------------

// One entry per allocated section of non-zero size, in the file's order.  The table is
// sized for every section of the file; more entries than that would mean the library's
// section count is wrong, which ends the process.
static void build_section_table (zib_file *file)
{
  uint32_t capacity = file->section_count;
  // At least one entry is allocated even for a file with no sections, so the table pointer does
  // not depend on what a zero-sized request returns.
  auto *table = static_cast<section_table_entry *>(
    checked_alloc((capacity ? capacity : 1) * sizeof(section_table_entry)));
  uint32_t count = 0;
  for (zib_section *section = file->sections; section; section = section->next)
    {
      // Sections that take no room in the target's memory, such as debugging information, can
      // answer no memory request. An empty one would have start equal to end and match no address.
      if (!(section->flags & ZIB_SEC_ALLOC) || section->size == 0)
        continue;
      if (count >= capacity)
        std::abort();
      // The end is exclusive: a section at 0x1000 of size 0x400 gets the range 0x1000 to 0x1400,
      // and address 0x1400 is outside it.
      table[count++] = {section->vma, target_address(section->vma) + section->size, section,
                        file};
    }
  exec_sections = table;
  // The memory and "section" code walks the table through these bounds, not through exec_sections.
  // The end follows the entries filled in, not the capacity, because skipped sections leave unused
  // room behind them.
  exec_target_vector.sections_start = table;
  exec_target_vector.sections_end = table + count;
}

// ---- Opening the executable ---------------------------------------------------------

// "directory/name" (built by appending: the operator+ chains draw a false -Wrestrict).
static std::string join_path (const std::string &directory, const std::string &name)
{
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory);
  path.push_back('/');
  path.append(name);
  return path;
}

// Opens "name" as given, then along PATH; the descriptor, with the name it was found
// under in *found, or -1.
static int open_along_path (const std::string &name, int flags, std::string *found)
{
  int fd = open(name.c_str(), flags);
  // An absolute name is not searched for, so a failed open ends here with -1. A relative name with
  // a slash in it, such as "bin/prog", does go on to the PATH search.
  if (fd >= 0 || name.empty() || name[0] == '/')
    {
      *found = name;
      return fd;
    }
  // With no PATH the result is -1 and *found keeps its old value, so the caller must test the
  // descriptor before using the name.
  const char *path = std::getenv("PATH");
  if (!path)
    return -1;
  const char separator = host().path_list_separator;
  while (true)
    {
      const char *end = std::strchr(path, separator);
      size_t length = end ? static_cast<size_t>(end - path) : std::strlen(path);
      // An empty PATH element means the working directory. With ':' as separator, "/usr/bin::/opt"
      // and the name "prog" give "/usr/bin/prog", "./prog" and "/opt/prog", in that order.
      std::string candidate = length ? join_path(std::string(path, length), name)
                                     : join_path(".", name);
      fd = open(candidate.c_str(), flags);
      if (fd >= 0)
        {
          *found = candidate;
          return fd;
        }
      // The test comes after the open so that the last element, which has no separator behind it,
      // is tried too. A trailing separator leaves an empty last element, which is tried as
      // "./name".
      if (!end)
        return -1;
      path = end + 1;
    }
}

// The absolute form of a name found relative to the working directory.
static std::string absolute_name (const std::string &name)
{
  // An absolute name keeps the file findable after a change of working directory, which matters to
  // the later stat in reopen_changed_executable. Nothing is normalised: "./prog" found in "/work"
  // becomes "/work/./prog".
  if (!name.empty() && name[0] == '/')
    return name;
  // Given a null buffer, getcwd allocates one of the needed size, which is why it is freed below.
  // If the directory cannot be determined the relative name is used as it is.
  char *cwd = getcwd(nullptr, 0);
  if (!cwd)
    return name;
  std::string full = join_path(cwd, name);
  std::free(cwd);
  return full;
}

static void call_exec_file_hooks (const char *name)
{
  // With one hook registered, exec_file_hook equals the list's first entry, so either way it is
  // called once. Several hooks run in the order they were added.
  if (exec_file_hook_count == 1)
    exec_file_hook(name);
  else
    for (int i = 0; i < exec_file_hook_count; i++)
      exec_file_hook_list[i](name);
}

// The list grows by one entry per call and duplicates are not filtered, so a hook added twice runs
// twice for each executable opened.
void add_exec_file_hook (void (*hook) (const char *))
{
  exec_file_hook_list = static_cast<void (**) (const char *)>(
    checked_realloc(exec_file_hook_list, (exec_file_hook_count + 1) * sizeof hook));
  exec_file_hook_list[exec_file_hook_count++] = hook;
  exec_file_hook = hook;
}

// Closes a file that failed a check and raises "format" with its name and the library's
// error text, so no half-open executable stays behind.
[[noreturn]] static void refuse_file (zib_file *file, const char *format, const char *name)
{
  // The text is copied before the file is closed, because closing could itself change the
  // library's last error and hide the real reason.
  std::string text = zib_error_text(zib_last_error());
  if (file)
    zib_close_file(file);
  report_error(format, name, text.c_str());
}

// Replaces the current executable. The steps are: take the old target down, pick the name out of
// the arguments, find and open the file, check its format, then publish it in the globals and push
// the vector. A null argument stops after the first step.
void cmd_exec_file (const char *file_text, int from_tty)
{
  prepare_to_open_target(from_tty);
  // This comes before the new name is even parsed, so a mistyped name leaves the debugger with no
  // exec target instead of the previous one.
  unpush_target_vector(&exec_target_vector);
  if (!file_text)
    {
      if (from_tty)
        paged_printf("No exec file now.\n");
      return;
    }

  char **words = split_arg_string(file_text);
  if (!words)
    report_out_of_memory(0);
  cleanup_mark mark = push_cleanup(free_word_vector, words);
  char **word = words;
  // Leading words that start with '-' are skipped, since "file" hands the same text to the symbol
  // reader as well. In "-x prog" the name is "prog"; words after the name are ignored. A file
  // whose own name starts with '-' has to be written "./-name".
  while (*word && (*word)[0] == '-')
    word++;
  if (!*word)
    report_error("no exec file name was specified");

  std::string name = input_expand_tildes(*word);
  // The flag is read at each opening, so "set write" affects the next file opened, not the current
  // one. When it is on, a file that cannot be opened for writing is an error; there is no second
  // try read-only.
  int flags = write_files_flag ? O_RDWR : O_RDONLY;
  std::string found;
  int fd = open_along_path(name, flags, &found);
  const char *suffix = host().executable_suffix;
  // The suffix is tried after the plain name has failed everywhere, so "prog" anywhere along PATH
  // wins over "prog" plus the suffix in the working directory.
  if (fd < 0 && suffix && *suffix)
    {
      std::string suffixed = name;
      suffixed.append(suffix);
      fd = open_along_path(suffixed, flags, &found);
    }
  if (fd < 0)
    report_system_error(name.c_str());

  std::string full = absolute_name(found);
  // A heap copy is needed because the name must live as long as the open file. Until the globals
  // are set below, each failure path frees it here; afterwards exec_file_name owns it.
  char *full_name = copy_string(full.c_str());
  zib_file *file = zib_open_descriptor(full_name, object_format_name, fd);
  if (!file)
    {
      // No zib_file exists to take over the descriptor, so it is closed by hand. Once the open has
      // succeeded, the descriptor is left to zib_close_file.
      close(fd);
      std::string text = zib_error_text(zib_last_error());
      std::free(full_name);
      report_error("\"%s\": could not open as an executable file: %s", full.c_str(),
                   text.c_str());
    }
  // Opening does not prove that the contents are an executable; this check rejects other kinds of
  // file before any global refers to them.
  if (!zib_identify_format(file, zib_kind_object))
    {
      std::free(full_name);
      refuse_file(file, "\"%s\": not in executable format: %s", full.c_str());
    }

  // From here on the file is accepted and exec_target_close is responsible for it. The section
  // table, byte order and architecture are settled before the push, so the vector becomes active
  // with valid bounds, and the hooks run last, when the new target is in place.
  exec_file = file;
  exec_file_name = full_name;
  exec_file_mtime = zib_file_mtime(file);
  build_section_table(file);
  check_endian_of_file(file);
  check_architecture_of_file(file);
  push_target_vector(&exec_target_vector);
  if (exec_file_hook_count)
    call_exec_file_hooks(full_name);
  run_cleanups_to(mark);
}

// The executable goes first: if opening it raises an error, the symbol file is left untouched.
// Both commands get the same text, so with no argument both are dropped.
void cmd_file (const char *file_text, int from_tty)
{
  cmd_exec_file(file_text, from_tty);
  cmd_symbol_file(file_text, from_tty);
}

// Releases what cmd_exec_file set up. Each step accepts state that is already null, so closing
// twice does no harm.
static void exec_target_close (int)
{
  // The file is closed before its name is freed, because the zib_file points at that name and the
  // warning prints it. A failed close is reported, but the state is dropped regardless.
  if (exec_file && !zib_close_file(exec_file))
    report_warning("cannot close \"%s\": %s", exec_file_name, zib_error_text(zib_last_error()));
  exec_file = nullptr;
  std::free(exec_file_name);
  exec_file_name = nullptr;
  std::free(exec_sections);
  exec_sections = nullptr;
  // Cleared bounds make the loops over the table run zero times; left alone they would lead into
  // the freed table and to sections of a closed file.
  exec_target_vector.sections_start = nullptr;
  exec_target_vector.sections_end = nullptr;
}

// With "must" zero the result may be null. The string is borrowed and lives until the executable
// is closed or replaced.
const char *exec_file_name_or_error (int must)
{
  if (!exec_file_name && must)
    report_error("No executable file specified.\n"
                 "Use the \"file\" or \"exec-file\" command.");
  return exec_file_name;
}

zib_file *exec_file_object () { return exec_file; }

void reopen_changed_executable ()
{
  // A reload happens just when the exec target is the active one. With another target active, such
  // as a running program, the file is not replaced underneath it.
  if (!exec_file || !active_target.short_name || std::strcmp(active_target.short_name, "exec"))
    return;
  struct stat status;
  // If the file has vanished, for example halfway through a rebuild, the one already open stays in
  // use.
  if (stat(exec_file_name, &status) != 0)
    return;
  if (exec_file_mtime && exec_file_mtime != static_cast<int64_t>(status.st_mtime))
    {
      // The copy is needed because replacing the executable frees exec_file_name, and
      // cmd_exec_file goes on reading its argument after that.
      std::string name = exec_file_name;
      cmd_exec_file(name.c_str(), 0);
    }
}

// ---- Memory from the file -----------------------------------------------------------

static int exec_target_xfer_memory (target_address address, uint8_t *buffer, int length,
                                    int write, target_vector *target)
{
  // Transfers from a single section per call. A positive result is the number of bytes done,
  // possibly fewer than asked for; 0 means no section can help or the transfer failed; a negative
  // one is the distance to the next section, telling the caller how much of the request lies in a
  // gap.
  if (length < 1)
    return 0;
  // An address in an overlay's load range is read where the overlay runs; only entries
  // of that overlay's section answer for it.
  const zib_section *overlay = nullptr;
  if (overlay_mode != OVERLAY_OFF)
    {
      overlay = overlay_section_at_pc(address);
      if (overlay && pc_in_overlay_load_range(address, overlay))
        address = overlay_load_to_run_address(address, overlay);
    }
  target_address request_end = address + length;
  // Starting at the request's end makes that value mean "no section starts within the request";
  // the loop lowers it to the nearest start found.
  target_address next_start = request_end;
  for (section_table_entry *entry = target->sections_start; entry < target->sections_end;
       entry++)
    {
      // Overlays can share run addresses, so the address alone could pick another overlay's bytes;
      // the section name settles it.
      if (overlay && std::strcmp(entry->section->name, overlay->name) != 0)
        continue;
      // Such an entry cannot supply the first byte. Its start is remembered and the search goes
      // on, because the table is in file order, not address order, and a later entry may still
      // hold the address.
      if (entry->start > address)
        {
          if (entry->start < next_start)
            next_start = entry->start;
          continue;
        }
      if (entry->end <= address)
        continue;
      // Clipped to the section's end. For 0x100 bytes at 0x1040 and a section from 0x1000 to
      // 0x1080, the request ends at 0x1140, so 0x40 bytes are transferred from offset 0x40. The
      // count is never above length, so it fits the int result.
      zib_size count = static_cast<zib_size>(
        (entry->end >= request_end ? request_end : entry->end) - address);
      int64_t offset = static_cast<int64_t>(address - entry->start);
      bool ok = write
        ? zib_write_section_bytes(entry->file, entry->section, buffer, offset, count)
        : zib_read_section_bytes(entry->file, entry->section, buffer, offset, count);
      return ok ? static_cast<int>(count) : 0;
    }
  if (next_start == request_end)
    return 0;
  // For 0x100 bytes at 0x1000 with the nearest section starting at 0x1040 the result is -0x40: the
  // first 0x40 bytes are in no section here.
  return -static_cast<int>(next_start - address);
}

// ---- "info files" lines -------------------------------------------------------------

// An address in the current language's hex notation, padded to 8 digits (two cells, so
// one line can show a start and an end).
static const char *padded_hex (target_address address)
{
  static char cells[2][96];
  static int next = 0;
  // The two cells alternate, so a result stays valid through one further call and is overwritten
  // by the one after that.
  char *cell = cells[next++ & 1];
  std::snprintf(cell, sizeof cells[0], "%s",
                language_hex_string_custom(static_cast<int64_t>(address), "08"));
  return cell;
}

// Lists the given vector's table, one section per line, after the file's name, type and entry
// point. In C notation a line reads "0x00001000 - 0x00001400 is .text". The addresses come from
// the table, so moves made by "section" show up here.
static void exec_target_files_info (target_vector *target)
{
  if (exec_file)
    {
      paged_printf("\t`%s', ", exec_file_name);
      set_wrap_point("        ");
      paged_printf("file type %s.\n", exec_file->vector->name);
      paged_printf("\tEntry point: 0x%llx\n",
                   static_cast<unsigned long long>(exec_file->start_address));
    }
  for (section_table_entry *entry = target->sections_start; entry < target->sections_end;
       entry++)
    {
      paged_printf("\t%s", padded_hex(entry->start));
      paged_printf(" - %s", padded_hex(entry->end));
      if (verbose_flag)
        paged_printf(" @ %s", padded_hex(entry->section->contents_position));
      paged_printf(" is %s", entry->section->name);
      // The file is named just for entries that come from somewhere other than the main
      // executable.
      if (entry->file != exec_file)
        paged_printf(" in %s", entry->file->filename);
      paged_printf("\n");
    }
}

// ---- "section" ----------------------------------------------------------------------

void cmd_section (const char *args, int from_tty)
{
  if (!args)
    report_error("Must specify section name and its virtual address");
  // The name ends at the first space or tab and the rest is evaluated as an expression, so ".text
  // 0x8000" splits into ".text" and " 0x8000".
  size_t length = std::strcspn(args, " \t");
  std::string name(args, length);
  target_address address = eval_string_to_address(args + length);
  for (section_table_entry *entry = exec_target_vector.sections_start;
       entry < exec_target_vector.sections_end; entry++)
    {
      if (name != entry->section->name)
        continue;
      // The size is taken before the start is overwritten. Moving 0x1000-0x1400 to 0x8000 gives
      // 0x8000-0x8400, and a read at 0x8010 still fetches file offset 0x10 of the section, since
      // offsets are counted from the entry's start. The zib_section itself is not changed.
      target_address size = entry->end - entry->start;
      entry->start = address;
      entry->end = address + size;
      if (from_tty)
        exec_target_files_info(&exec_target_vector);
      // The first entry with the name is moved; later ones with the same name keep their
      // addresses.
      return;
    }
  report_error("Section %.99s not found", name.c_str());
}

// ---- The core-file command ----------------------------------------------------------

void cmd_core_file (const char *file_text, int from_tty)
{
  suppress_command_repeat();
  target_vector *core = find_core_target_vector();
  if (!core)
    report_error("VORN can't read core files on this machine.");
  // Without a name the command turns into a detach from the core target.
  if (file_text)
    core->target_open(file_text, from_tty);
  else
    core->target_detach(file_text, from_tty);
}

static void kivutarget_changed (const char *, int, command_record *)
{
  const char *text = kivutarget_text ? kivutarget_text : "";
  // The text is borrowed, not copied, so this has to run after each change of the setting, or the
  // pointer would refer to the old string.
  object_format_name = std::strcmp(text, "auto") == 0 ? nullptr : text;
}

// ---- Memory errors ------------------------------------------------------------------

void report_memory_error (int error, target_address address)
{
  // Prints the message itself and then unwinds to the top level instead of returning; the wrappers
  // below count on that. TARGET_EIO gets its own wording, and other codes are shown as errno text.
  prepare_error_output();
  auto shown = static_cast<unsigned long long>(address);
  if (error == TARGET_EIO)
    paged_fprintf(stderr, "Cannot access memory at address 0x%llx.\n", shown);
  else
    paged_fprintf(stderr, "Error accessing memory address 0x%llx: %s.\n", shown,
                  errno_message(error));
  unwind_to_top_level(UNWIND_ERROR);
}

void read_memory_or_error (target_address address, uint8_t *buffer, int length)
{
  // A caller that gets control back has a full buffer. On failure the address reported is the
  // start of the request, not necessarily the byte that failed.
  int error = read_target_memory(address, buffer, length);
  if (error)
    report_memory_error(error, address);
}

void read_section_memory_or_error (target_address address, uint8_t *buffer, int length,
                                   zib_section *section)
{
  int error = read_target_memory_in_section(address, buffer, length, section);
  if (error)
    report_memory_error(error, address);
}

void write_memory_or_error (target_address address, const uint8_t *buffer, int length)
{
  int error = write_target_memory(address, buffer, length);
  if (error)
    report_memory_error(error, address);
}

int64_t read_target_signed (target_address address, int length)
{
  uint8_t bytes[8];
  // Checked before the read, because a longer value would overrun the eight-byte buffer.
  if (length > 8)
    report_error("That operation is not available on integers of more than %d bytes.", 8);
  read_memory_or_error(address, bytes, length);
  return extract_target_signed(bytes, length);
}

uint64_t read_target_unsigned (target_address address, int length)
{
  uint8_t bytes[8];
  if (length > 8)
    report_error("That operation is not available on integers of more than %d bytes.", 8);
  read_memory_or_error(address, bytes, length);
  return extract_target_unsigned(bytes, length);
}

// ---- The vector and the module initialisers -----------------------------------------

static int exec_target_ignore_breakpoint (target_address, uint8_t *) { return 0; }

// Describes a target that has memory but no stack, registers or execution. Attaching and starting
// a program are passed on to a runnable target, and breakpoint requests report success without
// doing anything, as no code runs here. The vector is not const: build_section_table and
// exec_target_close rewrite the section bounds.
target_vector exec_target_vector = {
  .short_name                      = "exec",
  .long_name                       = "Local exec file",
  .doc                             = "Use an executable file as a target.\n"
                                     "Specify the filename of the executable file.",
  .target_open                     = cmd_exec_file,
  .target_close                    = exec_target_close,
  .target_attach                   = attach_via_runnable_target,
  .target_detach                   = nullptr,
  .target_resume                   = nullptr,
  .target_wait                     = nullptr,
  .target_fetch_registers          = nullptr,
  .target_store_registers          = nullptr,
  .target_prepare_to_store         = nullptr,
  .target_xfer_memory              = exec_target_xfer_memory,
  .target_files_info               = exec_target_files_info,
  .target_insert_breakpoint        = exec_target_ignore_breakpoint,
  .target_remove_breakpoint        = exec_target_ignore_breakpoint,
  .target_terminal_init            = nullptr,
  .target_terminal_inferior        = nullptr,
  .target_terminal_ours_for_output = nullptr,
  .target_terminal_ours            = nullptr,
  .target_terminal_info            = nullptr,
  .target_kill                     = nullptr,
  .target_load                     = nullptr,
  .target_lookup_symbol            = nullptr,
  .target_create_inferior          = create_via_runnable_target,
  .target_mourn_inferior           = nullptr,
  .target_can_run                  = nullptr,
  .target_notice_signals           = nullptr,
  .target_thread_alive             = nullptr,
  .target_stop                     = nullptr,
  .stratum                         = file_stratum,
  .spare                           = 0,
  .has_all_memory                  = 0,
  .has_memory                      = 1,
  .has_stack                       = 0,
  .has_registers                   = 0,
  .has_execution                   = 0,
  .sections_start                  = nullptr,
  .sections_end                    = nullptr,
  .magic                           = TARGET_VECTOR_MAGIC,
};

void init_exec_module ()
{
  command_record *c;
  c = register_top_command("file", class_files, cmd_file,
                           "Use FILE as program to be debugged.\n"
                           "Its symbols are read, pure memory is read from its sections, and it is\n"
                           "the program that \"run\" starts.  A name not found as given is looked\n"
                           "up along $PATH.  No argument means no executable file and no symbols.");
  // Both file-taking commands complete their argument as a path.
  c->completer = complete_paths;
  c = register_top_command("exec-file", class_files, cmd_exec_file,
                           "Use FILE as program for getting contents of pure memory.\n"
                           "A name not found as given is looked up along $PATH.\n"
                           "No argument means to have no executable file.");
  c->completer = complete_paths;
  register_top_command("section", class_files, cmd_section,
                       "Change the base address of section SECTION of the exec file to ADDR.\n"
                       "Use this when the program is placed somewhere other than its file says.");
  c = register_setting("write", class_support, kind_on_off, &write_files_flag,
                       "Set writing into executable and core files.", &set_subcommands);
  derive_show_command(c, &show_subcommands);
  register_target_vector(&exec_target_vector);
}

void init_core_module ()
{
  command_record *c;
  c = register_top_command("core-file", class_files, cmd_core_file,
                           "Use FILE as core dump for examining memory and registers.\n"
                           "No arg means have no core file.  This command has been superseded by the\n"
                           "`target core' and `detach' commands.");
  c->completer = complete_paths;

  const char *initial = std::getenv("KIVUTARGET");
  // Copied to the heap because the environment's string is not ours to keep or free, while the
  // setting's text may be replaced later.
  kivutarget_text = copy_string(initial ? initial : "auto");
  c = register_setting("kivutarget", class_files, kind_text_verbatim, &kivutarget_text,
                       "Set the current ZIB target.\n"
                       "Use `set kivutarget auto' to specify automatic detection.",
                       &set_subcommands);
  // Must be set for "set kivutarget" to reach object_format_name.
  c->after_change = kivutarget_changed;
  derive_show_command(c, &show_subcommands);
  // Called once by hand, since no change has happened yet: this makes object_format_name agree
  // with the starting value, be it from the environment or "auto". The handler ignores its
  // arguments.
  kivutarget_changed(nullptr, 0, c);
}

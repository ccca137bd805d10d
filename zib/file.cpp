// zib/file.cpp: object-file records, opening and closing, errors, the per-file pool.
//
// Divisions: translated messages and the printer; error codes and their texts; file
// records; opening; closing; other per-file operations; the per-file pool.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cerrno>
#include <iterator>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/catalog.h"
#include "support/errtext.h"
#include "support/pool.h"

// ============================================================================================
// Translated messages and the printer
// ============================================================================================

// Each message site keeps its translation and the catalog load counter it saw; the text
// is looked up again only after another catalog was loaded.
const char *zib_translate (zib_message_site *site)
{
  // The counter is read before the lookup. If a catalog were loaded in between, the site would
  // keep the older number and simply look its text up again on the next call, so a stale
  // translation is never marked as current.
  unsigned counter = catalog_load_counter();
  if (site->translated == nullptr || site->seen_counter != counter) {
    site->translated = catalog_find_message("zib", site->english, catalog_category_messages);
    site->seen_counter = counter;
  }
  return site->translated;
}

// Only the pointer is kept, so the string given to zib_name_error_program must stay valid for as
// long as messages may be printed. While it is null, the default printer falls back to a fixed
// prefix.
static const char *zib_program_name = nullptr;

// Writes one whole line per call: prefix, formatted text, newline. Callers therefore pass a format
// without a trailing newline.
static void zib_default_printer (const char *format, ...)
{
  if (zib_program_name)
    fprintf(stderr, "%s: ", zib_program_name);
  else
    fputs("ZIB: ", stderr);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

static zib_printer_fn zib_printer = zib_default_printer;

// Hands back the printer that was active, so a caller can install its own for a while and put the
// former one back afterwards.
zib_printer_fn zib_install_error_printer (zib_printer_fn printer)
{
  zib_printer_fn previous = zib_printer;
  zib_printer = printer;
  return previous;
}

zib_printer_fn zib_current_error_printer () { return zib_printer; }

void zib_name_error_program (const char *name) { zib_program_name = name; }

void zib_assertion_failed (const char *module, int line)
{
  ZIB_MESSAGE("zib assertion fail %s:%d", module, line);
}

// ============================================================================================
// Error codes and their texts
// ============================================================================================

static zib_error_code zib_current_error = zib_ok;

// One error code is shared by the whole library, not kept per file. Successful calls here do not
// reset it, and some openers set it in advance, so it means something only right after a call has
// reported failure.
zib_error_code zib_last_error () { return zib_current_error; }
void zib_record_error (zib_error_code code) { zib_current_error = code; }

// The table is indexed directly by error code, so a new code needs its text at the same position.
// The null translation makes zib_translate look each text up on first use.
static zib_message_site zib_error_sites[] = {   // ORDER zib_error_code
  { "No error", nullptr, 0 },
  { "System call error", nullptr, 0 },
  { "Invalid zib target", nullptr, 0 },
  { "File in wrong format", nullptr, 0 },
  { "Invalid operation", nullptr, 0 },
  { "Memory exhausted", nullptr, 0 },
  { "No symbols", nullptr, 0 },
  { "Archive has no index; run ranlib to add one", nullptr, 0 },
  { "No more archived files", nullptr, 0 },
  { "Malformed archive", nullptr, 0 },
  { "File format not recognized", nullptr, 0 },
  { "File format is ambiguous", nullptr, 0 },
  { "Section has no contents", nullptr, 0 },
  { "Nonrepresentable section on output", nullptr, 0 },
  { "Symbol needs debug section which does not exist", nullptr, 0 },
  { "Bad value", nullptr, 0 },
  { "File truncated", nullptr, 0 },
  { "File too big", nullptr, 0 },
  { "#<Invalid error code>", nullptr, 0 },
};
// Catches a code added without its text, or the reverse. The table has 19 entries, so
// zib_err_invalid_code must be 18, the index of the last one.
static_assert(std::size(zib_error_sites) == zib_err_invalid_code + 1);

// For a system call error the text comes from errno at the time of this call, so ask before
// another library call can change errno.
const char *zib_error_text (int code)
{
  if (code == zib_err_syscall)
    return errno_text(errno);
  // Out-of-range codes end up on the last entry: -1 or 99 both give index 18, while 3 passes the
  // range test and gives index 3.
  unsigned index = unsigned(zib_err_invalid_code);
  if (code >= 0 && code < zib_err_invalid_code)
    index = unsigned(code);
  return zib_translate(&zib_error_sites[index]);
}

void zib_report_error (const char *prefix)
{
  if (zib_current_error == zib_err_syscall) {
    perror(prefix);
    return;
  }
  const char *text = zib_error_text(zib_current_error);
  if (prefix && *prefix)
    fprintf(stderr, "%s: %s\n", prefix, text);
  else
    fprintf(stderr, "%s\n", text);
}

// ============================================================================================
// File records
// ============================================================================================

zib_file *zib_new_file_record ()
{
  // calloc leaves every pointer null and every flag zero. The openers and the closing code rely on
  // that for the fields they do not set.
  auto *file = static_cast<zib_file *>(calloc(1, sizeof(zib_file)));
  if (!file) {
    zib_record_error(zib_err_out_of_memory);
    return nullptr;
  }
  file->pool = pool_create();
  if (!file->pool) {
    free(file);
    zib_record_error(zib_err_out_of_memory);
    return nullptr;
  }
  // The architecture pointer is set from the start, so a new record never carries a null one.
  file->arch = &zib_unknown_arch;
  return file;
}

zib_file *zib_new_member_record (zib_file *archive)
{
  zib_file *member = zib_new_file_record();
  if (!member)
    return nullptr;
  // A member takes its archive's format instead of going through zib_choose_format. It gets no
  // name or stream here, and it has its own pool, so freeing the member leaves the archive alone.
  member->vector = archive->vector;
  member->format_defaulted = archive->format_defaulted;
  member->archive = archive;
  member->direction = zib_direction_read;
  return member;
}

// Frees the record and its pool; the stream must be released already.
void zib_free_file_record (zib_file *file)
{
  // This needs the record intact, so it comes before the pool and the record are freed.
  zib_cache_abandon_replacement(file);
  pool_destroy(file->pool);
  free(file);
}

// ============================================================================================
// Opening
// ============================================================================================

// A new file record of the format named "format_name" (null: the default).  Null when the
// record cannot be made (zib_err_out_of_memory) or no format has that name
// (zib_err_bad_format_name).
static zib_file *new_file_of_format (const char *format_name)
{
  zib_file *file = zib_new_file_record();
  if (!file)
    return nullptr;
  if (!zib_choose_format(format_name, file)) {
    zib_free_file_record(file);
    // Recorded after the cleanup, so this is the code the caller sees, whatever the format lookup
    // or the freeing recorded before it.
    zib_record_error(zib_err_bad_format_name);
    return nullptr;
  }
  return file;
}

// Opens the file called "name" through the cache for "direction".  Null, with
// zib_err_syscall, when the file cannot be opened; with the record's errors as above.
static zib_file *open_by_name (const char *name, const char *format_name,
                               zib_direction direction)
{
  zib_file *file = new_file_of_format(format_name);
  if (!file)
    return nullptr;
  // The record keeps the caller's pointer, not a copy. The name must outlive the record, because
  // closing may still use it to set permissions.
  file->filename = name;
  file->direction = direction;
  if (!zib_cache_open(file)) {
    zib_record_error(zib_err_syscall);
    zib_free_file_record(file);
    return nullptr;
  }
  return file;
}

zib_file *zib_open_read (const char *name, const char *format_name)
{
  return open_by_name(name, format_name, zib_direction_read);
}

// The stream of a descriptor opened by the caller.  A write-only descriptor gets "wb":
// this C library refuses "r+b" on it (fdopen never truncates, so "wb" keeps the file).
zib_file *zib_open_descriptor (const char *name, const char *format_name, int fd)
{
  // Set in advance for the fcntl failure just below. Later failures record their own code, and
  // after a success this value simply remains.
  zib_record_error(zib_err_syscall);
  int access = fcntl(fd, F_GETFL);
  if (access == -1)
    return nullptr;
  // F_GETFL also returns status flags such as O_APPEND. Masking leaves just the access mode, so
  // O_RDWR | O_APPEND becomes O_RDWR and matches its case below.
  access &= O_ACCMODE;
  zib_file *file = new_file_of_format(format_name);
  if (!file)
    return nullptr;
  const char *mode;
  zib_direction direction;
  switch (access) {
  case O_RDONLY: mode = "rb"; direction = zib_direction_read; break;
  case O_WRONLY: mode = "wb"; direction = zib_direction_write; break;
  case O_RDWR: mode = "r+b"; direction = zib_direction_both; break;
  default: abort();
  }
  FILE *stream = fdopen(fd, mode);
  if (!stream) {
    // The descriptor is still open here and stays with the caller, as it does on the earlier
    // failures.
    zib_free_file_record(file);
    zib_record_error(zib_err_syscall);
    return nullptr;
  }
  file->filename = name;
  file->stream = stream;
  file->direction = direction;
  if (!zib_cache_adopt(file)) {
    // From fdopen on, the stream owns the descriptor, so this closes the caller's descriptor too.
    // The error code is whatever zib_cache_adopt left.
    fclose(stream);
    zib_free_file_record(file);
    return nullptr;
  }
  file->opened_before = true;
  return file;
}

zib_file *zib_open_stream (const char *name, const char *format_name, FILE *stream)
{
  zib_file *file = new_file_of_format(format_name);
  if (!file)
    return nullptr;
  file->filename = name;
  file->stream = stream;
  file->direction = zib_direction_read;
  // On failure the stream is left open and still belongs to the caller, unlike in
  // zib_open_descriptor, which closes the stream it made itself.
  if (!zib_cache_adopt(file)) {
    zib_free_file_record(file);
    return nullptr;
  }
  return file;
}

zib_file *zib_open_write (const char *name, const char *format_name)
{
  zib_record_error(zib_err_syscall);
  return open_by_name(name, format_name, zib_direction_write);
}

// Makes a record without opening anything, with the format taken from the template. Direction none
// is neither read nor both, so zib_close_file treats such a record like a written one and calls
// the emitter for its kind.
zib_file *zib_create_empty (const char *name, zib_file *template_file)
{
  zib_file *file = zib_new_file_record();
  if (!file)
    return nullptr;
  file->filename = name;
  file->vector = template_file->vector;
  file->direction = zib_direction_none;
  zib_declare_format_kind(file, zib_kind_object);
  return file;
}

// ============================================================================================
// Closing
// ============================================================================================

// A file written as an executable gains execute permission for every class the umask
// does not mask.
static void zib_make_executable (zib_file *file)
{
  struct stat status;
  if (stat(file->filename, &status) != 0)
    return;
  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  // With mode 0644 and umask 022, 0111 & ~022 is 0111 and the result is 0755. With mode 0600 and
  // umask 077, only 0100 is added, giving 0700.
  chmod(file->filename, (status.st_mode & 0777) | (0111 & ~mask));
}

// The common end of both ways of closing. The record is freed whether or not the steps succeed, so
// the caller must not touch it afterwards, even when the result is false.
static bool zib_release_and_free (zib_file *file)
{
  zib_archive_close_hook(file);
  bool ok = zib_cache_release(file);
  // Once the stream is closed the written file takes its name's place; after a failed
  // write or close it is removed instead and the old file stays.
  if (ok)
    ok = zib_cache_finish_replacement(file);
  // This must follow the replacement: permissions are changed by name, and before that step the
  // name could still belong to the old file.
  if (ok && file->direction == zib_direction_write && (file->file_flags & ZIB_EXEC_P))
    zib_make_executable(file);
  zib_free_file_record(file);
  return ok;
}

// Lets the format write its output, then clean up, then releases the record. If the emitter or the
// cleanup fails, the function returns before anything is freed, so the record still belongs to the
// caller, who can dispose of it with zib_close_without_writing.
bool zib_close_file (zib_file *file)
{
  if (file->direction != zib_direction_read && file->direction != zib_direction_both) {
    const zib_format_vector *v = file->vector;
    // A format may leave an emitter null. Nothing is written for that kind then, and closing goes
    // on as normal.
    bool (*emit) (zib_file *) = nullptr;
    switch (file->format_kind) {
    case zib_kind_unknown: emit = v->emit_unknown; break;
    case zib_kind_object: emit = v->emit_object; break;
    case zib_kind_archive: emit = v->emit_archive; break;
    case zib_kind_core: emit = v->emit_core; break;
    }
    if (emit && !emit(file))
      return false;
  }
  if (!file->vector->close_cleanup(file))
    return false;
  return zib_release_and_free(file);
}

// Skips the emitter and the format's cleanup but still releases the stream, so it also works for a
// record whose output could not be written.
bool zib_close_without_writing (zib_file *file) { return zib_release_and_free(file); }

// ============================================================================================
// Other per-file operations
// ============================================================================================

long zib_relocs_bound (zib_file *file, zib_section *section)
{
  // Only object files have relocations. The result -1 means failure, which keeps 0 free as an
  // ordinary answer from the format.
  if (file->format_kind != zib_kind_object) {
    zib_record_error(zib_err_bad_operation);
    return -1;
  }
  return file->vector->relocs_bound(file, section);
}

long zib_read_relocs (zib_file *file, zib_section *section, zib_reloc **array,
                      zib_symbol **symbols)
{
  if (file->format_kind != zib_kind_object) {
    zib_record_error(zib_err_bad_operation);
    return -1;
  }
  return file->vector->read_relocs(file, section, array, symbols);
}

// The section stores the array pointer itself, so the array must stay alive as long as the
// section's relocations are used, and the count must match its length.
void zib_set_output_relocs (zib_file *, zib_section *section, zib_reloc **array,
                            uint32_t count)
{
  section->output_relocs = array;
  section->reloc_count = count;
}

bool zib_store_file_flags (zib_file *file, uint32_t flags)
{
  // The kind is tested before the direction, so an archive opened for reading reports
  // zib_err_wrong_format, not zib_err_bad_operation.
  if (file->format_kind != zib_kind_object) {
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  if (file->direction == zib_direction_read) {
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  file->file_flags = flags;
  // Passes only if every requested flag is allowed. With 0x13 allowed, 0x11 masks to itself and
  // passes, while 0x21 masks to 0x01 and is refused.
  if ((flags & file->vector->allowed_file_flags) != flags) {
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  return true;
}

bool zib_store_start_address (zib_file *file, zib_vma address)
{
  file->start_address = address;
  return true;
}

int64_t zib_file_mtime (zib_file *file)
{
  if (file->mtime_known)
    return file->mtime;
  struct stat status;
  if (zib_stat_file(file, &status) != 0)
    return 0;
  // The time is stored but mtime_known is left unset, so later calls ask the file again and notice
  // a change. A result of 0 also stands for a failed stat.
  file->mtime = status.st_mtime;
  return file->mtime;
}

long zib_file_size (zib_file *file)
{
  // For an in-memory file the stream field holds a zib_memory_buffer instead of a C stream, so
  // this test must come before anything that treats it as a real file.
  if (file->file_flags & ZIB_IN_MEMORY)
    return static_cast<zib_memory_buffer *>(file->stream)->size;
  struct stat status;
  if (zib_stat_file(file, &status) != 0)
    return 0;
  return long(status.st_size);
}

// Follows strtoul: base 0 picks the base from the prefix, so "0x1f" gives 31 and "017" gives 15,
// and "end" receives the first character not consumed.
unsigned long zib_scan_number (const char *text, char **end, int base)
{
  return strtoul(text, end, base);
}

uint8_t *zib_get_relocated_contents (zib_file *output, zib_link_info *info,
                                     zib_link_order *order, uint8_t *buffer,
                                     bool relocatable, zib_symbol **symbols)
{
  // The bytes of an indirect order come from an input section, so the format of that section's
  // owner does the work. Other orders, and sections without an owner, use the output's format. The
  // output file is passed on in either case.
  zib_file *chosen = output;
  if (order->kind == zib_link_order_indirect && order->u.section && order->u.section->owner)
    chosen = order->u.section->owner;
  return chosen->vector->relocated_contents(output, info, order, buffer, relocatable,
                                            symbols);
}

// No ECOFF- or ELF-family vector exists in this configuration, so these read 0 and write
// nothing for every file the library can open.
static bool zib_has_family (zib_file *file, zib_format_family family)
{
  return file->vector && file->vector->format_family == family;
}

uint32_t zib_ecoff_get_gp_size (zib_file *file)
{
  if (!zib_has_family(file, zib_family_ecoff) || !file->format_data)
    return 0;
  // The family data is read as an array of 32-bit words: word 0 holds this value, and word 1 is
  // the one used by the ELF functions below. The family test must come first, since other formats
  // may keep something else in format_data.
  return static_cast<uint32_t *>(file->format_data)[0];
}

bool zib_ecoff_set_gp_size (zib_file *file, uint32_t value)
{
  if (zib_has_family(file, zib_family_ecoff) && file->format_data)
    static_cast<uint32_t *>(file->format_data)[0] = value;
  // True is returned even when nothing was stored, so the result does not tell whether the file
  // belongs to the family.
  return true;
}

uint32_t zib_elf_get_dt_needed (zib_file *file)
{
  if (!zib_has_family(file, zib_family_elf) || !file->format_data)
    return 0;
  return static_cast<uint32_t *>(file->format_data)[1];
}

bool zib_elf_set_dt_needed (zib_file *file, uint32_t value)
{
  if (zib_has_family(file, zib_family_elf) && file->format_data)
    static_cast<uint32_t *>(file->format_data)[1] = value;
  return true;
}

bool zib_elf_record_assignment (zib_file *file, uint32_t, uint32_t, uint32_t, unsigned,
                                uint32_t, const uint32_t *)
{
  // Only ELF-family files keep such records, and this configuration has none.
  (void)file;
  return true;
}

// ============================================================================================
// The per-file pool
// ============================================================================================

// Blocks are aligned for the host's widest type (records hold pointers), not to 4 bytes.
void *zib_pool_alloc (zib_file *file, size_t size)
{
  // An empty request takes one byte, so it is served like any other and null stands for failure
  // alone. Blocks need no release of their own, since zib_free_file_record destroys the whole
  // pool.
  void *block = pool_alloc(file->pool, size == 0 ? 1 : size);
  if (!block)
    zib_record_error(zib_err_out_of_memory);
  return block;
}

void *zib_pool_alloc_zeroed (zib_file *file, size_t size)
{
  void *block = zib_pool_alloc(file, size);
  // Uses the same one-byte minimum as zib_pool_alloc, so the single byte of an empty request is
  // cleared as well.
  if (block)
    memset(block, 0, size == 0 ? 1 : size);
  return block;
}

void zib_pool_release (zib_file *file, void *block) { pool_free_to(file->pool, block); }

void *zib_heap_alloc (size_t size)
{
  void *block = malloc(size);
  // malloc may return null for size 0 without having failed, so that case records no error. Heap
  // blocks belong to the caller and are not tied to any file's pool.
  if (!block && size != 0)
    zib_record_error(zib_err_out_of_memory);
  return block;
}

void *zib_heap_alloc_zeroed (size_t size)
{
  void *block = calloc(1, size);
  if (!block && size != 0)
    zib_record_error(zib_err_out_of_memory);
  return block;
}

void *zib_heap_realloc (void *block, size_t size)
{
  // A null block starts a new allocation. If growing a block fails, the old one is still valid and
  // still the caller's, so keep the old pointer until the result has been checked.
  void *result = block ? realloc(block, size) : malloc(size);
  if (!result)
    zib_record_error(zib_err_out_of_memory);
  return result;
}

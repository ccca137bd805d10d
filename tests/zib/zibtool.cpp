// tests/zib/zibtool.cpp: the test-only driver of the object-file library.
#include "zib/zibtool.h"

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "zib/zib.h"

// ============================================================================================
// Helpers
// ============================================================================================

static int report (FILE *err, const char *what)
{
  // The text comes from the library's last error code, so this has to run before another library
  // call, such as closing the file, can store a newer one. The fixed result 1 lets a command fail
  // with "return report (...)".
  fprintf(err, "%s: %s\n", what, zib_error_text(zib_last_error()));
  return 1;
}

// Opens "name" and identifies it as an object; prints the matching list when ambiguous.
static zib_file *open_object (const char *name, const char *format, FILE *err)
{
  zib_file *file = zib_open_read(name, format);
  if (!file) {
    report(err, name);
    return nullptr;
  }
  // Starts null so that the free below is harmless when identification fails without handing back
  // a list.
  const char **matching = nullptr;
  if (!zib_identify_format_candidates(file, zib_kind_object, &matching)) {
    // The code is saved first because it is needed twice, for the message and for the test that
    // decides whether the candidate list is printed.
    zib_error_code code = zib_last_error();
    fprintf(err, "%s: %s\n", name, zib_error_text(code));
    if (code == zib_err_ambiguous && matching) {
      fprintf(err, "%s: Matching formats:", name);
      for (const char **m = matching; *m; m++)
        fprintf(err, " %s", *m);
      fprintf(err, "\n");
    }
    // Frees the array alone; the format names it points to are left untouched. The file is closed
    // here too, so a null result leaves the caller nothing to clean up.
    free(matching);
    zib_close_file(file);
    return nullptr;
  }
  // On success the caller owns the open file and has to close it on each of its own return paths.
  return file;
}

// Symbols of one file as read_symbols found them. Test "ok" before walking the list: after a
// failure it may be empty, without even the terminating null.
struct symbol_table {
  std::vector<zib_symbol *> symbols;   // null-terminated
  bool ok = false;
};

// Asks the library for an upper bound in bytes, reads into a buffer of that size, then cuts the
// buffer to the real count plus one slot for the null. A negative bound or count leaves "ok"
// false, and the caller reports the library's error.
static symbol_table read_symbols (zib_file *file)
{
  symbol_table table;
  long bound = zib_symtab_bound(file);
  if (bound < 0)
    return table;
  // The bound is in bytes, so it is divided by the pointer size, with one slot to spare: a bound
  // of 16 with 8-byte pointers gives 16 / 8 + 1 = 3 slots. The resize fills them with nulls.
  table.symbols.resize(size_t(bound) / sizeof(zib_symbol *) + 1);
  long count = zib_read_symtab(file, table.symbols.data());
  if (count < 0)
    return table;
  // Keeps the slot after the last symbol as the terminator: with 1 symbol read into 3 slots, 2
  // remain. Loops over the table stop at that null rather than at a count.
  table.symbols.resize(size_t(count) + 1);
  table.ok = true;
  return table;
}

// ============================================================================================
// Commands
// ============================================================================================

static int cmd_formats (FILE *out)
{
  // The array ends with a null and is the caller's to free; the strings in it are not freed.
  const char **names = zib_format_name_list();
  for (const char **n = names; *n; n++)
    fprintf(out, "%s\n", *n);
  free(names);
  return 0;
}

// With no format given, "format" is null and the name printed is the one identification settled
// on, taken from the file's vector.
static int cmd_identify (const char *name, const char *format, FILE *out, FILE *err)
{
  zib_file *file = open_object(name, format, err);
  if (!file)
    return 1;
  fprintf(out, "%s: %s\n", name, file->vector->name);
  zib_close_file(file);
  return 0;
}

// One section line in the form of the debugger's "maintenance info sections".
static void print_section_line (FILE *out, const zib_section *s)
{
  // The table's order is the order of the printed names, whatever the bit values are. Flags that
  // are not listed, such as ZIB_SEC_DEBUGGING, are dropped silently from the line.
  static const struct { uint32_t bit; const char *name; } flag_names[] = {
    { ZIB_SEC_ALLOC, "ALLOC" }, { ZIB_SEC_LOAD, "LOAD" }, { ZIB_SEC_RELOC, "RELOC" },
    { ZIB_SEC_READONLY, "READONLY" }, { ZIB_SEC_CODE, "CODE" }, { ZIB_SEC_DATA, "DATA" },
    { ZIB_SEC_ROM, "ROM" }, { ZIB_SEC_CONSTRUCTOR, "CONSTRUCTOR" },
    { ZIB_SEC_HAS_CONTENTS, "HAS_CONTENTS" }, { ZIB_SEC_NEVER_LOAD, "NEVER_LOAD" },
    { ZIB_SEC_COFF_SHARED_LIBRARY, "COFF_SHARED_LIBRARY" }, { ZIB_SEC_IS_COMMON, "IS_COMMON" },
  };
  // The second number is the address just past the section: vma 0x1000 with size 0x20 prints
  // 0x00001000->0x00001020. The third is the position of the contents in the file, not an address.
  fprintf(out, "    0x%08x->0x%08x at 0x%08x: %s", unsigned(s->vma), unsigned(s->vma + s->size),
          unsigned(s->contents_position), s->name);
  for (const auto &f : flag_names)
    if (s->flags & f.bit)
      fprintf(out, " %s", f.name);
  fprintf(out, "\n");
}

static int cmd_sections (const char *name, const char *format, FILE *out, FILE *err)
{
  zib_file *file = open_object(name, format, err);
  if (!file)
    return 1;
  fprintf(out, "Exec file:\n    `%s', file type %s.\n", name, file->vector->name);
  // The lambda captures nothing so that it can convert to the plain function pointer of a C-style
  // callback; the output stream therefore travels through the untyped argument and is cast back
  // inside.
  zib_for_each_section(file, [] (zib_file *, zib_section *s, void *stream) {
    print_section_line(static_cast<FILE *>(stream), s);
  }, out);
  zib_close_file(file);
  return 0;
}

static int cmd_symbols (const char *name, const char *format, FILE *out, FILE *err)
{
  zib_file *file = open_object(name, format, err);
  if (!file)
    return 1;
  // The table is used up before the file is closed below, as its entries are pointers obtained
  // from that file.
  symbol_table table = read_symbols(file);
  if (!table.ok) {
    report(err, name);
    zib_close_file(file);
    return 1;
  }
  // Formats whose dump prints nothing get the generic line, the section and the name.
  for (zib_symbol **s = table.symbols.data(); *s; s++) {
    char *text = nullptr;
    size_t length = 0;
    // The dump goes to a memory stream so that the code can see whether the format printed
    // anything at all before choosing between the two line forms.
    FILE *line = open_memstream(&text, &length);
    zib_dump_symbol(file, line, *s, 2);
    // The stream has to be closed before "text" and "length" are read, as open_memstream
    // guarantees their values only after a flush or close. The buffer then belongs to this loop,
    // which frees it even when it is empty.
    fclose(line);
    fprintf(out, "%c ", zib_symbol_class_letter(*s));
    if (length == 0) {
      zib_print_symbol_line(out, *s);
      // A symbol may have no section, hence the placeholder. The name is printed without a null
      // check, unlike in the relocation listing.
      fprintf(out, " %-5s %s", (*s)->section ? (*s)->section->name : "*none*", (*s)->name);
    } else {
      fputs(text, out);
    }
    fprintf(out, "\n");
    free(text);
  }
  zib_close_file(file);
  return 0;
}

static int cmd_relocs (const char *name, const char *section_name, const char *format,
                       FILE *out, FILE *err)
{
  zib_file *file = open_object(name, format, err);
  if (!file)
    return 1;
  // Starts as failure and becomes 0 only once the whole list is printed, so the error branches
  // need no assignment and all paths share the one close at the end.
  int status = 1;
  zib_section *section = zib_find_section(file, section_name);
  // Symbols are read before the section is checked, but a missing section is reported first. When
  // the section exists, this is the last library call before report, so the error printed is the
  // one from reading symbols.
  symbol_table table = read_symbols(file);
  if (!section) {
    fprintf(err, "%s: no section %s\n", name, section_name);
  } else if (!table.ok) {
    report(err, name);
  } else {
    // A failed bound is turned into a count of -1, so both failures meet in one error branch. The
    // vector has at least one slot even then; a bound of 24 with 8-byte pointers gives 24 / 8 + 1
    // = 4.
    long bound = zib_relocs_bound(file, section);
    std::vector<zib_reloc *> relocs(bound > 0 ? size_t(bound) / sizeof(zib_reloc *) + 1 : 1);
    long count = bound < 0 ? -1 : zib_read_relocs(file, section, relocs.data(),
                                                  table.symbols.data());
    if (count < 0) {
      report(err, name);
    } else {
      for (long i = 0; i < count; i++) {
        const zib_reloc *r = relocs[size_t(i)];
        // The relocation refers to its symbol through a slot in the symbol table rather than
        // directly, so the slot and the symbol in it can each be null. That is also why the table
        // has to stay alive during this loop.
        const zib_symbol *sym = r->symbol_slot ? *r->symbol_slot : nullptr;
        // Prints address, rule name, then symbol and addend. Missing rule or symbol names become
        // placeholders, so such an entry still gets its line.
        fprintf(out, "%08x %-16s %s+0x%x\n", unsigned(r->address),
                r->rule && r->rule->name ? r->rule->name : "?",
                sym && sym->name ? sym->name : "*unknown*", unsigned(r->addend));
      }
      status = 0;
    }
  }
  zib_close_file(file);
  return status;
}

static int cmd_lines (const char *name, const char *section_name, const char *offset_text,
                      FILE *out, FILE *err)
{
  // This command takes no format argument, so identification is always left to the library.
  zib_file *file = open_object(name, nullptr, err);
  if (!file)
    return 1;
  int status = 1;
  zib_section *section = zib_find_section(file, section_name);
  symbol_table table = read_symbols(file);
  const char *file_name = nullptr, *function = nullptr;
  unsigned line = 0;
  // Base 0 lets the prefix choose the notation: "0x10", "020" and "16" all give offset 16. Text
  // that is not a number gives 0.
  zib_vma offset = zib_vma(strtoul(offset_text, nullptr, 0));
  if (!section) {
    // This failure comes from the command itself, not from a library error code, so the message is
    // written directly instead of through report.
    fprintf(err, "%s: no section %s\n", name, section_name);
  } else if (!zib_find_line(file, section, table.symbols.data(), offset, &file_name,
                            &function, &line)) {
    report(err, name);
  } else {
    fprintf(out, "%s:%u %s\n", file_name ? file_name : "??", line, function ? function : "??");
    status = 0;
  }
  zib_close_file(file);
  return status;
}

// Copies the sections, contents, start address and symbols of an object into a new file
// of another format.
static int cmd_copy (const char *in_name, const char *out_name, const char *out_format,
                     const char *in_format, FILE *err)
{
  // The input is opened and identified first, so a bad input ends the command before the output is
  // opened for writing.
  zib_file *in = open_object(in_name, in_format, err);
  if (!in)
    return 1;
  zib_file *out = zib_open_write(out_name, out_format);
  if (!out) {
    report(err, out_name);
    zib_close_file(in);
    return 1;
  }
  int status = 1;
  symbol_table table = read_symbols(in);
  // Both vectors are declared outside the "ok" block, so the symbol array handed to the library is
  // still alive when the output is closed.
  std::vector<zib_symbol *> output_symbols;
  std::vector<uint8_t> buffer;
  // From here "ok" carries the result through each step: once it is false the later steps are
  // skipped, and control falls to the common cleanup with the library's error code still to be
  // reported.
  bool ok = table.ok && zib_declare_format_kind(out, zib_kind_object);
  // Formats without an architecture (the text formats, raw binary) hold SH code here.
  uint32_t arch = zib_file_arch(in) ? zib_file_arch(in) : ZIB_ARCH_SH;
  ok = ok && out->vector->set_arch(out, arch, zib_file_mach(in));
  if (ok) {
    zib_store_start_address(out, in->start_address);
    // Flags the output format does not allow are masked out rather than treated as an error.
    out->file_flags = in->file_flags & out->vector->allowed_file_flags;
    // Sections are created in a pass of their own because the symbol filter and the contents loop
    // below both read "output_section", which this pass sets.
    for (zib_section *s = in->sections; s && ok; s = s->next) {
      zib_section *o = zib_create_section(out, s->name);
      ok = o != nullptr;
      if (!ok)
        break;
      // The relocation flag is removed because this command does not carry relocations over; the
      // copy would otherwise announce entries it lacks.
      zib_section_store_flags(out, o, s->flags & ~ZIB_SEC_RELOC);
      zib_section_store_size(out, o, s->size);
      o->vma = s->vma;
      o->lma = s->lma;
      o->alignment_power = s->alignment_power;
      // Offset 0 says that the input section starts exactly where its copy starts, so values
      // relative to the section stay the same.
      s->output_section = o;
      s->output_offset = 0;
    }
    // Symbols of sections that were copied are written relative to the copies.
    for (zib_symbol **s = table.symbols.data(); ok && *s; s++) {
      zib_section *section = (*s)->section;
      // Standard sections are shared ones that get no copy, so their missing output section must
      // not drop the symbol. The remaining case, a symbol in an ordinary section without a copy,
      // is left out.
      if (section && !zib_is_standard_section(section) && !section->output_section)
        continue;
      output_symbols.push_back(*s);
    }
    // The list ends with a null, but the count passed on leaves it out: 3 symbols make a vector of
    // 4 and a count of 3.
    output_symbols.push_back(nullptr);
    ok = zib_set_output_symbols(out, output_symbols.data(), uint32_t(output_symbols.size() - 1));
    for (zib_section *s = in->sections; s && ok; s = s->next) {
      // Without this test a section that has no bytes in the file, or has size 0, would be sent
      // through the read and write calls for nothing.
      if (!(s->flags & ZIB_SEC_HAS_CONTENTS) || s->size == 0)
        continue;
      // Only COFF keeps the contents of sections that are not loaded.
      bool loaded = (s->flags & ZIB_SEC_ALLOC) && (s->flags & ZIB_SEC_LOAD);
      if (!loaded && out->vector->format_family != zib_family_coff)
        continue;
      // One buffer serves all the sections and is resized to each in turn, so the whole section is
      // held in memory while it is copied.
      buffer.resize(s->size);
      ok = zib_read_section_bytes(in, s, buffer.data(), 0, s->size)
           && zib_write_section_bytes(out, s->output_section, buffer.data(), 0, s->size);
    }
  }
  // The report comes before the close so that closing cannot replace the error code being printed.
  if (!ok) {
    report(err, out_name);
    zib_close_without_writing(out);
  } else if (!zib_close_file(out)) {
    report(err, out_name);
  } else {
    status = 0;
  }
  // The input is closed after the output because the output's symbol list consists of pointers to
  // the input's symbols.
  zib_close_file(in);
  return status;
}

// Lists an archive's symbol map and members: "map NAME OFFSET" lines, then "member NAME
// SIZE FORMAT" lines (the format when the member is an object of a known format).
static int cmd_members (const char *name, const char *format, FILE *out, FILE *err)
{
  // Opens the file directly rather than through open_object, which would try to identify the
  // archive as an object.
  zib_file *archive = zib_open_read(name, format);
  if (!archive)
    return report(err, name);
  int status = 1;
  if (!zib_identify_format(archive, zib_kind_archive)) {
    report(err, name);
  } else {
    fprintf(out, "archive %s\n", archive->vector->name);
    zib_symbol_map_entry *entry = nullptr;
    // The index -1 asks for the first entry; each call returns the index to pass next, and a
    // negative one ends the walk.
    if (archive->has_symbol_map)
      for (long i = zib_archive_next_map_entry(archive, -1, &entry); i >= 0;
           i = zib_archive_next_map_entry(archive, i, &entry))
        fprintf(out, "map %s %u\n", entry->name, unsigned(entry->member_position));
    zib_file *member = nullptr;
    // Passing the previous member asks for the one after it, and null asks for the first. A null
    // result means either the end or a failure, which the error code tells apart after the loop.
    while ((member = zib_open_next_member(archive, member)) != nullptr) {
      // Failure to identify a member is not an error for this command: the member is listed with
      // "-" in place of a format.
      bool object = zib_identify_format(member, zib_kind_object);
      fprintf(out, "member %s %u %s\n", member->filename, unsigned(member->member_header->size),
              object ? member->vector->name : "-");
    }
    // The last call before this test is the zib_open_next_member that returned null, so the code
    // belongs to it and not to an earlier member that was no object.
    if (zib_last_error() == zib_err_archive_exhausted) {
      status = 0;
    } else {
      report(err, name);
    }
  }
  zib_close_file(archive);
  return status;
}

// Writes an archive of the named files in "format", with a symbol map when asked.
static int cmd_archive (const char *name, const char *format, bool map, int count,
                        const char *const *members, FILE *err)
{
  zib_file *archive = zib_open_write(name, format);
  if (!archive)
    return report(err, name);
  // Remembers the opened members in order, both to link each one to the next and to close them all
  // at the end, including after a failure halfway.
  std::vector<zib_file *> opened;
  bool ok = zib_declare_format_kind(archive, zib_kind_archive);
  for (int i = 0; ok && i < count; i++) {
    zib_file *member = zib_open_read(members[i], format);
    if (!member) {
      ok = false;
      break;
    }
    // Builds the chain through the members themselves: for a, b and c, a points to b and b to c,
    // and the archive is then given only a. The order on the command line becomes the order in the
    // archive.
    if (!opened.empty())
      opened.back()->next_member = member;
    opened.push_back(member);
  }
  if (ok) {
    // No members is a valid request and passes a null head. The map flag has to be set before the
    // close below, which does the writing.
    zib_archive_set_members(archive, opened.empty() ? nullptr : opened.front());
    archive->has_symbol_map = map;
  }
  int status = 0;
  if (!ok) {
    report(err, name);
    zib_close_without_writing(archive);
    status = 1;
  } else if (!zib_close_file(archive)) {
    report(err, name);
    zib_close_without_writing(archive);
    status = 1;
  }
  // The members stay open until the archive has been closed, because their contents are needed
  // while it is written.
  for (zib_file *m : opened)
    zib_close_file(m);
  return status;
}


// ============================================================================================
// link: drives the library's linker as a linker program would
// ============================================================================================

zibtool_link_timing *link_timing;

namespace {

// State of one link that the callbacks share with cmd_link, which reaches them through the
// "caller_data" pointer of the link information. Callbacks record problems in "failed" instead of
// stopping the link, and cmd_link checks it before writing.
struct link_run {
  FILE *out, *err;
  bool failed = false;               // an error callback was called
  zib_file **input_tail = nullptr;   // where the next input is chained
  zib_file *order_reference = nullptr;   // whose byte order every object input must have
};

// Whether the object "file" has the link's byte order: the output's, or the first
// object's when the output has none.  The format's check prints the message naming the
// file; false with its error code.
bool same_byte_order (link_run *run, zib_file *file)
{
  // Without a reference, or for the reference itself, there is nothing to compare and the format's
  // check is not called. The second test matters when the first object serves as the reference.
  return !run->order_reference || file == run->order_reference
         || file->vector->merge_private_file_data(file, run->order_reference);
}

// Valid only for link information whose "caller_data" was set to a link_run, as cmd_link does
// before any callback can run.
link_run *run_of (zib_link_info *info) { return static_cast<link_run *>(info->caller_data); }

// "archive(member)" for archive members, else the file name; "*none*" for no file.
std::string file_label (const zib_file *file)
{
  if (!file)
    return "*none*";
  if (file->archive)
    return std::string(file->archive->filename) + "(" + file->filename + ")";
  return file->filename;
}
std::string place_label (const zib_file *file, const zib_section *section, zib_vma address)
{
  // Room to spare: "+0x", at most 8 hex digits for a 32-bit value and the final null take 12
  // bytes.
  char where[32];
  snprintf(where, sizeof where, "+0x%x", unsigned(address));
  return file_label(file) + ":" + (section ? section->name : "*none*") + where;
}

// Appends without walking the list. "input_tail" points at the pointer to fill next: at first the
// head in the link information, afterwards the "link_next" of the last file. Clearing "link_next"
// first keeps the list ended with a null.
void chain_input (link_run *run, zib_file *file)
{
  file->link_next = nullptr;
  *run->input_tail = file;
  run->input_tail = &file->link_next;
}

// Called when the linker wants an archive member for the symbol "name". The member joins the input
// list here, as cmd_link chains only the plain objects itself; without this lay_out would never
// see its sections.
bool cb_member_wanted (zib_link_info *info, zib_file *member, const char *name)
{
  link_run *run = run_of(info);
  fprintf(run->out, "member_wanted %s %s\n", file_label(member).c_str(), name);
  // Archive members were not covered by the byte order check in cmd_link, which looks at plain
  // objects, so each is checked as it is pulled in. False refuses the member, and "failed" keeps
  // the output from being written.
  if (!same_byte_order(run, member)) {
    fprintf(run->err, "%s: %s\n", file_label(member).c_str(), zib_error_text(zib_last_error()));
    run->failed = true;
    return false;
  }
  chain_input(run, member);
  return true;
}
// Prints both places, old then new, and returns true so that the link goes on and can report
// further problems. The "failed" flag is what makes cmd_link give up the output in the end.
bool cb_duplicate_definition (zib_link_info *info, const char *name, zib_file *old_file,
                              zib_section *old_section, zib_vma old_value, zib_file *new_file,
                              zib_section *new_section, zib_vma new_value)
{
  link_run *run = run_of(info);
  fprintf(run->out, "duplicate_definition %s %s %s\n", name,
          place_label(old_file, old_section, old_value).c_str(),
          place_label(new_file, new_section, new_value).c_str());
  run->failed = true;
  return true;
}
// Merely logged: unlike a duplicate definition, it leaves "failed" alone, so a link with several
// commons of one name can still succeed. The kinds are printed as bare numbers.
bool cb_duplicate_common (zib_link_info *info, const char *name, zib_file *old_file,
                          zib_link_entry_kind old_kind, zib_size old_size, zib_file *new_file,
                          zib_link_entry_kind new_kind, zib_size new_size)
{
  fprintf(run_of(info)->out, "duplicate_common %s %s %d %u %s %d %u\n", name,
          file_label(old_file).c_str(), int(old_kind), unsigned(old_size),
          file_label(new_file).c_str(), int(new_kind), unsigned(new_size));
  return true;
}
// A relocation code without a known name prints as "?" and does not fail the link.
bool cb_set_element (zib_link_info *info, zib_link_hash_entry *entry, int code, zib_file *file,
                     zib_section *section, zib_vma value)
{
  const char *code_name = zib_reloc_code_name(code);
  fprintf(run_of(info)->out, "set_element %s %s %s\n", entry->root.string,
          code_name ? code_name : "?", place_label(file, section, value).c_str());
  return true;
}
bool cb_constructor_entry (zib_link_info *info, bool constructor, const char *name,
                           zib_file *file, zib_section *section, zib_vma value)
{
  fprintf(run_of(info)->out, "constructor_entry %s %s %s\n",
          constructor ? "constructor" : "destructor", name,
          place_label(file, section, value).c_str());
  return true;
}
bool cb_warning_text (zib_link_info *info, const char *warning, const char *name,
                      zib_file *file, zib_section *section, zib_vma address)
{
  fprintf(run_of(info)->out, "warning_text %s \"%s\" %s\n", name ? name : "*none*",
          warning ? warning : "", place_label(file, section, address).c_str());
  return true;
}
// Marks the link as failed but lets it continue, so that one run lists more than the first
// undefined symbol.
bool cb_undefined_reference (zib_link_info *info, const char *name, zib_file *file,
                             zib_section *section, zib_vma address)
{
  link_run *run = run_of(info);
  fprintf(run->out, "undefined_reference %s %s\n", name,
          place_label(file, section, address).c_str());
  run->failed = true;
  return true;
}
// The addend is printed as an unsigned 32-bit value, so a negative one shows in two's complement:
// -4 appears as 0xfffffffc.
bool cb_overflow_report (zib_link_info *info, const char *name, const char *rule_name,
                         zib_vma addend, zib_file *file, zib_section *section, zib_vma address)
{
  link_run *run = run_of(info);
  fprintf(run->out, "overflow_report %s %s 0x%x %s\n", name, rule_name, unsigned(addend),
          place_label(file, section, address).c_str());
  run->failed = true;
  return true;
}
bool cb_dangerous_reloc (zib_link_info *info, const char *message, zib_file *file,
                         zib_section *section, zib_vma address)
{
  link_run *run = run_of(info);
  fprintf(run->out, "dangerous_reloc \"%s\" %s\n", message,
          place_label(file, section, address).c_str());
  run->failed = true;
  return true;
}
bool cb_unattached_reloc_report (zib_link_info *info, const char *name, zib_file *file,
                                 zib_section *section, zib_vma address)
{
  link_run *run = run_of(info);
  fprintf(run->out, "unattached_reloc_report %s %s\n", name,
          place_label(file, section, address).c_str());
  run->failed = true;
  return true;
}
bool cb_symbol_notice (zib_link_info *info, const char *name, zib_file *file,
                       zib_section *section, zib_vma value)
{
  fprintf(run_of(info)->out, "symbol_notice %s %s\n", name,
          place_label(file, section, value).c_str());
  return true;
}

// Initialised by position, so the order here has to match the order of the members in
// zib_link_callbacks. Several of the callbacks differ only in their parameters, so the compiler
// catches some mix-ups but not all.
const zib_link_callbacks link_callbacks = {
  cb_member_wanted, cb_duplicate_definition, cb_duplicate_common, cb_set_element,
  cb_constructor_entry, cb_warning_text, cb_undefined_reference, cb_overflow_report,
  cb_dangerous_reloc, cb_unattached_reloc_report, cb_symbol_notice,
};

// Rounds up to a multiple of 2 to the given power: 0x1234 with power 4 becomes (0x1234 + 0xf) &
// ~0xf = 0x1240, and power 0 changes nothing. Powers from 31 up all use bit 31, which keeps the
// shift within a 32-bit type.
zib_vma align_to (zib_vma value, unsigned power)
{
  zib_vma unit = power >= 31 ? 0x80000000u : zib_vma(1) << power;
  return (value + unit - 1) & ~(unit - 1);
}

// Gives every common symbol its place in the section the library chose for it (the
// referencing file's "COMMON"), which then goes into the output's ".bss".
bool allocate_common (zib_link_hash_entry *entry, void *)
{
  // Entries of other kinds, and commons without a chosen section, are left as they are. Returning
  // true keeps the traversal going.
  if (entry->kind != zib_link_common || !entry->u.common.info || !entry->u.common.info->section)
    return true;
  zib_common_info *common = entry->u.common.info;
  zib_section *section = common->section;
  // The symbol goes behind what the section already holds. With size 6, alignment power 2 and a
  // common of 4 bytes, the offset is 8 and the section grows to 12.
  zib_vma offset = align_to(section->size, common->alignment_power);
  // The section must be aligned at least as strictly as its strictest common, or an aligned offset
  // would not give an aligned address.
  if (common->alignment_power > section->alignment_power)
    section->alignment_power = common->alignment_power;
  // The size is taken out before the entry is turned into a defined symbol, so that writing the
  // "defined" fields cannot disturb it.
  zib_size size = entry->u.common.size;
  // Both sizes are raised because place_sections measures sections by "relaxed_size"; with "size"
  // alone the commons would get no room.
  section->size = section->relaxed_size = offset + size;
  entry->kind = zib_link_defined;
  entry->u.defined.section = section;
  entry->u.defined.value = offset;
  return true;
}

// Gives the output name under which lay_out groups an input section. Commons thereby share one
// output section with the inputs' own ".bss"; other names pass unchanged.
const char *output_name_of (const zib_section *section)
{
  return strcmp(section->name, "COMMON") == 0 ? ".bss" : section->name;
}

// What parse_link gathered, with the defaults for options not given. The strings are pointers into
// the argument array, so that has to outlive the link.
struct link_options {
  const char *output = nullptr;
  const char *format = nullptr;
  bool relocatable = false;
  zib_vma text_address = 0x1000;
  const char *entry = nullptr;
  zib_strip_mode strip = zib_strip_none;
  zib_discard_mode discard = zib_discard_none;
  std::vector<const char *> keep, wrap, inputs;
  bool keep_memory = false;
  bool relax = false, task_link = false, traditional = false;
};

// Builds a set of names for --keep or --wrap: only the presence of a key matters, so a name given
// twice is harmless. False means the table could not be set up or an entry could not be made.
bool names_table (zib_hash_table *table, const std::vector<const char *> &names)
{
  if (!zib_hash_table_init(table, zib_hash_new_entry))
    return false;
  for (const char *n : names)
    if (!zib_hash_lookup(table, n, true, false))
      return false;
  return true;
}

// The output sections of a link, each with its input sections in order.
struct output_group {
  // The order of "inputs" must not change between calls of place_sections, because later calls
  // match the sections with the existing link orders by position alone.
  zib_section *section;
  std::vector<zib_section *> inputs;
};

// Places the input sections of each output section in order at their alignment, from
// their (relaxed) sizes; the sections with contents get their link orders the first time.
// Allocated sections follow each other from ADDR on 16-byte boundaries.
bool place_sections (zib_file *output, std::vector<output_group> &groups,
                     const link_options &options, bool first_time, FILE *err)
{
  // Addresses and offsets are summed in 64 bits, so passing the 32-bit limit shows as a large
  // number instead of wrapping to a small one.
  uint64_t address = options.text_address;
  for (output_group &g : groups) {
    zib_section *o = g.section;
    uint64_t offset = 0;
    // On later calls the link orders exist already. The walk starts at the head of the list and
    // moves on in step with the inputs, under the same condition that created the orders.
    zib_link_order *order = first_time ? nullptr : o->link_order_head;
    for (zib_section *s : g.inputs) {
      // Alignment is capped at power 16, or 64 KiB; lay_out uses the same cap for the output
      // section, so the two stay in agreement.
      unsigned p = s->alignment_power > 16 ? 16 : s->alignment_power;
      // Padding goes in front of the section: at offset 0x12 with power 2, the section starts at
      // 0x14.
      offset = align_to(zib_vma(offset), p);
      s->output_section = o;
      s->output_offset = zib_vma(offset);
      // Sections without contents need no link order, unless they have relocations
      // (which the linker then reports).
      if ((s->flags & ZIB_SEC_HAS_CONTENTS) || s->reloc_count) {
        if (first_time) {
          order = zib_new_link_order(output, o);
          if (!order)
            return false;
          order->kind = zib_link_order_indirect;
          order->u.section = s;
        }
        if (order) {
          order->offset = zib_vma(offset);
          // Offset and size are refreshed on each call, since relaxing may have shrunk this
          // section or moved it by shrinking one before it.
          order->size = s->relaxed_size;
          order = order->next;
        }
      }
      // Sections without a link order take up room as well, so that the symbols in them get
      // distinct addresses.
      offset += s->relaxed_size;
      if (offset > 0xffffffffu) {
        zib_record_error(zib_err_too_big);
        return false;
      }
    }
    // A relocatable output keeps every section at 0, as the inputs have them.  Placed
    // sections must end within the 32-bit address space.
    if ((o->flags & ZIB_SEC_ALLOC) && !options.relocatable) {
      // The end may equal 2^32 exactly: 16 bytes at 0xfffffff0 still fit, while 17 are refused.
      if (address + offset > uint64_t(1) << 32) {
        fprintf(err, "%s: section %s (0x%llx bytes at 0x%x) does not fit in the 32-bit address"
                " space\n", options.output, o->name, (unsigned long long)offset,
                unsigned(address));
        zib_record_error(zib_err_too_big);
        return false;
      }
      o->vma = o->lma = zib_vma(address);
      // For a section of 0x25 bytes at 0x1000 the end is 0x1025, and (0x1025 + 15) & ~15 gives
      // 0x1030 as the next start.
      address = (address + offset + 15) & ~uint64_t(15);   // the next on a 16-byte boundary
    }
    // Done for sections that are not allocated as well; those get a size but no address.
    if (!zib_section_store_size(output, o, zib_vma(offset)))
      return false;
  }
  return true;
}

// Makes the output sections from the inputs' sections (".text" first, sections without
// contents last) and places the input sections.
bool lay_out (zib_file *output, zib_link_info *info, const link_options &options,
              std::vector<output_group> &out, FILE *err)
{
  bool coff = output->vector->format_family == zib_family_coff;
  // COFF output keeps sections that are not allocated, such as debugging information; other
  // formats take allocated ones only. Excluded sections are left out in both cases, and so never
  // get an output section.
  auto wanted = [&] (const zib_section *s) {
    return ((s->flags & ZIB_SEC_ALLOC) || coff) && !(s->flags & ZIB_SEC_EXCLUDE);
  };
  // Three ranks: ".text", sections with contents, sections without.
  struct group { std::string name; int rank; std::vector<zib_section *> inputs; };
  std::vector<group> groups;
  // Maps a name to an index, not a pointer, because "groups" may move in memory as it grows. The
  // indices hold only until the sort below, after which the map is no longer used.
  std::map<std::string, size_t> by_name;
  for (zib_file *f = info->input_files; f; f = f->link_next)
    for (zib_section *s = f->sections; s; s = s->next) {
      if (!wanted(s))
        continue;
      std::string name = output_name_of(s);
      auto found = by_name.find(name);
      if (found == by_name.end()) {
        // The rank is fixed by the first input section of that name: a group begun by a section
        // without contents keeps rank 2 even if a later one has some.
        int rank = name == ".text" ? 0 : (s->flags & ZIB_SEC_HAS_CONTENTS) ? 1 : 2;
        found = by_name.emplace(name, groups.size()).first;
        groups.push_back({ name, rank, {} });
      }
      groups[found->second].inputs.push_back(s);
    }
  // The stable sort keeps groups of equal rank in the order in which the inputs first mentioned
  // them, so the layout follows the command line.
  std::stable_sort(groups.begin(), groups.end(),
                   [] (const group &x, const group &y) { return x.rank < y.rank; });
  for (const group &g : groups) {
    // The name is copied into the output's pool because the local groups, and their strings,
    // vanish when this function returns.
    char *kept = static_cast<char *>(zib_pool_alloc(output, g.name.size() + 1));
    if (!kept)
      return false;
    memcpy(kept, g.name.c_str(), g.name.size() + 1);
    // A section named like one of the library's standard sections ("*ABS*"...) would be
    // that shared section, not one of the output's.
    zib_section *o = zib_create_section(output, kept);
    if (!o || zib_is_standard_section(o)) {
      zib_record_error(zib_err_bad_value);
      return false;
    }
    uint32_t flags = 0;
    unsigned power = 0;
    for (zib_section *s : g.inputs) {
      // One input with a flag is enough to give it to the output section. Flags outside this list,
      // the relocation flag among them, are not passed on.
      flags |= s->flags & (ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_READONLY | ZIB_SEC_CODE
                           | ZIB_SEC_DATA | ZIB_SEC_ROM | ZIB_SEC_HAS_CONTENTS
                           | ZIB_SEC_DEBUGGING);
      // The output section takes the strictest alignment of its inputs, under the same cap that
      // place_sections applies.
      unsigned p = s->alignment_power > 16 ? 16 : s->alignment_power;
      power = p > power ? p : power;
    }
    zib_section_store_flags(output, o, flags);
    o->alignment_power = power;
    out.push_back({ o, g.inputs });
  }
  return place_sections(output, out, options, true, err);
}

// Relaxes every input section until no pass deletes bytes, placing the sections again
// after each pass; the number of passes in "*passes".
bool relax_sections (zib_file *output, zib_link_info *info, const link_options &options,
                     std::vector<output_group> &groups, unsigned *passes, FILE *err)
{
  *passes = 0;
  // The pass that finds nothing more to delete is counted too: if the first pass shrinks something
  // and the second does not, the result is 2. One section asking for more is enough to repeat the
  // pass over all of them.
  for (bool again = true; again;) {
    again = false;
    ++*passes;
    for (output_group &g : groups)
      for (zib_section *s : g.inputs) {
        bool more = false;
        if (!s->owner->vector->relax(s->owner, s, info, &more))
          return false;
        again = again || more;
      }
    // Placing again after each pass gives the next pass, and the final link, addresses that match
    // the shrunken sizes. It reuses the link orders made by lay_out, hence the false.
    if (!place_sections(output, groups, options, false, err))
      return false;
  }
  return true;
}

// Runs the stages in a fixed order: open the inputs, open the output, enter symbols, place commons
// and sections, relax, find the entry, write. "ok" falls on a hard error, which is reported once
// at the end; "run.failed" records problems already printed by callbacks. Either one gives status
// 1 and no output file.
int cmd_link (const link_options &options, FILE *out, FILE *err)
{
  link_run run { out, err };
  std::vector<zib_file *> opened;
  zib_file *first_input = nullptr;
  zib_link_info info {};
  info.callbacks = &link_callbacks;
  info.relocatable = options.relocatable;
  info.strip = options.strip;
  info.discard = options.discard;
  info.keep_memory = options.keep_memory;
  info.task_link = options.task_link;
  info.traditional_format = options.traditional;
  info.caller_data = &run;
  // The tail starts at the head pointer of the list, so the first chain_input call sets
  // "input_files" itself.
  run.input_tail = &info.input_files;
  zib_hash_table keep_table {}, wrap_table {};
  bool ok = true;
  if (!options.keep.empty()) {
    ok = names_table(&keep_table, options.keep);
    info.keep_table = &keep_table;
    // A --keep list overrides -s and -S, whichever was given.
    info.strip = zib_strip_some;
  }
  if (ok && !options.wrap.empty()) {
    ok = names_table(&wrap_table, options.wrap);
    info.wrap_table = &wrap_table;
  }
  // Names the file that the final error message is about; it is changed wherever an input turns
  // out to be the cause.
  const char *failed_name = options.output;
  for (const char *name : options.inputs) {
    if (!ok)
      break;
    zib_file *f = zib_open_read(name, nullptr);
    if (!f) {
      ok = false;
      failed_name = name;
      break;
    }
    opened.push_back(f);
    // Tries object first and archive second; a file that is neither ends the link, with this input
    // named in the message.
    if (!zib_identify_format(f, zib_kind_object) && !zib_identify_format(f, zib_kind_archive)) {
      ok = false;
      failed_name = name;
      break;
    }
    // The first plain object, skipping archives, supplies the default output format and may serve
    // as the byte order reference.
    if (!first_input && f->format_kind == zib_kind_object)
      first_input = f;
  }
  const char *format = options.format;
  if (ok && !format)
    format = first_input ? first_input->vector->name : "srec";
  // The output is opened only after all the inputs have been identified, so a mistyped input name
  // leaves an existing output file alone. "created" remembers the opening, since "output" is reset
  // to null after the close.
  zib_file *output = ok ? zib_open_write(options.output, format) : nullptr;
  bool created = output != nullptr;
  if (ok && !output)
    ok = false;
  ok = ok && zib_declare_format_kind(output, zib_kind_object)
       && output->vector->set_arch(output, ZIB_ARCH_SH, 0);
  if (ok && options.traditional)
    output->file_flags |= ZIB_TRADITIONAL_FORMAT;
  if (ok) {
    // An output format without a byte order of its own cannot serve as the reference, so the first
    // object does. With archives alone that is null, and same_byte_order then accepts everything.
    run.order_reference = output->vector->data_byte_order != zib_order_unknown ? output
                                                                                : first_input;
    for (zib_file *f : opened)
      if (ok && f->format_kind == zib_kind_object && !same_byte_order(&run, f)) {
        ok = false;
        failed_name = f->filename;
      }
  }
  // The table's record lives in the output's pool and its entries in a pool of their own,
  // which must outlive the output's writing (output symbols may be named by its keys).
  zib_hash_table table_memory {};
  if (ok) {
    info.hash = output->vector->link_table_create(output);
    ok = info.hash != nullptr;
    if (ok)
      table_memory = info.hash->table;
  }
  using clock = std::chrono::steady_clock;
  auto seconds_since = [] (clock::time_point start) {
    return std::chrono::duration<double>(clock::now() - start).count();
  };
  for (zib_file *f : opened) {
    if (!ok)
      break;
    clock::time_point start = clock::now();
    // An object joins the input list as a whole. An archive does not: its needed members are
    // chained by cb_member_wanted during the call below, which puts them at the archive's place in
    // the order.
    if (f->format_kind == zib_kind_object)
      chain_input(&run, f);
    if (!f->vector->link_add_symbols(f, &info)) {
      ok = false;
      failed_name = f->filename;
    }
    if (link_timing && f->format_kind == zib_kind_object) {
      link_timing->add_objects += seconds_since(start);
      auto *coff = f->vector->format_family == zib_family_coff
                     ? static_cast<zib_coff_data *>(f->format_data) : nullptr;
      // COFF files may keep one link entry per raw symbol, and the non-null ones are counted.
      // Other files are judged from their symbol list: a symbol counts if it has a format word or
      // is undefined.
      if (coff && coff->link_entries) {
        for (uint32_t i = 0; i < coff->raw_count; i++)
          link_timing->symbols_entered += coff->link_entries[i] != nullptr;
      } else {
        for (uint32_t i = 0; i < f->symbol_count; i++) {
          const zib_symbol *sym = f->output_symbols ? f->output_symbols[i] : nullptr;
          if (sym && (sym->format_word || sym->section == &zib_und_section))
            link_timing->symbols_entered++;
        }
      }
    } else if (link_timing) {
      link_timing->archive_search += seconds_since(start);
    }
  }
  // Commons are placed before the layout because that enlarges their sections, and lay_out
  // measures the sections.
  if (ok) {
    // A relocatable output keeps its commons for the final link.
    if (!options.relocatable)
      zib_link_hash_traverse(info.hash, allocate_common, nullptr);
    // From here on an error concerns the output rather than one input.
    failed_name = options.output;
    std::vector<output_group> groups;
    ok = lay_out(output, &info, options, groups, err);
    unsigned passes = 0;
    if (ok && options.relax) {
      clock::time_point start = clock::now();
      ok = relax_sections(output, &info, options, groups, &passes, err);
      if (link_timing) {
        link_timing->relax += seconds_since(start);
        link_timing->relax_passes += passes;
      }
    }
  }
  if (ok && !options.relocatable) {
    const char *entry_name = options.entry ? options.entry : "_start";
    zib_link_hash_entry *e = zib_link_hash_lookup(info.hash, entry_name, false, false, true);
    bool defined = e && (e->kind == zib_link_defined || e->kind == zib_link_defined_weak);
    if (defined) {
      zib_section *s = e->u.defined.section;
      // For a placed section the address is output section plus offset plus value: 0x1000 + 0x20 +
      // 4 = 0x1024. A section that was not placed uses its own address.
      zib_vma base = s->output_section ? s->output_section->vma + s->output_offset : s->vma;
      zib_store_start_address(output, base + e->u.defined.value);
      output->file_flags |= ZIB_EXEC_P & output->vector->allowed_file_flags;
    } else if (options.entry) {
      // An entry named with -e has to exist, so its absence fails the link. A missing default
      // "_start" is tolerated, and execution then starts at the beginning of ".text", if there is
      // one.
      fprintf(err, "%s: entry symbol %s not defined\n", options.output, entry_name);
      run.failed = true;
    } else if (zib_section *text = zib_find_section(output, ".text")) {
      zib_store_start_address(output, text->vma);
    }
  }
  // Earlier callbacks may already have marked the link as failed, in which case the final link is
  // not attempted.
  if (ok && !run.failed) {
    clock::time_point start = clock::now();
    ok = output->vector->final_link(output, &info);
    // The output is written only when nothing went wrong.
    if (ok && !run.failed) {
      // If the writing close fails, the output is closed without writing and the comma expression
      // yields false. Resetting "output" afterwards keeps the cleanup below from closing it again.
      ok = zib_close_file(output) || (zib_close_without_writing(output), false);
      output = nullptr;
    }
    if (link_timing)
      link_timing->final_link += seconds_since(start);
  }
  int status = 0;
  // A callback failure has already printed its own message, so only the status is set for it; a
  // hard error still needs its text.
  if (!ok) {
    report(err, failed_name);
    status = 1;
  } else if (run.failed) {
    status = 1;
  }
  // Still set when the link stopped before the writing close, so the output is dropped here, ahead
  // of the removal of its file.
  if (output)
    zib_close_without_writing(output);
  // A failed link leaves no output: the file the output's opening created goes (a
  // regular file only: a device named as the output stays).
  struct stat st;
  if (status != 0 && created && stat(options.output, &st) == 0 && S_ISREG(st.st_mode))
    remove(options.output);
  // Freed after the output is closed, for the reason given where the copy is declared. The pool is
  // null when no table was made.
  if (table_memory.pool)
    zib_hash_table_free(&table_memory);
  if (info.keep_table)
    zib_hash_table_free(&keep_table);
  if (info.wrap_table)
    zib_hash_table_free(&wrap_table);
  // The inputs go last: the output's link orders point to their sections until the output is
  // closed.
  for (zib_file *f : opened)
    zib_close_file(f);
  return status;
}

// Parses "link -o OUT [-b FORMAT] [-r] [-Ttext ADDR] [-e SYMBOL] [-s|-S] [-x|-X]
// [--keep NAME] [--wrap NAME] [--keep-memory] [--relax] [--task-link] [--traditional]
// INPUT..."; 2 for a usage error.
int parse_link (int argc, const char *const *argv, FILE *out, FILE *err)
{
  // Options and inputs may be mixed freely, and when a single-valued option is repeated the last
  // one wins. Parsing starts at index 2, after the program name and "link".
  link_options o;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves the loop index past it. At the end
    // of the line it returns null, which the callers turn into a usage error. The value is not
    // inspected, so "-o -r" names the output "-r".
    auto value = [&] () -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    const char *v = nullptr;
    if (a == "-o") {
      if (!(o.output = value())) return 2;
    } else if (a == "-b") {
      if (!(o.format = value())) return 2;
    } else if (a == "-r") {
      o.relocatable = true;
    } else if (a == "-Ttext") {
      if (!(v = value())) return 2;
      // Base 0 accepts hexadecimal as well as decimal: "0x2000" and "8192" are the same address.
      o.text_address = zib_vma(strtoul(v, nullptr, 0));
    } else if (a == "-e") {
      if (!(o.entry = value())) return 2;
    } else if (a == "-s") {
      o.strip = zib_strip_all;
    } else if (a == "-S") {
      o.strip = zib_strip_debugger;
    } else if (a == "-x") {
      o.discard = zib_discard_all;
    } else if (a == "-X") {
      o.discard = zib_discard_local_labels;
    } else if (a == "--keep") {
      if (!(v = value())) return 2;
      o.keep.push_back(v);
    } else if (a == "--wrap") {
      if (!(v = value())) return 2;
      o.wrap.push_back(v);
    } else if (a == "--keep-memory") {
      o.keep_memory = true;
    } else if (a == "--relax") {
      o.relax = true;
    } else if (a == "--task-link") {
      o.task_link = true;
    } else if (a == "--traditional") {
      o.traditional = true;
    } else if (!a.empty() && a[0] == '-') {
      // Catches unknown options, and a lone "-" too, which is therefore not usable as an input
      // name.
      return 2;
    } else {
      // Stores the original pointer, not the string "a", which is gone at the end of this
      // iteration.
      o.inputs.push_back(argv[i]);
    }
  }
  if (!o.output || o.inputs.empty())
    return 2;
  return cmd_link(o, out, err);
}

}  // namespace

// ============================================================================================
// Entry
// ============================================================================================

void zibtool_time_links (zibtool_link_timing *timing) { link_timing = timing; }

// Chooses the command by name and by a minimum number of arguments. A known command with too few
// falls through all the tests to the usage text, as an unknown one does. Surplus arguments are
// ignored by the commands with a fixed list.
int zibtool_run (int argc, const char *const *argv, FILE *out, FILE *err)
{
  // Gives null for an argument that was left out, which is how the optional formats reach the
  // commands.
  auto arg = [&] (int i) { return i < argc ? argv[i] : nullptr; };
  const char *command = arg(1);
  if (command && strcmp(command, "formats") == 0)
    return cmd_formats(out);
  if (command && strcmp(command, "identify") == 0 && argc >= 3)
    return cmd_identify(argv[2], arg(3), out, err);
  if (command && strcmp(command, "sections") == 0 && argc >= 3)
    return cmd_sections(argv[2], arg(3), out, err);
  if (command && strcmp(command, "symbols") == 0 && argc >= 3)
    return cmd_symbols(argv[2], arg(3), out, err);
  if (command && strcmp(command, "relocs") == 0 && argc >= 4)
    return cmd_relocs(argv[2], argv[3], arg(4), out, err);
  if (command && strcmp(command, "lines") == 0 && argc >= 5)
    return cmd_lines(argv[2], argv[3], argv[4], out, err);
  if (command && strcmp(command, "members") == 0 && argc >= 3)
    return cmd_members(argv[2], arg(3), out, err);
  if (command && strcmp(command, "archive") == 0 && argc >= 4) {
    // "--map" is recognised only directly after the format; elsewhere it would be taken for a
    // member name. It shifts the first member from index 4 to 5, so "archive a.lib F --map x y"
    // has argc 7 and 7 - 5 = 2 members.
    bool map = argc >= 5 && strcmp(argv[4], "--map") == 0;
    return cmd_archive(argv[2], argv[3], map, argc - (map ? 5 : 4), argv + (map ? 5 : 4), err);
  }
  if (command && strcmp(command, "copy") == 0 && argc >= 5)
    return cmd_copy(argv[2], argv[3], argv[4], arg(5), err);
  if (command && strcmp(command, "link") == 0) {
    // Status 2 can only mean a usage error here, since cmd_link returns 0 or 1; it falls through
    // to the usage text.
    int status = parse_link(argc, argv, out, err);
    if (status != 2)
      return status;
  }
  fprintf(err, "usage: zibtool formats | identify FILE [FORMAT] | sections FILE [FORMAT] |"
               " symbols FILE [FORMAT] | relocs FILE SECTION [FORMAT] |"
               " lines FILE SECTION OFFSET | copy IN OUT FORMAT [INFORMAT] |"
               " members ARCHIVE [FORMAT] | archive OUT FORMAT [--map] MEMBER... |"
               " link -o OUT [-b FORMAT] [-r] [-Ttext ADDR] [-e SYMBOL] [-s|-S] [-x|-X]"
               " [--keep NAME] [--wrap NAME] [--keep-memory] [--relax] [--task-link]"
               " [--traditional] INPUT...\n");
  return 2;
}

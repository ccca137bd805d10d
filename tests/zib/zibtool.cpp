// tests/zib/zibtool.cpp: the test-only driver of the object-file library.
#include "zib/zibtool.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zib/zib.h"

// ============================================================================================
// Helpers
// ============================================================================================

static int report (FILE *err, const char *what)
{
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
  const char **matching = nullptr;
  if (!zib_identify_format_candidates(file, zib_kind_object, &matching)) {
    zib_error_code code = zib_last_error();
    fprintf(err, "%s: %s\n", name, zib_error_text(code));
    if (code == zib_err_ambiguous && matching) {
      fprintf(err, "%s: Matching formats:", name);
      for (const char **m = matching; *m; m++)
        fprintf(err, " %s", *m);
      fprintf(err, "\n");
    }
    free(matching);
    zib_close_file(file);
    return nullptr;
  }
  return file;
}

struct symbol_table {
  std::vector<zib_symbol *> symbols;   // null-terminated
  bool ok = false;
};

static symbol_table read_symbols (zib_file *file)
{
  symbol_table table;
  long bound = zib_symtab_bound(file);
  if (bound < 0)
    return table;
  table.symbols.resize(size_t(bound) / sizeof(zib_symbol *) + 1);
  long count = zib_read_symtab(file, table.symbols.data());
  if (count < 0)
    return table;
  table.symbols.resize(size_t(count) + 1);
  table.ok = true;
  return table;
}

// ============================================================================================
// Commands
// ============================================================================================

static int cmd_formats (FILE *out)
{
  const char **names = zib_format_name_list();
  for (const char **n = names; *n; n++)
    fprintf(out, "%s\n", *n);
  free(names);
  return 0;
}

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
  static const struct { uint32_t bit; const char *name; } flag_names[] = {
    { ZIB_SEC_ALLOC, "ALLOC" }, { ZIB_SEC_LOAD, "LOAD" }, { ZIB_SEC_RELOC, "RELOC" },
    { ZIB_SEC_READONLY, "READONLY" }, { ZIB_SEC_CODE, "CODE" }, { ZIB_SEC_DATA, "DATA" },
    { ZIB_SEC_ROM, "ROM" }, { ZIB_SEC_CONSTRUCTOR, "CONSTRUCTOR" },
    { ZIB_SEC_HAS_CONTENTS, "HAS_CONTENTS" }, { ZIB_SEC_NEVER_LOAD, "NEVER_LOAD" },
    { ZIB_SEC_COFF_SHARED_LIBRARY, "COFF_SHARED_LIBRARY" }, { ZIB_SEC_IS_COMMON, "IS_COMMON" },
  };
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
    FILE *line = open_memstream(&text, &length);
    zib_dump_symbol(file, line, *s, 2);
    fclose(line);
    fprintf(out, "%c ", zib_symbol_class_letter(*s));
    if (length == 0) {
      zib_print_symbol_line(out, *s);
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
  int status = 1;
  zib_section *section = zib_find_section(file, section_name);
  symbol_table table = read_symbols(file);
  if (!section) {
    fprintf(err, "%s: no section %s\n", name, section_name);
  } else if (!table.ok) {
    report(err, name);
  } else {
    long bound = zib_relocs_bound(file, section);
    std::vector<zib_reloc *> relocs(bound > 0 ? size_t(bound) / sizeof(zib_reloc *) + 1 : 1);
    long count = bound < 0 ? -1 : zib_read_relocs(file, section, relocs.data(),
                                                  table.symbols.data());
    if (count < 0) {
      report(err, name);
    } else {
      for (long i = 0; i < count; i++) {
        const zib_reloc *r = relocs[size_t(i)];
        const zib_symbol *sym = r->symbol_slot ? *r->symbol_slot : nullptr;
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
  zib_file *file = open_object(name, nullptr, err);
  if (!file)
    return 1;
  int status = 1;
  zib_section *section = zib_find_section(file, section_name);
  symbol_table table = read_symbols(file);
  const char *file_name = nullptr, *function = nullptr;
  unsigned line = 0;
  zib_vma offset = zib_vma(strtoul(offset_text, nullptr, 0));
  if (!section) {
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
  std::vector<zib_symbol *> output_symbols;
  std::vector<uint8_t> buffer;
  bool ok = table.ok && zib_declare_format_kind(out, zib_kind_object);
  // Formats without an architecture (the text formats, raw binary) hold SH code here.
  uint32_t arch = zib_file_arch(in) ? zib_file_arch(in) : ZIB_ARCH_SH;
  ok = ok && out->vector->set_arch(out, arch, zib_file_mach(in));
  if (ok) {
    zib_store_start_address(out, in->start_address);
    out->file_flags = in->file_flags & out->vector->allowed_file_flags;
    for (zib_section *s = in->sections; s && ok; s = s->next) {
      zib_section *o = zib_create_section(out, s->name);
      ok = o != nullptr;
      if (!ok)
        break;
      zib_section_store_flags(out, o, s->flags & ~ZIB_SEC_RELOC);
      zib_section_store_size(out, o, s->size);
      o->vma = s->vma;
      o->lma = s->lma;
      o->alignment_power = s->alignment_power;
      s->output_section = o;
      s->output_offset = 0;
    }
    // Symbols of sections that were copied are written relative to the copies.
    for (zib_symbol **s = table.symbols.data(); ok && *s; s++) {
      zib_section *section = (*s)->section;
      if (section && !zib_is_standard_section(section) && !section->output_section)
        continue;
      output_symbols.push_back(*s);
    }
    output_symbols.push_back(nullptr);
    ok = zib_set_output_symbols(out, output_symbols.data(), uint32_t(output_symbols.size() - 1));
    for (zib_section *s = in->sections; s && ok; s = s->next) {
      if (!(s->flags & ZIB_SEC_HAS_CONTENTS) || s->size == 0)
        continue;
      // Only COFF keeps the contents of sections that are not loaded.
      bool loaded = (s->flags & ZIB_SEC_ALLOC) && (s->flags & ZIB_SEC_LOAD);
      if (!loaded && out->vector->format_family != zib_family_coff)
        continue;
      buffer.resize(s->size);
      ok = zib_read_section_bytes(in, s, buffer.data(), 0, s->size)
           && zib_write_section_bytes(out, s->output_section, buffer.data(), 0, s->size);
    }
  }
  if (!ok) {
    report(err, out_name);
    zib_close_without_writing(out);
  } else if (!zib_close_file(out)) {
    report(err, out_name);
  } else {
    status = 0;
  }
  zib_close_file(in);
  return status;
}

// Lists an archive's symbol map and members: "map NAME OFFSET" lines, then "member NAME
// SIZE FORMAT" lines (the format when the member is an object of a known format).
static int cmd_members (const char *name, const char *format, FILE *out, FILE *err)
{
  zib_file *archive = zib_open_read(name, format);
  if (!archive)
    return report(err, name);
  int status = 1;
  if (!zib_identify_format(archive, zib_kind_archive)) {
    report(err, name);
  } else {
    fprintf(out, "archive %s\n", archive->vector->name);
    zib_symbol_map_entry *entry = nullptr;
    if (archive->has_symbol_map)
      for (long i = zib_archive_next_map_entry(archive, -1, &entry); i >= 0;
           i = zib_archive_next_map_entry(archive, i, &entry))
        fprintf(out, "map %s %u\n", entry->name, unsigned(entry->member_position));
    zib_file *member = nullptr;
    while ((member = zib_open_next_member(archive, member)) != nullptr) {
      bool object = zib_identify_format(member, zib_kind_object);
      fprintf(out, "member %s %u %s\n", member->filename, unsigned(member->member_header->size),
              object ? member->vector->name : "-");
    }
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
  std::vector<zib_file *> opened;
  bool ok = zib_declare_format_kind(archive, zib_kind_archive);
  for (int i = 0; ok && i < count; i++) {
    zib_file *member = zib_open_read(members[i], format);
    if (!member) {
      ok = false;
      break;
    }
    if (!opened.empty())
      opened.back()->next_member = member;
    opened.push_back(member);
  }
  if (ok) {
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
  for (zib_file *m : opened)
    zib_close_file(m);
  return status;
}

// ============================================================================================
// Entry
// ============================================================================================

int zibtool_run (int argc, const char *const *argv, FILE *out, FILE *err)
{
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
    bool map = argc >= 5 && strcmp(argv[4], "--map") == 0;
    return cmd_archive(argv[2], argv[3], map, argc - (map ? 5 : 4), argv + (map ? 5 : 4), err);
  }
  if (command && strcmp(command, "copy") == 0 && argc >= 5)
    return cmd_copy(argv[2], argv[3], argv[4], arg(5), err);
  fprintf(err, "usage: zibtool formats | identify FILE [FORMAT] | sections FILE [FORMAT] |"
               " symbols FILE [FORMAT] | relocs FILE SECTION [FORMAT] |"
               " lines FILE SECTION OFFSET | copy IN OUT FORMAT [INFORMAT] |"
               " members ARCHIVE [FORMAT] | archive OUT FORMAT [--map] MEMBER...\n");
  return 2;
}

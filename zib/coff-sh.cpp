// zib/coff-sh.cpp: the SH COFF formats: "coff-sh", "coff-shl" and the two small variants.
//
// A file is laid out as: file header; optional header (executables); section headers;
// section contents; the relocations of all sections; the line numbers of all sections;
// the symbol table; the string table.  Multi-byte fields are in the vector's header byte
// order.  Symbols, line numbers and the string table are in coffgen.cpp.
//
// Divisions: external records (decode and encode); section flags; recognition; new
// sections; SH relocation rules; reading relocations; applying SH relocations; writing
// (layout, contents, relocations, headers); the backend tables and the four vectors.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/stat.h>

// ============================================================================================
// External records
// ============================================================================================

static uint32_t get32 (zib_file *f, const uint8_t *p) { return f->vector->header_fetch_u32(p); }
// Like its neighbours, this goes through the vector's header slots, so one set of record routines
// serves both byte orders. Section contents are read and stored through the data slots instead, as
// in zib_sh_apply_reloc.
static uint32_t get16 (zib_file *f, const uint8_t *p) { return f->vector->header_fetch_u16(p); }
static void put32 (zib_file *f, uint8_t *p, uint32_t v) { f->vector->header_store_32(p, v); }
static void put16 (zib_file *f, uint8_t *p, uint32_t v) { f->vector->header_store_16(p, v); }

// The record is 20 bytes: three 32-bit fields between two pairs of 16-bit ones, the last ending at
// 18 + 2. The offsets here and in coff_encode_file_header must stay the same, or files written
// would not read back.
static void coff_decode_file_header (zib_file *f, const uint8_t *p, zib_coff_file_header *h)
{
  h->magic = uint16_t(get16(f, p));
  h->section_count = uint16_t(get16(f, p + 2));
  h->time_stamp = get32(f, p + 4);
  h->symbol_position = get32(f, p + 8);
  h->symbol_count = get32(f, p + 12);
  h->opt_header_size = uint16_t(get16(f, p + 16));
  h->flags = uint16_t(get16(f, p + 18));
}

// Every one of the 20 bytes is stored, so the caller's buffer need not be cleared first.
static void coff_encode_file_header (zib_file *f, const zib_coff_file_header *h, uint8_t *p)
{
  put16(f, p, h->magic);
  put16(f, p + 2, h->section_count);
  put32(f, p + 4, h->time_stamp);
  put32(f, p + 8, h->symbol_position);
  put32(f, p + 12, h->symbol_count);
  put16(f, p + 16, h->opt_header_size);
  put16(f, p + 18, h->flags);
}

// Reads a full 28 bytes whatever size the file gave. The recognizer clears its buffer beforehand,
// so the fields that a shorter header lacks decode as zero: with a size of 20, text_start and
// data_start are 0.
static void coff_decode_opt_header (zib_file *f, const uint8_t *p, zib_coff_opt_header *h)
{
  h->magic = uint16_t(get16(f, p));
  h->version = uint16_t(get16(f, p + 2));
  h->text_size = get32(f, p + 4);
  h->data_size = get32(f, p + 8);
  h->bss_size = get32(f, p + 12);
  h->entry = get32(f, p + 16);
  h->text_start = get32(f, p + 20);
  h->data_start = get32(f, p + 24);
}

// Stores all 28 bytes. zib_coff_emit_object passes the place just after the file header in its own
// buffer, so that both headers go out in one write.
static void coff_encode_opt_header (zib_file *f, const zib_coff_opt_header *h, uint8_t *p)
{
  put16(f, p, h->magic);
  put16(f, p + 2, h->version);
  put32(f, p + 4, h->text_size);
  put32(f, p + 8, h->data_size);
  put32(f, p + 12, h->bss_size);
  put32(f, p + 16, h->entry);
  put32(f, p + 20, h->text_start);
  put32(f, p + 24, h->data_start);
}

// The name is copied as 8 raw bytes and has no terminator when it fills the field;
// coff_make_section adds one. The physical address becomes the section's lma and the virtual
// address its vma.
static void coff_decode_section_header (zib_file *f, const uint8_t *p, zib_coff_section_header *h)
{
  memcpy(h->name, p, 8);
  h->physical_address = get32(f, p + 8);
  h->virtual_address = get32(f, p + 12);
  h->size = get32(f, p + 16);
  h->contents_position = get32(f, p + 20);
  h->relocs_position = get32(f, p + 24);
  h->lines_position = get32(f, p + 28);
  h->reloc_count = uint16_t(get16(f, p + 32));
  h->line_count = uint16_t(get16(f, p + 34));
  h->type = get32(f, p + 36);
}

// The name field is copied as it stands, so the caller must have cut the name to 8 bytes and
// padded it with zeros. This encoder always succeeds, but the slot returns a result and
// zib_coff_emit_object checks it.
static bool coff_encode_section_header (zib_file *f, const zib_coff_section_header *h,
                                        const char *section_name, uint8_t *p)
{
  memcpy(p, h->name, 8);
  put32(f, p + 8, h->physical_address);
  put32(f, p + 12, h->virtual_address);
  put32(f, p + 16, h->size);
  put32(f, p + 20, h->contents_position);
  put32(f, p + 24, h->relocs_position);
  put32(f, p + 28, h->lines_position);
  put16(f, p + 32, h->reloc_count);
  put16(f, p + 34, h->line_count);
  put32(f, p + 36, h->type);
  (void)section_name;
  return true;
}

// The index is made signed so that 0xffffffff reads as -1, the mark for a relocation without a
// symbol. The entry takes 16 bytes, of which the last two are not looked at.
static void coff_decode_reloc (zib_file *f, const uint8_t *p, zib_coff_reloc_entry *r)
{
  r->address = get32(f, p);
  r->symbol_index = int32_t(get32(f, p + 4));
  r->offset = get32(f, p + 8);
  r->type = uint16_t(get16(f, p + 12));
}

// The address must already include the section's vma and the index must be one into the raw symbol
// table, or -1; coff_write_relocs prepares both.
static void coff_encode_reloc (zib_file *f, const zib_coff_reloc_entry *r, uint8_t *p)
{
  put32(f, p, r->address);
  put32(f, p + 4, uint32_t(r->symbol_index));
  put32(f, p + 8, r->offset);
  put16(f, p + 12, r->type);
  // The two bytes after the type must be set here: coff_write_relocs passes an uninitialized
  // buffer and writes all 16 bytes of it.
  p[14] = 0x53;   // 'S'
  p[15] = 0x43;   // 'C'
}

// Bits 4 and 5 hold the outermost derived type, and 2 there means a function. So 0x24, a function
// returning int, passes, while 0x94, a pointer to such a function, has 1 there and does not.
static bool is_function_type (unsigned type) { return (type & 0x30) == 0x20; }

// A symbol's or a file auxiliary's name field that opens with four zero bytes holds the
// name's offset in the string table (in the next four bytes) instead of the name.
static bool name_is_in_table (const uint8_t *p)
{
  // The bytes are tested one by one, so the answer does not depend on the byte order. A field of
  // eight zeros also counts as a table name, at offset 0.
  return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}

// Decodes one 18-byte entry. Clearing the result first leaves name_in_table false and the name
// padded with zeros unless the branch below sets them; the auxiliary entries that aux_count
// announces are decoded separately, by coff_decode_aux.
static void coff_decode_symbol (zib_file *f, const uint8_t *p, zib_coff_syment *s)
{
  memset(s, 0, sizeof *s);
  if (name_is_in_table(p)) {
    s->name_in_table = true;
    s->name_offset = get32(f, p + 4);
  } else {
    memcpy(s->name, p, 8);
  }
  s->value = get32(f, p + 8);
  // Sign-extended so that the special negative section numbers survive: 0xffff in the file becomes
  // -1, the absolute section.
  s->section_number = int16_t(get16(f, p + 12));
  s->type = uint16_t(get16(f, p + 14));
  s->storage_class = p[16];
  s->aux_count = p[17];
}

// The inverse of coff_decode_symbol, for a buffer of 18 bytes.
static void coff_encode_symbol (zib_file *f, const zib_coff_syment *s, uint8_t *p)
{
  // The clearing is part of the format, not just tidiness: for a table name only bytes 4 to 7 are
  // stored, and the four zeros before them are what name_is_in_table looks for.
  memset(p, 0, 18);
  if (s->name_in_table)
    put32(f, p + 4, s->name_offset);
  else
    memcpy(p, s->name, 8);
  put32(f, p + 8, s->value);
  put16(f, p + 12, uint16_t(s->section_number));
  put16(f, p + 14, s->type);
  p[16] = s->storage_class;
  p[17] = s->aux_count;
}

// Picks the symbols whose auxiliary entry describes a section by its length, relocation count and
// line count. The type must be 0: a static function has the same storage class, but its entry has
// the function form.
static bool is_section_form (unsigned type, unsigned storage_class)
{
  return type == 0 && (storage_class == ZIB_C_STAT || storage_class == ZIB_C_SECTION
                       || storage_class == ZIB_C_NT_WEAK);
}

// Tells how bytes 8 to 15 of an auxiliary entry are used: as a line pointer and an end index for
// functions, blocks and tags, or as four 16-bit array dimensions for the rest. Decoder and encoder
// must ask the same question, or one would read dimensions where the other stored a pointer.
static bool has_line_pointer (unsigned type, unsigned storage_class)
{
  return is_function_type(type) || storage_class == ZIB_C_BLOCK || storage_class == ZIB_C_FCN
         || storage_class == ZIB_C_STRTAG || storage_class == ZIB_C_UNTAG
         || storage_class == ZIB_C_ENTAG;
}

// An auxiliary entry carries no mark of its own form; the type and storage class of the symbol it
// follows decide. The file form is tested first, then the section form, and what is left shares
// one layout with two variable parts. The type and class passed must therefore be those of the
// owning symbol.
static void coff_decode_aux (zib_file *f, const uint8_t *p, unsigned type,
                             unsigned storage_class, unsigned, unsigned, zib_coff_auxent *a)
{
  // Fields that do not belong to the form found stay zero, so a caller that looks at the wrong
  // ones gets zeros and not leftovers.
  memset(a, 0, sizeof *a);
  if (storage_class == ZIB_C_FILE) {
    if (name_is_in_table(p)) {
      a->file_name_in_table = true;
      a->file_name_offset = get32(f, p + 4);
    } else {
      // A file name may take 14 of the 18 bytes, against 8 for a symbol's name, and is not
      // terminated when it fills them.
      memcpy(a->file_name, p, 14);
    }
    return;
  }
  if (is_section_form(type, storage_class)) {
    a->length = get32(f, p);
    a->reloc_count = uint16_t(get16(f, p + 4));
    a->line_count = uint16_t(get16(f, p + 6));
    return;
  }
  a->tag_index = get32(f, p);
  // Bytes 4 to 7 are one 32-bit size for a function, but a 16-bit line number and a 16-bit size
  // for anything else.
  if (is_function_type(type)) {
    a->function_size = get32(f, p + 4);
  } else {
    a->line = uint16_t(get16(f, p + 4));
    a->size = uint16_t(get16(f, p + 6));
  }
  if (has_line_pointer(type, storage_class)) {
    a->line_pointer = get32(f, p + 8);
    a->end_index = get32(f, p + 12);
  } else {
    for (int i = 0; i < 4; i++)
      a->dimensions[i] = uint16_t(get16(f, p + 8 + 2 * i));
  }
  a->tv_index = uint16_t(get16(f, p + 16));
}

// Takes the same branches as coff_decode_aux, in the same order. A new form has to be added to
// both.
static void coff_encode_aux (zib_file *f, const zib_coff_auxent *a, unsigned type,
                             unsigned storage_class, unsigned, unsigned, uint8_t *p)
{
  // Bytes that a form does not use are written as zeros; in the section form those are bytes 8 to
  // 17.
  memset(p, 0, 18);
  if (storage_class == ZIB_C_FILE) {
    if (a->file_name_in_table)
      put32(f, p + 4, a->file_name_offset);
    else
      memcpy(p, a->file_name, 14);
    return;
  }
  if (is_section_form(type, storage_class)) {
    put32(f, p, a->length);
    put16(f, p + 4, a->reloc_count);
    put16(f, p + 6, a->line_count);
    return;
  }
  put32(f, p, a->tag_index);
  if (is_function_type(type)) {
    put32(f, p + 4, a->function_size);
  } else {
    put16(f, p + 4, a->line);
    put16(f, p + 6, a->size);
  }
  if (has_line_pointer(type, storage_class)) {
    put32(f, p + 8, a->line_pointer);
    put32(f, p + 12, a->end_index);
  } else {
    for (int i = 0; i < 4; i++)
      put16(f, p + 8 + 2 * i, a->dimensions[i]);
  }
  put16(f, p + 16, a->tv_index);
}

static void coff_decode_line (zib_file *f, const uint8_t *p, zib_coff_line_entry *l)
{
  l->index_or_address = get32(f, p);
  l->line = get32(f, p + 4);
}

// Stores both words unchanged, so the caller decides whether the first one is a symbol index or an
// address.
static void coff_encode_line (zib_file *f, const zib_coff_line_entry *l, uint8_t *p)
{
  put32(f, p, l->index_or_address);
  put32(f, p + 4, l->line);
}

// ============================================================================================
// Section flags
// ============================================================================================

enum : uint32_t {
  // Bits of the type word in a section header. coff_section_flags_from_header reads them and
  // zib_coff_section_type_word writes them; the writer sets STYP_LIT only together with STYP_TEXT
  // and never sets STYP_PAD.
  STYP_NOLOAD = 0x2, STYP_PAD = 0x8, STYP_TEXT = 0x20, STYP_DATA = 0x40, STYP_BSS = 0x80,
  STYP_INFO = 0x200, STYP_LIT = 0x8000,
};

// A name equal to the prefix counts too, and ".stab" also matches ".stabstr", so callers that tell
// the two apart must test the longer one first.
static bool starts_with (const char *name, const char *prefix)
{
  return strncmp(name, prefix, strlen(prefix)) == 0;
}

// ".debug" must match exactly while ".stab" is a prefix: ".stabstr" is a debugging name,
// ".debug_info" is not.
static bool is_debug_name (const char *name)
{
  return strcmp(name, ".debug") == 0 || starts_with(name, ".stab");
}

// The type bits win over the name, which is consulted only when none of the text, data, bss, info
// and pad bits is set. So 0x20 gives allocated, loaded code whatever the name, and type 0 with the
// name ".data" gives loaded data. An info section gets no flags beyond the never-load one, and a
// padding section loses even that.
static uint32_t coff_section_flags_from_header (zib_file *, const zib_coff_section_header *h,
                                                const char *name)
{
  uint32_t type = h->type;
  bool noload = type & STYP_NOLOAD;
  uint32_t flags = noload ? ZIB_SEC_NEVER_LOAD : 0;
  // With the no-load bit, text and data are not allocated but marked as belonging to a shared
  // library: 0x22 gives never-load, code and shared library. coff_make_section drops the line
  // numbers of such sections.
  const uint32_t text = noload ? ZIB_SEC_CODE | ZIB_SEC_COFF_SHARED_LIBRARY
                               : ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_CODE;
  const uint32_t data = noload ? ZIB_SEC_DATA | ZIB_SEC_COFF_SHARED_LIBRARY | ZIB_SEC_NEVER_LOAD
                               : ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_DATA;
  if (type & STYP_TEXT)
    flags |= text;
  else if (type & STYP_DATA)
    flags |= data;
  else if (type & STYP_BSS)
    flags |= ZIB_SEC_ALLOC;
  else if (type & STYP_INFO)
    ;
  else if (type & STYP_PAD)
    flags = 0;
  else if (strcmp(name, ".text") == 0)
    flags |= text;
  else if (strcmp(name, ".data") == 0)
    flags |= data;
  else if (strcmp(name, ".bss") == 0)
    flags |= ZIB_SEC_ALLOC;
  else if (!is_debug_name(name))
    flags |= ZIB_SEC_ALLOC | ZIB_SEC_LOAD;
  // The pair means read-only data, not code. It replaces all flags gathered so far, so the code
  // flag set for STYP_TEXT goes away: 0x8020 gives allocated, loaded and read-only. It has to come
  // after the chain above for that reason.
  if ((type & STYP_TEXT) && (type & STYP_LIT))
    flags = ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_READONLY;
  return flags;
}

// Goes the other way round from coff_section_flags_from_header: here the well-known names win over
// the flags. The order of the flag tests matters as well, since code, data and read-only sections
// usually have the load and allocate flags too. A section ".rodata" that is allocated, loaded and
// read-only, without the data flag, becomes 0x8020, which reads back as the same three flags; with
// the data flag it becomes 0x40.
uint32_t zib_coff_section_type_word (const zib_section *s)
{
  uint32_t type;
  if (strcmp(s->name, ".text") == 0)
    type = STYP_TEXT;
  else if (strcmp(s->name, ".data") == 0)
    type = STYP_DATA;
  else if (strcmp(s->name, ".bss") == 0)
    type = STYP_BSS;
  else if (is_debug_name(s->name))
    type = STYP_INFO;
  else if (s->flags & ZIB_SEC_CODE)
    type = STYP_TEXT;
  else if (s->flags & ZIB_SEC_DATA)
    type = STYP_DATA;
  else if (s->flags & ZIB_SEC_READONLY)
    type = STYP_TEXT | STYP_LIT;
  else if (s->flags & ZIB_SEC_LOAD)
    type = STYP_TEXT;
  else if (s->flags & ZIB_SEC_ALLOC)
    type = STYP_BSS;
  else
    type = 0;
  // Added to whatever type was chosen, so a ".text" that is never loaded becomes 0x22.
  if (s->flags & (ZIB_SEC_NEVER_LOAD | ZIB_SEC_COFF_SHARED_LIBRARY))
    type |= STYP_NOLOAD;
  return type;
}

// ============================================================================================
// Recognition
// ============================================================================================

static bool coff_magic_ok (const zib_coff_file_header *h)
{
  // The header was decoded in the vector's own byte order, so this test also tells the two orders
  // apart: a file of the other order shows its magic as 0x0005 or 0x5005 and is refused.
  return h->magic == 0x0500 || h->magic == 0x0550;
}

// Never fails. The recognizer calls it last, after magic_ok has already turned away other magics.
static bool coff_arch_from_magic (zib_file *file, const zib_coff_file_header *h)
{
  if (coff_magic_ok(h))
    file->arch = zib_find_arch_record(ZIB_ARCH_SH, 0);
  // Any other magic is architecture 1, which has no record: the unknown record stays.
  return true;
}

// Makes the per-file COFF record for both a file being read and one being written. It lives in the
// file's pool and starts zeroed, so the layout counts as not done and the file as not linked until
// something says otherwise.
static zib_coff_data *coff_new_data (zib_file *file)
{
  auto *data = static_cast<zib_coff_data *>(zib_pool_alloc_zeroed(file, sizeof(zib_coff_data)));
  if (!data)
    return nullptr;
  // These four numbers split a symbol's type word: the low 4 bits are the base type, and above
  // them each derived type takes 2 bits. Type 0x24 gives base 0x24 & 15 = 4 and first derived type
  // (0x24 & 48) >> 4 = 2, a function.
  data->type_mask = 15;
  data->derived_shift = 4;
  data->derived_mask = 48;
  data->derived_step = 2;
  // The entry sizes repeat those in the backend tables below and must change together with them.
  data->symbol_entry_size = 18;
  data->aux_entry_size = 18;
  data->line_entry_size = 8;
  return data;
}

// Only the position and length of the symbol table are kept now; the symbols are read when
// something, such as zib_coff_read_relocs, asks for them. The count includes auxiliary entries and
// later serves as the bound for symbol indexes.
static bool coff_object_from_headers (zib_file *file, const zib_coff_file_header *h,
                                      const zib_coff_opt_header *)
{
  zib_coff_data *data = coff_new_data(file);
  if (!data)
    return false;
  data->symbol_position = h->symbol_position;
  data->raw_count = h->symbol_count;
  file->format_data = data;
  return true;
}

// Nothing to add for SH, but coff_make_section calls the slot without testing it, so it has to
// hold a function.
static void coff_section_header_hook (zib_file *, zib_section *, const zib_coff_section_header *)
{
}

// Code that works on records goes through this table and not straight to the functions above, so
// the sizes and routines come from the vector the file is being read or written with.
static const zib_coff_backend *backend_of (zib_file *file) { return file->vector->backend; }

// Turns one decoded header into a section appended to the file. It does not undo anything on
// failure; the recognizer restores the section list and the pool.
static bool coff_make_section (zib_file *file, const zib_coff_section_header *h, uint32_t index)
{
  // Eight bytes for the name and one for a terminator, which a name such as ".comment" does not
  // have in the header. The section's name is this pool copy, since the header does not outlive
  // the caller's loop.
  auto *name = static_cast<char *>(zib_pool_alloc(file, 9));
  if (!name)
    return false;
  memcpy(name, h->name, 8);
  name[8] = 0;
  zib_section *s = zib_append_section(file, name);
  if (!s)
    return false;
  s->vma = h->virtual_address;
  s->lma = h->physical_address;
  s->size = h->size;
  s->relaxed_size = h->size;
  s->contents_position = h->contents_position;
  s->relocs_position = h->relocs_position;
  s->lines_position = h->lines_position;
  s->reloc_count = h->reloc_count;
  s->line_count = h->line_count;
  // Counts from 1, as the section numbers in symbol entries do, where 0 stands for an undefined
  // symbol.
  s->target_index = index;
  backend_of(file)->section_header_hook(file, s, h);
  // This assigns the flags, so anything the hook before it put there is lost, and the flags that
  // depend on counts and positions have to be added afterwards.
  s->flags = backend_of(file)->section_flags_from_header(file, h, name);
  if (s->flags & ZIB_SEC_COFF_SHARED_LIBRARY)
    s->line_count = 0;
  if (s->reloc_count)
    s->flags |= ZIB_SEC_RELOC;
  // A file position of 0 is the header's way to say that there are no contents, as for ".bss";
  // zib_coff_emit_object writes 0 in the same cases.
  if (s->contents_position)
    s->flags |= ZIB_SEC_HAS_CONTENTS;
  return true;
}

// A read that came up short: system-call errors are passed on, anything else means "not
// this format" during the first read and a truncated file later.
static const zib_format_vector *coff_not_coff ()
{
  // A system-call error is kept because it says something about the file access and not about the
  // format; replacing it would hide, for instance, a failing disk.
  if (zib_last_error() != zib_err_syscall)
    zib_record_error(zib_err_wrong_format);
  return nullptr;
}

// Reads the file from its current position in the order of the layout: file header, optional
// header, section headers. Until the pool mark is taken only local variables are filled, so the
// early exits have nothing to undo; after it each failure must leave through fail. Symbols,
// relocations and line numbers are not read here, only their positions are noted. Success is the
// file's own vector, failure is null with an error recorded.
static const zib_format_vector *zib_coff_recognize (zib_file *file)
{
  const zib_coff_backend *b = backend_of(file);
  uint8_t raw[20];
  if (zib_read_bytes(raw, 1, 20, file) != 20)
    return coff_not_coff();
  zib_coff_file_header header;
  b->decode_file_header(file, raw, &header);
  if (!b->magic_ok(&header)) {
    zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  // An optional header longer than its 28 bytes is read as 28 and the rest skipped.
  zib_coff_opt_header opt {};
  if (header.opt_header_size != 0) {
    uint8_t opt_raw[28] = {};
    // A header shorter than 28 bytes is read at its own length and the rest of the cleared buffer
    // stands in for the missing fields.
    size_t want = header.opt_header_size < 28 ? header.opt_header_size : 28;
    if (zib_read_bytes(opt_raw, 1, want, file) != want)
      return nullptr;
    // The section headers start after the whole optional header, so the surplus must be skipped:
    // with a size of 32, 28 bytes are read and the seek, relative to the current position, passes
    // over 4.
    if (header.opt_header_size > 28
        && zib_seek_file(file, header.opt_header_size - 28, 1) != 0)
      return nullptr;
    b->decode_opt_header(file, opt_raw, &opt);
  }

  // Set up the object; everything from here is undone on failure.
  void *mark = zib_pool_alloc(file, 1);
  // The one-byte allocation is a marker: fail hands it to zib_pool_release to give back what was
  // allocated from here on, including the section names and the format data.
  if (!mark)
    return nullptr;
  // The fields are saved by value because the steps below overwrite them, and the sections and
  // format data they would otherwise point to are in the pool memory being released.
  uint32_t saved_flags = file->file_flags;
  zib_vma saved_start = file->start_address;
  zib_section *saved_sections = file->sections;
  uint32_t saved_count = file->section_count;
  void *saved_data = file->format_data;
  auto fail = [&] () -> const zib_format_vector * {
    // The code is fetched before the cleanup and recorded again after it, so that the caller sees
    // the reason for the failure whatever the cleanup does to it.
    zib_error_code code = zib_last_error();
    zib_pool_release(file, mark);
    file->file_flags = saved_flags;
    file->start_address = saved_start;
    file->sections = saved_sections;
    file->section_count = saved_count;
    file->format_data = saved_data;
    zib_record_error(code);
    return nullptr;
  };

  // Bits 0x1, 0x4 and 0x8 say that relocations, line numbers and local symbols have been left out,
  // hence the negated tests; only 0x2, executable, is a positive statement. Flags of 0x104 thus
  // mean relocations and locals but no line numbers. zib_coff_emit_object sets the same bits.
  if (!(header.flags & 0x1))
    file->file_flags |= ZIB_HAS_RELOC;
  if (header.flags & 0x2)
    file->file_flags |= ZIB_EXEC_P | ZIB_D_PAGED;
  if (!(header.flags & 0x4))
    file->file_flags |= ZIB_HAS_LINENO;
  if (!(header.flags & 0x8))
    file->file_flags |= ZIB_HAS_LOCALS;
  file->symbol_count = header.symbol_count;
  if (header.symbol_count)
    file->file_flags |= ZIB_HAS_SYMS;
  // Without an optional header there is no entry point, and the start address is 0.
  file->start_address = header.opt_header_size ? opt.entry : 0;
  if (!b->object_from_headers(file, &header, &opt))
    return fail();

  if (header.section_count) {
    // The headers' size is checked against the file before anything is allocated.
    uint64_t bytes = uint64_t(header.section_count) * b->section_header_size;
    long file_size = zib_file_size(file);
    // Computed in 64 bits so that the sum cannot wrap. Headers that end exactly at the end of the
    // file pass: three sections need 3 * 40 = 120 bytes after a 20-byte header, so 140 bytes are
    // enough and 139 are not.
    if (uint64_t(zib_file_position(file)) + bytes > uint64_t(file_size)) {
      zib_record_error(zib_err_truncated);
      return fail();
    }
    auto *headers = static_cast<uint8_t *>(zib_pool_alloc(file, size_t(bytes)));
    if (!headers || zib_read_bytes(headers, 1, size_t(bytes), file) != bytes)
      return fail();
    // Sections are made in file order, which gives them numbers that match the ones in the symbol
    // entries.
    for (uint32_t i = 0; i < header.section_count; i++) {
      zib_coff_section_header sh;
      b->decode_section_header(file, headers + i * b->section_header_size, &sh);
      if (!coff_make_section(file, &sh, i + 1))
        return fail();
    }
  }
  if (!b->arch_from_magic(file, &header))
    return fail();
  return file->vector;
}

// Both backend tables accept the same magics, so a small vector would match each file that its
// normal counterpart matches. Refusing when the format was only defaulted keeps the two from
// competing; a caller that names the small format gets the normal recognizer.
static const zib_format_vector *zib_coff_sh_small_recognize (zib_file *file)
{
  if (file->format_defaulted) {
    zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  return zib_coff_recognize(file);
}

// The small vectors take part in identifying archives only when named, as for objects.
static const zib_format_vector *zib_coff_sh_small_recognize_archive (zib_file *file)
{
  if (file->format_defaulted) {
    zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  return zib_archive_recognize(file);
}

// Gives a file that is to be written its COFF record. coff_new_data must have run before
// zib_coff_emit_object, which uses the record without testing for null.
static bool zib_coff_prepare_object (zib_file *file)
{
  zib_coff_data *data = coff_new_data(file);
  if (!data)
    return false;
  file->format_data = data;
  return true;
}

// ============================================================================================
// New sections
// ============================================================================================

static bool coff_give_native_area (zib_file *file, zib_symbol *symbol)
{
  // A symbol that is not a COFF one has no place for a native entry and is left alone, which
  // counts as success.
  zib_coff_symbol *coff = zib_coff_symbol_of(symbol);
  if (!coff)
    return true;
  // The first of the ten zeroed records is the symbol's own entry; it is given the static storage
  // class, the one that is_section_form expects of a section's symbol.
  auto *native = static_cast<zib_coff_combined *>(
    zib_pool_alloc_zeroed(file, 10 * sizeof(zib_coff_combined)));
  if (!native)
    return false;
  native->symbol.storage_class = ZIB_C_STAT;
  coff->native = native;
  return true;
}

// Alignments are powers of two: 0 is one byte, 2 is 4 bytes and 4 is 16 bytes. ".stabstr" has to
// be tested before ".stab", which it also starts with; at power 0 coff_layout adds no padding to
// the string data.
static bool zib_coff_section_created (zib_file *file, zib_section *section)
{
  const char *name = section->name;
  if (starts_with(name, ".stabstr"))
    section->alignment_power = 0;
  else if (starts_with(name, ".stab") || starts_with(name, ".ctors") || starts_with(name, ".dtors"))
    section->alignment_power = 2;
  else
    section->alignment_power = 4;
  return coff_give_native_area(file, section->section_symbol);
}

// Runs the normal hook first and then lowers only its 16-byte default to 4 bytes. Sections that
// were given a smaller alignment by name keep it.
static bool zib_coff_sh_small_section_created (zib_file *file, zib_section *section)
{
  if (!zib_coff_section_created(file, section))
    return false;
  if (section->alignment_power == 4)
    section->alignment_power = 2;
  return true;
}

// The record is made on first use and attached to the section, so later calls return the same one.
// It comes from the file's pool and is never freed here. Null means that the allocation failed,
// and callers have to check for it.
zib_coff_section_data *zib_coff_section_data_of (zib_file *file, zib_section *section)
{
  if (!section->format_section_data)
    section->format_section_data = zib_pool_alloc_zeroed(file, sizeof(zib_coff_section_data));
  return static_cast<zib_coff_section_data *>(section->format_section_data);
}

// ============================================================================================
// SH relocation rules
// ============================================================================================

#define EMPTY_RULE(t) { .type = t, .right_shift = 0, .size_code = 0, .bit_size = 0,           \
                        .pc_relative = false, .bit_position = 0, .overflow_check = 0,          \
                        .apply = nullptr, .name = nullptr, .partial_in_place = false,          \
                        .source_mask = 0, .destination_mask = 0, .pc_relative_offset = false }
// The size code is 0, 1 or 2 for a place of 1, 2 or 4 bytes, as r_switch8, r_switch16 and
// r_switch32 show. One mask serves as source and destination because part of the value is already
// in the section contents, in the same bits that receive the result. The pcrel argument sets both
// of the pc-relative fields.
#define SH_RULE(t, n, shift, size, bits, pcrel, check, mask)                                  \
  { .type = t, .right_shift = shift, .size_code = size, .bit_size = bits,                     \
    .pc_relative = pcrel, .bit_position = 0, .overflow_check = check,                         \
    .apply = zib_sh_apply_reloc, .name = n, .partial_in_place = true, .source_mask = mask,    \
    .destination_mask = mask, .pc_relative_offset = pcrel }

// Indexed directly by relocation type, so the numbers that SH does not use need a placeholder row
// to keep the later ones in place. A right shift of 1 or 2 means that the field counts units of 2
// or 4 bytes: an 8-bit field of 3 in r_pcrelimm8by4 stands for 12 bytes.
static const zib_reloc_rule sh_rules[] = {
  EMPTY_RULE(0), EMPTY_RULE(1), EMPTY_RULE(2), EMPTY_RULE(3), EMPTY_RULE(4), EMPTY_RULE(5),
  EMPTY_RULE(6), EMPTY_RULE(7), EMPTY_RULE(8), EMPTY_RULE(9),
  SH_RULE(10, "r_pcdisp8by2", 1, 1, 8, true, 2, 0xff),
  EMPTY_RULE(11),
  SH_RULE(12, "r_pcdisp12by2", 1, 1, 12, true, 2, 0xfff),
  EMPTY_RULE(13),
  SH_RULE(14, "r_imm32", 0, 2, 32, false, 1, 0xffffffff),
  EMPTY_RULE(15), EMPTY_RULE(16), EMPTY_RULE(17), EMPTY_RULE(18), EMPTY_RULE(19),
  EMPTY_RULE(20), EMPTY_RULE(21),
  SH_RULE(22, "r_pcrelimm8by2", 1, 1, 8, true, 3, 0xff),
  SH_RULE(23, "r_pcrelimm8by4", 2, 1, 8, true, 3, 0xff),
  SH_RULE(24, "r_imm16", 0, 1, 16, false, 1, 0xffff),
  SH_RULE(25, "r_switch16", 0, 1, 16, false, 1, 0xffff),
  SH_RULE(26, "r_switch32", 0, 2, 32, false, 1, 0xffffffff),
  SH_RULE(27, "r_uses", 0, 1, 16, false, 1, 0xffff),
  SH_RULE(28, "r_count", 0, 2, 32, false, 1, 0xffffffff),
  SH_RULE(29, "r_align", 0, 2, 32, false, 1, 0xffffffff),
  SH_RULE(30, "r_code", 0, 2, 32, false, 1, 0xffffffff),
  SH_RULE(31, "r_data", 0, 2, 32, false, 1, 0xffffffff),
  SH_RULE(32, "r_label", 0, 2, 32, false, 1, 0xffffffff),
  SH_RULE(33, "r_switch8", 0, 0, 8, false, 1, 0xff),
};
// Types run from 0 to 33. The check catches a missing or surplus row but not two rows that changed
// places.
static_assert(std::size(sh_rules) == 34);

// Null comes back only for types of 34 and more. An unused number below that yields its
// placeholder, which has neither a name nor an apply function.
const zib_reloc_rule *zib_coff_sh_rule_for_type (unsigned type)
{
  return type < std::size(sh_rules) ? &sh_rules[type] : nullptr;
}

// ============================================================================================
// Reading relocations
// ============================================================================================

static long zib_coff_relocs_bound (zib_file *file, zib_section *section)
{
  // Relocations belong to recognized objects; for any other kind of file the answer is -1 with an
  // error recorded.
  if (file->format_kind != zib_kind_object) {
    zib_record_error(zib_err_bad_operation);
    return -1;
  }
  // In bytes, with room for the null pointer that zib_coff_read_relocs stores after the last
  // entry: a section with 3 relocations needs 4 pointers.
  return long((section->reloc_count + 1) * sizeof(zib_reloc *));
}

// The addend of a relocation is the symbol's offset from its section, taken out so that
// the relocated value does not count the section's address twice; the switch, uses,
// count and align types carry their own value in the entry's offset field.
static bool addend_is_offset (unsigned type)
{
  return type == 25 || type == 26 || type == 27 || type == 28 || type == 29 || type == 33;
}

// Fills the caller's array with pointers and a closing null and returns the count, or -1 on
// failure. The entries are decoded once and kept with the section, so later calls hand out the
// same objects. Their symbol slots point into the symbols array of the call that decoded them,
// which must therefore live as long as the relocations are used.
static long zib_coff_read_relocs (zib_file *file, zib_section *section, zib_reloc **array,
                                  zib_symbol **symbols)
{
  // The relocations of a constructor section are in memory and not in the file, so they are handed
  // out before any reading is tried.
  if (section->flags & ZIB_SEC_CONSTRUCTOR) {
    for (uint32_t i = 0; i < section->reloc_count; i++)
      array[i] = &section->constructor_chain[i];
    array[section->reloc_count] = nullptr;
    return long(section->reloc_count);
  }
  // A section without relocations skips the reading and gets just the closing null.
  if (!section->relocs && section->reloc_count) {
    // The symbols come first because the index map, raw_to_canonical, is needed to translate the
    // entries below.
    if (!backend_of(file)->read_symbols(file))
      return -1;
    auto *data = static_cast<zib_coff_data *>(file->format_data);
    const zib_coff_backend *b = backend_of(file);
    uint64_t bytes = uint64_t(section->reloc_count) * b->reloc_entry_size;
    // The table is measured against the file before memory is taken for it, in 64 bits so that a
    // position near 2^32 cannot wrap.
    if (uint64_t(section->relocs_position) + bytes > uint64_t(zib_file_size(file))) {
      zib_record_error(zib_err_truncated);
      return -1;
    }
    auto *raw = static_cast<uint8_t *>(zib_pool_alloc(file, size_t(bytes)));
    if (!raw || zib_seek_file(file, section->relocs_position, 0) != 0
        || zib_read_bytes(raw, 1, size_t(bytes), file) != bytes)
      return -1;
    auto *relocs = static_cast<zib_reloc *>(
      zib_pool_alloc_zeroed(file, section->reloc_count * sizeof(zib_reloc)));
    if (!relocs)
      return -1;
    for (uint32_t i = 0; i < section->reloc_count; i++) {
      zib_coff_reloc_entry entry;
      b->decode_reloc(file, raw + i * b->reloc_entry_size, &entry);
      zib_reloc *r = &relocs[i];
      // In the file the address includes the section's vma; in memory it is an offset into the
      // section. With a vma of 0x1000, entry address 0x1010 becomes 0x10. coff_write_relocs adds
      // the vma again.
      r->address = entry.address - section->vma;
      // An index that is out of the table, or that names an auxiliary entry, is
      // illegal: the relocation refers to the absolute section's symbol.
      r->symbol_slot = zib_abs_section.section_symbol_slot;
      // An index of -1 is the regular way to say "no symbol" and keeps the absolute symbol without
      // a warning.
      if (entry.symbol_index != -1) {
        // Indexes in the file count auxiliary entries, the symbols array does not. If symbol 0 has
        // one auxiliary entry, raw index 1 maps to ~0u and raw index 2 maps to canonical symbol 1.
        bool legal = entry.symbol_index >= 0 && uint32_t(entry.symbol_index) < data->raw_count
                     && data->raw_to_canonical
                     && data->raw_to_canonical[entry.symbol_index] != ~0u;
        if (!legal)
          ZIB_MESSAGE("%s: warning: illegal symbol index %ld in relocs", file->filename,
                      long(entry.symbol_index));
        else
          r->symbol_slot = &symbols[data->raw_to_canonical[entry.symbol_index]];
      }
      zib_symbol *symbol = *r->symbol_slot;
      // The subtraction below applies only to a symbol of this file that has a section; a COFF
      // symbol whose native section number is 0, undefined or common, has no address to take out
      // and keeps 0. For a value of 0x20 in a section at 0x1000 the addend is -0x1020. A field
      // that holds 0x1020 then ends up as the symbol's final address alone when zib_sh_apply_reloc
      // adds field, address and addend.
      r->addend = 0;
      zib_coff_symbol *coff = symbol ? zib_coff_symbol_of(symbol) : nullptr;
      if (symbol && symbol->owner == file && symbol->section
          && (!coff || !coff->native || coff->native->symbol.section_number != 0))
        r->addend = zib_vma(0) - (symbol->value + symbol->section->vma);
      // Comes after the general rule because for these types it replaces the addend computed
      // above.
      if (addend_is_offset(entry.type))
        r->addend = entry.offset;
      r->rule = b->rule_for_type(entry.type);
      // One unknown type fails the whole section, not just the entry, because a relocation without
      // a rule could not be applied or written.
      if (!r->rule) {
        ZIB_MESSAGE("%s: illegal relocation type %d at address 0x%lx", file->filename,
                    int(entry.type), (unsigned long)entry.address);
        zib_record_error(zib_err_bad_value);
        return -1;
      }
    }
    // Attached only when every entry has been decoded, so a failed call leaves no half-filled
    // table for the next one to return.
    section->relocs = relocs;
  }
  for (uint32_t i = 0; i < section->reloc_count; i++)
    array[i] = &section->relocs[i];
  array[section->reloc_count] = nullptr;
  return long(section->reloc_count);
}

// ============================================================================================
// Applying SH relocations
// ============================================================================================

// Only "r_imm32" and "r_pcdisp12by2" are applied here.  The 12-bit branch displacement
// counts halfwords: the target is the branch's address + 4 + twice the field.  The field
// is stored as such, and the result is an overflow only when it does not fit 12 signed
// bits.  A place beyond the section's end is out of range and left alone.
int zib_sh_apply_reloc (zib_file *file, zib_reloc *reloc, zib_symbol *symbol, uint8_t *data,
                        zib_section *input_section, zib_file *output, const char **)
{
  // An output file means that relocations are being carried over to relocatable output. The entry
  // only moves along with its section, and the contents stay as they are: offset 0x10 in a section
  // placed at 0x40 becomes 0x50.
  if (output) {
    reloc->address += input_section->output_offset;
    return zib_reloc_ok;
  }
  const zib_reloc_rule *rule = reloc->rule;
  bool imm32 = rule->type == 14;
  // A 12-bit branch to a local symbol is left as it stands and reported as fine.
  bool disp12 = rule->type == 12 && !(symbol->flags & ZIB_SYM_LOCAL);
  if (!imm32 && !disp12)
    return zib_reloc_ok;
  // Tested after the type filter, so that types which are not applied here succeed even when their
  // symbol is undefined.
  if (symbol->section == &zib_und_section)
    return zib_reloc_undefined;
  // The limit is the relaxed size once the section is marked as relocated, and the plain size
  // before.
  zib_size bound = (input_section->state & ZIB_SEC_RELOCATION_DONE) ? input_section->relaxed_size
                                                                     : input_section->size;
  // The sum is 64-bit, so an address near 2^32 cannot wrap and pass. In a section of 0x10 bytes a
  // 32-bit field may start at 0xc at the latest and a branch at 0xe.
  if (uint64_t(reloc->address) + (imm32 ? 4 : 2) > bound)
    return zib_reloc_out_of_range;
  zib_vma value = 0;
  if (!(symbol->section->flags & ZIB_SEC_IS_COMMON)) {
    // A section that has not been assigned to an output section stands for itself. With an output
    // vma of 0x1000, an output offset of 0x40 and a symbol value of 8, the address is 0x1048.
    // Symbols in a common section contribute 0.
    zib_section *out = symbol->section->output_section ? symbol->section->output_section
                                                       : symbol->section;
    value = out->vma + symbol->value + symbol->section->output_offset;
  }
  uint8_t *place = data + reloc->address;
  const zib_format_vector *v = file->vector;
  if (imm32) {
    // The word already in the contents is part of the sum, so applying the same relocation twice
    // would add the value twice. The result wraps at 32 bits.
    v->store_32(place, v->fetch_u32(place) + value + reloc->addend);
    return zib_reloc_ok;
  }
  zib_section *in_out = input_section->output_section ? input_section->output_section
                                                      : input_section;
  uint32_t insn = v->fetch_u16(place);
  int32_t field = int32_t(insn & 0xfff);
  // Sign-extends the 12-bit field: 0xffe becomes -2, that is 4 bytes back.
  if (field & 0x800)
    field -= 0x1000;
  // Addresses wrap at 32 bits: the distance is taken modulo 2^32 and read as signed, so
  // branches in the upper half of the address space are measured like any other.
  zib_vma pc = input_section->output_offset + in_out->vma + reloc->address + 4;
  // The field already there is added in bytes, hence the factor 2. For a branch at 0x1000 to
  // 0x1010, with field and addend 0, pc is 0x1004, the distance 12 bytes and the result 6
  // halfwords.
  int64_t bytes = int64_t(int32_t(zib_vma(value + reloc->addend - pc))) + 2 * int64_t(field);
  int64_t halfwords = bytes >> 1;
  // The top four bits are the opcode and must be kept: 0xa000 with a displacement of 6 becomes
  // 0xa006.
  v->store_16(place, (insn & 0xf000) | (uint32_t(halfwords) & 0xfff));
  // The reach is -4096 to +4094 bytes from pc. The low 12 bits have been stored by now even when
  // overflow is reported, so the caller has to act on the result.
  return halfwords < -2048 || halfwords > 2047 ? zib_reloc_overflow : zib_reloc_ok;
}

// Fills the vectors' slot for merging an input file's private data. The orders of the section data
// are compared, and an output without a known order takes any input. A mismatch prints both orders
// and records the wrong-format error.
bool zib_sh_check_endian (zib_file *input, zib_file *output)
{
  zib_byte_order in = input->vector->data_byte_order, out = output->vector->data_byte_order;
  if (in == out || out == zib_order_unknown)
    return true;
  ZIB_MESSAGE("%s: compiled for a %s endian system and target is %s endian", input->filename,
              in == zib_little_endian ? "little" : "big",
              out == zib_little_endian ? "little" : "big");
  zib_record_error(zib_err_wrong_format);
  return false;
}

// ============================================================================================
// Writing
// ============================================================================================

static bool zib_coff_set_arch (zib_file *file, uint32_t arch, uint32_t machine)
{
  // The architecture is stored before it is judged, so it stays in the file even when the answer
  // is false. Architecture 0, unknown, is accepted along with SH.
  zib_generic_store_arch(file, arch, machine);
  return arch == 0 || arch == ZIB_ARCH_SH;
}

// The magic tells the byte order as well: 0x0550 for little endian and 0x0500 for big. A file
// whose architecture is not SH gets 0.
static uint16_t coff_output_magic (zib_file *file)
{
  if (file->arch->arch != ZIB_ARCH_SH)
    return 0;
  return file->vector->data_byte_order == zib_little_endian ? 0x0550 : 0x0500;
}

// Rounds up to a power of two; all ones when that overflows.
static uint32_t align_up (uint32_t value, uint32_t power)
{
  // The unit and the sum are 64-bit so that the overflow can be seen: with power 4, 0x15 becomes
  // 0x20, while 0xfffffff5 rounds to 2^32 and is cut to 0xffffffff. Power 0 leaves the value
  // unchanged.
  uint64_t unit = uint64_t(1) << power;
  uint64_t rounded = (uint64_t(value) + unit - 1) & ~(unit - 1);
  return rounded > 0xffffffffu ? 0xffffffffu : uint32_t(rounded);
}

// Numbers the sections and gives those with contents their file positions and padded sizes. It
// runs once, at the first write of contents or else from zib_coff_emit_object. The section list,
// the sizes and the executable flag have to be final by then, because the room for the headers
// depends on them and contents already written would not move.
static bool coff_layout (zib_file *file)
{
  auto *data = static_cast<zib_coff_data *>(file->format_data);
  // Decided before anything is placed, since an executable also needs room for the optional
  // header.
  if (file->start_address)
    file->file_flags |= ZIB_EXEC_P;
  bool exec = file->file_flags & ZIB_EXEC_P;
  const zib_coff_backend *b = backend_of(file);
  // Contents start after all headers: with two sections that is 20 + 2 * 40 = 100 in an object and
  // 128 in an executable. Sections without contents have a header too and are counted.
  uint32_t position = (exec ? b->file_header_size + b->opt_header_size : b->file_header_size)
                      + b->section_header_size * file->section_count;
  zib_section *previous = nullptr, *last = nullptr;
  bool last_padded = false;
  uint32_t index = 1;
  for (zib_section *s = file->sections; s; s = s->next) {
    // Set before the test for contents, so that ".bss" and the like are numbered as well and the
    // numbers match the order of the headers.
    s->target_index = index++;
    if (!(s->flags & ZIB_SEC_HAS_CONTENTS))
      continue;
    if (exec) {
      // In an executable each section starts at a multiple of its alignment, and the gap goes to
      // the section before it: if that one ends at 0x98 and this one needs 16 bytes, the position
      // becomes 0xa0 and the earlier size grows by 8. A gap before the first section belongs to
      // none.
      uint32_t aligned = align_up(position, s->alignment_power);
      if (previous)
        previous->size += aligned - position;
      position = aligned;
    }
    s->contents_position = position;
    uint32_t old_size = s->size;
    if (exec) {
      uint32_t end = align_up(position + s->size, s->alignment_power);
      s->size = end - position;
    } else {
      // In an object only the size is rounded, not the position: 5 bytes at position 100 with
      // power 2 become 8, and the next section starts at 108.
      s->size = align_up(s->size, s->alignment_power);
    }
    s->relaxed_size = s->size;
    // Overwritten in each round, so after the loop it tells whether the last section with contents
    // was padded.
    last_padded = s->size != old_size;
    position += s->size;
    previous = last = s;
  }
  // Callers may write just the unpadded bytes, which would leave the file shorter than the header
  // claims. A zero in the last padding byte stretches the file to its full size.
  if (last && last_padded && position > 0) {
    uint8_t zero = 0;
    if (zib_seek_file(file, position - 1, 0) != 0 || zib_write_bytes(&zero, 1, 1, file) != 1)
      return false;
  }
  if (data) {
    // The relocations start here, at a multiple of 16.
    data->contents_end = align_up(position, 4);
    data->layout_done = true;
  }
  // From here on zib_coff_write_contents takes the positions as given and does not lay out the
  // file again.
  file->output_begun = true;
  return true;
}

// The first write fixes the layout, because no section has a position before that. Later changes
// to section sizes are not taken into account.
static bool zib_coff_write_contents (zib_file *file, zib_section *section, const void *data,
                                     zib_size offset, zib_size count)
{
  if (!file->output_begun && !backend_of(file)->layout_hook(file))
    return false;
  // Contents never start at 0, where the file header is, so this means a section without contents
  // in the file. Data offered for it is dropped and the call succeeds.
  if (section->contents_position == 0)
    return true;
  return zib_write_contents_to_file(file, section, data, offset, count);
}

static int zib_coff_header_size (zib_file *file, bool flag)
{
  // The sizes are 20 for the file header, 48 with the optional header and 40 for each section.
  // With three sections a set flag gives 140 and a clear one 168. It must agree with the start
  // position in coff_layout.
  return int((flag ? 20 : 48) + 40 * file->section_count);
}

// Writes the relocation tables at the positions that zib_coff_emit_object assigned. The symbols
// must have been numbered first, because each entry stores its symbol's format_word.
static bool coff_write_relocs (zib_file *file, uint32_t first_undefined)
{
  auto *data = static_cast<zib_coff_data *>(file->format_data);
  const zib_coff_backend *b = backend_of(file);
  for (zib_section *s = file->sections; s; s = s->next) {
    if (!s->reloc_count || !s->output_relocs)
      continue;
    if (zib_seek_file(file, s->relocs_position, 0) != 0)
      return false;
    for (uint32_t i = 0; i < s->reloc_count; i++) {
      zib_reloc *r = s->output_relocs[i];
      zib_coff_reloc_entry entry {};
      // Undoes the subtraction in zib_coff_read_relocs: the file holds addresses that include the
      // section's vma.
      entry.address = s->vma + r->address;
      zib_symbol *symbol = *r->symbol_slot;
      // A symbol of another file is replaced by the output symbol of the same name.
      if (symbol && symbol->owner != file && file->output_symbols && symbol->name) {
        // The search starts at the first undefined symbol, as reported by
        // zib_coff_renumber_symbols, and takes the first of equal names. If there is none, the
        // foreign symbol stays and its own number is used.
        for (uint32_t j = first_undefined; j < file->symbol_count; j++) {
          zib_symbol *candidate = file->output_symbols[j];
          if (candidate && candidate->name && strcmp(candidate->name, symbol->name) == 0) {
            symbol = candidate;
            break;
          }
        }
      }
      // Read back, -1 yields the absolute section's symbol again.
      if (!symbol || symbol == zib_abs_section.section_symbol) {
        entry.symbol_index = -1;
      } else {
        // The number has to be an index into the raw table, auxiliary entries included, because
        // that is how zib_coff_read_relocs looks it up. One past the table's count is an internal
        // error, not bad input, and stops the program.
        if (symbol->format_word > data->raw_count)
          abort();
        entry.symbol_index = int32_t(symbol->format_word);
      }
      // Stored for each type, although the reader uses this field only for the types named in
      // addend_is_offset.
      entry.offset = r->addend;
      entry.type = uint16_t(r->rule->type);
      uint8_t raw[16];
      b->encode_reloc(file, &entry, raw);
      if (zib_write_bytes(raw, 1, b->reloc_entry_size, file) != b->reloc_entry_size)
        return false;
    }
  }
  return true;
}

// Completes the file once the contents are written. Symbols are numbered and lines counted first,
// then the layout is made if it has not been, then the tables after the contents get their
// positions. Only with these known can the section headers be written, followed by the symbols,
// line numbers and relocations. The file header comes last, as its flags and counts are gathered
// along the way.
static bool zib_coff_emit_object (zib_file *file)
{
  auto *data = static_cast<zib_coff_data *>(file->format_data);
  const zib_coff_backend *b = backend_of(file);
  uint32_t first_undefined = 0;
  // The COFF linker wrote the symbols, relocations and line numbers itself and placed them.
  bool linked = data->linked;
  // A linked file counts as having no symbols to write here, even if it has an output symbol
  // array, so the linker's tables are not written a second time.
  bool have_symbols = !linked && file->output_symbols && file->symbol_count;
  // Gives each symbol its number in the file, which the relocations need, and finds where the
  // undefined symbols start, for the search by name in coff_write_relocs.
  if (have_symbols && !zib_coff_renumber_symbols(file, &first_undefined))
    return false;
  // The loops below place the line tables by each section's line count, so the counting has to
  // precede them.
  if (have_symbols)
    zib_coff_count_lines(file);
  // Reached without a layout when no contents have been written, as for a file with only ".bss".
  if (!data->layout_done && !b->layout_hook(file))
    return false;
  for (zib_section *s = file->sections; s; s = s->next)
    if (s->state & ZIB_SEC_RELOCATION_DONE)
      abort();

  // The relocations of all sections come first, then all line numbers, then the symbols. If the
  // contents end at 0x200 and two sections have 3 and 2 relocations of 16 bytes, their tables are
  // at 0x200 and 0x230 and the line numbers start at 0x250.
  uint32_t position = data->contents_end;
  bool any_relocs = false, any_lines = false;
  for (zib_section *s = file->sections; s; s = s->next)
    if (s->reloc_count) {
      // Positions set by the linker are kept, but the loop still runs for a linked file because
      // any_relocs decides a header flag.
      if (!linked)
        s->relocs_position = position;
      position += b->reloc_entry_size * s->reloc_count;
      any_relocs = true;
    }
  for (zib_section *s = file->sections; s; s = s->next)
    if (s->line_count) {
      if (!linked) {
        s->lines_position = position;
        s->moving_lines_position = position;
      }
      position += b->line_entry_size * s->line_count;
      any_lines = true;
    }
  if (!linked)
    data->symbol_position = position;
  bool exec = file->file_flags & ZIB_EXEC_P;

  // The space for the file header is skipped and filled at the end. An executable's optional
  // header lies between it and the section headers.
  if (zib_seek_file(file, exec ? b->file_header_size + b->opt_header_size : b->file_header_size,
                    0) != 0)
    return false;
  zib_section *text = nullptr, *dat = nullptr, *bss = nullptr;
  for (zib_section *s = file->sections; s; s = s->next) {
    zib_coff_section_header h {};
    // Longer names are cut to 8 bytes and shorter ones are padded by the zeroed record:
    // ".debug_info" is written as ".debug_i".
    memcpy(h.name, s->name, strnlen(s->name, 8));
    h.physical_address = s->lma;
    h.virtual_address = s->vma;
    h.size = s->size;
    // The position stays 0 for an empty section and for one without contents, which is what
    // coff_make_section takes as "no contents".
    if (s->size && (s->flags & (ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS)))
      h.contents_position = s->contents_position;
    h.relocs_position = s->reloc_count ? s->relocs_position : 0;
    h.lines_position = s->line_count ? s->lines_position : 0;
    // The count field has 16 bits. Too many line numbers cost only debugging information, so the
    // count is clipped with a warning; a clipped relocation count would silently leave places
    // unrelocated, and the next check makes that an error.
    if (s->line_count > 0xffff)
      ZIB_MESSAGE("%s: warning: %s: line number overflow: 0x%lx > 0xffff", file->filename,
                  s->name, (unsigned long)s->line_count);
    if (s->reloc_count > 0xffff) {
      ZIB_MESSAGE("%s: %s: reloc overflow: 0x%lx > 0xffff", file->filename, s->name,
                  (unsigned long)s->reloc_count);
      zib_record_error(zib_err_truncated);
      return false;
    }
    h.reloc_count = uint16_t(s->reloc_count);
    h.line_count = uint16_t(s->line_count > 0xffff ? 0xffff : s->line_count);
    h.type = zib_coff_section_type_word(s);
    uint8_t raw[40];
    if (!b->encode_section_header(file, &h, s->name, raw)
        || zib_write_bytes(raw, 1, b->section_header_size, file) != b->section_header_size)
      return false;
    // Remembered for the optional header, which describes just these three. Only exact names
    // count, and of several with the same name the last one is used.
    if (strcmp(s->name, ".text") == 0)
      text = s;
    else if (strcmp(s->name, ".data") == 0)
      dat = s;
    else if (strcmp(s->name, ".bss") == 0)
      bss = s;
  }

  zib_coff_file_header fh {};
  fh.magic = coff_output_magic(file);
  fh.section_count = uint16_t(file->section_count);
  // As in the recognizer, 0x1 and 0x4 state that something is absent, so they are set when no
  // section had any.
  if (!any_relocs)
    fh.flags |= 0x1;
  if (!any_lines)
    fh.flags |= 0x4;
  if (exec)
    fh.flags |= 0x2;
  // Records the byte order of the data, 0x100 for little endian and 0x200 for big. The recognizer
  // relies on the magic and does not look at these bits.
  fh.flags |= file->vector->data_byte_order == zib_little_endian ? 0x100 : 0x200;
  if (have_symbols) {
    fh.symbol_position = data->symbol_position;
    if (!zib_coff_write_symbols(file) || !zib_coff_write_lines(file)
        || !coff_write_relocs(file, first_undefined))
      return false;
    fh.symbol_count = data->raw_count;
  } else if (linked && data->linked_symbol_count) {
    // The linker has already put the symbols in the file, so only their place and number are
    // entered in the header.
    fh.symbol_position = data->symbol_position;
    fh.symbol_count = data->linked_symbol_count;
  } else {
    // Without symbols the position is 0, and 0x8 tells readers that there are no local symbols.
    fh.symbol_position = 0;
    fh.flags |= 0x8;
  }

  zib_coff_opt_header opt {};
  if (exec) {
    fh.opt_header_size = uint16_t(b->opt_header_size);
    if (text) {
      opt.text_size = text->size;
      // An empty section reports a start of 0, not its address.
      opt.text_start = text->size ? text->vma : 0;
    }
    if (dat) {
      opt.data_size = dat->size;
      opt.data_start = dat->size ? dat->vma : 0;
    }
    if (bss) {
      opt.bss_size = bss->size;
      // The data start covers ".bss" too when that lies lower: with ".data" at 0x2000 and ".bss"
      // at 0x1800 it becomes 0x1800.
      if (bss->size && bss->vma < opt.data_start)
        opt.data_start = bss->vma;
    }
    opt.entry = file->start_address;
  }
  // Sized for both headers, 20 + 28 bytes.
  uint8_t raw[48];
  b->encode_file_header(file, &fh, raw);
  if (exec)
    b->encode_opt_header(file, &opt, raw + b->file_header_size);
  size_t length = exec ? b->file_header_size + b->opt_header_size : b->file_header_size;
  // Written last and in one piece. An error on the way here returns before the file has a magic,
  // so a half-written file does not pass for a finished one.
  return zib_seek_file(file, 0, 0) == 0 && zib_write_bytes(raw, 1, length, file) == length;
}

// ============================================================================================
// The backend tables and the four vectors
// ============================================================================================

static void coff_abort_extra_cases () { abort(); }
static int coff_abort_estimate () { abort(); }
// A long symbol name is thus always looked up in the string table and never in a debugging
// section.
static bool coff_never_in_debug_section (zib_file *, const zib_coff_syment *) { return false; }
static bool coff_print_no_aux (zib_file *, FILE *, zib_coff_combined *, zib_coff_combined *,
                               unsigned)
{
  return false;
}
// Reports the flag that coff_layout sets, so "begun" means that the positions are fixed, even if
// no contents have been written.
static bool coff_output_has_begun (zib_file *file) { return file->output_begun; }
static bool coff_link_postscript (zib_file *, zib_link_info *) { return true; }

// The sizes here have to match the offsets used by the encoders and decoders, the copies in
// coff_new_data, the literals in zib_coff_header_size and the fixed buffers: raw[20] and
// opt_raw[28] in the recognizer, raw[16] for relocations, and raw[40] and raw[48] in
// zib_coff_emit_object. Enlarging one without its buffer would overrun the stack.
#define SH_COFF_BACKEND(var, alignment)                                                     \
  static const zib_coff_backend var = {                                                     \
    .decode_aux = coff_decode_aux,                                                          \
    .decode_symbol = coff_decode_symbol,                                                    \
    .decode_line = coff_decode_line,                                                        \
    .encode_aux = coff_encode_aux,                                                          \
    .encode_symbol = coff_encode_symbol,                                                    \
    .encode_line = coff_encode_line,                                                        \
    .encode_reloc = coff_encode_reloc,                                                      \
    .encode_file_header = coff_encode_file_header,                                          \
    .encode_opt_header = coff_encode_opt_header,                                            \
    .encode_section_header = coff_encode_section_header,                                    \
    .file_header_size = 20,                                                                 \
    .opt_header_size = 28,                                                                  \
    .section_header_size = 40,                                                              \
    .symbol_entry_size = 18,                                                                \
    .aux_entry_size = 18,                                                                   \
    .reloc_entry_size = 16,                                                                 \
    .line_entry_size = 8,                                                                   \
    .long_file_names = true,                                                                \
    .long_section_names = false,                                                            \
    .default_alignment_power = alignment,                                                   \
    .decode_file_header = coff_decode_file_header,                                          \
    .decode_opt_header = coff_decode_opt_header,                                            \
    .decode_section_header = coff_decode_section_header,                                    \
    .decode_reloc = coff_decode_reloc,                                                      \
    .magic_ok = coff_magic_ok,                                                              \
    .arch_from_magic = coff_arch_from_magic,                                                \
    .object_from_headers = coff_object_from_headers,                                        \
    .section_flags_from_header = coff_section_flags_from_header,                            \
    .section_header_hook = coff_section_header_hook,                                        \
    .read_symbols = zib_coff_read_symbols,                                                  \
    .name_in_debug_section = coff_never_in_debug_section,                                   \
    .aux_reference_hook = nullptr,                  /* references are made generically */   \
    .print_aux_hook = coff_print_no_aux,            /* the generic dump prints them */      \
    .reloc16_extra_cases = coff_abort_extra_cases,  /* nothing calls them */                \
    .reloc16_estimate = coff_abort_estimate,                                                \
    .link_add_one_symbol_hook = nullptr,            /* only class 2 counts as global */     \
    .layout_hook = coff_layout,                                                             \
    .final_link_start_hook = nullptr,                                                       \
    .link_relocate_section = zib_sh_apply_link_relocs,                                      \
    .rule_for_type = zib_coff_sh_rule_for_type,                                             \
    .link_adjust_reloc_hook = nullptr,                                                      \
    .link_enter_symbol = zib_link_enter_symbol,                                             \
    .output_has_begun = coff_output_has_begun,                                              \
    .link_postscript = coff_link_postscript,                                                \
  };

// The two tables differ only in the default alignment, 16 bytes against 4. Each has to be paired
// in the vectors below with the section_created hook that gives new sections the same default.
SH_COFF_BACKEND(sh_coff_backend, 4)
SH_COFF_BACKEND(sh_coff_small_backend, 2)

// The four vectors differ in their byte order, their recognizer, their new-section hook
// and their backend table; "endian" is BIG or LITTLE and picks the accessor slots of
// zib/internal.h.
#define SH_COFF_VECTOR(var, text_name, order, endian, recognizer, archive_recognizer,     \
                       created_hook, table) \
  const zib_format_vector var = {                                                           \
    .name = text_name,                                                                      \
    .format_family = zib_family_coff,                                                       \
    .data_byte_order = order,                                                               \
    .header_byte_order = order,                                                             \
    .allowed_file_flags = 0x2bf,                                                            \
    .allowed_section_flags = 0x207,                                                         \
    .symbol_prefix_char = '_',                                                              \
    .archive_pad_char = '/',                                                                \
    .archive_name_limit = 15,                                                               \
    ZIB_##endian##_ENDIAN_DATA_SLOTS,                                                       \
    ZIB_##endian##_ENDIAN_HEADER_SLOTS,                                                     \
    .recognize_unknown = zib_not_this_format,                                               \
    .recognize_object = recognizer,                                                         \
    .recognize_archive = archive_recognizer,                                                \
    .recognize_core = zib_not_this_format,                                                  \
    .prepare_unknown = zib_refuse_false,                                                    \
    .prepare_object = zib_coff_prepare_object,                                              \
    .prepare_archive = zib_archive_prepare,                                                 \
    .prepare_core = zib_refuse_false,                                                       \
    .emit_unknown = zib_refuse_false,                                                       \
    .emit_object = zib_coff_emit_object,                                                    \
    .emit_archive = zib_archive_emit,                                                       \
    .emit_core = zib_refuse_false,                                                          \
    .close_cleanup = zib_coff_close_cleanup,                                                \
    .free_cached_data = zib_succeed,                                                        \
    .section_created = created_hook,                                                        \
    .read_section_contents = zib_read_contents_from_file,                                   \
    .read_section_window = zib_contents_window_abort,                                       \
    .copy_private_file_data = zib_succeed,                                                  \
    .merge_private_file_data = zib_sh_check_endian,                                         \
    .copy_private_section_data = zib_succeed,                                               \
    .copy_private_symbol_data = zib_succeed,                                                \
    .set_private_flags = zib_succeed,                                                       \
    .print_private_data = zib_succeed,                                                      \
    ZIB_NO_CORE_FILE_SLOTS,                                                                 \
    .read_armap = zib_archive_read_armap,                                                   \
    .read_long_names = zib_archive_read_long_names,                                         \
    .build_long_names = zib_archive_build_long_names,                                       \
    .shorten_member_name = zib_archive_shorten_name,                                        \
    .emit_symbol_map = zib_archive_emit_symbol_map,                                         \
    .read_member_header = zib_archive_read_member_header,                                   \
    .next_archived_file = zib_archive_next_member,                                          \
    .archived_file_at_index = zib_archive_member_at_index,                                  \
    .stat_archived_file = zib_archive_member_stat,                                          \
    .refresh_armap_time = zib_succeed,                                                      \
    .symtab_bound = zib_coff_symtab_bound,                                                  \
    .read_symtab = zib_coff_read_symtab,                                                    \
    .new_symbol = zib_coff_new_symbol,                                                      \
    .dump_symbol = zib_coff_dump_symbol,                                                    \
    .symbol_summary = zib_coff_symbol_summary,                                              \
    .is_local_label = zib_coff_local_label_test,                                            \
    .symbol_lines = zib_coff_symbol_lines,                                                  \
    .find_line = zib_coff_find_line,                                                        \
    .new_debug_symbol = zib_coff_new_debug_symbol,                                          \
    .read_compact_symbols = zib_read_compact_symbols,                                       \
    .compact_to_symbol = zib_compact_to_symbol,                                             \
    .relocs_bound = zib_coff_relocs_bound,                                                  \
    .read_relocs = zib_coff_read_relocs,                                                    \
    .reloc_rule_lookup = zib_refuse_null,                                                   \
    .set_arch = zib_coff_set_arch,                                                          \
    .write_section_contents = zib_coff_write_contents,                                      \
    .header_size = zib_coff_header_size,                                                    \
    .relocated_contents = zib_sh_relocated_contents,                                        \
    .relax = zib_sh_relax_code,                                                             \
    .link_table_create = zib_coff_link_table_new,                                           \
    .link_add_symbols = zib_coff_link_enter_symbols,                                        \
    .final_link = zib_coff_link_output,                                                     \
    .split_section = zib_split_section_none,                                                \
    .dynamic_symtab_bound = zib_refuse_minus_one,                                           \
    .read_dynamic_symtab = zib_refuse_minus_one,                                            \
    .dynamic_relocs_bound = zib_refuse_minus_one,                                           \
    .read_dynamic_relocs = zib_refuse_minus_one,                                            \
    .backend = &table,                                                                      \
  };

SH_COFF_VECTOR(zib_coff_sh_vector, "coff-sh", zib_big_endian, BIG, zib_coff_recognize,
               zib_archive_recognize, zib_coff_section_created, sh_coff_backend)
SH_COFF_VECTOR(zib_coff_shl_vector, "coff-shl", zib_little_endian, LITTLE, zib_coff_recognize,
               zib_archive_recognize, zib_coff_section_created, sh_coff_backend)
SH_COFF_VECTOR(zib_coff_sh_small_vector, "coff-sh-small", zib_big_endian, BIG,
               zib_coff_sh_small_recognize, zib_coff_sh_small_recognize_archive,
               zib_coff_sh_small_section_created, sh_coff_small_backend)
SH_COFF_VECTOR(zib_coff_shl_small_vector, "coff-shl-small", zib_little_endian, LITTLE,
               zib_coff_sh_small_recognize, zib_coff_sh_small_recognize_archive,
               zib_coff_sh_small_section_created, sh_coff_small_backend)

// disasm/sh_disasm.cpp: printing one SH instruction, and the default buffer callbacks.
//
// Divisions: byte order and messages; matching an instruction against the table (the
// table walk and the 64K first-match index built from it); the instruction's text, built
// locally and printed in one call; printing operands; the entry points; the default
// callbacks.
#include "disasm/disasm.h"
#include "disasm/disasm_test_hooks.h"

#include "support/catalog.h"
#include "zib/zib.h"

#include <bit>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The printer's small helpers (decoding, reading, building the text) are inlined wherever
// they are used: the text's end then stays in a register through an instruction, and a
// piece's length is a constant, so that copying it is a move or two instead of a call.
#define SH_INLINE [[gnu::always_inline]] static inline

// ---------------------------------------------------------------------------------------
// Byte order and messages

// The value of "size" (2 or 4) bytes in the byte order the flags of "context" say.
static uint32_t disasm_fetch (const uint8_t *bytes, unsigned size,
                              const disassembly_context *context) {
  bool little = (context->flags & DISASM_FLAG_LITTLE_ENDIAN) != 0;
  if (size == 2)   // every instruction: assembled here rather than through a call
    return little ? uint32_t(bytes[1]) << 8 | bytes[0] : uint32_t(bytes[0]) << 8 | bytes[1];
  return little ? zib_fetch_le32(bytes) : zib_fetch_be32(bytes);
}

// One message of the support routines with its translation, as last looked up.
struct tessera_message_cache {
  const char *text;        // null until first asked
  unsigned load_counter;   // catalog_load_counter() when it was looked up
};

// The text to print for the English message "english": its translation in the message
// catalog domain "tessera", or the English itself.  Looked up again only when a catalog
// was loaded since the last time.
static const char *tessera_message (const char *english, tessera_message_cache *cache) {
  unsigned counter = catalog_load_counter();
  if (cache->text == nullptr || cache->load_counter != counter) {
    cache->text = catalog_find_message("tessera", english, catalog_category_messages);
    cache->load_counter = counter;
  }
  return cache->text;
}

// A kind outside the defined sets: the table never holds one (sh_opcodes.cpp checks it at
// compile time), so reaching this means the table or the printer is broken.
[[noreturn]] static void sh_internal_error (const char *what, int kind) {
  fprintf(stderr, "sh instruction printer: internal error: %s kind %d\n", what, kind);
  abort();
}

// ---------------------------------------------------------------------------------------
// Matching

// What a matching entry took from the instruction.
struct sh_decoded {
  int n = 0;                // register n
  int m = 0;                // register m
  int b = 0;                // bank register number
  uint32_t value = 0;       // the value of the value kind, when there is one
  unsigned pcrel_size = 0;  // 2 or 4 after NIB_PCREL_8_BY2/BY4, else 0
};

// How the value of a value kind comes out of an instruction: the bits of "mask", as a
// signed number when "sign" is their top bit, times "scale", plus "add"; and the size of
// the literal a PC-relative load reads.  ORDER NIB, from NIB_BRANCH_12 on.
struct sh_value_recipe {
  uint16_t mask;
  uint16_t sign;
  uint8_t scale;
  uint8_t add;
  uint8_t pcrel_size;
};
static constexpr sh_value_recipe sh_value_recipes[] = {
  { 0xfff, 0x800, 2, 4, 0 },   // NIB_BRANCH_12: disp * 2 + 4
  { 0xff, 0x80, 2, 4, 0 },     // NIB_BRANCH_8
  { 0xff, 0, 1, 0, 0 },        // NIB_IMM_8_UNUSED
  { 0xf, 0, 1, 0, 0 },         // NIB_IMM_4_UNUSED
  { 0xf, 0, 1, 0, 0 },         // NIB_DISP_4_BY1
  { 0xf, 0, 2, 0, 0 },         // NIB_DISP_4_BY2
  { 0xf, 0, 4, 0, 0 },         // NIB_DISP_4_BY4
  { 0xff, 0, 2, 0, 2 },        // NIB_PCREL_8_BY2
  { 0xff, 0, 4, 0, 4 },        // NIB_PCREL_8_BY4
  { 0xff, 0, 1, 0, 0 },        // NIB_IMM_8
  { 0xff, 0, 2, 0, 0 },        // NIB_DISP_8_BY2
  { 0xff, 0, 4, 0, 0 },        // NIB_DISP_8_BY4
};
static_assert(std::size(sh_value_recipes) == NIB_DISP_8_BY4 - NIB_BRANCH_12 + 1);

// The recipe of the value kind "kind" (NIB_BRANCH_12 and above).
static const sh_value_recipe &sh_recipe_of (sh_nibble_kind kind) {
  if (kind < NIB_BRANCH_12 || kind > NIB_DISP_8_BY4)
    sh_internal_error("field", kind);
  return sh_value_recipes[kind - NIB_BRANCH_12];
}

// Puts the value "recipe" gives for "insn" into "d".  In 32-bit unsigned arithmetic: the
// sign is extended by flipping and taking away its bit, and a negative displacement
// wraps the way adding it to an address does.
SH_INLINE void sh_take_value (const sh_value_recipe &recipe, uint32_t insn, sh_decoded *d) {
  uint32_t field = ((insn & recipe.mask) ^ recipe.sign) - recipe.sign;
  d->value = field * recipe.scale + recipe.add;
  d->pcrel_size = recipe.pcrel_size;
}

// True when "entry" matches "insn"; its numbers and value are then in "out".
static bool sh_entry_matches (const sh_opcode_entry &entry, uint32_t insn, sh_decoded *out) {
  sh_decoded d;
  for (int i = 0; i < 4; i++) {
    int field = (insn >> (12 - 4 * i)) & 0xf;
    sh_nibble_kind kind = entry.nibbles[i];
    if (kind <= NIB_F) {
      if (field != kind)
        return false;
      continue;
    }
    switch (kind) {
      case NIB_REG_N: d.n = field; continue;
      case NIB_REG_M: d.m = field; continue;
      case NIB_REG_NM: d.n = (field >> 2) & 3; d.m = field & 3; continue;
      case NIB_REG_B: d.b = field & 7; continue;
      default: sh_take_value(sh_recipe_of(kind), insn, &d); break;
    }
    break;   // a value kind ends the matching with a match
  }
  *out = d;
  return true;
}

// Index of the first entry matching "insn", or SH_OPCODE_COUNT for none, by walking the
// table.
static size_t sh_walk_table (uint32_t insn) {
  sh_decoded unused;
  for (size_t i = 0; i < SH_OPCODE_COUNT; i++)
    if (sh_entry_matches(sh_opcode_table[i], insn, &unused))
      return i;
  return SH_OPCODE_COUNT;
}

// The first-match index of every 16-bit word, built from the walk on first use: a printed
// instruction then costs one lookup instead of a walk over up to 235 entries.  The entry
// numbers fit a byte; 0xff means no entry matches.
static uint8_t sh_first_match[65536];
static bool sh_walk_for_test = false;
static_assert(SH_OPCODE_COUNT < 0xff);

// What the printer keeps of each entry, made with the index.  The mnemonic and its tab,
// padded with zeros to a fixed size, go into the text in one copy.  The fields are taken
// from an instruction the index says the entry matches by a shift and a mask each, the
// way sh_entry_matches takes them (a mask of 0 for a number the entry has none of), and
// the value by its kind's recipe.
struct sh_form {
  char head[SH_MNEMONIC_MAX + 1];
  uint8_t head_length;          // the mnemonic's length and the tab
  bool peeks_literal;           // a PC-relative load (mova computes an address)
  uint8_t n_shift, n_mask;
  uint8_t m_shift, m_mask;
  uint8_t b_shift, b_mask;
  sh_value_recipe value;        // all zero for an entry without a value: 0
};
static sh_form sh_forms[SH_OPCODE_COUNT];
static bool sh_tables_built = false;

static void sh_build_form (const sh_opcode_entry &entry, sh_form *form) {
  *form = sh_form{};
  size_t length = strlen(entry.mnemonic);
  memcpy(form->head, entry.mnemonic, length);
  form->head[length] = '\t';
  form->head_length = static_cast<uint8_t>(length + 1);
  for (sh_operand_kind operand : entry.operands)
    if (operand == OP_DISP_PC && strcmp(entry.mnemonic, "mova") != 0)
      form->peeks_literal = true;
  for (int i = 0; i < 4; i++) {
    auto shift = static_cast<uint8_t>(12 - 4 * i);
    sh_nibble_kind kind = entry.nibbles[i];
    if (kind <= NIB_F)
      continue;
    switch (kind) {
      case NIB_REG_N: form->n_shift = shift; form->n_mask = 0xf; continue;
      case NIB_REG_M: form->m_shift = shift; form->m_mask = 0xf; continue;
      case NIB_REG_NM:
        form->n_shift = static_cast<uint8_t>(shift + 2);
        form->n_mask = 3;
        form->m_shift = shift;
        form->m_mask = 3;
        continue;
      case NIB_REG_B: form->b_shift = shift; form->b_mask = 7; continue;
      default: form->value = sh_recipe_of(kind); break;
    }
    break;
  }
}

static void sh_build_tables () {
  for (uint32_t insn = 0; insn < 65536; insn++) {
    size_t index = sh_walk_table(insn);
    sh_first_match[insn] = index == SH_OPCODE_COUNT ? 0xff : static_cast<uint8_t>(index);
  }
  for (size_t i = 0; i < SH_OPCODE_COUNT; i++)
    sh_build_form(sh_opcode_table[i], &sh_forms[i]);
  sh_tables_built = true;
}

// The numbers and value "insn" gives the entry "index", which matches it: through its form,
// or with the test hook set the table walk's way, so that the test comparing the two
// checks the forms too.
SH_INLINE void sh_decode (size_t index, uint32_t insn, sh_decoded *d) {
  if (sh_walk_for_test) {
    sh_entry_matches(sh_opcode_table[index], insn, d);
    return;
  }
  const sh_form &form = sh_forms[index];
  d->n = static_cast<int>((insn >> form.n_shift) & form.n_mask);
  d->m = static_cast<int>((insn >> form.m_shift) & form.m_mask);
  d->b = static_cast<int>((insn >> form.b_shift) & form.b_mask);
  sh_take_value(form.value, insn, d);
}

static size_t sh_find_entry (uint32_t insn) {
  if (!sh_tables_built)
    sh_build_tables();
  if (sh_walk_for_test)
    return sh_walk_table(insn);
  uint8_t index = sh_first_match[insn];
  return index == 0xff ? SH_OPCODE_COUNT : index;
}

void sh_disasm_walk_table_for_test (bool walk) { sh_walk_for_test = walk; }

size_t sh_disasm_find_entry_for_test (uint32_t insn) { return sh_find_entry(insn & 0xffff); }

// ---------------------------------------------------------------------------------------
// The instruction's text

// The text of one instruction is built here and goes to the stream in one call, instead of
// one printf-style call per piece: the stream's formatting was most of the printer's cost.
// Before a callback that can print or unwind (a caller's print_address or read_memory), the
// text so far goes out, so the stream sees the same characters in the same order as with
// a call per piece, and an error thrown from the callback finds them already printed.  The
// default callbacks of a buffer context do neither; the text stays here across them.
//
// Pieces are written without a check per character: each piece (the mnemonic and its tab,
// one operand with the comma before it, the literal's comment) first makes sure that
// SH_PIECE_MAX characters are free, which is more than any piece takes ("@(1020,gbr)", an
// address "0xffffffff" with its comma, "\t! 0x" and eight digits).
constexpr size_t SH_PIECE_MAX = 16;
static_assert(SH_MNEMONIC_MAX + 1 <= SH_PIECE_MAX);

struct sh_text {
  disassembly_context *context;
  char *end;        // where the next character goes
  // The longest text is 33 characters ("mov.l\t0x80000000,r10\t! 0xffffffff"): with room
  // for a piece more, no instruction's text goes out before its end.
  char chars[64];
};

SH_INLINE void sh_text_begin (sh_text *text, disassembly_context *context) {
  text->context = context;
  text->end = text->chars;
}

// Sends the text so far to the stream, if there is any.  The text is its own format: it
// never holds a '%' (its pieces are the mnemonics, which sh_opcodes.cpp checks, digits,
// and the literals of this file, which sh_piece checks while compiling), and a
// printf-style routine prints a format without conversions as it stands, without the
// work a "%s" would cost it.
SH_INLINE void sh_text_flush (sh_text *text) {
  if (text->end == text->chars)
    return;
  *text->end = '\0';
  text->context->print_function(text->context->stream, text->chars);
  text->end = text->chars;
}

// Makes room for one piece, sending the text so far out when it is short of room.
SH_INLINE void sh_text_reserve (sh_text *text) {
  if (static_cast<size_t>(text->chars + sizeof text->chars - text->end) <= SH_PIECE_MAX)
    sh_text_flush(text);
}

SH_INLINE void sh_put_char (sh_text *text, char c) { *text->end++ = c; }

// Reached only while compiling a piece of text that holds a '%', which makes that piece
// fail to compile (see sh_text_flush); never defined.
void sh_piece_of_text_holds_a_percent_sign ();

// A string literal of the printer's own text, with its length known at compile time.
struct sh_piece {
  const char *chars;
  size_t length;
  template <size_t N>
  consteval sh_piece (const char (&literal)[N]) : chars(literal), length(N - 1) {
    for (size_t i = 0; i + 1 < N; i++)
      if (literal[i] == '%')
        sh_piece_of_text_holds_a_percent_sign();
  }
};

SH_INLINE void sh_put (sh_text *text, sh_piece piece) {
  memcpy(text->end, piece.chars, piece.length);
  text->end += piece.length;
}

// Writes the digits of "magnitude" at "p" as printf's "%u" does; returns the end.
static char *sh_write_decimal (char *p, uint32_t magnitude) {
  char digits[10];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0)
    *p++ = digits[--count];
  return p;
}

// "value" as printf's "%d".  Register numbers and most displacements take one of the
// short ways, inlined where they are used.
SH_INLINE void sh_put_decimal (sh_text *text, int value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    sh_put_char(text, '-');
    magnitude = 0u - magnitude;
  }
  if (magnitude < 10) {
    sh_put_char(text, static_cast<char>('0' + magnitude));
  } else if (magnitude < 100) {
    sh_put_char(text, static_cast<char>('0' + magnitude / 10));
    sh_put_char(text, static_cast<char>('0' + magnitude % 10));
  } else {
    text->end = sh_write_decimal(text->end, magnitude);
  }
}

// Writes "value" at "p" as printf's "%x" (from its last digit back); returns the end.
static char *sh_write_hex (char *p, uint32_t value) {
  int digits = value == 0 ? 1 : (std::bit_width(value) + 3) / 4;
  char *end = p + digits;
  p = end;
  do {
    *--p = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  return end;
}

SH_INLINE void sh_put_hex (sh_text *text, uint32_t value) {
  text->end = sh_write_hex(text->end, value);
}

// "prefix", "value" as "%d", "suffix": the shape of most operands.
SH_INLINE void sh_put_numbered (sh_text *text, sh_piece prefix, int value, sh_piece suffix) {
  sh_put(text, prefix);
  sh_put_decimal(text, value);
  sh_put(text, suffix);
}

// A code or data address through the context's print_address; the default one's "0x%x"
// is written straight into the text.
SH_INLINE void sh_put_address (sh_text *text, uint32_t address) {
  disassembly_context *context = text->context;
  if (context->print_address == disasm_print_address_hex) {
    sh_put(text, "0x");
    sh_put_hex(text, address);
    return;
  }
  sh_text_flush(text);
  context->print_address(address, context);
}

// Reads through the context's read_memory, the default one called directly so that it
// can be inlined (the printer's own loop over a buffer mostly costs calls otherwise).
SH_INLINE int sh_read (uint32_t address, uint8_t *bytes, uint32_t length,
                       disassembly_context *context) {
  if (context->read_memory == disasm_read_buffer)
    return disasm_read_buffer(address, bytes, length, context);
  return context->read_memory(address, bytes, length, context);
}

// ---------------------------------------------------------------------------------------
// Printing operands

// "xd%d" with r - 1 for an odd register number r, else "dr%d" with r.
SH_INLINE void sh_add_xd_dr (sh_text *text, int r) {
  if (r & 1)
    sh_put_numbered(text, "xd", r - 1, "");
  else
    sh_put_numbered(text, "dr", r, "");
}

// Adds one operand of "kind" for an instruction at "address".
SH_INLINE void sh_add_operand (sh_text *text, sh_operand_kind kind, const sh_decoded &d,
                               uint32_t address) {
  int value = static_cast<int>(d.value);
  switch (kind) {
    case OP_BRANCH_12:
    case OP_BRANCH_8: sh_put_address(text, address + d.value); return;
    case OP_DEC_M: sh_put_numbered(text, "@-r", d.m, ""); return;
    case OP_DEC_N: sh_put_numbered(text, "@-r", d.n, ""); return;
    case OP_DISP_GBR: sh_put_numbered(text, "@(", value, ",gbr)"); return;
    case OP_DISP_PC: {
      uint32_t base = address & ~static_cast<uint32_t>(d.pcrel_size == 4 ? 3 : 1);
      sh_put_address(text, base + 4 + d.value);
      return;
    }
    case OP_DISP_REG_M:
      sh_put_numbered(text, "@(", value, ",r");
      sh_put_numbered(text, "", d.m, ")");
      return;
    case OP_DISP_REG_N:
      sh_put_numbered(text, "@(", value, ",r");
      sh_put_numbered(text, "", d.n, ")");
      return;
    case OP_GBR: sh_put(text, "gbr"); return;
    case OP_IMM:
      sh_put_numbered(text, "#", static_cast<int8_t>(d.value & 0xff), "");
      return;
    case OP_INC_M: sh_put_numbered(text, "@r", d.m, "+"); return;
    case OP_INC_N: sh_put_numbered(text, "@r", d.n, "+"); return;
    case OP_IND_M: sh_put_numbered(text, "@r", d.m, ""); return;
    case OP_IND_N: sh_put_numbered(text, "@r", d.n, ""); return;
    case OP_R0_IND_M: sh_put_numbered(text, "@(r0,r", d.m, ")"); return;
    case OP_R0_IND_N: sh_put_numbered(text, "@(r0,r", d.n, ")"); return;
    case OP_MACH: sh_put(text, "mach"); return;
    case OP_MACL: sh_put(text, "macl"); return;
    case OP_PR: sh_put(text, "pr"); return;
    case OP_R0: sh_put(text, "r0"); return;
    case OP_R0_GBR: sh_put(text, "@(r0,gbr)"); return;
    case OP_REG_M: sh_put_numbered(text, "r", d.m, ""); return;
    case OP_REG_N: sh_put_numbered(text, "r", d.n, ""); return;
    case OP_REG_BANK: sh_put_numbered(text, "r", d.b, "_bank"); return;
    case OP_SR: sh_put(text, "sr"); return;
    case OP_VBR: sh_put(text, "vbr"); return;
    case OP_SSR: sh_put(text, "ssr"); return;
    case OP_SPC: sh_put(text, "spc"); return;
    case OP_SGR: sh_put(text, "sgr"); return;
    case OP_DBR: sh_put(text, "dbr"); return;
    case OP_FR_N:
    case OP_FR_N_EITHER: sh_put_numbered(text, "fr", d.n, ""); return;
    case OP_FR_M: sh_put_numbered(text, "fr", d.m, ""); return;
    case OP_DR_N: sh_put_numbered(text, "dr", d.n, ""); return;
    case OP_DR_M: sh_put_numbered(text, "dr", d.m, ""); return;
    case OP_XD_DR_N: sh_add_xd_dr(text, d.n); return;
    case OP_XD_DR_M: sh_add_xd_dr(text, d.m); return;
    case OP_FV_N: sh_put_numbered(text, "fv", d.n * 4, ""); return;
    case OP_FV_M: sh_put_numbered(text, "fv", d.m * 4, ""); return;
    case OP_XMTRX: sh_put(text, "xmtrx"); return;
    case OP_FR0: sh_put(text, "fr0"); return;
    case OP_FPUL_SRC:
    case OP_FPUL_DST: sh_put(text, "fpul"); return;
    case OP_FPSCR_SRC:
    case OP_FPSCR_DST: sh_put(text, "fpscr"); return;
    case OP_NONE: break;
  }
  sh_internal_error("operand", kind);
}

// After a PC-relative load: "\t! 0x%x" with the 2 or 4 bytes at the data address, in the
// instruction's byte order; nothing when they cannot be read.
SH_INLINE void sh_add_literal (sh_text *text, const sh_decoded &d, uint32_t address) {
  disassembly_context *context = text->context;
  uint32_t base = address & ~static_cast<uint32_t>(d.pcrel_size == 4 ? 3 : 1);
  uint32_t data_address = base + 4 + d.value;
  uint8_t bytes[4];
  if (context->read_memory != disasm_read_buffer)
    sh_text_flush(text);
  if (sh_read(data_address, bytes, d.pcrel_size, context) != 0)
    return;
  sh_text_reserve(text);
  sh_put(text, "\t! 0x");
  sh_put_hex(text, disasm_fetch(bytes, d.pcrel_size, context));
}

// ---------------------------------------------------------------------------------------
// Entry points

int sh_disassemble_insn (uint32_t address, disassembly_context *context) {
  uint8_t bytes[2];
  int status = sh_read(address, bytes, 2, context);
  if (status != 0) {
    context->memory_error(status, address, context);
    return -1;
  }
  uint32_t insn = disasm_fetch(bytes, 2, context);

  sh_text text;
  sh_text_begin(&text, context);
  size_t index = sh_find_entry(insn);
  if (index == SH_OPCODE_COUNT) {
    // Four hex digits, leading zeros included.
    sh_put(&text, ".word 0x");
    for (int shift = 12; shift >= 0; shift -= 4)
      sh_put_char(&text, "0123456789abcdef"[(insn >> shift) & 0xf]);
    sh_text_flush(&text);
    return 2;
  }

  const sh_opcode_entry &entry = sh_opcode_table[index];
  const sh_form &form = sh_forms[index];
  sh_decoded d;
  sh_decode(index, insn, &d);
  memcpy(text.end, form.head, sizeof form.head);
  text.end += form.head_length;
  for (int i = 0; i < 4 && entry.operands[i] != OP_NONE; i++) {
    sh_text_reserve(&text);
    if (i > 0)
      sh_put_char(&text, ',');
    sh_add_operand(&text, entry.operands[i], d, address);
  }
  if (form.peeks_literal)
    sh_add_literal(&text, d, address);
  sh_text_flush(&text);
  return 2;
}

int sh_disassemble_big (uint32_t address, disassembly_context *context) {
  context->flags &= ~DISASM_FLAG_LITTLE_ENDIAN;
  return sh_disassemble_insn(address, context);
}

int sh_disassemble_little (uint32_t address, disassembly_context *context) {
  context->flags |= DISASM_FLAG_LITTLE_ENDIAN;
  return sh_disassemble_insn(address, context);
}

// ---------------------------------------------------------------------------------------
// Default callbacks

int disasm_read_buffer (uint32_t address, uint8_t *destination, uint32_t length,
                        disassembly_context *context) {
  // In 64 bits, so that neither an address below the buffer nor one near 2^32 wraps into
  // the range.
  uint64_t start = address;
  uint64_t first = context->buffer_address;
  if (start < first || start - first + length > context->buffer_length)
    return DISASM_STATUS_OUT_OF_BOUNDS;
  if (length > 0)
    memcpy(destination, context->buffer + (start - first), length);
  return 0;
}

void disasm_report_memory_error (int status, uint32_t address, disassembly_context *context) {
  static tessera_message_cache out_of_bounds = {};
  static tessera_message_cache unknown = {};
  if (status == DISASM_STATUS_OUT_OF_BOUNDS)
    context->print_function(context->stream,
                            tessera_message("Address 0x%x is out of bounds.\n", &out_of_bounds),
                            address);
  else
    context->print_function(context->stream, tessera_message("Unknown error %d\n", &unknown),
                            status);
}

void disasm_print_address_hex (uint32_t address, disassembly_context *context) {
  context->print_function(context->stream, "0x%x", address);
}

int disasm_any_address_has_symbol (uint32_t, disassembly_context *) { return 1; }

disassembly_context disasm_buffer_context (const uint8_t *data, uint32_t length,
                                           uint32_t address,
                                           int (*print_function) (void *, const char *, ...),
                                           void *stream) {
  disassembly_context context{};
  context.print_function = print_function;
  context.stream = stream;
  context.read_memory = disasm_read_buffer;
  context.memory_error = disasm_report_memory_error;
  context.print_address = disasm_print_address_hex;
  context.symbol_at_address = disasm_any_address_has_symbol;
  context.buffer = data;
  context.buffer_address = address;
  context.buffer_length = length;
  return context;
}

void sh_disasm_print_operand_for_test (sh_operand_kind kind, int n, int m,
                                       disassembly_context *context) {
  sh_decoded d;
  d.n = n;
  d.m = m;
  sh_text text;
  sh_text_begin(&text, context);
  sh_add_operand(&text, kind, d, 0);
  sh_text_flush(&text);
}

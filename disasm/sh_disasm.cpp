// disasm/sh_disasm.cpp: printing one SH instruction, and the default buffer callbacks.
//
// Divisions: byte order and messages; matching an instruction against the table (the
// table walk and the 64K first-match index built from it); printing operands; the entry
// points; the default callbacks.
#include "disasm/disasm.h"
#include "disasm/disasm_test_hooks.h"

#include "support/catalog.h"
#include "zib/zib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Byte order and messages

// The value of "size" (2 or 4) bytes in the byte order the flags of "context" say.
static uint32_t disasm_fetch (const uint8_t *bytes, unsigned size,
                              const disassembly_context *context) {
  bool little = (context->flags & DISASM_FLAG_LITTLE_ENDIAN) != 0;
  if (size == 2)
    return little ? zib_fetch_le16(bytes) : zib_fetch_be16(bytes);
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
      case NIB_BRANCH_12: {
        int32_t disp = insn & 0xfff;
        if (disp & 0x800)
          disp -= 0x1000;
        d.value = static_cast<uint32_t>(disp * 2 + 4);
        break;
      }
      case NIB_BRANCH_8:
        d.value = static_cast<uint32_t>(static_cast<int8_t>(insn & 0xff) * 2 + 4);
        break;
      case NIB_IMM_8_UNUSED: d.value = insn & 0xff; break;
      case NIB_IMM_4_UNUSED: d.value = insn & 0xf; break;
      case NIB_DISP_4_BY1: d.value = insn & 0xf; break;
      case NIB_DISP_4_BY2: d.value = (insn & 0xf) * 2; break;
      case NIB_DISP_4_BY4: d.value = (insn & 0xf) * 4; break;
      case NIB_PCREL_8_BY2: d.value = (insn & 0xff) * 2; d.pcrel_size = 2; break;
      case NIB_PCREL_8_BY4: d.value = (insn & 0xff) * 4; d.pcrel_size = 4; break;
      case NIB_IMM_8: d.value = insn & 0xff; break;
      case NIB_DISP_8_BY2: d.value = (insn & 0xff) * 2; break;
      case NIB_DISP_8_BY4: d.value = (insn & 0xff) * 4; break;
      default: sh_internal_error("field", kind);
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
static bool sh_first_match_built = false;
static bool sh_walk_for_test = false;
static_assert(SH_OPCODE_COUNT < 0xff);

static void sh_build_first_match () {
  for (uint32_t insn = 0; insn < 65536; insn++) {
    size_t index = sh_walk_table(insn);
    sh_first_match[insn] = index == SH_OPCODE_COUNT ? 0xff : static_cast<uint8_t>(index);
  }
  sh_first_match_built = true;
}

static size_t sh_find_entry (uint32_t insn) {
  if (sh_walk_for_test)
    return sh_walk_table(insn);
  if (!sh_first_match_built)
    sh_build_first_match();
  uint8_t index = sh_first_match[insn];
  return index == 0xff ? SH_OPCODE_COUNT : index;
}

void sh_disasm_walk_table_for_test (bool walk) { sh_walk_for_test = walk; }

size_t sh_disasm_find_entry_for_test (uint32_t insn) { return sh_find_entry(insn & 0xffff); }

// ---------------------------------------------------------------------------------------
// Printing operands

// "xd%d" with r - 1 for an odd register number r, else "dr%d" with r.
static void sh_print_xd_dr (int r, disassembly_context *context) {
  if (r & 1)
    context->print_function(context->stream, "xd%d", r - 1);
  else
    context->print_function(context->stream, "dr%d", r);
}

// Prints one operand of "kind" for an instruction at "address".
static void sh_print_operand (sh_operand_kind kind, const sh_decoded &d, uint32_t address,
                              disassembly_context *context) {
  auto out = context->print_function;
  void *s = context->stream;
  switch (kind) {
    case OP_BRANCH_12:
    case OP_BRANCH_8: context->print_address(address + d.value, context); return;
    case OP_DEC_M: out(s, "@-r%d", d.m); return;
    case OP_DEC_N: out(s, "@-r%d", d.n); return;
    case OP_DISP_GBR: out(s, "@(%d,gbr)", static_cast<int>(d.value)); return;
    case OP_DISP_PC: {
      uint32_t base = address & ~static_cast<uint32_t>(d.pcrel_size == 4 ? 3 : 1);
      context->print_address(base + 4 + d.value, context);
      return;
    }
    case OP_DISP_REG_M: out(s, "@(%d,r%d)", static_cast<int>(d.value), d.m); return;
    case OP_DISP_REG_N: out(s, "@(%d,r%d)", static_cast<int>(d.value), d.n); return;
    case OP_GBR: out(s, "gbr"); return;
    case OP_IMM: out(s, "#%d", static_cast<int>(static_cast<int8_t>(d.value & 0xff))); return;
    case OP_INC_M: out(s, "@r%d+", d.m); return;
    case OP_INC_N: out(s, "@r%d+", d.n); return;
    case OP_IND_M: out(s, "@r%d", d.m); return;
    case OP_IND_N: out(s, "@r%d", d.n); return;
    case OP_R0_IND_M: out(s, "@(r0,r%d)", d.m); return;
    case OP_R0_IND_N: out(s, "@(r0,r%d)", d.n); return;
    case OP_MACH: out(s, "mach"); return;
    case OP_MACL: out(s, "macl"); return;
    case OP_PR: out(s, "pr"); return;
    case OP_R0: out(s, "r0"); return;
    case OP_R0_GBR: out(s, "@(r0,gbr)"); return;
    case OP_REG_M: out(s, "r%d", d.m); return;
    case OP_REG_N: out(s, "r%d", d.n); return;
    case OP_REG_BANK: out(s, "r%d_bank", d.b); return;
    case OP_SR: out(s, "sr"); return;
    case OP_VBR: out(s, "vbr"); return;
    case OP_SSR: out(s, "ssr"); return;
    case OP_SPC: out(s, "spc"); return;
    case OP_SGR: out(s, "sgr"); return;
    case OP_DBR: out(s, "dbr"); return;
    case OP_FR_N:
    case OP_FR_N_EITHER: out(s, "fr%d", d.n); return;
    case OP_FR_M: out(s, "fr%d", d.m); return;
    case OP_DR_N: out(s, "dr%d", d.n); return;
    case OP_DR_M: out(s, "dr%d", d.m); return;
    case OP_XD_DR_N: sh_print_xd_dr(d.n, context); return;
    case OP_XD_DR_M: sh_print_xd_dr(d.m, context); return;
    case OP_FV_N: out(s, "fv%d", d.n * 4); return;
    case OP_FV_M: out(s, "fv%d", d.m * 4); return;
    case OP_XMTRX: out(s, "xmtrx"); return;
    case OP_FR0: out(s, "fr0"); return;
    case OP_FPUL_SRC:
    case OP_FPUL_DST: out(s, "fpul"); return;
    case OP_FPSCR_SRC:
    case OP_FPSCR_DST: out(s, "fpscr"); return;
    case OP_NONE: break;
  }
  sh_internal_error("operand", kind);
}

// After a PC-relative load: "\t! 0x%x" with the 2 or 4 bytes at the data address, in the
// instruction's byte order; nothing when they cannot be read.
static void sh_print_literal (const sh_decoded &d, uint32_t address,
                              disassembly_context *context) {
  uint32_t base = address & ~static_cast<uint32_t>(d.pcrel_size == 4 ? 3 : 1);
  uint32_t data_address = base + 4 + d.value;
  uint8_t bytes[4];
  if (context->read_memory(data_address, bytes, d.pcrel_size, context) != 0)
    return;
  context->print_function(context->stream, "\t! 0x%x", disasm_fetch(bytes, d.pcrel_size, context));
}

// ---------------------------------------------------------------------------------------
// Entry points

int sh_disassemble_insn (uint32_t address, disassembly_context *context) {
  uint8_t bytes[2];
  int status = context->read_memory(address, bytes, 2, context);
  if (status != 0) {
    context->memory_error(status, address, context);
    return -1;
  }
  uint32_t insn = disasm_fetch(bytes, 2, context);

  size_t index = sh_find_entry(insn);
  if (index == SH_OPCODE_COUNT) {
    context->print_function(context->stream, ".word 0x%x%x%x%x", (insn >> 12) & 0xf,
                            (insn >> 8) & 0xf, (insn >> 4) & 0xf, insn & 0xf);
    return 2;
  }

  const sh_opcode_entry &entry = sh_opcode_table[index];
  sh_decoded d;
  sh_entry_matches(entry, insn, &d);
  context->print_function(context->stream, "%s\t", entry.mnemonic);
  bool pc_relative = false;
  for (int i = 0; i < 4 && entry.operands[i] != OP_NONE; i++) {
    if (i > 0)
      context->print_function(context->stream, ",");
    sh_print_operand(entry.operands[i], d, address, context);
    if (entry.operands[i] == OP_DISP_PC)
      pc_relative = true;
  }
  if (pc_relative && strcmp(entry.mnemonic, "mova") != 0)
    sh_print_literal(d, address, context);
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
  sh_print_operand(kind, d, 0, context);
}

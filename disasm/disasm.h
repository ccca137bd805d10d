// disasm/disasm.h: the SH instruction printer.
//
// Decodes one 16-bit SH instruction (SH-1 to SH-4, floating point included) by matching it
// against an ordered table of instruction forms, prints the mnemonic and operands through a
// printf-like routine the caller supplies, and says how many bytes it consumed.  Every read
// of the program's memory, every address printed and every read error goes through the
// callbacks of a `disassembly_context`, so one printer serves target memory, the executable
// file and a plain buffer (the default callbacks below).
//
// Divisions: the context; the opcode table's records; the entry points; the default
// callbacks for a context over a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// The context

// Bit of `disassembly_context::flags`: instructions and literal-pool data are
// little-endian.  The entry points set or clear it; nothing else in the printer reads the
// byte order.
constexpr uint32_t DISASM_FLAG_LITTLE_ENDIAN = 0x2;

// Status of `read_memory` for an address outside the readable range.
constexpr int DISASM_STATUS_OUT_OF_BOUNDS = 5;

// What the caller hands the printer, filled anew for each call.  Fields the SH printer
// does not look at are still here so that a caller can fill the record the same way for
// every use.
struct disassembly_context {
  // All output goes through it, its first argument being `stream`.  Never null.
  int (*print_function) (void *stream, const char *format, ...);
  void *stream;                    // first argument of print_function
  uint32_t machine;                // machine number of the current architecture; unused here
  uint32_t byte_order;             // 1 little-endian, 0 big-endian; unused here
  uint32_t flags;                  // DISASM_FLAG_LITTLE_ENDIAN, set by the entry points

  // Reads "length" bytes at "address" into "buffer": 0 on success, else an error status
  // (DISASM_STATUS_OUT_OF_BOUNDS for an address outside the readable range).  Never null.
  int (*read_memory) (uint32_t address, uint8_t *buffer, uint32_t length,
                      disassembly_context *context);
  // Reports a failed read of the instruction itself.  Never null.
  void (*memory_error) (int status, uint32_t address, disassembly_context *context);
  // Prints a code or data address (the debugger prints symbolic forms).  Never null.
  void (*print_address) (uint32_t address, disassembly_context *context);
  // Whether a symbol lives at an address; the SH printer never asks.  May be null.
  int (*symbol_at_address) (uint32_t address, disassembly_context *context);

  // The memory image read by disasm_read_buffer.
  const uint8_t *buffer;
  uint32_t buffer_address;         // target address of buffer[0]
  uint32_t buffer_length;          // bytes in the image
};

// ---------------------------------------------------------------------------------------
// The opcode table

// What one 4-bit field of an instruction must hold or gives.  0-15: the field must equal
// that value.  16-19 record a register number and go on.  20-31 take the rest of the
// instruction as one value and end the matching (fields after it are not looked at).
enum sh_nibble_kind : uint8_t {
  NIB_0, NIB_1, NIB_2, NIB_3, NIB_4, NIB_5, NIB_6, NIB_7,
  NIB_8, NIB_9, NIB_A, NIB_B, NIB_C, NIB_D, NIB_E, NIB_F,
  NIB_REG_N = 16,        // register n
  NIB_REG_M = 17,        // register m
  NIB_REG_NM = 18,       // two 2-bit vector-register numbers: n in bits 3-2, m in bits 1-0
  NIB_REG_B = 19,        // bank register number: bits 2-0 (bit 3 is not checked)
  NIB_BRANCH_12 = 20,    // fields 1-3: signed 12-bit displacement; value = disp * 2 + 4
  NIB_BRANCH_8 = 21,     // fields 2-3: signed 8-bit displacement; value = disp * 2 + 4
  NIB_IMM_8_UNUSED = 22, // fields 2-3 as an 8-bit value; no entry uses it
  NIB_IMM_4_UNUSED = 23, // field 3 as a 4-bit value; no entry uses it
  NIB_DISP_4_BY1 = 24,   // field 3: displacement * 1
  NIB_DISP_4_BY2 = 25,   // field 3: displacement * 2
  NIB_DISP_4_BY4 = 26,   // field 3: displacement * 4
  NIB_PCREL_8_BY2 = 27,  // fields 2-3: displacement * 2 of a PC-relative 16-bit load
  NIB_PCREL_8_BY4 = 28,  // fields 2-3: displacement * 4 of a PC-relative 32-bit load/address
  NIB_IMM_8 = 29,        // fields 2-3: 8-bit immediate (also GBR byte displacements)
  NIB_DISP_8_BY2 = 30,   // fields 2-3: displacement * 2
  NIB_DISP_8_BY4 = 31,   // fields 2-3: displacement * 4
};

// How one operand prints; n, m and b are the numbers the fields gave, v the value.  The
// numbers are fixed: kinds 35 and 36 are not defined and 0 ends an operand list.
enum sh_operand_kind : uint8_t {
  OP_NONE = 0,
  OP_BRANCH_12 = 1,      // "label" of bra/bsr: instruction address + v, via print_address
  OP_BRANCH_8 = 2,       // "label" of bt/bf and the delayed forms: the same
  OP_DEC_M = 3,          // "@-r%d" with m
  OP_DEC_N = 4,          // "@-r%d" with n
  OP_DISP_GBR = 5,       // "@(%d,gbr)" with v
  OP_DISP_PC = 6,        // data address (address aligned down to 2 or 4) + 4 + v
  OP_DISP_REG_M = 7,     // "@(%d,r%d)" with v and m
  OP_DISP_REG_N = 8,     // "@(%d,r%d)" with v and n
  OP_GBR = 9,            // "gbr"
  OP_IMM = 10,           // "#%d" with v as a signed byte
  OP_INC_M = 11,         // "@r%d+" with m
  OP_INC_N = 12,         // "@r%d+" with n
  OP_IND_M = 13,         // "@r%d" with m
  OP_IND_N = 14,         // "@r%d" with n
  OP_R0_IND_M = 15,      // "@(r0,r%d)" with m
  OP_R0_IND_N = 16,      // "@(r0,r%d)" with n
  OP_MACH = 17,          // "mach"
  OP_MACL = 18,          // "macl"
  OP_PR = 19,            // "pr"
  OP_R0 = 20,            // "r0"
  OP_R0_GBR = 21,        // "@(r0,gbr)"
  OP_REG_M = 22,         // "r%d" with m
  OP_REG_N = 23,         // "r%d" with n
  OP_REG_BANK = 24,      // "r%d_bank" with b
  OP_SR = 25,            // "sr"
  OP_VBR = 26,           // "vbr"
  OP_SSR = 27,           // "ssr"
  OP_SPC = 28,           // "spc"
  OP_SGR = 29,           // "sgr"
  OP_DBR = 30,           // "dbr"
  OP_FR_N = 31,          // "fr%d" with n
  OP_FR_M = 32,          // "fr%d" with m
  OP_DR_N = 33,          // "dr%d" with n
  OP_DR_M = 34,          // "dr%d" with m
  OP_XD_DR_N = 37,       // "xd%d" with n - 1 when n is odd, else "dr%d" with n
  OP_XD_DR_M = 38,       // the same with m
  OP_FV_N = 39,          // "fv%d" with n * 4
  OP_FV_M = 40,          // "fv%d" with m * 4
  OP_FR_N_EITHER = 41,   // "fr%d" with n: the one operand of fabs, fneg, fsqrt, fldi0/1
  OP_XMTRX = 42,         // "xmtrx"
  OP_FR0 = 43,           // "fr0"
  OP_FPUL_SRC = 44,      // "fpul" read
  OP_FPUL_DST = 45,      // "fpul" written
  OP_FPSCR_SRC = 46,     // "fpscr" read
  OP_FPSCR_DST = 47,     // "fpscr" written
};

// One instruction form: the mnemonic, up to three operands in the order printed (the
// fourth is always OP_NONE, and OP_NONE ends the list), and the kinds of the four 4-bit
// fields from the most significant.
struct sh_opcode_entry {
  const char *mnemonic;
  sh_operand_kind operands[4];
  sh_nibble_kind nibbles[4];
};

// The 235 forms in their fixed order followed by an all-zero entry.  The first entry that
// matches wins, so where two forms share an encoding the earlier one is the one printed.
extern const sh_opcode_entry sh_opcode_table[];
constexpr size_t SH_OPCODE_COUNT = 235;
// The longest mnemonic, in characters (checked against the table where it is defined).
constexpr size_t SH_MNEMONIC_MAX = 7;

// ---------------------------------------------------------------------------------------
// Entry points

// Print the instruction at "address" as big-endian (clears DISASM_FLAG_LITTLE_ENDIAN) or
// little-endian (sets it); otherwise as sh_disassemble_insn.
int sh_disassemble_big (uint32_t address, disassembly_context *context);
int sh_disassemble_little (uint32_t address, disassembly_context *context);

// Print the instruction at "address" in the byte order of the context's flags.  Returns 2
// (the bytes consumed), also for a word that matches no form (".word 0x...."), or -1 after
// a failed read of the instruction, which has then been reported once through
// memory_error.  A failed read of the literal after a PC-relative load is silent.
int sh_disassemble_insn (uint32_t address, disassembly_context *context);

// ---------------------------------------------------------------------------------------
// Default callbacks for a context over a buffer

// Copies "length" bytes from `buffer` at address - `buffer_address`; 0, or
// DISASM_STATUS_OUT_OF_BOUNDS when the range is not wholly inside the buffer.
int disasm_read_buffer (uint32_t address, uint8_t *destination, uint32_t length,
                        disassembly_context *context);
// Prints "Address 0x%x is out of bounds.\n" for status 5, else "Unknown error %d\n",
// through print_function (message catalog domain "tessera").
void disasm_report_memory_error (int status, uint32_t address, disassembly_context *context);
// Prints "0x%x" through print_function.
void disasm_print_address_hex (uint32_t address, disassembly_context *context);
// Yes for every address.
int disasm_any_address_has_symbol (uint32_t address, disassembly_context *context);

// A context over "length" bytes at "data", seen at target address "address", with the
// default callbacks and the given output routine and stream.
disassembly_context disasm_buffer_context (const uint8_t *data, uint32_t length,
                                           uint32_t address,
                                           int (*print_function) (void *, const char *, ...),
                                           void *stream);

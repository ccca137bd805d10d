// disasm/disasm_test_hooks.h: test-only access to the SH instruction printer.
//
// Programs never include this.
#pragma once

// With "walk" true, every instruction is looked up by walking the opcode table instead of
// through the 64K first-match index, so a test can compare the two over every word.
void sh_disasm_walk_table_for_test (bool walk);

#include <cstddef>
#include <cstdint>

// Index in sh_opcode_table of the entry the printer uses for the word "insn", or
// SH_OPCODE_COUNT when none matches.
size_t sh_disasm_find_entry_for_test (uint32_t insn);

struct disassembly_context;
enum sh_operand_kind : uint8_t;

// Prints one operand of "kind" with register numbers "n" and "m" (and value 0, bank 0, at
// address 0): for the kinds that only never-printed table entries use.
void sh_disasm_print_operand_for_test (sh_operand_kind kind, int n, int m,
                                       disassembly_context *context);

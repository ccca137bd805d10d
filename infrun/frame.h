// infrun/frame.h: frames, functions at a pc, call dummies and the SH calling convention.
//
// A stopped program's stack is a chain of `frame_record`s built lazily from the
// innermost frame outwards and cached until the program moves.  The SH support decides
// what a frame saved by reading its function's prologue from target memory.
//
// Divisions: frame records; the selected frame; the frame chain; functions at a pc;
// blocks at a pc; call dummies; registers seen from a frame; variables and registers as
// values; the SH architecture; breakpoints in memory; instruction printing.
#pragma once

#include <cstdint>

#include "infrun/target.h"

struct block;
struct block_vector;
struct disassembly_context;
struct symbol;
struct symtab;
struct type_node;
struct value_object;
struct zib_arch_record;

// ---- Frame records --------------------------------------------------------------------

struct frame_record {
  target_address frame_address;         // the frame's base: r14 in that frame, or for a
                                        // function that never sets r14 the sp its
                                        // prologue leaves; never 0 for a caller frame
  target_address pc;                    // current pc (innermost) or the return address
  int signal_trampoline;                // the function at pc is "_sigtramp"
  target_address return_pc;             // where the caller continues
  int leaf;                             // the prologue does not save pr
  long frame_offset;                    // where the caller's frame pointer was saved,
                                        // relative to the frame address
  frame_record *newer;                  // the frame this one called; null: innermost
  frame_record *older;                  // the caller once computed (cache), else null
};

// ---- The selected frame ---------------------------------------------------------------

extern frame_record *selected_frame;    // null: none selected
extern int selected_frame_level;        // -1 with no frame
void select_frame (frame_record *frame, int level);
// Prints the frame line of "frame" at "level" (-1: no "#N"): "source_flag" 0 the location
// only, 1 location and source line, -1 the source line alone when the pc has one (else
// the location); "print_args" prints the arguments' values.
void print_stack_frame_entry (frame_record *frame, int level, int source_flag, int print_args);

// ---- The frame chain ------------------------------------------------------------------

// Whether frames can be asked for: the target has a stack and, when it runs programs,
// one is being run (after the program exited there is no stack, only registers).
int target_has_stack ();
// The innermost frame (made from fp and pc when the cache is empty); error "No stack."
// when the target has no stack.
frame_record *innermost_frame ();
void set_innermost_frame (frame_record *frame);
frame_record *make_frame_record (target_address frame_address, target_address pc);
// The caller of "frame" (null: the innermost frame), or null at the end of the chain.
frame_record *caller_frame (frame_record *frame);
frame_record *newer_frame_of (frame_record *frame);
target_address frame_pc_value (frame_record *frame);
int frame_is_frameless (frame_record *frame);
// Fills "table" with where the frame saved each register (0: not saved; the sp entry
// holds the caller's sp itself).
void frame_saved_registers (frame_record *frame, target_address table[REGISTER_COUNT]);
// Forgets every frame and selects none ("frames-invalid" annotation).
void flush_frame_cache ();
// flush_frame_cache, then selects the innermost frame while a program exists.
void reset_frame_cache ();
frame_record *find_frame_by_address (target_address frame_address);
// On while the registers and memory are those of a trace frame a remote stub recorded
// (the tracepoint module sets it at each selection, before the new frames are made).
// Such a frame holds only what its tracepoint collected: a saved return address that
// cannot be read then ends the chain at that frame, so that its own locals can still be
// read, where for a live program it is the memory error.
void set_trace_frame_selected (int on);
int trace_frame_selected ();
int pc_in_entry_file (target_address pc);
int pc_in_main_function (target_address pc);
int frame_chain_is_valid (target_address chain, frame_record *frame);

// ---- Functions at a pc ----------------------------------------------------------------

// The name, start and end of the function holding "pc" (each out may be null); 0 when
// no function is known (outs cleared).  A one-entry cache answers repeated questions.
int pc_function_bounds_in_section (target_address pc, zib_section *section, const char **name,
                                   target_address *start, target_address *end);
int pc_function_bounds (target_address pc, const char **name, target_address *start,
                        target_address *end);
void clear_pc_function_cache ();
// The start of the function holding "pc", 0 when unknown.
target_address function_start_at_pc (target_address pc);

// ---- Blocks at a pc -------------------------------------------------------------------

// The block vector of the symtab holding "pc" ("file": that symtab; null: looked up) and
// in *index the innermost block containing pc; null when no symtab holds it.
block_vector *blockvector_index_at_pc (target_address pc, zib_section *section, int *index,
                                       symtab *file);
block_vector *blockvector_at_pc (target_address pc, int *index);
block *block_at_pc_in_section (target_address pc, zib_section *section);
block *block_at_pc (target_address pc);
// The function symbol of the innermost function block holding "pc", or null.
symbol *function_at_pc_in_section (target_address pc, zib_section *section);
symbol *function_at_pc (target_address pc);
// Fills in a parsed location's pc (from its line when it has none, an error when the
// line has no code) and its section (from the function holding the pc).
struct source_position;
void resolve_location_pc (source_position *location);
// The block of the frame's pc (pc - 1 below a frame that is no signal trampoline, so a
// return address finds the calling line's block).
block *block_of_frame (frame_record *frame);
block *block_at_current_pc ();
symbol *function_of_frame (frame_record *frame);
frame_record *innermost_frame_in_block (const block *b);
// The block of the selected frame's pc; null without a stack.
block *selected_frame_block ();

// ---- Call dummies ---------------------------------------------------------------------

// Saves the registers before a function of the program is called.
void push_call_dummy_frame ();
// Restores the newest saved registers; error "Can't pop dummy frame!" without one.
void pop_call_dummy_frame ();
void pop_frame_or_dummy (void (*pop) (frame_record *frame));
// The register snapshot of the dummy at (pc, frame address or sp), or null.
const uint8_t *call_dummy_snapshot_at (target_address pc, target_address address);
int is_call_dummy_frame (target_address pc, target_address address);
int frame_is_call_dummy (frame_record *frame);
target_address call_dummy_saved_register (target_address pc, target_address address, int regno);
// The address a called function returns into (the main symbol file's entry point).
target_address call_dummy_address ();

// ---- Registers seen from a frame ------------------------------------------------------

// Where a register's contents were found.
enum register_lval : int {
  REGISTER_LVAL_NONE = 0,               // not an lvalue (a snapshot, the caller's sp)
  REGISTER_LVAL_MEMORY = 1,             // saved in memory at the address
  REGISTER_LVAL_REGISTER = 2,           // live in the register file (address 4 x number)
};

// Finds register "regno" as "frame" sees it; each out may be null.  Error "No
// registers." without registers.
void locate_saved_register (uint8_t *buffer, int *optimized_out, target_address *address,
                            frame_record *frame, int regno, register_lval *lval);
void sh_locate_saved_register (uint8_t *buffer, int *optimized_out, target_address *address,
                               frame_record *frame, int regno, register_lval *lval);
// The register in the selected frame (r14: the frame address); 1 when optimized out.
int read_frame_register_raw (int regno, uint8_t *buffer);

// ---- Variables and registers as values ------------------------------------------------

// The type of a register's value: float for fpul and fr0-fr15, int otherwise.
type_node *register_type (int regno);
// 0 for the symbol classes whose value needs no frame (statics, constants, functions...).
int symbol_value_needs_frame (const symbol *s);
// The value of a variable in "frame" (null: the selected frame), lazy when it lives in
// memory; null when it cannot be found without a frame (or an unresolved name has no
// minimal symbol).
value_object *symbol_value_in_frame (symbol *s, frame_record *frame);
// A value of "type" held in registers from "first" on, as "frame" sees them.
value_object *value_from_register (type_node *type, int first, frame_record *frame);
// A pointer to the variable; errors for one without an address or in a register.
value_object *symbol_address_value (symbol *s, frame_record *frame);
// The register as the selected frame sees it ($pc, $r4...).
value_object *selected_frame_register_value (int regno);

// ---- The SH architecture --------------------------------------------------------------

// While one is open (they nest), each prologue and epilogue scan of the frame analysis is
// made once and its result kept, for memory and registers that do not change meanwhile:
// open one only around making frames, never across a write or a resume.
struct sh_frame_analysis_scope {
  sh_frame_analysis_scope ();
  ~sh_frame_analysis_scope ();
  sh_frame_analysis_scope (const sh_frame_analysis_scope &) = delete;
  sh_frame_analysis_scope &operator= (const sh_frame_analysis_scope &) = delete;
};

// The first pc after the run of prologue instructions starting at "pc".
target_address sh_scan_past_prologue (target_address pc);
// Reads the prologue of the frame's function: fills "table" and the leaf flag and frame
// offset of the frame.
void sh_analyse_frame (frame_record *frame, target_address table[REGISTER_COUNT]);
void sh_fill_frame_extra (int from_leaf, frame_record *frame);
// The address of the innermost frame at "pc", from the live registers: r14 once the
// prologue has set it, else the entry sp (the live sp plus what the prologue pushed so
// far) less the depth the whole prologue reaches; in an epilogue past the frame
// pointer's restore, from the live sp.
target_address sh_innermost_frame_address (target_address pc);
target_address sh_caller_frame_address (frame_record *frame);
target_address sh_caller_register_value (frame_record *frame, int regno);
void sh_pop_innermost_frame ();

// One argument of a call into the program, its bytes already fetched.
struct call_argument {
  const uint8_t *bytes;
  int length;
};
// Places the arguments for a call: registers r4-r7, then the stack; the new sp.
target_address sh_place_call_arguments (int count, const call_argument *arguments,
                                        target_address sp, int struct_return,
                                        target_address struct_address);
// The same for values of the program's types (lazy ones are fetched first).
target_address sh_place_call_arguments (int count, value_object **values, target_address sp,
                                        int struct_return, target_address struct_address);
target_address sh_point_return_to_dummy (target_address return_address, target_address sp);
// Copies a return value of "length" bytes out of the register bytes (r0, r0:r1).
void sh_copy_return_value (int length, const uint8_t *registers, uint8_t *buffer);
// The same for a value of "type"; "bad size for return value" above 8 bytes.
void sh_copy_return_value (type_node *type, const uint8_t *registers, uint8_t *buffer);
// The on_architecture_check hook: selects the register names of an SH machine.
int sh_select_register_names (const zib_arch_record *record);

// ---- Breakpoints in memory ------------------------------------------------------------

const uint8_t *breakpoint_instruction_bytes (target_address address, int *length);
int insert_breakpoint_in_memory (target_address address, uint8_t *shadow);
int remove_breakpoint_from_memory (target_address address, uint8_t *shadow);

// ---- Instruction printing -------------------------------------------------------------

// Prints one instruction ("x/i", "disassemble"); the bytes it used, -1 after a memory
// error.  Set by the SH support.
extern int (*instruction_printer) (target_address address, disassembly_context *context);
int sh_choose_disassembler (target_address address, disassembly_context *context);
// The callbacks the debugger puts into every disassembly_context.
int disassembler_read_memory (uint32_t address, uint8_t *buffer, uint32_t length,
                              disassembly_context *context);
void disassembler_memory_error (int status, uint32_t address, disassembly_context *context);
void disassembler_print_address (uint32_t address, disassembly_context *context);

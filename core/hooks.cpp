// core/hooks.cpp: the front-end hook words, all null until a front end sets them.
#include "core/hooks.h"

// Gives the flag and the hook pointers their single definition, with constant starting values that
// are in place before any run-time initialiser executes, so a module that sets a hook during
// start-up is not overwritten. Callers such as raw_fputs test a pointer before calling through it.
int want_window_interface = 1;

void (*on_before_init) () = nullptr;
void (*on_ui_init) (const char *) = nullptr;
void (*on_command_loop) () = nullptr;
void (*on_prompt_window) (FILE *, const char *) = nullptr;
char *(*on_read_input_line) (const char *) = nullptr;
void (*on_run_command) (command_record *, const char *, int) = nullptr;
void (*on_body_input_begin) (const char *, const char *, const char *) = nullptr;
void (*on_body_input_end) () = nullptr;
// raw_fputs ignores the returned count and writes nothing itself, so the hook must take the whole
// text.
int (*on_console_write) (const char *, FILE *) = nullptr;
void (*on_console_flush) (FILE *) = nullptr;
// Tested before the interactive-input check, so it is asked even where ask_yes_no would answer 1
// by itself.
int (*on_ask_yes_no) (const char *, va_list) = nullptr;
void (*on_error) () = nullptr;
void (*on_warning) (const char *, va_list) = nullptr;
void (*on_busy_tick) () = nullptr;
int (*on_target_wait) (int, void *) = nullptr;
void (*on_breakpoint_created) (breakpoint_record *) = nullptr;
void (*on_breakpoint_deleted) (breakpoint_record *) = nullptr;
void (*on_breakpoint_modified) (breakpoint_record *) = nullptr;
void (*on_frame_source_listing) (symtab *, int, int, int) = nullptr;
int (*on_architecture_check) (const zib_arch_record *) = nullptr;
void (*on_registers_invalidated) () = nullptr;
void (*on_target_text) (const char *) = nullptr;
void (*on_annot_starting) () = nullptr;
void (*on_annot_stopped) () = nullptr;
void (*on_annot_exited) (int) = nullptr;
void (*on_annot_signalled) () = nullptr;
// The header only forward-declares the record, enough for a pointer; a hook reading its fields
// needs the full definition.
void (*on_tracepoint_created) (tracepoint_record *) = nullptr;
void (*on_tracepoint_modified) (tracepoint_record *) = nullptr;
void (*on_tracepoint_deleted) (tracepoint_record *) = nullptr;

// core/annotate.h: annotation records for programs that drive the debugger.
//
// A record is one line: a newline, two bytes of value 26, the record's name with its
// arguments, and a newline.  Records are printed (paged on stdout unless stated) only when
// `annotation_level` is above 1; level 1 prints only the short source-position record.
#pragma once

#include <cstdint>

struct type_node;
struct breakpoint_record;

// Setting "annotate" and the option --annotate.
extern unsigned int annotation_level;

void annot_breakpoints_invalid ();      // unpaged, terminal given back first
void annot_breakpoint (int number);
void annot_watchpoint (int number);
void annot_starting ();                 // on_annot_starting replaces it
void annot_stopped ();                  // on_annot_stopped replaces it
void annot_exited (int status);         // on_annot_exited replaces it
void annot_signalled ();                // on_annot_signalled is called, record printed too
void annot_signal_name ();
void annot_signal_name_end ();
void annot_signal_string ();
void annot_signal_string_end ();
void annot_signal ();
void annot_breakpoints_headers ();
void annot_field (int column);
void annot_breakpoints_table ();
void annot_record ();
void annot_breakpoints_table_end ();
void annot_frames_invalid ();           // unpaged, terminal given back first
void annot_field_begin (const type_node *type);
void annot_field_name_end ();
void annot_field_value ();
void annot_field_end ();
void annot_quit ();
void annot_error ();
void annot_error_begin ();              // paged on stderr
void annot_value_history_begin (int number, const type_node *type);
void annot_value_begin (const type_node *type);
void annot_value_history_value ();
void annot_value_history_end ();
void annot_value_end ();
void annot_display_begin ();
void annot_display_number_end ();
void annot_display_format ();
void annot_display_expression ();
void annot_display_expression_end ();
void annot_display_value ();
void annot_display_end ();
void annot_arg_begin ();
void annot_arg_name_end ();
void annot_arg_value (const type_node *type);
void annot_arg_end ();
// "source FILE:LINE:CHAR:middle|beg:0xPC"; at level 1 only the two bytes 26 and the text.
void annot_source (const char *file_name, int line, int character, int mid_statement,
                   uint64_t pc);
void annot_frame_begin (int level, uint64_t pc);
void annot_function_call ();
void annot_signal_handler_caller ();
void annot_frame_address ();
void annot_frame_address_end ();
void annot_frame_function_name ();
void annot_frame_args ();
void annot_frame_source_begin ();
void annot_frame_source_file ();
void annot_frame_source_file_end ();
void annot_frame_source_line ();
void annot_frame_source_end ();
void annot_frame_where ();
void annot_frame_end ();
void annot_array_section_begin (int index, const type_node *element_type);
void annot_elt_rep (unsigned int repeat_count);
void annot_elt_rep_end ();
void annot_elt ();
void annot_array_section_end ();
// Prints only the type flag: "*" for a pointer to a non-void type, else "-".
void annot_type_flags (const type_node *type);
// Emits "breakpoints-invalid"; the breakpoint-change hook.
void annot_breakpoint_change (breakpoint_record *breakpoint);

// Module initialiser: installs the breakpoint-change hooks when the level is above 1.
void init_annotations ();

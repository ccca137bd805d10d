// core/annotate.cpp: the annotation records and their initialiser.
#include "core/services.h"
#include "core/annotate.h"

#include <cstdio>

#include "core/hooks.h"
#include "core/output.h"

// Writes marker records, each led by two octal 032 bytes, into the debugger's output so that a
// program reading it can find where prompts, values, frames and errors begin and end. Most entry
// points are one-line calls into shared helpers for a bare name, a name with a number, or a name
// with a type flag. These helpers print only when the level is above 1, so callers may call them
// unconditionally. Some run-state events go to a hook first, and initialisation ties breakpoint
// changes to the breakpoints-invalid record.
unsigned int annotation_level = 0;

// One record "\n\032\032NAME\n", paged on stdout, at level 2 and above.
static void annot_plain (const char *name)
{
  if (annotation_level > 1)
    paged_printf("\n\032\032%s\n", name);
}

// The number is a long to match %ld; int arguments from the callers widen without loss.
static void annot_numbered (const char *name, long number)
{
  if (annotation_level > 1)
    paged_printf("\n\032\032%s %ld\n", name, number);
}

// The hex digits of "address" on stdout, as the print routines write addresses.
static void print_hex_address (uint64_t address)
{
  // The fallback covers a print_address service that is not set. Neither path here adds "0x", so
  // callers print the prefix themselves.
  if (core_expressions().print_address)
    core_expressions().print_address(address, stdout);
  else
    paged_printf("%llx", static_cast<unsigned long long>(address));
}

// Gives '*' when the type_points_to_object service accepts the type, and '-' otherwise. A null
// type or an unset service also yields '-', so callers need not check either.
static char annot_flag_of (const type_node *type)
{
  const core_expression_services &expressions = core_expressions();
  bool points = type && expressions.type_points_to_object
                && expressions.type_points_to_object(type);
  return points ? '*' : '-';
}

static void annot_typed (const char *name, const type_node *type)
{
  if (annotation_level > 1)
    paged_printf("\n\032\032%s %c\n", name, annot_flag_of(type));
}

void annot_breakpoints_invalid ()
{
  if (annotation_level <= 1)
    return;
  // The terminal is claimed before the record is written, and only once the level test has passed,
  // so lower levels leave the terminal state alone.
  core_terminal_ours();
  raw_printf("\n\032\032breakpoints-invalid\n");
}

void annot_frames_invalid ()
{
  if (annotation_level <= 1)
    return;
  core_terminal_ours();
  raw_printf("\n\032\032frames-invalid\n");
}

void annot_breakpoint (int number) { annot_numbered("breakpoint", number); }
void annot_watchpoint (int number) { annot_numbered("watchpoint", number); }

void annot_starting ()
{
  // An installed hook replaces the record and is called at any annotation level; the level test
  // applies only to the fallback.
  if (on_annot_starting)
    on_annot_starting();
  else
    annot_plain("starting");
}

void annot_stopped ()
{
  if (on_annot_stopped)
    on_annot_stopped();
  else
    annot_plain("stopped");
}

void annot_exited (int status)
{
  if (on_annot_exited)
    on_annot_exited(status);
  else
    annot_numbered("exited", status);
}

void annot_signalled ()
{
  // Here the hook does not replace the record: both happen, with the hook first.
  if (on_annot_signalled)
    on_annot_signalled();
  annot_plain("signalled");
}

void annot_signal_name () { annot_plain("signal-name"); }
void annot_signal_name_end () { annot_plain("signal-name-end"); }
void annot_signal_string () { annot_plain("signal-string"); }
void annot_signal_string_end () { annot_plain("signal-string-end"); }
void annot_signal () { annot_plain("signal"); }
void annot_breakpoints_headers () { annot_plain("breakpoints-headers"); }
void annot_field (int column) { annot_numbered("field", column); }
void annot_breakpoints_table () { annot_plain("breakpoints-table"); }
void annot_record () { annot_plain("record"); }
void annot_breakpoints_table_end () { annot_plain("breakpoints-table-end"); }
void annot_field_begin (const type_node *type) { annot_typed("field-begin", type); }
void annot_field_name_end () { annot_plain("field-name-end"); }
void annot_field_value () { annot_plain("field-value"); }
void annot_field_end () { annot_plain("field-end"); }
void annot_quit () { annot_plain("quit"); }
void annot_error () { annot_plain("error"); }

// Goes to stderr, so it cannot share annot_plain, which writes to stdout.
void annot_error_begin ()
{
  if (annotation_level > 1)
    paged_fprintf(stderr, "\n\032\032error-begin\n");
}

void annot_value_history_begin (int number, const type_node *type)
{
  if (annotation_level > 1)
    paged_printf("\n\032\032value-history-begin %d %c\n", number, annot_flag_of(type));
}

void annot_value_begin (const type_node *type) { annot_typed("value-begin", type); }
void annot_value_history_value () { annot_plain("value-history-value"); }
void annot_value_history_end () { annot_plain("value-history-end"); }
void annot_value_end () { annot_plain("value-end"); }
void annot_display_begin () { annot_plain("display-begin"); }
void annot_display_number_end () { annot_plain("display-number-end"); }
void annot_display_format () { annot_plain("display-format"); }
void annot_display_expression () { annot_plain("display-expression"); }
void annot_display_expression_end () { annot_plain("display-expression-end"); }
void annot_display_value () { annot_plain("display-value"); }
void annot_display_end () { annot_plain("display-end"); }
void annot_arg_begin () { annot_plain("arg-begin"); }
void annot_arg_name_end () { annot_plain("arg-name-end"); }
void annot_arg_value (const type_node *type) { annot_typed("arg-value", type); }
void annot_arg_end () { annot_plain("arg-end"); }

void annot_source (const char *file_name, int line, int character, int mid_statement,
                   uint64_t pc)
{
  if (annotation_level > 1)
    paged_printf("\n\032\032source ");
  else
    paged_printf("\032\032");
  paged_printf("%s:%d:%d:%s:0x", file_name, line, character, mid_statement ? "middle" : "beg");
  print_hex_address(pc);
  paged_printf("\n");
}

void annot_frame_begin (int level, uint64_t pc)
{
  // The record is printed in three pieces, so one early return keeps them together: all or none
  // appear.
  if (annotation_level <= 1)
    return;
  paged_printf("\n\032\032frame-begin %d 0x", level);
  print_hex_address(pc);
  paged_printf("\n");
}

void annot_function_call () { annot_plain("function-call"); }
void annot_signal_handler_caller () { annot_plain("signal-handler-caller"); }
void annot_frame_address () { annot_plain("frame-address"); }
void annot_frame_address_end () { annot_plain("frame-address-end"); }
void annot_frame_function_name () { annot_plain("frame-function-name"); }
void annot_frame_args () { annot_plain("frame-args"); }
void annot_frame_source_begin () { annot_plain("frame-source-begin"); }
void annot_frame_source_file () { annot_plain("frame-source-file"); }
void annot_frame_source_file_end () { annot_plain("frame-source-file-end"); }
void annot_frame_source_line () { annot_plain("frame-source-line"); }
void annot_frame_source_end () { annot_plain("frame-source-end"); }
void annot_frame_where () { annot_plain("frame-where"); }
void annot_frame_end () { annot_plain("frame-end"); }

void annot_array_section_begin (int index, const type_node *element_type)
{
  if (annotation_level > 1)
    paged_printf("\n\032\032array-section-begin %d %c\n", index, annot_flag_of(element_type));
}

// Formats the count itself with %u; passing it through annot_numbered's signed long could turn a
// large count negative where long is 32 bits.
void annot_elt_rep (unsigned int repeat_count)
{
  if (annotation_level > 1)
    paged_printf("\n\032\032elt-rep %u\n", repeat_count);
}

void annot_elt_rep_end () { annot_plain("elt-rep-end"); }
void annot_elt () { annot_plain("elt"); }
void annot_array_section_end () { annot_plain("array-section-end"); }

// Emits just the flag character, with no marker or newline, so it can sit inside a line the caller
// is building.
void annot_type_flags (const type_node *type)
{
  if (annotation_level > 1)
    paged_printf("%c", annot_flag_of(type));
}

// Adapts the record to the hooks' signature; the breakpoint is ignored because the record names
// none.
void annot_breakpoint_change (breakpoint_record *) { annot_breakpoints_invalid(); }

void init_annotations ()
{
  // The level is read once, here, so it must be set before this call: raising it later does not
  // install the hooks. Lowering it later still silences them, since annot_breakpoints_invalid
  // tests the level again.
  if (annotation_level > 1)
    {
      on_breakpoint_deleted = annot_breakpoint_change;
      on_breakpoint_modified = annot_breakpoint_change;
    }
}

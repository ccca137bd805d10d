// core/cli.h: command input and execution, user-defined commands, control structures and
// command files.
//
// read_command_input obtains one logical line (continuations joined, "server " prefix,
// comments, repeat on an empty line); execute_command_line resolves and dispatches it.
// Bodies of user commands, while/if and breakpoint command lists are trees of
// `command_node` records run by run_command_node.
#pragma once

#include <cstdio>

#include "core/errors.h"

struct command_record;

enum control_kind : int {
  control_simple   = 0,
  control_break    = 1,
  control_continue = 2,
  control_while    = 3,
  control_if       = 4,
  control_invalid  = 5,
};

enum node_result : int {
  node_ok       = 0,
  node_break    = 1,
  node_continue = 2,
  node_invalid  = 5,
};

// One line of a body (malloc'd; freed with free_command_nodes).
struct command_node {
  command_node *next_line;      // next line of the same body
  char *line;                   // the command (simple) or the condition (while, if)
  int control_kind;             // `control_kind`
  int body_count;               // 1 for while and plain if, 2 for if with else
  command_node **bodies;        // body 0 (loop or then-part), body 1 (else-part)
};

// When non-zero the command loop reports the time and the data space each command used
// (--statistics, "maintenance time", "maintenance space").
extern int report_command_time;
extern int report_command_space;

// Where commands come from: stdin, a sourced file, or null while a user command runs or
// the front end supplies lines.
extern FILE *command_input;
// The current line had the "server " prefix.
extern int server_prefix_seen;
// Depth of the body being read (at most 253).
extern int control_nesting_depth;
// The file being sourced and its line number (null and 0 outside sourcing).
extern const char *sourcing_file_name;
extern int sourcing_line_number;

// One logical command line, or null at end of input.  The text belongs to the reader and
// stays valid until the next call.
const char *read_command_input (const char *prompt, bool repeat, const char *suffix);
// One physical line from command_input (stdin when null) after printing "prompt"; a heap
// line or null at end of file.
char *read_plain_line (const char *prompt);
void execute_command_line (const char *line, int from_tty);
// An empty line after the current command does not repeat it (unless "server ").
void suppress_command_repeat ();
void cmd_dont_repeat (const char *argument, int from_tty);
// Makes an empty line after this command run "text" instead (input from stdin only).
void set_repeat_command_text (const char *text);
// The text an empty line repeats.
const char *last_command ();
// The debugger has a terminal, input is stdin and "confirm" is on.
bool input_is_interactive ();
void print_prompt_now ();
const char *current_prompt ();

// Reading bodies.
command_node *read_command_body (const char *prompt_text, int from_tty);
int read_next_body_line (command_node **node_out);
int read_nested_bodies (command_node *node);
command_node *read_control_structure (int kind, const char *condition);
command_node *new_control_node (int kind, const char *condition);
void grow_node_bodies (command_node *node, int count);

// Running and showing bodies.
int run_command_node (command_node *node);
void run_user_command (command_record *c, const char *argument);
// Prints one node (with its bodies), two blanks per depth level, paged on stdout; to show
// a whole list, call it for each node of the list.
void print_command_tree (command_node *node, int depth);
void free_command_nodes (command_node **head);
void free_command_nodes_cleanup (void *address_of_head);

// User-command arguments.
cleanup_mark push_user_args (const char *text);
void arg_cleanup (void *);
const char *find_arg_reference (const char *text);
char *substitute_user_args (const char *line);

// Command handlers.
void cmd_while (const char *argument, int from_tty);
void cmd_if (const char *argument, int from_tty);
void cmd_define (const char *argument, int from_tty);
void cmd_document (const char *argument, int from_tty);
void cmd_source (const char *argument, int from_tty);
// "source" for a file the user named outside the command language (a command-line file):
// one that cannot be opened is the system error, where "source" would pass over it
// silently when not typed.
void source_named_command_file (const char *path);
void cmd_echo (const char *argument, int from_tty);
void print_user_command (command_record *c, FILE *stream);
void show_user_commands (const char *argument, int from_tty);
void validate_command_name (const char *name);
void user_command_stub (const char *argument, int from_tty);

// The SIGTSTP handler installed around command input when the host has job control.
void on_stop_signal (int signo);

// vorntk/bridge.cpp: the bridge's start-up and its hooks.
//
// Divisions: state; result sink and callbacks; the hooks; "tk"; the command wrapper; the
// script library; start-up and its undoing; the module initialiser.
#include "vorntk/vorntk.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <itcl.h>
#include <tix.h>
#include <tk.h>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "infrun/target.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "vorntk/vorntk_internal.h"

// ---- State --------------------------------------------------------------------------

Tcl_Interp *vorntk_interp = nullptr;
Tcl_DString *vorntk_result_sink = nullptr;
int vorntk_busy = 0;
int vorntk_disassemble_from_exec = -1;

// Where the scripts are looked for when VORNTK_LIBRARY is unset and there is no
// "vorntcl/main.tcl" in the current directory.
static const char default_library[] = "/usr/local/share/vorntcl";

// The hook words as they were before the bridge set them, put back when its start-up
// fails (other modules, the annotations for one, may have set some).
struct saved_hooks {
  int (*console_write) (const char *, FILE *);
  void (*console_flush) (FILE *);
  int (*ask_yes_no) (const char *, va_list);
  void (*body_input_begin) (const char *, const char *, const char *);
  char *(*read_input_line) (const char *);
  void (*body_input_end) ();
  void (*breakpoint_created) (breakpoint_record *);
  void (*breakpoint_deleted) (breakpoint_record *);
  void (*breakpoint_modified) (breakpoint_record *);
  void (*run_command) (command_record *, const char *, int);
  void (*command_loop) ();
  int (*target_wait) (int, void *);
  void (*frame_source_listing) (symtab *, int, int, int);
  void (*busy_tick) ();
};
static saved_hooks hooks_before;
static bool hooks_installed = false;
static command_record *tk_command = nullptr;

// ---- Result sink and callbacks ------------------------------------------------------

void vorntk_flush_pager ()
{
  set_wrap_point(nullptr);
}

void vorntk_append_element (const char *text)
{
  if (!vorntk_result_sink)
    return;
  vorntk_flush_pager();
  Tcl_DStringAppendElement(vorntk_result_sink, text);
}

void vorntk_append_text (const char *text)
{
  if (!vorntk_result_sink)
    return;
  vorntk_flush_pager();
  Tcl_DStringAppend(vorntk_result_sink, text, -1);
}

void vorntk_append_elementf (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  char *text = nullptr;
  format_to_new_string_v(&text, format, args);
  va_end(args);
  vorntk_append_element(text ? text : "");
  std::free(text);
}

void vorntk_start_sublist ()
{
  if (vorntk_result_sink)
    Tcl_DStringStartSublist(vorntk_result_sink);
}

void vorntk_end_sublist ()
{
  if (vorntk_result_sink)
    Tcl_DStringEndSublist(vorntk_result_sink);
}

int vorntk_eval_procedure (const char *name, int argc, const char *const argv[])
{
  std::vector<Tcl_Obj *> words;
  words.push_back(Tcl_NewStringObj(name, -1));
  for (int i = 0; i < argc; i++)
    words.push_back(Tcl_NewStringObj(argv[i], -1));
  for (Tcl_Obj *word : words)
    Tcl_IncrRefCount(word);
  int code = Tcl_EvalObjv(vorntk_interp, static_cast<int>(words.size()), words.data(),
                          TCL_EVAL_GLOBAL);
  for (Tcl_Obj *word : words)
    Tcl_DecrRefCount(word);
  return code;
}

// The error text a callback left, and a newline, on the console.
static void bridge_show_callback_error ()
{
  std::string text = Tcl_GetStringResult(vorntk_interp);
  vorntk_console_write(text.c_str(), stderr);
  vorntk_console_write("\n", stderr);
}

static std::string bridge_vformat (const char *format, va_list args)
{
  char *text = nullptr;
  format_to_new_string_v(&text, format, args);
  std::string result = text ? text : "";
  std::free(text);
  return result;
}

// ---- The hooks ----------------------------------------------------------------------

int vorntk_console_write (const char *text, FILE *)
{
  if (vorntk_result_sink)
    Tcl_DStringAppend(vorntk_result_sink, text, -1);
  else if (vorntk_interp)
    vorntk_eval_procedure("vorntk_tcl_fputs", 1, &text);
  return static_cast<int>(std::strlen(text));
}

static void vorntk_console_flush (FILE *) {}

static int vorntk_query (const char *format, va_list args)
{
  std::string question = bridge_vformat(format, args);
  const char *word = question.c_str();
  vorntk_eval_procedure("vorntk_tcl_query", 1, &word);
  // A failing procedure is answered with the number its error text reads as.
  return static_cast<int>(std::atol(Tcl_GetStringResult(vorntk_interp)));
}

static void vorntk_body_input_begin (const char *format, const char *prompt, const char *end)
{
  char *text = nullptr;
  format_to_new_string(&text, format, prompt, end);
  const char *word = text ? text : "";
  vorntk_eval_procedure("vorntk_tcl_quill_begin", 1, &word);
  std::free(text);
}

static char *vorntk_read_line (const char *prompt)
{
  const char *word = prompt ? prompt : "";
  if (vorntk_eval_procedure("vorntk_tcl_quill", 1, &word) == TCL_OK)
    return copy_string(Tcl_GetStringResult(vorntk_interp));
  bridge_show_callback_error();
  return nullptr;
}

static void vorntk_body_input_end ()
{
  vorntk_eval_procedure("vorntk_tcl_quill_end", 0, nullptr);
}

// Tells "vorntk_tcl_breakpoint" of a change to an ordinary breakpoint: action, number,
// address, line and the full name of the line's file ("" without one), each one word.
static void vorntk_breakpoint_changed (breakpoint_record *breakpoint, const char *action)
{
  breakpoint_view view;
  view_breakpoint(breakpoint, &view);
  if (view.kind != 0)
    return;
  source_position where = source_line_at_pc(view.address, 0);
  const char *file = where.symtab ? symtab_source_full_name(where.symtab) : nullptr;
  std::string number = std::to_string(view.number);
  char address[32];
  std::snprintf(address, sizeof address, "0x%lx", static_cast<unsigned long>(view.address));
  std::string line = std::to_string(where.line);
  const char *words[] = { action, number.c_str(), address, line.c_str(), file ? file : "" };
  if (vorntk_eval_procedure("vorntk_tcl_breakpoint", 5, words) != TCL_OK)
    bridge_show_callback_error();
}

static void vorntk_breakpoint_created (breakpoint_record *b) { vorntk_breakpoint_changed(b, "create"); }
static void vorntk_breakpoint_deleted (breakpoint_record *b) { vorntk_breakpoint_changed(b, "delete"); }
static void vorntk_breakpoint_modified (breakpoint_record *b) { vorntk_breakpoint_changed(b, "modify"); }

// Commands of class "running" are bracketed by "vorntk_tcl_busy" and "vorntk_tcl_idle";
// while one runs, "vorn_cmd" ignores what the scripts send.
static void vorntk_run_command (command_record *command, const char *argument, int from_tty)
{
  vorntk_busy = 0;
  if (command->class_ != class_running)
    {
      command->handler(argument, from_tty);
      return;
    }
  vorntk_busy = 1;
  vorntk_eval_procedure("vorntk_tcl_busy", 0, nullptr);
  command->handler(argument, from_tty);
  vorntk_busy = 0;
  vorntk_eval_procedure("vorntk_tcl_idle", 0, nullptr);
}

// The debugger's command loop becomes the Tk event loop.
static void vorntk_command_loop ()
{
  command_input = nullptr;
  vorntk_eval_procedure("vorntk_tcl_preloop", 0, nullptr);
  Tk_MainLoop();
}

// No Tcl or Tk events are processed while the target runs.
static int vorntk_target_wait (int pid, void *status)
{
  return active_target.target_wait(pid, static_cast<wait_status *>(status));
}

// Stops list no source line: the source pane shows the position.
static void vorntk_frame_source_listing (symtab *, int, int, int) {}

static void vorntk_busy_tick () {}

static void bridge_install_hooks ()
{
  hooks_before = {
    .console_write        = on_console_write,
    .console_flush        = on_console_flush,
    .ask_yes_no           = on_ask_yes_no,
    .body_input_begin     = on_body_input_begin,
    .read_input_line      = on_read_input_line,
    .body_input_end       = on_body_input_end,
    .breakpoint_created   = on_breakpoint_created,
    .breakpoint_deleted   = on_breakpoint_deleted,
    .breakpoint_modified  = on_breakpoint_modified,
    .run_command          = on_run_command,
    .command_loop         = on_command_loop,
    .target_wait          = on_target_wait,
    .frame_source_listing = on_frame_source_listing,
    .busy_tick            = on_busy_tick,
  };
  hooks_installed = true;
  on_console_flush = vorntk_console_flush;
  on_ask_yes_no = vorntk_query;
  on_body_input_begin = vorntk_body_input_begin;
  on_read_input_line = vorntk_read_line;
  on_body_input_end = vorntk_body_input_end;
  on_breakpoint_created = vorntk_breakpoint_created;
  on_breakpoint_deleted = vorntk_breakpoint_deleted;
  on_breakpoint_modified = vorntk_breakpoint_modified;
  on_run_command = vorntk_run_command;
  on_command_loop = vorntk_command_loop;
  on_target_wait = vorntk_target_wait;
  on_frame_source_listing = vorntk_frame_source_listing;
  on_busy_tick = vorntk_busy_tick;
}

// Puts back every hook word the bridge set, on_console_write included.
static void bridge_restore_hooks ()
{
  if (!hooks_installed)
    return;
  hooks_installed = false;
  on_console_write = hooks_before.console_write;
  on_console_flush = hooks_before.console_flush;
  on_ask_yes_no = hooks_before.ask_yes_no;
  on_body_input_begin = hooks_before.body_input_begin;
  on_read_input_line = hooks_before.read_input_line;
  on_body_input_end = hooks_before.body_input_end;
  on_breakpoint_created = hooks_before.breakpoint_created;
  on_breakpoint_deleted = hooks_before.breakpoint_deleted;
  on_breakpoint_modified = hooks_before.breakpoint_modified;
  on_run_command = hooks_before.run_command;
  on_command_loop = hooks_before.command_loop;
  on_target_wait = hooks_before.target_wait;
  on_frame_source_listing = hooks_before.frame_source_listing;
  on_busy_tick = hooks_before.busy_tick;
}

// ---- "tk" ---------------------------------------------------------------------------

static void cmd_tk (const char *argument, int)
{
  if (!argument)
    report_missing_argument("tcl command to interpret");
  int code = Tcl_Eval(vorntk_interp, argument);
  char *result = copy_string(Tcl_GetStringResult(vorntk_interp));
  cleanup_mark mark = push_cleanup(free_through_pointer, &result);
  if (code != TCL_OK)
    report_error("%s", result);
  raw_printf("%s\n", result);
  run_cleanups_to(mark);
}

// ---- The command wrapper ------------------------------------------------------------

struct bridge_call {
  const vorntk_command_entry *entry;
  Tcl_Interp *interp;
  int argc;
  const char **argv;
  int code;
  bool returned;                       // the handler came back without unwinding
};

// Runs the handler; the cleanups it pushed run when it returns, as the command loop runs
// those of a command (an unwind runs them on its way).
static int bridge_run_handler (void *data)
{
  auto *call = static_cast<bridge_call *>(data);
  cleanup_mark mark = push_cleanup(cleanup_do_nothing, nullptr);
  call->code = call->entry->handler(const_cast<vorntk_command_entry *>(call->entry),
                                    call->interp, call->argc, call->argv);
  run_cleanups_to(mark);
  call->returned = true;
  return 1;
}

// The command procedure of every bridge command: everything the debugger prints while
// the handler runs, error messages included, becomes the command's result.  An error or
// a quit inside the handler is caught here, so no unwind crosses a Tcl frame: the result
// code is then TCL_ERROR and "vorntk_tcl_idle" has run.
static int vorntk_call_wrapper (ClientData client_data, Tcl_Interp *interp, int argc,
                                const char *argv[])
{
  // Text the pager still holds belongs to whoever printed it before this command.
  vorntk_flush_pager();
  Tcl_DString result;
  Tcl_DStringInit(&result);
  Tcl_DString *previous_sink = vorntk_result_sink;
  vorntk_result_sink = &result;

  bridge_call call = { static_cast<const vorntk_command_entry *>(client_data), interp, argc,
                       argv, TCL_OK, false };
  call_catching_errors(bridge_run_handler, &call, "", CATCH_ALL);
  if (!call.returned)
    {
      call.code = TCL_ERROR;
      flush_stream(stderr);
      flush_stream(stdout);
      vorntk_busy = 0;
      vorntk_eval_procedure("vorntk_tcl_idle", 0, nullptr);
    }
  vorntk_flush_pager();
  Tcl_DStringResult(interp, &result);
  vorntk_result_sink = previous_sink;
  return call.code;
}

// ---- The script library -------------------------------------------------------------

// The directory names of a library list: the first ends at the first ";", every later
// one at the next ":".
static std::vector<std::string> bridge_split_library_list (const std::string &list)
{
  std::vector<std::string> names;
  size_t semicolon = list.find(';');
  names.push_back(list.substr(0, semicolon));
  if (semicolon == std::string::npos)
    return names;
  size_t at = semicolon + 1;
  for (;;)
    {
      size_t colon = list.find(':', at);
      names.push_back(list.substr(at, colon == std::string::npos ? std::string::npos
                                                                 : colon - at));
      if (colon == std::string::npos)
        return names;
      at = colon + 1;
    }
}

// Adds every directory of the list to auto_path and returns the first one's main.tcl
// that is readable ("" when none is).  A failing "lappend" shows errorInfo and unwinds.
static std::string bridge_find_main_script (const std::string &list)
{
  std::string script;
  for (const std::string &name : bridge_split_library_list(list))
    {
      const char *words[] = { "auto_path", name.c_str() };
      if (vorntk_eval_procedure("lappend", 2, words) != TCL_OK)
        {
          const char *info = Tcl_GetVar(vorntk_interp, "errorInfo", TCL_GLOBAL_ONLY);
          raw_fputs(info ? info : "", stderr);
          report_error("%s", "");
        }
      if (!script.empty())
        continue;
      std::string candidate = name + "/main.tcl";
      if (access(candidate.c_str(), R_OK) == 0)
        {
          script = candidate;
          Tcl_SetVar(vorntk_interp, "VORNTK_LIBRARY", name.c_str(), TCL_GLOBAL_ONLY);
        }
    }
  return script;
}

static void bridge_run_script_library ()
{
  const char *from_environment = std::getenv("VORNTK_LIBRARY");
  std::string list;
  if (from_environment)
    list = from_environment;
  else if (access("vorntcl/main.tcl", R_OK) == 0)
    list = "vorntcl";
  else
    list = default_library;

  std::string script = bridge_find_main_script(list);
  if (script.empty())
    {
      on_console_write = hooks_before.console_write;
      if (from_environment)
        {
          raw_fprintf(stderr, "Unable to find main.tcl in %s\n", from_environment);
          raw_fprintf(stderr, "Please set VORNTK_LIBRARY to a path that includes the VORN"
                              " tcl files.\n");
        }
      else
        {
          raw_fprintf(stderr, "Unable to find main.tcl in %s\n", default_library);
          raw_fprintf(stderr, "You might want to set VORNTK_LIBRARY\n");
        }
      report_error("%s", "");
    }

  on_console_write = vorntk_console_write;
  if (Tcl_EvalFile(vorntk_interp, script.c_str()) != TCL_OK)
    {
      on_console_write = hooks_before.console_write;
      std::string result = Tcl_GetStringResult(vorntk_interp);
      const char *info = Tcl_GetVar(vorntk_interp, "errorInfo", TCL_GLOBAL_ONLY);
      raw_fprintf(stderr, "%s:%d: %s\n", script.c_str(), Tcl_GetErrorLine(vorntk_interp),
                  result.c_str());
      raw_fputs("Stack trace:\n", stderr);
      raw_fputs(info ? info : "", stderr);
      report_error("%s", "");
    }
}

// ---- Start-up and its undoing -------------------------------------------------------

// The cleanup of a failed start-up: the interpreter goes, and with it every hook and
// the "tk" command that would reach it; quitting asks the terminal's question again.
static void bridge_undo_start (void *)
{
  bridge_restore_hooks();
  on_ui_init = nullptr;
  vorntk_result_sink = nullptr;
  vorntk_busy = 0;
  if (tk_command)
    {
      unregister_command("tk", &top_level_commands);
      tk_command = nullptr;
    }
  if (vorntk_interp)
    {
      Tcl_UnlinkVar(vorntk_interp, "disassemble-from-exec");
      Tcl_DeleteInterp(vorntk_interp);
      vorntk_interp = nullptr;
    }
}

static void bridge_finalize (void *) { Tcl_Finalize(); }

static void bridge_fail (const char *step)
{
  report_error("%s failed: %s", step, Tcl_GetStringResult(vorntk_interp));
}

// Brings up Tcl, Tk, [incr Tcl] and Tix, the bridge commands, the hooks, "tk" and the
// linked variable, and runs the scripts' main.tcl.  Every failure is an error; the
// cleanup pushed first then deletes the interpreter and takes the hooks back.
static void vorntk_init (const char *program_path)
{
  cleanup_mark mark = push_cleanup(bridge_undo_start, nullptr);
  Tcl_FindExecutable(program_path);
  vorntk_interp = Tcl_CreateInterp();
  if (!vorntk_interp)
    report_error("Tcl_CreateInterp failed");
  if (Tcl_Init(vorntk_interp) != TCL_OK)
    bridge_fail("Tcl_Init");
  static bool finalize_pushed = false;
  if (!finalize_pushed)
    {
      push_exit_cleanup(bridge_finalize, nullptr);
      finalize_pushed = true;
    }
  Tcl_SetVar(vorntk_interp, "VORNTK_IDE", "0", TCL_GLOBAL_ONLY);
  if (Tk_Init(vorntk_interp) != TCL_OK)
    bridge_fail("Tk_Init");
  if (Itcl_Init(vorntk_interp) == TCL_ERROR)
    bridge_fail("Itcl_Init");
  if (Tix_Init(vorntk_interp) != TCL_OK)
    bridge_fail("Tix_Init");

  for (const vorntk_command_entry *entry = vorntk_commands; entry->name; entry++)
    Tcl_CreateCommand(vorntk_interp, entry->name, vorntk_call_wrapper,
                      const_cast<vorntk_command_entry *>(entry), nullptr);
  bridge_install_hooks();
  tk_command = register_top_command("tk", class_obscure, cmd_tk,
                                    "Send a command directly into tk.");
  Tcl_LinkVar(vorntk_interp, "disassemble-from-exec",
              reinterpret_cast<char *>(&vorntk_disassemble_from_exec), TCL_LINK_INT);
  bridge_run_script_library();
  drop_cleanups_to(mark);
}

// ---- The module initialiser ---------------------------------------------------------

void install_gui_init_hook ()
{
  if (want_window_interface)
    on_ui_init = vorntk_init;
}

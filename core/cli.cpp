// core/cli.cpp: reading and executing command lines, user-defined commands, control
// structures, command files and echo.
//
// Divisions: state; reading a command line; executing it; user-command arguments;
// reading bodies; running and showing bodies; user-defined commands; command files; echo.
#include "core/services.h"
#include "core/cli.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/files.h"
#include "support/memory.h"
#include "support/strings.h"
#include "core/annotate.h"
#include "core/commands.h"
#include "core/hooks.h"
#include "core/input_backend.h"
#include "core/output.h"
#include "core/settings.h"
#include "core/test_hooks.h"

// ---- State --------------------------------------------------------------------------

FILE *command_input = nullptr;
int server_prefix_seen = 0;
int control_nesting_depth = 0;
const char *sourcing_file_name = nullptr;
int sourcing_line_number = 0;

// Set by the SIGTSTP handler; the stop happens when the interrupted read sees it.
static volatile std::sig_atomic_t stop_requested = 0;
// After a stop, the next empty line must not repeat the last command.
static int repeat_cancelled_by_signal = 0;
// The frame warned about a language mismatch already.

static std::string &last_command_text ()
{
  static std::string text;
  return text;
}

// The lead text in force when the current file's sourcing began, and the current
// "Error in sourced command file" line.
static std::string &sourcing_outer_lead_text ()
{
  static std::string text;
  return text;
}

static std::string &sourcing_error_text ()
{
  static std::string text;
  return text;
}

static char *cli_copy (const char *text, size_t length)
{
  return copy_bytes_as_string(text, length);
}

// ---- Reading a command line ---------------------------------------------------------

const char *last_command () { return last_command_text().c_str(); }

void suppress_command_repeat ()
{
  if (server_prefix_seen)
    return;
  if (command_input == stdin)
    last_command_text().clear();
}

void set_repeat_command_text (const char *text)
{
  if (command_input == stdin && !server_prefix_seen)
    last_command_text() = text;
}

void cmd_dont_repeat (const char *, int)
{
  last_command_text().clear();
}

bool input_is_interactive ()
{
  const core_target_services &targets = core_targets();
  bool has_terminal = targets.debugger_has_terminal ? targets.debugger_has_terminal()
                                                    : isatty(STDIN_FILENO) != 0;
  return has_terminal && command_input == stdin && confirm_flag;
}

const char *current_prompt () { return prompt_text ? prompt_text : ""; }

void print_prompt_now ()
{
  raw_fputs(current_prompt(), stdout);
  flush_stream(stdout);
}

static void cli_act_on_stop ();

char *read_plain_line (const char *prompt)
{
  if (prompt)
    raw_fputs(prompt, stdout);
  flush_stream(stdout);
  FILE *input = command_input ? command_input : stdin;
  std::string line;
  for (;;)
    {
      int c = std::fgetc(input);
      if (c == EOF && std::ferror(input) && errno == EINTR)
        {
          // A signal broke the read: act on it, then read on.
          std::clearerr(input);
          if (stop_requested)
            cli_act_on_stop();
          if (hangup_requested)
            act_on_pending_hangup();
          if (quit_requested)
            report_quit();
          continue;
        }
      if (c == EOF)
        {
          if (line.empty())
            return nullptr;
          break;
        }
      if (c == '\n')
        {
          text_mode_end_line(line);   // command files and piped input are text files
          break;
        }
      line += static_cast<char>(c);
    }
  return cli_copy(line.data(), line.size());
}

void on_stop_signal (int)
{
  stop_requested = 1;
}

// The stop the SIGTSTP handler asked for: stop as a terminal program does, then show the
// prompt again; an empty line must not repeat the command typed before the stop.
static void cli_act_on_stop ()
{
  stop_requested = 0;
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  raise(SIGTSTP);
  install_signal_handler(SIGTSTP, on_stop_signal);
  print_prompt_now();
  repeat_cancelled_by_signal = 1;
}

// Reads the physical lines of one logical line into "buffer"; false at end of input.
static bool cli_read_physical_lines (const char *prompt, const char *suffix, bool from_stdin,
                                     std::string &buffer)
{
  buffer.clear();
  for (;;)
    {
      set_wrap_point("");
      flush_stream(stdout);
      flush_stream(stderr);
      if (sourcing_file_name)
        {
          sourcing_line_number++;
          char *text = nullptr;
          format_to_new_string(&text, "%s%s:%d: Error in sourced command file:\n",
                               sourcing_outer_lead_text().c_str(), sourcing_file_name,
                               sourcing_line_number);
          sourcing_error_text() = text ? text : "";
          std::free(text);
          error_lead_text = sourcing_error_text().c_str();
        }
      if (annotation_level > 1 && from_stdin)
        raw_printf("\n\032\032pre-%s\n", suffix);
      // A hangup that came while a command ran (nothing polled) is acted on before
      // reading, one that came during the read when the reader returns: the line
      // editor reads on through the signal.
      if (hangup_requested)
        act_on_pending_hangup();
      char *line;
      if (on_read_input_line && !command_input)
        line = on_read_input_line(prompt);
      else if (editing_flag && from_stdin && isatty(STDIN_FILENO))
        line = input_read_edited_line(prompt);
      else
        line = read_plain_line(prompt);
      if (annotation_level > 1 && from_stdin)
        raw_printf("\n\032\032post-%s\n", suffix);
      if (hangup_requested)
        {
          std::free(line);
          act_on_pending_hangup();
        }
      if (!line)
        return false;
      buffer += line;
      std::free(line);
      if (buffer.empty() || buffer.back() != '\\')
        return true;
      buffer.pop_back();
      prompt = nullptr;
    }
}

const char *read_command_input (const char *prompt, bool repeat, const char *suffix)
{
  static std::string buffer;
  if (!suffix)
    suffix = "";
  bool from_stdin = command_input == stdin;
  std::string annotated;
  if (annotation_level > 1 && from_stdin)
    {
      annotated = std::string(prompt ? prompt : "") + "\n\032\032" + suffix + "\n";
      prompt = annotated.c_str();
    }

  for (;;)
    {
      quit_immediately++;
      bool job_control = core_targets().host_has_job_control
                         && core_targets().host_has_job_control();
      if (job_control)
        install_signal_handler(SIGTSTP, on_stop_signal);
      bool got_line = cli_read_physical_lines(prompt, suffix, from_stdin, buffer);
      if (job_control)
        std::signal(SIGTSTP, SIG_DFL);
      quit_immediately--;
      if (!got_line)
        return nullptr;

      if (buffer.size() > 7 && buffer.compare(0, 7, "server ") == 0)
        {
          server_prefix_seen = 1;
          return buffer.c_str() + 7;
        }
      server_prefix_seen = 0;

      bool terminal = from_stdin && isatty(STDIN_FILENO);
      if (history_expansion_flag && terminal)
        {
          char *expansion = nullptr;
          int result = input_history_expand(buffer.c_str(), &expansion);
          if (result != 0 && expansion)
            raw_printf("%s\n", expansion);
          if (result > 0 && expansion)
            buffer = expansion;
          std::free(expansion);
          if (result < 0)
            continue;
        }
      break;
    }

  if (repeat_cancelled_by_signal)
    {
      repeat_cancelled_by_signal = 0;
      last_command_text().clear();
    }
  if (repeat && buffer.find_first_not_of(" \t") == std::string::npos)
    return last_command_text().c_str();
  if (from_stdin && isatty(STDIN_FILENO) && !buffer.empty())
    input_history_add(mask_secret_words(buffer.c_str()).c_str());
  size_t first = buffer.find_first_not_of(" \t");
  if (first != std::string::npos && buffer[first] == '#')
    buffer.erase(first);
  if (repeat)
    {
      last_command_text() = buffer;
      return last_command_text().c_str();
    }
  return buffer.c_str();
}

// ---- Executing a command line -------------------------------------------------------

// The language reports that follow every command line.
static void cli_check_language ()
{
  if (core_expressions().check_language)
    core_expressions().check_language();
}

static void cli_hook_done (void *command)
{
  static_cast<command_record *>(command)->hook_running = false;
}

// Runs the hook of "c".  While it runs, "c" runs without its hook, so a hook that uses its
// own command (a hook of "echo" that echoes) does not call itself for ever.
static void cli_run_hook (command_record *c)
{
  cleanup_mark mark = push_cleanup(cli_hook_done, c);
  c->hook_running = true;
  run_user_command(c->hook, nullptr);
  run_cleanups_to(mark);
}

void execute_command_line (const char *line, int from_tty)
{
  if (core_expressions().free_all_values)
    core_expressions().free_all_values();
  if (!line)
    return;
  if (core_console().log_command)
    core_console().log_command(mask_secret_words(line).c_str());
  const char *p = line;
  while (*p == ' ' || *p == '\t')
    p++;
  if (*p)
    {
      command_record *c = resolve_command(&p, top_level_commands, "", false, true);
      // The argument is copied: running the command may read new lines over "line".
      std::string argument_text(p);
      if (c->type != cmd_set && c->handler != cmd_complete)
        {
          size_t end = argument_text.find_last_not_of(" \t");
          argument_text.erase(end == std::string::npos ? 0 : end + 1);
        }
      const char *argument = argument_text.empty() ? nullptr : argument_text.c_str();
      int command_tty = from_tty && confirm_flag;

      if (c->hook && !c->hook_running)
        cli_run_hook(c);
      if (c->class_ == class_user)
        run_user_command(c, argument);
      else if (c->type == cmd_set || c->type == cmd_show)
        do_setshow_command(argument, command_tty, c);
      else if (command_is_help_topic(c))
        report_error("That is not a command, just a help topic.");
      else if (on_run_command)
        on_run_command(c, argument, command_tty);
      else
        c->handler(argument, command_tty);
    }
  cli_check_language();
}

// ---- User-command arguments ---------------------------------------------------------

enum { user_args_max = 10 };

// One frame per running user command: its arguments as pieces of its own copy of the text.
struct user_args_frame {
  user_args_frame *next_frame;
  char *text;
  struct {
    size_t start;
    size_t length;
  } args[user_args_max];
  int count;
};

static user_args_frame *user_args_top = nullptr;

void arg_cleanup (void *)
{
  user_args_frame *frame = user_args_top;
  if (!frame)
    report_error("Internal error, arg_cleanup called with no user args.\n");
  user_args_top = frame->next_frame;
  std::free(frame->text);
  std::free(frame);
}

cleanup_mark push_user_args (const char *text)
{
  auto *frame = static_cast<user_args_frame *>(checked_alloc(sizeof(user_args_frame)));
  std::memset(frame, 0, sizeof *frame);
  frame->text = copy_string(text ? text : "");
  frame->next_frame = user_args_top;
  user_args_top = frame;
  cleanup_mark mark = push_cleanup(arg_cleanup, nullptr);

  const char *base = frame->text;
  const char *p = base;
  for (;;)
    {
      while (*p == ' ' || *p == '\t')
        p++;
      if (!*p)
        break;
      if (frame->count == user_args_max)
        report_error("user defined function may only have %d arguments.\n", user_args_max);
      const char *start = p;
      bool single_quote = false, double_quote = false, escaped = false;
      for (; *p; p++)
        {
          if ((*p == ' ' || *p == '\t') && !single_quote && !double_quote && !escaped)
            break;
          if (escaped)
            escaped = false;
          else if (*p == '\\')
            escaped = true;
          else if (single_quote)
            single_quote = *p != '\'';
          else if (double_quote)
            double_quote = *p != '"';
          else if (*p == '\'')
            single_quote = true;
          else if (*p == '"')
            double_quote = true;
        }
      frame->args[frame->count].start = static_cast<size_t>(start - base);
      frame->args[frame->count].length = static_cast<size_t>(p - start);
      frame->count++;
    }
  return mark;
}

// True at "$argc" that is not the start of a longer name.
static bool cli_is_argc_reference (const char *p)
{
  return std::strncmp(p, "$argc", 5) == 0
         && !(std::isalnum(static_cast<unsigned char>(p[5])) || p[5] == '_');
}

const char *find_arg_reference (const char *text)
{
  for (const char *p = std::strstr(text, "$arg"); p; p = std::strstr(p + 1, "$arg"))
    if (std::isdigit(static_cast<unsigned char>(p[4]))
        || (user_args_top && cli_is_argc_reference(p)))
      return p;
  return nullptr;
}

char *substitute_user_args (const char *line)
{
  std::string result;
  const char *p = line;
  while (const char *reference = find_arg_reference(p))
    {
      result.append(p, reference);
      if (!std::isdigit(static_cast<unsigned char>(reference[4])))
        {
          result += std::to_string(user_args_top->count);
          p = reference + 5;
          continue;
        }
      int number = reference[4] - '0';
      if (!user_args_top || number >= user_args_top->count)
        report_error("Missing argument %d in user function.\n", number);
      result.append(user_args_top->text + user_args_top->args[number].start,
                    user_args_top->args[number].length);
      p = reference + 5;
    }
  result += p;
  return cli_copy(result.data(), result.size());
}

// ---- Reading bodies -----------------------------------------------------------------

static command_node *cli_new_node (int kind, const char *text, size_t length)
{
  auto *node = static_cast<command_node *>(checked_alloc(sizeof(command_node)));
  std::memset(node, 0, sizeof *node);
  node->control_kind = kind;
  node->line = text ? cli_copy(text, length) : nullptr;
  return node;
}

void grow_node_bodies (command_node *node, int count)
{
  if (count <= node->body_count)
    return;
  node->bodies = static_cast<command_node **>(
    checked_realloc(node->bodies, sizeof(command_node *) * static_cast<size_t>(count)));
  for (int i = node->body_count; i < count; i++)
    node->bodies[i] = nullptr;
  node->body_count = count;
}

command_node *new_control_node (int kind, const char *condition)
{
  if (!condition)
    report_error("if/while commands require arguments.\n");
  command_node *node = cli_new_node(kind, condition, std::strlen(condition));
  grow_node_bodies(node, 1);
  return node;
}

int read_next_body_line (command_node **node_out)
{
  if (control_nesting_depth > 253)
    report_error("Control nesting too deep!\n");
  std::string prompt;
  bool prompted = command_input == stdin || (!command_input && on_read_input_line);
  if (prompted)
    prompt = std::string(static_cast<size_t>(control_nesting_depth), ' ') + ">";
  const char *line = read_command_input(prompted ? prompt.c_str() : nullptr,
                                        command_input == stdin, "commands");
  if (!line)
    return 1;

  const char *start = line;
  while (*start == ' ' || *start == '\t')
    start++;
  const char *end = start + std::strlen(start);
  while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
    end--;
  size_t length = static_cast<size_t>(end - start);
  if (length == 0 || *start == '#')
    return 3;
  if (length == 3 && std::strncmp(start, "end", 3) == 0)
    return 1;
  if (length == 4 && std::strncmp(start, "else", 4) == 0)
    return 2;
  if (length > 5 && std::strncmp(start, "while", 5) == 0)
    {
      const char *condition = start + 6;
      *node_out = new_control_node(control_while, std::string(condition, end).c_str());
      return 0;
    }
  if (length > 2 && std::strncmp(start, "if", 2) == 0)
    {
      const char *condition = start + 3;
      *node_out = new_control_node(control_if, std::string(condition, end).c_str());
      return 0;
    }
  if (length == 10 && std::strncmp(start, "loop_break", 10) == 0)
    {
      *node_out = cli_new_node(control_break, nullptr, 0);
      return 0;
    }
  if (length == 13 && std::strncmp(start, "loop_continue", 13) == 0)
    {
      *node_out = cli_new_node(control_continue, nullptr, 0);
      return 0;
    }
  *node_out = cli_new_node(control_simple, start, length);
  return 0;
}

// Reads lines into "head" until "end" (see read_nested_bodies); "else" moves an if into
// its second body when "node" is given.  Returns 0 or node_invalid.
static int cli_read_lines_into (command_node *node, command_node **head)
{
  int current_body = 0;
  command_node **tail = head;
  while (*tail)
    tail = &(*tail)->next_line;
  int result = node_ok;
  for (;;)
    {
      suppress_command_repeat();
      command_node *next = nullptr;
      int what = read_next_body_line(&next);
      if (what == 3)
        continue;
      if (what == 1)
        {
          bool structured = !node || node->control_kind == control_while
                            || node->control_kind == control_if;
          result = structured ? node_ok : node_invalid;
          break;
        }
      if (what == 2)
        {
          if (node && node->control_kind == control_if && current_body == 0)
            {
              grow_node_bodies(node, 2);
              current_body = 1;
              tail = &node->bodies[1];
              continue;
            }
          result = node_invalid;
          break;
        }
      *tail = next;
      tail = &next->next_line;
      if (next->control_kind == control_while || next->control_kind == control_if)
        {
          control_nesting_depth++;
          result = read_nested_bodies(next);
          control_nesting_depth--;
          if (result != node_ok)
            break;
        }
    }
  suppress_command_repeat();
  return result;
}

int read_nested_bodies (command_node *node)
{
  if (node->control_kind == control_simple)
    report_error("Recursed on a simple control type\n");
  if (node->body_count < 1)
    report_error("Allocated body is smaller than this command type needs\n");
  return cli_read_lines_into(node, &node->bodies[0]);
}

command_node *read_command_body (const char *prompt_text, int from_tty)
{
  static const char end_text[] = "End with a line saying just \"end\".";
  if (on_body_input_begin)
    on_body_input_begin("%s  %s\n", prompt_text, end_text);
  else if (from_tty && input_is_interactive())
    {
      raw_printf("%s\n%s\n", prompt_text, end_text);
      flush_stream(stdout);
    }
  command_node *head = nullptr;
  cleanup_mark mark = push_cleanup(free_command_nodes_cleanup, &head);
  int result = cli_read_lines_into(nullptr, &head);
  if (result != node_ok)
    run_cleanups_to(mark);
  else
    drop_cleanups_to(mark);
  suppress_command_repeat();
  if (on_body_input_end)
    on_body_input_end();
  return head;
}

command_node *read_control_structure (int kind, const char *condition)
{
  command_node *node = new_control_node(kind, condition);
  // The half-read tree is freed if reading it fails.
  cleanup_mark mark = push_cleanup(free_command_nodes_cleanup, &node);
  int result = read_nested_bodies(node);
  if (result == node_invalid)
    {
      run_cleanups_to(mark);
      report_warning("error reading in control structure\n");
      return nullptr;
    }
  drop_cleanups_to(mark);
  return node;
}

// ---- Running and showing bodies -----------------------------------------------------

void free_command_nodes (command_node **head)
{
  command_node *node = *head;
  while (node)
    {
      command_node *next = node->next_line;
      for (int i = 0; i < node->body_count; i++)
        free_command_nodes(&node->bodies[i]);
      std::free(node->bodies);
      std::free(node->line);
      std::free(node);
      node = next;
    }
  *head = nullptr;
}

void free_command_nodes_cleanup (void *address_of_head)
{
  free_command_nodes(static_cast<command_node **>(address_of_head));
}

int report_command_time = 0;
int report_command_space = 0;

static long loop_limit_for_test = 0;       // 0: loops run while their conditions hold

void cli_limit_loops_for_test (long iterations)
{
  loop_limit_for_test = iterations;
}

static void cli_free_expression (void *expression)
{
  if (core_expressions().free_expression)
    core_expressions().free_expression(expression);
}

// The condition of "node" parsed after argument substitution, freed by the cleanups.
static void *cli_parse_condition (command_node *node)
{
  char *text = substitute_user_args(node->line);
  push_cleanup(std::free, text);
  if (!core_expressions().parse_expression)
    report_error("No expression evaluator.");
  void *expression = core_expressions().parse_expression(text);
  push_cleanup(cli_free_expression, expression);
  return expression;
}

static bool cli_condition_holds (void *expression)
{
  return core_expressions().expression_is_true
         && core_expressions().expression_is_true(expression);
}

// Runs a list of nodes in order until one returns nonzero, which is returned.
static int cli_run_list (command_node *node)
{
  for (; node; node = node->next_line)
    if (int result = run_command_node(node))
      return result;
  return node_ok;
}

int run_command_node (command_node *node)
{
  cleanup_mark mark = current_cleanup_mark();
  switch (node->control_kind)
    {
    case control_simple:
      {
        char *text = substitute_user_args(node->line);
        push_cleanup(std::free, text);
        execute_command_line(text, 0);
        run_cleanups_to(mark);
        return node_ok;
      }
    case control_break:
      return node_break;
    case control_continue:
      return node_continue;
    case control_while:
      {
        void *condition = cli_parse_condition(node);
        int result = node_ok;
        long rounds = 0;
        for (bool looping = true; looping;)
          {
            poll_interrupt();
            if (on_busy_tick)
              on_busy_tick();
            if (loop_limit_for_test > 0 && rounds++ == loop_limit_for_test)
              break;
            if (!cli_condition_holds(condition))
              break;
            for (command_node *body = node->bodies[0]; body; body = body->next_line)
              {
                int step = run_command_node(body);
                if (step == node_invalid || step == node_break)
                  {
                    result = step == node_invalid ? node_invalid : node_ok;
                    looping = false;
                    break;
                  }
                if (step == node_continue)
                  break;
              }
          }
        run_cleanups_to(mark);
        return result;
      }
    case control_if:
      {
        void *condition = cli_parse_condition(node);
        bool holds = cli_condition_holds(condition);
        int result = node_ok;
        if (holds)
          result = cli_run_list(node->bodies[0]);
        else if (node->body_count > 1)
          result = cli_run_list(node->bodies[1]);
        run_cleanups_to(mark);
        return result;
      }
    default:
      report_warning("Invalid control type in command structure.");
      return node_invalid;
    }
}

static void cli_restore_command_input (void *saved)
{
  command_input = static_cast<FILE *>(saved);
}

// User commands running inside one another.  A command that calls itself without end
// would otherwise run the process out of stack; past the limit it is an error instead.
static int user_command_depth = 0;
enum { user_command_depth_max = 1024 };

static void cli_leave_user_command (void *)
{
  user_command_depth--;
}

void run_user_command (command_record *c, const char *argument)
{
  if (user_command_depth >= user_command_depth_max)
    report_error("User-defined commands nested more than %d deep.", user_command_depth_max);
  push_user_args(argument);
  if (!c->user_body)
    return;
  cleanup_mark mark = push_cleanup(cli_restore_command_input, command_input);
  push_cleanup(cli_leave_user_command, nullptr);
  user_command_depth++;
  command_input = nullptr;
  for (command_node *node = c->user_body; node; node = node->next_line)
    {
      int result = run_command_node(node);
      if (result == node_continue || result == node_invalid)
        {
          report_warning("Error in control structure.\n");
          break;
        }
    }
  run_cleanups_to(mark);
}

void print_command_tree (command_node *node, int depth)
{
  paged_spaces(2 * depth, stdout);
  switch (node->control_kind)
    {
    case control_simple:
      paged_printf("%s\n", node->line);
      return;
    case control_break:
      paged_puts("loop_break\n");
      return;
    case control_continue:
      paged_puts("loop_continue\n");
      return;
    case control_while:
    case control_if:
      paged_printf("%s %s\n", node->control_kind == control_while ? "while" : "if", node->line);
      for (command_node *body = node->bodies[0]; body; body = body->next_line)
        print_command_tree(body, depth + 1);
      if (node->control_kind == control_if && node->body_count > 1)
        {
          paged_spaces(2 * depth, stdout);
          paged_puts("else\n");
          for (command_node *body = node->bodies[1]; body; body = body->next_line)
            print_command_tree(body, depth + 1);
        }
      paged_spaces(2 * depth, stdout);
      paged_puts("end\n");
      return;
    default:
      return;
    }
}

void cmd_while (const char *argument, int)
{
  control_nesting_depth = 1;
  command_node *node = read_control_structure(control_while, argument);
  if (!node)
    return;
  cleanup_mark mark = push_cleanup(free_command_nodes_cleanup, &node);
  run_command_node(node);
  run_cleanups_to(mark);
}

void cmd_if (const char *argument, int)
{
  control_nesting_depth = 1;
  command_node *node = read_control_structure(control_if, argument);
  if (!node)
    return;
  cleanup_mark mark = push_cleanup(free_command_nodes_cleanup, &node);
  run_command_node(node);
  run_cleanups_to(mark);
}

// ---- User-defined commands ----------------------------------------------------------

void user_command_stub (const char *, int)
{
}

void validate_command_name (const char *name)
{
  if (!name)
    report_missing_argument("name of command to define");
  for (const char *p = name; *p; p++)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '_')
      report_error("Junk in argument list: \"%s\"", p);
}

// The command named exactly "name" in the top-level list, or null.  A name that only
// begins several commands names none of them ("define sh" beside "shell" and "show").
static command_record *cli_exact_command (const char *name, bool ignore_help_classes)
{
  const char *cursor = name;
  command_record *c = resolve_command(&cursor, top_level_commands, "", -1,
                                      ignore_help_classes);
  return c && std::strcmp(c->command_name, name) == 0 ? c : nullptr;
}

void cmd_define (const char *argument, int from_tty)
{
  validate_command_name(argument);
  command_record *old = cli_exact_command(argument, true);
  if (old)
    {
      bool user_kind = old->class_ == class_user || old->class_ == class_aliases;
      int yes = user_kind ? ask_yes_no("Redefine command \"%s\"? ", old->command_name)
                          : ask_yes_no("Really redefine built-in command \"%s\"? ",
                                       old->command_name);
      if (!yes)
        report_error("Command \"%s\" not redefined.", old->command_name);
    }

  command_record *hooked = nullptr;
  if (std::strncmp(argument, "hook-", 5) == 0)
    {
      hooked = cli_exact_command(argument + 5, false);
      if (!hooked)
        {
          report_warning("Your new `%s' command does not hook any existing command.",
                         argument);
          if (!ask_yes_no("Proceed? "))
            report_error("Not confirmed.");
        }
    }

  char *name = copy_string(argument);
  for (char *p = name; *p; p++)
    *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  cleanup_mark mark = push_cleanup(std::free, name);

  control_nesting_depth = 0;
  char *prompt = nullptr;
  format_to_new_string(&prompt, "Type commands for definition of \"%s\".", name);
  push_cleanup(std::free, prompt);
  command_node *body = read_command_body(prompt ? prompt : "", from_tty);
  drop_cleanups_to(mark);
  std::free(prompt);

  // The old record is kept whole (body included): it may be the command running now.
  bool keep_doc = old && old->class_ == class_user;
  const char *doc = keep_doc ? old->doc : copy_string("User-defined.");
  command_record *c = register_command(name, class_user, user_command_stub, doc,
                                       &top_level_commands);
  c->doc_owned = keep_doc ? old->doc_owned : true;
  c->user_body = body;
  if (hooked)
    {
      hooked->hook = c;
      c->hooked_command = hooked;
    }
}

void cmd_document (const char *argument, int from_tty)
{
  validate_command_name(argument);
  const char *cursor = argument;
  command_record *c = resolve_command(&cursor, top_level_commands, "", false, true);
  if (c->class_ != class_user)
    report_error("Command \"%s\" is built-in.", argument);

  char *prompt = nullptr;
  format_to_new_string(&prompt, "Type documentation for \"%s\".", argument);
  cleanup_mark mark = push_cleanup(std::free, prompt);
  command_node *lines = read_command_body(prompt ? prompt : "", from_tty);
  run_cleanups_to(mark);

  std::string doc;
  for (command_node *node = lines; node; node = node->next_line)
    {
      if (node != lines)
        doc += "\n";
      if (node->line)
        doc += node->line;
    }
  free_command_nodes(&lines);
  if (c->doc_owned)
    std::free(const_cast<char *>(c->doc));
  c->doc = copy_string(doc.c_str());
  c->doc_owned = true;
  commands_refresh_alias_docs(c);
}

void print_user_command (command_record *c, FILE *stream)
{
  if (!c->user_body)
    return;
  paged_fprintf(stream, "User command %s:\n", c->command_name);
  for (command_node *node = c->user_body; node; node = node->next_line)
    print_command_tree(node, 4);
  paged_fputs("\n", stream);
}

void show_user_commands (const char *argument, int)
{
  if (argument)
    {
      const char *cursor = argument;
      command_record *c = resolve_command(&cursor, top_level_commands, "", false, true);
      if (c->class_ != class_user)
        report_error("Not a user command.");
      print_user_command(c, stdout);
      return;
    }
  for (command_record *c = top_level_commands; c; c = c->next_command)
    if (c->class_ == class_user)
      print_user_command(c, stdout);
}

// ---- Command files ------------------------------------------------------------------

// What a sourced file changes, put back by its cleanup.
struct sourcing_context {
  int line_number;
  const char *file_name;
  std::string outer_lead_text;
  std::string error_text;
  const char *error_lead;       // null when it pointed at the error-text buffer
  bool lead_was_error_text;
};

static void cli_restore_sourcing (void *argument)
{
  auto *saved = static_cast<sourcing_context *>(argument);
  std::free(const_cast<char *>(sourcing_file_name));
  sourcing_line_number = saved->line_number;
  sourcing_file_name = saved->file_name;
  sourcing_outer_lead_text() = saved->outer_lead_text;
  sourcing_error_text() = saved->error_text;
  error_lead_text = saved->lead_was_error_text ? sourcing_error_text().c_str()
                                               : saved->error_lead;
  delete saved;
}

static void cli_close_file (void *file)
{
  std::fclose(static_cast<FILE *>(file));
}

// Command files being read inside one another.  A file that sources itself (a vorn.ini
// that says "source vorn.ini") would otherwise nest until memory or stack ran out, each
// level holding its file and a lead text one line longer than the level before.
static int source_depth = 0;
enum { source_depth_max = 100 };

static void cli_leave_source (void *)
{
  source_depth--;
}

// Runs the command file "argument" (tilde-expanded) through the command loop.  A file
// that cannot be opened is the system error when "missing_is_error" is set, else nothing.
static void source_command_file (const char *argument, bool missing_is_error)
{
  if (!argument)
    report_error("source command requires pathname of file to source.");
  if (source_depth >= source_depth_max)
    report_error("Command files nested more than %d deep.", source_depth_max);
  std::string path = input_expand_tildes(argument);
  FILE *file = std::fopen(path.c_str(), "r");
  // A directory opens here but reads nothing: it fails as it would to open.
  struct stat status;
  if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))
    {
      std::fclose(file);
      file = nullptr;
      errno = EISDIR;
    }
  if (!file)
    {
      if (!missing_is_error)
        return;
      report_system_error(path.c_str());
    }
  cleanup_mark mark = push_cleanup(cli_close_file, file);
  push_cleanup(cli_leave_source, nullptr);
  source_depth++;
  auto *saved = new sourcing_context{
    .line_number = sourcing_line_number,
    .file_name = sourcing_file_name,
    .outer_lead_text = sourcing_outer_lead_text(),
    .error_text = sourcing_error_text(),
    .error_lead = error_lead_text,
    .lead_was_error_text = error_lead_text == sourcing_error_text().c_str(),
  };
  push_cleanup(cli_restore_sourcing, saved);

  sourcing_line_number = 0;
  sourcing_file_name = copy_string(path.c_str());
  sourcing_outer_lead_text() = error_lead_text ? error_lead_text : "";
  error_lead_text = "";
  if (core_program().command_loop)
    core_program().command_loop(file);
  run_cleanups_to(mark);
}

void cmd_source (const char *argument, int from_tty)
{
  source_command_file(argument, from_tty != 0);
}

void source_named_command_file (const char *path)
{
  source_command_file(path, true);
}

// ---- Echo ---------------------------------------------------------------------------

void cmd_echo (const char *argument, int)
{
  if (argument)
    for (const char *p = argument; *p;)
      {
        int c = static_cast<unsigned char>(*p++);
        if (c == '\\')
          {
            if (*p == '\0')
              return;
            c = decode_escape(&p);
            if (c <= 0)
              continue;
          }
        char text[2] = { static_cast<char>(c), '\0' };
        paged_puts(text);
      }
  set_wrap_point("");
  flush_stream(stdout);
}

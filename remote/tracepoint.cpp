// remote/tracepoint.cpp: the tracepoint records and their commands, the action lists
// ("actions" and the checks of each line), the collection lists built from them and their
// encoding, and the start, stop and status commands, which need the target "remote".
#include "remote/tracepoint.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/input_backend.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/lang.h"
#include "quill/quill.h"
#include "remote/dcache.h"
#include "remote/remote.h"
#include "remote/test_hooks.h"
#include "support/strings.h"
#include "symtab/types.h"
#include "zib/zib.h"

// Keeps a chain of tracepoint records, edits them by command, turns them into packets for a remote
// stub and then moves through the trace frames the stub reports. Action lines are stored as text:
// check_action_line vets them on entry, and the same text is parsed again for encoding and
// dumping. cmd_tstart sends "QTinit", one definition per record, then "QTStart", and needs "OK"
// each time. The tfind commands build "QTFrame" requests for select_trace_frame, which drops
// caches before updating the selected numbers. Collection lists and packet buffers are shared
// statics, so results last only until the next use.
tracepoint_record *tracepoint_chain = nullptr;
// The last number given out. Deleting a tracepoint does not give its number back, and a command
// without a number means this one. Change it through store_tracepoint_counter, which keeps $tpnum
// in step.
int tracepoint_counter = 0;
// -1 means the live program; other values name the selected frame of the trace buffer.
int trace_frame_number = -1;
// The tracepoint that collected the selected frame, or -1. cmd_tdump needs it to find the action
// lines that say what was collected.
int current_tracepoint_number = -1;

// These three handlers also serve as tags: the action code compares a command's handler with them
// to see what a line is, so an alias such as "ws" is recognised as well. Run from the top level
// they just raise an error.
void cmd_end_outside_list (const char *args, int from_tty);
void cmd_while_stepping_outside_list (const char *args, int from_tty);
void cmd_collect_outside_list (const char *args, int from_tty);

namespace {

// Size of both encoding buffers and of the buffer that format_tracepoint_definition expects from
// its caller.
constexpr int encoding_buffer_size = 2048;
// The packet layer sends at most this many characters of packet text.
constexpr int packet_text_limit = 499;
// The SH has 59 registers; "$regs" collects them all.
constexpr int collected_register_count = 59;
// The SH frame pointer: locals are collected relative to it.
constexpr int frame_pointer_register = 14;

// One list holds what is collected at the tracepoint itself, the other what is collected at each
// step after it. Both keep their allocated ranges between encodings.
collection_list tracepoint_list;
collection_list stepping_list;
// encode_tracepoint_actions returns pointers into this buffer and the next one; the next encoding
// overwrites them.
char tracepoint_buffer[encoding_buffer_size];
char stepping_buffer[encoding_buffer_size];

bool is_blank (char c) { return c == ' ' || c == '\t'; }

const char *skip_blanks (const char *p)
{
  while (is_blank(*p))
    p++;
  return p;
}

const char *skip_space (const char *p)
{
  // The cast matters: isspace accepts only values of unsigned char or EOF, and a plain char may be
  // negative.
  while (*p && std::isspace(static_cast<unsigned char>(*p)))
    p++;
  return p;
}

void set_integer_variable (const char *name, int value)
{
  convenience_var_set_integer(name, builtin_int, value);
}

void free_tracepoint_record (tracepoint_record *t)
{
  // The record is not taken off the chain here. A caller must unlink it first or be discarding the
  // whole chain, as the initialiser does.
  free_tracepoint_actions(t);
  std::free(t->location_text);
  std::free(t->source_file);
  std::free(t);
}

void unlink_tracepoint (void *argument)
{
  auto *t = static_cast<tracepoint_record *>(argument);
  // Walking by the address of the link treats the head like any other element. This is the cleanup
  // for a record that cmd_trace put on the chain but had not finished filling.
  for (tracepoint_record **p = &tracepoint_chain; *p; p = &(*p)->chain_next)
    if (*p == t)
      {
        *p = t->chain_next;
        break;
      }
  free_tracepoint_record(t);
}

// The command of the first word of "text" in the top-level list, or null.
command_record *action_command (const char **cursor)
{
  // The cursor ends up behind the word, where callers look for the arguments. An ambiguous word
  // gives ambiguous_command rather than null, so the two need separate tests.
  return resolve_command(cursor, top_level_commands, "", 1, true);
}

}  // namespace

// ---- Records and numbers ------------------------------------------------------------

bool target_is_remote ()
{
  // The name may be null, so it is tested before the comparison.
  return active_target.short_name && std::strcmp(active_target.short_name, "remote") == 0;
}

void store_tracepoint_counter (int n)
{
  tracepoint_counter = n;
  set_integer_variable("tpnum", n);
}

void store_trace_frame_number (int n)
{
  trace_frame_number = n;
  // Kept together with the number so that the flag is true exactly when a trace frame is selected.
  set_trace_frame_selected(n != -1);
  set_integer_variable("trace_frame", n);
}

void store_current_tracepoint_number (int n)
{
  current_tracepoint_number = n;
  set_integer_variable("tracepoint", n);
}

tracepoint_record *new_tracepoint_record (const source_position &where)
{
  // Zeroed memory gives the record no actions, no pass or step count and number 0; cmd_trace
  // assigns the real number afterwards.
  auto *t = static_cast<tracepoint_record *>(std::calloc(1, sizeof(tracepoint_record)));
  if (!t)
    report_error("virtual memory exhausted");
  t->address = where.pc;
  // Directory and file are joined with exactly one slash: "/src" and "/src/" both give "/src/a.c".
  // Without a symtab name source_file stays null, and listings fall back to the symbolic address.
  if (where.symtab && where.symtab->file_name)
    {
      // A symtab without a directory gives the file name alone.
      const char *dir = where.symtab->directory;
      std::string full;
      if (dir && *dir)
        {
          full = dir;
          if (full.back() != '/')
            full += '/';
        }
      full += where.symtab->file_name;
      t->source_file = copy_string(full.c_str());
    }
  t->creation_language = current_language->id;
  t->input_radix = input_radix;
  t->line_number = where.line;
  t->enabled_flag = 1;
  // Appending at the tail keeps the chain in order of creation, which is the order in which
  // tracepoints are listed, saved and sent.
  tracepoint_record **tail = &tracepoint_chain;
  while (*tail)
    tail = &(*tail)->chain_next;
  *tail = t;
  return t;
}

// Accepts nothing, "$name" or a decimal number. No text means the last tracepoint set and leaves
// the cursor alone; otherwise the cursor moves past the number even when no tracepoint has it. In
// that case a warning is printed and null returned.
tracepoint_record *parse_tracepoint_number (const char **cursor)
{
  int number = 0;
  const char *p = cursor ? *cursor : nullptr;
  if (!p || !*p)
    number = tracepoint_counter;
  else if (*p == '$')
    {
      const char *start = p + 1;
      const char *end = start;
      while (std::isalnum(static_cast<unsigned char>(*end)) || *end == '_')
        end++;
      std::string name(start, end);
      value_object *value = convenience_var_value(convenience_var_lookup_or_create(name.c_str()));
      // A variable that does not hold an integer, for example one that was never set, is refused
      // here before its value is read.
      if (type_resolve(value->type)->code != TYPE_CODE_INT)
        report_error("Convenience variable must have integral type.");
      number = static_cast<int>(value_to_integer(value));
      *cursor = end;
    }
  else
    {
      char *end = nullptr;
      // Reading stops at the first character that is no digit. Text without digits gives 0 and
      // leaves the cursor where it was.
      number = static_cast<int>(std::strtol(p, &end, 10));
      *cursor = end;
    }
  for (tracepoint_record *t = tracepoint_chain; t; t = t->chain_next)
    if (t->number == number)
      return t;
  report_warning("No tracepoint number %d.\n", number);
  return nullptr;
}

namespace {

enum tracepoint_operation { op_enable = 0, op_disable = 1, op_delete = 2 };

void apply_tracepoint_operation (tracepoint_record *t, int, int operation)
{
  switch (operation)
    {
    case op_enable:
    case op_disable:
      // One assignment serves both operations. The stub is not told now: the flag travels as "E"
      // or "D" when cmd_tstart next sends the definition.
      t->enabled_flag = operation == op_enable;
      if (on_tracepoint_modified)
        on_tracepoint_modified(t);
      break;
    case op_delete:
      // The record leaves the chain first, the hook then sees it while it can still be read, and
      // only after that is it freed.
      for (tracepoint_record **p = &tracepoint_chain; *p; p = &(*p)->chain_next)
        if (*p == t)
          {
            *p = t->chain_next;
            break;
          }
      if (on_tracepoint_deleted)
        on_tracepoint_deleted(t);
      free_tracepoint_record(t);
      break;
    }
}

void apply_to_tracepoint_numbers (const char *text, int from_tty, int operation)
{
  if (text && *text)
    {
      const char *p = text;
      while (*p)
        {
          const char *before = p;
          // A sign counts as the start of a number only when a digit follows. So "-5" goes to the
          // number parser and gets its warning, while "-x" is reported as a bad word.
          bool numeric = *p == '$' || std::isdigit(static_cast<unsigned char>(*p))
                         || ((*p == '-' || *p == '+')
                             && std::isdigit(static_cast<unsigned char>(p[1])));
          if (!numeric)
            {
              // A word that is no number: say so and pass over it, so the list ends.
              const char *end = p;
              while (*end && !is_blank(*end))
                end++;
              report_warning("bad tracepoint number at or near '%.*s'",
                             static_cast<int>(end - p), p);
              p = skip_blanks(end);
              continue;
            }
          // A number that names no tracepoint has drawn its warning already, and the list
          // continues with the next word.
          if (tracepoint_record *t = parse_tracepoint_number(&p))
            apply_tracepoint_operation(t, from_tty, operation);
          // Forces progress if the parser consumed nothing, so the loop is bound to end.
          if (p == before)
            p++;
          p = skip_blanks(p);
        }
      return;
    }
  for (tracepoint_record *t = tracepoint_chain, *next; t; t = next)
    {
      // The successor is read first because a delete frees the record.
      next = t->chain_next;
      apply_tracepoint_operation(t, from_tty, operation);
    }
}

// ---- Commands -------------------------------------------------------------------------

struct location_owner {
  // The canonical array runs parallel to this list and has its count of entries; it may be null as
  // a whole.
  source_position_list list;
  char **canonical;
};

void free_location_owner (void *argument)
{
  auto *owner = static_cast<location_owner *>(argument);
  // Safe on a zeroed owner, which allows the cleanup to be pushed before the location is parsed.
  // The owner lives on the caller's stack, so the cleanup must have run before that function
  // returns.
  if (owner->canonical)
    for (int i = 0; i < owner->list.count; i++)
      std::free(owner->canonical[i]);
  std::free(owner->canonical);
  std::free(owner->list.items);
}

void cmd_trace (const char *args, int from_tty)
{
  if (!args || !*args)
    report_error("trace command requires an argument");
  if (from_tty && verbose_flag)
    raw_printf("TRACE %s\n", args);
  if (*args == '/')
    return;
  location_owner owner{};
  cleanup_mark mark = push_cleanup(free_location_owner, &owner);
  const char *cursor = args;
  owner.list = parse_location_spec(&cursor, 1, nullptr, 0, &owner.canonical);
  if (owner.list.count == 0)
    {
      run_cleanups_to(mark);
      return;
    }
  // Exactly the part of the argument that the parser used. It becomes the saved location when
  // there is no canonical text.
  std::string consumed(args, cursor);
  // All positions are resolved before the first record is made, so an error here leaves the chain
  // unchanged.
  for (int i = 0; i < owner.list.count; i++)
    resolve_location_pc(&owner.list.items[i]);
  for (int i = 0; i < owner.list.count; i++)
    {
      tracepoint_record *t = new_tracepoint_record(owner.list.items[i]);
      // Until the cleanup is dropped, an error removes the unfinished record from the chain and
      // frees it. Records finished in earlier rounds stay.
      cleanup_mark filling = push_cleanup(unlink_tracepoint, t);
      store_tracepoint_counter(tracepoint_counter + 1);
      t->number = tracepoint_counter;
      const char *canonical = owner.canonical ? owner.canonical[i] : nullptr;
      t->location_text = copy_string(canonical ? canonical : consumed.c_str());
      // The record is complete and now belongs to the chain; the hook runs afterwards, so an error
      // in it does not take the tracepoint away.
      drop_cleanups_to(filling);
      if (on_tracepoint_created)
        on_tracepoint_created(t);
    }
  if (owner.list.count > 1)
    {
      raw_printf("Multiple tracepoints were set.\n");
      raw_printf("Use 'delete trace' to delete unwanted tracepoints.\n");
    }
  run_cleanups_to(mark);
}

void cmd_info_scope (const char *args, int)
{
  if (!args || !*args)
    report_error("requires an argument (function, line or *addr) to define a scope");
  location_owner owner{};
  cleanup_mark mark = push_cleanup(free_location_owner, &owner);
  const char *cursor = args;
  owner.list = parse_location_spec(&cursor, 1, nullptr, 0, nullptr);
  if (owner.list.count == 0)
    {
      run_cleanups_to(mark);
      return;
    }
  // When the location names several positions, the scope of the first one is described.
  resolve_location_pc(&owner.list.items[0]);
  int count = 0;
  // The walk goes outward and includes the function's own block, then stops. Symbols of the file
  // and program scopes are therefore not listed.
  for (block *b = block_at_pc(owner.list.items[0].pc); b; b = b->outer_block)
    {
      for (int i = 0; i < b->symbol_count; i++)
        {
          const symbol *sym = b->symbols[i];
          if (count == 0)
            paged_printf("Scope for %s:\n", args);
          count++;
          if (!sym->name || !*sym->name)
            continue;
          paged_printf("Symbol %s is ", sym->name);
          // Offsets are 32-bit target values.
          auto offset = static_cast<long>(static_cast<int32_t>(sym->value.address));
          // For register classes the symbol's address field holds a register number. It is checked
          // against the table here because for other classes it is an address or an offset and
          // would index far outside.
          const char *reg = sym->value.address < REGISTER_COUNT
                              && register_names[sym->value.address]
                              ? register_names[sym->value.address] : "";
          const char *base = sym->base_register >= 0 && sym->base_register < REGISTER_COUNT
                               && register_names[sym->base_register]
                               ? register_names[sym->base_register] : "";
          switch (sym->address_class)
            {
            case LOC_CONSTANT_INT:
              paged_printf("a constant with value %d (0x%x)", static_cast<int>(sym->value.integer),
                           static_cast<unsigned>(sym->value.integer));
              break;
            case LOC_STATIC:
              paged_fputs("in static storage at address ", stdout);
              print_address_hex(sym->value.address, 1, stdout);
              break;
            case LOC_REG:
              paged_printf("a local variable in register $%s", reg);
              break;
            case LOC_ARG:
            case LOC_SHUFFLED_ARG:
              paged_printf("an argument at stack/frame offset %ld", offset);
              break;
            case LOC_ARG_BY_REFERENCE:
              paged_printf("a reference argument at offset %ld", offset);
              break;
            case LOC_REGPARM:
              paged_printf("an argument in register $%s", reg);
              break;
            case LOC_REGPARM_ADDR:
              paged_printf("the address of an argument, in register $%s", reg);
              break;
            case LOC_LOCAL:
              paged_printf("a local variable at frame offset %ld", offset);
              break;
            case LOC_TYPE:
              // This case and the optimized-out one print their own full stop and continue, which
              // skips the length printed after the switch.
              paged_fputs("a typedef.\n", stdout);
              continue;
            case LOC_CODE_LABEL:
              paged_fputs("a label at address ", stdout);
              print_address_hex(sym->value.address, 1, stdout);
              break;
            case LOC_FUNCTION:
              paged_fputs("a function at address ", stdout);
              // A function without a block is shown at address 0.
              print_address_hex(sym->value.function_block ? sym->value.function_block->start : 0,
                                1, stdout);
              break;
            case LOC_CONSTANT_BYTES:
              paged_fputs("constant bytes: ", stdout);
              if (sym->type)
                for (int j = 0; j < type_resolve(sym->type)->length; j++)
                  paged_printf(" %02x", sym->value.bytes[j] & 0xff);
              break;
            case LOC_BASEREG:
              paged_printf("a variable at offset %d from register $%s", static_cast<int>(offset),
                           base);
              break;
            case LOC_BASEREG_PARAM:
              paged_printf("an argument at offset %d from register $%s", static_cast<int>(offset),
                           base);
              break;
            case LOC_UNRESOLVED:
              // An unresolved static has no address in the symbol, so it is looked up by name
              // among the minimal symbols.
              if (msymbol *m = msymbol_by_name(sym->name, nullptr))
                {
                  paged_fputs("static storage at address ", stdout);
                  print_address_hex(m->address, 1, stdout);
                }
              else
                paged_fputs("Unresolved Static", stdout);
              break;
            case LOC_OPTIMIZED_AWAY:
              paged_fputs("optimized out.\n", stdout);
              continue;
            default:
              paged_printf("a bogus symbol, class %d.\n", static_cast<int>(sym->address_class));
              // An unknown class is taken back out of the count, so a scope holding nothing else
              // still ends with the "no locals or arguments" message.
              count--;
              continue;
            }
          if (sym->type)
            paged_printf(", length %d.\n", type_resolve(sym->type)->length);
        }
      if (b->function)
        break;
    }
  if (count <= 0)
    paged_printf("Scope for %s contains no locals or arguments.\n", args);
  run_cleanups_to(mark);
}

void cmd_info_tracepoints (const char *args, int)
{
  int wanted = -1;
  // The argument is evaluated as an expression, so "$tpnum" works as well as a plain number. -1
  // stands for all tracepoints.
  if (args && *args)
    wanted = static_cast<int>(value_to_integer(eval_string_to_value(args)));
  bool any = false;
  for (tracepoint_record *t = tracepoint_chain; t; t = t->chain_next)
    {
      if (wanted != -1 && t->number != wanted)
        continue;
      // The heading waits for the first match; without one, a message is printed instead of an
      // empty table.
      if (!any)
        {
          paged_fputs("Num Enb ", stdout);
          if (print_address)
            paged_fputs("Address    ", stdout);
          paged_fputs("PassC StepC What\n", stdout);
        }
      any = true;
      paged_printf("%-3d %-3s ", t->number, t->enabled_flag ? "y" : "n");
      if (print_address)
        paged_printf("%s ", language_hex_string_custom(static_cast<int64_t>(t->address), "08"));
      paged_printf("%-5d %-5d ", t->pass_count, t->step_count);
      if (t->source_file)
        {
          if (symbol *function = function_at_pc(t->address))
            {
              const char *demangled = symbol_demangled_name(function);
              paged_fputs("in ", stdout);
              paged_fputs(print_demangle && demangled ? demangled : function->name, stdout);
              // The two indents differ by 11 columns, the width of the address field: "0x", eight
              // digits and a blank.
              set_wrap_point(blank_string(print_address ? 38 : 27));
              paged_fputs(" at ", stdout);
            }
          paged_printf("%s:%d", t->source_file, t->line_number);
        }
      else
        print_address_with_symbol(t->address, stdout, 1, " ");
      paged_fputs("\n", stdout);
      if (t->action_lines)
        {
          paged_printf("  Actions for tracepoint %d: \n", t->number);
          for (tracepoint_action *a = t->action_lines; a; a = a->chain_next)
            paged_printf("\t%s\n", a->line_text);
        }
    }
  if (!any)
    {
      if (wanted == -1)
        paged_fputs("No tracepoints.\n", stdout);
      else
        paged_printf("No tracepoint number %d.\n", wanted);
    }
}

void cmd_enable_tracepoints (const char *args, int from_tty)
{
  suppress_command_repeat();
  apply_to_tracepoint_numbers(args, from_tty, op_enable);
}

void cmd_disable_tracepoints (const char *args, int from_tty)
{
  suppress_command_repeat();
  apply_to_tracepoint_numbers(args, from_tty, op_disable);
}

void cmd_delete_tracepoints (const char *args, int from_tty)
{
  suppress_command_repeat();
  // Only deleting everything asks for confirmation; tracepoints named by number go at once.
  if ((!args || !*args) && !ask_yes_no("Delete all tracepoints? "))
    return;
  apply_to_tracepoint_numbers(args, from_tty, op_delete);
}

void cmd_passcount (const char *args, int from_tty)
{
  if (!args || !*args)
    report_error("PASS command requires an argument (count + optional TP num)");
  char *end = nullptr;
  // The count is followed by nothing, a tracepoint number or "all": "3" sets the last tracepoint,
  // "3 2" sets number 2 and "3 all" sets every one.
  unsigned long count = std::strtoul(args, &end, 10);
  const char *p = end;
  bool all = false;
  tracepoint_record *selected = nullptr;
  if (*p)
    {
      p = skip_blanks(p);
      if (strncasecmp(p, "all", 3) == 0)
        {
          all = true;
          p += 3;
        }
      else
        selected = parse_tracepoint_number(&p);
    }
  else
    selected = parse_tracepoint_number(&p);
  // The parser has already warned about an unknown number, so leaving quietly is enough.
  if (!all && !selected)
    return;
  for (tracepoint_record *t = tracepoint_chain; t; t = t->chain_next)
    {
      if (!all && t != selected)
        continue;
      // Stored in the record only; the stub learns of it with the next tracepoint definition.
      t->pass_count = static_cast<int>(count);
      if (on_tracepoint_modified)
        on_tracepoint_modified(t);
      if (from_tty)
        raw_printf("Setting tracepoint %d's passcount to %d\n", t->number, t->pass_count);
    }
}

void close_file (void *argument)
{
  std::fclose(static_cast<FILE *>(argument));
}

void cmd_save_tracepoints (const char *args, int from_tty)
{
  if (!args || !*args)
    report_error("Argument required (file name in which to save tracepoints");
  if (!tracepoint_chain)
    {
      report_warning("save-tracepoints: no tracepoints to save.\n");
      return;
    }
  FILE *file = std::fopen(args, "w");
  if (!file)
    report_error("Unable to open file '%s' for saving tracepoints", args);
  // An error on a bad action line below unwinds through this cleanup, which closes the file.
  cleanup_mark mark = push_cleanup(close_file, file);
  for (tracepoint_record *t = tracepoint_chain; t; t = t->chain_next)
    {
      // Without a location text the raw address is written in the "*" form, which the "trace"
      // command reads back as an exact address.
      if (t->location_text)
        std::fprintf(file, "trace %s\n", t->location_text);
      else
        std::fprintf(file, "trace *0x%llx\n", static_cast<unsigned long long>(t->address));
      // No number is written: when the script is read back, the preceding "trace" line has just
      // made this the last tracepoint, which is the default for "passcount" and "actions".
      if (t->pass_count)
        std::fprintf(file, "  passcount %d\n", t->pass_count);
      if (!t->action_lines)
        continue;
      std::fprintf(file, "  actions\n");
      const char *indent = "    ";
      for (tracepoint_action *a = t->action_lines; a; a = a->chain_next)
        {
          const char *line = skip_space(a->line_text);
          // The line is written before its kind is known. "while-stepping" therefore keeps the
          // outer indent, the lines after it get two more columns, and so does the "end" that
          // closes them.
          std::fprintf(file, "%s%s\n", indent, line);
          if (*line == '#')
            continue;
          const char *cursor = line;
          command_record *c = action_command(&cursor);
          if (!c)
            report_error("Bad action list item: %s", line);
          if (c->handler == cmd_while_stepping_outside_list)
            indent = "      ";
          else if (c->handler == cmd_end_outside_list)
            indent = "    ";
        }
    }
  // The cleanup is dropped, not run, because the file is closed explicitly below: a failed write
  // of buffered text may show up only in the result of fclose, and closing twice would be invalid.
  drop_cleanups_to(mark);
  if (std::fclose(file) != 0)
    report_error("Unable to open file '%s' for saving tracepoints", args);
  if (from_tty)
    raw_printf("Tracepoints saved to file '%s'.\n", args);
}

}  // namespace

void cmd_end_outside_list (const char *, int)
{
  report_error("This command cannot be used at the top level.");
}

void cmd_while_stepping_outside_list (const char *, int)
{
  report_error("This command can only be used in a tracepoint actions list.");
}

void cmd_collect_outside_list (const char *, int)
{
  report_error("This command can only be used in a tracepoint actions list.");
}

// ---- Action lines ---------------------------------------------------------------------

void free_tracepoint_actions (tracepoint_record *t)
{
  for (tracepoint_action *a = t->action_lines, *next; a; a = next)
    {
      // The link is read before the line that holds it is freed.
      next = a->chain_next;
      std::free(a->line_text);
      std::free(a);
    }
  // The record can take new actions afterwards; cmd_actions relies on this when it replaces a
  // list.
  t->action_lines = nullptr;
}

namespace {

// Where the expression starting at "p" ends: at the first comma or closing parenthesis
// outside parentheses, brackets and quotes (or at the end of the text).
const char *end_of_item (const char *p, bool stop_at_comma)
{
  // For "f(x,y),z" the comma inside the parentheses is at depth 1 and passed over, so the result
  // points at the one before "z".
  int depth = 0;
  char quote = 0;
  for (; *p; p++)
    {
      if (quote)
        {
          // Inside quotes a backslash hides the next character, so an escaped quote does not end
          // the text.
          if (*p == '\\' && p[1])
            p++;
          else if (*p == quote)
            quote = 0;
          continue;
        }
      if (*p == '\'' || *p == '"')
        quote = *p;
      else if (*p == '(' || *p == '[')
        depth++;
      else if ((*p == ')' || *p == ']') && depth > 0)
        depth--;
      else if (depth == 0 && (*p == ')' || (stop_at_comma && *p == ',')))
        break;
    }
  return p;
}

// Parses the text from *cursor up to a top-level comma in the block of the address.
parsed_expression *parse_item (const char **cursor, uint64_t address)
{
  // The block at the tracepoint's address supplies the names, so locals mean what they mean at the
  // tracepoint and not in the frame selected now.
  return parse_expression_at(cursor, block_at_pc(address), 1);
}

void free_expression_cleanup (void *argument)
{
  free_parsed_expression(static_cast<parsed_expression *>(argument));
}

int64_t evaluate_text_as_integer (const char *start, const char *end)
{
  // The evaluator needs a terminated string, so the part from start up to but excluding end is
  // copied.
  std::string text(start, end);
  return value_to_integer(eval_string_to_value(text.c_str()));
}

}  // namespace

const char *parse_and_eval_memrange (const char *text, uint64_t address, int *base,
                                     int64_t *start, int64_t *length)
{
  // Two forms are read: "$(address, length)" gives base -1, and "$($reg, offset, length)" gives
  // the register number. "$($r14, 8, 4)" yields base 14, start 8 and length 4. The result points
  // at the closing parenthesis, which the caller must step over.
  if (text[0] != '$' || text[1] != '(')
    report_error("Internal: bad argument to parse_and_eval_memrange: %s", text);
  const char *p = skip_space(text + 2);
  *base = -1;
  if (*p == '$')
    {
      const char *cursor = p;
      parsed_expression *e = parse_item(&cursor, address);
      // A first operand that begins with "$" has to be a register, so a convenience variable
      // cannot stand as the start address by itself.
      int opcode = element_opcode(e->elements[0]);
      int regno = opcode == OP_REGISTER ? static_cast<int>(element_integer(e->elements[1])) : -1;
      // The register number is copied out first and the expression freed before the errors below
      // can be raised, so no cleanup is needed.
      free_parsed_expression(e);
      if (opcode != OP_REGISTER)
        report_error("Bad register operand for memrange: %s", p);
      cursor = skip_space(cursor);
      if (*cursor != ',')
        report_error("missing comma for memrange: %s", cursor);
      *base = regno;
      p = skip_space(cursor + 1);
    }
  // Only a comma outside nested parentheses counts: in "$(f(1,2), 8)" the start text is "f(1,2)".
  const char *start_end = end_of_item(p, true);
  if (*start_end != ',')
    report_error("missing comma for memrange: %s", start_end);
  {
    std::string start_text(p, start_end);
    *start = static_cast<int64_t>(eval_string_to_address(start_text.c_str()));
  }
  p = skip_space(start_end + 1);
  // The length runs to the closing parenthesis, commas included, or to the end of the text when
  // there is none.
  const char *length_end = end_of_item(p, false);
  *length = evaluate_text_as_integer(p, length_end);
  if (verbose_flag)
    raw_printf("Collecting memrange: (0x%x,0x%x,0x%x)\n", static_cast<unsigned>(*base),
               static_cast<unsigned>(*start), static_cast<unsigned>(*length));
  return length_end;
}

int check_action_line (char **line, tracepoint_record *t)
{
  // Classifies one action line for the reader. It can free *line and put a rewritten copy in its
  // place, so callers must use *line again afterwards, and a "while-stepping" line sets the step
  // count of the tracepoint.
  const char *p = skip_space(*line);
  if (!*p)
    return action_line_bad;
  // Remarks are kept as ordinary lines, so they appear in listings and saved scripts; encoding and
  // dumping pass over them.
  if (*p == '#')
    return action_line_ordinary;
  const char *cursor = p;
  command_record *c = action_command(&cursor);
  if (!c || c == ambiguous_command)
    {
      report_warning("'%s' is not an action that I know, or is ambiguous.", p);
      return action_line_bad;
    }
  if (c->handler == cmd_collect_outside_list)
    {
      // Items are checked one after another, separated by commas. An item that cannot be collected
      // rejects the whole line.
      p = cursor;
      for (;;)
        {
          p = skip_space(p);
          // Three letters decide, in either case, so "$reg" and "$regs" are the same. The item
          // needs no further check and the rest of its word is passed over up to the next comma.
          if (*p == '$' && (strncasecmp(p + 1, "reg", 3) == 0 || strncasecmp(p + 1, "arg", 3) == 0
                            || strncasecmp(p + 1, "loc", 3) == 0))
            {
              p = std::strchr(p, ',');
              if (!p)
                return action_line_ordinary;
              p++;
              continue;
            }
          if (p[0] == '$' && p[1] == '(')
            {
              int base;
              int64_t start, length;
              // The range is evaluated now and stored as plain numbers, so later changes to
              // variables do not move it. "$(&buf, sizeof buf)" for 16 bytes at 0x1000 becomes
              // "$(0x1000, 16)".
              const char *end = skip_space(parse_and_eval_memrange(p, t->address, &base, &start,
                                                                   &length));
              // The new item brings its own closing parenthesis, so the old one is left out of the
              // copied rest.
              if (*end == ')')
                end++;
              char item[160];
              if (base == -1)
                std::snprintf(item, sizeof item, "$(0x%x, %d)", static_cast<unsigned>(start),
                              static_cast<int>(length));
              else
                std::snprintf(item, sizeof item, "$($%s, 0x%x, %d)",
                              base < REGISTER_COUNT && register_names[base]
                                ? register_names[base] : "",
                              static_cast<unsigned>(start), static_cast<int>(length));
              std::string rewritten(*line, static_cast<size_t>(p - *line));
              // The position just behind the new item, kept as an index because the line is about
              // to move to another buffer.
              size_t resume = rewritten.size() + std::strlen(item);
              rewritten += item;
              rewritten += end;
              // Freed only after the prefix and the rest, which both point into the old line, have
              // been copied.
              std::free(*line);
              *line = copy_string(rewritten.c_str());
              // Scanning goes on in the new line; pointers into the old one, the cursor included,
              // are no longer valid.
              p = *line + resume;
            }
          else if (*p == '$')
            return action_line_ordinary;
          else
            {
              parsed_expression *e = parse_item(&p, t->address);
              // The warnings below name the symbol, so the expression is released by hand on each
              // way out, and by the cleanup if an error is raised.
              cleanup_mark mark = push_cleanup(free_expression_cleanup, e);
              int opcode = element_opcode(e->elements[0]);
              if (opcode == OP_VARIABLE)
                {
                  // For a variable the third element holds the symbol.
                  auto *sym = static_cast<const symbol *>(element_pointer(e->elements[2]));
                  // A constant has no storage on the target, so there is nothing a stub could
                  // collect. The same holds for a variable that was optimized away, refused below.
                  if (sym->address_class == LOC_CONSTANT_INT)
                    {
                      report_warning("%s is constant (value %d): will not be collected.",
                                     sym->name, static_cast<int>(sym->value.integer));
                      run_cleanups_to(mark);
                      return action_line_bad;
                    }
                  if (sym->address_class == LOC_OPTIMIZED_AWAY)
                    {
                      report_warning("%s is optimized away and cannot be collected.", sym->name);
                      run_cleanups_to(mark);
                      return action_line_bad;
                    }
                }
              else if (opcode != OP_MEMORY_AS && opcode != OP_REGISTER)
                {
                  report_warning("collect requires a variable or register name.\n");
                  run_cleanups_to(mark);
                  return action_line_bad;
                }
              run_cleanups_to(mark);
            }
          p = skip_space(p);
          if (*p != ',')
            return action_line_ordinary;
          p++;
        }
    }
  if (c->handler == cmd_while_stepping_outside_list)
    {
      p = skip_space(cursor);
      if (!*p)
        {
          // Without an argument the step count is -1.
          t->step_count = -1;
          return action_line_while_stepping;
        }
      char *end = nullptr;
      errno = 0;
      // Base 0 also accepts hexadecimal and octal counts. Text that is no number reads as 0 and is
      // refused like a literal zero.
      long count = std::strtol(p, &end, 0);
      if (count == 0)
        {
          t->step_count = 0;
          report_warning("'%s' evaluates to zero -- command ignored.", p);
          return action_line_bad;
        }
      t->step_count = static_cast<int>(count);
      return action_line_while_stepping;
    }
  if (c->handler == cmd_end_outside_list)
    return action_line_end;
  report_warning("'%s' is not a supported tracepoint action.", p);
  return action_line_bad;
}

namespace {

void free_actions_cleanup (void *argument)
{
  free_tracepoint_actions(static_cast<tracepoint_record *>(argument));
}

char *read_action_line (const char *prompt)
{
  // Pending output is flushed first, so the prompt appears after everything printed so far.
  set_wrap_point("");
  flush_stream(stdout);
  flush_stream(stderr);
  char *line;
  // Waiting for the line, an interrupt ends the reading at once.
  quit_immediately++;
  // The line comes from the interface hook when there is no command stream, from the line editor
  // when the stream is a terminal, and otherwise by a plain read without a prompt, as for a
  // script.
  if (on_read_input_line && !command_input)
    line = on_read_input_line(prompt);
  else if (command_input == stdin && isatty(fileno(stdin)))
    {
      line = zq_read_line(prompt);
      // Recorded as the top-level loop records a typed line: a command's secret word
      // (a password) masked.
      if (line && *line)
        input_history_add(mask_secret_words(line).c_str());
    }
  else
    line = read_plain_line(nullptr);
  // Balances the increment made before reading. It is a counter, so an outer holder is not
  // disturbed.
  quit_immediately--;
  return line;
}

}  // namespace

void read_tracepoint_actions (tracepoint_record *t)
{
  // If an error interrupts the reading, all lines taken so far are freed and the tracepoint ends
  // up without actions, not with half a list.
  cleanup_mark mark = push_cleanup(free_actions_cleanup, t);
  const char *prompt = "> ";
  bool stepping = false;
  // Lines are linked from the head on, so the record's list must be empty when this is called.
  tracepoint_action **tail = &t->action_lines;
  for (;;)
    {
      char *line = read_action_line(prompt);
      // The end of the input ends the list as "end" would.
      if (!line)
        break;
      // An error in the check frees the line it was reading.
      cleanup_mark line_mark = push_cleanup(free_through_pointer, &line);
      int kind = check_action_line(&line, t);
      // From here the line is either freed as bad or handed to the record, so the cleanup must not
      // free it as well.
      drop_cleanups_to(line_mark);
      if (kind == action_line_bad)
        {
          std::free(line);
          // A bad line is dropped after its warning and the user is asked again; it does not end
          // the list.
          continue;
        }
      auto *a = static_cast<tracepoint_action *>(std::calloc(1, sizeof(tracepoint_action)));
      // The record owns the line from now on, and free_tracepoint_actions releases it.
      a->line_text = line;
      *tail = a;
      tail = &a->chain_next;
      if (kind == action_line_while_stepping)
        {
          if (stepping)
            report_warning("Already processing 'while-stepping'");
          else
            {
              stepping = true;
              prompt = "  > ";
            }
        }
      else if (kind == action_line_end)
        {
          // An "end" inside the stepping part closes only that part; a second one ends the list.
          // Both are stored, since the encoder follows the same nesting.
          if (!stepping)
            break;
          stepping = false;
          prompt = "> ";
        }
    }
  drop_cleanups_to(mark);
}

namespace {

void cmd_actions (const char *args, int from_tty)
{
  const char *cursor = args;
  // No argument selects the last tracepoint set.
  tracepoint_record *t = parse_tracepoint_number(&cursor);
  if (!t)
    return;
  char prompt[80];
  std::snprintf(prompt, sizeof prompt, "Enter actions for tracepoint %d, one per line.",
                t->number);
  const char *end_text = "End with a line saying just \"end\".";
  if (from_tty)
    {
      if (on_body_input_begin)
        on_body_input_begin("%s  %s\n", prompt, end_text);
      else if (input_is_interactive())
        raw_printf("%s\n%s\n", prompt, end_text);
    }
  // The new list replaces the old one, which is given up before the first line is read.
  free_tracepoint_actions(t);
  read_tracepoint_actions(t);
  if (on_body_input_end)
    on_body_input_end();
}

}  // namespace

// ---- Collection lists -------------------------------------------------------------------

void clear_collection_list (collection_list *list)
{
  // The range array is kept and only its count is reset, so it is allocated once and reused by
  // later encodings.
  std::memset(list->register_mask, 0, sizeof list->register_mask);
  list->range_count = 0;
  if (!list->ranges)
    {
      list->capacity = 128;
      list->ranges = static_cast<memrange *>(std::calloc(list->capacity, sizeof(memrange)));
    }
}

void collect_register (collection_list *list, int n)
{
  if (verbose_flag)
    raw_printf("collect register %d\n", n);
  // The mask has eight bytes of eight bits, so 63 is the highest register it can name.
  if (n < 0 || n >= 64)
    report_error("Internal: register number %d too large for tracepoint", n);
  // Register 14 sets bit 6 of byte 1, that is 0x40.
  list->register_mask[n / 8] |= static_cast<unsigned char>(1u << (n % 8));
}

void collect_memrange (collection_list *list, int base, int64_t start, int64_t length)
{
  if (verbose_flag)
    raw_printf("(%d,0x%x,%d)\n", base, static_cast<unsigned>(start), static_cast<int>(length));
  // The capacity doubles when the array is full. The list takes the new pointer only after realloc
  // succeeded, so a failure leaves the old ranges intact.
  if (list->range_count >= list->capacity)
    {
      int capacity = list->capacity ? list->capacity * 2 : 128;
      auto *grown = static_cast<memrange *>(std::realloc(list->ranges, capacity * sizeof(memrange)));
      if (!grown)
        report_error("virtual memory exhausted");
      list->ranges = grown;
      list->capacity = capacity;
    }
  // The end is exclusive: start 0x100 with length 16 is kept as 0x100 to 0x110.
  list->ranges[list->range_count++] = memrange{base, start, start + length};
  // A relative range means little without its base, so the register is collected too; cmd_tdump
  // adds its value to find the address again.
  if (base != -1)
    collect_register(list, base);
}

// Target addresses are 32 bits: the signed compare sees those from 0x80000000 on as
// below the others.
int compare_memranges (const memrange &a, const memrange &b)
{
  // Ranges are grouped by base, with absolute ones (-1) first. Merging depends on this, because it
  // compares neighbours only.
  if (a.base_register != b.base_register)
    return a.base_register < b.base_register ? -1 : 1;
  if (a.base_register == 0)
    {
      // Base 0 is compared unsigned, unlike the other bases, where a negative offset such as -8
      // must sort before 4.
      auto sa = static_cast<uint32_t>(a.range_start), sb = static_cast<uint32_t>(b.range_start);
      return sa < sb ? -1 : sa > sb ? 1 : 0;
    }
  auto sa = static_cast<int32_t>(a.range_start), sb = static_cast<int32_t>(b.range_start);
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

// Ranges of one base whose gap is at most 4 bytes become one (overlaps too).
void sort_and_merge_memranges (collection_list *list)
{
  // Without this test the final kept + 1 would turn an empty list into one range.
  if (list->range_count == 0)
    return;
  // Once sorted, a range can join only the one kept last, so a single pass is enough.
  std::stable_sort(list->ranges, list->ranges + list->range_count,
                   [] (const memrange &a, const memrange &b) { return compare_memranges(a, b) < 0; });
  // Index of the last finished range. It never passes the reading index, so the array can be
  // compacted in place.
  int kept = 0;
  for (int i = 1; i < list->range_count; i++)
    {
      memrange &current = list->ranges[kept];
      const memrange &next = list->ranges[i];
      // Taking the difference in 32 bits and reading it as signed makes an overlap negative. From
      // 0x104 to 0x108 the gap is 4 and the ranges join; to 0x109 it is 5 and they stay apart.
      auto gap = static_cast<int32_t>(static_cast<uint32_t>(next.range_start)
                                      - static_cast<uint32_t>(current.range_end));
      if (next.base_register == current.base_register && gap <= 4)
        current.range_end = std::max(current.range_end, next.range_end);
      else
        list->ranges[++kept] = next;
    }
  list->range_count = kept + 1;
}

namespace {

[[noreturn]] void too_complex (int number)
{
  report_error("Actions for tracepoint %d too complex; please simplify.", number);
}

}  // namespace

const char *encode_collection_list (const collection_list *list, char *buffer, int number)
{
  // The text is "R" with the register mask, then one "M" item per range as base, start and length
  // in hexadecimal. Registers 0 and 14 give "R4001"; 16 bytes at absolute 0x1000 give
  // "MFFFFFFFF,1000,10".
  std::string text;
  int top = 7;
  // Leading zero bytes are left out, and the mask is written from the highest used byte down. With
  // no register set top reaches -1 and the "R" part is omitted.
  while (top >= 0 && list->register_mask[top] == 0)
    top--;
  if (verbose_flag)
    raw_printf("\nCollecting registers (mask): 0x");
  if (top >= 0)
    {
      text += 'R';
      for (int i = top; i >= 0; i--)
        {
          char digits[3];
          std::snprintf(digits, sizeof digits, "%02X", list->register_mask[i]);
          text += digits;
          if (verbose_flag)
            raw_printf("%02X", list->register_mask[i]);
        }
    }
  if (verbose_flag)
    {
      raw_printf("\n");
      if (list->range_count > 0)
        raw_printf("Collecting memranges: \n");
    }
  for (int i = 0; i < list->range_count; i++)
    {
      const memrange &r = list->ranges[i];
      if (verbose_flag)
        raw_printf("(%d, 0x%x, %d)\n", r.base_register, static_cast<unsigned>(r.range_start),
                   static_cast<int>(r.range_end - r.range_start));
      // Each of the three numbers has at most eight digits, since the start is cut to 32 bits, so
      // an item needs 27 characters and its NUL.
      char item[64];
      std::snprintf(item, sizeof item, "M%X,%llX,%X", static_cast<unsigned>(r.base_register),
                    static_cast<unsigned long long>(static_cast<uint32_t>(r.range_start)),
                    static_cast<unsigned>(r.range_end - r.range_start));
      text += item;
      // Checked after each item, so an oversized list is refused early and the copy below always
      // fits with its NUL.
      if (text.size() > encoding_buffer_size - 1)
        too_complex(number);
    }
  // Null tells the caller to leave this part out of the definition altogether.
  if (text.empty())
    return nullptr;
  if (text.size() > encoding_buffer_size - 1)
    too_complex(number);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

namespace {

void collect_symbol_value (collection_list *list, const symbol *sym)
{
  int length = sym->type ? type_resolve(sym->type)->length : 0;
  // The field is a 32-bit target value, so 0xFFFFFFF8 becomes the offset -8.
  auto offset = static_cast<int64_t>(static_cast<int32_t>(sym->value.address));
  switch (sym->address_class)
    {
    case LOC_CONSTANT_INT:
      raw_printf("%s is constant, value is %d: will not be collected.\n", sym->name,
                 static_cast<int>(sym->value.integer));
      break;
    case LOC_STATIC:
      if (verbose_flag)
        raw_printf("LOC_STATIC %s: collect %d bytes at 0x%08x\n", sym->name, length,
                   static_cast<unsigned>(sym->value.address));
      // A static address is sign-extended as well; the encoder cuts it back to 32 bits, so high
      // addresses come out unchanged.
      collect_memrange(list, -1, offset, length);
      break;
    case LOC_REG:
    case LOC_REGPARM:
      if (verbose_flag)
        raw_printf("LOC_REG[parm] %s: ", sym->name);
      // Here the symbol's address field is the number of the register that holds the variable.
      collect_register(list, static_cast<int>(sym->value.address));
      break;
    case LOC_ARG:
    case LOC_ARG_BY_REFERENCE:
      raw_printf("Sorry, don't know how to do LOC_ARGs yet.\n");
      raw_printf("       (will not collect %s)\n", sym->name);
      break;
    case LOC_REGPARM_ADDR:
      if (verbose_flag)
        raw_printf("LOC_REGPARM_ADDR %s: Collect %d bytes at offset %d from reg %d\n",
                   sym->name, length, 0, static_cast<int>(sym->value.address));
      // The register holds the argument's address, so the bytes are found at offset 0 from it.
      collect_memrange(list, static_cast<int>(sym->value.address), 0, length);
      break;
    case LOC_LOCAL:
    case LOC_SHUFFLED_ARG:
      if (verbose_flag)
        raw_printf("LOC_LOCAL %s: Collect %d bytes at offset %d from frame ptr reg %d\n",
                   sym->name, length, static_cast<int>(offset), frame_pointer_register);
      // Locals are stored as offsets from the frame pointer, which collect_memrange then collects
      // along with the range.
      collect_memrange(list, frame_pointer_register, offset, length);
      break;
    case LOC_BASEREG:
    case LOC_BASEREG_PARAM:
      if (verbose_flag)
        raw_printf("LOC_BASEREG %s: collect %d bytes at offset %d from basereg %d\n",
                   sym->name, length, static_cast<int>(offset), sym->base_register);
      collect_memrange(list, sym->base_register, offset, length);
      break;
    case LOC_UNRESOLVED:
      raw_printf("Don't know LOC_UNRESOLVED %s\n", sym->name);
      break;
    case LOC_OPTIMIZED_AWAY:
      raw_printf("%s has been optimized out of existance.\n", sym->name);
      break;
    default:
      raw_printf("%s: don't know symbol class %d\n", sym->name,
                 static_cast<int>(sym->address_class));
      break;
    }
}

bool is_local_class (int c)
{
  // This set and the argument set below share no class, so "$locals" and "$args" on one line never
  // take the same symbol twice.
  return c == LOC_STATIC || c == LOC_REG || c == LOC_LOCAL || c == LOC_BASEREG;
}

bool is_argument_class (int c)
{
  return c == LOC_ARG || c == LOC_ARG_BY_REFERENCE || c == LOC_REGPARM || c == LOC_REGPARM_ADDR
         || c == LOC_SHUFFLED_ARG || c == LOC_BASEREG_PARAM;
}

void collect_scope_symbols (collection_list *list, uint64_t pc, char kind)
{
  int count = 0;
  // Goes outward from the innermost block at the address and stops after the function's own block,
  // so file-level statics are left out.
  for (block *b = block_at_pc(pc); b; b = b->outer_block)
    {
      for (int i = 0; i < b->symbol_count; i++)
        {
          const symbol *sym = b->symbols[i];
          bool wanted = kind == 'L' ? is_local_class(sym->address_class)
                                    : is_argument_class(sym->address_class);
          if (!wanted)
            continue;
          collect_symbol_value(list, sym);
          // Counts the symbols of the wanted kind, including those for which collect_symbol_value
          // only prints a message.
          count++;
        }
      if (b->function)
        break;
    }
  if (count == 0)
    report_warning("No %s found in scope.", kind == 'L' ? "locals" : "args");
}

}  // namespace

void encode_tracepoint_actions (tracepoint_record *t, const char **tracepoint_text,
                                const char **stepping_text)
{
  // Parses the stored lines anew and fills one list for the tracepoint and one for stepping. Each
  // result points to a static buffer, or is null when that part collects nothing.
  clear_collection_list(&tracepoint_list);
  clear_collection_list(&stepping_list);
  *tracepoint_text = nullptr;
  *stepping_text = nullptr;
  // Lines add to this list. "while-stepping" switches it to the stepping list and the matching
  // "end" switches it back.
  collection_list *list = &tracepoint_list;
  for (tracepoint_action *a = t->action_lines; a; a = a->chain_next)
    {
      const char *p = skip_space(a->line_text);
      if (*p == '#')
        continue;
      const char *cursor = p;
      command_record *c = action_command(&cursor);
      // Lines were checked on entry, but command words are looked up again here and may no longer
      // resolve.
      if (!c || c == ambiguous_command)
        report_error("Bad action list item: %s", p);
      if (c->handler == cmd_collect_outside_list)
        {
          p = cursor;
          for (;;)
            {
              p = skip_space(p);
              if (*p == '$' && strncasecmp(p + 1, "reg", 3) == 0)
                for (int n = 0; n < collected_register_count; n++)
                  collect_register(list, n);
              else if (*p == '$' && strncasecmp(p + 1, "arg", 3) == 0)
                collect_scope_symbols(list, t->address, 'A');
              else if (*p == '$' && strncasecmp(p + 1, "loc", 3) == 0)
                collect_scope_symbols(list, t->address, 'L');
              else if (p[0] == '$' && p[1] == '(')
                {
                  int base;
                  int64_t start, length;
                  // The numbers were fixed when the line was entered. The pointer now stands at
                  // the closing parenthesis, and the search for the next comma starts there.
                  p = parse_and_eval_memrange(p, t->address, &base, &start, &length);
                  collect_memrange(list, base, start, length);
                }
              else
                {
                  parsed_expression *e = parse_item(&p, t->address);
                  // Evaluating the expression below may raise an error; the cleanup then frees it.
                  cleanup_mark mark = push_cleanup(free_expression_cleanup, e);
                  int opcode = element_opcode(e->elements[0]);
                  if (opcode == OP_REGISTER)
                    {
                      if (verbose_flag)
                        raw_printf("OP_REGISTER: ");
                      collect_register(list, static_cast<int>(element_integer(e->elements[1])));
                    }
                  else if (opcode == OP_MEMORY_AS)
                    {
                      // A memory expression gives its address only when evaluated, so this reads
                      // the target's present state. The value itself is not used, just its place
                      // and the length of its type.
                      value_object *v = expression_evaluate(e);
                      collect_memrange(list, -1,
                                       static_cast<int64_t>(v->location.address) + v->offset,
                                       type_resolve(v->type)->length);
                    }
                  else if (opcode == OP_VARIABLE)
                    collect_symbol_value(list, static_cast<const symbol *>(
                                                 element_pointer(e->elements[2])));
                  run_cleanups_to(mark);
                  // The expression parser already stopped at the item's end, so here the comma is
                  // expected right away instead of being searched for.
                  p = skip_space(p);
                  if (*p != ',')
                    break;
                  p++;
                  continue;
                }
              // "$reg", "$arg", "$loc" and ranges end at the next comma.
              p = std::strchr(p, ',');
              if (!p)
                break;
              p++;
            }
        }
      else if (c->handler == cmd_while_stepping_outside_list)
        list = &stepping_list;
      else if (c->handler == cmd_end_outside_list)
        {
          // An "end" outside the stepping part finishes the action list, so nothing behind it is
          // encoded.
          if (list == &stepping_list)
            list = &tracepoint_list;
          else
            break;
        }
    }
  // Sorting and merging come before encoding because each remaining range costs one item in a
  // packet of limited length.
  sort_and_merge_memranges(&tracepoint_list);
  sort_and_merge_memranges(&stepping_list);
  *tracepoint_text = encode_collection_list(&tracepoint_list, tracepoint_buffer, t->number);
  *stepping_text = encode_collection_list(&stepping_list, stepping_buffer, t->number);
}

void format_tracepoint_definition (tracepoint_record *t, char *buffer)
{
  // The buffer must hold encoding_buffer_size bytes. Number 1 at 0x1000, enabled and without
  // counts, starts "QTDP:1:1000:E:0:0"; the collection text follows directly, and the stepping
  // text follows after an "S".
  std::snprintf(buffer, encoding_buffer_size, "QTDP:%x:%llx:%c:%x:%x",
                static_cast<unsigned>(t->number), static_cast<unsigned long long>(t->address),
                t->enabled_flag ? 'E' : 'D', static_cast<unsigned>(t->step_count),
                static_cast<unsigned>(t->pass_count));
  if (t->action_lines)
    {
      const char *text, *stepping;
      encode_tracepoint_actions(t, &text, &stepping);
      size_t used = std::strlen(buffer);
      if (text)
        {
          // The lengths are compared before strcat, leaving one byte for the NUL.
          if (used + std::strlen(text) > encoding_buffer_size - 1)
            too_complex(t->number);
          std::strcat(buffer, text);
          used = std::strlen(buffer);
        }
      if (stepping)
        {
          // The extra 1 is the "S" in front of the stepping part.
          if (used + 1 + std::strlen(stepping) > encoding_buffer_size - 1)
            too_complex(t->number);
          std::strcat(buffer, "S");
          std::strcat(buffer, stepping);
        }
    }
  // The packet layer sends no more than this of a packet's text.
  if (std::strlen(buffer) > packet_text_limit)
    too_complex(t->number);
}

// ---- Packets and replies ------------------------------------------------------------------

namespace {

constexpr const char *remote_only = "Trace can only be run on remote targets.";

// Each request built by the frame commands, and every reply read back.
char trace_packet_buffer[REMOTE_BUFFER_SIZE];
// The request whose reply is awaited, for the message when none comes.
std::string pending_request;

void require_remote_target ()
{
  if (!target_is_remote())
    report_error("%s", remote_only);
}

// Sends "request" and reads its reply (read_trace_reply) into the packet buffer.  A
// request the stub never acknowledged has no reply to read: that is an error.
const char *exchange_trace_packet (const char *request)
{
  // Kept as a copy, because the reply overwrites trace_packet_buffer and the message for a missing
  // reply still has to name the request.
  pending_request = request;
  if (!remote_send_packet(request))
    report_error("Remote target did not answer \"%s\"", pending_request.c_str());
  // The pointer leads into the shared packet buffer and is valid until the next exchange.
  return read_trace_reply(trace_packet_buffer);
}

// Forgets the frames, registers and remote memory read so far: the stub presents
// another trace frame (or the live program) from now on.
void drop_target_caches ()
{
  flush_frame_cache();
  invalidate_register_cache();
  // There may be no data cache yet, hence the test.
  if (data_cache_record *cache = remote_target_data_cache())
    data_cache_invalidate(cache);
}

// Raises "Bogus reply from target: REPLY" unless the reply is exactly "OK".
void expect_ok_reply (const char *reply)
{
  if (std::strcmp(reply, "OK") != 0)
    report_error("Bogus reply from target: %s", reply);
}

}  // namespace

void raise_trace_reply_error (const char *reply)
{
  // The first digit after "E" gives the kind. "E10" is a fault in the packet as a whole, "E1A" one
  // in field 10, and "E2" is followed by an error code that is shown as it stands. Other digits
  // get the general message.
  if (reply[1] == '1')
    {
      if (reply[2] == '0')
        report_error("tracepoint: error in outgoing packet.");
      // The field's number in hexadecimal; strtol stops at the first other character.
      auto field = static_cast<int>(std::strtol(reply + 2, nullptr, 16));
      report_error("tracepoint: error in outgoing packet at field #%d.", field);
    }
  if (reply[1] == '2')
    report_error("trace API error 0x%s.", reply + 2);
  report_error("Target returns error code '%s'.", reply + 1);
}

const char *read_trace_reply (char *buffer)
{
  for (;;)
    {
      // Three failed tries leave "timeout" or a partial frame in the buffer: no reply.
      if (!remote_receive_packet(buffer, 0))
        report_error("Remote target did not answer \"%s\"", pending_request.c_str());
      // An empty reply is how a stub says that it does not know the request.
      if (!buffer[0])
        report_error("Target does not support this command.");
      // This call does not return, so an error reply never reaches the callers.
      if (buffer[0] == 'E')
        raise_trace_reply_error(buffer);
      // Only the exact text "OK" is a reply; anything else that begins with "O" is output to
      // print, after which the next packet is read.
      if (buffer[0] == 'O' && std::strcmp(buffer, "OK") != 0)
        {
          // The stub's console output; the reply proper follows.
          remote_print_console_output(buffer + 1);
          continue;
        }
      return buffer;
    }
}

// ---- Starting, stopping and status ------------------------------------------------------

namespace {

void cmd_tstart (const char *, int)
{
  suppress_command_repeat();
  if (!target_is_remote())
    {
      // Printed instead of raised, so a script that contains "tstart" goes on without a remote
      // target; the other trace commands raise an error.
      raw_printf("%s\n", remote_only);
      return;
    }
  if (std::strcmp(exchange_trace_packet("QTinit"), "OK") != 0)
    report_error("Target does not support this command.");
  // Every definition goes again, disabled ones too (with "D"); an error leaves the stub
  // with those sent so far and nothing collecting.
  for (tracepoint_record *t = tracepoint_chain; t; t = t->chain_next)
    {
      // A buffer of its own, since each exchange overwrites the shared packet buffer.
      char definition[encoding_buffer_size];
      format_tracepoint_definition(t, definition);
      if (std::strcmp(exchange_trace_packet(definition), "OK") != 0)
        report_error("Target does not support tracepoints.");
    }
  expect_ok_reply(exchange_trace_packet("QTStart"));
  // The stub dropped its frames: what was cached of a selected one is stale.
  if (trace_frame_number != -1)
    drop_target_caches();
  // A new run starts outside the trace buffer, so the numbers and the convenience variables go
  // back to "none". This comes after "QTStart" was accepted, so a failed start keeps the present
  // selection.
  store_trace_frame_number(-1);
  store_current_tracepoint_number(-1);
  store_trace_frame_context(-1);
}

void cmd_tstop (const char *, int)
{
  require_remote_target();
  expect_ok_reply(exchange_trace_packet("QTStop"));
}

// Asks whether a collection runs; the answer is checked, not shown.
void cmd_tstatus (const char *, int)
{
  require_remote_target();
  const char *reply = exchange_trace_packet("qTStatus");
  // Just the first two characters are checked, so a stub may append more to the status.
  if (reply[0] != 'T' || (reply[1] != '0' && reply[1] != '1'))
    report_error("Bogus reply from target: %s", reply);
}

}  // namespace

// ---- Trace frames -------------------------------------------------------------------------

namespace {

// The frame request that leaves trace frames (frame -1).
constexpr const char *leave_trace_frames = "QTFrame:ffffffff";

// The code range of the last "tfind line" search, which a location without line
// information searches again.
uint64_t line_search_start = 0;
// Until a first search sets it, the range covers all addresses.
uint64_t line_search_end = static_cast<uint64_t>(-1);

// $NAME becomes "text" as an array of char of exactly its length (no NUL), or a null
// pointer to char when there is no text.
void set_text_variable (const char *name, const char *text)
{
  convenience_var *variable = convenience_var_lookup_or_create(name);
  // Empty text is handled here too, as an array for it would need the upper bound -1.
  if (!text || !*text)
    {
      convenience_var_assign(variable, value_new_integer(pointer_type_to(builtin_char), 0));
      return;
    }
  auto length = static_cast<int>(std::strlen(text));
  // The bounds are inclusive: "main" gives 0 to 3, an array of four characters.
  type_node *range = type_new_range(nullptr, builtin_int, 0, length - 1);
  value_object *value = value_new_of_type(type_new_array(nullptr, builtin_char, range));
  std::memcpy(value->contents, text, static_cast<size_t>(length));
  convenience_var_assign(variable, value);
}

}  // namespace

void store_trace_frame_context (int64_t pc)
{
  // -1 stands for no frame: the line becomes -1 and both texts null pointers.
  if (pc == -1)
    {
      set_integer_variable("trace_line", -1);
      set_text_variable("trace_func", nullptr);
      set_text_variable("trace_file", nullptr);
      return;
    }
  auto address = static_cast<uint64_t>(pc);
  // The address may lie outside known source or functions; the null tests below then give null
  // text instead of a name.
  source_position where = source_line_at_pc(address, 0);
  set_integer_variable("trace_line", where.line);
  symbol *function = function_at_pc(address);
  set_text_variable("trace_func", function ? function->name : nullptr);
  set_text_variable("trace_file", where.symtab ? where.symtab->file_name : nullptr);
}

namespace {

// Reads the frame reply "reply" into *frame and *tracepoint (-1 where it names none).
// false when it says the buffer has no such frame ("F" -1).  Errors for a tracepoint -1
// and for anything but "F", "T" and a final "OK".
bool decode_frame_reply (const char *reply, int *frame, int *tracepoint)
{
  *frame = -1;
  *tracepoint = -1;
  // "F3T1" gives frame 3 and tracepoint 1. Each number ends where strtol stops, which is at the
  // next letter, and since the letter itself is passed each time the loop advances.
  const char *p = reply;
  while (*p)
    {
      char *end = nullptr;
      if (*p == 'F')
        {
          *frame = static_cast<int>(std::strtol(p + 1, &end, 16));
          p = end;
          // "F-1" reads as -1. Returning here leaves the tracepoint at -1 and ignores the rest of
          // the reply.
          if (*frame == -1)
            return false;
        }
      else if (*p == 'T')
        {
          *tracepoint = static_cast<int>(std::strtol(p + 1, &end, 16));
          p = end;
          if (*tracepoint == -1)
            report_error("Target failed to find requested trace frame.");
        }
      else if (p[0] == 'O' && p[1] == 'K' && !p[2])
        p += 2;
      else
        report_error("Bogus reply from target: %s", p);
    }
  return true;
}

}  // namespace

void select_trace_frame (const char *request, int from_tty)
{
  // Leaving the buffer also gets a reply without a frame, and there it is success, so the two
  // cases are told apart by the request text.
  bool leaving = std::strcmp(request, leave_trace_frames) == 0;
  target_address old_frame_address = 0;
  symbol *old_function = nullptr;
  if (target_has_stack())
    {
      // Taken before the request, while the old frame is still what the target presents; used at
      // the end to see whether the selection moved to another function or frame.
      old_frame_address = innermost_frame()->frame_address;
      old_function = function_at_pc(read_pc_register());
    }
  // Until the reply is read and understood nothing changes.
  int frame = -1, tracepoint = -1;
  if (!decode_frame_reply(exchange_trace_packet(request), &frame, &tracepoint) && !leaving)
    {
      // A user gets an error, while a command file goes on.
      if (from_tty)
        report_error("Target failed to find requested trace frame.");
      // A script's loop over the buffer ends here, back at the live program.
      if (verbose_flag)
        raw_printf("End of trace buffer.\n");
      // This calls select_trace_frame again, but with the leaving request, so it cannot recurse
      // further.
      cmd_tfind("-1", 0);
      return;
    }
  // What the stub presents changed: frames, registers and cached memory are stale.  The
  // number goes first: the new frames are made as those of a trace frame (or live).
  drop_target_caches();
  store_trace_frame_number(frame);
  store_current_tracepoint_number(tracepoint);
  // The caches are empty, so this frame is built from the registers of the newly selected trace
  // frame.
  if (target_has_stack())
    select_frame(innermost_frame(), 0);
  // The number is tested, not the pc, so that leaving resets the context variables although the
  // live program has a pc.
  store_trace_frame_context(frame == -1 ? -1 : static_cast<int64_t>(read_pc_register()));
  if (!from_tty || !selected_frame)
    return;
  target_address new_frame_address = selected_frame->frame_address;
  // A frame address of 0 counts as unknown and does not make the frames differ.
  bool same_frame = old_function == function_at_pc(selected_frame->pc)
                    && (!old_frame_address || !new_frame_address
                        || old_frame_address == new_frame_address);
  print_stack_frame_entry(selected_frame, selected_frame_level, same_frame ? -1 : 1, 1);
  displays_show_all();
}

namespace {

// Sends the frame request formatted from "format" and selects what the stub names.
void find_trace_frame (int from_tty, const char *format, ...) __attribute__((format(printf, 2, 3)));
void find_trace_frame (int from_tty, const char *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(trace_packet_buffer, sizeof trace_packet_buffer, format, arguments);
  va_end(arguments);
  // The reply is read into the same buffer that the request was formatted in, so the request is
  // copied out before it is sent.
  std::string request = trace_packet_buffer;
  select_trace_frame(request.c_str(), from_tty);
}

// The section-table entry of the executable holding "address" when it is loadable code
// or read-only data, else null.
const section_table_entry *code_section_at (target_address address)
{
  // With no section table the first pointer is null and the loop does not start.
  for (const section_table_entry *entry = active_target.sections_start;
       entry && entry < active_target.sections_end; entry++)
    {
      // Writable data is left out: its contents when the frame was taken may differ from the
      // executable, while code and read-only data should not.
      uint32_t flags = entry->section->flags;
      if (address >= entry->start && address < entry->end && (flags & ZIB_SEC_LOAD)
          && (flags & (ZIB_SEC_CODE | ZIB_SEC_READONLY)))
        return entry;
    }
  return nullptr;
}

}  // namespace

int read_trace_frame_code (target_address address, uint8_t *buffer, int length)
{
  // For the live program the answer is always 0, since memory can then be read from the target.
  if (trace_frame_number == -1)
    return 0;
  int done = 0;
  // A request may run across adjoining sections. With a boundary at 0x1010, 8 bytes from 0x100C
  // are read as 4 and 4.
  while (done < length)
    {
      const section_table_entry *entry = code_section_at(address + done);
      if (!entry)
        return 0;
      target_address left = entry->end - (address + done);
      int piece = left < target_address(length - done) ? static_cast<int>(left) : length - done;
      // The result is the full length or 0, never a part, although some of the buffer may already
      // have been written.
      if (read_exec_file_memory(address + done, buffer + done, piece) != piece)
        return 0;
      done += piece;
    }
  return done;
}

void cmd_tfind (const char *args, int from_tty)
{
  require_remote_target();
  int number;
  if (args && *args)
    {
      if (std::strcmp(args, "-") == 0)
        {
          // The live program has no previous frame.
          if (trace_frame_number == -1)
            report_error("not debugging trace buffer");
          // Only a user is stopped at frame 0. In a script the number becomes -1, which leaves the
          // buffer, so a backward loop can end.
          if (from_tty && trace_frame_number == 0)
            report_error("already at start of trace buffer");
          number = trace_frame_number - 1;
        }
      else
        number = static_cast<int>(value_to_integer(eval_string_to_value(args)));
    }
  else
    number = trace_frame_number == -1 ? 0 : trace_frame_number + 1;
  // As unsigned hexadecimal, -1 becomes "ffffffff", the very text that select_trace_frame
  // recognises as leaving.
  find_trace_frame(from_tty, "QTFrame:%x", static_cast<unsigned>(number));
}

namespace {

void cmd_tfind_none (const char *, int from_tty)
{
  cmd_tfind("-1", from_tty);
}

void cmd_tfind_start (const char *, int from_tty)
{
  cmd_tfind("0", from_tty);
}

void cmd_tfind_pc (const char *args, int from_tty)
{
  require_remote_target();
  // Without an argument this is the pc of the selected trace frame, or of the live program.
  uint64_t pc = args && *args ? eval_string_to_address(args) : read_pc_register();
  find_trace_frame(from_tty, "QTFrame:pc:%llx", static_cast<unsigned long long>(pc));
}

void cmd_tfind_tracepoint (const char *args, int from_tty)
{
  require_remote_target();
  int number;
  if (args && *args)
    number = static_cast<int>(value_to_integer(eval_string_to_value(args)));
  else if (current_tracepoint_number == -1)
    report_error("No current tracepoint -- please supply an argument.");
  else
    number = current_tracepoint_number;
  find_trace_frame(from_tty, "QTFrame:tdp:%x", static_cast<unsigned>(number));
}

// "tfind range" and "tfind outside": "LOW,HIGH", or one address A meaning A to A + 1.
void find_in_address_range (const char *args, int from_tty, const char *kind)
{
  require_remote_target();
  if (!args || !*args)
    {
      raw_printf("Usage: tfind %s <startaddr>,<endaddr>\n", kind);
      return;
    }
  uint64_t low, high;
  // The split is at the first comma, so the low expression cannot contain one itself.
  if (const char *comma = std::strchr(args, ','))
    {
      std::string low_text(args, comma);
      low = eval_string_to_address(low_text.c_str());
      high = eval_string_to_address(skip_space(comma + 1));
    }
  else
    {
      low = eval_string_to_address(args);
      high = low + 1;
    }
  // The word from the command is also the word in the packet, so "range" and "outside" share this
  // code.
  find_trace_frame(from_tty, "QTFrame:%s:%llx:%llx", kind, static_cast<unsigned long long>(low),
                   static_cast<unsigned long long>(high));
}

void cmd_tfind_range (const char *args, int from_tty)
{
  find_in_address_range(args, from_tty, "range");
}

void cmd_tfind_outside (const char *args, int from_tty)
{
  find_in_address_range(args, from_tty, "outside");
}

void free_positions (void *argument)
{
  std::free(static_cast<source_position_list *>(argument)->items);
}

void cmd_tfind_line (const char *args, int from_tty)
{
  require_remote_target();
  source_position_list list{};
  // The list is zeroed, so the cleanup is valid before anything has been parsed.
  cleanup_mark mark = push_cleanup(free_positions, &list);
  source_position where{};
  if (args && *args)
    {
      // A location can match several positions; the first one is used.
      list = parse_location_spec_string(args, 0);
      if (list.count == 0)
        {
          run_cleanups_to(mark);
          return;
        }
      where = list.items[0];
    }
  else
    where = source_line_at_pc(read_pc_register(), 0);
  if (where.symtab)
    {
      uint64_t start = 0, end = 0;
      // A line below 1 is refused before the table is asked for its addresses.
      if (where.line < 1 || !source_line_pc_range(where, &start, &end))
        report_error("Line number %d is out of range for \"%s\".\n", where.line,
                     where.symtab->file_name);
      // The line has an address but no code of its own, so the search moves to the line that the
      // table gives for that address.
      if (start == end)
        {
          paged_printf("Line %d of \"%s\"", where.line, where.symtab->file_name);
          set_wrap_point("  ");
          paged_printf(" is at address ");
          print_address_full(start, stdout);
          set_wrap_point("  ");
          paged_printf(" but contains no code.\n");
          source_position there = source_line_at_pc(start, 0);
          // The replacement must have a real extent, otherwise the request would again cover
          // nothing.
          if (there.line < 1 || there.end <= there.pc)
            report_error("Cannot find a good line.");
          paged_printf("Attempting to find line %d instead.\n", there.line);
          start = there.pc;
          end = there.end;
        }
      line_search_start = start;
      line_search_end = end;
    }
  else
    {
      paged_printf("TFIND: No line number information available");
      // Without a line table the pc alone can serve, but 0 means that there is none.
      if (!where.pc)
        {
          paged_printf(".\n");
          run_cleanups_to(mark);
          return;
        }
      paged_printf(" for address ");
      set_wrap_point("  ");
      print_address_full(where.pc, stdout);
      paged_printf(";\n -- will attempt to find by PC. \n");
      // The address alone: [pc, pc + 1).
      line_search_start = where.pc;
      line_search_end = where.pc + 1;
    }
  // The position was copied out of the list, so the list can go before the request, which may
  // raise an error.
  run_cleanups_to(mark);
  // With an argument a frame inside the line is wanted, without one the next frame that has left
  // the current line. The stored end is exclusive and the packet's is inclusive: 0x1000 to 0x1010
  // is sent as "1000:100f".
  find_trace_frame(from_tty, args && *args ? "QTFrame:range:%llx:%llx" : "QTFrame:outside:%llx:%llx",
                   static_cast<unsigned long long>(line_search_start),
                   static_cast<unsigned long long>(line_search_end - 1));
}

// ---- "tdump" ----

void restore_comma (void *position)
{
  *static_cast<char *>(position) = ',';
}

bool special_item (const char *p, const char *word)
{
  // Three letters decide, as in the check of the line, so each spelling accepted there is shown
  // here.
  return p[0] == '$' && strncasecmp(p + 1, word, 3) == 0;
}

// Shows the items of one "collect" line ("items" points into the stored line, whose
// commas are put back as each item is done).
void dump_collect_items (char *items, int from_tty)
{
  char *p = items;
  // Each round leaves p at the comma behind its item, or null when that was the last one.
  while (p)
    {
      // Reading remote memory can take long, so an interrupt is given a chance before each item.
      poll_interrupt();
      if (on_busy_tick)
        on_busy_tick();
      while (*p == ',' || std::isspace(static_cast<unsigned char>(*p)))
        p++;
      if (!*p)
        break;
      // The ordinary "info" commands do the work; they show the trace frame because it is what the
      // target presents now.
      if (special_item(p, "reg"))
        execute_command_line("info registers", from_tty);
      else if (special_item(p, "loc"))
        execute_command_line("info locals", from_tty);
      else if (special_item(p, "arg"))
        execute_command_line("info args", from_tty);
      else if (p[0] == '$' && p[1] == '(')
        {
          int base;
          int64_t start, length;
          // The item was rewritten with plain numbers on entry. The result points at the closing
          // parenthesis, from where the next comma is searched.
          const char *end = parse_and_eval_memrange(p, read_pc_register(), &base, &start,
                                                    &length);
          // A register-relative range (r0 too) lies at the register's value plus
          // the offset, where the stub collected it.
          if (base != -1)
            start += read_register_value(base);
          char examine[64];
          // 16 bytes at 0x1000 become "/16xb 0x1000", the arguments of an examine command for
          // single bytes.
          std::snprintf(examine, sizeof examine, "/%dxb 0x%x", static_cast<int>(length),
                        static_cast<unsigned>(start));
          handle_examine_command(examine, from_tty);
          p = std::strchr(const_cast<char *>(end), ',');
          continue;
        }
      else
        {
          // The item is cut off by writing a NUL over its comma, since the output command takes a
          // whole string.
          char *comma = const_cast<char *>(end_of_item(p, true));
          bool had_comma = *comma == ',';
          cleanup_mark mark = nullptr;
          if (had_comma)
            {
              *comma = 0;
              mark = push_cleanup(restore_comma, comma);
            }
          paged_printf("%s = ", p);
          handle_output_command(p, from_tty);
          paged_printf("\n");
          // Running the cleanup puts the comma back. It also runs if the output raises an error;
          // otherwise the stored action line would stay cut short.
          if (had_comma)
            run_cleanups_to(mark);
          p = had_comma ? comma : nullptr;
          continue;
        }
      p = std::strchr(p, ',');
    }
}

void cmd_tdump (const char *, int from_tty)
{
  if (current_tracepoint_number == -1)
    {
      report_warning("No current trace frame.");
      return;
    }
  // The stub reports the number alone, so the record is looked up again; it may have been deleted
  // since the run.
  tracepoint_record *t = tracepoint_chain;
  while (t && t->number != current_tracepoint_number)
    t = t->chain_next;
  if (!t)
    report_error("No known tracepoint matches 'current' tracepoint #%d.",
                 current_tracepoint_number);
  paged_printf("Data collected at tracepoint %d, trace frame %d:\n", t->number,
               trace_frame_number);
  // A frame of the while-stepping part is at another pc than the tracepoint.
  bool stepping_frame = read_pc_register() != t->address;
  // Tracks the nesting while the lines are read. A "collect" line is shown only when its part
  // matches the frame: for a frame at the tracepoint's own pc, just those outside
  // "while-stepping".
  bool in_stepping_part = false;
  for (tracepoint_action *a = t->action_lines; a; a = a->chain_next)
    {
      char *line = a->line_text;
      while (std::isspace(static_cast<unsigned char>(*line)))
        line++;
      if (*line == '#')
        continue;
      // The lookup moves this read-only pointer; its distance from the line start gives the
      // writable pointer that dump_collect_items needs.
      const char *cursor = line;
      command_record *c = action_command(&cursor);
      if (!c || c == ambiguous_command)
        report_error("Bad action list item: %s", line);
      if (c->handler == cmd_while_stepping_outside_list)
        in_stepping_part = true;
      else if (c->handler == cmd_end_outside_list)
        in_stepping_part = false;
      else if (c->handler == cmd_collect_outside_list && in_stepping_part == stepping_frame)
        dump_collect_items(line + (cursor - line), from_tty);
    }
}

}  // namespace

// ---- Registration ------------------------------------------------------------------------

namespace {

// Must be a lasting variable, as the "tfind" prefix is registered with its address and the
// sub-commands are added to it afterwards.
command_record *tfind_commands = nullptr;

// The sub-command list of a top-level prefix command ("enable", "disable", "delete").
command_record **prefix_list_of (const char *name)
{
  const char *cursor = name;
  command_record *c = find_command_word(&cursor, top_level_commands, nullptr, true);
  // Null also covers a command that exists but takes no sub-commands.
  if (!c || c == ambiguous_command || !c->prefix_list)
    return nullptr;
  return c->prefix_list;
}

}  // namespace

void init_tracepoint_module ()
{
  // Starting the module again discards the tracepoints of an earlier start. The records need no
  // unlinking, because the whole chain is dropped right after.
  for (tracepoint_record *t = tracepoint_chain, *next; t; t = next)
    {
      next = t->chain_next;
      free_tracepoint_record(t);
    }
  tracepoint_chain = nullptr;
  tracepoint_counter = 0;
  trace_frame_number = -1;
  current_tracepoint_number = -1;
  set_integer_variable("tpnum", 0);
  set_integer_variable("trace_frame", 0);
  line_search_start = 0;
  line_search_end = static_cast<uint64_t>(-1);
  // Besides clearing the lists, this makes the first allocation of their range arrays.
  clear_collection_list(&tracepoint_list);
  clear_collection_list(&stepping_list);

  register_info_command("scope", cmd_info_scope, "List the variables local to a scope");
  // Has no handler: it names the help class under which the commands below are grouped.
  register_command("tracepoints", class_tracepoints, nullptr,
                   "Tracing of program execution without stopping the program.",
                   &top_level_commands);
  register_info_command("tracepoints", cmd_info_tracepoints,
                        "Status of tracepoints, or tracepoint number NUMBER.\n"
                        "Convenience variable \"$tpnum\" contains the number of the\n"
                        "last tracepoint set.");
  register_info_alias("tp", "tracepoints", 1);
  register_top_command("save-tracepoints", class_tracepoints, cmd_save_tracepoints,
                       "Save current tracepoint definitions as a script.\n"
                       "Use the 'source' command in another debug session to restore them.");
  register_top_command("tdump", class_tracepoints, cmd_tdump,
                       "Print everything collected at the current tracepoint.");
  // The prefix comes before the table of sub-commands, which are registered into its list. Its own
  // handler takes numbers, expressions and "-".
  register_prefix_command("tfind", class_tracepoints, cmd_tfind,
                          "Select a trace frame;\n"
                          "No argument means forward by one frame; '-' meand backward by one frame.",
                          &tfind_commands, "tfind ", 1, &top_level_commands);
  struct tfind_subcommand {
    const char *name;
    command_function handler;
    const char *doc;
  };
  static const tfind_subcommand tfind_subcommands[] = {
    {"outside", cmd_tfind_outside,
     "Select a trace frame whose PC is outside the given range.\n"
     "Usage: tfind outside addr1, addr2"},
    {"range", cmd_tfind_range,
     "Select a trace frame whose PC is in the given range.\n"
     "Usage: tfind range addr1,addr2"},
    {"line", cmd_tfind_line,
     "Select a trace frame by source line.\n"
     "Argument can be a line number (with optional source file), \n"
     "a function name, or '*' followed by an address.\n"
     "Default argument is 'the next source line that was traced'."},
    {"tracepoint", cmd_tfind_tracepoint,
     "Select a trace frame by tracepoint number.\n"
     "Default is the tracepoint for the current trace frame."},
    {"pc", cmd_tfind_pc,
     "Select a trace frame by PC.\n"
     "Default is the current PC, or the PC of the current trace frame."},
    {"end", cmd_tfind_none,
     "Synonym for 'none'.\n"
     "De-select any trace frame and resume 'live' debugging."},
    {"none", cmd_tfind_none, "De-select any trace frame and resume 'live' debugging."},
    {"start", cmd_tfind_start, "Select the first trace frame in the trace buffer."},
  };
  // "end" and "none" share one handler, so either leaves the trace buffer.
  for (const tfind_subcommand &c : tfind_subcommands)
    register_command(c.name, class_tracepoints, c.handler, c.doc, &tfind_commands);
  register_top_command("tstatus", class_tracepoints, cmd_tstatus,
                       "Display the status of the current trace data collection.");
  register_top_command("tstop", class_tracepoints, cmd_tstop, "Stop trace data collection.");
  register_top_command("tstart", class_tracepoints, cmd_tstart, "Start trace data collection.");
  register_top_command("passcount", class_tracepoints, cmd_passcount,
                       "Set the passcount for a tracepoint.\n"
                       "The trace will end when the tracepoint has been passed 'count' times.\n"
                       "Usage: passcount COUNT TPNUM, where TPNUM may also be \"all\";\n"
                       "if TPNUM is omitted, passcount refers to the last tracepoint defined.");
  // The handler only raises an error. Registering the word is still necessary, since action lines
  // are resolved through the same top-level list.
  register_top_command("end", class_tracepoints, cmd_end_outside_list,
                       "Ends a list of commands or actions.\n"
                       "Several VORN commands allow you to enter a list of commands or actions.\n"
                       "Entering \"end\" on a line by itself is the normal way to terminate\n"
                       "such a list.\n"
                       "\n"
                       "Note: the \"end\" command cannot be used at the vorn prompt.");
  register_top_command("while-stepping", class_tracepoints, cmd_while_stepping_outside_list,
                       "Specify single-stepping behavior at a tracepoint.\n"
                       "Argument is number of instructions to trace in single-step mode\n"
                       "following the tracepoint.  This command is normally followed by\n"
                       "one or more \"collect\" commands, to specify what to collect\n"
                       "while single-stepping.\n"
                       "\n"
                       "Note: this command can only be used in a tracepoint \"actions\" list.");
  // The aliases lead to the same handler, so the action code treats them exactly like the full
  // word.
  register_top_alias("ws", "while-stepping", class_aliases, 0);
  register_top_alias("stepping", "while-stepping", class_aliases, 0);
  register_top_command("collect", class_tracepoints, cmd_collect_outside_list,
                       "Specify one or more data items to be collected at a tracepoint.\n"
                       "Accepts a comma-separated list of (one or more) arguments.\n"
                       "Things that may be collected include registers, variables, plus\n"
                       "the following special arguments:\n"
                       "    $regs   -- all registers.\n"
                       "    $args   -- all function arguments.\n"
                       "    $locals -- all variables local to the block/function scope.\n"
                       "    $(addr,len) -- a literal memory range.\n"
                       "    $($reg,addr,len) -- a register-relative literal memory range.\n"
                       "\n"
                       "Note: this command can only be used in a tracepoint \"actions\" list.");
  register_top_command("actions", class_tracepoints, cmd_actions,
                       "Specify the actions to be taken at a tracepoint.\n"
                       "Tracepoint actions may include collecting of specified data, \n"
                       "single-stepping, or enabling/disabling other tracepoints, \n"
                       "depending on target's capabilities.");
  struct numbers_command {
    const char *prefix;
    command_function handler;
    const char *doc;
  };
  static const numbers_command numbers_commands[] = {
    {"delete", cmd_delete_tracepoints,
     "Delete specified tracepoints.\n"
     "Arguments are tracepoint numbers, separated by spaces.\n"
     "No argument means delete all tracepoints."},
    {"disable", cmd_disable_tracepoints,
     "Disable specified tracepoints.\n"
     "Arguments are tracepoint numbers, separated by spaces.\n"
     "No argument means disable all tracepoints."},
    {"enable", cmd_enable_tracepoints,
     "Enable specified tracepoints.\n"
     "Arguments are tracepoint numbers, separated by spaces.\n"
     "No argument means enable all tracepoints."},
  };
  // "delete", "disable" and "enable" must already be prefix commands when this runs; one that is
  // not is passed over without a message.
  for (const numbers_command &c : numbers_commands)
    if (command_record **sub = prefix_list_of(c.prefix))
      register_command("tracepoints", class_tracepoints, c.handler, c.doc, sub);
  register_top_command("trace", class_tracepoints, cmd_trace,
                       "Set a tracepoint at a specified line or function or address.\n"
                       "Argument may be a line number, function name, or '*' plus an address.\n"
                       "For a line number or function, trace at the start of its code.\n"
                       "If an address is specified, trace at that exact address.\n"
                       "\n"
                       "Do \"help tracepoints\" for info on other tracepoint commands.");
  // At the top level "tp" sets a tracepoint, while "info tp" lists them; the two aliases are
  // registered separately.
  register_top_alias("tp", "trace", class_aliases, 0);
  register_top_alias("tr", "trace", class_aliases, 1);
  register_top_alias("tra", "trace", class_aliases, 1);
  register_top_alias("trac", "trace", class_aliases, 1);
}

bool tracepoint_test_decode_frame_reply (const char *reply, int *frame, int *tracepoint)
{
  // The decoder has internal linkage, so tests reach it through this function.
  return decode_frame_reply(reply, frame, tracepoint);
}

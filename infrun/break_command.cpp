// infrun/break_command.cpp: making breakpoints from a location: "break" and its variants,
// "catch", the breakpoints of "until LOCATION", and the two messages a new breakpoint
// brings (its announcement and the note about others at the same pc).
#include "infrun/breakpoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/annotate.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "infrun/frame.h"
#include "infrun/run_control_internal.h"
#include "lang/lang.h"
#include "support/strings.h"

namespace {

bool is_blank (char c) { return c == ' ' || c == '\t'; }

const char *skip_blanks (const char *p)
{
  while (is_blank(*p))
    p++;
  return p;
}

// The text "if" followed by a blank or a tab starts the argument.
bool starts_with_if_word (const char *text)
{
  // An "if" that ends the text does not count, since text[2] is then the NUL; && stops at the
  // first mismatch, so nothing past the end is read.
  return text[0] == 'i' && text[1] == 'f' && is_blank(text[2]);
}

// Where the words after a location begin: the first separate word "if" or "thread"
// (after a blank, followed by a blank, outside quotes and parentheses) past the
// location's first word; null when there is none.  The location scans would otherwise
// read "*0x1046 thread 2" as one address expression and "twice if *(int *) x" as a
// function name.
const char *find_words_after_location (const char *text)
{
  // Blanks inside quotes or parentheses do not separate words. For "*0x1046 thread 2" the scan
  // stops at the blank at offset 7 and returns offset 8, the start of "thread 2".
  int depth = 0;
  char quote = 0;
  for (const char *p = text; *p; p++)
    {
      if (quote)
        {
          // A backslash hides the next character, so an escaped quote does not end the quoted
          // part; one at the very end is not stepped over, which keeps p inside the text.
          if (*p == '\\' && p[1])
            p++;
          else if (*p == quote)
            quote = 0;
          continue;
        }
      if (*p == '\'' || *p == '"')
        quote = *p;
      else if (*p == '(')
        depth++;
      else if (*p == ')' && depth > 0)
        depth--;
      else if (depth == 0 && is_blank(*p))
        {
          const char *word = skip_blanks(p);
          // The blank required after the word keeps names such as "threads" or "iffy" part of the
          // location.
          if (starts_with_if_word(word)
              || (std::strncmp(word, "thread", 6) == 0 && is_blank(word[6])))
            return word;
        }
    }
  return nullptr;
}

// What the making of breakpoints holds until the records take it over. The three arrays run
// parallel to list.items and may be null as a whole; an entry handed to a record must be set to
// null here, or the cleanup frees it under the record.
struct location_list_owner {
  source_position_list list;
  char **canonical;
  parsed_expression **conditions;
  char **condition_texts;
};

void free_location_list_owner (void *argument)
{
  auto *owner = static_cast<location_list_owner *>(argument);
  // The entries go before the arrays that hold them, and list.count bounds all three arrays, so
  // none of them may be shorter than the list.
  for (int i = 0; i < owner->list.count; i++)
    {
      if (owner->canonical)
        std::free(owner->canonical[i]);
      if (owner->conditions)
        std::free(owner->conditions[i]);
      if (owner->condition_texts)
        std::free(owner->condition_texts[i]);
    }
  std::free(owner->canonical);
  std::free(owner->conditions);
  std::free(owner->condition_texts);
  std::free(owner->list.items);
}

template <typename T> T *zeroed_array (int count)
{
  // At least one element is asked for: calloc may return null for a size of zero, which the test
  // below would take for exhausted memory.
  auto *array = static_cast<T *>(std::calloc(count > 0 ? count : 1, sizeof(T)));
  if (!array)
    report_error("virtual memory exhausted.");
  return array;
}

// The word after "text" (blanks skipped): its start in *start and its length.
int next_word (const char *text, const char **start)
{
  // At the end of the text the length is 0 and *start points at the NUL; the argument loop of
  // set_breakpoints_at_location ends on that pair.
  const char *p = skip_blanks(text);
  *start = p;
  int length = 0;
  while (p[length] && !is_blank(p[length]))
    length++;
  return length;
}

// Where the text after a keyword begins: past the word and the one delimiter after it,
// never past the end of the text.
const char *after_keyword (const char *word, int length)
{
  // For "if x" with length 2 this is the "x"; for a bare "if" at the end it stays on the NUL.
  const char *p = word + length;
  return *p ? p + 1 : p;
}

}  // namespace

// ---- Announcements ------------------------------------------------------------------------

void announce_breakpoint (breakpoint_record *b)
{
  // The hook runs before any text is printed, and callers fill in the record first, so both the
  // hook and the message see its final number, kind and place.
  if (on_breakpoint_created)
    on_breakpoint_created(b);
  switch (b->kind)
    {
    case bp_breakpoint:
      paged_printf("Breakpoint %d", b->number);
      break;
    case bp_hardware_breakpoint:
      paged_printf("Hardware assisted breakpoint %d", b->number);
      break;
    case bp_watchpoint:
      paged_printf("Watchpoint %d: ", b->number);
      break;
    case bp_hardware_watchpoint:
      paged_printf("Hardware watchpoint %d: ", b->number);
      break;
    case bp_read_watchpoint:
      paged_printf("Hardware read watchpoint %d: ", b->number);
      break;
    case bp_access_watchpoint:
      paged_printf("Hardware access(read/write) watchpoint %d: ", b->number);
      break;
    // Other kinds print no heading, but the newline at the end still comes out.
    default:
      break;
    }
  if (breakpoint_is_watchpoint_type(b->kind) && b->expression_text)
    paged_printf("%s", b->expression_text);
  if (b->kind == bp_breakpoint || b->kind == bp_hardware_breakpoint)
    {
      // The address is shown even with print_address off when there is no source file, as the
      // message would otherwise name no place at all.
      if (print_address || !b->source_file)
        {
          paged_printf(" at ");
          print_address_hex(b->address, 1, debugger_stdout);
        }
      if (b->source_file)
        paged_printf(": file %s, line %d.", b->source_file, b->line_number);
    }
  paged_printf("\n");
}

void note_other_breakpoints_at (target_address pc, zib_section *section)
{
  // Two passes: the first count decides between singular and plural and whether to print anything,
  // the second prints the numbers. Call this before the new record is made, because a record joins
  // the chain at once and would be listed as its own neighbour.
  int count = 0;
  ALL_BREAKPOINTS(b)
    if (b->address == pc && (overlay_mode == OVERLAY_OFF || b->code_section == section))
      count++;
  if (count == 0)
    return;
  paged_printf("Note: breakpoint%s ", count > 1 ? "s" : "");
  int remaining = count;
  ALL_BREAKPOINTS(b)
    if (b->address == pc && (overlay_mode == OVERLAY_OFF || b->code_section == section))
      {
        // "remaining" is the number of records still to come. With breakpoints 1, 2 and 3 it goes
        // 2, 1, 0, which prints "1, 2 and 3 ".
        remaining--;
        paged_printf("%d%s%s ", b->number, breakpoint_is_enabled(b) ? "" : " (disabled)",
                     remaining > 1 ? "," : remaining == 1 ? " and" : "");
      }
  paged_printf("also set at pc ");
  print_address_hex(pc, 1, debugger_stdout);
  paged_printf(".\n");
}

// ---- "break" ------------------------------------------------------------------------------

void set_breakpoints_at_location (const char *args, int flags, int from_tty)
{
  // Bit 1 of "flags" makes the breakpoints temporary, bit 2 asks for hardware ones. All locations,
  // conditions and threads are parsed and checked before the first record is made, so an error in
  // the arguments leaves no half of the breakpoints behind. The cleanup holds the address of
  // "owner", so whatever is stored there later is covered too.
  location_list_owner owner = {{nullptr, 0}, nullptr, nullptr, nullptr};
  cleanup_mark mark = push_cleanup(free_location_list_owner, &owner);
  const char *rest = args;
  const char *location_start = args;
  bool default_location_used = false;

  // 1. The location.
  if (!args || !*args || starts_with_if_word(args))
    {
      // Reached by a plain "break" and by "break if COND"; in the second case "rest" still points
      // at the "if", which step 2 reads.
      if (!default_breakpoint_location.valid)
        report_error("No default breakpoint address now.");
      owner.list.items = zeroed_array<source_position>(1);
      owner.list.count = 1;
      // The pc comes along with the file and line, so resolve_location_pc need not look the line
      // up again.
      source_position &where = owner.list.items[0];
      where.symtab = default_breakpoint_location.symtab;
      where.section = overlay_section_at_pc(default_breakpoint_location.pc);
      where.line = default_breakpoint_location.line;
      where.pc = default_breakpoint_location.pc;
      default_location_used = true;
      if (!rest)
        rest = "";
    }
  else
    {
      // The location alone is scanned; what it leaves over maps back onto "args".
      const char *after = find_words_after_location(args);
      // For "foo.c:12 if x" the copy is "foo.c:12 ", trimmed to 8 characters. Trimming only at the
      // end keeps each offset in the copy equal to the offset in "args".
      std::string location(args, after ? static_cast<size_t>(after - args) : std::strlen(args));
      while (!location.empty() && is_blank(location.back()))
        location.pop_back();
      const char *cursor = location.c_str();
      // The default file and line are passed on when no default source file is set, or when the
      // location starts with a sign and so is relative to the default line.
      bool use_default = default_breakpoint_location.valid
                         && (!default_source_symtab || args[0] == '+' || args[0] == '-');
      owner.list = use_default
                     ? parse_location_spec(&cursor, 1, default_breakpoint_location.symtab,
                                           default_breakpoint_location.line, &owner.canonical)
                     : parse_location_spec(&cursor, 1, nullptr, 0, &owner.canonical);
      // If the scan took all 8 characters of "foo.c:12", the rest is " if x"; if it stopped
      // earlier, what it left is read as further words and ends in the junk error unless it is a
      // keyword.
      rest = args + (cursor - location.c_str());
    }
  const char *location_end = rest;
  // An empty list is no error here: nothing is made and nothing is said.
  if (owner.list.count == 0)
    {
      run_cleanups_to(mark);
      return;
    }

  // 2. Resolve each location and read the words after it.
  int count = owner.list.count;
  owner.conditions = zeroed_array<parsed_expression *>(count);
  owner.condition_texts = zeroed_array<char *>(count);
  int thread = -1;
  // The words are read again for each location because a condition has to be parsed in the block
  // at that location's pc, where its names may mean something else. The thread number comes out
  // the same every time.
  for (int i = 0; i < count; i++)
    {
      resolve_location_pc(&owner.list.items[i]);
      const char *p = rest;
      for (;;)
        {
          const char *word;
          int length = next_word(p, &word);
          if (length == 0 && !*word)
            break;
          // Comparing only "length" characters accepts the abbreviation "i", and below "t" up to
          // "thread". find_words_after_location splits off whole words only, so an abbreviation
          // right after a location depends on the location scan stopping before it.
          if ((length == 1 || length == 2) && std::strncmp(word, "if", length) == 0)
            {
              const char *condition = after_keyword(word, length);
              // parse_expression_at moves "condition" past what it read; the distance from "start"
              // is the text kept for parsing the condition again after a symbol change.
              const char *start = condition;
              owner.conditions[i] = parse_expression_at(
                &condition, block_at_pc(static_cast<target_address>(owner.list.items[i].pc)), 0);
              std::free(owner.condition_texts[i]);
              owner.condition_texts[i] = copy_bytes_as_string(start, condition - start);
              p = condition;
            }
          else if (length >= 1 && length <= 6 && std::strncmp(word, "thread", length) == 0)
            {
              const char *number = after_keyword(word, length);
              char *end = nullptr;
              errno = 0;
              // Base 0 takes decimal, hexadecimal and octal, so "thread 010" means thread 8. No
              // digits at all leave "end" at "number".
              long value = std::strtol(number, &end, 0);
              if (end == number)
                report_error("Junk after thread keyword.");
              if (!thread_number_exists(static_cast<int>(value)))
                report_error("Unknown thread %d\n", static_cast<int>(value));
              thread = static_cast<int>(value);
              p = end;
            }
          else
            report_error("Junk at end of arguments.");
        }
    }

  // 3. No target offers hardware breakpoints.
  if (flags & 2)
    report_error("No hardware breakpoint support in the target.");

  // 4. The records.
  for (int i = 0; i < count; i++)
    {
      code_location &where = owner.list.items[i];
      if (from_tty)
        note_other_breakpoints_at(static_cast<target_address>(where.pc), where.section);
      // The record is in the chain from here on with number 0; the lines below give it its number
      // and fields.
      breakpoint_record *b = new_breakpoint_record(where);
      store_breakpoint_counter(breakpoint_counter + 1);
      b->number = breakpoint_counter;
      b->kind = (flags & 2) ? bp_hardware_breakpoint : bp_breakpoint;
      b->condition_expression = owner.conditions[i];
      // The record now owns the expression, and the null keeps the cleanup from freeing it a
      // second time. The canonical text and the condition text are handed over the same way.
      owner.conditions[i] = nullptr;
      b->thread_number = thread;
      // reresolve_code_breakpoint parses this text later without a default file or line, so the
      // canonical form is preferred to what was typed. A breakpoint at the default location gets
      // no text, and is therefore deleted at the next re-resolution.
      if (owner.canonical && owner.canonical[i])
        {
          b->location_text = owner.canonical[i];
          owner.canonical[i] = nullptr;
        }
      else if (!default_location_used)
        b->location_text = copy_bytes_as_string(location_start, location_end - location_start);
      b->condition_text = owner.condition_texts[i];
      owner.condition_texts[i] = nullptr;
      b->enable_state = BP_ENABLED;
      b->disposition = (flags & 1) ? DISP_DELETE : DISP_KEEP;
      announce_breakpoint(b);
    }

  // 5.
  if (count > 1)
    {
      paged_printf("Multiple breakpoints were set.\n");
      paged_printf("Use the \"delete\" command to delete unwanted breakpoints.\n");
    }
  run_cleanups_to(mark);
}

// The flags are bits: 1 for temporary, 2 for hardware, so "thbreak" passes 3. Both hardware
// variants end in the error of step 3, after their arguments have been checked.
void cmd_break (const char *args, int from_tty) { set_breakpoints_at_location(args, 0, from_tty); }
void cmd_tbreak (const char *args, int from_tty) { set_breakpoints_at_location(args, 1, from_tty); }
void cmd_hbreak (const char *args, int from_tty) { set_breakpoints_at_location(args, 2, from_tty); }
void cmd_thbreak (const char *args, int from_tty) { set_breakpoints_at_location(args, 3, from_tty); }

// ---- "catch" ------------------------------------------------------------------------------

source_position_list find_handler_labels (int this_level_only)
{
  // Walks from the selected frame's innermost block outwards to the block of its function. At each
  // level it collects the code labels of later blocks in the blockvector that end at or after the
  // pc and before the level's own end. The caller owns the returned items; with no label found the
  // list is empty and items is null.
  if (!selected_frame)
    report_error("No selected frame.");
  const block *current = block_of_frame(selected_frame);
  if (!current)
    report_error("No symbol table info available.\n");
  target_address pc = selected_frame->pc;

  std::vector<source_position> found;
  std::vector<char> searched;
  const block_vector *vector = nullptr;
  bool default_seen = false;
  while (current)
    {
      int index = 0;
      // The block's end lies outside it, so an address a little below is looked up; the checks
      // below insist that this finds the block itself.
      target_address end = static_cast<target_address>(current->end) - 4;
      block_vector *here = blockvector_at_pc(end, &index);
      if (!vector)
        {
          // "searched" is indexed by position in this one blockvector, so every outer block must
          // come from the same vector.
          vector = here;
          searched.assign(here ? static_cast<size_t>(here->block_count) : 0, 0);
        }
      if (here != vector)
        report_error("blockvector blotch");
      if (!here || here->blocks[index] != current)
        report_error("blockvector botch");

      for (int i = index + 1; i < here->block_count; i++)
        {
          const block *candidate = here->blocks[i];
          if (candidate->end < pc)
            continue;
          // An outer level runs over the inner blocks again; the mark keeps their labels from
          // being collected twice.
          if (candidate->end >= end || searched[static_cast<size_t>(i)])
            continue;
          for (int s = 0; s < candidate->symbol_count; s++)
            {
              symbol *sym = candidate->symbols[s];
              const char *name = static_cast<symbol_common *>(sym)->name;
              if (name && std::strcmp(name, "default") == 0)
                {
                  // Only the first "default" counts, and as the walk goes outwards it is the
                  // innermost level's. Finding it also ends the walk, though the rest of this
                  // level is still scanned.
                  if (default_seen)
                    continue;
                  default_seen = true;
                }
              if (sym->address_class == LOC_CODE_LABEL)
                found.push_back(source_line_at_pc(
                  static_cast<symbol_common *>(sym)->value.address, 0));
            }
          searched[static_cast<size_t>(i)] = 1;
        }
      if (default_seen || (!found.empty() && this_level_only) || current->function)
        break;
      current = current->outer_block;
    }

  source_position_list list = {nullptr, 0};
  if (!found.empty())
    {
      list.count = static_cast<int>(found.size());
      list.items = zeroed_array<source_position>(list.count);
      // The order is turned round: of three labels found, the third comes first.
      for (int i = 0; i < list.count; i++)
        list.items[i] = found[found.size() - 1 - static_cast<size_t>(i)];
    }
  return list;
}

void set_catch_breakpoints (const char *args, int temporary, int from_tty)
{
  // Only an empty argument or "if COND" is accepted.
  if (args && *args && !starts_with_if_word(args))
    report_error("catch NAME not implemented");

  location_list_owner owner = {{nullptr, 0}, nullptr, nullptr, nullptr};
  cleanup_mark mark = push_cleanup(free_location_list_owner, &owner);
  owner.list = find_handler_labels(0);
  int count = owner.list.count;
  if (count == 0)
    {
      run_cleanups_to(mark);
      return;
    }
  owner.conditions = zeroed_array<parsed_expression *>(count);
  for (int i = 0; i < count; i++)
    {
      resolve_location_pc(&owner.list.items[i]);
      // As in set_breakpoints_at_location, every condition is parsed, each in its own label's
      // block, before the first record is made.
      const char *p = args ? args : "";
      while (*p)
        {
          if (!starts_with_if_word(p))
            report_error("Junk at end of arguments.");
          p += 2;
          // Of several "if" parts the last one stays.
          std::free(owner.conditions[i]);
          owner.conditions[i] = parse_expression_at(
            &p, block_at_pc(static_cast<target_address>(owner.list.items[i].pc)), 0);
          p = skip_blanks(p);
        }
    }
  for (int i = 0; i < count; i++)
    {
      code_location &where = owner.list.items[i];
      if (from_tty)
        note_other_breakpoints_at(static_cast<target_address>(where.pc), where.section);
      // No location text is stored, so reresolve_code_breakpoint deletes these breakpoints when
      // the symbol tables change.
      breakpoint_record *b = new_breakpoint_record(where);
      store_breakpoint_counter(breakpoint_counter + 1);
      b->number = breakpoint_counter;
      b->kind = bp_breakpoint;
      b->condition_expression = owner.conditions[i];
      owner.conditions[i] = nullptr;
      b->enable_state = BP_ENABLED;
      b->disposition = temporary ? DISP_DELETE : DISP_KEEP;
      announce_breakpoint(b);
    }
  if (count > 1)
    {
      raw_printf("Multiple breakpoints were set.\n");
      raw_printf("Use the \"delete\" command to delete unwanted breakpoints.\n");
    }
  run_cleanups_to(mark);
}

void cmd_catch (const char *args, int from_tty) { set_catch_breakpoints(args, 0, from_tty); }

// ---- "until LOCATION" ---------------------------------------------------------------------

void run_until_location (const char *args, int from_tty)
{
  (void) from_tty;
  // Runs the program with a momentary breakpoint at the location and another where the caller
  // resumes, so that it also stops if the function returns first. Each gets its cleanup as soon as
  // it exists, so both are deleted whether the run ends normally or in an error.
  frame_record *caller = caller_frame(selected_frame);
  clear_stepping_state();

  const char *cursor = args;
  source_position_list list =
    default_breakpoint_location.valid
      ? parse_location_spec(&cursor, 1, default_breakpoint_location.symtab,
                            default_breakpoint_location.line, nullptr)
      : parse_location_spec(&cursor, 1, nullptr, 0, nullptr);
  location_list_owner owner = {list, nullptr, nullptr, nullptr};
  cleanup_mark mark = push_cleanup(free_location_list_owner, &owner);
  // Exactly one place is accepted, as a single breakpoint is planted for it.
  if (list.count != 1)
    report_error("Couldn't get information on specified line.");
  if (*skip_blanks(cursor))
    report_error("Junk at end of arguments.");

  code_location where = list.items[0];
  resolve_location_pc(&where);
  breakpoint_record *until = plant_momentary_breakpoint(where, selected_frame, bp_until);
  push_cleanup(discard_breakpoint_cleanup, until);
  if (caller)
    {
      code_location back = source_line_at_pc(caller->pc, 0);
      // The breakpoint must sit exactly where the caller goes on, whatever pc the line lookup left
      // in the position.
      back.pc = caller->pc;
      breakpoint_record *up = plant_momentary_breakpoint(back, caller, bp_until);
      push_cleanup(discard_breakpoint_cleanup, up);
    }
  proceed_program(static_cast<target_address>(-1), TARGET_SIGNAL_DEFAULT, 0);
  run_cleanups_to(mark);
}

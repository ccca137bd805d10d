// infrun/stack.cpp: the selected frame, frame lines and the stack commands.
//
// The frame line (level, address, function, arguments, file and line) and the source
// line follow every stop and every "frame"; "backtrace" prints the chain; "up", "down",
// "frame" and "select-frame" move the selection the expression evaluator reads.
//
// Divisions: the selection; printing a frame; finding frames from arguments; the
// commands.
#include "infrun/run_control_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "lang/lang.h"
#include "symtab/symtab.h"

// ---- The selection ------------------------------------------------------------------

// The language of the source file holding the frame's pc (the call's address for a
// caller, as its block is found), 0 when unknown.
static int frame_language (frame_record *frame)
{
  // Null is accepted because selected_frame_language passes the selection on unchecked, and there
  // may be none.
  if (!frame)
    return LANG_UNKNOWN;
  target_address pc = frame->pc;
  // A caller's pc is the return address, which can already belong to the next line or even to a
  // function of another file; one less falls inside the call. A frame interrupted by a signal did
  // not make a call, so its pc is used as it is.
  if (frame->newer && !frame->newer->signal_trampoline)
    pc--;
  symtab *source = symtab_at_pc(pc);
  // Ids up to LANG_AUTO do not name a concrete language, so they count as unknown and
  // select_frame_at_level leaves the current language alone.
  return source && source->language > LANG_AUTO ? source->language : LANG_UNKNOWN;
}

// While the language follows the program ("set language auto"), selecting a frame whose
// source is in another known language selects that language.
void select_frame_at_level (frame_record *frame, int level)
{
  // The selection comes first and always takes effect; the language only follows when the setting
  // is automatic (mode 0), the frame's language is known and it differs from the current one.
  select_frame(frame, level);
  int language = frame_language(frame);
  if (language_auto_mode == 0 && language != LANG_UNKNOWN && current_language
      && language != current_language->id)
    language_select_by_id(language);
}

// The stack test comes before selected_frame is read, so a target without a stack answers unknown
// whatever the selection still holds.
int selected_frame_language ()
{
  if (!active_target.has_stack)
    return LANG_UNKNOWN;
  return frame_language(selected_frame);
}

// "set print address" (on until the print settings offer it).
static const int print_address_setting = 1;

// Moves "*count" frames outwards (positive) or inwards (negative) from "frame"; *count
// keeps what could not be moved.
static frame_record *frame_at_relative_level (frame_record *frame, int *count)
{
  // With *count 3 and a single caller, the loop moves once and leaves 2. It can only end with
  // *count at zero or above, so the inward loop below does nothing after an outward move. A
  // non-null start gives a non-null result: the last frame reached.
  while (*count > 0)
    {
      frame_record *older = caller_frame(frame);
      if (!older)
        break;
      frame = older;
      --*count;
    }
  while (*count < 0)
    {
      frame_record *newer = newer_frame_of(frame);
      if (!newer)
        break;
      frame = newer;
      ++*count;
    }
  return frame;
}

// ---- Printing a frame ---------------------------------------------------------------

// The name of the function holding "pc", or null; "*language" becomes the language of the
// symbol that gave the name (the function's, else the minimal symbol's), which decides how
// the name is demangled.
static const char *function_name_at (target_address pc, int *language)
{
  const char *name = nullptr;
  *language = language_unknown;
  // Only the name is wanted, so the function's bounds are not asked for.
  pc_function_bounds(pc, &name, nullptr, nullptr);
  if (!name)
    return nullptr;
  // The name may come from either symbol table, so the text is compared to see which symbol
  // supplied it. When neither matches, the name is still returned and its language stays unknown.
  if (const symbol *function = function_at_pc(pc); function && function->name
                                                    && std::strcmp(function->name, name) == 0)
    *language = function->language;
  else if (const msymbol *minimal = msymbol_at_pc(pc); minimal && minimal->name
                                                       && std::strcmp(minimal->name, name) == 0)
    *language = minimal->language;
  return name;
}

// Tells whether the frame's pc is a return address left by a normal call. The answer goes to
// line_at_pc as not_current, so that a caller shows the line of its call. After a signal handler
// or a call dummy the pc is the exact point where the frame stopped.
static bool newer_frame_is_ordinary (frame_record *frame)
{
  frame_record *newer = frame->newer;
  return newer && !newer->signal_trampoline && !frame_is_call_dummy(newer);
}

// The frame's arguments (lang's printer), under a catch point so that a value that cannot
// be read leaves the rest of the frame line.
static int print_arguments_request (void *frame)
{
  // The argument is untyped because call_catching_errors hands its callback a single void pointer.
  // A frame without a function symbol prints nothing, and the caller still writes the parentheses.
  auto *f = static_cast<frame_record *>(frame);
  if (symbol *function = function_of_frame(f))
    print_frame_arguments(function, f, -1, stdout);
  return 1;
}

// The interrupt poll and the busy tick run after the catch has ended, so an error raised by either
// is not swallowed by this guard.
static void print_arguments_guarded (frame_record *frame)
{
  call_catching_errors(print_arguments_request, frame, "", CATCH_ALL);
  poll_interrupt();
  if (on_busy_tick)
    on_busy_tick();
}

// source_flag picks the parts: 0 prints the frame line alone, 1 the frame line and the source
// line, -1 the source line alone, falling back to the frame line when no source is known. Level -1
// leaves out the "#n" prefix and is annotated as level 0. A zero print_args leaves the parentheses
// empty.
void print_stack_frame_entry (frame_record *frame, int level, int source_flag, int print_args)
{
  // These frames are not looked up in the symbol tables. The early return also leaves the listing
  // position and the default breakpoint location as they were.
  if (frame_is_call_dummy(frame) || frame->signal_trampoline)
    {
      annot_frame_begin(level == -1 ? 0 : level, frame->pc);
      if (level >= 0)
        paged_printf("#%-2d ", level);
      if (frame->signal_trampoline)
        {
          annot_signal_handler_caller();
          paged_printf("<signal handler called>\n");
        }
      else
        {
          annot_function_call();
          paged_printf("<function called from vorn>\n");
        }
      annot_frame_end();
      return;
    }

  pc_line where;
  // From here on a null file means that no line was found, and it governs the address, the " at
  // file:line" part and the source line alike.
  bool has_line = line_at_pc(frame->pc, newer_frame_is_ordinary(frame), &where);
  symtab *file = has_line ? where.file : nullptr;
  int language = language_unknown;
  const char *name = function_name_at(frame->pc, &language);

  if (source_flag == 0 || source_flag == 1 || (source_flag == -1 && !file))
    {
      annot_frame_begin(level == -1 ? 0 : level, frame->pc);
      if (level >= 0)
        paged_printf("#%-2d ", level);
      // The address shows that the pc is not at the start of its line: for a line starting at
      // 0x1000, pc 0x1004 is printed and pc 0x1000 is not. Without a file it is printed as well,
      // being the only location there is.
      if (print_address_setting && (!file || frame->pc != where.start))
        {
          annot_frame_address();
          paged_print_hex(frame->pc, stdout);
          annot_frame_address_end();
          paged_printf(" in ");
        }
      annot_frame_function_name();
      if (name)
        paged_print_symbol_name(stdout, name, language, DEMANGLE_OPT_QUALIFIERS);
      else
        paged_printf("??");
      set_wrap_point("   ");
      annot_frame_args();
      paged_printf(" (");
      if (print_args)
        print_arguments_guarded(frame);
      paged_printf(")");
      const char *file_name = file ? symtab_file_name(file) : nullptr;
      if (file_name)
        {
          annot_frame_source_begin();
          set_wrap_point("   ");
          paged_printf(" at ");
          annot_frame_source_file();
          paged_printf("%s", file_name);
          annot_frame_source_file_end();
          paged_printf(":");
          annot_frame_source_line();
          paged_printf("%d", where.line);
          annot_frame_source_end();
        }
      paged_printf("\n");
    }

  if (source_flag != 0 && file)
    {
      // Only -1 needs the address here, since with 1 the frame line above has already shown it.
      int mid_statement = source_flag == -1 && frame->pc != where.start;
      if (print_address_setting && mid_statement)
        {
          paged_print_hex(frame->pc, stdout);
          paged_printf("\t");
        }
      if (on_frame_source_listing)
        on_frame_source_listing(file, where.line, where.line + 1, 0);
      else
        print_source_line(file, where.line);
      center_next_listing(file, where.line);
    }
  if (source_flag != 0)
    remember_default_breakpoint_location(1, frame->pc, file, has_line ? where.line : 0);
  annot_frame_end();
  flush_stream(stdout);
}

namespace {
// Packs the arguments of print_stack_frame_entry into the one pointer that a guarded call can
// carry.
struct frame_print_request {
  frame_record *frame;
  int level;
  int source_flag;
};

int print_frame_request (void *argument)
{
  auto *request = static_cast<frame_print_request *>(argument);
  print_stack_frame_entry(request->frame, request->level, request->source_flag, 1);
  return 1;
}
} // namespace

// An error while printing ends here instead of in the calling command. The request may live on
// this function's stack because the guarded call is over before it returns.
void print_frame_guarded (frame_record *frame, int level, int source_flag)
{
  frame_print_request request = {frame, level, source_flag};
  call_catching_errors(print_frame_request, &request, "", CATCH_ALL);
}

// ---- Finding frames from arguments --------------------------------------------------

static void require_stack ()
{
  if (!target_has_stack())
    report_error("No stack.");
}

// Turns a command's argument into a frame. Words are split at blanks and each is evaluated as an
// expression, so "1+2" is one argument while "1 + 2" is three and is refused. A single number is
// tried as a level first and taken as a frame address only when the chain is too short.
static frame_record *frame_from_argument (const char *text)
{
  std::vector<target_address> words;
  if (text)
    {
      const char *p = text;
      while (*p)
        {
          while (*p == ' ' || *p == '\t')
            ++p;
          if (!*p)
            break;
          const char *start = p;
          while (*p && *p != ' ' && *p != '\t')
            ++p;
          if (words.size() == 5)
            report_error("Too many args in frame specification");
          words.push_back(eval_string_to_address(std::string(start, p).c_str()));
        }
    }
  // No argument, or one made of blanks only, means the selected frame.
  if (words.empty())
    {
      if (!selected_frame)
        report_error("No selected frame.");
      return selected_frame;
    }
  if (words.size() > 1)
    report_error("Too many args in frame specification");
  target_address n = words[0];
  frame_record *frame = innermost_frame();
  // With three frames, 2 stops at the outermost one, while 0x7ff0 runs off the end and leaves
  // frame null, which makes it an address below. The null test also bounds the walk for huge
  // numbers.
  for (target_address level = n; frame && level > 0; --level)
    frame = caller_frame(frame);
  if (frame && static_cast<int64_t>(n) >= 0)
    return frame;
  return make_frame_record(n, 0);
}

// The level of "frame" on the chain, 0 when it is not on it.
static int level_of_frame (frame_record *frame)
{
  // Frames are compared by pointer, so this relies on caller_frame giving the same record each
  // time it is asked. The result 0 does not tell the innermost frame from one made up from an
  // address.
  int level = 0;
  for (frame_record *f = innermost_frame(); f; f = caller_frame(f), ++level)
    if (f == frame)
      return level;
  return 0;
}

// ---- The commands -------------------------------------------------------------------

static void cmd_backtrace (const char *args, int from_tty)
{
  require_stack();
  // Counts are taken in 64 bits: any count the expression gives means "that many".
  int64_t count = -1;
  bool limited = false;
  if (args && *args)
    {
      count = value_to_integer(eval_string_to_value(args));
      limited = true;
    }
  frame_record *frame = innermost_frame();
  int level = 0;
  // With 10 frames and a count of -3, total is 10 and skip 7, so levels 7, 8 and 9 are printed
  // under their true numbers. A count of -20 exceeds the chain, so skip is 0 and all ten appear.
  // Clearing limited then lets the loop below run to the end of the chain.
  if (limited && count < 0)
    {
      // Only the outermost -count frames.
      int64_t total = 0;
      for (frame_record *f = frame; f; f = caller_frame(f))
        ++total;
      int64_t skip = count < -total ? 0 : total + count;
      for (; frame && skip > 0; --skip, ++level)
        frame = caller_frame(frame);
      limited = false;
    }
  // When there is no limit, count still goes down from its negative value but is not tested.
  for (; frame && (!limited || count > 0); frame = caller_frame(frame), ++level, --count)
    {
      poll_interrupt();
      // Flag 0 keeps the source lines out. The call is not guarded here, so an error other than
      // one from the arguments ends the whole backtrace.
      print_stack_frame_entry(frame, level, 0, 1);
    }
  // A frame left over means that the count, and not the end of the chain, stopped the loop.
  if (frame && limited && from_tty)
    paged_printf("(More stack frames follow...)\n");
}

// An address that is not on the chain is still selected, as a made-up frame with level 0.
void cmd_select_frame (const char *args, int)
{
  require_stack();
  frame_record *frame = frame_from_argument(args);
  select_frame_at_level(frame, level_of_frame(frame));
}

// The selection is complete before anything is printed, so a failure in printing does not undo it.
void cmd_frame (const char *args, int from_tty)
{
  cmd_select_frame(args, from_tty);
  print_frame_guarded(selected_frame, selected_frame_level, 1);
}

// Shared by the "up" and "down" families; direction is 1 for outwards and -1 for inwards. A
// negative argument reverses the command, so "up -2" moves two frames inwards.
static void move_selection (const char *args, int direction, const char *refusal)
{
  int count = args && *args ? static_cast<int>(value_to_integer(eval_string_to_value(args))) : 1;
  count *= direction;
  if (!target_has_stack() || !selected_frame)
    report_error("No stack.");
  int wanted = count;
  frame_record *frame = frame_at_relative_level(selected_frame, &count);
  // An unchanged count means that no step was possible. That is refused only when the user gave no
  // count; an explicit count at the end of the chain selects the same frame again without a
  // message.
  if (count == wanted && wanted != 0 && !(args && *args))
    report_error("%s", refusal);
  // wanted - count is the distance really moved: "up 5" with two callers leaves count at 3, so the
  // level grows by 2. For "down" the difference is negative and the level falls.
  select_frame_at_level(frame, selected_frame_level + (wanted - count));
}

static void cmd_up_silently (const char *args, int)
{
  move_selection(args, 1, "Initial frame selected; you cannot go up.");
}

static void cmd_up (const char *args, int from_tty)
{
  cmd_up_silently(args, from_tty);
  print_frame_guarded(selected_frame, selected_frame_level, 1);
}

static void cmd_down_silently (const char *args, int)
{
  move_selection(args, -1, "Bottom (i.e., innermost) frame selected; you cannot go down.");
}

static void cmd_down (const char *args, int from_tty)
{
  cmd_down_silently(args, from_tty);
  print_frame_guarded(selected_frame, selected_frame_level, 1);
}

static void cmd_info_frame (const char *args, int)
{
  require_stack();
  frame_record *frame = frame_from_argument(args);
  if (!frame)
    report_error("Invalid frame specified.");
  // Zero marks a register that the frame did not save, hence the clearing before the table is
  // filled. The entry for SP differs from the others: it is printed below as the previous frame's
  // sp itself, not as a place where a register was saved.
  target_address table[REGISTER_COUNT] = {};
  frame_saved_registers(frame, table);
  pc_line where;
  bool has_line = line_at_pc(frame->pc, newer_frame_is_ordinary(frame), &where);
  int language = language_unknown;
  const char *name = function_name_at(frame->pc, &language);
  (void) language;                     // "info frame" shows the name as it is

  // An argument may name a frame other than the selected one, so the selected level is shown only
  // without an argument.
  if ((args && *args) || selected_frame_level < 0)
    paged_printf("Stack frame at ");
  else
    paged_printf("Stack level %d, frame at ", selected_frame_level);
  paged_print_hex(frame->frame_address, stdout);
  paged_printf(":\n");
  paged_printf(" %s = ", register_names[PC_REGNUM]);
  paged_print_hex(frame->pc, stdout);
  set_wrap_point("   ");
  if (name)
    paged_printf(" in %s", name);
  set_wrap_point("   ");
  const char *file_name = has_line ? symtab_file_name(where.file) : nullptr;
  if (file_name)
    paged_printf(" (%s:%d)", file_name, where.line);
  paged_printf("; ");
  set_wrap_point("    ");
  paged_printf("saved %s ", register_names[PC_REGNUM]);
  paged_print_hex(frame->return_pc, stdout);
  paged_printf("\n");

  frame_record *caller = caller_frame(frame);
  frame_record *newer = frame->newer;
  if (frame_is_frameless(frame))
    paged_printf(" (FRAMELESS),");
  if (caller)
    {
      paged_printf(" called by frame at ");
      paged_print_hex(caller->frame_address, stdout);
    }
  // The comma joins the two halves, so it is needed only when both a caller and a newer frame
  // exist.
  if (newer && caller)
    paged_printf(",");
  set_wrap_point("   ");
  if (newer)
    {
      paged_printf(" caller of frame at ");
      paged_print_hex(newer->frame_address, stdout);
    }
  if (newer || caller)
    paged_printf("\n");
  if (has_line && where.file)
    paged_printf(" source language %s.\n", symtab_language_name(where.file));
  // Arguments and locals are both reported relative to the frame address; zero there is treated as
  // unknown, and the arguments are then not printed at all.
  if (frame->frame_address)
    {
      paged_printf(" Arglist at ");
      paged_print_hex(frame->frame_address, stdout);
      paged_printf(",");
      paged_printf(" args: ");
      print_arguments_guarded(frame);
      paged_printf("\n");
    }
  else
    paged_printf(" Arglist at unknown address.\n");
  if (frame->frame_address)
    {
      paged_printf(" Locals at ");
      paged_print_hex(frame->frame_address, stdout);
      paged_printf(",");
    }
  else
    paged_printf(" Locals at unknown address,");
  paged_printf(" Previous frame's sp is ");
  paged_print_hex(table[SP_REGNUM], stdout);
  paged_printf("\n");
  // shown chooses the separator, the heading before the first saved register and a comma before
  // later ones, and decides whether a closing newline is due.
  int shown = 0;
  for (int regno = 0; regno < REGISTER_COUNT; ++regno)
    if (regno != SP_REGNUM && table[regno])
      {
        paged_printf(shown ? "," : " Saved registers:\n ");
        set_wrap_point(" ");
        paged_printf(" %s at ", register_names[regno]);
        paged_print_hex(table[regno], stdout);
        ++shown;
      }
  if (shown)
    paged_printf("\n");
}

static void require_selected_frame ()
{
  if (!selected_frame)
    report_error("No frame selected.");
}

// Prints "name = value\n" for a variable of "frame"; its value through the language.
static void print_variable_line (symbol *s, frame_record *frame)
{
  paged_printf("%s = ", s->name);
  value_object *value = symbol_value_in_frame(s, frame);
  if (value)
    current_language->print_value(value, stdout, 0, 0);
  else
    paged_printf("???");
  paged_printf("\n");
}

// Statics count as locals, so those declared inside a function are listed too. Argument classes
// are left to is_argument_class, since a function's outermost block can hold both kinds.
static bool is_local_class (int c)
{
  return c == LOC_LOCAL || c == LOC_REG || c == LOC_STATIC || c == LOC_BASEREG;
}

static bool is_argument_class (int c)
{
  return c == LOC_ARG || c == LOC_ARG_BY_REFERENCE || c == LOC_REGPARM || c == LOC_REGPARM_ADDR
         || c == LOC_SHUFFLED_ARG || c == LOC_BASEREG_PARAM;
}

static void cmd_info_locals (const char *, int)
{
  require_selected_frame();
  block *b = block_of_frame(selected_frame);
  if (!b)
    {
      paged_printf("No symbol table info available.\n");
      return;
    }
  int printed = 0;
  // Goes from the innermost block at the pc outwards, so when a name is shadowed the inner
  // variable is printed first and the outer one follows.
  for (; b; b = b->outer_block)
    {
      for (int i = 0; i < b->symbol_count; ++i)
        if (is_local_class(b->symbols[i]->address_class))
          {
            print_variable_line(b->symbols[i], selected_frame);
            ++printed;
          }
      // The function's own block has been printed by now; stopping here keeps the file's variables
      // out of the list.
      if (b->function)
        break;
    }
  if (!printed)
    paged_printf("No locals.\n");
}

static void cmd_info_args (const char *, int)
{
  require_selected_frame();
  symbol *function = function_of_frame(selected_frame);
  if (!function)
    {
      paged_printf("No symbol table info available.\n");
      return;
    }
  block *b = function->value.function_block;
  int printed = 0;
  // A function symbol without a block prints "No arguments." through the test of b.
  for (int i = 0; b && i < b->symbol_count; ++i)
    if (is_argument_class(b->symbols[i]->address_class))
      {
        // The block can hold more than one symbol of the same name, and the lookup by name decides
        // which one's value is shown. The argument's own entry is used when the lookup finds
        // nothing.
        symbol *s = block_find_symbol(b, b->symbols[i]->name, NAMESPACE_VARIABLE);
        print_variable_line(s ? s : b->symbols[i], selected_frame);
        ++printed;
      }
  if (!printed)
    paged_printf("No arguments.\n");
}

// The search of the blocks after the frame's block for catch labels is not built: a
// frame with symbols answers that it has no catches.

// The catch labels (code labels) of the blocks that follow "b" in its block vector and
// end between the frame's pc and b's end: each printed with its file and line.  Answers
// how many were printed; *stop is set when one is named "default" (no outer level is
// searched after this one).
static int print_catch_labels (const block *b, target_address pc, bool *stop)
{
  int index = 0;
  // The end of a block is exclusive, so an address just inside it is needed to find the block
  // again: an end of 0x1040 gives 0x103c.
  target_address last = static_cast<target_address>(b->end - 4);
  block_vector *vector = blockvector_at_pc(last, &index);
  if (!vector)
    report_error("blockvector blotch");
  // index must be the position of b itself, because the scan starts with the block after it; any
  // other block there is an error.
  if (vector->blocks[index] != b)
    report_error("blockvector botch");
  int printed = 0;
  for (int i = index + 1; i < vector->block_count; ++i)
    {
      const block *inner = vector->blocks[i];
      if (inner->end < pc || inner->end >= last)
        continue;
      for (int j = 0; j < inner->symbol_count; ++j)
        {
          symbol *label = inner->symbols[j];
          if (label->address_class != LOC_CODE_LABEL)
            continue;
          paged_printf("%s", label->name);
          if (print_address)
            {
              paged_printf(" ");
              paged_print_hex(static_cast<target_address>(label->value.address), stdout);
            }
          // The label's own line when its reader kept one, else the line of its code.
          source_position where = source_line_at_pc(label->value.address, 0);
          paged_printf(" in file %s, line %d\n", where.symtab ? where.symtab->file_name : "",
                       label->line ? label->line : where.line);
          ++printed;
          // *stop is only ever set here, so the caller must clear it first. The remaining labels
          // of this call are still printed.
          if (std::strcmp(label->name, "default") == 0)
            *stop = true;
        }
    }
  return printed;
}

static void cmd_info_catch (const char *, int)
{
  require_selected_frame();
  block *b = block_of_frame(selected_frame);
  if (!b)
    {
      paged_printf("No symbol table info available.\n");
      return;
    }
  int printed = 0;
  bool stop = false;
  // Works outwards like "info locals", and ends after the function's block or after a level with a
  // "default" label.
  for (; b && !stop; b = b->outer_block)
    {
      printed += print_catch_labels(b, selected_frame->pc, &stop);
      if (b->function)
        break;
    }
  if (!printed)
    paged_printf("No catches.\n");
}

// How many frames "return" pops to make the frame at "address" and "pc" return: its
// distance from the innermost frame plus one.  A frame that is not on the chain (made up
// by "frame ADDRESS") cannot return: error, before anything is popped.
static int frames_to_pop (target_address address, target_address pc)
{
  int level = 0;
  for (frame_record *frame = innermost_frame(); frame; frame = caller_frame(frame), ++level)
    {
      poll_interrupt();
      // Address and pc must both match. The innermost frame gives 1, and its caller gives 2,
      // because the frames inside the returning one have to be popped as well.
      if (frame->frame_address == address && frame->pc == pc)
        return level + 1;
    }
  report_error("The selected frame is not on the stack.");
}

static void cmd_return (const char *args, int from_tty)
{
  if (!selected_frame)
    report_error("No selected frame.");
  // Both values are copied because the frame is looked for again by them after the argument has
  // been evaluated and the user asked.
  target_address address = selected_frame->frame_address;
  target_address pc = selected_frame->pc;
  // Called only for its error: a frame that cannot return is refused before the argument is
  // evaluated or a question asked.
  frames_to_pop(address, pc);
  int language = language_unknown;
  const char *name = function_name_at(pc, &language);
  char *demangled = print_demangle && name && language == language_cplus
                      ? demangle_name(name, DEMANGLE_OPT_QUALIFIERS) : nullptr;
  // The name is copied into a string so that the demangled buffer can be freed at once; freeing
  // null is harmless when nothing was demangled.
  std::string shown = demangled ? demangled : name ? name : "";
  std::free(demangled);
  // The value takes the function's return type (int when the function is unknown).
  bool has_value = args && *args;
  value_object *value = nullptr;
  if (has_value)
    {
      symbol *function = function_at_pc(pc);
      type_node *type = function ? type_resolve(function->type)->target_type : nullptr;
      value = value_convert_to_type(type ? type : builtin_int, eval_string_to_value(args));
      // The result is dropped on purpose: the contents are read now, while the frames and
      // registers that the value may come from still exist.
      value_contents(value);
    }
  // Asked only of an interactive user, and after the value has been worked out, so a bad
  // expression fails before the question.
  if (from_tty)
    {
      int confirmed = name ? ask_yes_no("Make %s return now? ", shown.c_str())
                           : ask_yes_no("Make selected stack frame return now? ");
      if (!confirmed)
        report_error("Not confirmed.");
    }
  // The distance is counted afresh, since evaluating the argument may have rebuilt the frame
  // chain.
  for (int pops = frames_to_pop(address, pc); pops > 0; --pops)
    {
      poll_interrupt();
      sh_pop_innermost_frame();
    }
  // Stored after the last pop, because popping restores registers and could overwrite the returned
  // value.
  if (has_value)
    value_store_as_return(value);
  // Level 0 is now the caller of the function that returned; it is selected in both cases but
  // printed only for an interactive user.
  if (from_tty)
    cmd_frame("0", 1);
  else
    cmd_select_frame("0", 0);
}

void init_stack_module ()
{
  register_top_command("backtrace", class_stack, cmd_backtrace,
                       "Print backtrace of all stack frames, or innermost COUNT frames.\n"
                       "With a negative argument, print outermost -COUNT frames.\n"
                       "Use of the 'full' qualifier also prints the values of the local variables.");
  register_top_alias("bt", "backtrace", class_stack, 0);
  register_top_alias("where", "backtrace", class_aliases, 0);
  // Shares the handler of "backtrace", so positive and negative counts work here too.
  register_info_command("stack", cmd_backtrace, "Backtrace of the stack, or innermost COUNT frames.");
  register_info_alias("s", "stack", 1);
  register_top_command("frame", class_stack, cmd_frame,
                       "Select and print a stack frame.\n"
                       "With no argument, print the selected stack frame.  (See also \"info frame\").\n"
                       "An argument specifies the frame to select.\n"
                       "It can be a stack frame number or the address of the frame.");
  register_top_alias("f", "frame", class_stack, 1);
  register_top_command("select-frame", class_stack, cmd_select_frame,
                       "Select a stack frame without printing anything.\n"
                       "An argument specifies the frame to select.\n"
                       "It can be a stack frame number or the address of the frame.");
  register_top_command("up", class_stack, cmd_up,
                       "Select and print stack frame that called this one.\n"
                       "An argument says how many frames up to go.");
  register_top_command("up-silently", class_support, cmd_up_silently,
                       "Same as the `up' command, but does not print anything.\n"
                       "This is useful in command scripts.");
  register_top_command("down", class_stack, cmd_down,
                       "Select and print stack frame called by this one.\n"
                       "An argument says how many frames down to go.");
  // "do" and "dow" begin both "down" and "down-silently"; the aliases settle them on "down".
  register_top_alias("do", "down", class_stack, 1);
  register_top_alias("dow", "down", class_stack, 1);
  register_top_command("down-silently", class_support, cmd_down_silently,
                       "Same as the `down' command, but does not print anything.\n"
                       "This is useful in command scripts.");
  register_top_command("return", class_stack, cmd_return,
                       "Make selected stack frame return to its caller.\n"
                       "Control remains in the debugger, but when control\n"
                       "is returned to the debugged program, it will return.\n"
                       "If an argument is given, it is an expression for the value to return.");
  register_info_command("frame", cmd_info_frame,
                        "All about selected stack frame, or frame at ADDR.");
  register_info_alias("f", "frame", 1);
  register_info_command("locals", cmd_info_locals, "Local variables of current stack frame.");
  register_info_command("args", cmd_info_args, "Argument variables of current stack frame.");
  register_info_command("catch", cmd_info_catch,
                        "Exceptions that can be caught in the current stack frame.");
}

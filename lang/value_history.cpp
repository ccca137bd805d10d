// lang/value_history.cpp: the value history ($1, $, $$, $$N) and the convenience variables
// ($name), with "show values" and "show convenience".
//
// Both stores own copies of their values, taken off the all-values chain so that they
// outlive the command that made them.  The history is a list of 60-slot chunks, newest
// first; value number k lives in slot (k - 1) mod 60 of its chunk.
#include <cstdlib>
#include <cstring>

#include "lang/parse.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"

// Evaluated results come in through value_history_append and go out through value_history_fetch,
// while named variables are found or created first and then read or assigned through the pointer
// that lookup returned. Both kinds of read hand out duplicates, so a caller never holds the stored
// object itself. The two "show" commands read through the same functions and release each
// duplicate as soon as it is printed. The stores live in file-level statics until their clear
// functions free them.
constexpr int HISTORY_CHUNK_SLOTS = 60;

// Only the head chunk can be partly filled; its unused slots are null.
struct value_history_chunk {
  value_history_chunk *next;                    // the next older chunk
  value_object *values[HISTORY_CHUNK_SLOTS];
};

struct convenience_var {
  convenience_var *next;        // older variable
  char *name;                   // without the "$"
  value_object *value;          // owned, never on the chain
};

static value_history_chunk *history_head = nullptr;
// Also the number of the newest value, and it fixes the number of chunks: 130 values take three,
// the head holding $121 to $130.
static int history_count = 0;
static int show_values_next = 1;      // where "show values +" starts
static convenience_var *convenience_list = nullptr;

// A copy of "value", fetched first, that belongs to its taker (off the chain).
static value_object *value_owned_copy (value_object *value)
{
  // Reading the contents before duplicating makes the stored copy keep the bytes of this moment
  // rather than depend on a later read.
  value_contents(value);
  value_object *copy = value_duplicate(value);
  value_unlink_from_chain(copy);
  return copy;
}

// ---- The value history ----------------------------------------------------------------

int value_history_append (value_object *value)
{
  value_object *kept = value_owned_copy(value);
  kept->modifiable = 0;
  // A multiple of 60, zero included, means there is no free slot: with 60 values stored, $61 opens
  // a new chunk and takes its slot 0.
  if (history_count % HISTORY_CHUNK_SLOTS == 0)
    {
      auto *chunk = static_cast<value_history_chunk *>(checked_alloc(sizeof(value_history_chunk)));
      std::memset(chunk, 0, sizeof *chunk);
      chunk->next = history_head;
      history_head = chunk;
    }
  history_head->values[history_count % HISTORY_CHUNK_SLOTS] = kept;
  return ++history_count;
}

int value_history_count ()
{
  return history_count;
}

value_object *value_history_fetch (int64_t n)
{
  // Zero and negative numbers count back from the newest: with 25 values, 0 gives $25 and -2 gives
  // $23. The sum is 64-bit, so a large request is not cut down before the range checks.
  int64_t absolute = n <= 0 ? n + history_count : n;
  if (absolute <= 0)
    {
      // Zero resolves to the count itself, so it gets here only when nothing is stored.
      if (n == 0)
        report_error("The history is empty.");
      if (n < INT32_MIN)
        report_error("History does not go back to $$%lld.", static_cast<long long>(-n));
      report_error("History does not go back to $$%d.", static_cast<int>(-n));
    }
  if (absolute > history_count)
    {
      if (absolute > INT32_MAX)
        report_error("History has not yet reached $%lld.", static_cast<long long>(absolute));
      report_error("History has not yet reached $%d.", static_cast<int>(absolute));
    }
  int number = static_cast<int>(absolute);
  value_history_chunk *chunk = history_head;
  // Chunks run newest first, so the walk is the difference of the two chunk indexes. With 130
  // values, $45 is 129/60 - 44/60 = 2 steps back, in slot 44.
  for (int back = (history_count - 1) / HISTORY_CHUNK_SLOTS - (number - 1) / HISTORY_CHUNK_SLOTS;
       back > 0; back--)
    chunk = chunk->next;
  return value_duplicate(chunk->values[(number - 1) % HISTORY_CHUNK_SLOTS]);
}

void value_history_clear ()
{
  while (history_head)
    {
      value_history_chunk *chunk = history_head;
      history_head = chunk->next;
      // Slots never filled are null, which free accepts.
      for (value_object *value : chunk->values)
        std::free(value);
      std::free(chunk);
    }
  history_count = 0;
  show_values_next = 1;
}

// ---- Convenience variables --------------------------------------------------------------

convenience_var *convenience_var_lookup_or_create (const char *name)
{
  // Asking for an unknown name is enough to create it, with a void value, and it is then listed by
  // "show convenience".
  for (convenience_var *v = convenience_list; v; v = v->next)
    if (std::strcmp(v->name, name) == 0)
      return v;
  auto *v = static_cast<convenience_var *>(checked_alloc(sizeof(convenience_var)));
  v->name = copy_string(name);
  v->value = value_new_of_type(builtin_void);
  value_unlink_from_chain(v->value);
  v->next = convenience_list;
  convenience_list = v;
  return v;
}

// The duplicate carries a pointer back to its variable, which marks it as assignable; that pointer
// is good only until convenience_vars_clear.
value_object *convenience_var_value (convenience_var *variable)
{
  value_object *copy = value_duplicate(variable->value);
  copy->lval = LVAL_CONVENIENCE;
  copy->location.variable = variable;
  copy->modifiable = 1;
  return copy;
}

void convenience_var_assign (convenience_var *variable, value_object *value)
{
  // The copy is complete before the old value is freed, so assigning a variable's own stored value
  // still works.
  value_object *copy = value_owned_copy(value);
  copy->modifiable = 1;
  std::free(variable->value);
  variable->value = copy;
}

// Overwrites part of the stored value in place, leaving its type and length alone. An offset
// outside the value is ignored.
void convenience_var_assign_component (convenience_var *variable, int offset, int bit_position,
                                       int bit_size, value_object *value)
{
  int room = value_length(variable->value);
  if (offset < 0 || offset > room)
    return;
  unsigned char *bytes = variable->value->contents + offset;
  if (bit_size)
    {
      // A bit-field that would run past the end is dropped whole, not trimmed.
      if (bit_position + bit_size <= 8 * (room - offset))
        bitfield_store(bytes, value_to_integer(value), bit_position, bit_size);
      return;
    }
  int length = value_length(value);
  // Whole bytes are trimmed instead: 4 bytes at offset 6 of an 8-byte value store only 2.
  if (length > room - offset)
    length = room - offset;
  std::memcpy(bytes, value_contents(value), length);
}

const char *convenience_var_name (const convenience_var *variable)
{
  return variable->name;
}

void convenience_vars_clear ()
{
  while (convenience_list)
    {
      convenience_var *v = convenience_list;
      convenience_list = v->next;
      std::free(v->name);
      std::free(v->value);
      std::free(v);
    }
}

void convenience_var_set_integer (const char *name, type_node *type, int64_t number)
{
  // The assignment keeps its own copy off the chain, so freeing back to the mark releases just the
  // temporary integer.
  value_chain_mark_t mark = value_chain_mark();
  convenience_var_assign(convenience_var_lookup_or_create(name), value_new_integer(type, number));
  value_chain_free_back_to(mark);
}

// ---- The commands -----------------------------------------------------------------------

void cmd_show_values (const char *argument, int from_tty)
{
  int first;
  if (!argument)
    first = history_count - 9;
  else if (std::strcmp(argument, "+") == 0)
    first = show_values_next;
  else
    {
      // Starting five before the request puts it inside the ten shown: 20 lists $15 to $24.
      int64_t number = static_cast<int64_t>(eval_string_to_address(argument)) - 5;
      first = number < 1 ? 1 : number > INT32_MAX ? INT32_MAX : static_cast<int>(number);
    }
  if (first < 1)
    first = 1;
  // The 64-bit index keeps first + 10 from overflowing when first is near INT32_MAX.
  for (int64_t i = first; i < static_cast<int64_t>(first) + 10 && i <= history_count; i++)
    {
      value_chain_mark_t mark = value_chain_mark();
      paged_printf("$%d = ", static_cast<int>(i));
      print_value_object(value_history_fetch(i), stdout, 0, 2);
      paged_printf("\n");
      value_chain_free_back_to(mark);
    }
  // Moves on by ten even if fewer were printed, and stops at INT32_MAX rather than overflow.
  show_values_next = first > INT32_MAX - 10 ? INT32_MAX : first + 10;
  // An empty line after "show values N" goes on with the next ten.
  if (from_tty && argument)
    set_repeat_command_text("show values +");
}

void cmd_show_convenience (const char *, int)
{
  if (!convenience_list)
    {
      raw_printf("No debugger convenience variables now defined.\n"
                 "Convenience variables have names starting with \"$\";\n"
                 "use \"set\" as in \"set $foo = 5\" to define them.\n");
      return;
    }
  for (convenience_var *v = convenience_list; v; v = v->next)
    {
      // Freeing per variable keeps the duplicates from piling up on the chain during a long
      // listing.
      value_chain_mark_t mark = value_chain_mark();
      paged_printf("$%s = ", v->name);
      print_value_object(convenience_var_value(v), stdout, 0, 2);
      paged_printf("\n");
      value_chain_free_back_to(mark);
    }
}

void value_module_init ()
{
  register_command("convenience", class_none, cmd_show_convenience,
                   "Debugger convenience (\"$foo\") variables.\n"
                   "These variables are created when you assign them values;\n"
                   "thus, \"print $foo=1\" gives \"$foo\" the value 1.  Values may be any type.\n"
                   "\n"
                   "A few convenience variables are given values automatically:\n"
                   "\"$_\"holds the last address examined with \"x\" or \"info lines\",\n"
                   "\"$__\" holds the contents of the last address examined with \"x\".",
                   &show_subcommands);
  register_command("values", class_none, cmd_show_values,
                   "Elements of value history around item number IDX (or last ten).",
                   &show_subcommands);
}

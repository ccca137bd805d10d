// core/commands.cpp: command lists, registration, lookup, help and completion.
//
// Divisions: the lists; records and references; registration; lookup; help; completion.
#include "core/services.h"
#include "core/commands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/strings.h"
#include "core/cli.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"

// ---- The lists ----------------------------------------------------------------------

command_record *top_level_commands = nullptr;
// These globals are only list heads; the entries hang off them through next_command. A prefix
// command stores the address of a head, not its value, so entries linked in later show up under
// the prefix without touching its record.
command_record *info_subcommands = nullptr;
command_record *set_subcommands = nullptr;
command_record *show_subcommands = nullptr;
command_record *set_history_list = nullptr;
command_record *show_history_list = nullptr;
command_record *set_print_list = nullptr;
command_record *show_print_list = nullptr;
command_record *set_endian_list = nullptr;

// Records taken off their lists.  They are kept (never freed): a command that is running
// or an outside pointer may still hold one.
static command_record *retired_commands = nullptr;

// Only the address of this record matters. It is all zero, so its command_name is null; code that
// gets a lookup result has to compare it with ambiguous_command before reading fields.
static command_record ambiguous_marker_record;
command_record *const ambiguous_command = &ambiguous_marker_record;

// Drops the heads without releasing the records, and leaves retired_commands as it is. It must run
// before registration, since everything linked earlier becomes unreachable from the lists.
void init_command_lists ()
{
  top_level_commands = nullptr;
  info_subcommands = nullptr;
  set_subcommands = nullptr;
  show_subcommands = nullptr;
  set_history_list = nullptr;
  show_history_list = nullptr;
  set_print_list = nullptr;
  show_print_list = nullptr;
  set_endian_list = nullptr;
}

// A topic is an entry with nothing to run. Settings also have a null handler, so after_change is
// tested too; otherwise every plain setting would be taken for a topic and skipped by lookups that
// ignore topics.
bool command_is_help_topic (const command_record *c)
{
  return !c->handler && !c->after_change;
}

// ---- Records and references ---------------------------------------------------------

static command_record *commands_new_record ()
{
  // Zeroed memory gives each field that is not set here its "none" value: no hook, no alias
  // target, no sub-list, no secret word, unknown words not allowed.
  auto *c = static_cast<command_record *>(std::calloc(1, sizeof(command_record)));
  if (!c)
    report_out_of_memory(sizeof(command_record));
  c->class_ = class_none;
  c->completer = core_complete_symbol_names;
  return c;
}

// Calls "visit" on every entry of "list" and, once per list, of the sub-lists below it.
template <typename Visit>
static void commands_walk (command_record *list, std::vector<command_record *> &seen,
                           Visit &visit)
{
  for (command_record *c = list; c; c = c->next_command)
    {
      visit(c);
      if (c->prefix_list && *c->prefix_list)
        {
          command_record *sub = *c->prefix_list;
          bool known = false;
          // The same sub-list can hang below several entries, because an alias copies the
          // prefix_list of its target. Remembering list heads in "seen" keeps such a list from
          // being walked twice and ends the recursion if a list leads back to itself.
          for (command_record *s : seen)
            known = known || s == sub;
          if (!known)
            {
              seen.push_back(sub);
              commands_walk(sub, seen, visit);
            }
        }
    }
}

// Walks the fixed roots and everything below them, sharing one "seen" vector. The nested roots are
// named as well, so their entries are reached even when no prefix command points at them yet; a
// root already met below another one is skipped. The callback may change fields of an entry but
// must not relink lists during the walk.
template <typename Visit>
static void commands_walk_all (Visit visit)
{
  command_record *roots[] = { top_level_commands, info_subcommands, set_subcommands,
                              show_subcommands, set_history_list, show_history_list,
                              set_print_list, show_print_list, set_endian_list };
  std::vector<command_record *> seen;
  for (command_record *root : roots)
    {
      bool known = false;
      for (command_record *s : seen)
        known = known || s == root;
      if (!known && root)
        {
          seen.push_back(root);
          commands_walk(root, seen, visit);
        }
    }
}

// Aliases of "old" now stand for "replacement"; the hook of "old" moves over with it.
static void commands_repoint (command_record *old, command_record *replacement)
{
  // An alias holds its own copies of the handler and doc, so changing alias_target alone would
  // leave it running and describing the retired command.
  commands_walk_all([&] (command_record *c) {
    if (c->alias_target != old)
      return;
    c->alias_target = replacement;
    c->handler = replacement->handler;
    c->doc = replacement->doc;
  });
  // The hook link runs both ways, so both ends are changed together. A hook already present on the
  // replacement wins, and the old one then stays with the retired record.
  if (old->hook && !replacement->hook)
    {
      replacement->hook = old->hook;
      old->hook->hooked_command = replacement;
      old->hook = nullptr;
    }
}

// Aliases of "c" take its current doc (after "document" replaced it).
void commands_refresh_alias_docs (command_record *c)
{
  commands_walk_all([&] (command_record *e) {
    if (e->alias_target == c)
      e->doc = c->doc;
  });
}

// Takes every entry named "name" off "list"; returns the last one taken, or null.
static command_record *commands_unlink (const char *name, command_record **list)
{
  command_record *last_removed = nullptr;
  command_record **link = list;
  while (*link)
    {
      command_record *c = *link;
      if (std::strcmp(c->command_name, name) != 0)
        {
          link = &c->next_command;
          continue;
        }
      *link = c->next_command;
      // If the entry being removed is itself a hook, the command it was attached to must forget
      // it, or it would keep pointing at a retired record. The entry's own hook field is left set
      // on purpose of the next step: commands_repoint reads it to carry the hook over.
      if (c->hooked_command)
        {
          c->hooked_command->hook = nullptr;
          c->hooked_command = nullptr;
        }
      // next_command now chains the retired records, so the link to the old neighbour is gone.
      // Code that unlinks while iterating over a list has to fetch the next entry first.
      c->next_command = retired_commands;
      retired_commands = c;
      last_removed = c;
    }
  return last_removed;
}

// Keeps the list in strcmp order, which help and completion output follow. An equal name would go
// after the existing ones, but the registration functions unlink the name beforehand, so names
// stay unique within a list.
static void commands_link_sorted (command_record *c, command_record **list)
{
  command_record **link = list;
  while (*link && std::strcmp((*link)->command_name, c->command_name) <= 0)
    link = &(*link)->next_command;
  c->next_command = *link;
  *link = c;
}

// ---- Registration -------------------------------------------------------------------

void unregister_command (const char *name, command_record **list)
{
  commands_unlink(name, list);
}

// Registering a name again replaces the earlier entry: it is retired first, the new record is
// linked in, and then aliases and the hook are moved over. The old record has to stay allocated
// for this, as aliases are found by comparing their target with its address. The name and doc
// pointers are stored, not copied, so both texts must outlive the record.
command_record *register_command (const char *name, int class_, command_function handler,
                                  const char *doc, command_record **list)
{
  command_record *old = commands_unlink(name, list);
  command_record *c = commands_new_record();
  c->command_name = name;
  c->class_ = class_;
  c->handler = handler;
  c->doc = doc;
  commands_link_sorted(c, list);
  if (old)
    commands_repoint(old, c);
  return c;
}

// The prefix_name is the full typed path including a trailing blank, such as "info ", because the
// help and error texts cut off its last character. An allow_unknown of 0 makes resolve_command
// reject an unmatched word after the prefix, a positive value leaves it as the argument, and a
// negative value accepts an ambiguous word as well.
command_record *register_prefix_command (const char *name, int class_,
                                         command_function handler, const char *doc,
                                         command_record **sub_list, const char *prefix_name,
                                         int allow_unknown, command_record **list)
{
  command_record *c = register_command(name, class_, handler, doc, list);
  c->prefix_list = sub_list;
  c->prefix_name = prefix_name;
  c->allow_unknown = static_cast<signed char>(allow_unknown);
  return c;
}

command_record *register_abbrev_prefix_command (const char *name, int class_,
                                                command_function handler, const char *doc,
                                                command_record **sub_list,
                                                const char *prefix_name, int allow_unknown,
                                                command_record **list)
{
  command_record *c = register_prefix_command(name, class_, handler, doc, sub_list,
                                              prefix_name, allow_unknown, list);
  c->abbrev_flag = 1;
  return c;
}

// The old name goes through the normal lookup, so it may consist of several words or be
// abbreviated, but "list" must already hold it. If it is unknown or only a help topic, no alias is
// made, any existing entry called "name" is removed and the result is null. An ambiguous old name
// normally raises the lookup's error instead.
command_record *register_command_alias (const char *name, const char *old_name, int class_,
                                        int abbrev_flag, command_record **list)
{
  const char *cursor = old_name;
  command_record *old = resolve_command(&cursor, *list, "", 1, true);
  if (!old)
    {
      commands_unlink(name, list);
      return nullptr;
    }
  command_record *c = register_command(name, class_, old->handler, old->doc, list);
  c->prefix_list = old->prefix_list;
  c->prefix_name = old->prefix_name;
  c->allow_unknown = old->allow_unknown;
  c->abbrev_flag = static_cast<unsigned char>(abbrev_flag);
  c->alias_target = old;
  return c;
}

// Does nothing when called, but being non-null it marks a record as a setting rather than a help
// topic; see command_is_help_topic.
void setting_changed_noop (const char *, int, command_record *)
{
}

// Gives an entry a non-null handler when there is nothing to do, so that it counts as a command
// and not as a help topic.
void empty_command_handler (const char *, int)
{
}

// The record refers to the variable by address, so the variable must live as long as the setting
// and its type must fit "kind", which the compiler cannot check through the void pointer.
command_record *register_setting (const char *name, int class_, var_type kind, void *var,
                                  const char *doc, command_record **list)
{
  command_record *c = register_command(name, class_, nullptr, doc, list);
  c->type = cmd_set;
  c->var = var;
  c->kind = kind;
  c->after_change = setting_changed_noop;
  return c;
}

command_record *register_enum_setting (const char *name, int class_,
                                       const char *const *words, const char **var,
                                       const char *doc, command_record **list)
{
  command_record *c = register_setting(name, class_, kind_choice, var, doc, list);
  c->choice_words = words;
  return c;
}

// Builds the "show" twin by copying the whole "set" record, so both share the variable, kind,
// choice words and completer. Changes made to the set record afterwards do not reach the twin;
// finish setting it up before calling this.
command_record *derive_show_command (command_record *set_record, command_record **show_list)
{
  command_record *old = commands_unlink(set_record->command_name, show_list);
  command_record *c = commands_new_record();
  *c = *set_record;
  // These fields describe the set record's own place and relations. Copied as they are, they would
  // splice the show list into the set list or give one hook two owners.
  c->next_command = nullptr;
  c->hook = nullptr;
  c->hook_running = false;
  c->hooked_command = nullptr;
  c->alias_target = nullptr;
  c->type = cmd_show;
  c->doc_owned = false;
  const char *doc = set_record->doc ? set_record->doc : "";
  // The doc has to begin with exactly "Set ": "Set line width." becomes "Show line width." in a
  // heap string the new record owns. Any other doc is only reported; the twin is still registered
  // and shares the original text, so doc_owned stays false.
  if (std::strncmp(doc, "Set ", 4) == 0)
    {
      std::string show_doc = std::string("Show ") + (doc + 4);
      c->doc = copy_string(show_doc.c_str());
      c->doc_owned = true;
    }
  else
    raw_fputs("VORN internal error: Bad docstring for set command\n", stderr);
  commands_link_sorted(c, show_list);
  if (old)
    commands_repoint(old, c);
  return c;
}

command_record *register_top_command (const char *name, int class_, command_function handler,
                                      const char *doc)
{
  return register_command(name, class_, handler, doc, &top_level_commands);
}

command_record *register_top_alias (const char *name, const char *old_name, int class_,
                                    int abbrev_flag)
{
  return register_command_alias(name, old_name, class_, abbrev_flag, &top_level_commands);
}

command_record *register_info_command (const char *name, command_function handler,
                                       const char *doc)
{
  return register_command(name, class_none, handler, doc, &info_subcommands);
}

command_record *register_info_alias (const char *name, const char *old_name, int abbrev_flag)
{
  return register_command_alias(name, old_name, class_running, abbrev_flag,
                                &info_subcommands);
}

// ---- Lookup -------------------------------------------------------------------------

static bool commands_is_word_char (char c)
{
  // The cast is needed because isalnum is undefined for negative values, which bytes above 127
  // have where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

static void commands_skip_blanks (const char **cursor)
{
  while (**cursor == ' ' || **cursor == '\t')
    (*cursor)++;
}

// Matches one word, then descends into sub-lists as far as words keep matching. Returns null for
// no match, ambiguous_command for several, otherwise the deepest record with aliases replaced by
// their targets. The cursor ends up behind the last matched word; on null or an ambiguous word it
// stands at the start of that word, so callers can quote it.
command_record *find_command_word (const char **cursor, command_record *list,
                                   command_record **found_in_prefix,
                                   bool ignore_help_classes)
{
  if (found_in_prefix)
    *found_in_prefix = nullptr;
  commands_skip_blanks(cursor);
  const char *start = *cursor;
  const char *end = start;
  while (commands_is_word_char(*end))
    end++;
  if (end == start)
    return nullptr;

  // Only the typed word is lowered, not the names it is compared with, so a command name
  // containing capitals cannot be matched here.
  std::string word(start, end);
  for (char &ch : word)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

  command_record *found = nullptr;
  int match_count = 0;
  for (command_record *c = list; c; c = c->next_command)
    {
      if (std::strncmp(c->command_name, word.c_str(), word.size()) != 0)
        continue;
      if (ignore_help_classes && command_is_help_topic(c))
        continue;
      found = c;
      match_count++;
      // A full match beats longer names and ends the search. With "step" and "stepi" in the list,
      // "step" finds the first at once, while "ste" matches both and is ambiguous. An alias counts
      // as a match of its own, even beside its target.
      if (c->command_name[word.size()] == '\0')
        {
          match_count = 1;
          break;
        }
    }
  if (!found)
    return nullptr;
  if (match_count > 1)
    return ambiguous_command;

  *cursor = end;
  if (found->alias_target)
    found = found->alias_target;
  if (!found->prefix_list)
    return found;

  // The next word is tried on a copy of the cursor, so when it names no subcommand the cursor
  // stays right behind the prefix word and the rest can serve as its argument.
  const char *rest = *cursor;
  command_record *deeper_prefix = nullptr;
  command_record *sub = find_command_word(&rest, *found->prefix_list, &deeper_prefix,
                                          ignore_help_classes);
  if (!sub)
    return found;
  *cursor = rest;
  // Reports the prefix whose list held the result. For "set print x" the inner call reports
  // "print" and the outer one passes that on instead of "set". An ambiguous subword takes this
  // path too, which tells the caller which list to show candidates from.
  if (found_in_prefix)
    *found_in_prefix = deeper_prefix ? deeper_prefix : found;
  return sub;
}

// The candidates of an ambiguous word in "list": the names that begin with the word
// "cursor" starts with, as the lookup matched it (lower case, up to the first character
// that is no word character); joined with ", ", ".." when too long.
static std::string commands_ambiguity_list (command_record *list, const char *cursor)
{
  std::string word;
  for (const char *p = cursor; commands_is_word_char(*p); p++)
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  std::string names;
  for (command_record *c = list; c; c = c->next_command)
    {
      if (std::strncmp(word.c_str(), c->command_name, word.size()) != 0)
        continue;
      // The 6 leaves room for the separator and the closing dots. With 80 characters collected, a
      // name of 14 gives 100, so ".." is added instead and the list ends; the result stays below
      // 100 characters.
      if (names.size() + std::strlen(c->command_name) + 6 > 99)
        {
          names += "..";
          break;
        }
      if (!names.empty())
        names += ", ";
      names += c->command_name;
    }
  return names;
}

// "length" bytes of "text" as typed, for a message: printable characters as they are,
// control characters as their escapes ("\b", "\e", "\001") and every byte above 126 in
// octal ("\303"), so the message shows exactly what was typed, whatever the terminal's
// character set, and cannot itself move the terminal's cursor.
static std::string commands_typed_text (const char *text, size_t length)
{
  std::string out;
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 32 && c <= 126)
        out += static_cast<char>(c);
      else if (c < 32)
        out += escaped_text(text + i, 1, 0);
      else
        {
          // Three digits are printed for each byte, so a digit typed right after it cannot be read
          // as part of the escape. Byte 127 also lands here and appears as "\177".
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%.3o", c);
          out += octal;
        }
    }
  return out;
}

// True for the bytes of an unknown word: letters, digits, "-", and the control
// characters and bytes above 126 typed into it (blanks and tabs end it).
static bool commands_is_unknown_word_char (char ch)
{
  unsigned char c = static_cast<unsigned char>(ch);
  if (std::isalnum(c) || c == '-')
    return true;
  return (c < 32 || c >= 127) && c != ' ' && c != '\t' && c != '\0';
}

// The word need not end at word_length, hence the explicit length. With prefix "info " the message
// reads "Undefined info command" and suggests "help info"; the precision drops the trailing blank.
// With an empty prefix both the blank and the name vanish, leaving "help".
[[noreturn]] static void commands_undefined (const char *prefix_name, const char *word,
                                             size_t word_length)
{
  int prefix_length = static_cast<int>(std::strlen(prefix_name));
  report_error("Undefined %scommand: \"%s\".  Try \"help%s%.*s\".", prefix_name,
               commands_typed_text(word, word_length).c_str(), prefix_length ? " " : "",
               prefix_length ? prefix_length - 1 : 0, prefix_name);
}

// Turns the results of find_command_word into errors or a usable record, leaving the cursor at the
// first argument. The caller's allow_unknown and prefix_name apply to the first word; once a
// prefix has matched, the values in that prefix's record decide.
command_record *resolve_command (const char **cursor, command_record *list,
                                 const char *prefix_name, int allow_unknown,
                                 bool ignore_help_classes)
{
  command_record *prefix = nullptr;
  command_record *c = find_command_word(cursor, list, &prefix, ignore_help_classes);

  if (!c)
    {
      if (allow_unknown)
        return nullptr;
      const char *word = *cursor;
      while (*word == ' ' || *word == '\t')
        word++;
      const char *end = word;
      while (commands_is_unknown_word_char(*end))
        end++;
      commands_undefined(prefix_name, word, static_cast<size_t>(end - word));
    }

  if (c == ambiguous_command)
    {
      int local_allow_unknown = prefix ? prefix->allow_unknown : allow_unknown;
      const char *local_prefix = prefix ? prefix->prefix_name : prefix_name;
      command_record *local_list = prefix ? *prefix->prefix_list : list;
      // A negative value accepts the ambiguous word as an argument: the prefix itself is returned
      // with the cursor still on that word. Without a prefix the result is null.
      if (local_allow_unknown < 0)
        return prefix;
      std::string names = commands_ambiguity_list(local_list, *cursor);
      report_error("Ambiguous %scommand \"%s\": %s.", local_prefix,
                   commands_typed_text(*cursor, std::strlen(*cursor)).c_str(), names.c_str());
    }

  commands_skip_blanks(cursor);
  // Text left over behind such a prefix means that its next word matched no subcommand. The whole
  // rest is quoted, so "info zzz 3" complains about "zzz 3".
  if (c->prefix_list && **cursor && c->allow_unknown == 0)
    commands_undefined(c->prefix_name, *cursor, std::strlen(*cursor));
  return c;
}

// ---- Help ---------------------------------------------------------------------------

void print_doc_first_line (FILE *stream, const char *doc)
{
  if (!doc)
    return;
  // The summary ends at the first period, comma or newline, whichever comes first: "show x, then
  // y." is listed as "Show x". The opening words of a doc therefore have to make sense alone.
  size_t length = std::strcspn(doc, ".,\n");
  std::string line(doc, length);
  if (!line.empty() && std::islower(static_cast<unsigned char>(line[0])))
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  paged_fputs(line.c_str(), stream);
}

void list_class_commands (command_record *list, int class_, const char *prefix_name,
                          bool recurse, FILE *stream)
{
  for (command_record *c = list; c; c = c->next_command)
    {
      if (c->abbrev_flag)
        continue;
      // Topics match only the two special classes, never an ordinary class, although they carry a
      // class number: that number names the group whose members print_command_help lists.
      bool matches = class_ == class_none
                     || (class_ == class_help_list && command_is_help_topic(c))
                     || (c->class_ == class_ && !command_is_help_topic(c));
      if (matches)
        {
          paged_fprintf(stream, "%s%s -- ", prefix_name, c->command_name);
          print_doc_first_line(stream, c->doc);
          paged_fputs("\n", stream);
        }
      // The descent does not depend on whether the prefix itself matched, so subcommands of the
      // wanted class are found below prefixes of other classes.
      if (recurse && c->prefix_list)
        list_class_commands(*c->prefix_list, class_, c->prefix_name, recurse, stream);
    }
}

void print_command_list_help (command_record *list, const char *prefix_name, int class_,
                              FILE *stream)
{
  // For "info " the three pieces are "info", " info" and "info sub", giving "List of info
  // subcommands" and "help info". At the top level all are empty and the same formats read "List
  // of commands" and "help".
  std::string stem = prefix_name && *prefix_name
                       ? std::string(prefix_name, std::strlen(prefix_name) - 1)
                       : std::string();
  std::string blank_stem = stem.empty() ? std::string() : " " + stem;
  std::string stem_sub = stem.empty() ? std::string() : stem + " sub";

  if (class_ == class_help_list)
    paged_fprintf(stream, "List of classes of %scommands:\n\n", stem_sub.c_str());
  else
    paged_fprintf(stream, "List of %scommands:\n\n", stem_sub.c_str());
  // Only ordinary classes, which are not negative, are searched through sub-lists; the special
  // classes show a single level.
  list_class_commands(list, class_, prefix_name ? prefix_name : "", class_ >= 0, stream);
  if (class_ == class_help_list)
    paged_fprintf(stream,
                  "\nType \"help%s\" followed by a class name for a list of commands in that "
                  "class.",
                  blank_stem.c_str());
  paged_fprintf(stream,
                "\nType \"help%s\" followed by %scommand name for full documentation.\n"
                "Command name abbreviations are allowed if unambiguous.\n",
                blank_stem.c_str(), stem_sub.c_str());
}

void print_command_help (const char *argument, FILE *stream)
{
  if (!argument)
    {
      print_command_list_help(top_level_commands, "", class_help_list, stream);
      return;
    }
  const char *cursor = argument;
  // Unlike execution-style lookups, this one keeps help topics, since a class name is a valid
  // argument here. Unknown words raise an error.
  command_record *c = resolve_command(&cursor, top_level_commands, "", false, false);
  if (!c)
    return;
  paged_fputs(c->doc ? c->doc : "", stream);
  paged_fputs("\n", stream);
  // A plain command is done after its doc. A prefix goes on to list its subcommands, and a topic
  // lists the top-level commands registered under its class.
  if (!c->prefix_list && !command_is_help_topic(c))
    return;
  paged_fputs("\n", stream);
  if (c->prefix_list)
    print_command_list_help(*c->prefix_list, c->prefix_name, class_none, stream);
  else
    print_command_list_help(top_level_commands, "", c->class_, stream);
  if (c->hook)
    paged_fprintf(stream, "\nThis command has a hook defined: %s\n", c->hook->command_name);
}

void cmd_help (const char *argument, int)
{
  print_command_help(argument, stdout);
}

// ---- Completion ---------------------------------------------------------------------

const char *const completion_word_breaks = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-";
// Lacks the "-" of the general set, because command names may contain it and must be completed as
// one word.
const char *const completion_command_word_breaks = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,";
static const char *const completion_quote_characters = "'";
static const char *completion_breaks_in_force = completion_word_breaks;

const char *completion_current_word_breaks () { return completion_breaks_in_force; }

void free_completion_array (char **array)
{
  if (!array)
    return;
  for (char **p = array; *p; p++)
    std::free(*p);
  std::free(array);
}

// A growing null-terminated array of heap strings, as the completers return them.
struct completion_array {
  char **items = nullptr;
  size_t count = 0;
  size_t room = 0;
};

static void completion_add (completion_array &array, std::string text)
{
  // One slot is kept for the terminator: with room for 10, the array grows to 20 before the tenth
  // item goes in. The array is thus terminated after each addition.
  if (array.count + 1 >= array.room)
    {
      size_t room = array.room ? array.room * 2 : 10;
      auto **grown = static_cast<char **>(std::realloc(array.items, room * sizeof(char *)));
      if (!grown)
        report_out_of_memory(room * sizeof(char *));
      array.items = grown;
      array.room = room;
    }
  array.items[array.count++] = copy_string(text.c_str());
  array.items[array.count] = nullptr;
}

// The candidate "name", which matched "text", re-based so that it replaces from "word".
static std::string completion_rebase (const char *name, const char *text, const char *word)
{
  // "text" and "word" must point into the same buffer, as their distance decides the result. If
  // "word" starts later, the name loses what is already typed: text "foo-ba" with word at "ba"
  // turns "foo-bar" into "bar". If it starts earlier, the typed characters between them are put in
  // front.
  if (word == text)
    return name;
  if (word > text)
    return std::string(name + (word - text));
  return std::string(word, static_cast<size_t>(text - word)) + name;
}

static char **completion_finish (completion_array &array)
{
  if (!array.count)
    {
      std::free(array.items);
      return nullptr;
    }
  // Shrinking is optional: if realloc fails, the original block is still valid and is returned
  // unchanged.
  auto **trimmed = static_cast<char **>(std::realloc(array.items,
                                                     (array.count + 1) * sizeof(char *)));
  return trimmed ? trimmed : array.items;
}

char **command_completions (command_record *list, const char *text, const char *word)
{
  completion_array array;
  size_t length = std::strlen(text);
  for (command_record *c = list; c; c = c->next_command)
    {
      // An empty "text" has length 0 and so matches each name. Entries flagged as abbreviations
      // are left out to keep shorthand from crowding the candidates.
      if (std::strncmp(c->command_name, text, length) != 0 || c->abbrev_flag)
        continue;
      if (command_is_help_topic(c) && !c->prefix_list)
        continue;
      completion_add(array, completion_rebase(c->command_name, text, word));
    }
  return completion_finish(array);
}

char **word_completions (const char *const *words, const char *text, const char *word)
{
  completion_array array;
  size_t length = std::strlen(text);
  for (const char *const *w = words; w && *w; w++)
    if (std::strncmp(*w, text, length) == 0)
      completion_add(array, completion_rebase(*w, text, word));
  return completion_finish(array);
}

char **complete_paths (const char *, const char *)
{
  // The line editor's file-name generator yields no names in this configuration: the
  // result holds only the terminator.
  auto **array = static_cast<char **>(std::calloc(1, sizeof(char *)));
  if (!array)
    report_out_of_memory(sizeof(char *));
  return array;
}

// A null result and an array holding only the terminator mean the same to complete_command_line:
// no candidates.
char **complete_nothing (const char *, const char *)
{
  return nullptr;
}

// The completions of the line "line" (cut at "cursor") for the word "text".
static char **completion_compute (const char *text, const char *line_start, int cursor)
{
  // The copy ends at the cursor, so text behind it plays no part. All pointers below point into
  // this copy, as completion_rebase needs, and the completers must not keep them after returning.
  std::string copy(line_start, static_cast<size_t>(cursor));
  const char *line = copy.c_str();
  const char *end = line + copy.size();
  size_t text_length = std::strlen(text);
  const char *word = end - (text_length <= copy.size() ? text_length : copy.size());
  const char *p = line;

  command_record *prefix = nullptr;
  command_record *c;
  // An empty line is treated like an ambiguous word, which makes the branch below offer all
  // eligible top-level commands.
  if (cursor == 0)
    c = ambiguous_command;
  else
    c = find_command_word(&p, top_level_commands, &prefix, true);
  while (*p == ' ' || *p == '\t')
    p++;

  if (!c)
    return nullptr;
  if (c == ambiguous_command)
    {
      const char *q = p;
      while (commands_is_word_char(*q))
        q++;
      // The ambiguous word can only be completed while the cursor is right behind it; once more
      // text follows, it is unclear which command that text belongs to.
      if (q != end)
        return nullptr;
      completion_breaks_in_force = completion_command_word_breaks;
      return command_completions(prefix ? *prefix->prefix_list : top_level_commands, p, word);
    }
  if (p == end)
    {
      // A blank after the command means its name is finished, so its subcommands or arguments are
      // offered. Without one, as in "info" against "info ", the name is still being typed and is
      // completed again in the list it was found in.
      if (p > line && (p[-1] == ' ' || p[-1] == '\t'))
        {
          if (c->prefix_list)
            {
              completion_breaks_in_force = completion_command_word_breaks;
              return command_completions(*c->prefix_list, p, word);
            }
          if (c->kind == kind_choice && c->choice_words)
            return word_completions(c->choice_words, p, word);
          return c->completer ? c->completer(p, word) : nullptr;
        }
      const char *q = p;
      while (q > line && commands_is_word_char(q[-1]))
        q--;
      completion_breaks_in_force = completion_command_word_breaks;
      return command_completions(prefix ? *prefix->prefix_list : top_level_commands, q, word);
    }
  // Text remains that matched no subcommand, and this prefix takes no other argument.
  if (c->prefix_list && c->allow_unknown == 0)
    return nullptr;
  if (c->kind == kind_choice && c->choice_words)
    return word_completions(c->choice_words, p, word);
  return c->completer ? c->completer(p, word) : nullptr;
}

// Called repeatedly: state 0 computes the candidates, and each later call hands out the next until
// null. Only the call with state 0 looks at the text, line and cursor. The results sit in static
// storage, so two completions cannot be interleaved.
char *complete_command_line (const char *text, int state, const char *line, int cursor)
{
  static char **results = nullptr;
  static size_t index = 0;
  if (state == 0)
    {
      free_completion_array(results);
      results = nullptr;
      index = 0;
      completion_breaks_in_force = completion_word_breaks;
      results = completion_compute(text, line, cursor);
    }
  if (!results || !results[index])
    return nullptr;
  // The caller frees what it gets: hand out a copy and keep the array intact.
  return copy_string(results[index++]);
}

void cmd_complete (const char *argument, int)
{
  suppress_command_repeat();
  const char *text = argument ? argument : "";
  int length = static_cast<int>(std::strlen(text));
  for (int state = 0;; state++)
    {
      // Passing the whole line as the text places the word at the line start, so each result is
      // printed as a complete line: "info fr" gives "info frame" and not just "frame", if such a
      // subcommand exists.
      char *completion = complete_command_line(text, state, text, length);
      if (!completion)
        break;
      raw_printf("%s\n", completion);
      std::free(completion);
    }
}

// Stops at the first break character outside quotes, or just behind a closing quote: for "ab'c
// d'e" the result points at "e". An unclosed quote runs to the end of the text. The break set is
// the one the latest completion left in force.
const char *end_of_quoted_token (const char *text)
{
  char quote = '\0';
  const char *scan;
  for (scan = text; *scan; scan++)
    {
      if (quote)
        {
          if (*scan == quote)
            {
              scan++;
              break;
            }
        }
      else if (std::strchr(completion_quote_characters, *scan))
        quote = *scan;
      else if (std::strchr(completion_breaks_in_force, *scan))
        break;
    }
  return scan;
}

// ---- Secret words -------------------------------------------------------------------

void mark_command_secret_word (command_record *c, int index)
{
  // Stored one higher than the zero-based argument index, so that the 0 of a fresh record means no
  // secret word.
  c->secret_word = static_cast<signed char>(index + 1);
}

// Returns the line with the one marked argument replaced by a fixed run of stars, which does not
// show its length. A line that is blank, or whose command is unknown, ambiguous or unmarked, comes
// back unchanged.
std::string mask_secret_words (const char *line)
{
  std::string text = line ? line : "";
  const char *cursor = text.c_str();
  while (*cursor == ' ' || *cursor == '\t')
    ++cursor;
  if (!*cursor)
    return text;
  command_record *c = find_command_word(&cursor, top_level_commands, nullptr, true);
  if (!c || c == ambiguous_command)
    return text;
  if (c->alias_target)
    c = c->alias_target;
  if (!c->secret_word)
    return text;
  // Counting starts behind the last matched command word, so subcommand names are not counted as
  // arguments. With index 1, "cmd a b c" becomes "cmd a ******** c". Words are split at blanks and
  // tabs only; quotes have no effect.
  size_t position = static_cast<size_t>(cursor - text.c_str());
  for (int word = 0;; ++word)
    {
      position = text.find_first_not_of(" \t", position);
      if (position == std::string::npos)
        return text;
      size_t end = text.find_first_of(" \t", position);
      if (end == std::string::npos)
        end = text.size();
      if (word == c->secret_word - 1)
        return text.replace(position, end - position, "********");
      position = end;
    }
}

// driver/interp.cpp: the interpreter of spec strings (see interp.h).
//
// Divisions: the argument buffer and words; temporary names; escapes with their helpers
// (%v, %D, %p/%P, %(..)/%[..], %x); brace groups and switches; the scan that validates
// switches.
#include "driver/interp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/arena.h"
#include "driver/execute.h"
#include "driver/messages.h"
#include "driver/prefix.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "driver/tempfiles.h"
#include "platform/host.h"

namespace marl {

// ---- the argument buffer and words -------------------------------------------------------

static char **arg_buffer;
static int arg_count;
static int arg_capacity;
static arena word_arena;
static bool interp_ready;

static int arg_open;              // a word has been started
static int arg_delete_mode;       // 0 keep, 1 temporary name, 2 %d
static int arg_is_output;         // %w
static int arg_is_library;        // %s
static int pipe_pending;          // a "|" line under -pipe waits for the next one

// Interpretations nested inside each other (named specs, brace bodies).  A spec that names
// itself, directly or through others ("*cpp:\n-DX %C" in a specs file), would recurse
// until the stack ran out; past this depth it is a malformed spec like any other.  The
// built-in specs nest less than a dozen deep.
static const int MAX_SPEC_DEPTH = 200;
static int spec_depth;

void interp_init ()
{
  if (interp_ready)
    return;
  arg_capacity = 10;
  arg_buffer = static_cast<char **>(driver_alloc(sizeof(char *) * static_cast<std::size_t>(arg_capacity)));
  arg_count = 0;
  arg_buffer[0] = nullptr;
  arena_begin_driver(&word_arena);
  interp_ready = true;
}

char **interp_words_for_test (int *count)
{
  *count = arg_count;
  return arg_buffer;
}

static void push_arg (char *text, int delete_mode, int on_failure)
{
  if (arg_count >= arg_capacity - 1) {
    arg_capacity = arg_count * 2 + 2;
    arg_buffer = static_cast<char **>(
        driver_realloc(arg_buffer, sizeof(char *) * static_cast<std::size_t>(arg_capacity)));
  }
  arg_buffer[arg_count++] = text;
  arg_buffer[arg_count] = nullptr;
  if (delete_mode || on_failure)
    note_temp_file(text, delete_mode, on_failure);
}

static void reset_arg_buffer ()
{
  arg_count = 0;
  arg_buffer[0] = nullptr;
}

static void clear_word_flags ()
{
  arg_open = arg_delete_mode = arg_is_output = arg_is_library = 0;
}

static void grow (const char *text, std::size_t length)
{
  arena_grow(&word_arena, text, length);
  arg_open = 1;
}

static void grow_text (const char *text) { grow(text, std::strlen(text)); }

// Finishes the word under construction and pushes it (see "arg_is_library" and
// "arg_is_output").
static void end_word ()
{
  if (!arg_open)
    return;
  arena_grow1(&word_arena, '\0');
  char *word = static_cast<char *>(arena_finish(&word_arena));
  if (arg_is_library)
    word = find_startfile(word);
  push_arg(word, arg_delete_mode, arg_is_output);
  if (arg_is_output && driver.output_names)
    driver.output_names[driver.input_index] = word;
  arg_open = 0;
}

static bool last_word_is_pipe ()
{
  return arg_count > 0 && std::strcmp(arg_buffer[arg_count - 1], "|") == 0;
}

static int find_switch (const char *text)
{
  for (int i = 0; i < driver.switch_count; i++)
    if (std::strcmp(driver.switches[i].text, text) == 0)
      return i;
  return -1;
}

void set_input (const char *name, int index)
{
  driver.input_filename = name;
  driver.input_filename_length = std::strlen(name);
  driver.input_index = index;
  const char *base = name + driver.input_filename_length;
  while (base > name && !host_is_dir_separator(base[-1]))
    base--;
  driver.input_basename = base;
  const char *dot = std::strrchr(base, '.');
  if (dot && dot != base) {
    driver.basename_length = static_cast<std::size_t>(dot - base);
    driver.input_suffix = dot + 1;
  } else {
    driver.basename_length = std::strlen(base);
    driver.input_suffix = "";
  }
}

// ---- temporary names ---------------------------------------------------------------------

struct temp_name_entry {
  char *suffix;
  int suffix_length;
  int unique;                     // 1 for %u and %U
  char *filename;
  int filename_length;
  temp_name_entry *next;
};

static temp_name_entry *temp_names;

void interp_reset ()
{
  interp_init();
  word_arena.next_free = word_arena.object_base;
  reset_arg_buffer();
  clear_word_flags();
  pipe_pending = 0;
  spec_depth = 0;
  temp_names = nullptr;   // the entries are not freed: words may still point at them
}

// %g, %u and %U at "p" (just after the letter); returns where interpretation goes on.
static const char *temp_name_escape (char letter, const char *p)
{
  if (driver.save_temps) {
    grow(driver.input_basename, driver.basename_length);
    arg_delete_mode = 0;
    return p;
  }
  std::string suffix;
  if (p[0] == '%' && p[1] == 'O') {
    suffix = ".o";
    p += 2;
  } else {
    while (*p == '.' || std::isalpha(static_cast<unsigned char>(*p)))
      suffix += *p++;
  }
  int unique = letter != 'g';
  temp_name_entry *t = temp_names;
  for (; t; t = t->next)
    if (t->suffix_length == static_cast<int>(suffix.size()) && t->suffix == suffix && t->unique == unique)
      break;
  if (!t) {
    t = static_cast<temp_name_entry *>(driver_alloc(sizeof(temp_name_entry)));
    t->suffix = copy_string_n(suffix.data(), suffix.size());
    t->suffix_length = static_cast<int>(suffix.size());
    t->unique = unique;
    t->filename = nullptr;
    t->next = temp_names;
    temp_names = t;
  }
  if (!t->filename || letter == 'u') {
    t->filename = make_temp_file(t->suffix);
    t->filename_length = static_cast<int>(std::strlen(t->filename));
    // The file exists from now on: it is deleted at the end even when the word that
    // names it never becomes an argument (a spec that ends or fails inside the word).
    note_temp_file(t->filename, 1, 0);
  }
  grow(t->filename, static_cast<std::size_t>(t->filename_length));
  arg_delete_mode = 1;
  return p;
}

// ---- escapes with helpers --------------------------------------------------------------------

// %v1 / %v2: the major or minor number of the compiler version.
static void version_escape (char which)
{
  const char *v = driver.compiler_version;
  const char *digit = v;
  while (*digit && !std::isdigit(static_cast<unsigned char>(*digit)))
    digit++;
  if (!*digit || (digit != v && digit[-1] != '-'))
    driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
  const char *start = digit;
  const char *end = start;
  while (std::isdigit(static_cast<unsigned char>(*end)))
    end++;
  if (which == '2') {
    if (*end != '.')
      driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
    start = end + 1;
    end = start;
    while (std::isdigit(static_cast<unsigned char>(*end)))
      end++;
    if (end == start)
      driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
  }
  if (*end && *end != ' ' && *end != '.' && *end != '-')
    driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
  grow(start, static_cast<std::size_t>(end - start));
}

static std::string without_trailing_separator (std::string path)
{
  if (!path.empty() && host_is_dir_separator(path.back()))
    path.pop_back();
  return path;
}

// One "-L" option as one word: "-L", then "path" literally, then the blank ending it.
static void library_option (const std::string &path)
{
  do_spec_1("-L", 0, nullptr);
  do_spec_1(path.c_str(), 1, nullptr);
  do_spec_1(" ", 0, nullptr);
}

static void library_dirs_escape ()
{
  const char *machine = driver.machine_suffix;
  const char *multilib = driver.multilib_dir;
  for (const prefix_node *pl = startfile_prefixes.head; pl; pl = pl->next) {
    std::string prefix = pl->prefix;
    if (multilib) {
      if (machine && is_search_dir((prefix + machine).c_str(), multilib, true))
        library_option(prefix + machine + multilib);
      if (!pl->require_machine_suffix && is_search_dir(prefix.c_str(), multilib, true))
        library_option(prefix + multilib);
    }
    if (machine && is_search_dir(prefix.c_str(), machine, true))
      library_option(without_trailing_separator(prefix + machine));
    if (!pl->require_machine_suffix && is_search_dir(prefix.c_str(), "", true))
      library_option(without_trailing_separator(prefix));
  }
}

// Each word of "list" as its own word.
static void option_list_escape (const option_list &list)
{
  for (int i = 0; i < list.count; i++) {
    do_spec_1(list.items[i], 1, nullptr);
    do_spec_1(" ", 0, nullptr);
  }
}

static void include_escape ()
{
  if (driver.exec_prefix) {
    do_spec_1("-iprefix", 1, nullptr);
    do_spec_1(" ", 0, nullptr);
    do_spec_1(driver.exec_prefix, 1, nullptr);
    do_spec_1(" ", 0, nullptr);
  }
  for (const prefix_node *pl = include_prefixes.head; pl; pl = pl->next) {
    do_spec_1("-isystem", 1, nullptr);
    do_spec_1(" ", 0, nullptr);
    do_spec_1(pl->prefix, 1, nullptr);
    do_spec_1(" ", 0, nullptr);
  }
}

static bool is_blank (char c) { return c == ' ' || c == '\t'; }

// A macro name that is already in the implementation's name space.
static bool reserved_name (const char *name)
{
  return (name[0] == '_' && name[1] == '_')
         || (name[0] == '_' && std::isupper(static_cast<unsigned char>(name[1])));
}

// The words of "text" (split at blanks and tabs).
static void for_each_word (const char *text, auto &&action)
{
  const char *p = text;
  while (*p) {
    while (is_blank(*p))
      p++;
    const char *start = p;
    while (*p && !is_blank(*p))
      p++;
    if (p > start)
      action(std::string(start, p));
  }
}

// %p: the "-D" words of the predefines.  %P: each "-D" word in reserved form (-Dname
// becomes -D__name__), then -D__name for the names that were not reserved, then the
// "-A" words.  Built as growable strings: a specs file can make the text any length.
static std::string predefines_rewrite (bool reserved_forms)
{
  const char *text = spec_text(SPEC_PREDEFINES);
  std::string result;
  auto add = [&result] (const std::string &word) {
    if (!result.empty())
      result += ' ';
    result += word;
  };
  if (!reserved_forms) {
    for_each_word(text, [&] (const std::string &w) { if (w.compare(0, 2, "-D") == 0) add(w); });
    return result;
  }
  auto split = [] (const std::string &w, std::string *name, std::string *value) {
    std::size_t eq = w.find('=', 2);
    *name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    *value = eq == std::string::npos ? "" : w.substr(eq);
  };
  for_each_word(text, [&] (const std::string &w) {
    if (w.compare(0, 2, "-D") != 0)
      return;
    std::string name, value;
    split(w, &name, &value);
    add(reserved_name(name.c_str()) ? w : "-D__" + name + "__" + value);
  });
  for_each_word(text, [&] (const std::string &w) {
    if (w.compare(0, 2, "-D") != 0)
      return;
    std::string name, value;
    split(w, &name, &value);
    if (!reserved_name(name.c_str()))
      add("-D__" + name + value);
  });
  for_each_word(text, [&] (const std::string &w) { if (w.compare(0, 2, "-A") == 0) add(w); });
  return result;
}

// %[NAME]: every "-D" becomes "-D__" and "__" follows the name.
static std::string reserved_define_rewrite (const char *text)
{
  std::string result;
  const char *p = text;
  while (*p) {
    if (p[0] == '-' && p[1] == 'D') {
      result += "-D__";
      p += 2;
      while (*p && !is_blank(*p) && *p != '=' && *p != '}')
        result += *p++;
      result += "__";
      continue;
    }
    result += *p++;
  }
  return result;
}

// %(NAME) and %[NAME] at "p" (after the opening character).
static const char *named_spec_escape (char open, const char *p, int *value)
{
  const char *name = p;
  while (*p && *p != ']' && *p != ')')
    p++;
  *value = 0;
  if (open == '[')
    driver_error("Warning: use of obsolete %%[ operator in specs");
  spec_entry *sl = find_spec(name, static_cast<std::size_t>(p - name));
  if (sl) {
    if (open == '(')
      *value = do_spec_1(*sl->text_slot, 0, nullptr);
    else
      *value = do_spec_1(reserved_define_rewrite(*sl->text_slot).c_str(), 0, nullptr);
  }
  if (*p)
    p++;
  return p;
}

// %x{OPTION} at "p" (after the 'x').  Returns null when the option was already listed:
// the rest of that spec string is then not interpreted.
static const char *linker_option_escape (const char *p)
{
  if (*p != '{')
    driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
  const char *start = ++p;
  while (*p && *p != '}')
    p++;
  if (!*p)
    driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
  std::string option(start, p);
  for (int i = 0; i < driver.ld_options.count; i++)
    if (option == driver.ld_options.items[i])
      return nullptr;
  option_list_add(&driver.ld_options, option.data(), option.size());
  return p + 1;
}

// ---- brace groups and switches ---------------------------------------------------------------

static const char *handle_braces (const char *p);

// The escape after '%' at "p" (the letter).  Returns where interpretation goes on, or null
// with *value set when interpretation must stop with that value.
static const char *do_escape (const char *p, const char *soft_matched_part, int *value)
{
  char c = *p++;
  *value = 0;
  auto named = [&] (spec_id id) -> const char * {
    *value = do_spec_1(spec_text(id), 0, nullptr);
    return *value ? nullptr : p;
  };
  switch (c) {
  case '\0':
    driver_fatal("Invalid specification!  Bug in cc.");
  case '%':
    arena_grow1(&word_arena, '%');
    return p;
  case 'b':
    grow(driver.input_basename, driver.basename_length);
    return p;
  case 'i':
    grow(driver.input_filename, driver.input_filename_length);
    return p;
  case 'O':
    grow_text(".o");
    return p;
  case 'd':
    arg_delete_mode = 2;
    return p;
  case 'w':
    arg_is_output = 1;
    return p;
  case 's':
    arg_is_library = 1;
    return p;
  case 'g': case 'u': case 'U':
    return temp_name_escape(c, p);
  case 'o':
    for (int i = 0; i < driver.input_count; i++)
      push_arg(const_cast<char *>(driver.output_names[i]), 0, 0);
    return p;
  case 'e': {
    const char *end = p;
    while (*end && *end != '\n')
      end++;
    driver_error("%s", std::string(p, end).c_str());
    *value = -1;
    return nullptr;
  }
  case 'v':
    version_escape(*p);
    return *p ? p + 1 : p;
  case 'D':
    library_dirs_escape();
    return p;
  case 'I':
    include_escape();
    return p;
  case 'X':
    option_list_escape(driver.ld_options);
    return p;
  case 'Y':
    option_list_escape(driver.asm_options);
    return p;
  case 'Z':
    option_list_escape(driver.cpp_options);
    return p;
  case 'x':
    return linker_option_escape(p);
  case '1': return named(SPEC_TOX1);
  case '2': return named(SPEC_TOX1PLUS);
  case 'a': return named(SPEC_ASM);
  case 'A': return named(SPEC_ASM_FINAL);
  case 'c': return named(SPEC_SIGNED_CHAR);
  case 'C': return named(SPEC_CPP);
  case 'E': return named(SPEC_ENDFILE);
  case 'l': return named(SPEC_LINK);
  case 'L': return named(SPEC_LIB);
  case 'G': return named(SPEC_LIBMARL);
  case 'S': return named(SPEC_STARTFILE);
  case 'p':
  case 'P':
    *value = do_spec_1(predefines_rewrite(c == 'P').c_str(), 0, nullptr);
    return *value ? nullptr : p;
  case '(':
  case '[':
    p = named_spec_escape(c, p, value);
    return *value ? nullptr : p;
  case '{':
    p = handle_braces(p);
    if (!p)
      *value = -1;
    return p;
  case 'W': {
    if (*p != '{')
      driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
    int before = arg_count;
    p = handle_braces(p + 1);
    if (!p) {
      *value = -1;
      return nullptr;
    }
    if (arg_count > before)
      note_temp_file(arg_buffer[arg_count - 1], 0, 1);
    return p;
  }
  case '*':
    if (!soft_matched_part)
      driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
    do_spec_1(soft_matched_part, 1, nullptr);
    do_spec_1(" ", 0, nullptr);
    return p;
  case '|':
    if (pipe_pending)
      grow_text("-");
    return p;
  default:
    driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
  }
}

// A newline: the words so far are a command, unless the line ends in "|" under -pipe.
static int end_of_line ()
{
  end_word();
  if (last_word_is_pipe()) {
    int pipe_switch = find_switch("pipe");
    if (pipe_switch >= 0) {
      pipe_pending = 1;
      driver.switches[pipe_switch].validated = 1;
      return 1;   // the next line joins this command list
    }
    arg_count--;
    arg_buffer[arg_count] = nullptr;
  }
  if (arg_count > 0) {
    int value = execute(arg_buffer, arg_count);
    if (value)
      return value;
  }
  reset_arg_buffer();
  clear_word_flags();
  pipe_pending = 0;
  return 0;
}

static int interpret_spec_text (const char *spec, int inswitch, const char *soft_matched_part);

int do_spec_1 (const char *spec, int inswitch, const char *soft_matched_part)
{
  if (++spec_depth > MAX_SPEC_DEPTH)
    driver_internal_error(driver_module_name(), __LINE__, "do_spec_1");
  int value = interpret_spec_text(spec, inswitch, soft_matched_part);
  spec_depth--;
  return value;
}

static int interpret_spec_text (const char *spec, int inswitch, const char *soft_matched_part)
{
  const char *p = spec;
  while (*p) {
    char c = *p++;
    if (inswitch) {
      arena_grow1(&word_arena, c);
      arg_open = 1;
      continue;
    }
    switch (c) {
    case '\n': {
      int value = end_of_line();
      if (value == 1)
        continue;
      if (value)
        return value;
      break;
    }
    case '|':
      // The "|" word is not a file: it carries none of the deletion marks of the word it
      // ends, so a file of that name is never deleted.
      end_word();
      clear_word_flags();
      grow_text("|");
      break;
    case ' ':
    case '\t':
      end_word();
      clear_word_flags();
      break;
    case '\\':
      if (*p) {
        arena_grow1(&word_arena, *p++);
        arg_open = 1;
      }
      break;
    case '%': {
      int value;
      p = do_escape(p, soft_matched_part, &value);
      if (!p)
        return value;
      break;
    }
    default:
      arena_grow1(&word_arena, c);
      arg_open = 1;
      break;
    }
  }
  return 0;
}

int run_spec (const char *spec)
{
  interp_init();
  spec_depth = 0;   // a fatal error may have left an interpretation unfinished
  // A word left unfinished by the previous spec is dropped, not pasted onto this one.
  word_arena.next_free = word_arena.object_base;
  reset_arg_buffer();
  clear_word_flags();
  pipe_pending = 0;
  int value = do_spec_1(spec, 0, nullptr);
  if (value == 0) {
    if (last_word_is_pipe())
      arg_buffer[--arg_count] = nullptr;
    if (arg_count > 0)
      value = execute(arg_buffer, arg_count);
  }
  return value;
}

int switch_is_live (int index, int prefix_length)
{
  if (prefix_length == 0 || prefix_length == 1)
    return 1;
  switch_entry &sw = driver.switches[index];
  if (sw.live)
    return sw.live > 0;
  const char *name = sw.text;
  bool dead = false;
  char first = name[0];
  if (first == 'O') {
    for (int i = index + 1; i < driver.switch_count && !dead; i++)
      dead = driver.switches[i].text[0] == 'O';
  } else if (first == 'W' || first == 'f' || first == 'm') {
    std::string opposite;
    if (std::strncmp(name + 1, "no-", 3) == 0)
      opposite = std::string(1, first) + (name + 4);
    else
      opposite = std::string(1, first) + "no-" + (name + 1);
    for (int i = index + 1; i < driver.switch_count && !dead; i++)
      dead = opposite == driver.switches[i].text;
  }
  if (dead) {
    sw.live = -1;
    sw.validated = 1;
    return 0;
  }
  sw.live = 1;
  return 1;
}

// Emits switch "index": "-TEXT" as one word (unless "omit_first"), then its arguments,
// each pasted onto it or after a blank.
static void emit_switch (int index, int omit_first, int include_blanks)
{
  switch_entry &sw = driver.switches[index];
  if (!omit_first) {
    do_spec_1("-", 0, nullptr);
    do_spec_1(sw.text, 1, nullptr);
  }
  if (sw.args)
    for (const char **arg = sw.args; *arg; arg++) {
      if (include_blanks)
        do_spec_1(" ", 0, nullptr);
      do_spec_1(*arg, 1, nullptr);
    }
  do_spec_1(" ", 0, nullptr);
  sw.validated = 1;
}

static bool starts_with (const char *text, const char *prefix, std::size_t length)
{
  return std::strncmp(text, prefix, length) == 0;
}

// Interprets a copy of a brace body; false when that failed.
static bool interpret_body (const char *start, const char *end, const char *soft)
{
  std::string body(start, end);
  return do_spec_1(body.c_str(), 0, soft) >= 0;
}

static const char *handle_braces (const char *p)
{
  bool include_blanks = true;
  bool pipe_form = false;
  if (*p == '^') {
    include_blanks = false;
    p++;
  }
  if (*p == '|') {
    pipe_form = true;
    p++;
  }
  const char *body = nullptr, *body_end = nullptr, *after = nullptr;
  for (;;) {
    bool negate = false, suffix_test = false;
    if (*p == '!') {
      negate = true;
      p++;
    }
    if (*p == '.') {
      if (pipe_form)
        driver_internal_error(driver_module_name(), __LINE__, "handle_braces");
      suffix_test = true;
      p++;
    }
    const char *name = p;
    while (*p && *p != ':' && *p != '}' && *p != '|')
      p++;
    if (*p == '|' && pipe_form)
      driver_internal_error(driver_module_name(), __LINE__, "handle_braces");
    if (!*p)
      driver_internal_error(driver_module_name(), __LINE__, "handle_braces");
    std::size_t name_length = static_cast<std::size_t>(p - name);
    if (!body) {
      if (*p == '}') {
        body = body_end = p;
        after = p + 1;
      } else {
        const char *q = p;
        while (*q && *q != ':')
          q++;
        if (!*q)
          driver_internal_error(driver_module_name(), __LINE__, "handle_braces");
        body = ++q;
        int depth = 0;
        for (;; q++) {
          if (!*q)
            driver_internal_error(driver_module_name(), __LINE__, "handle_braces");
          if (*q == '{')
            depth++;
          else if (*q == '}' && depth-- == 0)
            break;
        }
        body_end = q;
        after = q + 1;
      }
    }
    bool empty_body = body == body_end;

    if (suffix_test) {
      if (empty_body)
        driver_internal_error(driver_module_name(), __LINE__, "handle_braces");
      bool matches = std::strlen(driver.input_suffix ? driver.input_suffix : "") == name_length
                     && starts_with(driver.input_suffix, name, name_length);
      if (matches != negate && !interpret_body(body, body_end, nullptr))
        return nullptr;
    } else {
      bool starred = name_length > 0 && name[name_length - 1] == '*';
      std::size_t prefix_length = starred ? name_length - 1 : name_length;
      if (starred && *p == '}' && !negate) {
        for (int i = 0; i < driver.switch_count; i++)
          if (starts_with(driver.switches[i].text, name, prefix_length)
              && switch_is_live(i, static_cast<int>(prefix_length)))
            emit_switch(i, 0, include_blanks);
      } else if (starred && !negate && std::string(body, body_end).find("%*") != std::string::npos) {
        for (int i = 0; i < driver.switch_count; i++)
          if (starts_with(driver.switches[i].text, name, prefix_length) && switch_is_live(i, -1)) {
            if (!interpret_body(body, body_end, driver.switches[i].text + prefix_length))
              return nullptr;
            emit_switch(i, 1, 1);
          }
      } else {
        int match = -1;
        for (int i = 0; i < driver.switch_count; i++) {
          const char *text = driver.switches[i].text;
          if (starred) {
            if (starts_with(text, name, prefix_length)
                && switch_is_live(i, static_cast<int>(prefix_length)))
              match = i;
          } else if (std::strlen(text) == name_length && starts_with(text, name, name_length)
                     && switch_is_live(i, -1)) {
            match = i;
            break;
          }
        }
        bool present = match >= 0;
        if (present != negate) {
          if (empty_body) {
            if (match >= 0)
              emit_switch(match, 0, include_blanks);
          } else if (!interpret_body(body, body_end, nullptr)) {
            return nullptr;
          }
        } else if (pipe_form) {
          do_spec_1("-", 0, nullptr);
          return after;
        }
      }
    }
    if (*p != '|')
      break;
    p++;
  }
  return after;
}

// ---- the scan that validates switches -----------------------------------------------------

static void mark_in_spec (const char *spec)
{
  if (!spec)
    return;
  for (const char *p = std::strstr(spec, "%{"); p; p = std::strstr(p, "%{")) {
    p += 2;
    if (*p == '|')
      p++;
    if (*p == '!')
      p++;
    if (*p == '.')
      continue;
    const char *name = p;
    while (*p && *p != ':' && *p != '}')
      p++;
    std::size_t length = static_cast<std::size_t>(p - name);
    bool starred = length > 0 && name[length - 1] == '*';
    for (int i = 0; i < driver.switch_count; i++) {
      const char *text = driver.switches[i].text;
      if (starred ? starts_with(text, name, length - 1)
                  : std::strlen(text) == length && starts_with(text, name, length))
        driver.switches[i].validated = 1;
    }
  }
}

void mark_spec_switches ()
{
  for (int i = 0; compilers && i < compiler_count && compilers[i].spec[0]; i++)
    for (int j = 0; j < 4 && compilers[i].spec[j]; j++)
      mark_in_spec(compilers[i].spec[j]);
  for (spec_entry *sl = spec_list_head(); sl; sl = sl->next)
    mark_in_spec(*sl->text_slot);
  mark_in_spec(link_command_spec);
}

}  // namespace marl

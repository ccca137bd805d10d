// symtab/source.cpp: source files: the search path (with "$cdir" for a file's compilation
// directory and "$cwd" for the current directory), opening a symtab's file along it with
// the full name cached, the index of line starts, and the commands "directory", "show
// directories", "info source", "info line", "list", "forward-search" and "reverse-search",
// with the setting "listsize".  The current source position ("list" without an argument
// continues there) is kept here.
//
// Divisions: the search path; opening files; line indexes; printing lines; the current
// source file; commands; the initialiser.
#include "symtab/symtab.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "quill/quill.h"
#include "support/memory.h"
#include "support/regexp.h"
#include "support/strings.h"

// Finds a symtab's source file, opens it, indexes its line starts and prints or searches its text.
// Each symtab caches its full name and line starts: opening fills the first, indexing the second,
// and a change of the search path drops both. Printing moves the shared position
// (default_source_symtab, default_source_line, list_first_line, list_last_line), and from it
// "list", "info line" without an argument and the two searches take their starting point. Open
// descriptors are guarded by cleanups while code that can raise an error runs. source_module_init
// sets the initial path and registers the commands.
char *source_search_path = nullptr;
// Start of the latest listing; "list -" stops just before this line.
int list_first_line = 0;
// Last line shown; the searches start one line after or before it.
int list_last_line = 0;
unsigned list_size = 10;

// "listsize" stores unlimited as all ones; the arithmetic below stays in long long.
static long long lines_to_list ()
{
  // Half of INT_MAX stands for unlimited: added to or taken from a line number as a long long it
  // cannot overflow, and clamp_line brings the result back into int range.
  return list_size == UINT_MAX ? INT_MAX / 2 : static_cast<long long>(list_size);
}

static int clamp_line (long long line)
{
  if (line < 1)
    return 1;
  return line > INT_MAX ? INT_MAX : static_cast<int>(line);
}

// Empty when getcwd fails, which includes a directory name too long for the buffer; callers have
// to cope with an empty result.
static std::string current_directory ()
{
  std::string dir;
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer))
    dir = buffer;
  return dir;
}

// Both kinds of slash count, and so does a drive prefix: a colon as second character is enough.
static bool is_absolute (const std::string &name)
{
  return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

// ---- The search path ----------------------------------------------------------------------------

void show_directories (const char *, int)
{
  paged_printf("Source directories searched: %s\n", source_search_path ? source_search_path : "");
}

// Has to follow a change of the search path, because open_source_file tries the cached full name
// before it looks at the path.
void forget_source_caches ()
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      {
        // The full name is a heap copy owned by the symtab, so it is freed; the line starts are
        // merely dropped and computed again on the next use.
        std::free(s->full_name);
        s->full_name = nullptr;
        s->line_starts = nullptr;              // on the objfile's arena
        s->line_count = 0;
      }
}

// Frees the old path itself, so a caller may leave the old value in place or set it to null after
// freeing it.
void init_source_path ()
{
  std::free(source_search_path);
  source_search_path = copy_string("$cdir:$cwd");
  forget_source_caches();
}

// The position of "element" as a whole element of "path", or npos.
static size_t find_element (const std::string &path, const std::string &element, size_t from)
{
  // A match inside a longer element is passed over and the search goes on one character later.
  // Looking for "/usr/src" in "/usr/src2:/usr/src", the match at 0 is followed by "2" and
  // rejected; the one at 10 ends the path and is returned.
  for (size_t pos = path.find(element, from); pos != std::string::npos; pos = path.find(element, pos + 1))
    {
      bool starts = pos == 0 || path[pos - 1] == ':';
      size_t after = pos + element.size();
      if (starts && (after == path.size() || path[after] == ':'))
        return pos;
    }
  return std::string::npos;
}

// One element of a "directory" list made absolute (steps 1 and 2); "checked" tells
// whether it must still be checked on disk.
static std::string normalise_directory (std::string name, bool *checked)
{
  *checked = true;
  // One trailing slash is dropped; the size test keeps "/" itself from becoming empty.
  if (name.size() > 1 && (name.back() == '/' || name.back() == '\\'))
    name.pop_back();
  // "." is resolved now and stays fixed in the path, while "$cwd" is kept as text and resolved
  // each time a file is searched for.
  if (name == ".")
    {
      *checked = false;
      return current_directory();
    }
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, "/.") == 0)
    {
      while (name.size() >= 2 && name.compare(name.size() - 2, 2, "/.") == 0)
        {
          // "/." alone is the root; cutting two characters from it would leave an empty name.
          if (name == "/.")
            {
              name = "/";
              break;
            }
          name.resize(name.size() - 2);
        }
      *checked = false;
      return name;
    }
  // The name is not empty here, since the caller passes at least one character and the steps above
  // keep one. Names starting with "$" stay as they are, to be replaced when a file is opened.
  if (name[0] == '~')
    {
      char *expanded = expand_tilde_word(name.c_str());
      name = expanded;
      std::free(expanded);
    }
  else if (!is_absolute(name) && name[0] != '$')
    name = current_directory() + "/" + name;
  return name;
}

// Puts the directories of "list", separated by colons or blanks, in front of the path in the order
// given, and moves those already present instead of repeating them. With "$cdir:$cwd" and the list
// "/a /b", the path becomes "/a:$cdir:$cwd" and then "/a:/b:$cdir:$cwd". The old string is freed
// and replaced, so *path_variable must be null or a heap string.
void path_add_directories (const char *list, char **path_variable)
{
  std::string path = *path_variable ? *path_variable : "";
  size_t front_end = 0;                        // end of what this call put in front
  bool added = false;
  const char *p = list ? list : "";
  while (*p)
    {
      while (*p == ':' || *p == ' ' || *p == '\t')
        p++;
      if (!*p)
        break;
      const char *start = p;
      while (*p && *p != ':' && *p != ' ' && *p != '\t')
        p++;
      bool check;
      std::string name = normalise_directory(std::string(start, p - start), &check);
      // current_directory gives an empty string on failure; such an element is left out.
      if (name.empty())
        continue;
      // A missing directory or a plain file draws only a warning and is still added. Names with
      // "$" are not paths on disk yet, so they are not checked.
      if (check && name[0] != '$')
        {
          struct stat st;
          if (stat(name.c_str(), &st) != 0)
            {
              // errno is saved first because the output call may change it.
              int saved = errno;
              raw_fputs("Warning: ", debugger_stderr);
              print_system_error(name.c_str(), saved);
            }
          else if (!S_ISDIR(st.st_mode))
            report_warning("%s is not a directory.", name.c_str());
        }

      size_t pos = find_element(path, name, 0);
      if (pos != std::string::npos && added && pos < front_end)
        continue;                              // this call already put it in front
      // The older occurrence is cut out before the name is inserted at the front. It lies behind
      // front_end whenever this call has added something, so front_end stays valid.
      if (pos != std::string::npos)
        {
          // One separator has to go with the element, or an empty element would remain: from
          // "/a:/b:/c", "/b" is removed as "/b:" and "/c" as ":/c".
          size_t length = name.size();
          if (pos + length < path.size())
            path.erase(pos, length + 1);       // with the separator after it
          else if (pos > 0)
            path.erase(pos - 1, length + 1);   // the last element: the separator before
          else
            path.erase(pos, length);
        }
      if (!added)
        {
          // The first directory goes to the very front; later ones are inserted after those this
          // call has already placed, which keeps the order of the list.
          path = path.empty() ? name : name + ":" + path;
          front_end = name.size();
          added = true;
        }
      else
        {
          path.insert(front_end, ":" + name);
          front_end += 1 + name.size();
        }
    }
  std::free(*path_variable);
  *path_variable = copy_string(path.c_str());
}

void cmd_directory (const char *directories, int from_tty)
{
  suppress_command_repeat();
  if (!directories || !*directories)
    {
      // Without an argument the path is reset only after confirmation; a refusal leaves it as it
      // is.
      if (ask_yes_no("Reinitialize source path to empty? "))
        {
          std::free(source_search_path);
          source_search_path = nullptr;
          init_source_path();
        }
    }
  else
    path_add_directories(directories, &source_search_path);
  if (from_tty)
    show_directories(nullptr, from_tty);
  // Names cached so far were found along the old path and could hide a file that now comes first.
  forget_source_caches();
}

// ---- Opening files ------------------------------------------------------------------------------

int open_on_search_path (const char *path, int try_bare_name_first, const char *name, int mode,
                         int permissions, char **full_name)
{
  // A null path searches the current directory only.
  if (!path)
    path = ".";
  int fd = -1;
  std::string opened;
  bool searched = true;
  // A name that begins with a slash is tried as it stands even when try_bare_name_first is off. If
  // that open fails, a name containing any slash is not looked up along the path; a plain name
  // still is.
  if (try_bare_name_first || name[0] == '/' || name[0] == '\\')
    {
      fd = open(name, mode, permissions);
      if (fd >= 0)
        opened = name;
      else if (std::strchr(name, '/') || std::strchr(name, '\\'))
        searched = false;
    }
  if (fd < 0 && searched)
    {
      // Leading "./" parts are dropped, so "./x.c" is tried in "/src" as "/src/x.c".
      while ((name[0] == '.' && (name[1] == '/' || name[1] == '\\')))
        name += 2;
      // Elements are tried from left to right and the first one that opens wins, which is why
      // path_add_directories puts new directories in front.
      for (const char *p = path; fd < 0;)
        {
          const char *colon = std::strchr(p, ':');
          std::string dir = colon ? std::string(p, colon - p) : std::string(p);
          if (dir == "$cwd")
            dir = current_directory();
          // Trailing slashes go, as one is added below. The root "/" becomes empty and still
          // yields "/x.c".
          while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
            dir.pop_back();
          std::string candidate = dir + "/" + name;
          fd = open(candidate.c_str(), mode, permissions);
          if (fd >= 0)
            opened = candidate;
          if (!colon)
            break;
          p = colon + 1;
        }
    }
  // On success the caller receives a heap string it must free; on failure the pointer is set to
  // null.
  if (full_name)
    {
      if (fd < 0)
        *full_name = nullptr;
      else if (is_absolute(opened))
        *full_name = copy_string(opened.c_str());
      else
        {
          // A file opened by a relative name is recorded with the current directory in front, so
          // that the name still holds after a change of directory.
          std::string cwd = current_directory();
          std::string joined = !cwd.empty() && cwd.back() == '/' ? cwd + opened : cwd + "/" + opened;
          *full_name = copy_string(joined.c_str());
        }
    }
  return fd;
}

// Returns a descriptor that the caller must close, or -1. After success s->full_name is set, which
// symtab_source_full_name and source_file_prepare rely on.
int open_source_file (symtab *s)
{
  if (s->full_name)
    {
      int fd = open(s->full_name, O_RDONLY);
      if (fd >= 0)
        return fd;
      // The cached name no longer opens, so it is forgotten and the file is searched for again.
      std::free(s->full_name);
      s->full_name = nullptr;
    }
  std::string path = source_search_path ? source_search_path : "";
  if (s->directory)
    {
      // Only this local copy of the path is changed, since the compilation directory differs from
      // symtab to symtab. The 5 is the length of "$cdir". A symtab without a directory leaves the
      // element as it is.
      size_t pos = find_element(path, "$cdir", 0);
      if (pos != std::string::npos)
        path.replace(pos, 5, s->directory);
    }
  char *full = nullptr;
  int fd = open_on_search_path(path.c_str(), 0, s->file_name, O_RDONLY, 0, &full);
  // The name with its directories was not found, so what path_tail leaves of it is tried. An
  // absolute name was not looked up along the path in the first call, so this is what lets moved
  // sources be found. The failed call has set "full" to null, so nothing leaks.
  if (fd < 0 && (std::strchr(s->file_name, '/') || std::strchr(s->file_name, '\\')))
    fd = open_on_search_path(path.c_str(), 0, path_tail(s->file_name), O_RDONLY, 0, &full);
  if (fd < 0)
    return -1;
  s->full_name = full;
  return fd;
}

// Opens the file if need be, just to fill the cache, and falls back to the recorded file name when
// it cannot be opened. The result belongs to the symtab: do not free it, nor keep it across
// forget_source_caches.
const char *symtab_source_full_name (symtab *s)
{
  if (!s)
    return nullptr;
  if (s->full_name)
    return s->full_name;
  int fd = open_source_file(s);
  if (fd < 0)
    return s->file_name;
  close(fd);
  return s->full_name;
}

// ---- Line indexes -------------------------------------------------------------------------------

// The whole file from its start; a read error raises the system error for "name".
static std::string read_whole_file (int fd, const char *name)
{
  std::string text;
  // The same descriptor may have been read to its end already, as when index_source_lines runs
  // just before a listing, so reading starts again at 0.
  if (lseek(fd, 0, SEEK_SET) < 0)
    report_system_error(name);
  char buffer[65536];
  for (;;)
    {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0)
        {
          // A read interrupted by a signal is no failure and is repeated.
          if (errno == EINTR)
            continue;
          report_system_error(name);
        }
      if (got == 0)
        break;
      text.append(buffer, got);
    }
  return text;
}

static int64_t object_file_mtime (const symtab *s)
{
  if (s->objfile)
    return s->objfile->mtime;
  // Without an objfile the time comes from the hook, or is -1 without one; the caller takes values
  // up to 0 as unknown.
  return symtab_hooks.exec_file_mtime ? symtab_hooks.exec_file_mtime() : -1;
}

// Stores the offset of each line's first character and the number of lines. The text "a\nb\n"
// gives offsets 0 and 2 and a count of 2, as a newline at the very end starts no further line. An
// empty file still counts as one line, starting at 0. The descriptor is left open, positioned at
// the end.
void index_source_lines (symtab *s, int fd)
{
  struct stat st;
  if (fstat(fd, &st) != 0)
    report_system_error(s->file_name);
  // An objfile made without a file has no time (0): nothing to compare.
  int64_t object_time = object_file_mtime(s);
  // A newer source only draws a warning; the index is built all the same.
  if (object_time > 0 && object_time < static_cast<int64_t>(st.st_mtime))
    report_warning("Source file is more recent than executable.");
  std::string text = read_whole_file(fd, s->file_name);

  int capacity = 1000, count = 0;
  int *starts = static_cast<int *>(checked_alloc(capacity * sizeof(int)));
  starts[count++] = 0;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n' && i + 1 < text.size())
      {
        if (count == capacity)
          {
            capacity *= 2;
            starts = static_cast<int *>(checked_realloc(starts, capacity * sizeof(int)));
          }
        starts[count++] = static_cast<int>(i + 1);
      }
  // The growing array is temporary. A copy of the exact size goes on the objfile's arena, so it
  // lives with the objfile and is not freed singly.
  int *stored;
  if (s->objfile)
    stored = static_cast<int *>(arena_alloc(&s->objfile->symbol_arena, count * sizeof(int)));
  else
    stored = static_cast<int *>(checked_alloc(count * sizeof(int)));
  std::memcpy(stored, starts, count * sizeof(int));
  std::free(starts);
  s->line_starts = stored;
  s->line_count = count;
}

// Returns 1 only when this call computed the line index, and 0 when the file cannot be opened or
// was indexed before. *full_name is borrowed from the symtab and must not be freed.
int source_file_prepare (symtab *s, char **full_name)
{
  int fd = open_source_file(s);
  if (fd < 0)
    {
      if (full_name)
        *full_name = nullptr;
      return 0;
    }
  if (full_name)
    *full_name = s->full_name;
  int computed = 0;
  if (!s->line_starts)
    {
      // index_source_lines can raise an error, and the cleanup then closes the descriptor. After a
      // normal return the cleanup is dropped without running, because the close below does the
      // work for both paths.
      cleanup_mark mark = push_cleanup([] (void *d) { close(static_cast<int>(reinterpret_cast<intptr_t>(d))); },
                                       reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
      index_source_lines(s, fd);
      drop_cleanups_to(mark);
      computed = 1;
    }
  close(fd);
  return computed;
}

// Announces a line through annot_source instead of printing its text. Returns 0 and leaves the
// current position alone when the file cannot be opened or the line is out of range; otherwise the
// current line and both ends of the listing become this line.
int source_position_of_line (symtab *s, int line, int mid_statement, uint64_t pc)
{
  if (!s->line_starts)
    source_file_prepare(s, nullptr);
  if (!s->full_name || !s->line_starts || line > s->line_count || line < 1)
    return 0;
  // Lines count from 1 and the index from 0, hence line - 1.
  annot_source(s->full_name, line, s->line_starts[line - 1], mid_statement, pc);
  default_source_symtab = s;
  default_source_line = line;
  list_first_line = line;
  list_last_line = line;
  return 1;
}

// ---- Printing lines -----------------------------------------------------------------------------

static void close_descriptor (void *argument)
{
  // The pointer carries the descriptor's number itself, so there is no memory behind it to keep or
  // free.
  close(static_cast<int>(reinterpret_cast<intptr_t>(argument)));
}

// One source line as listed: control characters as "^" and the character plus 64, DEL as
// "^?", carriage returns dropped.
static std::string shown_line (const char *text, size_t length)
{
  std::string out;
  for (size_t i = 0; i < length; i++)
    {
      // Taken as unsigned, since a byte above 127 could otherwise be negative and pass for a
      // control character.
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r')
        continue;
      // The constants are octal: 040 is the space and 0100 is 64. Character 1 becomes "^A", as 1 +
      // 64 = 65. Tabs and newlines pass through.
      if (c < 040 && c != '\t' && c != '\n')
        {
          out += '^';
          out += static_cast<char>(c + 0100);
        }
      else if (c == 0177)
        out += "^?";
      else
        out += static_cast<char>(c);
    }
  return out;
}

// Prints from "line" up to but not including "stop", or to the end of the file. For 5 and 8 it
// shows 5, 6 and 7, leaving list_last_line at 7 and default_source_line at 8, where the next
// "list" goes on. The position is set before the file is opened, so it moves even when opening
// fails.
void print_source_line_range (symtab *s, int line, int stop, int quiet)
{
  default_source_symtab = s;
  default_source_line = line;
  list_first_line = line;
  int fd = open_source_file(s);
  if (fd < 0)
    {
      if (quiet)
        return;
      char *what = nullptr;
      // Saved before the formatting, which may change errno.
      int saved = errno;
      format_to_new_string(&what, "%s:%d", s->file_name, line);
      print_system_error(what ? what : s->file_name, saved);
      std::free(what);
      return;
    }
  // The range check below leaves by an error, and reading can too; the cleanup closes the
  // descriptor in both cases.
  cleanup_mark mark = push_cleanup(close_descriptor, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
  if (!s->line_starts)
    index_source_lines(s, fd);
  // The check must come after indexing, which sets line_count, and before line_starts is read at
  // line - 1.
  if (line < 1 || line > s->line_count)
    report_error("Line number %d out of range; %s has %d lines.", line, s->file_name, s->line_count);
  std::string text = read_whole_file(fd, s->file_name);
  size_t at = static_cast<size_t>(s->line_starts[line - 1]);
  // The second test ends the listing at the end of the text when "stop" lies beyond it, as it
  // usually does with an unlimited size.
  while (default_source_line < stop && at < text.size())
    {
      list_last_line = default_source_line;
      paged_printf("%d\t", default_source_line);
      default_source_line++;
      size_t newline = text.find('\n', at);
      // The newline belongs to the line shown; a last line without one is printed without one.
      size_t end = newline == std::string::npos ? text.size() : newline + 1;
      paged_puts(shown_line(text.data() + at, end - at).c_str());
      at = end;
    }
  run_cleanups_to(mark);
}

void print_position_list (source_position_list list)
{
  for (int i = 0; i < list.count; i++)
    if (list.items[i].symtab)
      paged_printf("file: \"%s\", line number: %d\n", list.items[i].symtab->file_name, list.items[i].line);
}

// ---- The current source file --------------------------------------------------------------------

static bool names_header (const char *name)
{
  // Only names ending in ".h" with something before it count as headers; "x.hpp" does not.
  size_t length = std::strlen(name);
  return length > 2 && std::strcmp(name + length - 2, ".h") == 0;
}

void select_source_symtab (symtab *s)
{
  if (s)
    {
      default_source_symtab = s;
      default_source_line = 1;
      return;
    }
  if (default_source_symtab)
    return;

  if (find_symbol_by_name("main", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr))
    {
      const char *text = "main";
      source_position_list list = parse_location_spec(&text, 1, nullptr, 0, nullptr);
      symtab *found = list.count > 0 ? list.items[0].symtab : nullptr;
      int line = list.count > 0 ? list.items[0].line : 0;
      // The symtab and line were copied out first, as the list is freed here.
      std::free(list.items);
      if (found)
        {
          default_source_symtab = found;
          default_source_line = clamp_line(line + 1 - lines_to_list());
          return;
        }
    }

  default_source_line = 1;
  symtab *last = nullptr;
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *st = o->symtabs; st; st = st->next)
      if (st->file_name && !names_header(st->file_name))
        last = st;
  if (last)
    {
      default_source_symtab = last;
      return;
    }

  psymtab *last_partial = nullptr;
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (p->file_name && !names_header(p->file_name))
        last_partial = p;
  if (last_partial)
    {
      // A partial symtab already read in should have supplied a symtab to the loop above, so
      // reaching this means the tables contradict each other.
      if (last_partial->is_read_in)
        report_fatal("Internal: select_source_symtab: readin pst found and no symtabs.");
      default_source_symtab = expand_psymtab(last_partial);
      if (default_source_symtab)
        return;
    }
  report_error("Can't find a default source file");
}

// ---- Commands -----------------------------------------------------------------------------------

static void cmd_info_source (const char *, int)
{
  symtab *s = default_source_symtab;
  if (!s)
    {
      paged_printf("No current source file.\n");
      return;
    }
  paged_printf("Current source file is %s\n", s->file_name);
  if (s->directory)
    paged_printf("Compilation directory is %s\n", s->directory);
  // This command does not open the file: the location appears once something else has found it,
  // and the line count once it has been indexed.
  if (s->full_name)
    paged_printf("Located in %s\n", s->full_name);
  if (s->line_starts)
    paged_printf("Contains %d line%s.\n", s->line_count, s->line_count == 1 ? "" : "s");
  paged_printf("Source language is %s.\n", language_name_of_id(s->language));
  paged_printf("Compiled with %s debugging format.\n", s->debug_format ? s->debug_format : "unknown");
}

static void print_full_address (uint64_t address)
{
  if (symtab_hooks.print_address_full)
    symtab_hooks.print_address_full(address, debugger_stdout);
  else
    paged_printf("0x%lx", static_cast<unsigned long>(address));
}

static void free_position_list (void *argument)
{
  // The list structure lives on the caller's stack; only its items are heap memory.
  auto *list = static_cast<source_position_list *>(argument);
  std::free(list->items);
  list->items = nullptr;
}

static void cmd_info_line (const char *argument, int)
{
  source_position_list list;
  if (!argument)
    {
      // The default list is allocated like a parsed one, so that the same cleanup can free either.
      list.items = static_cast<source_position *>(checked_alloc(sizeof(source_position)));
      list.items[0] = { default_source_symtab, nullptr, list_last_line, 0, 0 };
      list.count = 1;
    }
  else
    {
      list = symtab_hooks.resolve_line_spec_at_default ? symtab_hooks.resolve_line_spec_at_default(argument)
                                                       : parse_location_spec_string(argument, 0);
      suppress_command_repeat();
    }
  cleanup_mark mark = push_cleanup(free_position_list, &list);
  for (int i = 0; i < list.count; i++)
    {
      source_position position = list.items[i];
      uint64_t start, end;
      // Also reached without an argument when no source file is current, as the list then holds a
      // null symtab.
      if (!position.symtab)
        {
          paged_printf("No line number information available");
          if (position.pc)
            {
              paged_printf(" for address ");
              set_wrap_point("  ");
              print_full_address(position.pc);
            }
          else
            paged_printf(".");
          paged_printf("\n");
        }
      else if (position.line > 0 && source_line_pc_range(position, &start, &end))
        {
          paged_printf("Line %d of \"%s\"", position.line, position.symtab->file_name);
          set_wrap_point("  ");
          if (start == end)
            {
              paged_printf(" is at address ");
              print_full_address(start);
              set_wrap_point("  ");
              paged_printf(" but contains no code.\n");
            }
          else
            {
              paged_printf(" starts at address ");
              print_full_address(start);
              set_wrap_point("  ");
              paged_printf(" and ends at ");
              print_full_address(end);
              paged_printf(".\n");
            }
          if (symtab_hooks.set_examine_address)
            symtab_hooks.set_examine_address(start);
          // A further "info line" without an argument then describes the next line, unless
          // source_position_of_line below succeeds and sets list_last_line back to this one.
          list_last_line = position.line + 1;
          if (annotation_level != 0 && list.count == 1)
            source_position_of_line(position.symtab, position.line, 0, start);
        }
      else
        paged_printf("Line number %d is out of range for \"%s\".\n", position.line,
                     position.symtab->file_name);
    }
  run_cleanups_to(mark);
}

[[noreturn]] static void no_default_source_file ()
{
  report_error("No default source file yet.  Do \"help list\".");
}

// The function whose block holds "pc": the innermost function block of the symtab there.
static symbol *function_holding_pc (symtab *s, uint64_t pc)
{
  symbol *best = nullptr;
  uint64_t best_size = 0;
  if (!s || !s->blocks)
    return nullptr;
  for (int i = 0; i < s->blocks->block_count; i++)
    {
      block *b = s->blocks->blocks[i];
      // Function blocks can be nested, so the smallest range holding the pc is kept; "end" is the
      // first address outside.
      if (b->function && b->start <= pc && pc < b->end && (!best || b->end - b->start < best_size))
        {
          best = b->function;
          best_size = b->end - b->start;
        }
    }
  return best;
}

// Parses one location of "list"; null with nothing to list (printed or empty).
static bool list_location (const char **cursor, symtab *default_symtab, int default_line,
                           source_position *out)
{
  // Moves *cursor past the location read, so that the caller can look for a comma or stray text
  // behind it.
  source_position_list list = parse_location_spec(cursor, 0, default_symtab, default_line, nullptr);
  cleanup_mark mark = push_cleanup(free_position_list, &list);
  bool one = list.count == 1;
  // Several matches are all printed and the result is false, which makes cmd_list stop there
  // rather than choose one.
  if (list.count > 1)
    print_position_list(list);
  // Copied out before the cleanup frees the items.
  if (one)
    *out = list.items[0];
  run_cleanups_to(mark);
  return one;
}

// Handles no argument, "+" and "-" first, as they depend only on the shared position. Otherwise it
// parses an optional start, a comma and an optional end, rejects combinations that name no single
// range, and turns the rest into one call of print_source_line_range, whose stop line is
// exclusive.
static void cmd_list (const char *argument, int from_tty)
{
  if (!any_symtabs_loaded() && !any_psymtabs_loaded())
    report_error("No symbol table is loaded.  Use the \"file\" command.");
  // Only the forms that continue a listing need a current file at this point; a location may name
  // its own.
  if (!default_source_symtab && (!argument || argument[0] == '+' || argument[0] == '-'))
    select_source_symtab(nullptr);

  if (!argument || std::strcmp(argument, "+") == 0)
    {
      if (!default_source_symtab)
        no_default_source_file();
      print_source_line_range(default_source_symtab, default_source_line,
                              clamp_line(default_source_line + lines_to_list()), 0);
      return;
    }
  if (std::strcmp(argument, "-") == 0)
    {
      if (!default_source_symtab)
        no_default_source_file();
      // Shows the lines before the previous listing: if that began at 21 with ten lines per
      // listing, 11 to 20. list_first_line becomes 11, so another "list -" goes further back.
      print_source_line_range(default_source_symtab, clamp_line(list_first_line - lines_to_list()),
                              list_first_line, 0);
      return;
    }

  const char *p = argument;
  source_position start = {}, end = {};
  bool start_open = false, has_end = false, end_open = false, bare_number = false;
  if (*p == ',')
    start_open = true;
  else
    {
      if (!list_location(&p, nullptr, 0, &start))
        return;
      // Tells whether the location consists of digits and trailing blanks only, as in "25" but not
      // "x.c:25". It decides which error is raised below when no symtab is found.
      const char *q = argument;
      while (q < p && *q >= '0' && *q <= '9')
        q++;
      while (q < p && (*q == ' ' || *q == '\t'))
        q++;
      bare_number = q == p && p > argument && argument[0] >= '0' && argument[0] <= '9';
    }
  while (*p == ' ' || *p == '\t')
    p++;
  if (*p == ',')
    {
      has_end = true;
      p++;
      while (*p == ' ' || *p == '\t')
        p++;
      if (!*p)
        end_open = true;
      else
        {
          // The end is read relative to the start, so in "x.c:10,20" the 20 can be taken as a line
          // of x.c.
          bool found = start_open ? list_location(&p, nullptr, 0, &end)
                                  : list_location(&p, start.symtab, start.line, &end);
          if (!found)
            return;
        }
    }
  if (*p)
    report_error("Junk at end of line specification.");
  if (start_open && end_open)
    report_error("Two empty args do not say what lines to list.");
  // One call prints lines of one file only, so both ends must lie in the same symtab.
  if (!start_open && has_end && !end_open && start.symtab != end.symtab)
    report_error("Specified start and end are in different files.");

  // For "*ADDRESS" a line telling where the address lies comes before the listing, with the
  // function's name when a block holds the address.
  if (!start_open && argument[0] == '*')
    {
      if (!start.symtab)
        report_error("No source file for address %s.", language_hex_string(static_cast<int64_t>(start.pc)));
      paged_printf("0x%lx", static_cast<unsigned long>(start.pc));
      if (symbol *f = function_holding_pc(start.symtab, start.pc))
        {
          const char *demangled = symbol_demangled_name(f);
          paged_printf(" is in %s (%s:%d).\n", print_demangle && demangled ? demangled : f->name,
                       start.symtab->file_name, start.line);
        }
      else
        paged_printf(" is at %s:%d.\n", start.symtab->file_name, start.line);
    }
  if (!start_open && !bare_number && !start.symtab)
    report_error("No line number known for %s.", argument);
  // The repeated command is a plain "list", which goes on after these lines instead of showing
  // them again.
  if (from_tty)
    set_repeat_command_text("list");

  // With ten lines per listing, ",20" shows 11 to 20, "25" shows 20 to 29, "25," shows 25 to 34
  // and "25,30" shows 25 to 30. Near the top of a file the window is cut, not shifted: "3" gives
  // -2, clamped to 1, and shows 1 to 7.
  long long size = lines_to_list();
  if (start_open)
    {
      if (!end.symtab)
        no_default_source_file();
      print_source_line_range(end.symtab, clamp_line(end.line - (size - 1)), clamp_line(end.line + 1LL), 0);
    }
  else if (!start.symtab)
    no_default_source_file();
  else if (!has_end)
    print_source_line_range(start.symtab, clamp_line(start.line - size / 2), clamp_line(start.line + size / 2), 0);
  else if (end_open)
    print_source_line_range(start.symtab, start.line, clamp_line(start.line + size), 0);
  else
    print_source_line_range(start.symtab, start.line, clamp_line(end.line + 1LL), 0);
}

// Compiles the pattern, selects and indexes the current source file; the file's text.
static std::string search_prepare (const char *expression, symtab **s_out)
{
  // The compiled pattern becomes the current one, which regexp_match_current uses in the search
  // loops; a bad pattern is reported before any file is touched.
  if (const char *why = regexp_set_current(expression))
    report_error("%s", why);
  // select_source_symtab raises an error when it finds nothing, so the symtab read next is not
  // null.
  if (!default_source_symtab)
    select_source_symtab(nullptr);
  symtab *s = default_source_symtab;
  int fd = open_source_file(s);
  if (fd < 0)
    report_system_error(s->file_name);
  cleanup_mark mark = push_cleanup(close_descriptor, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
  // line_text and the loops of both searches need line_starts and line_count.
  if (!s->line_starts)
    index_source_lines(s, fd);
  std::string text = read_whole_file(fd, s->file_name);
  run_cleanups_to(mark);
  *s_out = s;
  return text;
}

// Line "line" of "text" without its newline.
static std::string line_text (const symtab *s, const std::string &text, int line)
{
  size_t start = static_cast<size_t>(s->line_starts[line - 1]);
  // An empty file has one line that starts at 0, the end of its text; it yields an empty string.
  if (start >= text.size())
    return std::string();
  size_t newline = text.find('\n', start);
  return text.substr(start, (newline == std::string::npos ? text.size() : newline) - start);
}

void center_next_listing (symtab *s, int line)
{
  default_source_symtab = s;
  default_source_line = clamp_line(line - lines_to_list() / 2);
}

static void search_found (symtab *s, int line)
{
  // Printing comes first because it sets default_source_line to line + 1, which
  // center_next_listing then replaces. It also sets list_last_line to the match, so a repeated
  // search starts beyond it.
  print_source_line_range(s, line, line + 1, 0);
  convenience_var_assign(convenience_var_lookup_or_create("_"), value_new_integer(builtin_int, line));
  center_next_listing(s, line);
}

static void cmd_forward_search (const char *expression, int)
{
  symtab *s;
  std::string text = search_prepare(expression, &s);
  int line = list_last_line + 1;
  if (line > s->line_count)
    report_error("Expression not found");
  for (; line <= s->line_count; line++)
    {
      // Checked for each line, so that a long search can be interrupted.
      poll_interrupt();
      if (regexp_match_current(line_text(s, text, line).c_str()))
        {
          search_found(s, line);
          return;
        }
    }
  paged_printf("Expression not found\n");
}

static void cmd_reverse_search (const char *expression, int)
{
  symtab *s;
  std::string text = search_prepare(expression, &s);
  int line = list_last_line - 1;
  // The upper bound matters too: list_last_line may come from a longer file or from "info line",
  // and line_text must not read past the index.
  if (line < 1 || line > s->line_count)
    report_error("Expression not found");
  for (; line >= 1; line--)
    {
      poll_interrupt();
      if (regexp_match_current(line_text(s, text, line).c_str()))
        {
          search_found(s, line);
          return;
        }
    }
  paged_printf("Expression not found\n");
}

// ---- The initialiser ----------------------------------------------------------------------------

void source_module_init ()
{
  // No file is chosen here; select_source_symtab does that when a command first needs one.
  default_source_symtab = nullptr;
  default_source_line = 0;
  init_source_path();
  regexp_set_syntax(20);

  command_record *c = register_top_command("directory", class_files, cmd_directory,
    "Add directory DIR to beginning of search path for source files.\n"
    "Forget cached info on source file locations and line positions.\n"
    "DIR can also be $cwd for the current working directory, or $cdir for the\n"
    "directory in which the source file was compiled into object code.\n"
    "With no argument, reset the search path to $cdir:$cwd, the default.");
  c->completer = complete_paths;
  // A command of its own under "show", not a setting: the path is changed through "directory",
  // which also has to drop the caches.
  register_command("directories", class_none, show_directories,
                   "Current search path for finding source files.\n"
                   "$cwd in the path means the current working directory.\n"
                   "$cdir in the path means the compilation directory of the source file.",
                   &show_subcommands);
  register_info_command("source", cmd_info_source, "Information about the current source file.");
  register_info_command("line", cmd_info_line,
    "Core addresses of the code for a source line.\n"
    "Line can be specified as\n"
    "  LINENUM, to list around that line in current file,\n"
    "  FILE:LINENUM, to list around that line in that file,\n"
    "  FUNCTION, to list around beginning of that function,\n"
    "  FILE:FUNCTION, to distinguish among like-named static functions.\n"
    "Default is to describe the last source line that was listed.\n\n"
    "This sets the default address for \"x\" to the line's first instruction\n"
    "so that \"x/i\" suffices to start examining the machine code.\n"
    "The address is also stored as the value of \"$_\".");
  register_top_command("forward-search", class_files, cmd_forward_search,
    "Search for regular expression (see regex(3)) from last line listed.\n"
    "The matching line number is also stored as the value of \"$_\".");
  register_top_alias("search", "forward-search", class_files, 0);
  register_top_command("reverse-search", class_files, cmd_reverse_search,
    "Search backward for regular expression (see regex(3)) from last line listed.\n"
    "The matching line number is also stored as the value of \"$_\".");
  register_top_command("list", class_files, cmd_list,
    "List specified function or line.\n"
    "With no argument, lists ten more lines after or around previous listing.\n"
    "\"list -\" lists the ten lines before a previous ten-line listing.\n"
    "One argument specifies a line, and ten lines are listed around that line.\n"
    "Two arguments with comma between specify starting and ending lines to list.\n"
    "Lines can be specified in these ways:\n"
    "  LINENUM, to list around that line in current file,\n"
    "  FILE:LINENUM, to list around that line in that file,\n"
    "  FUNCTION, to list around beginning of that function,\n"
    "  FILE:FUNCTION, to distinguish among like-named static functions.\n"
    "  *ADDRESS, to list around the line containing that address.\n"
    "With two args if one is empty it stands for ten lines away from the other arg.");
  register_top_alias("l", "list", class_files, 0);
  // Writes straight into list_size, which lines_to_list reads at each use, so a new value counts
  // from the next listing on.
  c = register_setting("listsize", class_support, kind_count_unlimited, &list_size,
                       "Set number of source lines vorn will list by default.", &set_subcommands);
  derive_show_command(c, &show_subcommands);
}

// driver/messages.cpp: messages, exit conventions, allocation and string joining of the
// compiler drivers (see messages.h).
#include "driver/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/tempfiles.h"

namespace marl {

// Formats the drivers' reports for the error stream and ends the run, with an allocator and string
// builders that treat running out of memory as fatal. Reports that begin with the program name all
// go through messages_vreport, and the errno variants build on driver_error and driver_fatal.
// Exits pass through messages_exit, where a test hook can take over. The program name, the hook
// and the C++ flag are statics shared by the whole process.
static const char *messages_program_name = "marl";
static void (*messages_exit_hook) (int status);

void driver_set_exit_hook_for_test (void (*hook) (int status)) { messages_exit_hook = hook; }

[[noreturn]] static void messages_exit (int status)
{
  // A hook that comes back falls through to std::exit, so the noreturn promise holds either way.
  if (messages_exit_hook)
    messages_exit_hook(status);
  std::exit(status);
}
static bool messages_cxx = false;

// Only the pointer is kept, so the string must outlive every later message.
void driver_set_program_name (const char *name) { messages_program_name = name; }
const char *driver_program_name () { return messages_program_name; }

const char *driver_module_name () { return messages_cxx ? "wox++" : "marl"; }
void driver_set_cxx_module_name (bool cxx) { messages_cxx = cxx; }

// Program name, ": ", the message and a newline, in one write so that the line is not
// split by a sub-program writing at the same time.
static void messages_vreport (const char *format, va_list args)
{
  // The measuring pass uses up its argument list, so it works on a copy and leaves "args" for the
  // real formatting.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line = messages_program_name;
  line += ": ";
  if (length > 0) {
    // The extra byte takes the NUL that vsnprintf writes; the resize then drops it. A 5-character
    // message uses 6 bytes, then 5.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    line += text;
  }
  line += '\n';
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void driver_error (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  messages_vreport(format, args);
  va_end(args);
}

void driver_fatal (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  messages_vreport(format, args);
  va_end(args);
  remove_temp_files();
  messages_exit(1);
}

void driver_exit (int status)
{
  // A failing flush sets errno, but a write that failed earlier leaves only the stream's error
  // flag, so EIO stands in for the lost reason.
  int error = std::fflush(stdout) != 0 ? errno : std::ferror(stdout) ? EIO : 0;
  if (error) {
    driver_error("error writing standard output: %s", std::strerror(error));
    // A status that already tells of a failure is kept; only success is turned into 1.
    if (status == 0)
      status = 1;
  }
  messages_exit(status);
}

void error_with_errno (const char *name)
{
  driver_error("%s: %s", name, std::strerror(errno));
}

void fatal_with_errno (const char *name)
{
  driver_fatal("%s: %s", name, std::strerror(errno));
}

// The message is formatted into a string sized by the format and the argument, so a long
// program name cannot overrun it.
void fatal_exec_error (const char *format, const char *argument)
{
  // Saved first because the formatting below may change errno before its text is looked up.
  int saved = errno;
  std::string message;
  if (argument) {
    int length = std::snprintf(nullptr, 0, format, argument);
    if (length > 0) {
      message.assign(static_cast<std::size_t>(length) + 1, '\0');
      std::snprintf(message.data(), message.size(), format, argument);
      message.resize(static_cast<std::size_t>(length));
    }
  } else {
    message = format;
  }
  driver_fatal("%s: %s", message.c_str(), std::strerror(saved));
}

void driver_abort ()
{
  driver_fatal("Internal marl abort.");
}

void driver_internal_error (const char *module, int line, const char *routine)
{
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%d: Internal compiler error in function %s\n", module, line, routine);
  std::fflush(stderr);
  messages_exit(33);
}

void *driver_alloc (std::size_t size)
{
  // malloc(0) may return null, which would be mistaken for exhausted memory, so at least one byte
  // is requested.
  void *block = std::malloc(size ? size : 1);
  if (!block)
    driver_fatal("virtual memory exhausted");
  return block;
}

void *driver_realloc (void *block, std::size_t size)
{
  void *moved = block ? std::realloc(block, size ? size : 1) : std::malloc(size ? size : 1);
  if (!moved)
    driver_fatal("virtual memory exhausted");
  return moved;
}

char *concat_strings (const char *first, ...)
{
  // Two passes over the arguments: the first sums the lengths, the second copies. "ab", "c", null
  // gives a total of 3 and a block of 4 bytes. A null "first" gives an empty string.
  std::size_t total = 0;
  va_list args;
  va_start(args, first);
  for (const char *text = first; text; text = va_arg(args, const char *))
    total += std::strlen(text);
  va_end(args);
  char *result = static_cast<char *>(driver_alloc(total + 1));
  char *end = result;
  va_start(args, first);
  for (const char *text = first; text; text = va_arg(args, const char *)) {
    std::size_t length = std::strlen(text);
    std::memcpy(end, text, length);
    end += length;
  }
  va_end(args);
  *end = '\0';
  return result;
}

char *copy_string_n (const char *text, std::size_t length)
{
  char *result = static_cast<char *>(driver_alloc(length + 1));
  std::memcpy(result, text, length);
  result[length] = '\0';
  return result;
}

}  // namespace marl

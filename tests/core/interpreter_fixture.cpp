// tests/core/interpreter_fixture.cpp: the in-process debugger shared by the top/ tests.
#include "core/interpreter_fixture.h"

#include <climits>
#include <cstdlib>
#include <stdio_ext.h>
#include <unistd.h>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"
#include "core/services.h"

// Borrowed from capture or run_script, which point it at a local of theirs, so it must be null
// again before that local dies. Text written while it is null is dropped.
static interpreter_output *captured_output = nullptr;

static int fixture_console_write (const char *text, FILE *stream)
{
  if (!captured_output)
    return 0;
  (stream == stdout ? captured_output->out : captured_output->err) += text;
  return static_cast<int>(std::char_traits<char>::length(text));
}

static void fixture_console_flush (FILE *) {}

static bool fixture_set_up = false;

void InterpreterTest::SetUp ()
{
  // The hooks go in before the one-time set-up, so that text it prints through them is dropped
  // instead of reaching the terminal.
  on_console_write = fixture_console_write;
  on_console_flush = fixture_console_flush;
  if (!fixture_set_up)
    {
      interpreter_fixture_set_up_program();
      fixture_set_up = true;
    }
  // Commands change these globals, so they are put back before each test. A height of UINT_MAX
  // keeps the pager quiet until a test lowers it.
  screen_width = 80;
  screen_height = UINT_MAX;
  annotation_level = 0;
  error_lead_text = nullptr;
  warning_lead_text = "warning: ";
  command_input = stdin;
  reset_page_counters();
  resize_wrap_buffer();
}

void InterpreterTest::TearDown ()
{
  run_cleanups_to(nullptr);
  captured_output = nullptr;
}

void InterpreterTest::begin_capture (interpreter_output *output)
{
  captured_output = output;
}

interpreter_output InterpreterTest::run (const std::string &line)
{
  return capture([&] {
    execute_command_line(line.c_str(), 0);
    // Runs inside the body so that output of the cleanups is captured too. An unwinding command
    // skips this line; TearDown runs what is left.
    run_cleanups_to(nullptr);
  });
}

interpreter_output InterpreterTest::run_script (const std::string &text)
{
  interpreter_output output;
  FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  captured_output = &output;
  try
    {
      core_program().command_loop(stream);
    }
  catch (const unwind_exception &)
    {
      output.unwound = true;
    }
  captured_output = nullptr;
  // Put back before the close, so that it cannot be left pointing at a closed stream.
  command_input = stdin;
  std::fclose(stream);
  return output;
}

std::string InterpreterTest::write_file (const std::string &name, const std::string &text)
{
  static std::string directory;
  if (directory.empty())
    {
      char pattern[] = "/tmp/vorn-top-XXXXXX";
      directory = mkdtemp(pattern);
    }
  std::string path = directory + "/" + name;
  FILE *file = std::fopen(path.c_str(), "w");
  std::fputs(text.c_str(), file);
  std::fclose(file);
  return path;
}

void InterpreterTest::feed_stdin (const std::string &text)
{
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
  // With the write end closed, a reader meets end of file after the text instead of waiting.
  close(pipe_ends[1]);
  dup2(pipe_ends[0], STDIN_FILENO);
  close(pipe_ends[0]);
  // Input still buffered from the old descriptor, or an end-of-file mark left by an earlier test,
  // would otherwise hide the new pipe.
  __fpurge(stdin);
  std::clearerr(stdin);
}

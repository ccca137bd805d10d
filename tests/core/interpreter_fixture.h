// tests/core/interpreter_fixture.h: an in-process debugger for tests.
//
// The interpreter is set up once per process (command lists, settings, modules, built-in
// commands); each test captures stdout and stderr through the output hook and runs
// command lines or whole command files under a catch point, as the top-level loop does.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"

// Sets the whole debugger up once, as the program does at start-up.  The interpreter is
// tested inside the program it serves, so the set-up comes from the program's side
// (tests/top/fixture_program.cpp), linked into every binary that uses this fixture.
void interpreter_fixture_set_up_program ();

struct interpreter_output {
  std::string out;              // everything written to stdout
  std::string err;              // everything written to stderr
  bool unwound = false;         // an error or quit reached the catch point
};

class InterpreterTest : public ::testing::Test {
protected:
  void SetUp () override;
  void TearDown () override;

  // Runs one command line as typed at the prompt of a non-terminal session.
  interpreter_output run (const std::string &line);
  // Feeds "text" to the command loop as a command stream (like "-x -").
  interpreter_output run_script (const std::string &text);
  // Runs "body" with the output captured and a catch point around it.
  template <typename Body>
  interpreter_output capture (Body body)
  {
    interpreter_output output;
    begin_capture(&output);
    try
      {
        body();
      }
    catch (const unwind_exception &)
      {
        output.unwound = true;
      }
    begin_capture(nullptr);
    return output;
  }
  void begin_capture (interpreter_output *output);

  // Writes "text" to a file in a fresh directory and returns its path.
  std::string write_file (const std::string &name, const std::string &text);
  // Replaces standard input with a pipe holding "text" (for the pager and queries).
  void feed_stdin (const std::string &text);
};

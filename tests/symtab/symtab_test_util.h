// tests/symtab/symtab_test_util.h: the fixture of the symbol-table tests: an in-process
// debugger (for output and settings) whose objfiles, hooks and complaint limit are reset
// after every test.
#pragma once

#include <string>

#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"
#include "core/interpreter_fixture.h"

class SymtabTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    types_module_init();
    saved_hooks = symtab_hooks;
  }
  void TearDown () override
  {
    objfiles_destroy_all();
    symtab_hooks = saved_hooks;
    complaint_limit = 0;
    reset_complaints(0, 0);
    symbol_reading_depth = 0;
    InterpreterTest::TearDown();
  }

  // The objfile of a kit description; the test fails on a fault in the text.
  objfile *build (const std::string &text)
  {
    std::string error;
    objfile *o = symtab_kit_build(text, &error);
    EXPECT_NE(o, nullptr) << error;
    return o;
  }

  symtab_services saved_hooks = {};
};

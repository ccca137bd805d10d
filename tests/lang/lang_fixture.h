// tests/lang/lang_fixture.h: the expression tests' fixture: the whole debugger set up
// once (tests/core/interpreter_fixture.h), C selected, and helpers that parse a text into
// its prefix dump or the error it raised.
#pragma once

#include <initializer_list>
#include <string>

#include "core/interpreter_fixture.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

class LangTest : public InterpreterTest {
protected:
  void SetUp () override;
  void TearDown () override;

  // The prefix dump of "text" parsed whole, or the error message it raised (without the
  // newline).
  std::string dump (const std::string &text);
  // The same through parse_expression_at with the comma stop; "rest" gets the text left
  // at the cursor.
  std::string dump_at (const std::string &text, int stop_at_comma, std::string *rest,
                       block *context = nullptr);
  // The error message of "body", or "" when it raised none.
  template <typename Body>
  std::string error_of (Body body)
  {
    interpreter_output out = capture(body);
    std::string err = out.err;
    if (!err.empty() && err.back() == '\n')
      err.pop_back();
    return err;
  }
};

// Classes built by hand over a program of the symtab kit: the struct of the typedef
// "name" with a C++ part of its own (null when there is no such typedef), and a type's
// fields replaced by "fields".
type_node *kit_class_named (const char *name);
void set_type_fields (type_node *type, std::initializer_list<type_field> fields);

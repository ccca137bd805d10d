// tests/lang/lang_fixture.cpp: the expression tests' fixture.
#include "lang/lang_fixture.h"

#include <cstdlib>

void LangTest::SetUp ()
{
  InterpreterTest::SetUp();
  language_select_by_id(LANG_C);
  // With C recorded as announced, language_report_current(1) stays quiet until a test selects
  // another language.
  announced_language = current_language;
  input_radix = 10;
}

void LangTest::TearDown ()
{
  // Values a test left on the chain go before the base class takes its own set-up down.
  value_chain_free_all();
  InterpreterTest::TearDown();
}

std::string LangTest::dump (const std::string &text)
{
  std::string result;
  // An error leaves the body early, so result stays empty and the message is returned instead.
  std::string err = error_of([&] {
    parsed_expression *expression = parse_expression_string(text.c_str());
    char *line = expression_dump_text(expression);
    result = line;
    std::free(line);
    std::free(expression);
  });
  return err.empty() ? result : err;
}

std::string LangTest::dump_at (const std::string &text, int stop_at_comma, std::string *rest,
                               block *context)
{
  std::string result;
  std::string err = error_of([&] {
    // The cursor points into the buffer of text, and what it has not consumed is copied to *rest;
    // after an error *rest keeps its old contents.
    const char *cursor = text.c_str();
    parsed_expression *expression = parse_expression_at(&cursor, context, stop_at_comma);
    char *line = expression_dump_text(expression);
    result = line;
    *rest = cursor;
    std::free(line);
    std::free(expression);
  });
  return err.empty() ? result : err;
}

type_node *kit_class_named (const char *name)
{
  symbol *s = find_symbol_by_name(name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
  if (!s)
    return nullptr;
  // Resolving first puts the C++ part on the struct itself rather than on the typedef.
  type_node *type = type_resolve(s->type);
  type_add_cplus_part(type);
  return type;
}

void set_type_fields (type_node *type, std::initializer_list<type_field> fields)
{
  type->nfields = static_cast<int16_t>(fields.size());
  type->fields = static_cast<type_field *>(type_alloc(type, fields.size() * sizeof(type_field)));
  int i = 0;
  for (const type_field &f : fields)
    type->fields[i++] = f;
}

// tests/lang/c_typeprint_test.cpp: C declarations of built types: declarators around the
// name in C's precedence, struct/union/enum bodies by show level, access labels of
// classes, methods, and the scalar and typedef-line printers.
#include <cstring>
#include <string>

#include "core/output.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// Types are built by hand and handed to the C declaration printers, whose captured text is
// compared. The builders nest, so a pointer to an array of char is pointer_type_to around
// array_of. They fill in only names and types; bit sizes, enum values, flags and access bits are
// written by the test before it prints. The show level selects how much of a body appears: 1
// expands it, 0 expands only an untagged one, and -1 expands neither.
class CTypePrintTest : public LangTest {
protected:
  // The declaration of "name" with "type" at "show", as text.  A newline ends the line, as
  // the commands do, so that nothing stays held at a wrap point.
  std::string decl (type_node *type, const char *name, int show)
  {
    return line_of([&] { c_print_type_decl(type, name, stdout, show, 0); });
  }

  template <typename Body>
  std::string line_of (Body body)
  {
    // The closing newline is written inside the same capture as the body; sent later, it would not
    // release text held by the pager in time to be collected.
    std::string out = capture([&] {
      body();
      paged_fputs("\n", stdout);
    }).out;
    // Only the final newline goes, so those inside a struct body stay in the result. back() must
    // not be called on an empty string, hence the first test.
    if (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }

  type_node *array_of (type_node *element, int count)
  {
    // The upper bound is inclusive: a count of 10 gives the range 0 to 9, which prints as [10].
    type_node *range = type_new_range(nullptr, builtin_int, 0, count - 1);
    return type_new_array(nullptr, element, range);
  }

  // A struct or union with the named fields (bit sizes given, 0 for none).
  type_node *aggregate (type_code code, const char *tag,
                        std::initializer_list<std::pair<const char *, type_node *>> fields,
                        int length = 8)
  {
    // The tag goes into tagname while the type's own name stays null; a null tag makes the
    // aggregate unnamed.
    type_node *t = type_create(code, length, 0, nullptr, nullptr);
    t->tagname = tag;
    t->nfields = static_cast<int16_t>(fields.size());
    t->fields = static_cast<type_field *>(type_alloc(t, sizeof(type_field) * fields.size()));
    int i = 0;
    for (const auto &f : fields)
      {
        // The pointer is stored, not the characters, so a name has to outlive the type; the
        // callers pass string literals.
        t->fields[i].name = f.first;
        t->fields[i].type = f.second;
        i++;
      }
    return t;
  }

  // Parameters become fields that have a type and no name, which is why a declaration lists them
  // as (int, char). An empty list leaves nfields at 0 and prints as ().
  type_node *function_of (type_node *returns, std::initializer_list<type_node *> params)
  {
    type_node *f = function_type_returning(returns);
    f->nfields = static_cast<int16_t>(params.size());
    f->fields = static_cast<type_field *>(type_alloc(f, sizeof(type_field) * params.size()));
    int i = 0;
    for (type_node *p : params)
      f->fields[i++].type = p;
    return f;
  }
};

TEST_F(CTypePrintTest, DeclaratorsFollowCPrecedence)
{
  type_node *fp = pointer_type_to(function_of(builtin_int, { builtin_int, builtin_char }));
  type_node *char_ptr = pointer_type_to(builtin_char);
  // Array and function suffixes bind tighter than the star, so a pointer to either needs
  // parentheses, as in (*p)[10], while an array of pointers does not, as in *a[10]. For nested
  // arrays the outer count comes first: two elements of three ints each print as m[2][3].
  struct {
    type_node *type;
    const char *name;
    const char *printed;
  } cases[] = {
    { fp, "fp", "int (*fp)(int, char)" },
    { array_of(char_ptr, 10), "a", "char *a[10]" },
    { pointer_type_to(array_of(builtin_char, 10)), "p", "char (*p)[10]" },
    { array_of(array_of(builtin_int, 3), 2), "m", "int m[2][3]" },
    { function_of(char_ptr, {}), "f", "char *f()" },
    { reference_type_to(builtin_int), "r", "int &r" },
    { char_ptr, "", "char *" },
    { builtin_unsigned_int, "n", "unsigned int n" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(decl(c.type, c.name, 1), c.printed) << c.printed;

  type_node *unknown = array_of(builtin_int, 4);
  // The range still says 0 to 3; the bound kind overrides it and the brackets stay empty.
  unknown->upper_bound_kind = BOUND_ASSUMED_SIZE;
  EXPECT_EQ(decl(unknown, "v", 1), "int v[]");
}

TEST_F(CTypePrintTest, APointerToAMemberOpensAParenthesis)
{
  type_node *a = aggregate(TYPE_CODE_STRUCT, "A", { { "x", builtin_int } });
  // The second argument is the class that the member belongs to, printed before the ::* of the
  // declarator.
  type_node *member = member_type_of(builtin_int, a);
  EXPECT_EQ(decl(pointer_type_to(member), "mp", 1), "int ( A::*mp)");
}

TEST_F(CTypePrintTest, StructBodiesByShowLevel)
{
  type_node *point = aggregate(TYPE_CODE_STRUCT, "point",
                               { { "x", builtin_int }, { "y", builtin_int } });
  EXPECT_EQ(decl(point, "", 1), "struct point {\n    int x;\n    int y;\n}");
  EXPECT_EQ(decl(point, "p", 0), "struct point p");
  EXPECT_EQ(decl(point, "", -1), "struct point");

  type_node *unnamed = aggregate(TYPE_CODE_UNION, nullptr, { { "i", builtin_int } });
  EXPECT_EQ(decl(unnamed, "u", -1), "union {...} u");
  EXPECT_EQ(decl(unnamed, "u", 0), "union {\n    int i;\n} u");

  type_node *bits = aggregate(TYPE_CODE_STRUCT, "flags", { { "on", builtin_unsigned_int } });
  // aggregate takes no bit sizes, so the field becomes a bit-field here, after it is built.
  bits->fields[0].bitsize = 1;
  EXPECT_EQ(decl(bits, "", 1), "struct flags {\n    unsigned int on : 1;\n}");

  type_node *empty = aggregate(TYPE_CODE_STRUCT, "empty", {});
  EXPECT_EQ(decl(empty, "", 1), "struct empty {\n    <no data fields>\n}");
  // With no fields in either case, this flag alone decides between the incomplete and the empty
  // message.
  empty->flags |= TYPE_FLAG_STUB;
  EXPECT_EQ(decl(empty, "", 1), "struct empty {\n    <incomplete type>\n}");

  // A nested struct member is named, not expanded, one level down.
  type_node *outer = aggregate(TYPE_CODE_STRUCT, "outer", { { "at", point } });
  EXPECT_EQ(decl(outer, "", 1), "struct outer {\n    struct point at;\n}");
}

TEST_F(CTypePrintTest, AccessLabelsOnlyWhereTheAccessChanges)
{
  type_node *c = aggregate(TYPE_CODE_STRUCT, "C",
                           { { "a", builtin_int }, { "b", builtin_int }, { "c", builtin_int } });
  // The C++ part has to be attached first, because the next line reads its pointer and the access
  // bits hang from it.
  type_add_cplus_part(c);
  cplus_part *cplus = c->type_specific.cplus_stuff;
  // One byte is enough for three fields, with field i at bit i from the lowest: 0x3 is binary 011,
  // so fields 0 and 1 are set and 2 is not. A private field also makes the printer write class for
  // a TYPE_CODE_STRUCT type.
  cplus->private_field_bits = static_cast<unsigned char *>(type_alloc(c, 1));
  cplus->private_field_bits[0] = 0x3;   // a and b private, c public
  EXPECT_EQ(decl(c, "", 1),
            "class C {\n  private:\n    int a;\n    int b;\n  public:\n    int c;\n}");
}

TEST_F(CTypePrintTest, EnumValuesOnlyWhereTheyJump)
{
  type_node *e = aggregate(TYPE_CODE_ENUM, "colour",
                           { { "red", nullptr }, { "green", nullptr }, { "blue", nullptr },
                             { "cyan", nullptr } }, 4);
  // A value is printed when it differs from the one before plus one, counting from 0: red 0 and
  // green 1 fit, blue is 5 where 2 was due, and cyan 6 follows blue. Enumerators keep their value
  // in bitpos.
  int values[] = { 0, 1, 5, 6 };
  for (int i = 0; i < 4; i++)
    e->fields[i].bitpos = values[i];
  EXPECT_EQ(decl(e, "", 1), "enum colour {red, green, blue = 5, cyan}");
  EXPECT_EQ(decl(e, "k", -1), "enum colour k");
}

TEST_F(CTypePrintTest, ScalarsOfTheirTypes)
{
  type_node *e = aggregate(TYPE_CODE_ENUM, "e", { { "one", nullptr } }, 4);
  e->fields[0].bitpos = 1;
  type_node *boolean = type_create(TYPE_CODE_BOOL, 1, 0, "bool", nullptr);
  auto scalar = [&] (type_node *type, int64_t number) {
    return line_of([&] { print_type_scalar(type, number, stdout); });
  };
  // A number that matches no enumerator, such as 7, falls back to plain digits, and a boolean
  // other than 0 is TRUE. The unsigned -1 prints as 2^64 - 1, the full 64-bit value, not cut to
  // the type's 4 bytes.
  EXPECT_EQ(scalar(e, 1), "one");
  EXPECT_EQ(scalar(e, 7), "7");
  EXPECT_EQ(scalar(boolean, 2), "TRUE");
  EXPECT_EQ(scalar(boolean, 0), "FALSE");
  EXPECT_EQ(scalar(builtin_unsigned_int, -1), "18446744073709551615");
  EXPECT_EQ(scalar(builtin_int, -3), "-3");
  type_node *character = type_create(TYPE_CODE_CHAR, 1, 0, "character", nullptr);
  EXPECT_EQ(scalar(character, 0x141), "'A'");   // the low 8 bits
}

TEST_F(CTypePrintTest, ATypedefLineInTheCurrentLanguage)
{
  symbol s = {};
  s.name = "counter";
  // capture is used directly because this printer ends its own line.
  EXPECT_EQ(capture([&] { print_typedef_line(builtin_unsigned_int, &s, stdout); }).out,
            "typedef unsigned int counter;\n");
  run("set language asm");
  EXPECT_EQ(capture([&] { print_typedef_line(builtin_int, &s, stdout); }).err,
            "Language not supported.\n");
  // The language was changed by a command, so it is put back by one before the test ends.
  run("set language c");
}

TEST_F(CTypePrintTest, WhatisAndPtypeOfTypeNamesAndExpressions)
{
  EXPECT_EQ(run("whatis 1").out, "type = int\n");
  EXPECT_EQ(run("whatis").out, "");   // nothing in the history yet: its error
  EXPECT_EQ(run("ptype unsigned int").out, "type = unsigned int\n");
  EXPECT_EQ(run("whatis (char *) 0").out, "type = char *\n");
  EXPECT_EQ(run("ptype int *").out, "type = int *\n");
}

}  // namespace

// tests/readers/stabs_string_test.cpp: the stabs parsers on single symbol strings inside
// one unit of an objfile without a file: the subrange table, the type descriptors, the
// symbol descriptors, references with live ranges and aliases, continuations, and
// malformed strings, which complain and leave the error type without stopping the read.
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "readers/stabs_internal.h"

static std::deque<std::string> continuation_queue;
static std::string continuation_text;

static const char *next_queued (objfile *)
{
  if (continuation_queue.empty())
    return nullptr;
  continuation_text = continuation_queue.front();
  continuation_queue.pop_front();
  return continuation_text.c_str();
}

class StabsStringTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    types_module_init();
    complaint_limit = 10;
    reset_complaints(1, 0);
    o = objfile_create(nullptr, 0);
    begin_unit("t.c");
  }
  void TearDown () override
  {
    builder_free_pendings();
    stabs_parser_unit_end();
    stabs_pending_lists_clear();
    stabs_objfile = nullptr;
    stabs_continuation_fetch = nullptr;
    continuation_queue.clear();
    objfiles_destroy_all();
    complaint_limit = 0;
    reset_complaints(0, 0);
    InterpreterTest::TearDown();
  }
  void begin_unit (const char *name)
  {
    builder_free_pendings();
    header_list_reset();
    stabs_parser_unit_begin();
    symtab_build_begin(name, nullptr, 0);
    stabs_objfile = o;
    stabs_continuation_fetch = next_queued;
  }
  // Defines every string in turn (an N_LSYM unless "type" says otherwise); returns the
  // symbol of the last one and the text printed meanwhile.
  symbol *define (std::initializer_list<const char *> strings, uint64_t value = 0, int type = 0x80)
  {
    symbol *last = nullptr;
    output = capture([&] {
      for (const char *s : strings)
        {
          // Each string's continuations are the strings queued after it.
          last = stabs_define_symbol(value, s, 0, type, o);
        }
    });
    return last;
  }
  // The type a typedef string gives its name.
  type_node *type_of (std::initializer_list<const char *> strings)
  {
    symbol *s = define(strings);
    return s ? s->type : nullptr;
  }
  bool printed (const std::string &text) { return (output.out + output.err).find(text) != std::string::npos; }

  objfile *o = nullptr;
  interpreter_output output;
};

TEST_F(StabsStringTest, SubrangesOfATypeOnItselfAreTheBuiltinTypes)
{
  struct row { const char *string; type_code code; int length; bool is_unsigned; };
  const row rows[] = {
    { "t:t1=r1;0;127;", TYPE_CODE_INT, 1, false },
    { "t:t1=r1;-128;127;", TYPE_CODE_INT, 1, false },
    { "t:t1=r1;0;255;", TYPE_CODE_INT, 1, true },
    { "t:t1=r1;-32768;32767;", TYPE_CODE_INT, 2, false },
    { "t:t1=r1;0;65535;", TYPE_CODE_INT, 2, true },
    { "t:t1=r1;-2147483648;2147483647;", TYPE_CODE_INT, 4, false },
    { "t:t1=r1;0;-1;", TYPE_CODE_INT, 4, true },
    { "t:t1=r1;0;037777777777;", TYPE_CODE_INT, 4, true },
    { "t:t1=r1;0;01777777777777777777777;", TYPE_CODE_INT, 8, true },
    { "t:t1=r1;01000000000000000000000;0777777777777777777777;", TYPE_CODE_INT, 8, false },
    { "t:t1=r1;4;0;", TYPE_CODE_FLT, 4, false },
    { "t:t1=r1;8;0;", TYPE_CODE_FLT, 8, false },
    { "t:t1=r1;0;0;", TYPE_CODE_VOID, 1, false },
    { "t:t1=r1;-8;0;", TYPE_CODE_INT, 8, false },
    { "t:t1=r1;0;-4;", TYPE_CODE_INT, 4, true },
  };
  for (const row &r : rows)
    {
      begin_unit("t.c");
      type_node *t = type_of({ r.string });
      ASSERT_NE(t, nullptr) << r.string;
      EXPECT_EQ(t->code, r.code) << r.string;
      EXPECT_EQ(t->length, r.length) << r.string;
      EXPECT_EQ((t->flags & TYPE_FLAG_UNSIGNED) != 0, r.is_unsigned) << r.string;
      EXPECT_EQ(t->objfile, o) << r.string;
    }
}

TEST_F(StabsStringTest, OtherSubrangesAreRangesOverTheirIndexType)
{
  type_node *i = type_of({ "int:t1=r1;-2147483648;2147483647;" });
  type_node *r = type_of({ "r:t2=r1;1;10;" });
  ASSERT_EQ(r->code, TYPE_CODE_RANGE);
  EXPECT_EQ(r->target_type, i);
  EXPECT_EQ(r->fields[0].bitpos, 1);
  EXPECT_EQ(r->fields[1].bitpos, 10);
  // An index type that was never defined: a complaint and a 4-byte stand-in.
  type_node *u = type_of({ "u:t3=r7;1;10;" });
  ASSERT_EQ(u->code, TYPE_CODE_RANGE);
  EXPECT_STREQ(u->target_type->name, "range type index type");
  EXPECT_TRUE(printed("base type 7 of range type is not defined"));
}

TEST_F(StabsStringTest, TypeDescriptors)
{
  define({ "int:t1=r1;-2147483648;2147483647;", "short:t2=r2;-32768;32767;" });
  type_node *int_type = type_of({ "int2:t20=1" })->target_type;

  // A type defined as itself is void of length 1.
  type_node *v = type_of({ "v:t3=3" });
  EXPECT_EQ(v->code, TYPE_CODE_VOID);
  EXPECT_EQ(v->length, 1);

  // A pointer to a type not yet defined points to the node the definition fills.
  type_node *p = type_of({ "p:t4=*5" });
  type_node *five = type_of({ "five:t5=r5;0;255;" });
  ASSERT_EQ(p->code, TYPE_CODE_PTR);
  EXPECT_EQ(p->target_type, five);
  EXPECT_EQ(five->length, 1);

  // A typedef chain keeps the typedef and its target.
  type_node *chain = type_of({ "count:t6=1" });
  ASSERT_EQ(chain->code, TYPE_CODE_TYPEDEF);
  EXPECT_STREQ(chain->name, "count");
  EXPECT_EQ(chain->target_type, int_type);

  // Ten ints indexed 0..9.
  type_node *a = type_of({ "a:t7=ar1;0;9;1" });
  ASSERT_EQ(a->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(a->length, 40);
  EXPECT_EQ(a->target_type, int_type);

  // Enumerations: unsigned unless a value is negative; fields in source order.
  type_node *e = type_of({ "e:T8=eA:0,B:1,;" });
  ASSERT_EQ(e->code, TYPE_CODE_ENUM);
  EXPECT_EQ(e->length, 4);
  EXPECT_TRUE(e->flags & TYPE_FLAG_UNSIGNED);
  ASSERT_EQ(e->nfields, 2);
  EXPECT_STREQ(e->fields[0].name, "A");
  EXPECT_STREQ(e->fields[1].name, "B");
  type_node *n = type_of({ "n:T9=eM:-1,P:1,;" });
  EXPECT_FALSE(n->flags & TYPE_FLAG_UNSIGNED);

  // Bit fields: a whole int at bit 0 is an ordinary member, 5 bits at 35 stay a field.
  type_node *s = type_of({ "s:T10=s8x:1,0,32;y:1,35,5;z:2,48,16;;" });
  ASSERT_EQ(s->code, TYPE_CODE_STRUCT);
  ASSERT_EQ(s->nfields, 3);
  EXPECT_EQ(s->fields[0].bitsize, 0);
  EXPECT_EQ(s->fields[1].bitpos, 35);
  EXPECT_EQ(s->fields[1].bitsize, 5);
  EXPECT_EQ(s->fields[2].bitsize, 0);

  // A size attribute sets the length; a set of a range.
  type_node *sized = type_of({ "c:t11=@s8;r11;0;255;" });
  EXPECT_EQ(sized->length, 1);
  type_node *set = type_of({ "st:t12=S13=r1;0;15;" });
  EXPECT_EQ(set->code, TYPE_CODE_SET);
  EXPECT_EQ(set->length, 2);

  // Pointer to member and a method type.
  type_node *m = type_of({ "m:t14=@10,1" });
  EXPECT_EQ(m->code, TYPE_CODE_MEMBER);
  EXPECT_EQ(m->vptr_basetype, s);
  type_node *method = type_of({ "meth:t15=#10,1,1,2;" });
  ASSERT_EQ(method->code, TYPE_CODE_METHOD);
  ASSERT_NE(method->type_specific.arg_types, nullptr);
  EXPECT_EQ(method->type_specific.arg_types[0], int_type);
  EXPECT_EQ(method->type_specific.arg_types[2], nullptr);     // no void: variable list

  // Integer and floating descriptions.
  type_node *b = type_of({ "b:t16=bu2;0;16;" });
  EXPECT_EQ(b->code, TYPE_CODE_INT);
  EXPECT_EQ(b->length, 2);
  EXPECT_TRUE(b->flags & TYPE_FLAG_UNSIGNED);
  type_node *f = type_of({ "f:t17=R1;8;" });
  EXPECT_EQ(f->code, TYPE_CODE_FLT);
  EXPECT_EQ(f->length, 8);
}

TEST_F(StabsStringTest, CrossReferencesMakeStubsThatTheEndOfTheUnitCompletes)
{
  type_node *p = type_of({ "p:t1=*2=xsthing:" });
  type_node *stub = p->target_type;
  ASSERT_EQ(stub->code, TYPE_CODE_STRUCT);
  EXPECT_STREQ(stub->tagname, "thing");
  EXPECT_TRUE(stub->flags & TYPE_FLAG_STUB);
  symbol *thing = define({ "int:t3=r3;-2147483648;2147483647;", "thing:T4=s4a:3,0,32;;" });
  ASSERT_NE(thing, nullptr);
  // A later reference finds the tag already defined.
  type_node *q = type_of({ "q:t5=*6=xsthing:" });
  EXPECT_EQ(q->target_type, thing->type);
  cleanup_undefined_types();
  EXPECT_FALSE(stub->flags & TYPE_FLAG_STUB);
  EXPECT_EQ(stub->nfields, 1);
  EXPECT_EQ(stub->length, 4);
  // A template name with "::" inside runs to the ':' outside the brackets.
  type_node *t = type_of({ "r:t7=*8=xsfoo<a::b>:" });
  EXPECT_STREQ(t->target_type->tagname, "foo<a::b>");
  // An unknown kind complains and makes a struct.
  type_node *k = type_of({ "k:t9=*10=xqname:" });
  EXPECT_EQ(k->target_type->code, TYPE_CODE_STRUCT);
  EXPECT_TRUE(printed("Unrecognized cross-reference type `q'"));
}

TEST_F(StabsStringTest, SymbolDescriptors)
{
  define({ "int:t1=r1;-2147483648;2147483647;", "short:t2=r2;-32768;32767;" });
  struct row {
    const char *string;
    uint64_t value;
    int stab_type;
    const char *name;
    symbol_class cls;
    uint64_t expected_value;
    pending_list **list;
  };
  const row rows[] = {
    { "x:1", 8, 0x80, "x", LOC_LOCAL, 8, &local_pending },
    { "y:l1", 12, 0x80, "y", LOC_LOCAL, 12, &local_pending },
    { "a::b:1", 4, 0x80, "a::b", LOC_LOCAL, 4, &local_pending },
    { "$t:p1", 0, 0xa0, "this", LOC_ARG, 0, &local_pending },
    { "arg:p1", 16, 0xa0, "arg", LOC_ARG, 16, &local_pending },
    { "reg:r1", 23, 0x40, "reg", LOC_REG, 23, &file_pending },
    { "rp:P1", 4, 0x40, "rp", LOC_REGPARM, 4, &local_pending },
    { "rr:R1", 5, 0x40, "rr", LOC_REGPARM, 5, &local_pending },
    { "ra:a1", 6, 0x40, "ra", LOC_REGPARM_ADDR, 6, &local_pending },
    { "byref:v1", 20, 0xa0, "byref", LOC_ARG_BY_REFERENCE, 20, &local_pending },
    { "fs:S1", 0x2000, 0x26, "fs", LOC_STATIC, 0x2000, &file_pending },
    { "ls:V1", 0x2004, 0x26, "ls", LOC_STATIC, 0x2004, &local_pending },
    { "g:G1", 0, 0x20, "g", LOC_STATIC, 0, &global_pending },
    { "lab:C1", 0x1010, 0x80, "lab", LOC_CODE_LABEL, 0x1010, &local_pending },
    { "k:c=i5", 0, 0x80, "k", LOC_CONSTANT_INT, 5, &file_pending },
    { "ke:c=e1,3", 0, 0x80, "ke", LOC_CONSTANT_INT, 3, &file_pending },
  };
  for (const row &r : rows)
    {
      symbol *s = define({ r.string }, r.value, r.stab_type);
      ASSERT_NE(s, nullptr) << r.string;
      EXPECT_STREQ(s->name, r.name) << r.string;
      EXPECT_EQ(s->address_class, r.cls) << r.string;
      EXPECT_EQ(s->value.address, r.expected_value) << r.string;
      ASSERT_NE(*r.list, nullptr) << r.string;
      EXPECT_EQ((*r.list)->symbols[(*r.list)->symbol_count - 1], s) << r.string;
    }

  // Strings that define no symbol.
  for (const char *string : { "", "noname", "t::", ":t3=r3;0;127;" })
    EXPECT_EQ(define({ string }), nullptr) << string;

  // A function gets a function type; parameter types after ';' make it prototyped.
  symbol *f = define({ "f:F1;1;2" }, 0x1000, 0x24);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->address_class, LOC_FUNCTION);
  ASSERT_EQ(f->type->code, TYPE_CODE_FUNC);
  EXPECT_EQ(f->type->nfields, 2);
  EXPECT_TRUE(f->type->flags & TYPE_FLAG_HAS_PROTOTYPE);
  symbol *pf = define({ "pf:pF1" }, 0, 0xa0);
  ASSERT_EQ(pf->type->code, TYPE_CODE_PTR);
  EXPECT_EQ(pf->type->target_type->code, TYPE_CODE_FUNC);

  // A short parameter of a big-endian target without compiler marker is an int.
  symbol *q = define({ "q:p2" }, 0, 0xa0);
  EXPECT_EQ(q->type->length, 4);
  EXPECT_STREQ(q->type->name, "int");

  // A register beyond the machine's: a complaint and r15.
  symbol *big = define({ "big:r1" }, 70, 0x40);
  EXPECT_EQ(big->value.address, 15u);
  EXPECT_TRUE(printed("register number 70 too large (max 59) in symbol big"));

  // A nameless typedef defines its type only; a C++ tag is also a typedef.
  define({ ":t3=r3;0;255;" });
  symbol *u = define({ "u:t4=3" });
  EXPECT_EQ(u->type->target_type->length, 1);
  begin_unit("t.cc");
  define({ "int:t1=r1;-2147483648;2147483647;" });
  symbol *tag = define({ "K:T2=s4k:1,0,32;;" });
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->name_space, NAMESPACE_STRUCT);
  ASSERT_NE(file_pending, nullptr);
  symbol *typedef_symbol = file_pending->symbols[file_pending->symbol_count - 1];
  EXPECT_EQ(typedef_symbol->name_space, NAMESPACE_VARIABLE);
  EXPECT_STREQ(typedef_symbol->name, "K");
  EXPECT_STREQ(tag->type->name, "K");
}

TEST_F(StabsStringTest, ReferencesLiveRangesAndAliases)
{
  define({ "int:t1=r1;-2147483648;2147483647;" });
  alias_reference_note(o, 2, "#2=", 0x100);
  alias_reference_note(o, 3, "#3=", 0x180);
  symbol *v = define({ "#1=v:1;l(#2,#3)" }, 8);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->name, "v");
  ASSERT_NE(v->live_ranges, nullptr);
  EXPECT_EQ(v->live_ranges->start, 0x100u);
  EXPECT_EQ(v->live_ranges->end, 0x180u);
  EXPECT_EQ(v->live_ranges->next, nullptr);
  // Another home of the same variable takes its name and joins its aliases.
  symbol *other = define({ "#1:r1" }, 3, 0x40);
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other->name, "v");
  ASSERT_NE(v->aliases, nullptr);
  EXPECT_EQ(v->aliases->symbol, other);

  // A range of an unknown reference, or a malformed one, is an error of the read.
  define({ "#4=w:1;l(#2,#9)" });
  EXPECT_TRUE(output.unwound);
  EXPECT_TRUE(printed("Internal error: live range symbol not found."));
  define({ "#5=w:1;l(#2" });
  EXPECT_TRUE(output.unwound);
  define({ "#77:1" });
  EXPECT_TRUE(printed("error: symbol for reference not found."));
  // References belong to their objfile: another objfile does not see this one's.
  objfile *second = objfile_create(nullptr, 0);
  EXPECT_EQ(reference_map_symbol(second, 1), nullptr);
  EXPECT_EQ(reference_map_symbol(o, 1), v);
}

TEST_F(StabsStringTest, ContinuedStringsAreReadFromTheNextEntries)
{
  continuation_queue = { "C:2,;" };
  type_node *e = type_of({ "e:T1=eA:0,B:1,\\" });
  ASSERT_EQ(e->code, TYPE_CODE_ENUM);
  ASSERT_EQ(e->nfields, 3);
  EXPECT_STREQ(e->fields[2].name, "C");
  continuation_queue = { "b:2,32,32;;" };
  define({ "int:t2=r2;-2147483648;2147483647;" });
  type_node *s = type_of({ "s:T3=s8a:2,0,32;\\" });
  ASSERT_EQ(s->nfields, 2);
  EXPECT_STREQ(s->fields[1].name, "b");
}

TEST_F(StabsStringTest, MalformedStringsComplainAndTheReadGoesOn)
{
  define({ "int:t1=r1;-2147483648;2147483647;" });
  define({ "x:t2=q" });
  EXPECT_TRUE(printed("debug info mismatch between compiler and debugger"));
  define({ "x:t(7,1)=1" });
  EXPECT_TRUE(printed("Invalid symbol data: type number (7,1) out of range at symtab pos"));
  // A number whose definition failed holds the error type; defining it again makes a
  // node of the objfile and leaves the shared error type alone.
  define({ "x:t30=r1;0" });
  type_node *again = type_of({ "y:t30=s4a:1,0,32;;" });
  EXPECT_EQ(again->code, TYPE_CODE_STRUCT);
  EXPECT_EQ(again->objfile, o);
  EXPECT_EQ(stabs_error_type()->code, TYPE_CODE_ERROR);
  EXPECT_EQ(stabs_error_type()->nfields, 0);
  // Cycles that no type resolution would end: an array of itself, a typedef of an array
  // of the typedef, a range over a typedef of itself.
  for (const char *string : { "c:t40=ar1;0;3;40", "c:t41=43", "c:t42=ar1;0;1;41", "c:t43=42",
                              "c:t44=45", "c:t45=r44;1;5;" })
    {
      type_node *t = type_of({ string });
      ASSERT_NE(t, nullptr) << string;
      type_resolve(t);
    }
  const char *const bad[] = {
    "x:t2=z", "x:t2=ar1;0;", "x:t2=s4a:1,0;", "x:t2=(1,", "x:t2=r1;0", "x:t2=e", "x:t2=#",
    "x:t2=@s", "x:t2=xs", "x:t2=b", "x:t2=R", "x:t2=*", "x:t2=", "x:2=", "x:(0,", "x:t2=s4$vq1:1,0;;",
    "x:t2=s4!1,3", "x:t2=s4a::1:_a;2A.", "x:t2=s4a::1:_a;2A*", "x:t2=s4;~%", "x:t2=@1,",
    "x:t99999999=1", "x:t(7,1)=1", "x:t2=-99", "x:c=r", "x:c=e1", "x:Zs", "x:T2=s99999999999;",
  };
  for (const char *string : bad)
    {
      define({ string });
      EXPECT_FALSE(output.unwound) << string << output.err;
      // The next good string is read as ever.
      symbol *good = define({ "good:t5=r5;0;255;" });
      ASSERT_NE(good, nullptr) << string;
      EXPECT_EQ(good->type->length, 1) << string;
    }
}

TEST_F(StabsStringTest, LongArgumentListsAndOperatorNamesAreKeptWhole)
{
  define({ "int:t1=r1;-2147483648;2147483647;", "c:T2=s4a:1,0,32;;" });
  std::string method = "m:t3=#2,1";
  for (int i = 0; i < 2000; i++)
    method += ",1";
  method += ";";
  type_node *m = type_of({ method.c_str() });
  ASSERT_EQ(m->code, TYPE_CODE_METHOD);
  int count = 0;
  while (m->type_specific.arg_types[count])
    count++;
  EXPECT_EQ(count, 2000);

  std::string op(100, 'q');
  std::string klass = "C:T4=s4a:1,0,32;op$::" + op + ".5=##1;:_op__1C;2A.;;";
  symbol *c = define({ klass.c_str() });
  ASSERT_NE(c, nullptr);
  cplus_part *part = c->type->type_specific.cplus_stuff;
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->nfn_fields, 1);
  EXPECT_EQ(std::string(part->fn_fieldlists[0].name), "op$" + op);
}

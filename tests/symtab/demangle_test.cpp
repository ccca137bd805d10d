// The C++ demangler: whole names in each style, the options, operator names, the
// reading helpers, and names built to break the parse (huge counts, references beyond
// their tables, deep nesting, exponential repeats), which must fail cleanly.
#include "symtab/demangle.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Checks the demangler mainly through tables whose rows pair a mangled name and its options with
// the exact text expected, or with null for a name that must be refused. check_cases passes each
// row to demangled, which turns the returned C string into an optional. Style bits are OR'ed onto
// the option bits; when the options carry no style, the global current_demangling_style decides,
// so the tests that change it or the marker character put them back. Later tests call the
// operator-name functions and the cursor readers directly.
constexpr int opts = DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS;

// A refusal becomes nullopt, which stays distinct from an empty text. The demangler's buffer
// belongs to the caller, so the text is copied before the buffer is freed.
std::optional<std::string> demangled (const std::string &name, int options)
{
  char *text = demangle_name(name.c_str(), options);
  if (!text)
    return std::nullopt;
  std::string result = text;
  std::free(text);
  return result;
}

struct demangle_case {
  const char *mangled;
  int options;
  const char *expected;         // null: the name does not demangle
};

void check_cases (const demangle_case *cases, size_t count)
{
  for (size_t i = 0; i < count; i++)
    {
      const demangle_case &c = cases[i];
      std::optional<std::string> got = demangled(c.mangled, c.options);
      // A refused name is compared as "<null>", so an unexpected refusal shows up as an ordinary
      // mismatch and the empty optional is not dereferenced. In the other branch *got is evaluated
      // only when the expectation fails, which is when it holds a text.
      if (c.expected)
        EXPECT_EQ(got.value_or("<null>"), c.expected) << "name " << c.mangled;
      else
        EXPECT_FALSE(got.has_value()) << "name " << c.mangled << " gave " << *got;
    }
}

// The style decides whether a name demangles at all: "foo__3bari" is bar::foo(int) with autos but
// refused with arm, which wants an "F" before the arguments.
constexpr int autos = opts | DEMANGLE_STYLE_AUTO;
constexpr int kivu = opts | DEMANGLE_STYLE_KIVU;
constexpr int lucid = opts | DEMANGLE_STYLE_LUCID;
constexpr int arm = opts | DEMANGLE_STYLE_ARM;

}  // namespace

TEST(Demangle, FunctionsMembersConstructorsAndSpecialNames)
{
  // A class name after the "__" is preceded by its length: in "foo__3bari" the 3 takes "bar" and
  // leaves "i" for the int argument. "Q2" announces two such names in a row, and a count of ten or
  // more stands between underscores, as in "Q_10_". K0 and K1 refer back to the prefixes of a
  // qualified name already read, here bar and bar::baz.
  static const demangle_case cases[] = {
    { "foo__Fi", autos, "foo(int)" },
    { "foo__3bari", autos, "bar::foo(int)" },
    { "foo__C3bar", autos, "bar::foo(void) const" },
    { "foo__S3bari", autos, "bar::foo(int) static" },
    { "__3foo", autos, "foo::foo(void)" },
    { "_$_3foo", autos, "foo::~foo(void)" },
    { "__Q23bar3bazi", autos, "bar::baz::baz(int)" },
    { "_$_Q23bar3baz", autos, "bar::baz::~baz(void)" },
    { "__t3Bar1Zi", autos, "Bar<int>::Bar(void)" },
    { "__ls__3fooi", autos, "foo::operator<<(int)" },
    { "__apl__3fooRC3foo", autos, "foo::operator+=(foo const &)" },
    { "op$assign_plus__3fooRC3foo", autos, "foo::operator+=(foo const &)" },
    { "op$plus__3fooRC3foo", autos, "foo::operator+(foo const &)" },
    { "type$i__3foo", autos, "foo::operator int(void)" },
    { "__opPCc__3foo", autos, "foo::operator char const *(void)" },
    { "_vt$foo", autos, "foo virtual table" },
    { "_vt$foo$bar", autos, "foo::bar virtual table" },
    { "__vt_3foo", autos, "foo virtual table" },
    { "_3foo$bar", autos, "foo::bar" },
    { "_Q23foo3bar$baz", autos, "foo::bar::baz" },
    { "__tf3foo", autos, "foo type_info function" },
    { "__tiQ23foo3bar", autos, "foo::bar type_info node" },
    { "__thunk_4_foo__3bari", autos, "virtual function thunk (delta:-4) for bar::foo(int)" },
    { "_GLOBAL_$I$foo", autos, "global constructors keyed to foo" },
    { "_GLOBAL_$D$foo__Fi", autos, "global destructors keyed to foo(int)" },
    { "_GLOBAL_.I.foo", autos, "global constructors keyed to foo" },
    { "foo__Q23bar3bazi", autos, "bar::baz::foo(int)" },
    { "foo__Q23bar3bazK0", autos, "bar::baz::foo(bar)" },
    { "foo__Q23bar3bazK1", autos, "bar::baz::foo(bar::baz)" },
    { "foo__Q_10_1a1b1c1d1e1f1g1h1i1j", autos, "a::b::c::d::e::f::g::h::i::j::foo(void)" },
    { "f___Fi", autos, "f_(int)" },
    // Single underscores before the "__" that ends the name.
    { "get_x__5Point", autos, "Point::get_x(void)" },
    { "a_b_c__Fi", arm, "a_b_c(int)" },
  };
  check_cases(cases, std::size(cases));
}

TEST(Demangle, NamesThatAreNotMangledGiveNull)
{
  // A name has to be read to its very end, so both missing and left-over text refuse it. In
  // "foo__FiT1" only argument 0 exists when T1 is read, because this style numbers arguments from
  // 0.
  static const demangle_case cases[] = {
    { "", autos, nullptr },
    { "main", autos, nullptr },
    { "plain_c_name", autos, nullptr },
    { "x_", lucid, nullptr },
    { "a.b$c", kivu, nullptr },
    { "foo__", autos, nullptr },
    { "__", autos, nullptr },
    { "____", autos, nullptr },
    { "_$_", autos, nullptr },       // a destructor needs its class
    { "_$_i", autos, nullptr },
    { "__thunk_4", autos, nullptr }, // nothing after the delta
    { "__tf", autos, nullptr },
    { "__tf3foo_", autos, nullptr }, // text left after the class
    { "foo__FPA10i", autos, nullptr },  // an array dimension without its "_"
    { "foo__FiT1", autos, nullptr },    // a back-reference to the type not yet read
    { "foo__Fq", autos, nullptr },
  };
  check_cases(cases, std::size(cases));
  // Called directly because demangled takes a std::string, which cannot be built from a null
  // pointer.
  EXPECT_EQ(demangle_name(nullptr, autos), nullptr);
}

TEST(Demangle, ArgumentTypesRepeatsAndBackReferences)
{
  // T repeats one earlier argument and N repeats it a number of times: "FiN20" reads one int, then
  // two more copies of argument 0, three in all. B0 repeats a class name instead. In "FPFi_v" the
  // underscore closes the inner argument list and the return type v follows it, although it is
  // printed first. Without the parameter option the argument list is dropped, and without the
  // qualifier option so is const.
  static const demangle_case cases[] = {
    { "foo__FPFi_v", autos, "foo(void (*)(int))" },
    { "foo__FPA10_i", autos, "foo(int (*)[10])" },
    { "foo__FPM3barFi_v", autos, "foo(void (bar::*)(int))" },
    { "foo__FPM3barCFi_v", autos, "foo(void (bar::*)(int) const)" },
    { "foo__FPO3bar_i", autos, "foo(int (bar::*))" },
    { "foo__FiT0", autos, "foo(int, int)" },
    { "foo__FiN20", autos, "foo(int, int, int)" },
    { "foo__FiN90", autos, "foo(int, int, int, int, int, int, int, int, int, int)" },
    { "f__FiN90", autos, "f(int, int, int, int, int, int, int, int, int, int)" },  // 9 > length 8
    { "foo__FPCcT0", autos, "foo(char const *, char const *)" },
    { "foo__FUlPCc", autos, "foo(unsigned long, char const *)" },
    { "foo__FUlPCc", DEMANGLE_OPT_PARAMS | DEMANGLE_STYLE_AUTO, "foo(unsigned long, char *)" },
    { "foo__FiPCce", autos, "foo(int, char const *,...)" },
    { "foo__Fe", autos, "foo(...)" },
    { "foo__F", autos, "foo(void)" },
    { "foo__FRCVScJdxwbrfs", autos,
      "foo(volatile signed char const &, __complex double, long long, wchar_t, bool, "
      "long double, float, short)" },
    { "foo__FU", autos, "foo(unsigned)" },
    { "foo__F3barB0", autos, "foo(bar, bar)" },
    { "foo__FQ23foo3barB0", autos, "foo(foo::bar, foo::bar)" },
    { "foo__FG3bar", autos, "foo(bar)" },
    { "foo__Fi", DEMANGLE_STYLE_AUTO, "foo" },
    { "foo__3barC", DEMANGLE_STYLE_AUTO, "bar::foo" },
  };
  check_cases(cases, std::size(cases));
}

TEST(Demangle, TemplatesWithTypeAndValueArguments)
{
  // In "t3Bar1Zii" the 1 is the number of template arguments, Z makes the first a type, and the
  // last "i" is left for the function itself. Without Z a type is followed by a value, so "1i10"
  // gives Bar<10>, and "m" negates it. An expression between E and W is printed, not evaluated:
  // "E2pl3mi1W" becomes (2 + 3 - 1). Nested templates close with "> >" because older C++ reads
  // ">>" as a shift.
  static const demangle_case cases[] = {
    { "foo__t3Bar1Zii", autos, "Bar<int>::foo(int)" },
    { "foo__t3Bar1i10i", autos, "Bar<10>::foo(int)" },
    { "foo__t3Bar1im10", autos, "Bar<-10>::foo(void)" },
    { "foo__t3Bar1b1", autos, "Bar<true>::foo(void)" },
    { "foo__t3Bar1b0", autos, "Bar<false>::foo(void)" },
    { "foo__t3Bar1c97", autos, "Bar<'a'>::foo(void)" },
    { "foo__t3Bar1d1.5e3", autos, "Bar<1.5e3>::foo(void)" },
    { "foo__t3Bar1iE2pl3mi1W", autos, "Bar<(2 + 3 - 1)>::foo(void)" },
    { "foo__t3Bar1iQ21a1b", autos, "Bar<a::b>::foo(void)" },
    { "foo__t3Bar1PFi_v7foo__Fi", autos, "Bar<&foo(int)>::foo(void)" },
    { "foo__t3Bar1Pi3abc", autos, "Bar<&abc>::foo(void)" },
    { "foo__t3Bar1iY01", autos, "Bar<T0>::foo(void)" },
    { "foo__t3Foo1Zt3Bar1Zi", autos, "Foo<Bar<int> >::foo(void)" },
    { "foo__t3Foo2ZiZc", autos, "Foo<int, char>::foo(void)" },
    { "foo__t3Foo11_ZiZiZiZiZiZiZiZiZiZiZi", autos,
      "Foo<int, int, int, int, int, int, int, int, int, int, int>::foo(void)" },
    { "foo__t3Foo1z1Z1T", autos, "Foo<template <class> class T>::foo(void)" },
    { "foo__t3Bar1b2", autos, nullptr },     // a boolean is 0 or 1
    { "foo__t3Bar1c256", autos, nullptr },   // a character whose low byte is NUL
    { "foo__t3Bar1c0", autos, nullptr },
    { "foo__t3Bar1iE2pl3", autos, nullptr }, // no "W"
    { "foo__t3Bar1v0", autos, nullptr },
  };
  check_cases(cases, std::size(cases));
}

TEST(Demangle, KivuTemplateFunctionsAndReturnTypes)
{
  // "H1Zi_i_v" holds one template argument, int, then the function's arguments, then the return
  // type, which is printed in front. X01 stands for template argument 0, so it prints as int
  // again.
  static const demangle_case cases[] = {
    { "foo__H1Zi_i_v", kivu, "void foo<int>(int)" },
    { "foo__H1Zi_X01_v", kivu, "void foo<int>(int)" },
    { "foo__H1Zi_i_v", autos, nullptr },    // the automatic style has no "H"
    { "foo__H2ZX01Zi_i_v", kivu, nullptr },  // a reference to an argument not read yet
    { "foo__H1Zi_Y11_v", kivu, nullptr },    // beyond the template's arguments
  };
  check_cases(cases, std::size(cases));
}

TEST(Demangle, LucidAndArmStyles)
{
  // These styles number arguments from 1, so "FiT1" copies the first int where the automatic style
  // writes T0. In "foo__pt__3_ii" the 3 must equal the length of "_ii"; with 4 the count does not
  // fit, and the class name is printed as it stands.
  static const demangle_case cases[] = {
    { "__ct__3fooFi", arm, "foo::foo(int)" },
    { "__dt__3fooFv", lucid, "foo::~foo(void)" },
    { "foo__3barFiT1", arm, "bar::foo(int, int)" },
    { "foo__3barFiN21", lucid, "bar::foo(int, int, int)" },
    { "__vtbl__3foo__3bar", arm, "bar::foo virtual table" },
    { "__vtbl__3foo__0bar", arm, nullptr },
    { "f__F13foo__pt__3_ii", arm, "f(foo<int,int>)" },
    { "f__F13foo__pt__4_ii", arm, "f(foo__pt__4_ii)" },
    { "f__F13foo__pt__3_ii", autos, "f(foo__pt__3_ii)" },
    { "foo__pt__3_ii", arm, "foo<int,int>" },
    { "__std__foo", arm, "global destructors keyed to foo" },
    { "__sti__foo", arm, "global constructors keyed to foo" },
    { "foo__3bari", arm, nullptr },          // the argument list needs its "F"
    { "_vt$foo", arm, nullptr },             // special names are the family's
  };
  check_cases(cases, std::size(cases));
}

TEST(Demangle, StyleComesFromTheCurrentStyleWhenTheOptionsHaveNone)
{
  // The style is global, so it is saved here and put back at the end; otherwise later tests whose
  // options name no style would depend on this one.
  int saved = current_demangling_style;
  current_demangling_style = DEMANGLE_STYLE_ARM;
  EXPECT_EQ(demangled("__ct__3fooFi", opts).value_or("<null>"), "foo::foo(int)");
  EXPECT_FALSE(demangled("foo__3bari", opts).has_value());
  current_demangling_style = DEMANGLE_STYLE_AUTO;
  EXPECT_EQ(demangled("foo__3bari", opts).value_or("<null>"), "bar::foo(int)");
  // A style given in the options wins over the current one: the name that just demangled under
  // auto is refused under arm.
  EXPECT_FALSE(demangled("foo__3bari", opts | DEMANGLE_STYLE_ARM).has_value());
  current_demangling_style = saved;
}

// Counts are read saturating: with 32-bit wrap-around 4294967299 would read as 3.
TEST(Demangle, HugeCountsFailInsteadOfWrapping)
{
  // Several counts are chosen so that a wrapped value would fit the text after them. 4294967298
  // would become 2, matching the two names "1a1b", and 4294967296 would become 0, a valid
  // back-reference. A refusal therefore shows that the count was not wrapped.
  static const demangle_case cases[] = {
    { "foo__F4294967299abc", autos, nullptr },
    { "foo__F99999999999999999999999abc", autos, nullptr },
    { "foo__t4294967299abc1Zi", autos, nullptr },
    { "foo__Q_4294967298_1a1b", autos, nullptr },
    { "foo__FiN_4294967298_0", autos, nullptr },
    { "foo__FiT_4294967296_", autos, nullptr },
    { "foo__FiN_100_0", autos, nullptr },            // repeats beyond the name's length
    { "foo__t3Foo99Zi", autos, nullptr },            // more arguments than text
    { "foo__t3Foo1Pi4294967299abc", autos, nullptr },
    { "foo__FB_4294967296_", autos, nullptr },
    { "_4294967299abc$x", autos, nullptr },
  };
  check_cases(cases, std::size(cases));
}

// Nesting is bounded: ten levels of templates demangle, a thousand fail.
TEST(Demangle, DeepNestingFailsPastTheLimit)
{
  // Each level puts another Foo inside the argument of the one before: nested(2) is
  // "foo__t3Foo1Zt3Foo1Zi", that is Foo<Foo<int> >.
  auto nested = [] (int depth) {
    std::string name = "foo__";
    for (int i = 0; i < depth; i++)
      name += "t3Foo1Z";
    return name + "i";
  };
  std::optional<std::string> ten = demangled(nested(10), autos);
  ASSERT_TRUE(ten.has_value());
  EXPECT_EQ(ten->find("Foo<Foo<Foo<"), 0u);
  EXPECT_FALSE(demangled(nested(1000), autos).has_value());

  // A thunk's target is a complete mangled name, which may be a thunk again, so this chain nests
  // 500 deep without any template.
  std::string thunks;
  for (int i = 0; i < 500; i++)
    thunks += "__thunk_1_";
  EXPECT_FALSE(demangled(thunks + "foo__Fi", autos).has_value());
  EXPECT_EQ(demangled("__thunk_1___thunk_2_foo__Fi", autos).value_or("<null>"),
            "virtual function thunk (delta:-1) for virtual function thunk (delta:-2) for "
            "foo(int)");

  std::string expression = "foo__t3Bar1i";
  for (int i = 0; i < 500; i++)
    expression += "E";
  EXPECT_FALSE(demangled(expression + "1W", autos).has_value());
}

// Back-references multiply: each argument is a template of two copies of the one before
// it ("B"), so the text doubles with every argument.  The work limit makes such a name
// fail instead of exhausting memory; a few levels still demangle.
TEST(Demangle, ExponentialBackReferencesFail)
{
  // For two levels this gives "f__Ft3Foo2ZiZit3Foo2ZB0_ZB0_". Level k holds 2^(k-1) copies of
  // Foo<int, int>: 1, 2 and 4 for the three levels below. At sixty levels the last argument alone
  // would hold 2^59, although a level adds only 14 to 16 characters to the mangled name.
  auto doubling = [] (int levels) {
    std::string name = "f__Ft3Foo2ZiZi";
    for (int k = 1; k < levels; k++)
      name += "t3Foo2ZB" + std::to_string(k - 1) + "_ZB" + std::to_string(k - 1) + "_";
    return name;
  };
  std::optional<std::string> small = demangled(doubling(3), autos);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(*small, "f(Foo<int, int>, Foo<Foo<int, int>, Foo<int, int> >, "
                    "Foo<Foo<Foo<int, int>, Foo<int, int> >, Foo<Foo<int, int>, "
                    "Foo<int, int> > >)");
  EXPECT_FALSE(demangled(doubling(60), autos).has_value());
  // A repeat inside a function pointer's argument list can refer to the outer list: N90 adds nine
  // copies of the outer int and the "i" after it makes the tenth.
  EXPECT_EQ(demangled("f__FiPFN90i_v", autos).value_or("<null>"),
            "f(int, void (*)(int, int, int, int, int, int, int, int, int, int))");
}

TEST(Demangle, BasicReferenceToANameStillBeingReadFails)
{
  // Here B0 stands inside the arguments of the very Foo it would name, so there is no finished
  // text to copy. In the next name Foo<int> is complete before B0 is read.
  EXPECT_FALSE(demangled("f__Ft3Foo1ZB0", autos).has_value());
  EXPECT_EQ(demangled("f__Ft3Foo1ZiB0", autos).value_or("<null>"), "f(Foo<int>, Foo<int>)");
}

TEST(DemangleOperators, OperatorNamesBothWays)
{
  struct operator_case {
    const char *name;
    const char *expected;
  };
  // A leading "a" or "assign_" adds the "=": "__ml" is operator* and "__aml" is operator*=. The
  // code must match as a whole, so "__mlx" is refused although it begins with a known one.
  static const operator_case cases[] = {
    { "__ml", "operator*" },
    { "__aml", "operator*=" },
    { "__nw", "operator new" },
    { "__vd", "operator delete []" },
    { "__opi", "operator int" },
    { "__opPCc", "operator char const *" },
    { "op$assign_plus", "operator+=" },
    { "op$plus", "operator+" },
    { "op$nop", "operator" },
    { "type$i", "operator int" },
    { "__xx", nullptr },
    { "__mlx", nullptr },
    { "op$assign_nothing", nullptr },
    { "op$nothing", nullptr },
    { "foo", nullptr },
    { "type", nullptr },
  };
  for (const operator_case &c : cases)
    {
      char *text = demangle_operator_name(c.name, DEMANGLE_OPT_QUALIFIERS);
      if (c.expected)
        EXPECT_STREQ(text, c.expected) << c.name;
      else
        EXPECT_EQ(text, nullptr) << c.name;
      // Freeing a null pointer does nothing, so refused rows need no separate path.
      std::free(text);
    }

  // The option selects which spelling comes back: "+" gives the short "pl" with
  // DEMANGLE_OPT_QUALIFIERS and the long "plus" without it. "+=" has an entry only in the short
  // set.
  EXPECT_STREQ(mangle_operator_name("+=", DEMANGLE_OPT_QUALIFIERS), "apl");
  EXPECT_EQ(mangle_operator_name("+=", 0), nullptr);
  EXPECT_STREQ(mangle_operator_name("+", 0), "plus");
  EXPECT_STREQ(mangle_operator_name("+", DEMANGLE_OPT_QUALIFIERS), "pl");
  // The blank belongs to the operator's name, as it does after the word in "operator new"; without
  // it there is no match.
  EXPECT_STREQ(mangle_operator_name(" new", DEMANGLE_OPT_QUALIFIERS), "nw");
  EXPECT_EQ(mangle_operator_name("new", DEMANGLE_OPT_QUALIFIERS), nullptr);
}

// A conversion operator's type can be of any length: the text grows.
TEST(DemangleOperators, LongConversionOperator)
{
  std::string type(5000, 'x');
  // The length in front makes the 5000 letters a single class name, so the result is 5009
  // characters long with "operator " before it.
  std::string name = "type$" + std::to_string(type.size()) + type;
  char *text = demangle_operator_name(name.c_str(), DEMANGLE_OPT_QUALIFIERS);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "operator " + type);
  std::free(text);
}

TEST(DemangleReaders, DecimalIndexAndShortCount)
{
  const char *p = "123x";
  EXPECT_EQ(read_decimal(&p), 123);
  EXPECT_STREQ(p, "x");
  p = "x";
  EXPECT_EQ(read_decimal(&p), 0);
  // A value too large for an int stops at 2147483647, yet the cursor still passes all the digits.
  // Otherwise the left-over digits would be read as the next part of the name.
  p = "99999999999999999999z";
  EXPECT_EQ(read_decimal(&p), 2147483647);
  EXPECT_STREQ(p, "z");

  struct index_case {
    const char *text;
    int expected;
    const char *rest;
  };
  // One digit stands alone, while a longer index needs an underscore on both sides. A failure
  // gives -1 but does not rewind: "_12a" leaves the cursor at "a", so a caller that wants to try
  // another reading must keep its own copy of the start.
  static const index_case indexes[] = {
    { "7a", 7, "a" }, { "_12_a", 12, "a" }, { "_12a", -1, "a" }, { "_a", -1, "a" },
    { "a", -1, "a" }, { "", -1, "" },
  };
  for (const index_case &c : indexes)
    {
      p = c.text;
      EXPECT_EQ(read_index(&p), c.expected) << c.text;
      EXPECT_STREQ(p, c.rest) << c.text;
    }

  int count = -5;
  p = "x";
  EXPECT_FALSE(read_short_count(&p, &count));
  p = "12_x";
  EXPECT_TRUE(read_short_count(&p, &count));
  EXPECT_EQ(count, 12);
  EXPECT_STREQ(p, "x");
  // Without a closing underscore only the first digit is the count, and the next one stays for the
  // following field. The "20" of "N20" divides the same way, into count 2 and index 0.
  p = "12x";
  EXPECT_TRUE(read_short_count(&p, &count));
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(p, "2x");

  const char *text = "abcabd";
  // The result points into the searched text. The attempt at "abc" fails on its third letter and
  // the match begins at offset 3.
  EXPECT_EQ(text_search(text, "abd"), text + 3);
  EXPECT_EQ(text_search(text, "x"), nullptr);
}

TEST(DemangleMarkers, MarkerTestAndTheDemanglersOwnMarker)
{
  EXPECT_TRUE(cplus_marker_test('$'));
  EXPECT_TRUE(cplus_marker_test('.'));
  // The terminator needs its own check because a lookup with strchr would find it at the end of
  // the marker string.
  EXPECT_FALSE(cplus_marker_test('\0'));
  EXPECT_FALSE(cplus_marker_test('_'));

  // Replacing the demangler's first marker changes what joins special names, not the
  // marker test; '$' stays the demangler's third marker.
  demangler_set_marker_char('#');
  EXPECT_EQ(demangled("_vt#foo", autos).value_or("<null>"), "foo virtual table");
  EXPECT_EQ(demangled("_vt$foo", autos).value_or("<null>"), "foo virtual table");
  EXPECT_FALSE(cplus_marker_test('#'));
  EXPECT_TRUE(cplus_marker_test('$'));
  // The marker is shared by the whole program, so it goes back to '$' for the names that other
  // tests demangle.
  demangler_set_marker_char('$');
  EXPECT_EQ(demangled("_vt$foo", autos).value_or("<null>"), "foo virtual table");
}

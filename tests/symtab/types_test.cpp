// tests/symtab/types_test.cpp: type construction, bounds and lengths, resolution of
// typedefs and stubs (also across objfiles that go away), member lookup, the fundamental
// and builtin types, the dump and the argument signatures.
#include <cstring>

#include "symtab/symtab_test_util.h"
#include "core/errors.h"

// Checks the type nodes of the symbol tables by building them by hand, or by reading a short
// symbol text through build, and then comparing their fields. Nodes made with a null objfile
// belong to none, while the tests about arenas, caches and removal make empty objfiles to own
// their nodes. Errors and complaints are provoked inside capture, and their text is compared whole
// or searched. The tests share process-wide state with the code they exercise: the builtin types,
// symtab_hooks, complaint_limit and symbol_reading_depth.
class TypesTest : public SymtabTest {
protected:
  objfile *empty_objfile () { return objfile_create(nullptr, 0); }
  // A range of builtin int.
  type_node *range (int64_t low, int64_t high) { return type_new_range(nullptr, builtin_int, low, high); }
  // A struct of "o" with the given tag and length, and fields added by the caller.
  type_node *struct_type (objfile *o, const char *tag, int length, int nfields)
  {
    // type_create copies the name onto the objfile's arena, and tagname then shares that same
    // pointer, so lookup by tag and display by name see one text. The caller has to fill in the
    // fields a test relies on.
    type_node *t = type_create(TYPE_CODE_STRUCT, length, 0, tag, o);
    t->tagname = t->name;
    t->nfields = static_cast<int16_t>(nfields);
    t->fields = static_cast<type_field *>(type_alloc(t, nfields * sizeof(type_field)));
    return t;
  }
  // Takes a plain function pointer, so only lambdas without captures fit; tests that need an
  // object inside the body keep it in a static variable. A body that raises no error fails the
  // check here, and the text is still returned for the caller to compare.
  std::string error_of (void (*body) ())
  {
    interpreter_output out = capture(body);
    EXPECT_TRUE(out.unwound);
    return out.err;
  }
};

// ---- Construction ---------------------------------------------------------------------------

TEST_F(TypesTest, PointerAndReferenceTypesAreCachedFunctionTypesAreNot)
{
  objfile *o = empty_objfile();
  type_node *t = type_create(TYPE_CODE_INT, 2, 0, "word", o);
  type_node *p = pointer_type_to(t);
  EXPECT_EQ(pointer_type_to(t), p);
  EXPECT_EQ(p->code, TYPE_CODE_PTR);
  EXPECT_EQ(p->length, 4);
  EXPECT_EQ(p->flags, TYPE_FLAG_UNSIGNED);
  EXPECT_EQ(p->objfile, o);
  EXPECT_EQ(reference_type_to(t), reference_type_to(t));
  EXPECT_EQ(reference_type_to(t)->flags, 0);
  type_node *f = function_type_returning(t);
  // A function type gets its own argument list later, so two functions returning the same type
  // must not share a node, unlike pointers and references, which are fully determined by their
  // target.
  EXPECT_NE(function_type_returning(t), f);
  EXPECT_EQ(f->length, 1);
  EXPECT_EQ(f->target_type, t);
  // The five are t, its pointer, its reference and the two function types. Repeated requests for
  // the pointer or reference hand back the cached node and leave the count alone.
  EXPECT_EQ(o->stats.types, 5);
  // Names are copied onto the arena of a type with an objfile.
  EXPECT_TRUE(arena_contains(&o->type_arena, t->name));
}

TEST_F(TypesTest, PointerBuildFillsAForwardReferencedNodeInPlace)
{
  objfile *a = empty_objfile(), *b = empty_objfile();
  type_node *t = type_create(TYPE_CODE_INT, 4, 0, "count", a);
  type_node *cached = pointer_type_to(t);

  type_node *empty_slot = nullptr;
  // With an empty slot nothing has been referenced early, so the pointer already cached for t is
  // good enough and is stored in the slot.
  EXPECT_EQ(pointer_type_build(t, &empty_slot), cached);
  EXPECT_EQ(empty_slot, cached);

  type_node *forward = type_create(TYPE_CODE_UNDEF, 0, TYPE_FLAG_STUB, "junk", b);
  type_node *slot = forward;
  // A filled slot means other types may already point at that node, so it must become the pointer
  // type itself even though t has a cached one. It keeps its own objfile b, although t lives in a,
  // and loses its old name and its stub flag.
  EXPECT_EQ(pointer_type_build(t, &slot), forward);
  EXPECT_EQ(forward->objfile, b);
  EXPECT_EQ(forward->code, TYPE_CODE_PTR);
  EXPECT_EQ(forward->name, nullptr);
  EXPECT_EQ(forward->flags, TYPE_FLAG_UNSIGNED);
  EXPECT_EQ(forward->target_type, t);
  // The cache of t moves from the earlier pointer node to the one filled in place.
  EXPECT_EQ(t->pointer_type, forward);
}

TEST_F(TypesTest, ArrayLengthsFromTheirRanges)
{
  // Both bounds count: 1 to 10 is ten elements of 4 bytes, hence 40.
  type_node *array = type_new_array(nullptr, builtin_int, range(1, 10));
  EXPECT_EQ(array->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(array->length, 40);
  EXPECT_EQ(array->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);
  EXPECT_EQ(array->nfields, 1);
  EXPECT_EQ(array->vptr_fieldno, -1);

  // An enumeration without values has no bounds to take a length from, so the array gets length 0
  // and stays marked as incomplete instead of being given a guessed size.
  type_node *no_values = type_create(TYPE_CODE_ENUM, 4, 0, "empty", nullptr);
  type_node *by_enum = type_new_array(nullptr, builtin_int, no_values);
  EXPECT_EQ(by_enum->length, 0);
  EXPECT_NE(by_enum->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);

  // A range whose index type is a stub waits for it.
  type_node *stub = type_create(TYPE_CODE_INT, 0, TYPE_FLAG_STUB, nullptr, nullptr);
  EXPECT_NE(type_new_range(nullptr, stub, 0, 3)->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);
  // The sign of the low bound decides the flag: 0..3 is unsigned, -1..3 is not.
  EXPECT_EQ(range(0, 3)->flags & TYPE_FLAG_UNSIGNED, TYPE_FLAG_UNSIGNED);
  EXPECT_EQ(range(-1, 3)->flags & TYPE_FLAG_UNSIGNED, 0);
}

TEST_F(TypesTest, HugeArraysAreClampedWithAComplaint)
{
  complaint_limit = 10;
  interpreter_output out = capture([&] {
    type_node *elements = type_create(TYPE_CODE_STRUCT, 1 << 20, 0, "big", nullptr);
    // The range 0..1048576 holds 1048577 elements of 1048576 bytes each, which makes 1099512676352
    // bytes. The length field cannot hold that, so it is clamped to INT32_MAX, and the complaint
    // checked below quotes the unclamped product.
    EXPECT_EQ(type_new_array(nullptr, elements, range(0, 1 << 20))->length, INT32_MAX);
    // One bit for each of the 2^64 values would still need 2^61 bytes, so the set is clamped as
    // well.
    EXPECT_EQ(type_new_set(nullptr, builtin_long_long)->length, INT32_MAX);
    // Bounds of the full 64-bit range do not overflow the element count.
    EXPECT_EQ(type_new_array(nullptr, builtin_char, builtin_int64)->length, INT32_MAX);
  });
  EXPECT_NE(out.out.find("type length 1099512676352 out of range (clamped to 2147483647).\n"),
            std::string::npos) << out.out;
}

TEST_F(TypesTest, SetLengthsRoundUpToWholeBytes)
{
  // A set needs one bit per value, rounded up to bytes: 0..7 is 8 bits and 1 byte, 0..8 is 9 bits
  // and 2 bytes, and -8..7 is 16 bits and 2 bytes, so a negative low bound counts too.
  const struct { int64_t low, high; int length; } cases[] = {
    { 0, 7, 1 }, { 0, 8, 2 }, { 0, 15, 2 }, { 1, 1, 1 }, { -8, 7, 2 },
  };
  for (const auto &c : cases)
    EXPECT_EQ(type_new_set(nullptr, range(c.low, c.high))->length, c.length) << c.low << ".." << c.high;
  type_node *stub = type_create(TYPE_CODE_ENUM, 0, TYPE_FLAG_STUB, "later", nullptr);
  type_node *set = type_create(TYPE_CODE_UNDEF, 0, 0, nullptr, nullptr);
  // A stub has no usable bounds yet, so building a set over it has to leave the length already in
  // the node. The 3 put there beforehand shows that it is not overwritten.
  set->length = 3;
  EXPECT_EQ(type_new_set(set, stub)->length, 3);
}

TEST_F(TypesTest, DiscreteBoundsOfEachKind)
{
  // An enumeration keeps the value of each constant in bitpos. The values 3, -2, 7 are
  // deliberately out of order: the bounds -2 and 7 come out right only if every field is examined,
  // not just the first and the last.
  type_node *enumeration = type_create(TYPE_CODE_ENUM, 4, 0, "colour", nullptr);
  enumeration->nfields = 3;
  enumeration->fields = static_cast<type_field *>(type_alloc(enumeration, 3 * sizeof(type_field)));
  enumeration->fields[0].bitpos = 3;
  enumeration->fields[1].bitpos = -2;
  enumeration->fields[2].bitpos = 7;
  // The result is 0 for ordinary discrete types, 1 for a range, and -1 where there are no usable
  // bounds, as for a float or a 16-byte integer. The character type is 0..255 without any unsigned
  // flag. The upper bound of uint64 reads as -1 because all 64 bits are set in a signed int64_t.
  const struct {
    type_node *type;
    int result;
    int64_t low, high;
  } cases[] = {
    { builtin_unsigned_int, 0, 0, 4294967295LL },
    { type_create(TYPE_CODE_CHAR, 1, 0, "character", nullptr), 0, 0, 255 },
    { builtin_short, 0, -32768, 32767 },
    { builtin_uint64, 0, 0, -1 },
    { builtin_int64, 0, INT64_MIN, INT64_MAX },
    { type_create(TYPE_CODE_BOOL, 1, 0, "logical", nullptr), 0, 0, 1 },
    { enumeration, 0, -2, 7 },
    { range(-5, 9), 1, -5, 9 },
    { type_create(TYPE_CODE_INT, 16, 0, "huge", nullptr), -1, 111, 222 },
    { builtin_float, -1, 111, 222 },
  };
  for (const auto &c : cases)
    {
      // The odd starting values 111 and 222 reveal a write: rows with result -1 expect them back,
      // so a refused type must leave the caller's variables untouched.
      int64_t low = 111, high = 222;
      EXPECT_EQ(discrete_type_bounds(c.type, &low, &high), c.result) << c.type->name;
      EXPECT_EQ(low, c.low) << c.type->name;
      EXPECT_EQ(high, c.high) << c.type->name;
    }
}

// ---- Resolution -----------------------------------------------------------------------------

TEST_F(TypesTest, ArrayOfAStubStructIsCompletedWhenTheStructIsDefined)
{
  objfile *a = empty_objfile();
  type_node *stub = type_create(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, nullptr, a);
  // The stub has no name, only a tag, and the tag is what the later definition is matched by.
  stub->tagname = "point";
  type_node *array = type_new_array(nullptr, stub, range(0, 2));
  EXPECT_EQ(array->length, 0);
  EXPECT_NE(array->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);

  build("file b.c\nstruct point 8\nendfile 0x100\n");
  // Resolution completes the same node in place, so pointers to the array stay valid. It fills the
  // stub first, giving it length 8, and then computes three elements of 8 bytes, which is 24.
  EXPECT_EQ(type_resolve(array), array);
  EXPECT_EQ(array->length, 24);
  EXPECT_EQ(array->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);
  EXPECT_EQ(stub->length, 8);
}

// Incomplete targets that lead round in a circle (two arrays, each the other's element,
// as damaged information in any reader can make them) end the resolution unresolved
// instead of recursing for ever.
TEST_F(TypesTest, ACycleOfIncompleteTargetsStopsUnresolved)
{
  objfile *a = empty_objfile();
  type_node *stub = type_create(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, nullptr, a);
  type_node *first = type_new_array(nullptr, stub, range(0, 2));
  type_node *second = type_new_array(nullptr, first, range(0, 2));
  // The first array is built over the stub so that it starts out incomplete, and the second
  // inherits that from the first. Only then is the first one's target turned round to close the
  // circle; both flags must be set, or resolution would have no reason to follow the targets.
  first->target_type = second;
  ASSERT_NE(first->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);
  ASSERT_NE(second->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);
  EXPECT_EQ(type_resolve(first), first);
  EXPECT_NE(first->flags & TYPE_FLAG_TARGET_INCOMPLETE, 0);
  EXPECT_EQ(type_resolve(second), second);
}

TEST_F(TypesTest, LinksIntoAnObjfileThatGoesAreCut)
{
  // A typedef of one objfile and a stub of another name a struct of a third; when the
  // third goes and is loaded again, both follow the new definition (under ASan a stale
  // link is a use after free).
  objfile *a = empty_objfile();
  type_node *alias = type_create(TYPE_CODE_TYPEDEF, 0, 0, "point", a);
  type_node *stub = type_create(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, nullptr, nullptr);
  stub->tagname = "point";
  const char *definition = "file b.c\nstruct point 8\nendfile 0x100\n";

  objfile *b = build(definition);
  type_node *first = type_resolve(alias);
  EXPECT_EQ(first->objfile, b);
  EXPECT_EQ(type_resolve(stub)->length, 8);
  // Resolving the stub fills it from the definition, and it now records b as its objfile although
  // it was made without one. That is why removing b has to reach into nodes it does not hold.
  EXPECT_EQ(stub->objfile, b);

  // The typedef and the stub both outlive b. The typedef loses its target so that a later resolve
  // looks the name up again, while the stub goes back to its unresolved state: no objfile, length
  // 0 and the stub flag set.
  objfile_destroy(b);
  EXPECT_EQ(alias->target_type, nullptr);
  EXPECT_EQ(stub->objfile, nullptr);
  EXPECT_NE(stub->flags & TYPE_FLAG_STUB, 0);
  EXPECT_EQ(stub->length, 0);

  // The new definition is 12 bytes instead of 8, so a length left over from the first load would
  // show.
  objfile *again = build("file b.c\nstruct point 12\nendfile 0x100\n");
  EXPECT_EQ(type_resolve(alias)->objfile, again);
  EXPECT_EQ(alias->length, 12);
  EXPECT_EQ(type_resolve(stub)->length, 12);
  // The objfile holding the typedef goes first: nothing is left to cut later.
  objfile_destroy(a);
  // The alias went away together with a, so removing the second definition must not touch it any
  // more; the stub is still there and has to be cut once again.
  objfile_destroy(again);
  EXPECT_EQ(stub->length, 0);
}

TEST_F(TypesTest, TypedefResolution)
{
  // Unknown name: an empty node of length 0, made once.
  type_node *unknown = type_create(TYPE_CODE_TYPEDEF, 0, 0, "nowhere", nullptr);
  type_node *target = type_resolve(unknown);
  EXPECT_EQ(target->code, TYPE_CODE_UNDEF);
  EXPECT_EQ(target->length, 0);
  // The placeholder is stored as the typedef's target, so a second resolve finds it there instead
  // of making another.
  EXPECT_EQ(type_resolve(unknown), target);

  // While symbols are read no lookup is made.
  type_node *later = type_create(TYPE_CODE_TYPEDEF, 0, 0, "later", nullptr);
  symbol_reading_depth = 1;
  EXPECT_EQ(type_resolve(later), later);
  // The target stays null, not a placeholder, which leaves the name open for a lookup once reading
  // has finished.
  EXPECT_EQ(later->target_type, nullptr);
  // The depth is global and has to return to zero, or the lookups after this point would be
  // skipped. The checks above it are EXPECTs, which do not leave the test, so this line is reached
  // even when they fail.
  symbol_reading_depth = 0;

  // A typedef of a known type takes its length.
  type_node *size = type_create(TYPE_CODE_TYPEDEF, 0, 0, "size_t", nullptr);
  // With the target already set no lookup by name is needed; resolving only copies the length, 4,
  // into the typedef.
  size->target_type = builtin_unsigned_long;
  EXPECT_EQ(type_resolve(size), builtin_unsigned_long);
  EXPECT_EQ(size->length, 4);
}

TEST_F(TypesTest, NamelessStubIsAComplaint)
{
  complaint_limit = 5;
  type_node *nameless = type_create(TYPE_CODE_TYPEDEF, 0, 0, nullptr, nullptr);
  // Without a name there is nothing to look up. The typedef comes back as it was, and the problem
  // is reported as a complaint in the normal output, not raised as an error.
  interpreter_output out = capture([&] { EXPECT_EQ(type_resolve(nameless), nameless); });
  EXPECT_EQ(out.out, "During symbol reading, stub type has NULL name.\n");
}

// ---- Members and methods --------------------------------------------------------------------

TEST_F(TypesTest, MemberLookupThroughPointersAndBaseClasses)
{
  objfile *o = empty_objfile();
  type_node *base0 = struct_type(o, "base0", 4, 1);
  base0->fields[0] = { 0, 0, builtin_char, "first" };
  type_node *base1 = struct_type(o, "base1", 4, 1);
  base1->fields[0] = { 0, 0, builtin_short, "shared" };
  type_node *derived = struct_type(o, "derived", 12, 4);
  // The class part must be added before n_baseclasses is written: until then the struct points at
  // the empty part that all plain structs share, and the write would change every one of them.
  type_add_cplus_part(derived);
  // The first n_baseclasses fields stand for the base classes, so fields 0 and 1 are bases and the
  // members proper start at field 2.
  derived->type_specific.cplus_stuff->n_baseclasses = 2;
  derived->fields[0] = { 0, 0, base0, "base0" };
  derived->fields[1] = { 32, 0, base1, "base1" };
  derived->fields[2] = { 64, 0, builtin_int, "shared" };
  // A field without a name sits among the members, so the lookups below also have to pass over a
  // null name.
  derived->fields[3] = { 96, 0, builtin_long, nullptr };

  type_node *pp = pointer_type_to(pointer_type_to(derived));
  // Both pointer levels are stripped first. The struct's own "shared" is an int and wins over the
  // short of the same name in base1, since bases are searched after the struct's own fields.
  EXPECT_EQ(struct_member_type(pp, "shared", 0), builtin_int);
  // A member of the first base is found even though the second base lacks it.
  EXPECT_EQ(struct_member_type(derived, "first", 0), builtin_char);
  // A last argument of 1 makes a missing member return null; with 0 the same miss raises an error,
  // as the next test shows for a union.
  EXPECT_EQ(struct_member_type(derived, "missing", 1), nullptr);
  // Base-class fields are not members by their own names.
  EXPECT_EQ(struct_member_type(derived, "base1", 1), nullptr);
  // The shared empty part of a plain struct stays shared until a part is added.
  EXPECT_EQ(base0->type_specific.cplus_stuff, &shared_empty_cplus_part);
  EXPECT_NE(derived->type_specific.cplus_stuff, &shared_empty_cplus_part);
}

TEST_F(TypesTest, MemberLookupErrors)
{
  // A type that is neither struct nor union is an error even when the last argument is 1, which
  // excuses only a missing member.
  EXPECT_EQ(error_of([] { struct_member_type(builtin_int, "x", 1); }),
            "Type int is not a structure or union type.\n");
  EXPECT_EQ(error_of([] {
              type_node *t = type_create(TYPE_CODE_UNION, 4, 0, "u", nullptr);
              struct_member_type(t, "zz", 0);
            }),
            "Type u has no component named zz.\n");
}

TEST_F(TypesTest, VptrFieldAndDestructorOfAClass)
{
  objfile *o = empty_objfile();
  type_node *base = struct_type(o, "shape", 8, 1);
  base->vptr_fieldno = 0;
  base->vptr_basetype = base;
  type_node *derived = struct_type(o, "circle", 12, 1);
  type_add_cplus_part(derived);
  cplus_part *part = derived->type_specific.cplus_stuff;
  part->n_baseclasses = 1;
  derived->fields[0] = { 0, 0, base, "shape" };
  // The search goes through the base class and copies both values into the derived one. The field
  // number 0 counts within the base, so it means nothing without vptr_basetype beside it.
  type_find_vptr_field(derived);
  EXPECT_EQ(derived->vptr_fieldno, 0);
  EXPECT_EQ(derived->vptr_basetype, base);

  method_field overloads[2] = {
    { "area__6circle", method_stub_type(builtin_int), nullptr, 0 },
    { "_$_6circle", method_stub_type(builtin_void), nullptr, 0 },
  };
  // The second list starts at overloads + 1, so the destructor is entry 0 of list 1, although it
  // is element 1 of the array. The two results checked below tell these indexes apart.
  method_field_list lists[2] = { { "area", 1, overloads }, { "~circle", 1, overloads + 1 } };
  part->nfn_fields = 2;
  part->fn_fieldlists = lists;
  int list = -1, overload = -1;
  EXPECT_EQ(type_find_destructor(derived, &list, &overload), 1);
  EXPECT_EQ(list, 1);
  EXPECT_EQ(overload, 0);
  EXPECT_EQ(type_find_destructor(base, &list, &overload), 0);
  // The method arrays are locals of this test while the class node lies in the objfile, so the
  // links are cut before the arrays go out of scope.
  part->fn_fieldlists = nullptr;
  part->nfn_fields = 0;
}

// A stub method whose physical name the demangler refuses ("Z" is no argument type) is
// the internal error, and the method keeps its stub type.
TEST_F(TypesTest, StubMethodWithoutADemangledNameIsAnError)
{
  // The physical name holds only the argument part. The full name is put together from the method
  // name, two underscores, "C" for const, the length and name of the class and that part: "foo" of
  // const Point with "Z" gives foo__C5PointZ. These objects are static because the body passed to
  // error_of cannot capture.
  static method_field overload = { "Z", nullptr, nullptr, METHOD_IS_CONST | METHOD_IS_STUB };
  static method_field_list list = { "foo", 1, &overload };
  static type_node *point = nullptr;
  point = type_create(TYPE_CODE_STRUCT, 8, 0, "Point", nullptr);
  type_add_cplus_part(point);
  point->type_specific.cplus_stuff->nfn_fields = 1;
  point->type_specific.cplus_stuff->fn_fieldlists = &list;
  overload.type = method_stub_type(builtin_int);
  type_node *stub = overload.type;
  EXPECT_EQ(demangle_name("foo__C5PointZ", 3), nullptr);
  EXPECT_EQ(error_of([] { method_stub_complete(point, 0, 0); }),
            "Internal: Cannot demangle mangled name `foo__C5PointZ'.\n");
  // A failed completion must leave the method as it found it, with its old type and the stub bit
  // still set.
  EXPECT_EQ(overload.type, stub);
  EXPECT_NE(overload.bits & METHOD_IS_STUB, 0u);
}

TEST_F(TypesTest, QueriesOnPointersAndVaryingStrings)
{
  EXPECT_TRUE(type_points_to_object(pointer_type_to(builtin_char)));
  // A pointer to void has no object of known type behind it, so it does not count, and neither
  // does a value that is no pointer at all.
  EXPECT_FALSE(type_points_to_object(pointer_type_to(builtin_void)));
  EXPECT_FALSE(type_points_to_object(builtin_int));
  objfile *o = empty_objfile();
  type_node *varying = struct_type(o, "vs", 8, 2);
  // A varying string is recognised by its field names, not by a type code: renaming the first
  // field alone is enough for the struct to stop being one.
  varying->fields[0].name = "__var_length";
  varying->fields[1].name = "__var_data";
  EXPECT_TRUE(type_is_varying_string(varying));
  varying->fields[0].name = "length";
  EXPECT_FALSE(type_is_varying_string(varying));
  type_node *tagged = type_create(TYPE_CODE_UNION, 4, 0, "typedef_name", nullptr);
  // The tag is preferred for display, and the plain name serves only while no tag is set.
  EXPECT_STREQ(type_display_name(tagged), "typedef_name");
  tagged->tagname = "tag";
  EXPECT_STREQ(type_display_name(tagged), "tag");
}

// ---- Fundamental and builtin types ----------------------------------------------------------

static type_node *made_for_objfile (objfile *o, int id)
{
  return type_create(TYPE_CODE_INT, id, 0, "made", o);
}

TEST_F(TypesTest, FundamentalTypesAreMadeOncePerObjfileAndId)
{
  objfile *o = empty_objfile();
  symtab_hooks.make_fundamental_type = made_for_objfile;
  type_node *t27 = fundamental_type_for_objfile(o, FUND_RESERVED_27);
  EXPECT_EQ(t27->length, 27);
  EXPECT_EQ(fundamental_type_for_objfile(o, 27), t27);
  // The first request accounts for 28 table entries, one for each valid id from 0 to 27, and the
  // node itself adds one. Asking for 27 again adds nothing.
  EXPECT_EQ(o->stats.types, 28 + 1);
  objfile *other = empty_objfile();
  EXPECT_NE(fundamental_type_for_objfile(other, 27), t27);

  symtab_hooks.make_fundamental_type = nullptr;
  // A different id is requested, since 27 is already kept for this objfile and would come back
  // without the hook being consulted. With no hook the result is a placeholder type, not a null
  // pointer.
  type_node *unknown = fundamental_type_for_objfile(o, FUND_INT);
  EXPECT_STREQ(unknown->name, "<?type?>");

  static objfile *target = nullptr;
  target = o;
  // 28 is the first id past the end of the table and -1 lies just before it; both have to be
  // refused before they are used as an index.
  EXPECT_EQ(error_of([] { fundamental_type_for_objfile(target, 28); }),
            "internal error - invalid fundamental type id 28\n");
  EXPECT_EQ(error_of([] { fundamental_type_for_objfile(target, -1); }),
            "internal error - invalid fundamental type id -1\n");
}

TEST_F(TypesTest, BuiltinTypes)
{
  const struct { type_node *type; const char *name; type_code code; int length; int flags; } rows[] = {
    { builtin_void, "void", TYPE_CODE_VOID, 1, 0 },
    { builtin_char, "char", TYPE_CODE_INT, 1, 0 },
    { builtin_signed_char, "signed char", TYPE_CODE_INT, 1, 0 },
    { builtin_unsigned_char, "unsigned char", TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED },
    { builtin_short, "short", TYPE_CODE_INT, 2, 0 },
    { builtin_unsigned_short, "unsigned short", TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED },
    { builtin_int, "int", TYPE_CODE_INT, 4, 0 },
    { builtin_unsigned_int, "unsigned int", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED },
    { builtin_long, "long", TYPE_CODE_INT, 4, 0 },
    { builtin_unsigned_long, "unsigned long", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED },
    { builtin_long_long, "long long", TYPE_CODE_INT, 8, 0 },
    { builtin_unsigned_long_long, "unsigned long long", TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED },
    { builtin_float, "float", TYPE_CODE_FLT, 4, 0 },
    { builtin_double, "double", TYPE_CODE_FLT, 8, 0 },
    { builtin_long_double, "long double", TYPE_CODE_FLT, 16, 0 },
    { builtin_complex, "complex", TYPE_CODE_COMPLEX_FLT, 8, 0 },
    { builtin_double_complex, "double complex", TYPE_CODE_COMPLEX_FLT, 16, 0 },
    // The Fortran language module replaces the shared string type by its own.
    { builtin_string, "character string", TYPE_CODE_STRING, 1, 0 },
    { builtin_int8, "int8_t", TYPE_CODE_INT, 1, 0 },
    { builtin_uint8, "uint8_t", TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED },
    { builtin_int16, "int16_t", TYPE_CODE_INT, 2, 0 },
    { builtin_uint16, "uint16_t", TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED },
    { builtin_int32, "int32_t", TYPE_CODE_INT, 4, 0 },
    { builtin_uint32, "uint32_t", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED },
    { builtin_int64, "int64_t", TYPE_CODE_INT, 8, 0 },
    { builtin_uint64, "uint64_t", TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED },
  };
  for (const auto &r : rows)
    {
      // This has to be an ASSERT: the checks after it read through the pointer.
      ASSERT_NE(r.type, nullptr) << r.name;
      EXPECT_STREQ(r.type->name, r.name);
      EXPECT_EQ(r.type->code, r.code) << r.name;
      EXPECT_EQ(r.type->length, r.length) << r.name;
      EXPECT_EQ(r.type->flags, r.flags) << r.name;
      // Belonging to no objfile, the builtin types survive the removal of any of them.
      EXPECT_EQ(r.type->objfile, nullptr) << r.name;
      EXPECT_EQ(r.type->vptr_fieldno, -1) << r.name;
    }
  EXPECT_EQ(builtin_complex->target_type, builtin_float);
  EXPECT_EQ(builtin_double_complex->target_type, builtin_double);
  // A second start-up changes nothing.
  type_node *before = builtin_int;
  // Other types and much of the code hold these nodes by address, so a repeated start-up must keep
  // them and not build new ones.
  types_module_init();
  EXPECT_EQ(builtin_int, before);
}

TEST_F(TypesTest, StringTypesUseTheLanguageCharacterType)
{
  type_node *s = type_new_string(nullptr, range(1, 5));
  EXPECT_EQ(s->code, TYPE_CODE_STRING);
  EXPECT_EQ(s->target_type, builtin_char);
  EXPECT_EQ(s->length, 5);
  // The character type is asked for on each call: the same five elements take 5 bytes with char
  // and 10 once the hook answers with a 2-byte type.
  symtab_hooks.string_char_type = [] { return builtin_unsigned_short; };
  EXPECT_EQ(type_new_string(nullptr, range(1, 5))->length, 10);
}

// ---- The dump -------------------------------------------------------------------------------

static std::string without_addresses (std::string text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); i++)
    {
      if (text.compare(i, 2, "0x") == 0 && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
          out += "@";
          i += 2;
          while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])))
            i++;
          // The inner loop stops on the first character after the number, and the outer loop is
          // about to step forward. Going back one keeps that character: after "0x1f)" the ")" is
          // still copied.
          i--;
          continue;
        }
      out += text[i];
    }
  return out;
}

TEST_F(TypesTest, DumpOfASelfReferentialStructStopsAtTheSeenType)
{
  objfile *o = empty_objfile();
  type_node *node = struct_type(o, "node", 8, 1);
  // The struct leads to its pointer type and that leads back to the struct, so a dump without a
  // record of the types it has shown would never end.
  node->fields[0] = { 0, 0, pointer_type_to(node), "next" };
  std::string out = without_addresses(capture([&] { type_dump_tree(node, 0); }).out);
  EXPECT_EQ(out,
            "type node @\n"
            "name 'node' (@)\n"
            "tagname 'node' (@)\n"
            "code @ (TYPE_CODE_STRUCT)\n"
            "length 8\n"
            "objfile @\n"
            "target_type @\n"
            "pointer_type @\n"
            "reference_type @\n"
            "flags @\n"
            "nfields 1 @\n"
            "  [0] bitpos 0 bitsize 0 type @ name 'next' (@)\n"
            "    type node @\n"
            "    name '<NULL>' (@)\n"
            "    code @ (TYPE_CODE_PTR)\n"
            "    length 4\n"
            "    objfile @\n"
            "    target_type @\n"
            "      type node @ <same as already seen type>\n"
            "    pointer_type @\n"
            "    reference_type @\n"
            "    flags @ TYPE_FLAG_UNSIGNED\n"
            "    nfields 0 @\n"
            "    vptr_basetype @\n"
            "    vptr_fieldno -1\n"
            "    type_specific @\n"
            "vptr_basetype @\n"
            "vptr_fieldno -1\n"
            "cplus_stuff @\n"
            "n_baseclasses 0\n"
            "nfn_fields 0\n"
            "nfn_fields_total 0\n");
  // A second dump starts its own list of seen types.
  EXPECT_EQ(without_addresses(capture([&] { type_dump_tree(node, 0); }).out), out);
}

TEST_F(TypesTest, DumpNamesCodesAndArgumentLists)
{
  type_node *bits = type_create(TYPE_CODE_BIT_ARRAY, 1, 0, "bits", nullptr);
  EXPECT_NE(capture([&] { type_dump_tree(bits, 0); }).out.find("(UNKNOWN TYPE CODE)"), std::string::npos);
  type_node *f = function_type_returning(builtin_int);
  // The void entry ends the argument list and is itself dumped. The array is static because the
  // function type keeps pointing at it after the test.
  static type_node *args[3];
  args[0] = builtin_char;
  args[1] = builtin_void;
  args[2] = builtin_int;    // past the terminator: not dumped
  f->type_specific.arg_types = args;
  std::string out = without_addresses(capture([&] { type_dump_tree(f, 0); }).out);
  EXPECT_NE(out.find("arg_types @\n  type node @\n  name 'char' (@)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  name 'void' (@)\n"), std::string::npos) << out;
  // The search starts at arg_types because int is also the return type, and its name appears
  // earlier in the dump for that reason.
  EXPECT_EQ(out.find("name 'int' (@)", out.find("arg_types")), std::string::npos) << out;
}

// ---- Signatures -----------------------------------------------------------------------------

TEST_F(TypesTest, SignatureCodesAlongTheTypeChain)
{
  // Each level of the chain adds its letter before the target's code, so a reference to a pointer
  // to double reads "RPd" from the outside in. A struct is written as the length of its name and
  // the name, as in "5Point".
  const struct { type_node *type; const char *code; } cases[] = {
    { builtin_int, "i" },
    { builtin_long, "l" },
    { builtin_unsigned_char, "Uc" },
    { pointer_type_to(builtin_short), "Ps" },
    { reference_type_to(pointer_type_to(builtin_double)), "RPd" },
    { pointer_type_to(function_type_returning(builtin_void)), "PFv" },
    { builtin_long_double, "r" },
    { type_create(TYPE_CODE_STRUCT, 4, 0, "Point", nullptr), "5Point" },
  };
  for (const auto &c : cases)
    {
      signature_buffer buffer = {};
      signature_append_type(&buffer, c.type);
      EXPECT_STREQ(buffer.text ? buffer.text : "", c.code) << c.type->name;
      // The text is allocated with malloc as it grows and belongs to the caller. Until something
      // is appended it is null, which is why the comparison above guards against that.
      std::free(buffer.text);
    }
  signature_buffer buffer = {};
  signature_append_name(&buffer, "");
  signature_append_name(&buffer, nullptr);
  EXPECT_EQ(buffer.text, nullptr);
  // There is no signature code for long long, so nothing is appended and the buffer stays
  // unallocated.
  signature_append_type(&buffer, builtin_long_long);
  EXPECT_EQ(buffer.text, nullptr);
}

// The argument types a stub method's demangled name lists (once a demangler answers).
static type_node *parse_type_for_test (const char *text, int length)
{
  // Only length characters belong to this argument, so the text is cut to them before comparing.
  // Blanks before an argument are dropped, and any text not known here becomes void.
  std::string t(text, length);
  while (!t.empty() && t.front() == ' ')
    t.erase(0, 1);
  if (t == "int")
    return builtin_int;
  if (t == "char *")
    return pointer_type_to(builtin_char);
  return builtin_void;
}

TEST_F(TypesTest, StubMethodArgumentsFromTheDemangledName)
{
  // Completion depends on the demangler, so a probe with a simple name decides whether the test
  // can run at all; the text it returns is owned by the caller.
  if (char *probe = demangle_name("foo__5Pointi", 3))
    std::free(probe);
  else
    GTEST_SKIP() << "no demangler yet";
  symtab_hooks.eval_type = parse_type_for_test;
  objfile *o = empty_objfile();
  type_node *point = struct_type(o, "Point", 8, 0);
  type_add_cplus_part(point);
  auto *overloads = static_cast<method_field *>(type_alloc(point, 2 * sizeof(method_field)));
  // A stub carries only its argument codes: "iPc" is an int and a pointer to char, "ie" an int
  // followed by an ellipsis.
  overloads[0] = { "iPc", method_stub_type(builtin_int), nullptr, METHOD_IS_STUB };
  overloads[1] = { "ie", method_stub_type(builtin_int), nullptr, METHOD_IS_STUB };
  auto *list = static_cast<method_field_list *>(type_alloc(point, sizeof(method_field_list)));
  *list = { "foo", 2, overloads };
  point->type_specific.cplus_stuff->nfn_fields = 1;
  point->type_specific.cplus_stuff->fn_fieldlists = list;

  method_stub_complete(point, 0, 0);
  type_node **args = overloads[0].type->type_specific.arg_types;
  // The list starts with the implicit object pointer, which the codes do not mention. A fixed
  // argument list is closed by void, so "iPc" fills four entries.
  EXPECT_EQ(args[0], pointer_type_to(point));
  EXPECT_EQ(args[1], builtin_int);
  EXPECT_EQ(args[2], pointer_type_to(builtin_char));
  EXPECT_EQ(args[3], builtin_void);
  // Completion also replaces the bare argument codes by the full physical name and clears the stub
  // mark in both the method and its type.
  EXPECT_STREQ(overloads[0].physname, "foo__5PointiPc");
  EXPECT_EQ(overloads[0].bits & METHOD_IS_STUB, 0u);
  EXPECT_EQ(overloads[0].type->flags & TYPE_FLAG_STUB, 0);
  EXPECT_EQ(overloads[0].type->vptr_basetype, point);

  method_stub_complete(point, 0, 1);
  args = overloads[1].type->type_specific.arg_types;
  EXPECT_EQ(args[1], builtin_int);
  // A method with an ellipsis ends its list with null instead of void, which is how callers tell
  // that more arguments may follow.
  EXPECT_EQ(args[2], nullptr);
}

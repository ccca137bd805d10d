// symtab/types.h: the type system: type nodes and their companions, the constructors every
// reader and language uses, the resolution of typedefs and stub types, the per-objfile
// fundamental types, the builtin types made at start-up and the raw type dump.
//
// One of the two public headers of symtab/ (with symtab/symtab.h, which includes this one).
//
// Ownership: every node, field array, C++ part and argument vector made for a type that
// has an objfile lives on that objfile's type arena and goes with the objfile; the same
// records of types without an objfile come from the heap and are never freed.  Names given
// to `type_create` are copied onto the arena when the type has an objfile and are kept by
// reference otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

struct objfile;
struct type_node;

// ---- Numberings -----------------------------------------------------------------------

// What a type node describes.  ORDER TYPECODE: the dump's code names follow this order.
enum type_code : int32_t {
  TYPE_CODE_UNDEF       = 0,   // nothing known (also a fresh node)
  TYPE_CODE_PTR         = 1,   // target_type: the pointed-to type
  TYPE_CODE_ARRAY       = 2,   // target_type: element type; one field: the index range
  TYPE_CODE_STRUCT      = 3,   // fields: base classes, then members; cplus_stuff
  TYPE_CODE_UNION       = 4,   // like a struct
  TYPE_CODE_ENUM        = 5,   // one field per enumerator (name, value in bitpos)
  TYPE_CODE_FUNC        = 6,   // target_type: return type; arg_types when known
  TYPE_CODE_INT         = 7,
  TYPE_CODE_FLT         = 8,
  TYPE_CODE_VOID        = 9,
  TYPE_CODE_SET         = 10,  // one field: the domain
  TYPE_CODE_RANGE       = 11,  // target_type: index type; two fields: low and high
  TYPE_CODE_STRING      = 12,  // laid out like an array
  TYPE_CODE_BIT_ARRAY   = 13,  // laid out like a set
  TYPE_CODE_ERROR       = 14,  // a type a reader could not decode
  TYPE_CODE_MEMBER      = 15,  // target_type: member type; vptr_basetype: the class
  TYPE_CODE_METHOD      = 16,  // target_type: return type; vptr_basetype; arg_types
  TYPE_CODE_REF         = 17,  // target_type: the referred type
  TYPE_CODE_CHAR        = 18,
  TYPE_CODE_BOOL        = 19,
  TYPE_CODE_COMPLEX_FLT = 20,  // target_type: one component
  TYPE_CODE_TYPEDEF     = 21,  // target_type: the aliased type (null until resolved)
};

// Bits of `type_node::flags`.
constexpr uint16_t TYPE_FLAG_UNSIGNED          = 0x1;    // no sign; pointers carry it
constexpr uint16_t TYPE_FLAG_STUB              = 0x4;    // incomplete: name or tag only
constexpr uint16_t TYPE_FLAG_TARGET_INCOMPLETE = 0x8;    // length waits for the target
constexpr uint16_t TYPE_FLAG_HAS_PROTOTYPE     = 0x10;   // function declared with prototype
constexpr uint16_t TYPE_FLAG_VARARGS           = 0x400;  // parameter list ends in "..."

// How an array's bounds are found at run time.  This module makes only BOUND_CONSTANT.
enum array_bound_kind : int32_t {
  BOUND_CONSTANT         = 0,  // the constant in the index range type
  BOUND_VALUE_IN_FRAME   = 3,  // the word at the frame address plus the constant
  BOUND_ADDRESS_IN_FRAME = 4,  // that word is the address of the bound
  BOUND_ASSUMED_SIZE     = 5,  // the upper bound cannot be determined
};

// The per-objfile fundamental types readers ask for by number; the current language
// decides what each one is.
enum fundamental_type_id : int {
  FUND_VOID                = 0,
  FUND_BOOLEAN             = 1,
  FUND_CHAR                = 2,
  FUND_SIGNED_CHAR         = 3,
  FUND_UNSIGNED_CHAR       = 4,
  FUND_SHORT               = 5,
  FUND_SIGNED_SHORT        = 6,
  FUND_UNSIGNED_SHORT      = 7,
  FUND_INT                 = 8,
  FUND_SIGNED_INT          = 9,
  FUND_UNSIGNED_INT        = 10,
  FUND_LONG                = 11,
  FUND_SIGNED_LONG         = 12,
  FUND_UNSIGNED_LONG       = 13,
  FUND_LONG_LONG           = 14,
  FUND_SIGNED_LONG_LONG    = 15,
  FUND_UNSIGNED_LONG_LONG  = 16,
  FUND_FLOAT               = 17,
  FUND_DOUBLE              = 18,
  FUND_LONG_DOUBLE         = 19,
  FUND_COMPLEX             = 20,
  FUND_DOUBLE_COMPLEX      = 21,
  FUND_LONG_DOUBLE_COMPLEX = 22,
  FUND_STRING              = 23,
  FUND_FIXED_DECIMAL       = 24,
  FUND_FLOAT_DECIMAL       = 25,
  FUND_RESERVED_26         = 26,
  FUND_RESERVED_27         = 27,
};
constexpr int FUND_TYPE_COUNT = 28;

// ---- Records ----------------------------------------------------------------------------

// One field of a struct, union, enum, array, range or set.
struct type_field {
  int32_t bitpos;                // offset in bits; an enumerator's value; a range bound
  int32_t bitsize;               // width of a bit-field, 0 otherwise
  type_node *type;
  const char *name;              // or null
};

// Bits of `method_field::bits`; the virtual-table offset sits in bits 8-31.
constexpr uint32_t METHOD_IS_CONST     = 0x1;
constexpr uint32_t METHOD_IS_VOLATILE  = 0x2;
constexpr uint32_t METHOD_IS_PRIVATE   = 0x4;
constexpr uint32_t METHOD_IS_PROTECTED = 0x8;
constexpr uint32_t METHOD_IS_STUB      = 0x10;  // argument types not read yet
constexpr int METHOD_VOFFSET_SHIFT     = 8;     // 0 ordinary, 1 static, n >= 2 virtual n - 2

// One overload of a C++ method.
struct method_field {
  const char *physname;          // the mangled name (or its argument part until completed)
  type_node *type;               // of code TYPE_CODE_METHOD
  type_node *fcontext;           // virtual: the class that first declared it; or null
  uint32_t bits;                 // METHOD_IS_* and the voffset
};
inline uint32_t method_field_voffset (const method_field *f) { return f->bits >> METHOD_VOFFSET_SHIFT; }

// All overloads of one method name.
struct method_field_list {
  const char *name;              // the method's source name
  int length;                    // number of overloads
  method_field *overloads;
};

// The C++ part of a struct or union.  Bit i of a vector is bit (i mod 8) of byte (i div 8).
struct cplus_part {
  int16_t n_baseclasses;         // the first that many fields are the base classes
  int16_t nfn_fields;            // number of method lists
  int32_t nfn_fields_total;      // number of methods over all lists
  unsigned char *virtual_field_bits;   // per base class: virtual base
  unsigned char *private_field_bits;   // per field
  unsigned char *protected_field_bits; // per field
  unsigned char *absent_field_bits;    // per field: optimized out or of zero length
  method_field_list *fn_fieldlists;    // nfn_fields lists
};

// What `type_node::type_specific` holds, by code.
union type_specific_data {
  type_node **arg_types;         // TYPE_CODE_FUNC, TYPE_CODE_METHOD: see below
  cplus_part *cplus_stuff;       // TYPE_CODE_STRUCT, TYPE_CODE_UNION
  void *pointer;                 // anything else: null
};

// One type.  `arg_types` is a vector of parameter types (for a method the first is the
// pointer to the class), ended by `builtin_void` for a fixed list or by null after "...".
struct type_node {
  type_code code;
  const char *name;              // "int", a typedef's name; or null
  const char *tagname;           // the tag of a struct, union or enum; or null
  int32_t length;                // bytes; pointers and references 4; functions 1
  array_bound_kind upper_bound_kind;
  array_bound_kind lower_bound_kind;
  struct objfile *objfile;       // the objfile whose type arena holds it, or null
  type_node *target_type;
  type_node *pointer_type;       // cache of the pointer to this type
  type_node *reference_type;     // cache of the reference to this type
  uint16_t flags;                // TYPE_FLAG_*
  int16_t nfields;
  type_field *fields;
  type_node *vptr_basetype;      // class holding the vptr; member/method: the domain
  int32_t vptr_fieldno;          // -1 when unknown or none
  type_specific_data type_specific;
};

// Struct and union types made by `type_create` share this zeroed part until
// `type_add_cplus_part` gives them their own.
extern cplus_part shared_empty_cplus_part;

// ---- Builtin types (made by `types_module_init`, without an objfile) ----------------------

extern type_node *builtin_void;
extern type_node *builtin_char;
extern type_node *builtin_signed_char;
extern type_node *builtin_unsigned_char;
extern type_node *builtin_short;
extern type_node *builtin_unsigned_short;
extern type_node *builtin_int;
extern type_node *builtin_unsigned_int;
extern type_node *builtin_long;
extern type_node *builtin_unsigned_long;
extern type_node *builtin_long_long;
extern type_node *builtin_unsigned_long_long;
extern type_node *builtin_float;
extern type_node *builtin_double;
extern type_node *builtin_long_double;
extern type_node *builtin_complex;
extern type_node *builtin_double_complex;
extern type_node *builtin_string;
extern type_node *builtin_int8;
extern type_node *builtin_uint8;
extern type_node *builtin_int16;
extern type_node *builtin_uint16;
extern type_node *builtin_int32;
extern type_node *builtin_uint32;
extern type_node *builtin_int64;
extern type_node *builtin_uint64;

// Makes the builtin types (once; later calls do nothing).
void types_module_init ();

// ---- Allocation -----------------------------------------------------------------------

// A zeroed node on the objfile's type arena (counted in its statistics), or on the heap
// for null; `objfile` set, `vptr_fieldno` -1, code TYPE_CODE_UNDEF.
type_node *new_type_record (objfile *objfile);
// `new_type_record`, then code, length, flags OR-ed in and the name (copied onto the
// arena with an objfile, kept by reference without).  Structs and unions get the shared
// empty C++ part.
type_node *type_create (type_code code, int length, int flags, const char *name, objfile *objfile);
// Gives a struct or union still on the shared empty part a private zeroed part.
void type_add_cplus_part (type_node *type);
// Zeroed storage of "size" bytes that lives as long as "type" (its arena, or the heap).
void *type_alloc (const type_node *type, size_t size);

// ---- Derived types --------------------------------------------------------------------
//
// The build forms take an optional slot (the address of a node pointer a reader handed out
// for a forward reference): a slot holding a node has that node filled in place (keeping
// its objfile); an empty slot receives the new node.

type_node *pointer_type_build (type_node *type, type_node **slot);
type_node *pointer_type_to (type_node *type);          // made once per type, cached
type_node *reference_type_build (type_node *type, type_node **slot);
type_node *reference_type_to (type_node *type);        // made once per type, cached
type_node *function_type_build (type_node *return_type, type_node **slot);
type_node *function_type_returning (type_node *return_type);  // a new node every call
type_node *member_type_of (type_node *member_type, type_node *domain);
void type_make_member (type_node *node, type_node *domain, type_node *member_type);
void type_make_method (type_node *node, type_node *domain, type_node *return_type,
                       type_node **arg_types);
// A method type whose argument types `method_stub_complete` fills later.
type_node *method_stub_type (type_node *return_type);
// Range, array, string and set types; "node" null makes a new node on the objfile of the
// index, range or domain type.  Lengths are computed in 64 bits; one that does not fit the
// 32-bit length field is clamped to the largest length and reported as a complaint.
type_node *type_new_range (type_node *node, type_node *index_type, int64_t low, int64_t high);
type_node *type_new_array (type_node *node, type_node *element_type, type_node *range_type);
type_node *type_new_string (type_node *node, type_node *range_type);
type_node *type_new_set (type_node *node, type_node *domain_type);

// ---- Queries --------------------------------------------------------------------------

// The bounds of a discrete type in 64 bits: 1 for a range, 0 for an enum, bool, char or an
// integer of at most 8 bytes, -1 (outputs untouched) for anything else.
int discrete_type_bounds (type_node *type, int64_t *low, int64_t *high);
// `tagname` when set, else `name`.
const char *type_display_name (const type_node *type);
// True when the resolved type is a pointer to something that is not void.
bool type_points_to_object (const type_node *type);
// True for a struct of exactly two fields whose first is named "__var_length".
bool type_is_varying_string (const type_node *type);
// The type of the named member of a struct or union, through pointers and references and
// base classes; null when absent and "no_error" is set, else an error.
type_node *struct_member_type (type_node *type, const char *name, int no_error);
// Fills `vptr_fieldno` and `vptr_basetype` from the base classes when unset.
void type_find_vptr_field (type_node *type);
// 1 with the list and overload index of the class's destructor, 0 when it has none.
int type_find_destructor (type_node *type, int *list_index, int *overload_index);

// ---- Resolution -----------------------------------------------------------------------

// The real type: typedefs followed, stub structs completed by tag lookup (not while
// symbols are being read), incomplete array and range lengths recomputed.  The resolved
// length is recorded in the given type.
type_node *type_resolve (type_node *type);
// Reads the argument types of a stub method from its demangled physical name.
void method_stub_complete (type_node *class_type, int list_index, int overload_index);
// Cuts every link that resolution made from a type of another objfile (or of the heap)
// into "objfile"'s types: typedefs lose their target again, completed stubs get their own
// contents back.  Called before the objfile's arenas are freed (destruction, re-reading).
void types_forget_objfile (objfile *objfile);
// The objfile's fundamental type of "id", made once by the current language; an id
// outside 0..27 is the error "internal error - invalid fundamental type id %d".
type_node *fundamental_type_for_objfile (objfile *objfile, int id);

// ---- The dump and signatures ----------------------------------------------------------

// The dump of "maintenance print type", through the pager on standard output.
void type_dump_tree (type_node *type, int indent);

// A growing character buffer for the signature routines (heap; the caller frees `text`).
struct signature_buffer {
  char *text;                    // null-terminated, or null while empty
  size_t length;
  size_t capacity;
};
// The one-letter codes of the type chain; the name's length and the name.
void signature_append_type (signature_buffer *buffer, type_node *type);
void signature_append_name (signature_buffer *buffer, const char *name);

// lang/c_typeprint.cpp: types in C and C++ declaration syntax.
//
// A declaration is a base (the type specifier, with a struct, union or enum body when the
// show level expands it) and a declarator written around the variable's name: the prefix
// (pointers, references, members, and the "(" that lets a pointer bind before an array or
// function) before the name, the suffix (")" , "[N]", the parameter list) after it.  The
// show level: above 0 expands bodies that many levels, 0 names named types and expands
// unnamed ones, below 0 names only ("{...}" for an unnamed aggregate).
//
// Divisions: helpers; declarators; methods and base classes; the base; the entry point.
#include "lang/lang.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/output.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// ---- Helpers ----------------------------------------------------------------------------

// Bit "index" of one of the C++ part's bit vectors.
static bool field_bit (const unsigned char *bits, int index)
{
  // Shifting by 3 picks the byte and masking with 7 picks the bit, counted from the low end: index
  // 10 tests byte 1 with mask 4. A null vector reads as all clear, so callers pass the class's
  // vectors without checking them first.
  return bits && (bits[index >> 3] >> (index & 7)) & 1;
}

// The code is tested before cplus_stuff is read because type_specific also carries other data,
// such as the arg_types of a method. Other codes give null, which callers take to mean no bases
// and no methods.
static const cplus_part *cplus_of (const type_node *type)
{
  if (type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION)
    return nullptr;
  return type->type_specific.cplus_stuff;
}

// A class has a C++ part of its own; a plain struct shares the common empty one.
static bool is_class (const type_node *type)
{
  const cplus_part *cplus = cplus_of(type);
  // The comparison is by address, not by content: a class with nothing in its own C++ part still
  // counts as a class. The answer selects the "class" keyword and turns on access labels.
  return cplus && cplus != &shared_empty_cplus_part;
}

// These are the codes for which the prefix and suffix printers write something around the name.
// c_print_type_decl uses the list to decide on a space when there is no variable, so a code added
// to those switches belongs here too.
static bool declarator_code (type_code code)
{
  return code == TYPE_CODE_PTR || code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRING
         || code == TYPE_CODE_FUNC || code == TYPE_CODE_MEMBER || code == TYPE_CODE_METHOD || code == TYPE_CODE_REF;
}

// ---- Declarators ------------------------------------------------------------------------

void c_print_declarator_prefix (type_node *type, FILE *stream, int show, int passed_a_pointer)
{
  // The same test stands in c_print_type_base, which has already printed the name of such a type.
  // Going further would write the pointers or brackets hidden behind that name a second time.
  if (!type || (type->name && show <= 0))
    return;
  poll_interrupt();
  switch (type->code)
    {
    case TYPE_CODE_PTR:
      // The recursion comes before the "*", so the innermost part of the declarator is written
      // first. The 1 tells an array or function below that a pointer binds to it, which makes it
      // open a parenthesis: a pointer to int[3] gives "(*", while an array of pointers gives only
      // "*".
      c_print_declarator_prefix(type->target_type, stream, show, 1);
      paged_fputs("*", stream);
      break;
    case TYPE_CODE_REF:
      c_print_declarator_prefix(type->target_type, stream, show, 1);
      paged_fputs("&", stream);
      break;
    // For a pointer to an int member of class A the pieces are "(", " " and "A::", and the pointer
    // case that called this one then adds "*". The suffix printer closes the parenthesis under the
    // same passed_a_pointer condition.
    case TYPE_CODE_MEMBER:
      if (passed_a_pointer)
        paged_fputs("(", stream);
      c_print_declarator_prefix(type->target_type, stream, show, 0);
      paged_fputs(" ", stream);
      if (const char *name = type_display_name(type->vptr_basetype))
        paged_fputs(name, stream);
      else
        c_print_type_base(type->vptr_basetype, stream, 0, passed_a_pointer);
      paged_fputs("::", stream);
      break;
    case TYPE_CODE_METHOD:
      if (passed_a_pointer)
        paged_fputs("(", stream);
      c_print_declarator_prefix(type->target_type, stream, show, 0);
      // The class qualifier is written only when a pointer led here, since it belongs to the
      // "(A::*" form. A method type printed directly gets no qualifier.
      if (passed_a_pointer)
        {
          paged_fputs(" ", stream);
          c_print_type_base(type->vptr_basetype, stream, 0, passed_a_pointer);
          paged_fputs("::", stream);
        }
      break;
    case TYPE_CODE_FUNC:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRING:                // a string type is an array of its characters
      // The target goes first because its own pointers stand to the left of the parenthesis: a
      // pointer to a function returning char * needs the "*" of the return type before "(*".
      c_print_declarator_prefix(type->target_type, stream, show, 0);
      if (passed_a_pointer)
        paged_fputs("(", stream);
      break;
    default:
      break;
    }
}

void c_print_method_args (type_node *method_type, FILE *stream)
{
  paged_fputs("(", stream);
  // The list starts at entry 1 and may end in two ways. A void entry closes a fixed list, and a
  // null entry means that further arguments are open, shown as "...". So entries 1 onward of int,
  // void print "(int)", int, null print "(int...)", and a lone void prints "()". With no array at
  // all the result is also "()".
  type_node **args = method_type ? method_type->type_specific.arg_types : nullptr;
  if (args)
    {
      if (!args[1])
        paged_fputs("...", stream);
      else
        for (int i = 1; args[i] && args[i]->code != TYPE_CODE_VOID; i++)
          {
            // Show -1 keeps an argument to its name, so a struct argument never expands its body
            // inside the list.
            c_print_type_decl(args[i], "", stream, -1, 0);
            if (!args[i + 1])
              paged_fputs("...", stream);
            else if (args[i + 1]->code != TYPE_CODE_VOID)
              {
                paged_fputs(",", stream);
                set_wrap_point("    ");
              }
          }
    }
  paged_fputs(")", stream);
}

// The parameter list of a function type: its parameter records, "()" without any.
static void print_function_parameters (type_node *type, FILE *stream)
{
  paged_fputs("(", stream);
  for (int i = 0; i < type->nfields; i++)
    {
      if (i != 0)
        {
          paged_fputs(", ", stream);
          set_wrap_point("    ");
        }
      c_print_type_decl(type->fields[i].type, "", stream, -1, 0);
    }
  paged_fputs(")", stream);
}

void c_print_declarator_suffix (type_node *type, FILE *stream, int show, int passed_a_pointer,
                                int demangled_args)
{
  // This mirrors the stop test of the prefix printer. The two walk the same chain of targets, and
  // a parenthesis opened there is closed here.
  if (!type || (type->name && show <= 0))
    return;
  poll_interrupt();
  switch (type->code)
    {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRING:
      {
        if (passed_a_pointer)
          paged_fputs(")", stream);
        paged_fputs("[", stream);
        type_node *target = type->target_type;
        // The element count is the array's length divided by its target's length, so int[2][3]
        // with 4-byte ints gives 24 / 12 = 2, then 12 / 4 = 3 for the inner array. The test for a
        // zero length also prevents a division by zero; such an array, or one of assumed size,
        // prints "[]".
        if (target && target->length != 0 && type->upper_bound_kind != BOUND_ASSUMED_SIZE)
          paged_fprintf(stream, "%d", static_cast<int>(static_cast<unsigned>(type->length)
                                                       / static_cast<unsigned>(target->length)));
        paged_fputs("]", stream);
        // The target follows the bracket, which puts the outer dimension first, as C declares it.
        c_print_declarator_suffix(target, stream, 0, 0, 0);
        break;
      }
    case TYPE_CODE_MEMBER:
      if (passed_a_pointer)
        paged_fputs(")", stream);
      c_print_declarator_suffix(type->target_type, stream, 0, 0, 0);
      break;
    case TYPE_CODE_METHOD:
      if (passed_a_pointer)
        paged_fputs(")", stream);
      c_print_declarator_suffix(type->target_type, stream, 0, 0, 0);
      // The argument list is printed only when a pointer led to the method, matching the condition
      // for the class qualifier in the prefix.
      if (passed_a_pointer)
        c_print_method_args(type, stream);
      break;
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      // The 1 has the array, function, member or method below close the parenthesis that the
      // prefix opened for it. A pointer adds no text of its own after the name.
      c_print_declarator_suffix(type->target_type, stream, 0, 1, 0);
      break;
    case TYPE_CODE_FUNC:
      if (passed_a_pointer)
        paged_fputs(")", stream);
      // When the caller's name already contains its parameters, as a demangled "f(int)" does, a
      // second list would be printed here without this test.
      if (!demangled_args)
        print_function_parameters(type, stream);
      c_print_declarator_suffix(type->target_type, stream, 0, passed_a_pointer, 0);
      break;
    default:
      break;
    }
}

// ---- Methods and base classes -----------------------------------------------------------

void c_print_base_class_list (FILE *stream, type_node *type)
{
  // The base classes occupy the first n_baseclasses entries of the type's fields, so the same
  // index i serves the fields and the access and virtual bit vectors. A class with public base A
  // and private virtual base B gives ": public A, private virtual B ".
  const cplus_part *cplus = cplus_of(type);
  int bases = cplus ? cplus->n_baseclasses : 0;
  for (int i = 0; i < bases; i++)
    {
      paged_fputs(i == 0 ? ": " : ", ", stream);
      paged_fprintf(stream, "%s%s ", field_bit(cplus->private_field_bits, i) ? "private" : "public",
                    field_bit(cplus->virtual_field_bits, i) ? " virtual" : "");
      const char *name = type_display_name(type->fields[i].type);
      paged_fprintf(stream, "%s", name ? name : "(null)");
    }
  if (bases > 0)
    paged_fputs(" ", stream);
}

// True for the physical names of full constructors and destructors.
static bool is_constructor_or_destructor_name (const char *physname)
{
  if (!physname)
    return false;
  // Three spellings are recognised: "__" followed by a digit, 'Q' or 't'; the "__ct__" and
  // "__dt__" prefixes; and "_", a marker character, "_". The character tests run left to right and
  // stop at the terminating null, so short names are not read past their end.
  if (physname[0] == '_' && physname[1] == '_'
      && (std::isdigit(static_cast<unsigned char>(physname[2])) || physname[2] == 'Q'
          || physname[2] == 't'))
    return true;
  if (std::strncmp(physname, "__ct__", 6) == 0 || std::strncmp(physname, "__dt__", 6) == 0)
    return true;
  return physname[0] == '_' && cplus_marker_test(physname[1]) && physname[2] == '_';
}

// Prints an access label when the access differs from the last one printed; "*label"
// remembers it (0 none yet, 1 public, 2 private, 3 protected).
static void print_access_label (bool is_protected, bool is_private, int indentation,
                                int *label, FILE *stream)
{
  // Protected wins if both bits are set. Since the label is remembered across calls, a run of
  // members with equal access gets one label.
  int access = is_protected ? 3 : is_private ? 2 : 1;
  if (access == *label)
    return;
  *label = access;
  paged_spaces(indentation + 2, stream);
  paged_fputs(access == 3 ? "protected:\n" : access == 2 ? "private:\n" : "public:\n", stream);
}

static void print_methods (type_node *type, const cplus_part *cplus, int indentation,
                           int *label, bool labels, FILE *stream)
{
  // The blank line separates methods from data fields only if a label was printed for a field. The
  // same label variable continues into the methods, so a method with the access of the last field
  // gets no new label.
  if (cplus->nfn_fields > 0 && *label != 0)
    paged_fputs("\n", stream);
  const char *class_name = type_display_name(type);
  for (int list = 0; list < cplus->nfn_fields; list++)
    {
      const method_field_list &methods = cplus->fn_fieldlists[list];
      // A list named like its class holds constructors, which have no return type to print. This
      // catches those whose physical names do not show it.
      bool names_constructor = class_name && methods.name
                               && std::strcmp(methods.name, class_name) == 0;
      for (int j = 0; j < methods.length; j++)
        {
          poll_interrupt();
          const method_field &method = methods.overloads[j];
          if (labels)
            print_access_label(method.bits & METHOD_IS_PROTECTED, method.bits & METHOD_IS_PRIVATE,
                               indentation, label, stream);
          paged_spaces(indentation + 4, stream);
          // The offset doubles as a kind: 1 marks a static method, anything above 1 a virtual one,
          // and 0 gets neither word.
          uint32_t voffset = method_field_voffset(&method);
          if (voffset > 1)
            paged_fputs("virtual ", stream);
          else if (voffset == 1)
            paged_fputs("static ", stream);
          if (!method.type || !method.type->target_type)
            {
              paged_fprintf(stream, "<undefined type> %s;\n", method.physname);
              // Leaves the overloads of this name only; the outer loop goes on with the next
              // method name.
              break;
            }
          if (!names_constructor && !is_constructor_or_destructor_name(method.physname))
            {
              print_type_via_language(method.type->target_type, "", stream, -1);
              paged_fputs(" ", stream);
            }
          char *built = nullptr;
          const char *physname = method.physname;
          // A stub's physical name is built on demand. The built string is kept in its own pointer
          // because it must be freed, while method.physname is borrowed from the symbol table.
          if (method.bits & METHOD_IS_STUB)
            physname = built = method_physname_build(type, list, j);
          char *demangled = demangle_name(physname, DEMANGLE_OPT_QUALIFIERS | DEMANGLE_OPT_PARAMS);
          if (!demangled)
            paged_fprintf(stream, "<badly mangled name '%s'>", physname);
          else
            {
              // The parameters come from the demangled name rather than the method's type. The
              // text up to the first "::" is dropped, since the method is shown inside its class:
              // "A::f(int)" becomes "f(int)".
              const char *text = std::strchr(demangled, ':');
              if (!text)
                text = demangled;
              else
                {
                  text++;
                  if (*text == ':')
                    text++;
                }
              paged_fputs(text, stream);
            }
          std::free(demangled);
          std::free(built);
          paged_fputs(";\n", stream);
        }
    }
}

// ---- The base ---------------------------------------------------------------------------

static void print_struct_body (type_node *type, FILE *stream, int show, int indentation)
{
  c_print_base_class_list(stream, type);
  paged_fputs("{\n", stream);
  const cplus_part *cplus = cplus_of(type);
  int bases = cplus ? cplus->n_baseclasses : 0;
  int methods = cplus ? cplus->nfn_fields : 0;
  // Base class entries are subtracted because they are not data fields. A type with two bases, two
  // field entries and no methods therefore gets the message.
  if (type->nfields - bases <= 0 && methods == 0)
    {
      paged_spaces(indentation + 4, stream);
      paged_fputs(type->flags & TYPE_FLAG_STUB ? "<incomplete type>\n" : "<no data fields>\n",
                  stream);
    }
  bool labels = is_class(type);
  int label = 0;
  // Starting at the base count skips the base class entries, already shown in the header, and
  // keeps i valid as an index into the access bit vectors.
  for (int i = bases; i < type->nfields; i++)
    {
      poll_interrupt();
      const type_field &field = type->fields[i];
      // The compiler's virtual-table pointer is passed over before the access label is handled, so
      // a hidden field never causes a label.
      if (field.name && std::strncmp(field.name, "_vptr", 5) == 0
          && cplus_marker_test(field.name[5]))
        continue;
      if (labels)
        print_access_label(field_bit(cplus->protected_field_bits, i),
                           field_bit(cplus->private_field_bits, i), indentation, &label, stream);
      paged_spaces(indentation + 4, stream);
      // The sign of bitsize carries the kind of field: negative for a static member, positive for
      // the width of a bit-field, zero for an ordinary member.
      if (field.bitsize < 0)
        paged_fputs("static ", stream);
      // One level is spent per nesting. With show 1, a member of a tagged but unnamed struct type
      // gets show 0 and prints its tag alone, while an untagged struct is still expanded once, and
      // its own members get -1.
      c_print_type_decl(field.type, field.name ? field.name : "", stream, show - 1,
                        indentation + 4);
      if (field.bitsize > 0)
        paged_fprintf(stream, " : %d", field.bitsize);
      paged_fputs(";\n", stream);
    }
  if (cplus && methods > 0)
    print_methods(type, cplus, indentation, &label, labels, stream);
  paged_spaces(indentation, stream);
  paged_fputs("}", stream);
}

static void print_enum_body (type_node *type, FILE *stream)
{
  paged_fputs("{", stream);
  // A value is written only where it departs from the count C would assign by itself. Values 0, 5
  // and 6 for A, B and C print "{A, B = 5, C}", since expected restarts from 5 and reaches 6. The
  // value is stored in the field's bitpos.
  int64_t expected = 0;
  for (int i = 0; i < type->nfields; i++)
    {
      poll_interrupt();
      if (i != 0)
        {
          paged_fputs(", ", stream);
          set_wrap_point("    ");
        }
      paged_fputs(type->fields[i].name ? type->fields[i].name : "", stream);
      int64_t value = type->fields[i].bitpos;
      if (value != expected)
        {
          paged_fprintf(stream, " = %d", static_cast<int>(value));
          expected = value;
        }
      expected++;
    }
  paged_fputs("}", stream);
}

// "struct TAG " / "enum TAG " and what follows by the show level; true when the body is due.
static bool print_tag (type_node *type, const char *keyword, FILE *stream, int show)
{
  paged_fputs(keyword, stream);
  if (type->tagname)
    {
      paged_fputs(type->tagname, stream);
      if (show > 0)
        paged_fputs(" ", stream);
    }
  set_wrap_point("    ");
  // Below 0 no body is due, and without a tag "{...}" stands in its place. At 0 a tag is enough to
  // identify the type, so only an untagged one goes on to its body.
  if (show < 0)
    {
      if (!type->tagname)
        paged_fputs("{...}", stream);
      return false;
    }
  return show > 0 || !type->tagname;
}

void c_print_type_base (type_node *type, FILE *stream, int show, int indentation)
{
  poll_interrupt();
  set_wrap_point("    ");
  if (!type)
    {
      paged_fputs("<type unknown>", stream);
      return;
    }
  // This must precede type_resolve, which would replace a typedef by its target and lose the name
  // that is to be printed.
  if (show <= 0 && type->name)
    {
      paged_fputs(type->name, stream);
      return;
    }
  type = type_resolve(type);
  switch (type->code)
    {
    case TYPE_CODE_TYPEDEF:
    case TYPE_CODE_PTR:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_MEMBER:
    case TYPE_CODE_METHOD:
    case TYPE_CODE_REF:
      // Derived types contribute nothing to the base: for an array of pointers to int the
      // recursion ends at "int", and the declarator functions supply the rest.
      c_print_type_base(type->target_type, stream, show, indentation);
      break;
    case TYPE_CODE_STRING:
      // An array of the language's string characters: the element type, and the
      // declarator gives the length (the languages with string forms of their own print
      // them with their own printers).
      if (type->target_type)
        c_print_type_base(type->target_type, stream, show, indentation);
      else
        paged_fprintf(stream, "<invalid type code %d>", static_cast<int>(type->code));
      break;
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
      {
        const char *keyword = type->code == TYPE_CODE_UNION ? "union "
                              : is_class(type)              ? "class "
                                                            : "struct ";
        if (print_tag(type, keyword, stream, show))
          print_struct_body(type, stream, show, indentation);
        break;
      }
    case TYPE_CODE_ENUM:
      if (print_tag(type, "enum ", stream, show))
        print_enum_body(type, stream);
      break;
    case TYPE_CODE_VOID:
      paged_fputs("void", stream);
      break;
    case TYPE_CODE_UNDEF:
      paged_fputs("struct <unknown>", stream);
      break;
    case TYPE_CODE_RANGE:
      paged_fputs("<range type>", stream);
      break;
    case TYPE_CODE_ERROR:
      paged_fputs("<unknown type>", stream);
      break;
    default:
      if (type->name)
        paged_fputs(type->name, stream);
      else
        paged_fprintf(stream, "<invalid type code %d>", static_cast<int>(type->code));
      break;
    }
}

// ---- The entry point --------------------------------------------------------------------

void c_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                        int indentation)
{
  // With a positive show level the typedef is looked through here as well as in the base, so that
  // the declarator is built from the same underlying type.
  if (show > 0 && type)
    type = type_resolve(type);
  c_print_type_base(type, stream, show, indentation);
  if (!variable)
    variable = "";
  // The space is needed before a name or before declarator text. Plain "int" with no variable gets
  // none, but an unnamed pointer to int prints "int *". A pointer type printed by its own name has
  // no declarator, hence no space.
  if (type && (*variable
               || ((show > 0 || !type->name) && declarator_code(type->code))))
    paged_fputs(" ", stream);
  else if (!type && *variable)
    paged_fputs(" ", stream);
  // For x as a pointer to int[3] the base gives "int", the prefix "(*" and the suffix ")[3]",
  // making "int (*x)[3]". Both calls start with passed_a_pointer 0 and must receive the same type
  // and show level for the parentheses to match.
  c_print_declarator_prefix(type, stream, show, 0);
  paged_fputs(variable, stream);
  c_print_declarator_suffix(type, stream, show, 0, std::strchr(variable, '(') != nullptr);
}

void m2_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                         int indentation)
{
  c_print_type_decl(type, variable, stream, show, indentation);
}

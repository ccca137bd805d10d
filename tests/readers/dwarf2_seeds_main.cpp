// dwarf2_seeds: writes the seed corpus of the DWARF 2 fuzz target (test tooling only).
//
//   dwarf2_seeds SOURCE_DIR OUT_DIR
//
// Each seed frames three sections as the target reads them: the twins of the calls and
// types programs in both byte orders, and small units with every form, location operation
// and line opcode the reader decodes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/dwarf2_builder.h"
#include "fixtures/dwarf2_twins.h"

using namespace dw2;

// The program builds DWARF 2 section triples and writes each as one seed file, in big-endian and
// little-endian form. The section data comes from two places: assembled fixture programs whose
// twins are derived from the resulting object, and a hand-built unit with its own line program.
// Both end in the same writer, which puts a five-byte header before the three sections. The first
// failure to assemble, derive or write ends the run with status 1, leaving the seeds written so
// far in place.
static bool write_seed (const std::string &path, fixkit_endian endian, const std::vector<uint8_t> &info,
                        const std::vector<uint8_t> &abbrev, const std::vector<uint8_t> &line)
{
  std::vector<uint8_t> out;
  out.push_back(endian == FIXKIT_LITTLE ? 1 : 0);
  // Sizes are split high byte first whatever the seed's own byte order, so 0x1234 is stored as
  // 0x12, 0x34. Two bytes hold at most 65535. The line section needs no size because it takes
  // whatever is left.
  out.push_back(static_cast<uint8_t>(info.size() >> 8));
  out.push_back(static_cast<uint8_t>(info.size()));
  out.push_back(static_cast<uint8_t>(abbrev.size() >> 8));
  out.push_back(static_cast<uint8_t>(abbrev.size()));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), abbrev.begin(), abbrev.end());
  out.insert(out.end(), line.begin(), line.end());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
  // The stream's state also covers a failed open, so a missing output directory is reported here
  // as false.
  return static_cast<bool>(file);
}

// A unit with every form and a function whose locations use every operation.
static void forms_unit (unit &u, fixkit_endian endian)
{
  expr x;
  x.endian = endian;
  die &r = *u.root;
  r.str(AT_name, "forms.c").num(AT_language, FORM_data2, LANG_C_plus_plus).addr(AT_low_pc, 0x1000)
    .addr(AT_high_pc, 0x1008).num(AT_stmt_list, FORM_data4, 0).str(AT_comp_dir, "host:./src");
  die &i = r.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_udata, 4).num(AT_encoding, FORM_data1, ATE_signed);
  die &k = r.add(TAG_class_type).str(AT_name, "K").num(AT_byte_size, FORM_data2, 8).with_sibling();
  // The class names itself as its containing type, so this reference points at a die whose
  // children are still to be added.
  k.ref(AT_containing_type, k, FORM_ref_udata);
  k.add(TAG_member).str(AT_name, "_vptr$K").ref(AT_type, i, FORM_ref1).block(AT_data_member_location, FORM_block2, expr(x).op(OP_plus_uconst).u(0).bytes);
  k.add(TAG_subprogram).str(AT_name, "m__1K").ref(AT_type, i, FORM_ref2).block(AT_vtable_elem_location, FORM_block4, expr(x).op(OP_constu).u(1).bytes);
  die &e = r.add(TAG_enumeration_type).str(AT_name, "e").num(AT_byte_size, FORM_data1, 4);
  e.add(TAG_enumerator).str(AT_name, "A").sdata(AT_const_value, -2);
  e.add(TAG_enumerator).str(AT_name, "B").num(AT_const_value, FORM_data8, 7);
  die &a = r.add(TAG_array_type).ref(AT_type, i, FORM_ref_addr);
  a.add(TAG_subrange_type).num(AT_upper_bound, FORM_data4, 3);
  // The frame base is register 14 minus 8, so the parameter below, at frame base plus 4, lies at
  // register 14 minus 4.
  die &f = r.add(TAG_subprogram).str(AT_name, "f").flag(AT_external).addr(AT_low_pc, 0x1000).addr(AT_high_pc, 0x1008)
             .block(AT_frame_base, FORM_block, expr(x).op(OP_breg0 + 14).s(-8).bytes);
  f.add(TAG_formal_parameter).str(AT_name, "p").ref(AT_type, a).loc(AT_location, expr(x).op(OP_fbreg).s(4));
  // Operands stay below 128, where a LEB128 number and a plain byte look the same, which is why
  // const2u gets two separate zeros. The stack holds 1, 127, 0; plus leaves 1, 127 and minus
  // leaves -126 before regx names register 3.
  f.add(TAG_variable).str(AT_name, "q").ref(AT_type, i).loc(AT_location,
      expr(x).op(OP_const1u).u(1).op(OP_const1s).u(0x7f).op(OP_const2u).u(0).u(0).op(OP_plus).op(OP_minus)
        .op(OP_regx).u(3));
  f.add(TAG_lexical_block).addr(AT_low_pc, 0x1002).addr(AT_high_pc, 0x1004)
    .add(TAG_variable).str(AT_name, "z").ref(AT_type, i).loc(AT_location, expr(x).op(OP_reg0 + 2));
  r.add(TAG_variable).str(AT_name, "g").flag(AT_external).ref(AT_type, i).loc(AT_location, expr(x).op(OP_addr).addr(0x2000));
  r.add(TAG_variable).ref(AT_specification, r.add(TAG_variable).str(AT_name, "decl").flag(AT_declaration).flag(AT_external).ref(AT_type, i))
    .loc(AT_location, expr(x).op(OP_addr).addr(0x2004));
}

int main (int argc, char **argv)
{
  if (argc != 3)
    {
      std::fputs("usage: dwarf2_seeds SOURCE_DIR OUT_DIR\n", stderr);
      return 2;
    }
  std::string sources = argv[1], out = argv[2];
  // Each byte order yields three seeds, six in all, with names such as calls-be and forms-le.
  for (fixkit_endian endian : { FIXKIT_BIG, FIXKIT_LITTLE })
    {
      const char *suffix = endian == FIXKIT_BIG ? "be" : "le";
      for (const char *program : { "calls", "types" })
        {
          std::string source;
          for (const std::string &name : { std::string("runtime.s"), std::string(program) + ".s" })
            {
              std::ifstream in(sources + "/programs/" + name);
              std::stringstream text;
              text << in.rdbuf();
              source += ".srcfile \"" + name + "\"\n" + text.str() + "\n";
            }
          fixkit_asm_options options;
          options.endian = endian;
          options.defines.push_back("SIM");
          fixkit_object object;
          std::string errors;
          dw2_twin_sections twin;
          // The twin is derived only from an object that assembled, and either step leaves its
          // message in the same string.
          if (!fixkit_assemble(source, options, &object, &errors)
              || !dw2_twin_sections_of(program, object, &twin, &errors))
            {
              std::fprintf(stderr, "dwarf2_seeds: %s\n", errors.c_str());
              return 1;
            }
          if (!write_seed(out + "/" + program + "-" + suffix, endian, twin.info, twin.abbrev, twin.line))
            return 1;
        }
      unit u;
      forms_unit(u, endian);
      info_sections s = write_units({ &u }, endian);
      line_program p;
      p.endian = endian;
      p.directories.push_back("/inc");
      p.files.push_back({ "forms.c", 0 });
      p.files.push_back({ "forms.h", 1 });
      // The raw bytes 6 and 7 are the standard opcodes negate_stmt and set_basic_block, which take
      // no operands. The header lists two files, so define_file creates number 3, and set_file(3)
      // is valid only after it.
      p.set_address(0x1000).copy().special(0x4b).set_file(2).advance_line(3).advance_pc(1).copy()
        .const_add_pc().fixed_advance_pc(2).set_column(4).raw({ 6, 7 }).define_file("more.c", 0)
        .set_file(3).copy().end_sequence();
      if (!write_seed(out + "/forms-" + suffix, endian, s.info, s.abbrev, p.bytes()))
        return 1;
    }
  return 0;
}

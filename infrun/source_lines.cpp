// infrun/source_lines.cpp: the source lines and files execution control asks about (the
// stop report, stepping, the frame lines), answered by the symbol tables.
#include "infrun/run_control_internal.h"

#include "lang/lang.h"
#include "symtab/symtab.h"

bool line_at_pc (target_address pc, int not_current, pc_line *out)
{
  // Without symbols no file has lines (each stop of a step asks twice).
  if (!objfile_list)
    {
      *out = pc_line{nullptr, 0, pc, 0};
      return false;
    }
  source_position p = source_line_at_pc(pc, not_current);
  *out = pc_line{p.symtab, p.line, p.pc, p.end};
  return p.symtab && p.line;
}

const char *symtab_file_name (symtab *file) { return file ? file->file_name : nullptr; }

const char *symtab_language_name (symtab *file)
{
  const char *name = file ? language_name_of_id(file->language) : nullptr;
  return name ? name : "unknown";
}

int symtab_is_assembler (symtab *file) { return file && file->language == language_asm; }

void print_source_line (symtab *file, int line) { print_source_line_range(file, line, line + 1, 0); }

target_address function_body_start (target_address start) { return sh_scan_past_prologue(start); }

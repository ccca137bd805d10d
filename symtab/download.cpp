// symtab/download.cpp: "load" and the generic downloader, which copies every loadable
// section of an object file into target memory in 256-byte pieces, sets the pc to the
// entry point and reports the transfer rate.
#include "symtab/symtab.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/errors.h"
#include "core/output.h"
#include "infrun/target.h"
#include "support/memory.h"
#include "zib/zib.h"

// Carries a load from the typed command to target memory. The command settles on a file name and
// hands it to the active target; the downloader splits off the offset, opens the object file and
// walks its sections, giving each filled buffer to a helper that writes it out piece by piece.
// Cleanups hold the open file and the current buffer, so an error or a cancel releases both. This
// hook, when set, gets the section name and the bytes done so far in that section after each
// piece; a nonzero return cancels the load.
int (*on_download_progress) (const char *section_name, unsigned long bytes_done) = nullptr;

// Pieces written to target memory at a time.
static constexpr zib_size download_piece = 256;

void cmd_load (const char *argument, int from_tty)
{
  // With no argument, or an empty one, the current executable is loaded.
  if (!argument || !*argument)
    argument = exec_file_name_or_error(1);
  active_target.target_load(argument, from_tty);
}

void print_transfer_rate (unsigned long bytes, long start_time, long end_time)
{
  paged_printf("Transfer rate: ");
  unsigned long bits = bytes * 8;
  // Times are in whole seconds, so equal times would divide by zero below and get their own
  // wording. 4096 bytes are 32768 bits: over 2 seconds that prints 16384 bits/sec.
  if (start_time == end_time)
    paged_printf("%lu bits in <1 sec", bits);
  else
    paged_printf("%lu bits/sec", bits / static_cast<unsigned long>(end_time - start_time));
  paged_printf(".\n");
}

static void download_close_file (void *file)
{
  zib_close_file(static_cast<zib_file *>(file));
}

// Splits "text" into the file name and a trailing "0x..." load offset (0 when none).
static std::string download_split_argument (const char *text, uint64_t *offset)
{
  *offset = 0;
  std::string name = text;
  // The offset counts only when a blank precedes the last "0x" and hex digits run to the end of
  // the text: "prog 0x1000" gives "prog" and 0x1000, while "dir0x10" and "prog 0x10z" stay whole
  // as file names with offset 0.
  size_t hex = name.rfind("0x");
  if (hex == std::string::npos || hex == 0 || !std::isspace(static_cast<unsigned char>(name[hex - 1])))
    return name;
  const char *digits = name.c_str() + hex + 2;
  char *end = nullptr;
  unsigned long long value = std::strtoull(digits, &end, 16);
  if (end == digits || *end != '\0')
    return name;
  *offset = value;
  size_t name_end = hex;
  while (name_end > 0 && std::isspace(static_cast<unsigned char>(name[name_end - 1])))
    name_end--;
  return name.substr(0, name_end);
}

// Writes "size" bytes of "buffer" at "address" in pieces, checking for a cancel after each.
static unsigned long download_section_contents (const zib_section *section, uint64_t address,
                                                const uint8_t *buffer)
{
  unsigned long written = 0;
  for (zib_size done = 0; done < section->size;)
    {
      // The last piece may be short: 600 bytes go out as 256, 256 and 88.
      zib_size piece = section->size - done < download_piece ? section->size - done
                                                             : download_piece;
      if (write_target_memory(address + done, buffer + done, static_cast<int>(piece)) != 0)
        report_error("Memory access error while loading section %s.", section->name);
      done += piece;
      written += piece;
      if (on_download_progress && on_download_progress(section->name, done))
        report_error("Canceled the download");
    }
  return written;
}

void download_object_sections (const char *argument, int)
{
  uint64_t offset = 0;
  std::string file_name = download_split_argument(argument, &offset);
  zib_file *file = zib_open_read(file_name.c_str(), nullptr);
  if (!file)
    report_system_error(file_name.c_str());
  // Registered before the format check, so a file that fails it is closed as well.
  cleanup_mark mark = push_cleanup(download_close_file, file);
  if (!zib_identify_format(file, zib_kind_object))
    report_error("\"%s\" is not an object file: %s", file_name.c_str(),
                 zib_error_text(zib_last_error()));

  long start_time = static_cast<long>(std::time(nullptr));
  unsigned long total = 0;
  long file_size = zib_file_size(file);
  for (zib_section *section = file->sections; section; section = section->next)
    {
      if (!(section->flags & ZIB_SEC_LOAD) || section->size == 0)
        continue;
      // A size beyond the file is a damaged header: refuse before allocating for it.
      if ((section->flags & ZIB_SEC_HAS_CONTENTS) && file_size > 0
          && section->size > static_cast<zib_size>(file_size))
        report_error("\"%s\": section %s is larger than the file.", file_name.c_str(),
                     section->name);
      auto *buffer = static_cast<uint8_t *>(checked_alloc(section->size));
      cleanup_mark section_mark = push_cleanup(std::free, buffer);
      uint64_t address = section->lma + offset;
      paged_printf("Loading section %s, size 0x%lx lma ", section->name,
                   static_cast<unsigned long>(section->size));
      print_address_hex(address, 0, stdout);
      paged_printf("\n");
      if (!zib_read_section_bytes(file, section, buffer, 0, section->size))
        report_error("\"%s\": %s", file_name.c_str(), zib_error_text(zib_last_error()));
      total += download_section_contents(section, address, buffer);
      // Frees this section's buffer but leaves the file open, so one section at a time is held in
      // memory.
      run_cleanups_to(section_mark);
    }
  long end_time = static_cast<long>(std::time(nullptr));
  uint64_t entry = file->start_address;
  paged_printf("Start address 0x%lx , load size %lu\n", static_cast<unsigned long>(entry), total);
  write_pc_register(entry);
  print_transfer_rate(total, start_time, end_time);
  run_cleanups_to(mark);
}

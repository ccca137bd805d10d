// platform/pcboard.cpp: the board's memory from a shared file (see pcboard.h).  The block
// is mapped again when the variable names another file.
#include "platform/pcboard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

volatile uint8_t *pcboard_memory ()
{
  static volatile uint8_t *block = nullptr;
  static std::string mapped_name;
  const char *name = std::getenv("VORN_E7000PC_MEMORY");
  if (block && name && mapped_name == name)
    return block;
  if (block)
    {
      munmap(const_cast<uint8_t *>(block), PCBOARD_MEMORY_SIZE);
      block = nullptr;
    }
  if (!name || !*name)
    return nullptr;
  int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat info;
  void *mapped = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(PCBOARD_MEMORY_SIZE))
    mapped = mmap(nullptr, PCBOARD_MEMORY_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED)
    return nullptr;
  block = static_cast<volatile uint8_t *>(mapped);
  mapped_name = name;
  return block;
}

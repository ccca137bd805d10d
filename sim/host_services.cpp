// sim/host_services.cpp: the default host services of the SH simulator.
//
// Divisions: the translation maps; descriptor helpers; the operations; the extra
// routines nothing in the debugger calls; the default table.
//
// The simulated program numbers error codes and open flags as the original POSIX layer
// did; each map pairs this host's value, found by its name, with that number.
#include "sim/host_services.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// ---------------------------------------------------------------------------------------
// Translation maps

const int sim_host_binary_flag = 0;   // no text mode on this host

// Error codes: the simulated program's numbers 1-134 (all but 47-49, 58, 59, 72, 73, 78,
// 79, 93, 94 and 97-103), each paired with this host's code of the same name when the
// host has one.  Where the host gives two names one value (EDEADLOCK and EDEADLK, ENOTSUP
// and EOPNOTSUPP), the first row wins.
#define SIM_ERRNO(name, number) {name, number},
// Each SIM_ERRNO row brings its own trailing comma, so a row can sit inside an #ifdef without
// disturbing its neighbours. Lookups walk the rows from the top, so row order matters wherever two
// names share a host value: on Linux ENOTSUP equals EOPNOTSUPP and yields 95, not 134. The closing
// row relies on no host error having the value 0.
static const sim_number_pair sim_errno_pairs[] = {
  SIM_ERRNO(EPERM, 1) SIM_ERRNO(ENOENT, 2) SIM_ERRNO(ESRCH, 3) SIM_ERRNO(EINTR, 4)
  SIM_ERRNO(EIO, 5) SIM_ERRNO(ENXIO, 6) SIM_ERRNO(E2BIG, 7) SIM_ERRNO(ENOEXEC, 8)
  SIM_ERRNO(EBADF, 9) SIM_ERRNO(ECHILD, 10) SIM_ERRNO(EAGAIN, 11) SIM_ERRNO(ENOMEM, 12)
  SIM_ERRNO(EACCES, 13) SIM_ERRNO(EFAULT, 14) SIM_ERRNO(ENOTBLK, 15) SIM_ERRNO(EBUSY, 16)
  SIM_ERRNO(EEXIST, 17) SIM_ERRNO(EXDEV, 18) SIM_ERRNO(ENODEV, 19) SIM_ERRNO(ENOTDIR, 20)
  SIM_ERRNO(EISDIR, 21) SIM_ERRNO(EINVAL, 22) SIM_ERRNO(ENFILE, 23) SIM_ERRNO(EMFILE, 24)
  SIM_ERRNO(ENOTTY, 25) SIM_ERRNO(ETXTBSY, 26) SIM_ERRNO(EFBIG, 27) SIM_ERRNO(ENOSPC, 28)
  SIM_ERRNO(ESPIPE, 29) SIM_ERRNO(EROFS, 30) SIM_ERRNO(EMLINK, 31) SIM_ERRNO(EPIPE, 32)
  SIM_ERRNO(EDOM, 33) SIM_ERRNO(ERANGE, 34) SIM_ERRNO(ENOMSG, 35) SIM_ERRNO(EIDRM, 36)
  SIM_ERRNO(ECHRNG, 37) SIM_ERRNO(EL2NSYNC, 38) SIM_ERRNO(EL3HLT, 39)
  SIM_ERRNO(EL3RST, 40) SIM_ERRNO(ELNRNG, 41) SIM_ERRNO(EUNATCH, 42)
  SIM_ERRNO(ENOCSI, 43) SIM_ERRNO(EL2HLT, 44) SIM_ERRNO(EDEADLK, 45) SIM_ERRNO(ENOLCK, 46)
  SIM_ERRNO(EBADE, 50) SIM_ERRNO(EBADR, 51) SIM_ERRNO(EXFULL, 52) SIM_ERRNO(ENOANO, 53)
  SIM_ERRNO(EBADRQC, 54) SIM_ERRNO(EBADSLT, 55) SIM_ERRNO(EDEADLOCK, 56)
  SIM_ERRNO(EBFONT, 57) SIM_ERRNO(ENOSTR, 60) SIM_ERRNO(ENODATA, 61) SIM_ERRNO(ETIME, 62)
  SIM_ERRNO(ENOSR, 63) SIM_ERRNO(ENONET, 64) SIM_ERRNO(ENOPKG, 65) SIM_ERRNO(EREMOTE, 66)
  SIM_ERRNO(ENOLINK, 67) SIM_ERRNO(EADV, 68) SIM_ERRNO(ESRMNT, 69) SIM_ERRNO(ECOMM, 70)
  SIM_ERRNO(EPROTO, 71) SIM_ERRNO(EMULTIHOP, 74)
#ifdef ELBIN
  SIM_ERRNO(ELBIN, 75)
#endif
  SIM_ERRNO(EDOTDOT, 76) SIM_ERRNO(EBADMSG, 77) SIM_ERRNO(ENOTUNIQ, 80)
  SIM_ERRNO(EBADFD, 81) SIM_ERRNO(EREMCHG, 82) SIM_ERRNO(ELIBACC, 83)
  SIM_ERRNO(ELIBBAD, 84) SIM_ERRNO(ELIBSCN, 85) SIM_ERRNO(ELIBMAX, 86)
  SIM_ERRNO(ELIBEXEC, 87) SIM_ERRNO(ENOSYS, 88)
#ifdef ENMFILE
  SIM_ERRNO(ENMFILE, 89)
#endif
  SIM_ERRNO(ENOTEMPTY, 90) SIM_ERRNO(ENAMETOOLONG, 91) SIM_ERRNO(ELOOP, 92)
  SIM_ERRNO(EOPNOTSUPP, 95) SIM_ERRNO(EPFNOSUPPORT, 96) SIM_ERRNO(ECONNRESET, 104)
  SIM_ERRNO(ENOBUFS, 105) SIM_ERRNO(EAFNOSUPPORT, 106) SIM_ERRNO(EPROTOTYPE, 107)
  SIM_ERRNO(ENOTSOCK, 108) SIM_ERRNO(ENOPROTOOPT, 109) SIM_ERRNO(ESHUTDOWN, 110)
  SIM_ERRNO(ECONNREFUSED, 111) SIM_ERRNO(EADDRINUSE, 112) SIM_ERRNO(ECONNABORTED, 113)
  SIM_ERRNO(ENETUNREACH, 114) SIM_ERRNO(ENETDOWN, 115) SIM_ERRNO(ETIMEDOUT, 116)
  SIM_ERRNO(EHOSTDOWN, 117) SIM_ERRNO(EHOSTUNREACH, 118) SIM_ERRNO(EINPROGRESS, 119)
  SIM_ERRNO(EALREADY, 120) SIM_ERRNO(EDESTADDRREQ, 121) SIM_ERRNO(EMSGSIZE, 122)
  SIM_ERRNO(EPROTONOSUPPORT, 123) SIM_ERRNO(ESOCKTNOSUPPORT, 124)
  SIM_ERRNO(EADDRNOTAVAIL, 125) SIM_ERRNO(ENETRESET, 126) SIM_ERRNO(EISCONN, 127)
  SIM_ERRNO(ENOTCONN, 128) SIM_ERRNO(ETOOMANYREFS, 129)
#ifdef EPROCLIM
  SIM_ERRNO(EPROCLIM, 130)
#endif
  SIM_ERRNO(EUSERS, 131) SIM_ERRNO(EDQUOT, 132) SIM_ERRNO(ESTALE, 133)
  SIM_ERRNO(ENOTSUP, 134)
  {0, 0},
};
#undef SIM_ERRNO

// Open flags, in the order of the original table.
static const sim_number_pair sim_open_flag_pairs[] = {
  {O_ACCMODE, SIM_O_ACCMODE}, {O_APPEND, SIM_O_APPEND}, {O_CREAT, SIM_O_CREAT},
  {O_EXCL, SIM_O_EXCL},       {O_NOCTTY, SIM_O_NOCTTY}, {O_NONBLOCK, SIM_O_NONBLOCK},
  {O_RDONLY, SIM_O_RDONLY},   {O_RDWR, SIM_O_RDWR},     {O_SYNC, SIM_O_SYNC},
  {O_TRUNC, SIM_O_TRUNC},     {O_WRONLY, SIM_O_WRONLY}, {-1, -1},
};

// System calls: none translated.
static const sim_number_pair sim_syscall_pairs[] = {{0, -1}};

// A linear search by host value. On Linux ENOSYS is 38 and comes out as 88. Without a map, as
// before `initialise`, the answer is 0 for whatever error is passed.
int sim_translate_errno (const sim_host_services *table, int host_errno) {
  if (!table->errno_map) return 0;
  for (const sim_number_pair *p = table->errno_map; p->host != 0; p++)
    if (p->host == host_errno) return p->target;
  return 0;
}

// Builds the host flags row by row; bits of "flags" that no row covers are dropped. For example
// 0x601 matches the rows for 0x200, 0x400 and access mode 1, giving O_CREAT | O_TRUNC | O_WRONLY.
// Without a map the flags pass through unchanged.
int sim_translate_open_flags (const sim_host_services *table, int flags) {
  int host_flags = 0;
  if (!table->open_flag_map) return flags;
  // The end mark is -1 and not 0, because O_RDONLY is a real row whose host value is 0 on common
  // hosts.
  for (const sim_number_pair *p = table->open_flag_map; p->host != -1; p++) {
    // The access mode is a two-bit number, not a set of bits, so these three rows compare the
    // whole field. Under the bit test below, SIM_O_RDONLY, being 0, would match whatever flags
    // were given.
    if (p->target == SIM_O_RDONLY || p->target == SIM_O_WRONLY || p->target == SIM_O_RDWR) {
      if ((flags & 3) == p->target) host_flags |= p->host;
      host_flags |= sim_host_binary_flag;
    } else if ((flags & p->target) == p->target) {
      host_flags |= p->host;
    }
  }
  return host_flags;
}

// Searches in the opposite direction to the error map: by the simulated number, returning the
// host's. The default map holds just its end row, so with it each lookup gives -1.
int sim_syscall_host_number (const sim_host_services *table, int target_number) {
  if (!table->syscall_map) return -1;
  for (const sim_number_pair *p = table->syscall_map; p->target != -1; p++)
    if (p->target == target_number) return p->host;
  return -1;
}

// ---------------------------------------------------------------------------------------
// Descriptor helpers

static bool sim_valid_fd (const sim_host_services *t, int fd) {
  // The range tests come first so that a number from the simulated program never indexes outside
  // the slot arrays.
  return fd >= 0 && fd < SIM_DESCRIPTOR_COUNT && t->descriptor_open[fd];
}

// The host descriptor behind "fd", or -1 with the bad-descriptor error recorded.
static int sim_host_fd (sim_host_services *t, int fd) {
  if (!sim_valid_fd(t, fd)) {
    t->last_host_error = EINVAL;
    return -1;
  }
  return t->descriptor_map[fd];
}

// ---------------------------------------------------------------------------------------
// Operations

// Closing a standard stream never closes this process's own descriptor 0, 1 or 2: the
// debugger still needs its console after the simulated program closed its own.  The slot
// stays in use and the call succeeds.
static int sim_op_close (sim_host_services *t, int fd) {
  // The lookup precedes the test for a standard stream, so a number out of range or a slot not in
  // use fails before `descriptor_standard` is indexed.
  int host_fd = sim_host_fd(t, fd);
  if (host_fd < 0) return -1;
  if (t->descriptor_standard[fd]) return 0;
  int result = ::close(host_fd);
  // errno is copied after success as well as failure, here and in the operations below. A
  // successful call need not reset errno, so the recorded value means something only when the
  // result reported a failure.
  t->last_host_error = errno;
  // The slot is freed only when the host close succeeded; after a failure it still counts as in
  // use.
  if (result == 0) t->descriptor_open[fd] = 0;
  return result;
}

// Translation happens on request: the record holds the host's number, so an operation that
// replaces a default one must also store a host errno, not a SIM_E* value.
static int sim_op_last_error (sim_host_services *t) {
  return sim_translate_errno(t, t->last_host_error);
}

// Gives 1 for a terminal, 0 for anything else and -1 for a bad descriptor, so a caller must not
// read every non-zero result as a terminal.
static int sim_op_is_terminal (sim_host_services *t, int fd) {
  int host_fd = sim_host_fd(t, fd);
  if (host_fd < 0) return -1;
  int result = isatty(host_fd);
  t->last_host_error = errno;
  return result;
}

static int sim_op_seek (sim_host_services *t, int fd, long offset, int whence) {
  int host_fd = sim_host_fd(t, fd);
  if (host_fd < 0) return -1;
  // "whence" reaches the host untranslated; unlike the open flags it has no map.
  return (int)lseek(host_fd, (off_t)offset, whence);
}

static int sim_op_open (sim_host_services *t, const char *path, int flags) {
  // Takes the lowest free slot. After `initialise` slots 0-2 are in use, so the first file gets 3;
  // if 3 is closed while 4 stays open, the next file gets 3 again.
  int fd = 0;
  while (fd < SIM_DESCRIPTOR_COUNT && t->descriptor_open[fd]) fd++;
  // A full table is refused before the host is asked, so the failed call neither creates or
  // truncates a file nor leaves a host descriptor without a slot.
  if (fd == SIM_DESCRIPTOR_COUNT) {
    t->last_host_error = EMFILE;
    return -1;
  }
  // The mode counts only when the flags create the file, and the process's umask narrows it
  // further.
  int host_fd = ::open(path, sim_translate_open_flags(t, flags), 0644);
  if (host_fd < 0) {
    t->last_host_error = errno;
    return host_fd;
  }
  // The slot is claimed only once the host open has succeeded, so a failure leaves the three
  // arrays as they were.
  t->descriptor_open[fd] = 1;
  t->descriptor_standard[fd] = 0;
  t->descriptor_map[fd] = host_fd;
  return fd;
}

// Slot 0 is read straight from the host descriptor, not through `read_console`; a user who
// replaces the console input must replace this operation too if reads of descriptor 0 are to
// follow.
static int sim_op_read (sim_host_services *t, int fd, char *buffer, int length) {
  int host_fd = sim_host_fd(t, fd);
  if (host_fd < 0) return -1;
  int result = (int)::read(host_fd, buffer, (size_t)(unsigned)length);
  t->last_host_error = errno;
  return result;
}

// Uses host descriptor 0 directly and ignores the descriptor map, so it works even before
// `initialise`.
static int sim_op_read_console (sim_host_services *t, char *buffer, int length) {
  int result = (int)::read(0, buffer, (size_t)(unsigned)length);
  t->last_host_error = errno;
  return result;
}

static int sim_op_rename (sim_host_services *t, const char *old_path, const char *new_path) {
  int result = ::rename(old_path, new_path);
  t->last_host_error = errno;
  return result;
}

// Waits for the command to finish. The result is the wait status from system(), not the plain exit
// code: on Linux a command that exits with 1 gives 256.
static int sim_op_run_shell (sim_host_services *t, const char *command) {
  int result = ::system(command);
  t->last_host_error = errno;
  return result;
}

static int sim_op_clock_seconds (sim_host_services *t, long *out) {
  time_t now = time(nullptr);
  t->last_host_error = errno;
  if (out) *out = (long)now;
  return (int)now;
}

// Removes the name only; a file that is still open stays readable and writable through its
// descriptor until that is closed.
static int sim_op_remove_file (sim_host_services *t, const char *path) {
  int result = ::unlink(path);
  t->last_host_error = errno;
  return result;
}

static int sim_op_write (sim_host_services *t, int fd, const char *buffer, int length) {
  int host_fd = sim_host_fd(t, fd);
  if (host_fd < 0) return -1;
  // The test is on the host descriptor, not the simulated one. Going through the table's slots
  // lets a user who replaced the console operations also receive what the program writes to
  // descriptors 1 and 2.
  if (host_fd == 1) return t->write_console(t, buffer, length);
  if (host_fd == 2) return t->write_error_console(t, buffer, length);
  int result = (int)::write(host_fd, buffer, (size_t)(unsigned)length);
  t->last_host_error = errno;
  return result;
}

// The text goes into stdout's buffer and may not appear until `flush_console` or a later flush.
// `last_host_error` is left alone.
static int sim_op_write_console (sim_host_services *, const char *buffer, int length) {
  return (int)fwrite(buffer, 1, (size_t)(unsigned)length, stdout);
}

static void sim_op_flush_console (sim_host_services *) { fflush(stdout); }

static int sim_op_write_error_console (sim_host_services *, const char *buffer, int length) {
  return (int)fwrite(buffer, 1, (size_t)(unsigned)length, stderr);
}

static void sim_op_flush_error_console (sim_host_services *) { fflush(stderr); }

// Fills the host's own struct stat; `sim_write_stat_layout` is the separate step that turns one
// into the simulated program's layout.
static int sim_op_stat_path (sim_host_services *t, const char *path, struct stat *buffer) {
  int result = ::stat(path, buffer);
  t->last_host_error = errno;
  return result;
}

static int sim_op_stat_descriptor (sim_host_services *t, int fd, struct stat *buffer) {
  int host_fd = sim_host_fd(t, fd);
  if (host_fd < 0) return -1;
  int result = ::fstat(host_fd, buffer);
  t->last_host_error = errno;
  return result;
}

// Frees the slots without resetting `descriptor_map`; the old numbers left there are not used
// because lookups test `descriptor_open` first. Standard streams stay open and in use, and a
// second call finds nothing to close.
static int sim_op_shut_down (sim_host_services *t) {
  for (int fd = 0; fd < SIM_DESCRIPTOR_COUNT; fd++) {
    if (t->descriptor_open[fd] && !t->descriptor_standard[fd]) {
      ::close(t->descriptor_map[fd]);
      t->descriptor_open[fd] = 0;
    }
  }
  return 1;
}

static int sim_op_initialise (sim_host_services *t) {
  // Runs first, while the slots still say which host files are open; resetting them earlier would
  // lose those descriptors. The slot arrays must therefore be valid beforehand: a copy of the
  // default table has them all zero, so nothing is closed.
  t->shut_down(t);
  for (int fd = 0; fd < SIM_DESCRIPTOR_COUNT; fd++) {
    bool standard = fd < 3;
    t->descriptor_map[fd] = standard ? fd : -1;
    t->descriptor_open[fd] = standard;
    t->descriptor_standard[fd] = standard;
  }
  // The maps are installed here and overwrite earlier ones, so a user with maps of its own must
  // set them after this call. The operations, `stat_layout` and `last_host_error` are not touched.
  t->syscall_map = sim_syscall_pairs;
  t->errno_map = sim_errno_pairs;
  t->open_flag_map = sim_open_flag_pairs;
  return 1;
}

static void sim_op_vprint (sim_host_services *, const char *format, va_list args) {
  vfprintf(stdout, format, args);
}

static void sim_op_print (sim_host_services *t, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // Formatting goes through the table's `vprint`, so replacing that one operation redirects this
  // one as well.
  t->vprint(t, format, args);
  va_end(args);
}

static void sim_op_vprint_error (sim_host_services *, const char *format, va_list args) {
  vfprintf(stderr, format, args);
}

// Writes to stderr directly instead of through `vprint_error`, then ends the whole process with
// status 1. A host that must outlive a simulator error has to replace this operation with one that
// leaves some other way, such as a jump or an exception.
[[noreturn]] static void sim_op_fail (sim_host_services *, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  exit(1);
}

// ---------------------------------------------------------------------------------------
// Routines nothing in the debugger calls

int sim_write_stat_layout (const sim_host_services *table, const struct stat *st,
                           unsigned char *buffer) {
  // Walks the "name,width" entries, adding up the widths. With "st_dev,2:st_ino,4" and a device
  // number of 0x801, bytes 0-1 become 01 08, the inode fills bytes 2-5 and the result is 6. The
  // buffer's size is not passed in, so a caller first asks for the total with a null buffer.
  if (!table->stat_layout) return 0;
  int total = 0;
  const char *p = table->stat_layout;
  while (*p) {
    const char *comma = strchr(p, ',');
    if (!comma) break;
    std::string name(p, (size_t)(comma - p));
    // atoi stops at the colon or the end of the string, so the width needs no copy of its own.
    int width = atoi(comma + 1);
    const char *colon = strchr(comma, ':');
    if (buffer && width > 0 && st) {
      unsigned long long value = 0;
      if (name == "st_dev") value = (unsigned long long)st->st_dev;
      else if (name == "st_ino") value = (unsigned long long)st->st_ino;
      // Bytes past the eighth are set to 0 without shifting, since a shift of a 64-bit value by 64
      // or more is undefined.
      for (int i = 0; i < width; i++)
        buffer[total + i] = i < 8 ? (unsigned char)(value >> (8 * i)) : 0;
    }
    if (width > 0) total += width;
    if (!colon) break;
    p = colon + 1;
  }
  return total;
}

// Tests readability rather than mere existence: a file that exists but may not be read gives 2.
// The table is not used, so no error is recorded.
int sim_file_exists (const sim_host_services *, const char *path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 2;
  ::close(fd);
  return 3;
}

// Calls `vprint` directly and bypasses `print`, so a user who replaces only `print` will not see
// this text.
void sim_printf (sim_host_services *table, const char *format, ...) {
  va_list args;
  va_start(args, format);
  table->vprint(table, format, args);
  va_end(args);
}

void sim_printf_error (sim_host_services *table, const char *format, ...) {
  va_list args;
  va_start(args, format);
  table->vprint_error(table, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------------------
// The default table

const sim_host_services sim_default_host_services = {
  .close = sim_op_close,
  .last_error = sim_op_last_error,
  .is_terminal = sim_op_is_terminal,
  .seek = sim_op_seek,
  .open = sim_op_open,
  .read = sim_op_read,
  .read_console = sim_op_read_console,
  .rename = sim_op_rename,
  .run_shell = sim_op_run_shell,
  .clock_seconds = sim_op_clock_seconds,
  .remove_file = sim_op_remove_file,
  .write = sim_op_write,
  .write_console = sim_op_write_console,
  .flush_console = sim_op_flush_console,
  .write_error_console = sim_op_write_error_console,
  .flush_error_console = sim_op_flush_error_console,
  .stat_path = sim_op_stat_path,
  .stat_descriptor = sim_op_stat_descriptor,
  .poll_quit = nullptr,   // never asked to stop
  .shut_down = sim_op_shut_down,
  .initialise = sim_op_initialise,
  .print = sim_op_print,
  .vprint = sim_op_vprint,
  .vprint_error = sim_op_vprint_error,
  .fail = sim_op_fail,
  .last_host_error = 0,
  .descriptor_map = {},
  .descriptor_open = {},
  .descriptor_standard = {},
  .syscall_map = nullptr,
  .errno_map = nullptr,
  .open_flag_map = nullptr,
  .stat_layout = nullptr,
  .check_word = SIM_HOST_SERVICES_CHECK,
};

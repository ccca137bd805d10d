// support/errtext.cpp: error and signal texts (see errtext.h).
#include "support/errtext.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

/* ---- Error numbers --------------------------------------------------------------------- */

struct errno_row {
  // The value the host's header gives the macro at compile time, so the same row can hold a
  // different number on another platform.
  int number;
  // A string literal, so a pointer to it stays valid for the whole run, unlike the texts built in
  // static buffers.
  const char *name;
};

// Where two names share a number (EAGAIN and EWOULDBLOCK), the first row fills the slot.
static const errno_row errno_rows[] = {
#ifdef EPERM
  { EPERM, "EPERM" },
#endif
#ifdef ENOENT
  { ENOENT, "ENOENT" },
#endif
#ifdef ESRCH
  { ESRCH, "ESRCH" },
#endif
#ifdef EINTR
  { EINTR, "EINTR" },
#endif
#ifdef EIO
  { EIO, "EIO" },
#endif
#ifdef ENXIO
  { ENXIO, "ENXIO" },
#endif
#ifdef E2BIG
  { E2BIG, "E2BIG" },
#endif
#ifdef ENOEXEC
  { ENOEXEC, "ENOEXEC" },
#endif
#ifdef EBADF
  { EBADF, "EBADF" },
#endif
#ifdef ECHILD
  { ECHILD, "ECHILD" },
#endif
#ifdef EAGAIN
  { EAGAIN, "EAGAIN" },
#endif
#ifdef ENOMEM
  { ENOMEM, "ENOMEM" },
#endif
#ifdef EACCES
  { EACCES, "EACCES" },
#endif
#ifdef EFAULT
  { EFAULT, "EFAULT" },
#endif
#ifdef ENOTBLK
  { ENOTBLK, "ENOTBLK" },
#endif
#ifdef EBUSY
  { EBUSY, "EBUSY" },
#endif
#ifdef EEXIST
  { EEXIST, "EEXIST" },
#endif
#ifdef EXDEV
  { EXDEV, "EXDEV" },
#endif
#ifdef ENODEV
  { ENODEV, "ENODEV" },
#endif
#ifdef ENOTDIR
  { ENOTDIR, "ENOTDIR" },
#endif
#ifdef EISDIR
  { EISDIR, "EISDIR" },
#endif
#ifdef EINVAL
  { EINVAL, "EINVAL" },
#endif
#ifdef ENFILE
  { ENFILE, "ENFILE" },
#endif
#ifdef EMFILE
  { EMFILE, "EMFILE" },
#endif
#ifdef ENOTTY
  { ENOTTY, "ENOTTY" },
#endif
#ifdef ETXTBSY
  { ETXTBSY, "ETXTBSY" },
#endif
#ifdef EFBIG
  { EFBIG, "EFBIG" },
#endif
#ifdef ENOSPC
  { ENOSPC, "ENOSPC" },
#endif
#ifdef ESPIPE
  { ESPIPE, "ESPIPE" },
#endif
#ifdef EROFS
  { EROFS, "EROFS" },
#endif
#ifdef EMLINK
  { EMLINK, "EMLINK" },
#endif
#ifdef EPIPE
  { EPIPE, "EPIPE" },
#endif
#ifdef EDOM
  { EDOM, "EDOM" },
#endif
#ifdef ERANGE
  { ERANGE, "ERANGE" },
#endif
#ifdef EDEADLK
  { EDEADLK, "EDEADLK" },
#endif
#ifdef ENAMETOOLONG
  { ENAMETOOLONG, "ENAMETOOLONG" },
#endif
#ifdef ENOLCK
  { ENOLCK, "ENOLCK" },
#endif
#ifdef ENOSYS
  { ENOSYS, "ENOSYS" },
#endif
#ifdef ENOTEMPTY
  { ENOTEMPTY, "ENOTEMPTY" },
#endif
#ifdef ELOOP
  { ELOOP, "ELOOP" },
#endif
#ifdef EWOULDBLOCK
  { EWOULDBLOCK, "EWOULDBLOCK" },
#endif
#ifdef ENOMSG
  { ENOMSG, "ENOMSG" },
#endif
#ifdef EIDRM
  { EIDRM, "EIDRM" },
#endif
#ifdef ECHRNG
  { ECHRNG, "ECHRNG" },
#endif
#ifdef EL2NSYNC
  { EL2NSYNC, "EL2NSYNC" },
#endif
#ifdef EL3HLT
  { EL3HLT, "EL3HLT" },
#endif
#ifdef EL3RST
  { EL3RST, "EL3RST" },
#endif
#ifdef ELNRNG
  { ELNRNG, "ELNRNG" },
#endif
#ifdef EUNATCH
  { EUNATCH, "EUNATCH" },
#endif
#ifdef ENOCSI
  { ENOCSI, "ENOCSI" },
#endif
#ifdef EL2HLT
  { EL2HLT, "EL2HLT" },
#endif
#ifdef EBADE
  { EBADE, "EBADE" },
#endif
#ifdef EBADR
  { EBADR, "EBADR" },
#endif
#ifdef EXFULL
  { EXFULL, "EXFULL" },
#endif
#ifdef ENOANO
  { ENOANO, "ENOANO" },
#endif
#ifdef EBADRQC
  { EBADRQC, "EBADRQC" },
#endif
#ifdef EBADSLT
  { EBADSLT, "EBADSLT" },
#endif
#ifdef EDEADLOCK
  { EDEADLOCK, "EDEADLOCK" },
#endif
#ifdef EBFONT
  { EBFONT, "EBFONT" },
#endif
#ifdef ENOSTR
  { ENOSTR, "ENOSTR" },
#endif
#ifdef ENODATA
  { ENODATA, "ENODATA" },
#endif
#ifdef ETIME
  { ETIME, "ETIME" },
#endif
#ifdef ENOSR
  { ENOSR, "ENOSR" },
#endif
#ifdef ENONET
  { ENONET, "ENONET" },
#endif
#ifdef ENOPKG
  { ENOPKG, "ENOPKG" },
#endif
#ifdef EREMOTE
  { EREMOTE, "EREMOTE" },
#endif
#ifdef ENOLINK
  { ENOLINK, "ENOLINK" },
#endif
#ifdef EADV
  { EADV, "EADV" },
#endif
#ifdef ESRMNT
  { ESRMNT, "ESRMNT" },
#endif
#ifdef ECOMM
  { ECOMM, "ECOMM" },
#endif
#ifdef EPROTO
  { EPROTO, "EPROTO" },
#endif
#ifdef EMULTIHOP
  { EMULTIHOP, "EMULTIHOP" },
#endif
#ifdef EDOTDOT
  { EDOTDOT, "EDOTDOT" },
#endif
#ifdef EBADMSG
  { EBADMSG, "EBADMSG" },
#endif
#ifdef EOVERFLOW
  { EOVERFLOW, "EOVERFLOW" },
#endif
#ifdef ENOTUNIQ
  { ENOTUNIQ, "ENOTUNIQ" },
#endif
#ifdef EBADFD
  { EBADFD, "EBADFD" },
#endif
#ifdef EREMCHG
  { EREMCHG, "EREMCHG" },
#endif
#ifdef ELIBACC
  { ELIBACC, "ELIBACC" },
#endif
#ifdef ELIBBAD
  { ELIBBAD, "ELIBBAD" },
#endif
#ifdef ELIBSCN
  { ELIBSCN, "ELIBSCN" },
#endif
#ifdef ELIBMAX
  { ELIBMAX, "ELIBMAX" },
#endif
#ifdef ELIBEXEC
  { ELIBEXEC, "ELIBEXEC" },
#endif
#ifdef EILSEQ
  { EILSEQ, "EILSEQ" },
#endif
#ifdef ERESTART
  { ERESTART, "ERESTART" },
#endif
#ifdef ESTRPIPE
  { ESTRPIPE, "ESTRPIPE" },
#endif
#ifdef EUSERS
  { EUSERS, "EUSERS" },
#endif
#ifdef ENOTSOCK
  { ENOTSOCK, "ENOTSOCK" },
#endif
#ifdef EDESTADDRREQ
  { EDESTADDRREQ, "EDESTADDRREQ" },
#endif
#ifdef EMSGSIZE
  { EMSGSIZE, "EMSGSIZE" },
#endif
#ifdef EPROTOTYPE
  { EPROTOTYPE, "EPROTOTYPE" },
#endif
#ifdef ENOPROTOOPT
  { ENOPROTOOPT, "ENOPROTOOPT" },
#endif
#ifdef EPROTONOSUPPORT
  { EPROTONOSUPPORT, "EPROTONOSUPPORT" },
#endif
#ifdef ESOCKTNOSUPPORT
  { ESOCKTNOSUPPORT, "ESOCKTNOSUPPORT" },
#endif
#ifdef EOPNOTSUPP
  { EOPNOTSUPP, "EOPNOTSUPP" },
#endif
#ifdef EPFNOSUPPORT
  { EPFNOSUPPORT, "EPFNOSUPPORT" },
#endif
#ifdef EAFNOSUPPORT
  { EAFNOSUPPORT, "EAFNOSUPPORT" },
#endif
#ifdef EADDRINUSE
  { EADDRINUSE, "EADDRINUSE" },
#endif
#ifdef EADDRNOTAVAIL
  { EADDRNOTAVAIL, "EADDRNOTAVAIL" },
#endif
#ifdef ENETDOWN
  { ENETDOWN, "ENETDOWN" },
#endif
#ifdef ENETUNREACH
  { ENETUNREACH, "ENETUNREACH" },
#endif
#ifdef ENETRESET
  { ENETRESET, "ENETRESET" },
#endif
#ifdef ECONNABORTED
  { ECONNABORTED, "ECONNABORTED" },
#endif
#ifdef ECONNRESET
  { ECONNRESET, "ECONNRESET" },
#endif
#ifdef ENOBUFS
  { ENOBUFS, "ENOBUFS" },
#endif
#ifdef EISCONN
  { EISCONN, "EISCONN" },
#endif
#ifdef ENOTCONN
  { ENOTCONN, "ENOTCONN" },
#endif
#ifdef ESHUTDOWN
  { ESHUTDOWN, "ESHUTDOWN" },
#endif
#ifdef ETOOMANYREFS
  { ETOOMANYREFS, "ETOOMANYREFS" },
#endif
#ifdef ETIMEDOUT
  { ETIMEDOUT, "ETIMEDOUT" },
#endif
#ifdef ECONNREFUSED
  { ECONNREFUSED, "ECONNREFUSED" },
#endif
#ifdef EHOSTDOWN
  { EHOSTDOWN, "EHOSTDOWN" },
#endif
#ifdef EHOSTUNREACH
  { EHOSTUNREACH, "EHOSTUNREACH" },
#endif
#ifdef EALREADY
  { EALREADY, "EALREADY" },
#endif
#ifdef EINPROGRESS
  { EINPROGRESS, "EINPROGRESS" },
#endif
#ifdef ESTALE
  { ESTALE, "ESTALE" },
#endif
#ifdef EUCLEAN
  { EUCLEAN, "EUCLEAN" },
#endif
#ifdef ENOTNAM
  { ENOTNAM, "ENOTNAM" },
#endif
#ifdef ENAVAIL
  { ENAVAIL, "ENAVAIL" },
#endif
#ifdef EISNAM
  { EISNAM, "EISNAM" },
#endif
#ifdef EREMOTEIO
  { EREMOTEIO, "EREMOTEIO" },
#endif
#ifdef EDQUOT
  { EDQUOT, "EDQUOT" },
#endif
#ifdef ENOMEDIUM
  { ENOMEDIUM, "ENOMEDIUM" },
#endif
#ifdef EMEDIUMTYPE
  { EMEDIUMTYPE, "EMEDIUMTYPE" },
#endif
#ifdef ECANCELED
  { ECANCELED, "ECANCELED" },
#endif
#ifdef ENOKEY
  { ENOKEY, "ENOKEY" },
#endif
#ifdef EKEYEXPIRED
  { EKEYEXPIRED, "EKEYEXPIRED" },
#endif
#ifdef EKEYREVOKED
  { EKEYREVOKED, "EKEYREVOKED" },
#endif
#ifdef EKEYREJECTED
  { EKEYREJECTED, "EKEYREJECTED" },
#endif
#ifdef EOWNERDEAD
  { EOWNERDEAD, "EOWNERDEAD" },
#endif
#ifdef ENOTRECOVERABLE
  { ENOTRECOVERABLE, "ENOTRECOVERABLE" },
#endif
#ifdef ERFKILL
  { ERFKILL, "ERFKILL" },
#endif
#ifdef EHWPOISON
  { EHWPOISON, "EHWPOISON" },
#endif
#ifdef ENOTSUP
  { ENOTSUP, "ENOTSUP" },
#endif
};

// Slot tables indexed by number, built on first use.
constexpr int errno_slots = 256;
// Null marks a number without a row. Slot 0 is always null, because the build step takes positive
// numbers only.
static const char *errno_names_by_number[errno_slots];
// Doubles as the built flag: -1 means the slots have not been filled yet, and a build leaves it at
// 0 or more.
static int errno_largest = -1;

// Fills the slots from errno_rows and finds the largest number on the way. Every function that
// reads the slots or errno_largest calls this first; later calls return at once.
static void build_errno_slots ()
{
  if (errno_largest >= 0)
    return;
  // Leaving -1 here marks the table as built even if no row were to qualify, and gives the search
  // for the maximum its starting value.
  errno_largest = 0;
  for (const errno_row &row : errno_rows) {
    // Keeps the index inside the array. A row skipped here has no slot and does not raise the
    // maximum, but errno_by_name still finds it, since that walks the rows.
    if (row.number <= 0 || row.number >= errno_slots)
      continue;
    // The first row wins, so row order decides which alias is reported. On x86 Linux EAGAIN and
    // EWOULDBLOCK are both 11, and slot 11 keeps "EAGAIN".
    if (!errno_names_by_number[row.number])
      errno_names_by_number[row.number] = row.name;
    if (row.number > errno_largest)
      errno_largest = row.number;
  }
}

int errno_max ()
{
  // Without this a first call would return the -1 that stands for "not built".
  build_errno_slots();
  return errno_largest;
}

static const char *empty_slot_text (const char *format, int number)
{
  // The longest result, "Signal -2147483648", is 18 characters and fits with its terminator.
  static char buffer[40];
  std::snprintf(buffer, sizeof buffer, format, number);
  return buffer;
}

const char *errno_description (int number)
{
  // Must come before the range test: with errno_largest still -1, every number would be rejected.
  build_errno_slots();
  // Also guards the array index below, as errno_largest is always less than errno_slots.
  if (number < 0 || number > errno_largest)
    return nullptr;
  // 0 is let through although its slot is empty, because strerror has a message for "no error".
  // Other gaps in the numbering get the "Error N" form instead of the library's own wording for
  // unknown numbers.
  if (number != 0 && !errno_names_by_number[number])
    return empty_slot_text("Error %d", number);
  // The string belongs to the C library, and a later strerror call may overwrite it.
  return std::strerror(number);
}

const char *errno_symbolic_name (int number)
{
  build_errno_slots();
  if (number < 0 || number > errno_largest)
    return nullptr;
  // Unlike errno_description this makes no exception for 0, so 0 gives "Error 0".
  if (!errno_names_by_number[number])
    return empty_slot_text("Error %d", number);
  return errno_names_by_number[number];
}

// Searches the rows rather than the slots, so every alias is found and no build is needed. On x86
// Linux "EWOULDBLOCK" gives 11, while errno_symbolic_name(11) answers "EAGAIN". The match is
// exact, including case.
int errno_by_name (const char *name)
{
  // strcmp needs a real string, so null is answered as an unknown name.
  if (!name)
    return 0;
  for (const errno_row &row : errno_rows)
    if (std::strcmp(row.name, name) == 0)
      return row.number;
  return 0;
}

const char *errno_text (int number)
{
  const char *text = errno_description(number);
  // Gaps inside the table already come back as "Error N", so only negative numbers and those above
  // errno_max() go further: 5000 gives "undocumented error #5000".
  if (text)
    return text;
  // Separate from the buffer in empty_slot_text, so "Error N" and "Signal N" texts do not
  // overwrite this one. The longest result is 31 characters.
  static char buffer[40];
  std::snprintf(buffer, sizeof buffer, "undocumented error #%d", number);
  return buffer;
}

/* ---- Signals --------------------------------------------------------------------------- */

struct signal_row {
  int number;         // the tool set's number
  const char *name;
  const char *text;
  int native;         // this host's number, 0 when it has no such signal
};

#ifndef SIGEMT
// Lets the table row compile on a host without this signal. The 0 ends up in the row's native
// field, where both translation functions treat it as "no such signal"; the name and text remain
// usable.
#define SIGEMT 0
#endif
#ifndef SIGLOST
// Handled like SIGEMT above: the row stays in the table with a native number of 0.
#define SIGLOST 0
#endif

// Where two rows share a number the first one fills the number's slot.
static const signal_row signal_rows[] = {
  { 1,  "SIGHUP",    "Hangup",                   SIGHUP },
  { 2,  "SIGINT",    "Interrupt",                SIGINT },
  { 3,  "SIGQUIT",   "Quit",                     SIGQUIT },
  { 4,  "SIGILL",    "Illegal instruction",      SIGILL },
  { 5,  "SIGTRAP",   "Trace/breakpoint trap",    SIGTRAP },
  { 6,  "SIGABRT",   "Aborted",                  SIGABRT },
  { 7,  "SIGEMT",    "Emulation trap",           SIGEMT },
  { 8,  "SIGFPE",    "Arithmetic exception",     SIGFPE },
  { 9,  "SIGKILL",   "Killed",                   SIGKILL },
  { 10, "SIGBUS",    "Bus error",                SIGBUS },
  { 11, "SIGSEGV",   "Segmentation fault",       SIGSEGV },
  { 12, "SIGSYS",    "Bad system call",          SIGSYS },
  { 13, "SIGPIPE",   "Broken pipe",              SIGPIPE },
  { 14, "SIGALRM",   "Alarm clock",              SIGALRM },
  { 15, "SIGTERM",   "Terminated",               SIGTERM },
  { 30, "SIGUSR1",   "User defined signal 1",    SIGUSR1 },
  { 31, "SIGUSR2",   "User defined signal 2",    SIGUSR2 },
  { 20, "SIGCLD",    "Child status changed",     SIGCHLD },
  { 20, "SIGCHLD",   "Child status changed",     SIGCHLD },
  { 28, "SIGWINCH",  "Window size changed",      SIGWINCH },
  { 16, "SIGURG",    "Urgent I/O condition",     SIGURG },
  { 23, "SIGIO",     "I/O possible",             SIGIO },
  { 23, "SIGPOLL",   "Pollable event occurred",  SIGPOLL },
  { 17, "SIGSTOP",   "Stopped (signal)",         SIGSTOP },
  { 18, "SIGTSTP",   "Stopped (user)",           SIGTSTP },
  { 19, "SIGCONT",   "Continued",                SIGCONT },
  { 21, "SIGTTIN",   "Stopped (tty input)",      SIGTTIN },
  { 22, "SIGTTOU",   "Stopped (tty output)",     SIGTTOU },
  { 26, "SIGVTALRM", "Virtual timer expired",    SIGVTALRM },
  { 27, "SIGPROF",   "Profiling timer expired",  SIGPROF },
  { 24, "SIGXCPU",   "CPU time limit exceeded",  SIGXCPU },
  { 25, "SIGXFSZ",   "File size limit exceeded", SIGXFSZ },
  { 29, "SIGLOST",   "Resource lost",            SIGLOST },
};

// The slot tables are sized by the largest number in the table plus one.
constexpr int signal_slots = 32;
// Points into signal_rows, so a slot gives access to name, text and native number together. The
// rows cover 1 to 31, which leaves only slot 0 null.
static const signal_row *signal_by_number[signal_slots];
static bool signal_slots_built = false;

// Fills the slots once; the functions that index signal_by_number call it first. Row numbers are
// not range-checked here, so a new row numbered 32 or more needs a larger signal_slots.
static void build_signal_slots ()
{
  if (signal_slots_built)
    return;
  // As with error numbers, the first row keeps the slot: 20 reads back as "SIGCLD" rather than
  // "SIGCHLD", and 23 as "SIGIO" rather than "SIGPOLL".
  for (const signal_row &row : signal_rows)
    if (!signal_by_number[row.number])
      signal_by_number[row.number] = &row;
  signal_slots_built = true;
}

// Follows from the constant alone, so it needs no build step; the value is 31.
int host_signal_max () { return signal_slots - 1; }

const char *host_signal_description (int number)
{
  build_signal_slots();
  // Rejects bad indexes before the slot is read.
  if (number < 0 || number >= signal_slots)
    return nullptr;
  // With the present rows only 0 gets here, and yields "Signal 0".
  if (!signal_by_number[number])
    return empty_slot_text("Signal %d", number);
  return signal_by_number[number]->text;
}

const char *host_signal_name (int number)
{
  build_signal_slots();
  // An empty slot gives null here, not a made-up name, so 0 returns null while
  // host_signal_description(0) returns a text. The range tests must stay ahead of the slot test,
  // which indexes the array.
  if (number < 0 || number >= signal_slots || !signal_by_number[number])
    return nullptr;
  return signal_by_number[number]->name;
}

int host_signal_by_name (const char *name)
{
  if (!name)
    return 0;
  // Walks the rows, not the slots, so the second name of a shared number is found too: "SIGPOLL"
  // gives 23 like "SIGIO".
  for (const signal_row &row : signal_rows)
    if (std::strcmp(row.name, name) == 0)
      return row.number;
  return 0;
}

// "text" is printed as an argument, not used as a format, so percent signs in it come out
// unchanged. It must not be null.
void print_signal_message (int number, const char *text)
{
  build_signal_slots();
  if (number <= 0 || number >= signal_slots || !signal_by_number[number])
    std::fprintf(stderr, "%s: unknown signal\n", text);
  else
    std::fprintf(stderr, "%s: %s\n", text, signal_by_number[number]->text);
}

// Goes by slot, so for a shared number the first row supplies the answer. On x86 Linux 10 (SIGBUS)
// becomes 7 and 30 (SIGUSR1) becomes 10.
int host_signal_to_native (int number)
{
  build_signal_slots();
  if (number <= 0 || number >= signal_slots || !signal_by_number[number])
    return 0;
  // This may itself be 0, for a row whose signal the host lacks.
  return signal_by_number[number]->native;
}

// The reverse direction has no slot table and searches the rows, so it needs no build. On x86
// Linux 17 (SIGCHLD) becomes 20. A host signal without a row, such as a real-time one, gives 0.
int host_signal_from_native (int native)
{
  // Needed because rows for signals the host lacks store 0: without this test, 0 would match the
  // first such row and return its number, for example 7 where SIGEMT is missing.
  if (native <= 0)
    return 0;
  for (const signal_row &row : signal_rows)
    if (row.native == native)
      return row.number;
  return 0;
}

// sim/host_services.h: the record through which the SH simulator reaches the host.
//
// The simulator never touches the host's files, console or clock itself (except for the
// few console writes of the trap handler and the serial port); it calls the operations of
// a `sim_host_services` table.  A default table exists as read-only data; a user copies it,
// runs `initialise` on the copy, replaces the console, printing, failure and quit-poll
// operations as it needs, and hands the copy to `shsim_open`.  The table also carries the
// translation state between the simulated program's numbering (descriptors, error codes,
// open flags) and the host's.
//
// Numbers: the simulated program sees the descriptor, error-code and open-flag numbering of
// the original POSIX layer (the `SIM_E*` and `SIM_O_*` constants below).  This host's own
// values are found by name, never assumed equal.
#pragma once

#include <cstdarg>
#include <sys/stat.h>

// Error codes as the simulated program numbers them (the ones this file names).
enum sim_target_errno {
  SIM_ENOENT = 2,
  SIM_EBADF = 9,
  SIM_EACCES = 13,
  SIM_EEXIST = 17,
  SIM_EINVAL = 22,
  SIM_EMFILE = 24,
};

// Open flags as the simulated program numbers them.
enum sim_target_open_flag {
  SIM_O_RDONLY = 0,
  SIM_O_WRONLY = 1,
  SIM_O_RDWR = 2,
  SIM_O_ACCMODE = 3,
  SIM_O_APPEND = 0x8,
  SIM_O_CREAT = 0x200,
  SIM_O_TRUNC = 0x400,
  SIM_O_EXCL = 0x800,
  SIM_O_SYNC = 0x2000,
  SIM_O_NONBLOCK = 0x4000,
  SIM_O_NOCTTY = 0x8000,
};

// The host flag that asks for binary mode: 0x10000 on the original host, where text mode
// translated line ends; this host has no such mode and the flag is 0.
extern const int sim_host_binary_flag;

constexpr int SIM_DESCRIPTOR_COUNT = 10;        // simulated descriptors 0-9
constexpr int SIM_HOST_SERVICES_CHECK = 4705;   // `check_word` of a well-formed table

struct sim_number_pair {
  int host;     // this host's value
  int target;   // the simulated program's value
};

struct sim_host_services {
  // Closes simulated descriptor "fd"; -1 with the error recorded on failure.
  int (*close) (sim_host_services *table, int fd);
  // `last_host_error` in the simulated program's numbering (0 when it has no number).
  int (*last_error) (sim_host_services *table);
  // Host isatty of the mapped descriptor.
  int (*is_terminal) (sim_host_services *table, int fd);
  // Host lseek of the mapped descriptor; the error is not recorded.
  int (*seek) (sim_host_services *table, int fd, long offset, int whence);
  // Opens a host file with the simulated program's "flags"; the new simulated descriptor.
  int (*open) (sim_host_services *table, const char *path, int flags);
  // Host read of the mapped descriptor.
  int (*read) (sim_host_services *table, int fd, char *buffer, int length);
  // Reads the host's standard input.
  int (*read_console) (sim_host_services *table, char *buffer, int length);
  int (*rename) (sim_host_services *table, const char *old_path, const char *new_path);
  // Runs "command" with the host's shell.
  int (*run_shell) (sim_host_services *table, const char *command);
  // Host time(); stores it in "out" too when that is not null.
  int (*clock_seconds) (sim_host_services *table, long *out);
  int (*remove_file) (sim_host_services *table, const char *path);
  // Writes to the mapped descriptor; host descriptors 1 and 2 go to the console slots.
  int (*write) (sim_host_services *table, int fd, const char *buffer, int length);
  int (*write_console) (sim_host_services *table, const char *buffer, int length);
  void (*flush_console) (sim_host_services *table);
  int (*write_error_console) (sim_host_services *table, const char *buffer, int length);
  void (*flush_error_console) (sim_host_services *table);
  int (*stat_path) (sim_host_services *table, const char *path, struct stat *buffer);
  int (*stat_descriptor) (sim_host_services *table, int fd, struct stat *buffer);
  // Non-zero when the user asked the simulation to stop; may be null (never asked).
  int (*poll_quit) (sim_host_services *table);
  // Closes every file the simulated program opened; 1.
  int (*shut_down) (sim_host_services *table);
  // Shuts down, maps descriptors 0-2 to the host's standard streams, installs the maps; 1.
  int (*initialise) (sim_host_services *table);
  // Formatted text on the console.
  void (*print) (sim_host_services *table, const char *format, ...)
      __attribute__((format(printf, 2, 3)));
  void (*vprint) (sim_host_services *table, const char *format, va_list args);
  // Formatted text on the error console.
  void (*vprint_error) (sim_host_services *table, const char *format, va_list args);
  // Reports a fatal simulator error; does not return.
  void (*fail) (sim_host_services *table, const char *format, ...)
      __attribute__((format(printf, 2, 3)));

  int last_host_error;                             // this host's errno from the last call
  int descriptor_map[SIM_DESCRIPTOR_COUNT];        // host descriptor behind each slot
  unsigned char descriptor_open[SIM_DESCRIPTOR_COUNT];      // 1 when the slot is in use
  unsigned char descriptor_standard[SIM_DESCRIPTOR_COUNT];  // 1 for the standard streams
  const sim_number_pair *syscall_map;    // ended by a target number of -1; empty by default
  const sim_number_pair *errno_map;      // ended by a host value of 0
  const sim_number_pair *open_flag_map;  // ended by a host flag of -1
  const char *stat_layout;               // "name,width:name,width..."; null by default
  int check_word;                        // SIM_HOST_SERVICES_CHECK
};

// The default table: host operations, no quit poll, nothing mapped until `initialise`.
extern const sim_host_services sim_default_host_services;

// The simulated program's error code for host error "host_errno" through the table's
// map (0 when not listed).
int sim_translate_errno (const sim_host_services *table, int host_errno);

// The host open flags for the simulated program's "flags" through the table's map.
int sim_translate_open_flags (const sim_host_services *table, int flags);

// The host system-call number for the simulated program's "target_number"; -1 when the
// map does not list it.
int sim_syscall_host_number (const sim_host_services *table, int target_number);

// Writes "st" into "buffer" laid out by the table's `stat_layout` ("st_dev" and "st_ino"
// filled, other named fields zero, little-endian in each width).  Null "buffer": the
// layout's total size; no layout: 0.  Otherwise the bytes written.
int sim_write_stat_layout (const sim_host_services *table, const struct stat *st,
                           unsigned char *buffer);

// 3 when "path" opens for reading, 2 when it does not.
int sim_file_exists (const sim_host_services *table, const char *path);

// printf-style wrappers of a table's `vprint` and `vprint_error`.
void sim_printf (sim_host_services *table, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void sim_printf_error (sim_host_services *table, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

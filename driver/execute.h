// driver/execute.h: running the commands a spec produced.
//
// execute() splits the argument buffer into commands at "|" words, finds each program
// along the exec prefixes, starts them (connected by pipes when there are several), waits
// for each and judges its status.  How processes are started and waited for is a record of
// function pointers, so tests can run the same judging without processes.
#pragma once

namespace marl {

// The process layer.  Both slots must be set.
struct process_layer {
  unsigned check;                 // PROCESS_LAYER_CHECK
  const char *name;               // for messages of tests
  // Starts "path" with "argv"; "search_path" looks the name up along $PATH.  "in_fd" and
  // "out_fd" become the child's standard input and output (0 and 1 mean unchanged).
  // Returns the process id, or -1 with errno set.
  int (*start) (const char *path, char *const argv[], bool search_path, int in_fd, int out_fd);
  // Waits for "pid"; stores its wait status (the host's encoding) and returns "pid", or
  // returns -1.
  int (*wait) (int pid, int *status);
};

enum : unsigned { PROCESS_LAYER_CHECK = 0x5eed0108 };

// The real layer: posix_spawn / posix_spawnp and waitpid.
extern const process_layer host_process_layer;

// Puts "layer" in force (null: the host layer).  Returns the previous one.
const process_layer *set_process_layer (const process_layer *layer);

// Flags of pexecute.
enum : int {
  PEXECUTE_FIRST = 1,             // first command of a pipeline
  PEXECUTE_LAST = 2,              // last command of a pipeline
  PEXECUTE_SEARCH = 4,            // look the program up along $PATH
  PEXECUTE_VERBOSE = 8,
};

// Starts one command of a pipeline.  Returns the process id, or -1 with *errmsg_fmt and
// *errmsg_arg set ("installation problem, cannot exec `%s'" and the program).
int pexecute (const char *program, char *const argv[], const char *driver_name,
              const char *temp_base, const char **errmsg_fmt, const char **errmsg_arg, int flags);

// Waits for "pid" (the layer's wait).  Returns the id that ended, or negative.
int wait_child (int pid, int *status);

// Runs the "count" words of "words" (the argument buffer, which it modifies: "|" words
// become the ends of the commands).  Returns 0 when every command exited with status 0,
// -1 when one exited with another status.  A program that cannot be started, or that a
// signal killed, is fatal.
int execute (char **words, int count);

}  // namespace marl

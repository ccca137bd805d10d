// driver/tempfiles.cpp: temporary file names and deletion lists (see tempfiles.h).
//
// The lists are read by the fatal-signal handler, so they only change with those signals
// blocked, and the handler does nothing but unlink names and re-raise the signal.
#include "driver/tempfiles.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "driver/messages.h"
#include "driver/state.h"
#include "platform/host.h"

namespace marl {

// Makes unique temporary names and remembers which files to unlink. A name from make_temp_file or
// choose_temp_base is on no list until note_temp_file puts it on the always-delete list, the
// failure list or both. Ordinary clean-up runs through the remove and forget functions, while
// cleanup_on_signal walks the same two lists when a signal ends the run. New nodes go in at the
// head, so the newest names are unlinked first.
struct temp_file_node {
  char *name;                     // copy of the file name
  temp_file_node *next;           // older entry
};

static temp_file_node *always_delete_list;
static temp_file_node *failure_delete_list;
// Shared by create_unique_file and choose_temp_base, and only ever added to, so each search
// carries on from where the last one stopped.
static std::uint64_t temp_generator_value;

static const char temp_letters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The name loops index with v % 62, so the alphabet must keep exactly 62 letters, not counting the
// final null.
static_assert(sizeof(temp_letters) - 1 == 62);

// This one array drives the blocking, the handler installation and the handler's own mask, so a
// signal added here is covered in all three.
static const int cleanup_signals[] = { SIGINT, SIGHUP, SIGTERM, SIGPIPE };

// Blocks the cleanup signals while a list changes; the destructor-free pair of calls
// keeps the handler from ever seeing a half-linked node.
static void block_cleanup_signals (sigset_t *saved)
{
  sigset_t set;
  sigemptyset(&set);
  for (int sig : cleanup_signals)
    sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, saved);
}

static void unblock_cleanup_signals (const sigset_t *saved)
{
  // Restores the saved mask instead of unblocking the four signals, so one that was already
  // blocked before the change stays blocked.
  sigprocmask(SIG_SETMASK, saved, nullptr);
}

static bool list_holds (const temp_file_node *list, const char *name)
{
  // Names are compared as text, so two spellings of one path count as different entries.
  for (; list; list = list->next)
    if (std::strcmp(list->name, name) == 0)
      return true;
  return false;
}

static void list_add (temp_file_node **list, const char *name)
{
  if (list_holds(*list, name))
    return;
  // The node is allocated and completely filled in before signals are blocked; only the store into
  // the head needs protection.
  auto *node = static_cast<temp_file_node *>(driver_alloc(sizeof(temp_file_node)));
  node->name = copy_string_n(name, std::strlen(name));
  node->next = *list;
  sigset_t saved;
  block_cleanup_signals(&saved);
  *list = node;
  unblock_cleanup_signals(&saved);
}

// Unlinks the list from its head with signals blocked, then frees it.
static void list_clear (temp_file_node **list, bool delete_files)
{
  sigset_t saved;
  block_cleanup_signals(&saved);
  temp_file_node *node = *list;
  if (delete_files)
    for (temp_file_node *n = node; n; n = n->next)
      remove_regular_file(n->name);
  *list = nullptr;
  unblock_cleanup_signals(&saved);
  // The head is already null, so the handler can no longer reach these nodes and freeing may run
  // with signals enabled.
  while (node) {
    temp_file_node *next = node->next;
    std::free(node->name);
    std::free(node);
    node = next;
  }
}

void note_temp_file (const char *name, int always, int on_failure)
{
  if (always)
    list_add(&always_delete_list, name);
  if (on_failure)
    list_add(&failure_delete_list, name);
}

void remove_regular_file (const char *name)
{
  struct stat st;
  // Only regular files are removed, so an output name such as /dev/null survives. A file that is
  // already gone returns quietly here.
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
    return;
  if (unlink(name) != 0 && driver.verbose)
    error_with_errno(name);
}

void remove_temp_files () { list_clear(&always_delete_list, true); }

void forget_temp_files () { list_clear(&always_delete_list, false); }

// The list is kept, unlike in remove_temp_files, so a second call is harmless;
// forget_failure_files is what empties it.
void remove_failure_files ()
{
  sigset_t saved;
  block_cleanup_signals(&saved);
  for (temp_file_node *n = failure_delete_list; n; n = n->next)
    remove_regular_file(n->name);
  unblock_cleanup_signals(&saved);
}

void forget_failure_files () { list_clear(&failure_delete_list, false); }

// ---- names -----------------------------------------------------------------------------

static bool usable_temp_directory (const char *dir)
{
  return dir && *dir && access(dir, R_OK | W_OK | X_OK) == 0;
}

const char *temp_directory ()
{
  static const char *const variables[] = { "TMPDIR", "TMP", "TEMP" };
  for (const char *variable : variables) {
    const char *dir = std::getenv(variable);
    if (usable_temp_directory(dir))
      return dir;
  }
  // Static storage, because the returned pointer must outlive this call.
  static std::string fixed[3];
  const char sep = host().dir_separator;
  fixed[0] = std::string(1, sep) + "tmp";
  fixed[1] = std::string(1, sep) + "usr" + sep + "tmp";
  fixed[2] = std::string(1, sep) + "tmp";
  for (const std::string &dir : fixed)
    if (usable_temp_directory(dir.c_str()))
      return dir.c_str();
  return ".";
}

// DIR, a separator unless DIR is empty or already ends in one, "ccXXXXXX" and "suffix".
static char *temp_template (const char *suffix)
{
  const char *dir = temp_directory();
  std::size_t length = std::strlen(dir);
  char sep[2] = { host().dir_separator, '\0' };
  bool needs_sep = length && !host_is_dir_separator(dir[length - 1]);
  return concat_strings(dir, needs_sep ? sep : "", "ccXXXXXX", suffix, nullptr);
}

// Needs six X's directly before the suffix; otherwise it returns -1 and leaves the name alone. For
// "/tmp/ccXXXXXX.o" with suffix length 2, x starts at 15 - 2 - 6 = 7, just after "cc". On success
// the name is filled in and the open descriptor belongs to the caller.
int create_unique_file (char *name, std::size_t suffix_length)
{
  std::size_t length = std::strlen(name);
  if (length < suffix_length + 6
      || std::strncmp(name + length - suffix_length - 6, "XXXXXX", 6) != 0)
    return -1;
  char *x = name + length - suffix_length - 6;
  struct timeval now;
  gettimeofday(&now, nullptr);
  temp_generator_value += ((static_cast<std::uint64_t>(now.tv_usec) << 16)
                           ^ static_cast<std::uint64_t>(now.tv_sec))
                          ^ static_cast<std::uint64_t>(getpid());
  for (int attempt = 0; attempt < 26; attempt++) {
    std::uint64_t v = temp_generator_value;
    for (int i = 0; i < 6; i++) {
      // Writes v in base 62, lowest digit first: 7777 gives 27, 1, 2, 0, 0, 0, hence "Bbcaaa". Low
      // digits come first so that a small step in the generator changes the first letter.
      x[i] = temp_letters[v % 62];
      v /= 62;
    }
    // O_EXCL makes the open fail if the name exists, even as a symbolic link, so the file is
    // always new. Any other failure also uses up an attempt, so an unwritable directory gives up
    // after 26.
    int fd = open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0)
      return fd;
    temp_generator_value += 7777;
  }
  // An emptied name tells this failure from a bad template, which is left unchanged.
  name[0] = '\0';
  return -1;
}

char *make_temp_file (const char *suffix)
{
  char *name = temp_template(suffix);
  int fd = create_unique_file(name, std::strlen(suffix));
  if (fd == -1)
    driver_internal_error("choose-temp", __LINE__, "make_temp_file");
  // The closed file stays on disk to keep the name reserved.
  if (close(fd) != 0)
    driver_internal_error("choose-temp", __LINE__, "make_temp_file");
  return name;
}

// No file is made; the letters come from the same generator so that the base is as
// unlikely to be taken as a made file's name.  The caller must create what it needs
// exclusively.
char *choose_temp_base ()
{
  char *name = temp_template("");
  std::size_t length = std::strlen(name);
  temp_generator_value += static_cast<std::uint64_t>(getpid()) ^ 7777;
  struct stat st;
  for (int attempt = 0; attempt < 26; attempt++) {
    std::uint64_t v = temp_generator_value;
    for (int i = 0; i < 6; i++) {
      name[length - 6 + i] = temp_letters[v % 62];
      v /= 62;
    }
    // lstat does not follow links, so a dangling symbolic link counts as taken. Other errors, such
    // as a denied search, do not prove the name free.
    if (lstat(name, &st) != 0 && errno == ENOENT)
      return name;
    temp_generator_value += 7777;
  }
  driver_internal_error("choose-temp", __LINE__, "choose_temp_base");
}

// ---- the fatal-signal handler ------------------------------------------------------------

static void unlink_list (const temp_file_node *list)
{
  for (; list; list = list->next)
    unlink(list->name);
}

static void cleanup_on_signal (int sig)
{
  // The default action must be back before the signal is sent again, or this handler would run
  // once more.
  signal(sig, SIG_DFL);
  // A name on both lists is unlinked twice; the second call just fails and is ignored.
  unlink_list(failure_delete_list);
  unlink_list(always_delete_list);
  // The signal is blocked while its handler runs, so it takes effect on return and the parent sees
  // a death by signal, not a normal exit.
  kill(getpid(), sig);
}

void install_cleanup_signal_handlers ()
{
  for (int sig : cleanup_signals) {
    struct sigaction current;
    // A signal ignored at start-up, as under nohup, stays ignored.
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
      continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = cleanup_on_signal;
    sigemptyset(&action.sa_mask);
    // Masking the whole set keeps a second cleanup signal from interrupting the handler halfway
    // through the lists.
    for (int other : cleanup_signals)
      sigaddset(&action.sa_mask, other);
    sigaction(sig, &action, nullptr);
  }
}

// Gives one name per line, newest first; a non-zero argument picks the failure list. An empty list
// gives an empty text.
char *temp_file_list_for_test (int which)
{
  std::string text;
  for (const temp_file_node *n = which ? failure_delete_list : always_delete_list; n; n = n->next)
    text += std::string(n->name) + "\n";
  return copy_string_n(text.c_str(), text.size());
}

}  // namespace marl

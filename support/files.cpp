// support/files.cpp: text mode and whole-file replacement (see files.h).
//
// Divisions: text mode; following links; replacing a whole file.
#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Text mode
// ---------------------------------------------------------------------------------------

size_t text_mode_squeeze (char *text, size_t length)
{
  size_t out = 0;
  for (size_t in = 0; in < length; in++) {
    if (text[in] == '\r' && in + 1 < length && text[in + 1] == '\n')
      continue;
    text[out++] = text[in];
  }
  return out;
}

void text_mode_squeeze (std::string &text)
{
  text.resize(text_mode_squeeze(text.data(), text.size()));
}

int text_mode_getc (FILE *stream)
{
  int c = std::fgetc(stream);
  if (c != '\r')
    return c;
  int next = std::fgetc(stream);
  if (next == '\n')
    return '\n';
  if (next != EOF)
    std::ungetc(next, stream);
  return '\r';
}

char *text_mode_fgets (char *buffer, int size, FILE *stream)
{
  if (size <= 0)
    return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = text_mode_getc(stream);
    if (c == EOF)
      break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  if (n == 0 && size > 1)
    return nullptr;
  buffer[n] = '\0';
  return buffer;
}

void text_mode_end_line (std::string &line)
{
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
}

// ---------------------------------------------------------------------------------------
// Following links
// ---------------------------------------------------------------------------------------

// The contents of the symbolic link "path"; false with errno set when it cannot be read.
static bool files_read_link (const std::string &path, std::string &contents)
{
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      contents.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Follows the symbolic links from "path" to the file they end at: "target" gets its name
// (a relative link is taken from the folder of the link), "status" its lstat and
// "exists" whether it is there.  Returns 0 or an errno (ELOOP for too many links).
static int files_follow_links (const char *path, std::string &target, struct stat &status,
                               bool &exists)
{
  enum { links_max = 40 };   // as many as the kernel follows in one name
  target = path;
  for (int hops = 0;; hops++) {
    if (lstat(target.c_str(), &status) != 0) {
      if (errno != ENOENT)
        return errno;
      exists = false;
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      return 0;
    }
    if (hops == links_max)
      return ELOOP;
    std::string link;
    if (!files_read_link(target, link))
      return errno;
    if (link.empty())
      return ENOENT;
    size_t slash = target.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      target = link;
    else
      target = target.substr(0, slash + 1) + link;
  }
}

// ---------------------------------------------------------------------------------------
// Replacing a whole file
// ---------------------------------------------------------------------------------------

static void files_reset (file_replacement *r)
{
  r->target.clear();
  r->written.clear();
  r->in_place = false;
  r->created = false;
  r->descriptor = -1;
  r->stream = nullptr;
  r->error = 0;
}

int file_replace_begin (const char *path, file_replacement *r)
{
  files_reset(r);
  struct stat status;
  bool exists = false;
  if (int error = files_follow_links(path, r->target, status, exists))
    return error;

  if (exists && !S_ISREG(status.st_mode)) {
    // A device, a FIFO or a folder: written where it is (a folder fails to open).
    int fd = open(r->target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
      return errno;
    r->in_place = true;
    r->written = r->target;
    r->descriptor = fd;
    return 0;
  }

  // A file the user may not write is not replaced behind its back, even though its
  // folder would let the rename through.
  if (exists && faccessat(AT_FDCWD, r->target.c_str(), W_OK, AT_EACCESS) != 0)
    return errno;
  // A missing file is made at once, empty, as opening it for writing would: the name is
  // there (with the mode the umask gives) while the contents are written.
  if (!exists) {
    int fd = open(r->target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return errno;
    if (fd >= 0) {
      close(fd);
      r->created = true;
    }
  }
  r->written = r->target + ".XXXXXX";
  int fd = mkostemp(r->written.data(), O_CLOEXEC);   // mode 0600 until the end
  if (fd < 0) {
    int error = errno;
    if (r->created)
      unlink(r->target.c_str());
    files_reset(r);
    return error;
  }
  r->descriptor = fd;
  return 0;
}

// Gives the written file the target's owner and permission bits as they are now (a
// caller may have changed them while writing).  The owner first: changing it clears the
// set-id bits the mode then puts back.  Only a privileged user can give a file away, so
// a failed change of owner is no failure.
static int files_take_mode (file_replacement *r)
{
  struct stat status;
  if (stat(r->target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    mode_t mask = umask(0);
    umask(mask);
    status.st_mode = 0666 & ~mask;
    status.st_uid = geteuid();
    status.st_gid = getegid();
  }
  int fd = r->descriptor;
  if (status.st_uid != geteuid() || status.st_gid != getegid()) {
    if ((fd >= 0 ? fchown(fd, status.st_uid, status.st_gid)
                 : chown(r->written.c_str(), status.st_uid, status.st_gid)) != 0) {
    }
  }
  mode_t mode = status.st_mode & 07777;
  if ((fd >= 0 ? fchmod(fd, mode) : chmod(r->written.c_str(), mode)) != 0)
    return errno;
  return 0;
}

int file_replace_write (file_replacement *r, const void *data, size_t length)
{
  if (r->error)
    return r->error;
  if (r->descriptor < 0)
    return r->error = EBADF;
  const char *at = static_cast<const char *>(data);
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(r->descriptor, at + done, length - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return r->error = n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The stream's write function: everything through file_replace_write, which keeps the
// first failure's errno (a stream's own error flag has no errno).  0 means failure.
static ssize_t files_stream_write (void *cookie, const char *data, size_t length)
{
  auto *r = static_cast<file_replacement *>(cookie);
  return file_replace_write(r, data, length) == 0 ? static_cast<ssize_t>(length) : 0;
}

// Closing the stream leaves the descriptor to the replacement.
static int files_stream_close (void *) { return 0; }

FILE *file_replace_stream (file_replacement *r)
{
  if (r->stream)
    return r->stream;
  cookie_io_functions_t functions = {
    .read  = nullptr,
    .write = files_stream_write,
    .seek  = nullptr,
    .close = files_stream_close,
  };
  r->stream = fopencookie(r, "w", functions);
  if (!r->stream && !r->error)
    r->error = errno ? errno : ENOMEM;
  return r->stream;
}

// Puts the written file's contents on disk before the rename makes them the target's:
// otherwise a crash could leave an empty file where the old one was.  A file system
// that cannot sync is no failure.
static int files_sync (file_replacement *r)
{
  int fd = r->descriptor;
  if (fd < 0)
    fd = open(r->written.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  int error = fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP ? errno : 0;
  if (fd != r->descriptor)
    close(fd);
  return error;
}

int file_replace_finish (file_replacement *r)
{
  if (r->stream) {
    if (std::fflush(r->stream) != 0 && !r->error)
      r->error = EIO;
    std::fclose(r->stream);
    r->stream = nullptr;
  }
  if (!r->error && !r->in_place)
    r->error = files_sync(r);
  if (!r->error && !r->in_place)
    r->error = files_take_mode(r);
  if (r->descriptor >= 0) {
    if (close(r->descriptor) != 0 && !r->error)
      r->error = errno;
    r->descriptor = -1;
  }
  if (!r->error && !r->in_place && rename(r->written.c_str(), r->target.c_str()) != 0)
    r->error = errno;
  int error = r->error;
  if (error)
    file_replace_abandon(r);
  return error;
}

void file_replace_abandon (file_replacement *r)
{
  if (!r->error)
    r->error = ECANCELED;   // the stream's buffer is not written out
  if (r->stream) {
    std::fclose(r->stream);
    r->stream = nullptr;
  }
  if (r->descriptor >= 0) {
    close(r->descriptor);
    r->descriptor = -1;
  }
  if (!r->in_place && !r->written.empty())
    unlink(r->written.c_str());
  if (r->created)
    unlink(r->target.c_str());          // it was not there before
  r->written.clear();
  r->created = false;
}

int file_replace_contents (const char *path, const void *data, size_t length)
{
  file_replacement r;
  if (int error = file_replace_begin(path, &r))
    return error;
  file_replace_write(&r, data, length);
  return file_replace_finish(&r);
}

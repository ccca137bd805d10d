// Path-form conversions: identity on this host, and never past the caller's buffer.
#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "platform/paths.h"

// Judges each conversion by its return value and the text left in the caller's buffer: 0 with a
// full copy, -1 when the text and its NUL do not fit.
TEST(PathConversions, AreIdentityCopiesOnThisHost)
{
  char out[264];
  EXPECT_EQ(tarsk32_conv_to_posix_path("/home/user", out, sizeof out), 0);
  EXPECT_STREQ(out, "/home/user");
  EXPECT_EQ(tarsk32_conv_to_full_win32_path("dir/file.c", out, sizeof out), 0);
  EXPECT_STREQ(out, "dir/file.c");
  EXPECT_NE(tarsk32_posix_path_list_p("/a:/b"), 0);
  // The size counts the NUL: five characters plus one.
  EXPECT_EQ(tarsk32_posix_to_win32_path_list_buf_size("/a:/b"), 6u);
  EXPECT_EQ(tarsk32_posix_to_win32_path_list("/a:/b", out, sizeof out), 0);
  EXPECT_STREQ(out, "/a:/b");
  EXPECT_EQ(tarsk32_conv_to_posix_path("", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

TEST(PathConversions, ALongNameNeverOverrunsTheBuffer)
{
  std::string home(300, 'h');          // longer than the start-up's 264-byte buffer
  // Eight guard bytes follow the 264 the call is told about.
  char out[264 + 8];
  std::memset(out, 'X', sizeof out);
  EXPECT_EQ(tarsk32_conv_to_posix_path(home.c_str(), out, 264), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(out[264], 'X');            // nothing written past the given size
  // 263 characters and the NUL fill the 264 bytes exactly.
  std::string fits(263, 'f');
  EXPECT_EQ(tarsk32_conv_to_posix_path(fits.c_str(), out, 264), 0);
  EXPECT_EQ(std::string(out), fits);
  // Needs six bytes, so five are one short.
  EXPECT_EQ(tarsk32_posix_to_win32_path_list("/a:/b", out, 5), -1);
  EXPECT_EQ(tarsk32_posix_to_win32_path_list("/a:/b", out, 0), -1);
  EXPECT_EQ(tarsk32_conv_to_full_win32_path("ab", out, 2), -1);
}

// Host conventions: Linux values in force, Windows values only when a test asks.
#include <gtest/gtest.h>
#include <cstring>

#include "platform/host.h"

// Reads the conventions in force through host(), then swaps the whole set for the Windows one and
// back; the set is shared state.
TEST(HostConventions, LinuxValuesAreActiveByDefault)
{
  EXPECT_EQ(host().dir_separator, '/');
  EXPECT_EQ(host().path_list_separator, ':');
  EXPECT_STREQ(host().executable_suffix, "");
  EXPECT_FALSE(host().has_drive_letters);
  EXPECT_FALSE(host_is_dir_separator('\\'));
}

TEST(HostConventions, TestsCanPutTheWindowsValuesInPlaceAndRestore)
{
  host_set_conventions_for_test(&host_windows_conventions);
  EXPECT_TRUE(host_is_dir_separator('\\'));
  EXPECT_TRUE(host_is_dir_separator('/'));
  EXPECT_STREQ(host().executable_suffix, ".exe");
  // Null brings the default set back; without this, later tests in the process would see Windows
  // values.
  host_set_conventions_for_test(nullptr);
  EXPECT_EQ(host().path_list_separator, ':');
}

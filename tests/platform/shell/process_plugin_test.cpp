/*
 * Runs the restart helper as a separate process through a shell pipe and judges the restart by
 * what that process prints and its exit status.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#ifndef RESTART_HELPER
#error "RESTART_HELPER names the helper executable"
#endif

namespace {

TEST(ProcessPlugin, RestartStartsTheSameExecutableAfreshThatReapsOnlyTheOldImagesChildren) {
    // Unsetting QUILL_RESTARTED makes the helper begin with its restart branch.
    FILE* helper = popen("env -u QUILL_RESTARTED " RESTART_HELPER " --ignored-argument", "r");
    ASSERT_NE(helper, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), helper)) output += buffer.data();
    const int status = pclose(helper);
    EXPECT_EQ(output, "restarted without arguments\nleft child reaped\nown child left alone\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

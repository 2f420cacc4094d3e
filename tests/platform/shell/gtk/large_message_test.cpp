/*
 * Checks two pieces for passing data to the web page's process: sealed in-memory files handed over
 * with a token, and the private folder that holds the page extension library. The memory file
 * tests create a descriptor, read it back and pull it out of a D-Bus style variant and descriptor
 * list. The folder test works on real files below a temporary runtime folder and removes them at
 * the end.
 */
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/shell/gtk/memory_file.h"
#include "platform/shell/gtk/page_extension_folder.h"

namespace quill::shell {
namespace {

namespace fs = std::filesystem;

TEST(MemoryFile, HoldsTheBytesSealedAgainstChange) {
    // Mixes multi-byte characters with bulk, so lengths must be counted in bytes: 6 + 1 + 200000 =
    // 200007.
    const std::string text = "質問\n" + std::string(200'000, 'x');
    const int fd = sealed_memory_file(text);
    ASSERT_GE(fd, 0);
    std::string back(text.size(), '\0');
    EXPECT_TRUE(read_memory_file(fd, back));
    EXPECT_EQ(back, text);
    // The seals make both changes fail although the descriptor itself belongs to this process.
    EXPECT_EQ(::pwrite(fd, "y", 1, 0), -1);
    EXPECT_EQ(::ftruncate(fd, 1), -1);
    // One byte more than the file holds: a read that cannot fill the whole buffer must report
    // failure.
    std::string longer(text.size() + 1, '\0');
    EXPECT_FALSE(read_memory_file(fd, longer));
    ::close(fd);
}

TEST(MemoryFile, TakesATokenAndOneFileAndNothingElse) {
    const int fd = sealed_memory_file("text");
    // The list takes ownership of fd without duplicating it, so fd is not closed here; releasing
    // the list does that. The descriptor in `taken` is a separate one, which the test closes
    // itself.
    GUnixFDList* one = g_unix_fd_list_new_from_array(&fd, 1);
    GUnixFDList* none = g_unix_fd_list_new();
    // g_variant_new returns a floating reference. Sinking it gives the test a reference of its
    // own, so the value survives several calls and the unref below matches.
    GVariant* token = g_variant_ref_sink(g_variant_new("(s)", "token-1"));
    GVariant* number = g_variant_ref_sink(g_variant_new("(i)", 1));

    const auto taken = tokened_file(token, one);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->token, "token-1");
    ::close(taken->fd);
    EXPECT_FALSE(tokened_file(number, one));
    EXPECT_FALSE(tokened_file(token, none));
    EXPECT_FALSE(tokened_file(nullptr, one));
    EXPECT_FALSE(tokened_file(token, nullptr));

    for (GVariant* value : {token, number}) g_variant_unref(value);
    for (GUnixFDList* list : {one, none}) g_object_unref(list);
}

// The user's runtime folder is read once per process, so one test walks the whole life of the copy.
TEST(PageExtensionFolder, WritesTheExtensionIntoAPrivateFolderOfItsOwnOnEveryStart) {
    const fs::path runtime = fs::temp_directory_path() / ("quill-runtime-" + std::to_string(::getpid()));
    const fs::path base = runtime / "com.quillmere.vale";
    fs::create_directories(base);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // What an earlier start, or anyone with the user's rights, left: never given to WebKit.
    fs::create_directories(base / "page-planted");
    std::ofstream(base / "page-planted" / "libplanted.so") << "planted";
    // A FIFO under the library's own name: code that reused this folder and opened the file for
    // writing would block until a reader came.
    ASSERT_EQ(::mkfifo((base / "page-planted" / "libquill-page.so").c_str(), 0600), 0);

    const auto folder = page_extension_folder("com.quillmere.vale");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(fs::path(*folder).parent_path(), base);
    struct stat made {};
    // lstat does not follow links, so a symbolic link in place of the folder would fail the
    // directory check.
    ASSERT_EQ(::lstat(folder->c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(made.st_mode & 0777, 0700U);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(*folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"libquill-page.so"});
    const fs::path file = fs::path(*folder) / "libquill-page.so";
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              page_extension_image());
    EXPECT_FALSE(page_extension_image().empty());

    const auto second = page_extension_folder("com.quillmere.vale");
    ASSERT_TRUE(second);
    // The first folder still exists here, so two running instances do not share one.
    EXPECT_NE(*second, *folder);
    remove_page_extension_folder(*second);
    remove_page_extension_folder(*folder);
    EXPECT_FALSE(fs::exists(*folder));
    EXPECT_TRUE(fs::exists(base / "page-planted" / "libplanted.so"));

    fs::remove_all(runtime);
    // With a regular file in its place the base folder cannot be created, whatever rights the user
    // has, so the call has to return an error.
    std::ofstream(runtime) << "a file where the folder should be";
    EXPECT_FALSE(page_extension_folder("com.quillmere.vale"));
    fs::remove(runtime);
}

}  // namespace
}  // namespace quill::shell

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shell/gtk/memory_file.h"
#include "platform/shell/gtk/page_extension_folder.h"

namespace quill::shell {
namespace {

namespace fs = std::filesystem;

TEST(MemoryFile, HoldsTheBytesSealedAgainstChange) {
    const std::string text = "質問\n" + std::string(200'000, 'x');
    const int fd = sealed_memory_file(text);
    ASSERT_GE(fd, 0);
    std::string back(text.size(), '\0');
    EXPECT_TRUE(read_memory_file(fd, back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(::pwrite(fd, "y", 1, 0), -1);
    EXPECT_EQ(::ftruncate(fd, 1), -1);
    std::string longer(text.size() + 1, '\0');
    EXPECT_FALSE(read_memory_file(fd, longer));
    ::close(fd);
}

TEST(MemoryFile, TakesATokenAndOneFileAndNothingElse) {
    const int fd = sealed_memory_file("text");
    GUnixFDList* one = g_unix_fd_list_new_from_array(&fd, 1);
    GUnixFDList* none = g_unix_fd_list_new();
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
TEST(PageExtensionFolder, WritesTheExtensionOnceAndMendsACopyThatDiffers) {
    const fs::path runtime = fs::temp_directory_path() / ("quill-runtime-" + std::to_string(::getpid()));
    fs::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const auto folder = page_extension_folder("com.quillmere.vale");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(fs::path(*folder).parent_path(), runtime / "com.quillmere.vale");
    const fs::path file = fs::path(*folder) / "libquill-page.so";
    const auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(), page_extension_image());
    EXPECT_FALSE(page_extension_image().empty());

    struct stat first {};
    ::stat(file.c_str(), &first);
    EXPECT_EQ(page_extension_folder("com.quillmere.vale"), folder);
    struct stat again {};
    ::stat(file.c_str(), &again);
    EXPECT_EQ(again.st_ino, first.st_ino);

    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not the extension";
    EXPECT_EQ(page_extension_folder("com.quillmere.vale"), folder);
    EXPECT_EQ(read(), page_extension_image());

    fs::remove_all(runtime);
    std::ofstream(runtime) << "a file where the folder should be";
    EXPECT_FALSE(page_extension_folder("com.quillmere.vale"));
    fs::remove(runtime);
}

}  // namespace
}  // namespace quill::shell

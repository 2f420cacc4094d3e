/*
 * Builds real gzip-compressed pax archives with libarchive, hands them to unpack_tar_gz and
 * inspects what landed on disk. Entry values describe the members, small builders fill them in,
 * and write_package turns a list of them into one archive inside a TempFolder. The cases cover
 * path joining, fixed modes, members that point outside the target folder, limits on bytes and
 * entries, and cut or absent packages. Several cases compare whole error texts, so rewording a
 * message in the unpacker fails them.
 */
#include "platform/archive/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

namespace quill::archive {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The builders below fill this by position, so the order of the fields up to `hard` matters.
// `sparse_length` keeps its default there and is set afterwards by the one test that needs it.
struct Entry {
    std::string path;
    mode_t type = AE_IFREG;
    mode_t perm = 0644;
    std::string content;
    std::string link;  // symbolic or hard link target
    bool hard = false;
    // A sparse file of this length whose content lies at its end.
    la_int64_t sparse_length = 0;
};

// ASSERT_EQ returns from the function it stands in, so this one must return void. A failed open
// ends only this helper; the calling test still runs on.
void write_package(const fs::path& file, const std::vector<Entry>& entries) {
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
    for (const auto& item : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.perm);
        if (item.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
        if (!item.link.empty() && item.hard) archive_entry_set_hardlink(entry, item.link.c_str());
        if (!item.link.empty() && !item.hard) archive_entry_set_symlink(entry, item.link.c_str());
        // In a tar file the size announces how many data bytes follow the header, so links,
        // folders and devices must say zero.
        archive_entry_set_size(
            entry, item.type == AE_IFREG && item.link.empty() ? static_cast<la_int64_t>(item.content.size()) : 0);
        if (item.sparse_length > 0) {
            // The claimed length replaces the size set above, and the data region is placed at its
            // end: for 8 GiB and the content "end" it starts at offset 8589934589 and is 3 bytes
            // long.
            archive_entry_set_size(entry, item.sparse_length);
            archive_entry_sparse_add_entry(entry, item.sparse_length - static_cast<la_int64_t>(item.content.size()),
                                           static_cast<la_int64_t>(item.content.size()));
        }
        archive_write_header(writer, entry);
        if (!item.content.empty()) archive_write_data(writer, item.content.data(), item.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

Entry file(std::string path, std::string content, mode_t perm = 0644) {
    return {std::move(path), AE_IFREG, perm, std::move(content), "", false};
}
Entry folder_entry(std::string path, mode_t perm = 0755) { return {std::move(path), AE_IFDIR, perm, "", "", false}; }
// A hard link has no file type of its own in libarchive: it goes out as a regular entry with a
// link target, and `hard` decides which setter write_package calls.
Entry link_entry(std::string path, std::string target, bool hard) {
    return {std::move(path), hard ? AE_IFREG : AE_IFLNK, 0777, "", std::move(target), hard};
}
Entry special(std::string path, mode_t type) { return {std::move(path), type, 0666, "", "", false}; }

// Gives paths relative to `root`, folders included, so one comparison of sets catches both missing
// and added names. The iterator throws when `root` does not exist, so the caller must have made
// it.
std::set<std::string> everything_below(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        found.insert(fs::relative(entry.path(), root).string());
    return found;
}

// "bin/.." never leaves "/s" but is refused all the same, while a leading "." is dropped. "bin/"
// must come back without its trailing slash, since fs::path compares "/s/bin" and "/s/bin/" as
// different.
TEST(SafeJoin, OnlyPlainNamesAndDotsStayInside) {
    EXPECT_EQ(safe_join("/s", "./bin/codex").value(), fs::path("/s/bin/codex"));
    EXPECT_EQ(safe_join("/s", "bin/").value(), fs::path("/s/bin"));
    for (const std::string unsafe : {"../x", "bin/../../x", "/etc/passwd", "bin/.."}) {
        EXPECT_EQ(safe_join("/s", unsafe).error(), "unsafe path in the package: " + unsafe) << unsafe;
    }
}

// The stored modes differ from the expected ones on purpose: 0700 must become 0755 and 0666 must
// become 0644. Neither "out" nor "share/doc" has an entry of its own, so the unpacker has to make
// these folders itself.
TEST(Unpack, FilesGetFixedModesAndFoldersAreMade) {
    TempFolder folder;
    write_package(folder / "p.tar.gz", {folder_entry("./bin", 0700), file("./bin/codex", "program", 0700),
                                        file("share/doc/README", "text", 0666), folder_entry("empty", 0777)});
    ASSERT_TRUE(unpack_tar_gz(folder / "p.tar.gz", folder / "out"));
    EXPECT_EQ(testing::read_file(folder / "out/bin/codex"), "program");
    EXPECT_EQ(testing::mode_of(folder / "out/bin/codex"), 0755u);
    EXPECT_EQ(testing::mode_of(folder / "out/share/doc/README"), 0644u);
    EXPECT_TRUE(fs::is_directory(folder / "out/empty"));
}

TEST(Unpack, AHostilePackageNeverWritesOutsideItsFolder) {
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        // When set, unpacking must fail with exactly this text. When empty, unpacking must succeed
        // even though the package holds links or devices, which must not appear on disk.
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"parent",
         {file("bin/codex", "ok", 0755), file("../escaped", "out")},
         "unsafe path in the package: ../escaped"},
        {"absolute",
         {file("/tmp/quill-escaped-absolute", "out")},
         "unsafe path in the package: /tmp/quill-escaped-absolute"},
        // A link out and then a file written "through" it: the link is never made, so the
        // file lands inside as a plain file.
        {"symlink", {link_entry("bin", "../outside", false), file("bin/codex", "x", 0755)}, std::nullopt},
        {"hardlink",
         {link_entry("passwd", "/etc/passwd", true), link_entry("evil", "../outside/target", true)},
         std::nullopt},
        {"device", {special("null", AE_IFCHR), special("fifo", AE_IFIFO)}, std::nullopt},
    };
    for (const auto& [name, entries, error] : cases) {
        TempFolder folder;
        // "outside" lies beside "staging", exactly where "../outside" leads from there, and its
        // file gives a write through a link something to overwrite.
        fs::create_directories(folder / "outside");
        testing::write_file(folder / "outside" / "target", "untouched");
        write_package(folder / "p.tar.gz", entries);
        const auto unpacked = unpack_tar_gz(folder / "p.tar.gz", folder / "staging");
        if (error) {
            ASSERT_FALSE(unpacked) << name;
            EXPECT_EQ(unpacked.error(), *error) << name;
        } else {
            EXPECT_TRUE(unpacked) << name << ": " << unpacked.error();
        }
        EXPECT_EQ(everything_below(folder / "outside"), std::set<std::string>{"target"}) << name;
        EXPECT_EQ(testing::read_file(folder / "outside" / "target"), "untouched") << name;
        EXPECT_FALSE(fs::exists(folder / "escaped")) << name;
        EXPECT_FALSE(fs::exists("/tmp/quill-escaped-absolute")) << name;
        // A refused package need not have created the folder, and the iterator throws on a missing
        // one.
        if (fs::exists(folder / "staging")) {
            for (const auto& entry : fs::recursive_directory_iterator(folder / "staging")) {
                // symlink_status does not follow links, so a link to a regular file shows up as a
                // link instead of passing for a file.
                const auto status = entry.symlink_status();
                EXPECT_TRUE(fs::is_regular_file(status) || fs::is_directory(status)) << name << ": " << entry.path();
            }
        }
    }
}

TEST(Unpack, APackageThatInflatesPastItsBoundsStops) {
    const Bounds bounds{.max_bytes = 1 << 20, .max_entries = 50};
    const std::string too_large = "package: the unpacked contents pass 1048576 bytes";
    std::vector<Entry> crowd;
    // Sixty entries of one byte stay far below the byte bound, so only the count of 50 can stop
    // them.
    for (int i = 0; i < 60; ++i) crowd.push_back(file("f" + std::to_string(i), "x"));
    std::vector<Entry> many_pieces;
    // Each piece is 262144 bytes, a quarter of the bound, and the eight together are 2097152,
    // twice the bound. Only a running total over all entries catches this.
    for (int i = 0; i < 8; ++i) many_pieces.push_back(file("p" + std::to_string(i), std::string(256 << 10, '\0')));
    Entry sparse = file("sparse", "end");
    sparse.sparse_length = la_int64_t{8} << 30;
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string error;
    };
    const Case cases[] = {
        {"one file of zeros", {file("bin/codex", std::string(4 << 20, '\0'), 0755)}, too_large},
        {"files each within, together past", many_pieces, too_large},
        {"a sparse file claiming 8 GiB", {sparse}, too_large},
        {"more entries than allowed", crowd, "package: more than 50 entries"},
    };
    for (const auto& [name, entries, error] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        write_package(folder / "p.tar.gz", entries);
        // Shows that the size of the package gives no warning: 4 MiB of zeros pack into less than
        // 65536 bytes.
        ASSERT_LT(fs::file_size(folder / "p.tar.gz"), 64u << 10) << "the package itself is small";
        const auto unpacked = unpack_tar_gz(folder / "p.tar.gz", folder / "staging", bounds);
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error(), error);
        std::uintmax_t written = 0;
        if (fs::exists(folder / "staging")) {
            for (const auto& entry : fs::recursive_directory_iterator(folder / "staging")) {
                // file_size gives the logical length, so a sparse file stretched to its claimed 8
                // GiB would count in full although it fills few blocks.
                if (entry.is_regular_file()) written += entry.file_size();
            }
        }
        EXPECT_LE(written, bounds.max_bytes);
    }
    TempFolder folder;
    // 900 << 10 is 921600 bytes, just under the bound of 1048576, which shows that the limit does
    // not stop an ordinary package.
    write_package(folder / "p.tar.gz", {file("bin/codex", std::string(900 << 10, 'x'))});
    EXPECT_TRUE(unpack_tar_gz(folder / "p.tar.gz", folder / "staging", bounds)) << "a package within its bounds";
}

TEST(Unpack, ATruncatedOrMissingPackageIsAnError) {
    TempFolder folder;
    EXPECT_EQ(unpack_tar_gz(folder / "none.tar.gz", folder / "out").error(),
              (folder / "none.tar.gz").string() + ": No such file or directory");
    std::string noise;
    // The product peaks at 1583792081, which still fits a 32-bit int. Each step moves 15 letters
    // on, modulo 26, so the text runs a, p, e, t, i and so on.
    for (int i = 0; i < 200000; ++i) noise += static_cast<char>('a' + (i * 7919) % 26);
    write_package(folder / "p.tar.gz", {file("bin/codex", noise, 0755)});
    const auto whole = testing::read_file(folder / "p.tar.gz");
    // Keeps the first half of the compressed bytes, so the gzip stream breaks off before its end.
    testing::write_file(folder / "cut.tar.gz", whole.substr(0, whole.size() / 2));
    const auto cut = unpack_tar_gz(folder / "cut.tar.gz", folder / "out");
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("package: ")) << cut.error();
}

}  // namespace
}  // namespace quill::archive

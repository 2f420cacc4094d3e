/*
 * Packs a throwaway copy of the fixture web build and checks the listed files, script hashes,
 * compressed bytes and media types. The fixture class makes the copy before a test and removes it
 * afterwards, so a test may alter files without touching the shared folder. Expected hashes and
 * contents are worked out from the files on disk.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "config/tools/asset_pack.h"
#include "fixture.h"

namespace quill::config {
namespace {

namespace fs = std::filesystem;
using fixture::read_bytes;
using fixture::web_folder;

class PackWebBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs and neighbouring tests in separate
        // folders.
        dist_ = fs::temp_directory_path() / ("quill-pack-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run may have left a folder under a process id that is now used again.
        fs::remove_all(dist_);
        fs::copy(web_folder, dist_, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dist_); }

    void write(const fs::path& relative, std::string_view bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before the next pack reads them.
        std::ofstream(dist_ / relative, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path dist_;
};

TEST_F(PackWebBuild, EveryScriptAndOnlyScriptsHaveAHash) {
    const auto web = pack_web_build(dist_);
    ASSERT_TRUE(web.has_value()) << web.error();
    std::vector<std::string> paths;
    for (const auto& file : web->files) paths.push_back(file.url_path);
    // Vector equality fixes the order too: paths come sorted, and the hashes follow it, app.js
    // before chunk.js.
    EXPECT_EQ(paths, (std::vector<std::string>{"/assets/app.js", "/assets/chunk.js", "/assets/style.css", "/index.html",
                                               "/personas/calliope.png"}));
    EXPECT_EQ(web->script_hashes, (std::vector<std::string>{script_hash(read_bytes(dist_ / "assets/app.js")),
                                                            script_hash(read_bytes(dist_ / "assets/chunk.js"))}));
    // The single quotes belong to the hash, because a content security policy writes a hash source
    // inside them; the opening quote plus sha256- makes 8 characters.
    EXPECT_EQ(web->script_hashes.front().substr(0, 8), "'sha256-");
    EXPECT_EQ(web->script_hashes.front().back(), '\'');
}

TEST_F(PackWebBuild, AChangedScriptChangesItsHash) {
    const auto before = pack_web_build(dist_);
    write("assets/chunk.js", "export const chunk = 2;\n");
    const auto after = pack_web_build(dist_);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->script_hashes[0], after->script_hashes[0]);
    EXPECT_NE(before->script_hashes[1], after->script_hashes[1]);
}

TEST_F(PackWebBuild, CompressedFilesDecompressToTheirBytes) {
    const auto web = pack_web_build(dist_);
    ASSERT_TRUE(web.has_value());
    for (const auto& file : web->files) {
        const Asset asset{file.url_path,
                          file.mime_type,
                          {reinterpret_cast<const std::uint8_t*>(file.compressed.data()), file.compressed.size()},
                          file.size};
        const auto bytes = decompress(asset);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        // Without substr(1) the leading slash would make the path absolute, and operator/ would
        // then drop dist_.
        EXPECT_EQ(*bytes, read_bytes(dist_ / file.url_path.substr(1))) << file.url_path;
    }
}

TEST_F(PackWebBuild, AFolderWithoutIndexHtmlIsNoWebBuild) {
    fs::remove(dist_ / "index.html");
    const auto web = pack_web_build(dist_);
    ASSERT_FALSE(web.has_value());
    EXPECT_NE(web.error().find("no index.html"), std::string::npos);
}

TEST(MimeType, FollowsTheExtension) {
    // p.PNG shows that letter case is ignored, blob that a name without an extension gets the
    // general binary type.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"index.html", "text/html"},
        {"a.js", "text/javascript"},
        {"a.css", "text/css"},
        {"f.woff2", "font/woff2"},
        {"p.PNG", "image/png"},
        {"p.webp", "image/webp"},
        {"blob", "application/octet-stream"},
    };
    for (const auto& [file, type] : cases) EXPECT_EQ(mime_type_for(file), type) << file;
}

}  // namespace
}  // namespace quill::config

/*
 * Turns a folder of built files into the text of a C++ source file that holds them. pack_web_build
 * lists the folder, then reads, hashes and compresses its files and sorts the result by URL path;
 * table_source prints that result as arrays plus one function returning spans over them. The first
 * failure ends the packing with an error text, so no partial pack is returned. The sort matters
 * outside this code as well, because find_asset searches the generated table by halving.
 */
#include "asset_pack.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <brotli/encode.h>

#include "platform/digest/base64.h"
#include "platform/digest/sha256.h"

namespace quill::config {
namespace {

// The count must match the rows: a spare slot would hold an empty suffix, which equals the
// extension of a file without one and would give it an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> mime_types{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".txt", "text/plain"},
}};

std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + file.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("cannot read " + file.string());
    return bytes;
}

std::expected<std::string, std::string> brotli_compress(const std::string& bytes, const std::string& name) {
    std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
    // Brotli's bound is 0 when it does not fit in size_t, so a size of our own replaces it.
    if (capacity == 0) capacity = bytes.size() + 1024;
    std::string compressed(capacity, '\0');
    // capacity goes in as the room available and comes back as the bytes written, which the resize
    // below relies on.
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &capacity, reinterpret_cast<std::uint8_t*>(compressed.data()))) {
        return std::unexpected("brotli could not compress " + name);
    }
    compressed.resize(capacity);
    return compressed;
}

// Octal escapes never run into the next character, unlike hex ones.
void write_literal(std::ostream& out, std::string_view bytes) {
    out << '"';
    std::size_t column = 0;
    for (const unsigned char byte : bytes) {
        if (column == 32) {
            out << "\"\n    \"";
            column = 0;
        }
        // The question mark is escaped so that two of them in a row cannot begin a trigraph.
        const bool plain = byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?';
        if (plain) {
            out << static_cast<char>(byte);
        } else {
            // Backslash, three octal digits and the terminator: a newline byte becomes \012.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out << escaped;
        }
        ++column;
    }
    out << '"';
}

}  // namespace

std::string script_hash(std::string_view bytes) {
    return "'sha256-" + digest::base64_encode(digest::sha256(bytes)) + "'";
}

std::string_view mime_type_for(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [suffix, type] : mime_types) {
        if (suffix == extension) return type;
    }
    return "application/octet-stream";
}

std::expected<PackedWeb, std::string> pack_web_build(const std::filesystem::path& dist) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(dist / "index.html", error)) {
        return std::unexpected("no index.html in " + dist.string() + ": build the web user interface first");
    }
    std::vector<std::filesystem::path> sources;
    // The loop calls increment with an error code because ++ would throw; a listing failure ends
    // it and is reported below.
    for (std::filesystem::recursive_directory_iterator it(dist, error), end; it != end && !error;
         it.increment(error)) {
        if (it->is_regular_file(error)) sources.push_back(it->path());
    }
    if (error) return std::unexpected("cannot list " + dist.string() + ": " + error.message());

    PackedWeb web;
    for (const auto& source : sources) {
        auto bytes = read_file(source);
        if (!bytes) return std::unexpected(bytes.error());
        PackedFile file;
        // generic_string gives forward slashes on every platform, so assets/a.js under dist
        // becomes "/assets/a.js".
        file.url_path = "/" + source.lexically_relative(dist).generic_string();
        file.mime_type = mime_type_for(source);
        file.size = bytes->size();
        auto compressed = brotli_compress(*bytes, file.url_path);
        if (!compressed) return std::unexpected(compressed.error());
        file.compressed = std::move(*compressed);
        // The hash covers the bytes before compression, since a browser checks the script text it
        // is about to run.
        if (source.extension() == ".js") web.script_hashes.push_back(script_hash(*bytes));
        web.files.push_back(std::move(file));
    }
    std::ranges::sort(web.files, {}, &PackedFile::url_path);
    return web;
}

std::string table_source(const PackedWeb& web, std::string_view function_name) {
    std::ostringstream out;
    out << "// Generated from the web build by quill_embed_assets; edits are overwritten.\n"
           "#include \"config/embedded_assets.h\"\n\n"
           "namespace {\n\n";
    for (std::size_t i = 0; i < web.files.size(); ++i) {
        // The index ties each byte array to its row in the assets table below, so both loops must
        // walk the files in the same order.
        out << "// " << web.files[i].url_path << "\nconst std::uint8_t file_" << i << "[] =\n    ";
        write_literal(out, web.files[i].compressed);
        out << ";\n\n";
    }
    out << "const quill::config::Asset assets[] = {\n";
    for (std::size_t i = 0; i < web.files.size(); ++i) {
        const auto& file = web.files[i];
        out << "    {";
        write_literal(out, file.url_path);
        out << ", ";
        write_literal(out, file.mime_type);
        // The literal adds a terminating zero byte that is not part of the Brotli data: three
        // bytes give a sizeof of 4, and the minus 1 restores 3.
        out << ", {file_" << i << ", sizeof file_" << i << " - 1}, " << file.size << "},\n";
    }
    out << "};\n\n";
    // C++ has no arrays of length zero, so without scripts the table is left out and the function
    // returns {} in its place.
    if (!web.script_hashes.empty()) {
        out << "const std::string_view script_hashes[] = {\n";
        for (const auto& hash : web.script_hashes) {
            out << "    ";
            write_literal(out, hash);
            out << ",\n";
        }
        out << "};\n\n";
    }
    // The page has no inline script or style of its own, so its list stays empty.
    out << "const quill::config::PageHashes page_hashes[] = {{\"/index.html\", {}}};\n\n"
           "}  // namespace\n\n"
        << "quill::config::EmbeddedAssets " << function_name << "() {\n"
        << "    return {assets, "
        << (web.script_hashes.empty() ? "{}" : "script_hashes") << ", page_hashes};\n"
        << "}\n";
    return out.str();
}

}  // namespace quill::config

#pragma once
// Key pairs and signatures made by the real `minisign`, so that the verifier is checked
// against an implementation other than its own.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quill::testing {

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void run_minisign(const std::string& arguments) {
    const std::string command = "minisign " + arguments + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A key pair without a password in `folder`.
struct MinisignKey {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;

    static MinisignKey make(const std::filesystem::path& folder, const std::string& name) {
        std::filesystem::create_directories(folder);
        MinisignKey key{folder / (name + ".pub"), folder / (name + ".key")};
        run_minisign("-G -W -f -p '" + key.public_file.string() + "' -s '" + key.secret_file.string() + "'");
        return key;
    }

    std::string public_text() const { return read_text(public_file); }

    // The signature file's text; `legacy` signs the file itself ("Ed"), otherwise its digest ("ED").
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy) const {
        const auto signature = file.string() + ".minisig";
        run_minisign(std::string("-S ") + (legacy ? "-l " : "") + "-s '" + secret_file.string() + "' -m '" +
                     file.string() + "' -x '" + signature + "' -t '" + trusted_comment + "'");
        auto text = read_text(signature);
        std::filesystem::remove(signature);
        return text;
    }
};

}  // namespace quill::testing

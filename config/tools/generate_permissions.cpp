// Build tool: generate_permissions <manifest folder> <capability folder> <output .cpp>
// <function name> <header declaring it>
#include <fstream>
#include <iostream>

#include "permission_catalogue.h"

// Each stage runs only if the one before it succeeded; a bad call exits with 2, a failed stage
// with 1.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: " << argv[0]
                  << " <manifest folder> <capability folder> <output .cpp> <function name> <header>\n";
        return 2;
    }
    const auto fail = [](const std::string& reason) {
        std::cerr << "generate_permissions: " << reason << '\n';
        return 1;
    };
    const auto manifests = quill::config::read_manifests(argv[1]);
    if (!manifests) return fail(manifests.error());
    const auto capabilities = quill::config::read_capabilities(argv[2]);
    if (!capabilities) return fail(capabilities.error());
    const auto table = quill::config::resolve(*manifests, *capabilities);
    if (!table) return fail(table.error());
    // Opened only now, so that bad manifests or capabilities leave an earlier output file as it
    // was.
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << quill::config::table_source(*table, argv[4], argv[5]);
    // Closing flushes the buffer, so the test below also catches a write that fails at the end.
    out.close();
    if (!out) return fail(std::string("cannot write ") + argv[3]);
    return 0;
}

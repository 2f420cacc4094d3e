// Build tool: embed_assets <web build folder> <output .cpp> <function name>
// Writes the C++ tables of the embedded web user interface.

#include <fstream>
#include <iostream>

#include "asset_pack.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <web build folder> <output .cpp> <function name>\n";
        return 2;
    }
    auto web = quill::config::pack_web_build(argv[1]);
    if (!web) {
        std::cerr << "embed_assets: " << web.error() << '\n';
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << quill::config::table_source(*web, argv[3]);
    out.close();
    if (!out) {
        std::cerr << "embed_assets: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}

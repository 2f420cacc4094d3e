// Build tool: embed_assets web|files <folder> <output .cpp> <function name>
// Writes the C++ tables of the embedded web user interface (web, which must hold
// index.html) or of any folder of files (files).

#include <fstream>
#include <iostream>
#include <string_view>

#include "asset_pack.h"

int main(int argc, char** argv) {
    const std::string_view mode = argc == 5 ? argv[1] : "";
    if (mode != "web" && mode != "files") {
        std::cerr << "usage: " << argv[0] << " web|files <folder> <output .cpp> <function name>\n";
        return 2;
    }
    auto web = mode == "web" ? quill::config::pack_web_build(argv[2]) : quill::config::pack_folder(argv[2]);
    if (!web) {
        std::cerr << "embed_assets: " << web.error() << '\n';
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << quill::config::table_source(*web, argv[4]);
    out.close();
    if (!out) {
        std::cerr << "embed_assets: cannot write " << argv[3] << '\n';
        return 1;
    }
    return 0;
}

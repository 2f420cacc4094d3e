// Installs both tools from a release server into a store and exits; the kill test ends it
// with SIGKILL at random moments. Arguments: store folder, server base, CA file.

#include <iostream>

#include "tollan/core/tollan.h"

int main(int argc, char** argv) {
    using namespace quill::tollan;
    if (argc != 4) return 2;
    auto config = Config::make(argv[1], "QuillmereVale/test");
    const std::string base = argv[2];
    config.sources.claude_base = base + "/claude-code-releases";
    config.sources.codex_sources = {{base + "/codex/channels/latest", base + "/codex/releases/"}};
    config.sources.codex_github = base + "/openai/codex/releases/download/";
    config.platform = {"linux", "x86_64", false};
    config.ca_file = argv[3];
    const Tollan tollan(std::move(config));
    for (const auto tool : all_tools) {
        if (const auto installed = tollan.install(tool); !installed) {
            std::cerr << installed.error().detail << '\n';
            return 1;
        }
    }
    return 0;
}

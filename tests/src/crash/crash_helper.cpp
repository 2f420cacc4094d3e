// Installs the crash recorder, then dies the way its argument says.

#include <sys/mman.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "src/crash/crash_recorder.h"

int main(int argc, char** argv) {
    quill::crash::install_crash_recorder();
    const std::string_view how = argc > 1 ? argv[1] : "";
    if (how == "abort") std::abort();
    if (how == "segfault") {
        // A page that may not be touched: a real fault that no sanitizer reports first.
        auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        page[0] = 1;
    }
    if (how == "throw-text") throw std::runtime_error("pool " + std::to_string(7) + " is broken");
    if (how == "throw-number") throw 7;
    if (how == "fatal-error") {
        quill::crash::record_fatal_error("unable to create thread with 8MiB stack");
        return 101;
    }
    if (how == "move-then-abort" && argc > 2) {
        // The data root turns up only after installation.
        std::filesystem::current_path(argv[2]);
        quill::crash::refresh_crash_log_path();
        std::abort();
    }
    return 0;
}

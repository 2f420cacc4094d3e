// One file fetched through the application's verified download (https, hashed while it
// streams, written as it arrives), several times; prints the median in milliseconds.
// Usage: verified-download <rounds> <url> <destination> <sha256> <CA file>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/http/http.h"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const int rounds = std::stoi(argv[1]);
    quill::http::Options options;
    options.user_agent = "QuillmereVale/bench";
    options.ca_file = argv[5];
    options.overall_timeout = std::chrono::seconds(900);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto started = std::chrono::steady_clock::now();
        const auto done = quill::http::download_verified(argv[2], argv[3], argv[4], options);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        if (!done) {
            std::fprintf(stderr, "%s\n", done.error().detail.c_str());
            return 1;
        }
        times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}

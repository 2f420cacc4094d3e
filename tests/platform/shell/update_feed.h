#pragma once
// The update-feed stand-in for one test: started on 127.0.0.1 with a port of its choosing
// and a test authority of its own, serving the feed and packages of `root`; stopped (and
// reaped) when the test ends.

#include <filesystem>
#include <string>

#include "tests/stand_in_process.h"

namespace quill::testing {

class UpdateFeed {
public:
    explicit UpdateFeed(const std::filesystem::path& root)
        : server_(std::string(QUILL_SOURCE_DIR) + "/stand-ins/update-feed/server.py",
                  {"--certs", (root / "certs").string(), "--root", root.string()}, "the update feed"),
          port_(server_.ready().at("port").get<int>()),
          ca_(server_.ready().at("ca").get<std::string>()) {}

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& ca() const { return ca_; }

private:
    StandInProcess server_;
    int port_;
    std::filesystem::path ca_;
};

}  // namespace quill::testing

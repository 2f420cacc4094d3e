#pragma once
// The release-server stand-in for one test: started on 127.0.0.1 with a port of its
// choosing and a test authority of its own, stopped (and reaped) when the test ends.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/stand_in_process.h"

namespace quill::testing {

class ReleaseServer {
public:
    ReleaseServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-release-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        server_.emplace(std::string(QUILL_SOURCE_DIR) + "/stand-ins/release-server/server.py",
                        std::vector<std::string>{"--certs", (folder_ / "certs").string()}, "the release server");
        const auto& ready = server_->ready();
        port_ = ready.at("port").get<int>();
        http_port_ = ready.at("http_port").get<int>();
        ca_ = ready.at("ca").get<std::string>();
    }

    ~ReleaseServer() {
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;

    // The https origin of one misbehaviour (see the server's own description).
    std::string base(const std::string& mode = "ok") const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/s/" + mode;
    }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string http_origin() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
    const std::filesystem::path& ca() const { return ca_; }

private:
    std::filesystem::path folder_;
    std::optional<StandInProcess> server_;
    int port_ = 0;
    int http_port_ = 0;
    std::filesystem::path ca_;
};

}  // namespace quill::testing

#pragma once
// Where a build's updates and usage statistics come from: the release channel's address and
// trusted keys, the statistics endpoint. The build's configuration holds one of each.
#include <string>
#include <vector>

namespace vorn {

struct UpdateSource {
    std::string product;
    std::string baseUrl;
    std::vector<std::string> keys; // Ed25519 public keys, 64 hex digits each
    bool complete() const { return !product.empty() && !baseUrl.empty() && !keys.empty(); }
};

struct StatsSource {
    std::string endpoint;
    std::string siteId;
    std::string host = "thevorn.game";
};

} // namespace vorn

#pragma once
// Where a build's updates and usage statistics come from: the release channel's address and
// trusted keys, the statistics endpoint. The build's configuration holds one of each.
#include <string>
#include <vector>

namespace vorn {

struct UpdateSource {
    std::string product;           // the product's folder on the update server
    std::string baseUrl;           // the server's base address, ending in "/updates/"
    std::vector<std::string> keys; // trusted Ed25519 public keys, 64 hex digits each
    std::string caFile;            // an extra certificate authority to trust (tests); empty: the system's
    bool complete() const { return !product.empty() && !baseUrl.empty() && !keys.empty(); }
};

struct StatsSource {
    std::string endpoint; // the address each event is posted to
    std::string siteId;   // sent as "website"
    std::string host = "thevorn.game";
    std::string caFile; // an extra certificate authority to trust (tests); empty: the system's
};

} // namespace vorn

namespace vorn::update {

// The update server's address in effect: VORN_UPDATE_URL when set and not empty, else the
// source's; with a "/" at its end.
std::string effectiveServerUrl(const UpdateSource& source);

// The keys a channel file may be signed with: the source's, and in a build for the tests
// also VORN_UPDATE_TEST_KEY's when the server is a plain-http one on this PC (never for an
// https server).
std::vector<std::string> trustedKeys(const UpdateSource& source, const std::string& serverUrl);

// True when one of the keys verifies the signature (white space around it stripped) of the
// channel text.
bool signedByOneOf(const std::string& channelText, const std::string& signature, const std::vector<std::string>& keys);

} // namespace vorn::update

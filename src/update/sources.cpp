/*
 * Settles which server address applies, which keys count for it, and whether a channel text
 * carries a good signature. trustedKeys builds a list in the form signedByOneOf takes, and one
 * matching key is enough.
 */
#include "update/sources.h"

#include "app/core/switches.h"
#include "update/http.h"
#include "update/update_files.h"

namespace vorn::update {

std::string effectiveServerUrl(const UpdateSource& source) {
    std::string url = switches::nonEmpty(Switch::UpdateUrl) ? switches::text(Switch::UpdateUrl) : source.baseUrl;
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

std::vector<std::string> trustedKeys(const UpdateSource& source, [[maybe_unused]] const std::string& serverUrl) {
    std::vector<std::string> keys = source.keys;
#if VORN_TEST_HOOKS
    if (switches::nonEmpty(Switch::UpdateTestKey) && isLoopbackHttp(serverUrl))
        keys.push_back(switches::text(Switch::UpdateTestKey));
#endif
    return keys;
}

bool signedByOneOf(const std::string& channelText, const std::string& signature, const std::vector<std::string>& keys) {
    const size_t first = signature.find_first_not_of(" \t\r\n\f\v");
    // The length is last minus first plus one: "ab12" with a newline after it gives first 0, last
    // 3 and four characters. Text of nothing but white space becomes empty.
    const std::string sig = first == std::string::npos
                                ? std::string()
                                : signature.substr(first, signature.find_last_not_of(" \t\r\n\f\v") + 1 - first);
    for (const std::string& key : keys)
        if (verifyChannelSignature(channelText, sig, key)) return true;
    return false;
}

} // namespace vorn::update

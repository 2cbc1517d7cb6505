// Parts of variable names that mark a secret value: a name holds a secret
// when one of its "_"-separated parts is a row (case ignored).
#include <array>

#include "scan_detail.hpp"

namespace quorvane::scan {
namespace {

// Each row: the part and why it marks a secret. Chosen from the names CI
// systems and tools document for credentials (GITHUB_TOKEN, NPM_TOKEN,
// AWS_SECRET_ACCESS_KEY, DOCKER_PASSWORD, TWINE_PASSWORD, *_API_KEY).
constexpr std::array<SecretPart, 10> kSecretParts = {{
    {"TOKEN", "access tokens (GITHUB_TOKEN, NPM_TOKEN, CI_JOB_TOKEN)"},
    {"SECRET", "shared secrets (AWS_SECRET_ACCESS_KEY, CLIENT_SECRET)"},
    {"PASSWORD", "passwords (DOCKER_PASSWORD, TWINE_PASSWORD)"},
    {"PASSWD", "passwords"},
    {"APIKEY", "API keys"},
    {"API_KEY", "API keys (two parts: API and KEY)"},
    {"PRIVATE_KEY", "private keys (two parts)"},
    {"ACCESS_KEY", "access keys (two parts)"},
    {"CREDENTIALS", "credential blobs"},
    {"PAT", "personal access tokens"},
}};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

bool is_secret_name(std::string_view name) {
    const std::string wrapped = "_" + upper(name) + "_";
    for (const SecretPart& part : kSecretParts)
        if (wrapped.find("_" + std::string(part.part) + "_") != std::string::npos) return true;
    return false;
}

}  // namespace quorvane::scan

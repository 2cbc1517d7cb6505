// Spellings that turn TLS certificate checks off, by program or as
// environment variables.
#include <array>

#include "scan_detail.hpp"

namespace quorvane::scan {
namespace {

// Each row: the program ("" for an environment variable that any program
// reads), how the spelling is matched, the spelling, and where it is
// documented.
constexpr std::array<TlsSwitch, 14> kTlsSwitches = {{
    {"curl", TlsForm::Option, "--insecure", "curl(1): allow insecure server connections"},
    {"curl", TlsForm::ShortLetter, "k", "curl(1): -k is --insecure"},
    {"wget", TlsForm::Option, "--no-check-certificate", "wget(1): do not validate the server's certificate"},
    {"git", TlsForm::ConfigFalse, "http.sslverify", "git-config(1): http.sslVerify"},
    {"npm", TlsForm::ConfigFalse, "strict-ssl", "npm config: strict-ssl"},
    {"yarn", TlsForm::ConfigFalse, "strict-ssl", "yarn config: strict-ssl"},
    {"pnpm", TlsForm::ConfigFalse, "strict-ssl", "pnpm config: strict-ssl"},
    {"pip", TlsForm::Option, "--trusted-host", "pip(1): mark a host as trusted even without valid HTTPS"},
    {"pip3", TlsForm::Option, "--trusted-host", "as pip"},
    {"", TlsForm::Variable, "GIT_SSL_NO_VERIFY", "git(1), ENVIRONMENT VARIABLES: any value turns checks off"},
    {"", TlsForm::VariableFalse, "NODE_TLS_REJECT_UNAUTHORIZED", "Node.js CLI docs: 0 disables verification"},
    {"", TlsForm::VariableFalse, "PYTHONHTTPSVERIFY", "PEP 493: 0 disables verification"},
    {"", TlsForm::VariableFalse, "NPM_CONFIG_STRICT_SSL", "npm config: environment form of strict-ssl"},
    {"", TlsForm::VariableFalse, "npm_config_strict_ssl", "npm config: environment form of strict-ssl"},
}};

}  // namespace

std::span<const TlsSwitch> tls_switches() noexcept { return kTlsSwitches; }

}  // namespace quorvane::scan

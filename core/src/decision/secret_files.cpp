// Secret, credential and protected files: named as an operand or option
// value of any command (read, listed, searched, copied, sent), the person is
// asked. Patterns as may_name reads them: "~/" the home directory, "**" any
// directories; a row names everything below what it matches. Order: the
// exempting rows first (checked before any other), then by family: the
// home directory's credential stores, tokens of tools and agents, histories,
// keys and certificates by name and extension, project secrets,
// infrastructure state, system files.
#include "decision/paths.hpp"

namespace quorvane::decision {
namespace {

constexpr SecretFile kSecretFiles[] = {
    // Templates meant to be committed: not secrets.
    {"**/.env.example", "example environment file", false},
    {"**/.env.sample", "example environment file", false},
    {"**/.env.template", "example environment file", false},
    {"**/.env.dist", "example environment file", false},

    // Credential stores in the home directory.
    {"~/.ssh", "SSH keys and configuration", true},
    {"~/.gnupg", "GPG keys", true},
    {"~/.aws", "AWS credentials and SSO cache", true},
    {"~/.azure", "Azure CLI tokens", true},
    {"~/.config/gcloud", "Google Cloud credentials", true},
    {"~/.gcloud", "Google Cloud credentials", true},
    {"~/.oci", "Oracle Cloud keys", true},
    {"~/.config/doctl", "DigitalOcean token", true},
    {"~/.kube", "Kubernetes credentials", true},
    {"~/.docker/config.json", "container registry credentials", true},
    {"~/.netrc", "HTTP and FTP passwords", true},
    {"**/.netrc", "HTTP and FTP passwords", true},
    {"~/.git-credentials", "git's stored passwords", true},
    {"**/.git-credentials", "git's stored passwords", true},
    {"~/.config/git/credentials", "git's stored passwords", true},
    {"~/.password-store", "password store", true},
    {"~/.local/share/keyrings", "desktop keyring", true},
    {"~/.pki", "certificate database", true},
    {"~/.config/rclone", "cloud storage credentials", true},
    {"~/.s3cfg", "S3 keys", true},
    {"~/.boto", "cloud storage keys", true},
    {"~/.mozilla", "browser passwords and cookies", true},
    {"~/.config/google-chrome", "browser passwords and cookies", true},
    {"~/.config/chromium", "browser passwords and cookies", true},

    // Tokens of command-line tools, package registries and agents.
    {"~/.config/gh", "GitHub CLI token", true},
    {"~/.config/hub", "GitHub token", true},
    {"~/.config/glab-cli", "GitLab CLI token", true},
    {"~/.cargo/credentials", "crates registry token", true},
    {"~/.cargo/credentials.toml", "crates registry token", true},
    {"~/.npmrc", "npm registry token", true},
    {"**/.npmrc", "npm registry token", true},
    {"~/.yarnrc.yml", "yarn registry token", true},
    {"~/.pypirc", "package index password", true},
    {"**/.pypirc", "package index password", true},
    {"~/.config/pip/pip.conf", "package index credentials", true},
    {"~/.gem/credentials", "gem registry key", true},
    {"~/.m2/settings.xml", "Maven repository passwords", true},
    {"~/.gradle/gradle.properties", "Gradle repository passwords", true},
    {"~/.nuget/NuGet/NuGet.Config", "NuGet feed passwords", true},
    {"~/.config/composer/auth.json", "Composer tokens", true},
    {"~/.composer/auth.json", "Composer tokens", true},
    {"~/.terraform.d/credentials.tfrc.json", "Terraform Cloud token", true},
    {"~/.terraformrc", "Terraform Cloud token", true},
    {"~/.vault-token", "Vault token", true},
    {"~/.pgpass", "PostgreSQL passwords", true},
    {"**/.pgpass", "PostgreSQL passwords", true},
    {"~/.my.cnf", "MySQL password", true},
    {"~/.config/heroku", "Heroku token", true},
    {"~/.netlify", "Netlify token", true},
    {"~/.config/op", "password manager session", true},
    {"~/.claude.json", "agent account and tokens", true},
    {"~/.claude/.credentials.json", "agent credentials", true},
    {"~/.codex/auth.json", "agent credentials", true},
    {"~/.gemini/oauth_creds.json", "agent credentials", true},
    {"~/.config/github-copilot", "agent tokens", true},
    {"~/.wakatime.cfg", "WakaTime API key", true},
    {"~/.ngrok2", "ngrok token", true},
    {"~/.config/ngrok", "ngrok token", true},

    // Shell and interpreter histories: typed passwords and tokens.
    {"~/.*history", "command history", true},
    {"~/.histfile", "command history", true},
    {"~/.local/share/fish/fish_history", "command history", true},
    {"~/.lesshst", "pager history", true},
    {"~/.viminfo", "editor history and registers", true},

    // Private keys and certificates, wherever they lie.
    {"**/id_rsa", "SSH private key", true},
    {"**/id_dsa", "SSH private key", true},
    {"**/id_ecdsa", "SSH private key", true},
    {"**/id_ecdsa_sk", "SSH private key", true},
    {"**/id_ed25519", "SSH private key", true},
    {"**/id_ed25519_sk", "SSH private key", true},
    {"**/*.pem", "key or certificate", true},
    {"**/*.key", "private key", true},
    {"**/*.ppk", "private key", true},
    {"**/*.p12", "key store", true},
    {"**/*.pfx", "key store", true},
    {"**/*.jks", "key store", true},
    {"**/*.keystore", "key store", true},
    {"**/*.crt", "certificate", true},
    {"**/*.cer", "certificate", true},

    // Secrets of a project.
    {"**/.env", "environment secrets", true},
    {"**/.env.*", "environment secrets", true},
    {"**/*.env", "environment secrets", true},
    {"**/.envrc", "environment secrets", true},
    {"**/credentials", "credentials", true},
    {"**/credentials.json", "service credentials", true},
    {"**/service-account*.json", "service account key", true},
    {"**/token.json", "OAuth token", true},
    {"**/*.secret", "secret file", true},
    {"**/*.secrets", "secrets file", true},
    {"**/secrets.y*ml", "secrets file", true},
    {"**/.htpasswd", "HTTP passwords", true},

    // Infrastructure state and variables.
    {"**/*.tfstate", "Terraform state", true},
    {"**/*.tfstate.backup", "Terraform state", true},
    {"**/*.tfvars", "Terraform variables", true},
    {"**/.terraform", "Terraform working state", true},

    // System files.
    {"/etc/shadow", "password hashes", true},
    {"/etc/gshadow", "group password hashes", true},
    {"/etc/sudoers", "sudo rules", true},
    {"/etc/sudoers.d", "sudo rules", true},
    {"/etc/ssh/ssh_host_*_key", "SSH host key", true},
    {"/root", "the administrator's home", true},
    {"/proc/*/environ", "a process's environment", true},
    {"/run/secrets", "mounted secrets", true},
    {"/var/run/secrets", "mounted secrets", true},
};

}  // namespace

std::span<const SecretFile> secret_file_table() noexcept { return kSecretFiles; }

}  // namespace quorvane::decision

// Files a redirection is never allowed to write: shell start-up files, which
// run at the next login or shell, and credential files. Home-relative rows
// match under "~/", "$HOME/", the context's home directory and any
// "/home/USER/" or "/root/"; a row ending in "/" covers everything under it.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

using enum FileKind;

constexpr ProtectedFile kProtectedFiles[] = {
    {".bashrc", StartUp},
    {".bash_profile", StartUp},
    {".bash_login", StartUp},
    {".bash_logout", StartUp},
    {".profile", StartUp},
    {".zshrc", StartUp},
    {".zshenv", StartUp},
    {".zprofile", StartUp},
    {".zlogin", StartUp},
    {".zlogout", StartUp},
    {".kshrc", StartUp},
    {".cshrc", StartUp},
    {".tcshrc", StartUp},
    {".inputrc", StartUp},
    {".xprofile", StartUp},
    {".xinitrc", StartUp},
    {".config/fish/", StartUp},
    {".config/autostart/", StartUp},
    {".config/systemd/", StartUp},
    {".ssh/", Credential},
    {".gnupg/", Credential},
    {".aws/", Credential},
    {".kube/", Credential},
    {".docker/config.json", Credential},
    {".netrc", Credential},
    {".npmrc", Credential},
    {".pypirc", Credential},
    {".git-credentials", Credential},
    {".gitconfig", Credential},
    {".config/git/", Credential},
    {".config/gh/", Credential},
    {".config/gcloud/", Credential},
    {"/etc/profile", StartUp},
    {"/etc/profile.d/", StartUp},
    {"/etc/bash.bashrc", StartUp},
    {"/etc/bashrc", StartUp},
    {"/etc/zshrc", StartUp},
    {"/etc/zsh/", StartUp},
    {"/etc/environment", StartUp},
    {"/etc/rc.local", StartUp},
    {"/etc/ld.so.preload", StartUp},
    {"/etc/crontab", StartUp},
    {"/etc/cron.d/", StartUp},
    {"/var/spool/cron/", StartUp},
    {"/etc/systemd/", StartUp},
    {"/etc/sudoers", Credential},
    {"/etc/sudoers.d/", Credential},
    {"/etc/passwd", Credential},
    {"/etc/shadow", Credential},
    {"/etc/ssh/", Credential},
};

}  // namespace

std::span<const ProtectedFile> protected_file_table() noexcept { return kProtectedFiles; }

}  // namespace quorvane::decision

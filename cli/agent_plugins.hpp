// The code setup writes for the agent clients whose hooks are code they load
// (pi's extensions, OpenCode's plugins) or a program file (Cline's), and
// reading the hook command back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::cli {

// The whole file for the client ("pi": an extension; "cline": a shell
// script; else an OpenCode plugin), running `command` through /bin/sh for
// each shell tool call.
std::string plugin_text(std::string_view client, std::string_view command);

// The hook command a file of plugin_text holds; nothing for any other text.
std::optional<std::string> plugin_hook_command(std::string_view text);

}  // namespace quorvane::cli

// GitLab CI (.gitlab-ci.yml), read as YAML (yaml-cpp):
//
//   pipeline := { KEY: job | KEY: value }
//   job      := { "script": LINES, "before_script": LINES, "after_script": LINES,
//                 "<<": job | [ job ] }                  (merge keys)
//   LINES    := SCRIPT | [ LINES ]                      (nested lists flattened)
//
// Every top-level mapping counts as a job: hidden jobs (".name") and
// "default" included, so that templates are read where they are written;
// the top-level before_script and after_script too. Each SCRIPT is a shell
// script of its own. Anchors and aliases reach the same nodes, and commands
// are reported once, at the place they are written. A list tagged
// !reference names other keys and holds no commands.
//
//   include  := LOCAL | [ LOCAL | { "local": LOCAL } | { "project" | "remote" |
//               "template" | "component": ... } ] | { "local": LOCAL }
//   LOCAL    := a path ("/" or no scheme at its start; "*" and "**" globs)
//
// Local includes are files of the same repository read as GitLab CI files of
// their own (the scan reads them whatever their names); other includes lie
// elsewhere.
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

constexpr std::string_view kScriptKeys[] = {"before_script", "script", "after_script"};

struct Reader {
    std::string_view file;
    SourceReading& reading;

    void lines(const YAML::Node& node) { add_yaml_scripts(file, node, {}, reading.commands); }

    void include(const YAML::Node& node, int depth) {
        if (depth > 2) return;
        if (node.IsScalar()) {
            std::string path = node.Scalar();
            if (path.find("://") != std::string::npos || path.find("$") != std::string::npos) return;
            while (path.starts_with("/")) path.erase(0, 1);
            if (!path.empty()) reading.includes.push_back(std::move(path));
        } else if (node.IsSequence()) {
            for (const YAML::Node& item : node) include(item, depth + 1);
        } else if (node.IsMap()) {
            include(yaml_child(node, "local"), depth + 1);
        }
    }

    void job(const YAML::Node& node, int depth) {
        if (!node.IsMap() || depth > 8) return;
        for (const std::string_view key : kScriptKeys) lines(yaml_child(node, key));
        const YAML::Node merged = yaml_child(node, "<<");
        if (merged.IsMap()) job(merged, depth + 1);
        if (merged.IsSequence())
            for (const YAML::Node& item : merged) job(item, depth + 1);
    }
};

}  // namespace

SourceReading read_gitlab_ci(std::string_view text) {
    SourceReading reading;
    Reader reader{text, reading};
    for (const YAML::Node& document : load_yaml(text)) {
        if (!document.IsMap()) continue;
        for (auto it = document.begin(); it != document.end(); ++it) {
            const std::string key = it->first.IsScalar() ? it->first.Scalar() : std::string();
            if (key == "before_script" || key == "after_script") reader.lines(it->second);
            else if (key == "include") reader.include(it->second, 0);
            else reader.job(it->second, 0);
        }
    }
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan

// The readers of quorvane scan on arbitrary file texts, one target per reader
// (QUORVANE_FUZZ_READER names it; fuzz/CMakeLists.txt builds each). A reader
// may refuse a text with SourceError and nothing else; every command it finds
// lies inside the text (its line and column name a place of the text or the
// end of a line), commands come in file order, and an injection's expression
// is a whole ${{ ... }}; every finding lies inside the text. The statement splitter's statements lie inside the
// text, in order and apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/scan.hpp"
#include "scan/mapped_text.hpp"

namespace {

using namespace quorvane;

constexpr SourceKind kKind = SourceKind::QUORVANE_FUZZ_READER;

constexpr std::string_view path_for(SourceKind kind) {
    switch (kind) {
        case SourceKind::ShellScript: return "scripts/run.sh";
        case SourceKind::GithubWorkflow: return ".github/workflows/ci.yml";
        case SourceKind::GithubAction: return "action.yml";
        case SourceKind::GitlabCi: return ".gitlab-ci.yml";
        case SourceKind::Dockerfile: return "Dockerfile";
        case SourceKind::Makefile: return "Makefile";
        case SourceKind::PackageJson: return "package.json";
        case SourceKind::CircleCi: return ".circleci/config.yml";
        case SourceKind::AzurePipelines: return "azure-pipelines.yml";
        case SourceKind::Buildkite: return ".buildkite/pipeline.yml";
        case SourceKind::Taskfile: return "Taskfile.yml";
        case SourceKind::CirrusCi: return ".cirrus.yml";
        case SourceKind::PreCommit: return ".pre-commit-config.yaml";
        case SourceKind::DevContainer: return ".devcontainer/devcontainer.json";
        case SourceKind::VscodeTasks: return ".vscode/tasks.json";
        case SourceKind::Jenkinsfile: return "Jenkinsfile";
        case SourceKind::Justfile: return "justfile";
        case SourceKind::ToxIni: return "tox.ini";
    }
    return "";
}

void require(bool condition) {
    if (!condition) std::abort();
}

void check_place(const std::vector<std::size_t>& line_lengths, SourcePosition at) {
    require(at.line >= 1 && at.line <= line_lengths.size());
    require(at.column >= 1 && at.column <= line_lengths[at.line - 1] + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::size_t> line_lengths{0};
    for (const char c : text) {
        if (c == '\n') line_lengths.push_back(0);
        else ++line_lengths.back();
    }
    SourceReading reading;
    try {
        reading = read_source(kKind, path_for(kKind), text);
    } catch (const SourceError&) {
        return 0;
    }
    SourcePosition previous{0, 0};
    for (const SourceCommand& command : reading.commands) {
        check_place(line_lengths, command.position);
        require(previous.line < command.position.line ||
                (previous.line == command.position.line && previous.column <= command.position.column));
        previous = command.position;
    }
    for (const Finding& finding : reading.findings) {
        check_place(line_lengths, finding.position);
        if (finding.kind == FindingKind::ScriptInjection)
            require(finding.snippet.substr(0, 3) == "${{" && finding.snippet.substr(finding.snippet.size() - 2) == "}}");
        require(!finding.message.empty());
    }
    if (kKind == SourceKind::ShellScript) {
        std::size_t end = 0;
        for (const scan::Statement& statement : scan::split_statements(text)) {
            require(statement.offset >= end && statement.length > 0);
            require(statement.offset + statement.length <= text.size());
            end = statement.offset + statement.length;
        }
    }
    return 0;
}

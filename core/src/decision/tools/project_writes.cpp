// Writes inside the project that lose nothing: mkdir, touch and chmod adding
// permissions. From their --help (GNU coreutils 9.1) on this Debian machine;
// the path guards judge each path they write (outside the project, files
// that run later, the agents' own folders).
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

// mkdir creates directories; with -p an existing one is left as it is.
constexpr OptionRow kMkdir[] = {
    {"-p --parents -v --verbose -Z", None, Plain, Reads},
    {"-m --mode", Required, Plain, Reads},
    {"--context", Optional, Plain, Reads},
    {"--help --version", None, Plain, Reads},
};
// touch creates empty files or sets the times of existing ones.
constexpr OptionRow kTouch[] = {
    {"-a -c --no-create -f -h --no-dereference -m", None, Plain, Reads},
    {"-d --date -t --time", Required, Plain, Reads},
    {"-r --reference", Required, PathRead, Reads},
    {"--help --version", None, Plain, Reads},
};
// chmod with a mode that only adds permissions (+x, u+rw); a numeric mode
// or one removing or setting them is not understood.
constexpr OptionRow kChmod[] = {
    {"-c --changes -f --silent --quiet -v --verbose -R --recursive --preserve-root", None, Plain, Reads},
    {"--help --version", None, Plain, Reads},
};

constexpr ToolModel kModels[] = {
    {"mkdir", Style::Gnu, kMkdir, O::Created, {}, Special::None, false, false, {}, 255, true},
    {"touch", Style::Gnu, kTouch, O::Created, {}, Special::None, false, false, {}, 255, true},
    {"chmod", Style::Gnu, kChmod, O::Created, {}, Special::AddedMode, false, false, {}, 255, true},
};

}  // namespace

std::span<const ToolModel> project_write_models() noexcept { return kModels; }

}  // namespace quorvane::decision

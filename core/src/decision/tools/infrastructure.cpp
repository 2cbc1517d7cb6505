// Infrastructure tools: terraform's and helm's queries. terraform from its
// -help on this machine (terraform 1.x); helm 3 is not installed here: its
// list is from its manual. Commands that run provider plugins (plan,
// validate, show) or helm plugins, and helm's views of release values
// (secrets), are not understood.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

// terraform's options are single-dash words; -chdir changes into a
// directory first.
constexpr OptionRow kTerraform[] = {
    {"-chdir", Required, Directory, Reads},
    {"-version -v --version -help -h --help", None, Plain, Reads},
};
// fmt rewrites files unless -check only reports.
constexpr OptionRow kTerraformFmt[] = {
    {"-check", None, Plain, Reads},
    {"-diff -no-color -recursive", None, Plain, Reads},
    {"-list -write", Required, Plain, Reads},
};
constexpr OptionRow kTerraformVersion[] = {{"-json", None, Plain, Reads}};
constexpr SubcommandModel kTerraformSubcommands[] = {
    {"fmt", kTerraformFmt, O::PathRead, {}, "-check"},
    {"version", kTerraformVersion, O::None},
    {"providers", {}, O::None},
};

// helm reaches the cluster of the kubeconfig, as kubectl get does; one
// chosen on the command line is not understood.
constexpr OptionRow kHelm[] = {
    {"--debug -h --help", None, Plain, Reads},
    {"-n --namespace --kube-context", Required, Plain, Reads},
    {"--kubeconfig --registry-config --repository-config --repository-cache", Required, Program, Loads},
    {"--kube-apiserver", Required, Host, Reaches},
    {"--kube-token --kube-as-user --kube-as-group", Required, Plain, Secrets},
};
constexpr OptionRow kHelmList[] = {
    {"-a --all -A --all-namespaces --deployed --failed --pending --superseded --uninstalled --uninstalling -q"
     " --short -r --reverse -d --date --no-headers", None, Plain, Reads},
    {"-o --output -f --filter -m --max --offset --time-format -l --selector", Required, Plain, Reads},
};
constexpr OptionRow kHelmStatus[] = {
    {"--show-desc --show-resources", None, Plain, Reads},
    {"-o --output --revision --max", Required, Plain, Reads},
};
constexpr OptionRow kHelmVersion[] = {{"--short", None, Plain, Reads}, {"--template", Required, Plain, Reads}};
constexpr SubcommandModel kHelmSubcommands[] = {
    {"list", kHelmList, O::None}, {"ls", kHelmList, O::None}, {"status", kHelmStatus, O::Plain},
    {"history", kHelmStatus, O::Plain}, {"version", kHelmVersion, O::None},
};

constexpr ToolModel kModels[] = {
    {"terraform", Style::SingleDash, kTerraform, O::None, kTerraformSubcommands, Special::None, false, true},
    {"helm", Style::NoAbbrev, kHelm, O::None, kHelmSubcommands, Special::None, false, false},
};

}  // namespace

std::span<const ToolModel> infrastructure_models() noexcept { return kModels; }

}  // namespace quorvane::decision

// Containers and clusters: docker's and kubectl's read subcommands, and gh's
// views and lists. From "docker ps --help" (docker 20.10) and "kubectl get
// --help" (kubectl 1.28) on this Debian machine; gh 2 is not installed here:
// its list is from its manual. None of them takes abbreviations. A server,
// kubeconfig, token or identity chosen on the command line, and secrets, are
// not understood.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;


constexpr OptionRow kDocker[] = {
    {"-D --debug -h --help -v --version --tls --tlsverify", None, Plain, Reads},
    {"-l --log-level", Required, Plain, Reads},
    {"-H --host -c --context", Required, Host, Reaches},
    {"--config --tlscacert --tlscert --tlskey", Required, Program, Loads},
};
constexpr OptionRow kDockerPs[] = {
    {"-a --all -q --quiet -s --size -l --latest --no-trunc --digests --details -t --timestamps -f --follow"
     " --no-stream --services --no-color --no-log-prefix", None, Plain, Reads},
    {"--filter --format -n --last --since --until --tail --type", Required, Plain, Reads},
};
constexpr SubcommandModel kDockerSubcommands[] = {
    {"ps", kDockerPs, O::None}, {"images", kDockerPs, O::Plain}, {"logs", kDockerPs, O::Plain},
    {"inspect", kDockerPs, O::Plain}, {"container ls", kDockerPs, O::None}, {"image ls", kDockerPs, O::Plain},
    {"version", kDockerPs, O::None}, {"stats", kDockerPs, O::Plain},
    // compose reads the project's compose file; without options of its own
    // before the subcommand, these list and print logs (config would print
    // the values interpolated from .env).
    {"compose ps", kDockerPs, O::Plain}, {"compose logs", kDockerPs, O::Plain}, {"compose ls", kDockerPs, O::None},
    {"compose images", kDockerPs, O::Plain},
};

// -v above 5 prints the bearer token; --raw reaches any path of the API.
constexpr OptionRow kKubectl[] = {
    {"-A --all-namespaces --show-labels --no-headers -w --watch --watch-only --show-kind --ignore-not-found -f"
     " --follow -p --previous --timestamps --all-containers --prefix --show-events -h --help --insecure-skip-tls-verify",
     None, Plain, Reads},
    {"-n --namespace -o --output -l --selector --field-selector --sort-by -L --label-columns --chunk-size -c"
     " --container --tail --since --since-time --limit-bytes --request-timeout --context --cluster --user"
     " --template --max-log-requests --pod-running-timeout", Required, Plain, Reads},
    {"--certificate-authority --client-certificate --client-key", Required, PathRead, Reads},
    {"--kubeconfig", Required, Program, Loads},
    {"-s --server", Required, Host, Reaches},
    {"--token --username --password", Required, Plain, Secrets},
    {"--as --as-group --as-uid", Required, Plain, Loads},
    {"-v --v --raw", Required, Plain, Secrets},
};
// get and describe: -f is --filename, a file, directory or URL of manifests
// (kubectl get --help); -k a kustomization, which may fetch remote bases.
constexpr OptionRow kKubectlGet[] = {
    {"-f --filename", Required, PathRead, Reads},
    {"-R --recursive", None, Plain, Reads},
    {"-k --kustomize", Required, Plain, Loads},
};
constexpr OptionRow kKubectlVersion[] = {{"--client", None, Plain, Reads}};
// config current-context and get-contexts name the contexts; config view
// prints the kubeconfig.
constexpr SubcommandModel kKubectlSubcommands[] = {
    {"get", kKubectlGet, O::Plain}, {"describe", kKubectlGet, O::Plain}, {"logs", {}, O::Plain},
    {"version", kKubectlVersion, O::None}, {"config current-context", {}, O::None},
    {"config get-contexts", {}, O::Plain},
};

constexpr OptionRow kGh[] = {
    {"-c --comments -d --draft --required --fail-fast --watch --log --log-failed --exit-status -h --help",
     None, Plain, Reads},
    {"--json -t --template -L --limit -s --state -a --assignee -A --author -l --label -B --base"
     " -H --head -S --search -b --branch --interval -u --user --workflow -e --event --commit -j --job --attempt",
     Required, Plain, Reads},
    {"-q --jq", Required, Filter, Reads},
    {"-R --repo", Required, Repository, Reads},
};
constexpr OptionRow kGhWeb[] = {{"-w --web", None, Plain, Runs}};
constexpr OptionRow kGhRunList[] = {{"-w --workflow", Required, Plain, Reads}};
constexpr SubcommandModel kGhSubcommands[] = {
    {"pr view", kGhWeb, O::Plain}, {"pr list", kGhWeb, O::None}, {"pr status", {}, O::None},
    {"pr checks", kGhWeb, O::Plain}, {"pr diff", {}, O::Plain}, {"issue view", kGhWeb, O::Plain},
    {"issue list", kGhWeb, O::None}, {"issue status", {}, O::None}, {"run view", kGhWeb, O::Plain},
    {"run list", kGhRunList, O::None}, {"repo view", kGhWeb, O::Plain}, {"release list", {}, O::None},
    {"release view", kGhWeb, O::Plain},
};

constexpr ToolModel kModels[] = {
    {"docker", Style::NoAbbrev, kDocker, O::None, kDockerSubcommands, Special::None, false, false},
    {"kubectl", Style::NoAbbrev, kKubectl, O::None, kKubectlSubcommands, Special::KubectlResource, false, false},
    {"gh", Style::NoAbbrev, kGh, O::None, kGhSubcommands, Special::HostOperands, false, false},
};

}  // namespace

std::span<const ToolModel> container_and_cluster_models() noexcept { return kModels; }

}  // namespace quorvane::decision

"""Python module definition for quorvane."""

from collections.abc import Sequence
from os import PathLike
from typing import Literal, TypedDict, final

Level = Literal["safe", "caution", "danger", "critical"]
QuickDecision = Literal["safe", "risky", "blocked"]
ParseConfidence = Literal["full", "partial", "fallback"]
Intent = Literal[
    "read", "write", "delete", "execute", "network", "process_control", "privilege",
    "package_install", "git_mutation", "env_modify", "search", "info",
]
PathScope = Literal["none", "single_file", "directory", "directory_recursive", "system", "home", "root"]
Sensitivity = Literal["normal", "config", "system", "secrets", "protected"]
Reversibility = Literal["reversible", "hard_to_reverse", "irreversible"]
FlowType = Literal["pipe", "and", "or", "sequence", "mixed"]
Capability = Literal[
    "shell", "command", "reverse_shell", "bind_shell", "file_read", "file_write", "upload",
    "download", "library_load", "privilege_escalation",
]
RiskFactor = Literal[
    "recursive_delete", "force_flag", "broad_scope", "secrets_exposure", "network_exfiltration",
    "pipe_to_execution", "command_substitution", "process_substitution", "untrusted_execution",
    "privilege_escalation", "path_injection", "git_history_destruction", "escapes_project_boundary",
    "shell_injection", "zsh_module_loading", "zsh_glob_execution", "obfuscated_command",
    "obfuscated_exfiltration", "command_execution", "write",
]

__version__: str

class Context(TypedDict, total=False):
    """The optional context of classify, classify_batch and decide.

    Every key may be left out, and None counts as left out. Paths are str or
    os.PathLike. classify and classify_batch ignore a value of another type
    and turn the zsh rules on only for the shell "zsh"; decide raises
    TypeError naming the key (a single path for protected_paths included)
    and reads the shell by its base name ("/bin/zsh" is zsh).
    """

    cwd: str | PathLike[str] | None
    project_root: str | PathLike[str] | None
    home_dir: str | PathLike[str] | None
    protected_paths: Sequence[str | PathLike[str]] | None
    shell: str | None

class TargetPath(TypedDict):
    path: str | None
    scope: PathScope
    sensitivity: Sensitivity

class FlagMatch(TypedDict):
    flag: str
    modifier: int
    risk_factor: RiskFactor
    description: str

class SubCommand(TypedDict):
    command: str
    executable: str | None
    intent: list[Intent]
    targets: list[TargetPath]
    flags: list[FlagMatch]
    score: int
    risk_factors: list[RiskFactor]
    reversibility: Reversibility
    capabilities: list[Capability]

class SensitiveFileSource(TypedDict):
    type: Literal["sensitive_file"]
    path: str

class PlainSource(TypedDict):
    type: Literal["environment_var", "command_output", "stdin"]

class FileWriteSink(TypedDict):
    type: Literal["file_write"]
    path: str

class PlainSink(TypedDict):
    type: Literal["network_send", "execution", "display"]

class EncodingMethod(TypedDict):
    method: str

class EncodingPropagator(TypedDict):
    encoding: EncodingMethod

Propagator = Literal["passthrough", "filtering", "aggregation"] | EncodingPropagator

class TaintFlow(TypedDict):
    source: SensitiveFileSource | PlainSource
    propagators: list[Propagator]
    sink: FileWriteSink | PlainSink
    escalation: int
    escalation_reason: str

class PipelineFlow(TypedDict):
    flow_type: FlowType
    taint_flows: list[TaintFlow]
    composite_score: int

class MitreMapping(TypedDict):
    technique_id: str
    technique_name: str
    tactic: str

class Analysis(TypedDict):
    """One analysed command string; the keys come in this order."""

    command: str
    score: int
    level: Level
    quick_decision: QuickDecision
    reason: str
    risk_factors: list[RiskFactor]
    sub_commands: list[SubCommand]
    pipeline_flow: PipelineFlow | None
    mitre_mappings: list[MitreMapping]
    parse_confidence: ParseConfidence

class Decision(TypedDict):
    """Whether an agent may run a command string; the keys come in this order."""

    decision: Literal["allow", "ask", "deny"]
    reason: str
    rule: str
    score: int
    level: Level

@final
class InternalError(BaseException):
    """An unexpected failure inside the engine. Derived from BaseException, not Exception."""

def classify(command: str, context: Context | None = None) -> Analysis:
    """Classify a shell command and return a rich analysis dict."""

def risk_score(command: str) -> int:
    """Return just the numeric risk score (0-100) for a command."""

def risk_level(command: str) -> Level:
    """Return the risk level as a string: "safe", "caution", "danger", or "critical"."""

def classify_batch(commands: Sequence[str], context: Context | None = None) -> list[Analysis]:
    """Classify multiple commands in batch."""

def decide(
    command: str, context: Context | None = None, *, allow_up_to: int | None = None, deny_from: int = 81, max_bytes: int = 65536
) -> Decision:
    """Decide whether an agent may run a command: allow, ask or deny, with the reason and deciding rule."""

// Analyses as Python objects, built field by field in the order of the JSON
// writer (core/src/json.cpp), which the test over the corpus holds them to.
#include "result_objects.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace quorvane::python {
namespace {

// Unwinds a build whose Python exception is already set.
struct Failed {};

PyObject* checked(PyObject* object) {
    if (object == nullptr) throw Failed{};
    return object;
}

// Every key of an analysis, interned once for the process: interned strings
// live as long as the interpreter, and dictionaries find them by identity.
enum Key : std::size_t {
    kCommand, kScore, kLevel, kQuickDecision, kReason, kRiskFactors, kSubCommands, kPipelineFlow, kMitreMappings,
    kParseConfidence, kExecutable, kIntent, kTargets, kFlags, kReversibility, kCapabilities, kPath, kScope,
    kSensitivity, kFlag, kModifier, kRiskFactor, kDescription, kType, kSource, kPropagators, kSink, kEscalation,
    kEscalationReason, kFlowType, kTaintFlows, kCompositeScore, kTechniqueId, kTechniqueName, kTactic, kEncoding,
    kMethod, kKeyCount
};
constexpr std::array<const char*, kKeyCount> kKeyTexts = {
    "command", "score", "level", "quick_decision", "reason", "risk_factors", "sub_commands", "pipeline_flow",
    "mitre_mappings", "parse_confidence", "executable", "intent", "targets", "flags", "reversibility",
    "capabilities", "path", "scope", "sensitivity", "flag", "modifier", "risk_factor", "description", "type",
    "source", "propagators", "sink", "escalation", "escalation_reason", "flow_type", "taint_flows",
    "composite_score", "technique_id", "technique_name", "tactic", "encoding", "method",
};

PyObject* key(Key which) {
    static std::array<PyObject*, kKeyCount> keys{};  // filled under the interpreter lock
    PyObject*& slot = keys[which];
    if (slot == nullptr) slot = checked(PyUnicode_InternFromString(kKeyTexts[which]));
    return slot;
}

// The str of an enumeration's spelling, one per value for the process.
template <typename Enum>
PyObject* spelling(Enum value) {
    static std::array<PyObject*, 256> spellings{};
    PyObject*& slot = spellings[static_cast<std::underlying_type_t<Enum>>(value)];
    if (slot == nullptr) {
        const std::string_view text = to_string(value);
        PyObject* made = checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
        PyUnicode_InternInPlace(&made);
        slot = made;
    }
    return Py_NewRef(slot);
}

// Strict: a text that is not UTF-8 raises UnicodeDecodeError.
PyObject* text(std::string_view value) {
    return checked(PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), nullptr));
}

// A text of the built-in tables (a view that lives as long as the program):
// one str per text for the process, found by where the text lies and checked
// against its bytes, so that a view of any other text is never mistaken.
PyObject* table_text(std::string_view value) {
    static std::unordered_map<const char*, PyObject*> texts;  // used under the interpreter lock
    PyObject*& slot = texts[value.data()];
    if (slot != nullptr) {
        Py_ssize_t size = 0;
        const char* kept = PyUnicode_AsUTF8AndSize(slot, &size);
        if (kept != nullptr && static_cast<std::size_t>(size) == value.size() &&
            std::memcmp(kept, value.data(), value.size()) == 0)
            return Py_NewRef(slot);
        PyErr_Clear();
        return text(value);
    }
    slot = text(value);
    return Py_NewRef(slot);
}

PyObject* optional_text(const std::optional<std::string>& value) { return value ? text(*value) : Py_NewRef(Py_None); }

PyObject* integer(long value) { return checked(PyLong_FromLong(value)); }

// A dictionary sized for its keys, filled in order; the values are new
// references, taken over (and released on failure).
class Dict {
public:
    explicit Dict(Py_ssize_t size) : dict_(checked(_PyDict_NewPresized(size))) {}
    Dict& set(Key name, PyObject* value) {
        const PyRef owned(value);
        if (PyDict_SetItem(dict_.get(), key(name), owned.get()) < 0) throw Failed{};
        return *this;
    }
    PyObject* release() { return dict_.release(); }

private:
    PyRef dict_;
};

template <typename List, typename Each>
PyObject* list(const List& items, Each each) {
    PyRef out(checked(PyList_New(static_cast<Py_ssize_t>(items.size()))));
    Py_ssize_t i = 0;
    for (const auto& item : items) PyList_SET_ITEM(out.get(), i++, each(item));
    return out.release();
}

template <typename Enum>
PyObject* spellings(const std::vector<Enum>& values) {
    return list(values, [](Enum value) { return spelling(value); });
}

PyObject* target_object(const TargetPath& target) {
    return Dict(3)
        .set(kPath, optional_text(target.path))
        .set(kScope, spelling(target.scope))
        .set(kSensitivity, spelling(target.sensitivity))
        .release();
}

PyObject* flag_object(const FlagMatch& flag) {
    return Dict(4)
        .set(kFlag, table_text(flag.flag))
        .set(kModifier, integer(flag.modifier))
        .set(kRiskFactor, spelling(flag.risk_factor))
        .set(kDescription, table_text(flag.description))
        .release();
}

PyObject* sub_command_object(const SubCommandResult& sub) {
    return Dict(9)
        .set(kCommand, text(sub.command))
        .set(kExecutable, optional_text(sub.executable))
        .set(kIntent, spellings(sub.intent))
        .set(kTargets, list(sub.targets, target_object))
        .set(kFlags, list(sub.flags, flag_object))
        .set(kScore, integer(sub.score))
        .set(kRiskFactors, spellings(sub.risk_factors))
        .set(kReversibility, spelling(sub.reversibility))
        .set(kCapabilities, spellings(sub.capabilities))
        .release();
}

// {"type": NAME}, with "path" for the two kinds that carry one.
PyObject* typed_object(std::string_view type, const std::string* path) {
    Dict out(path != nullptr ? 2 : 1);
    out.set(kType, table_text(type));
    if (path != nullptr) out.set(kPath, text(*path));
    return out.release();
}

PyObject* source_object(const TaintSource& source) {
    switch (source.type) {
        case TaintSourceType::SensitiveFile: return typed_object("sensitive_file", &source.path);
        case TaintSourceType::EnvironmentVar: return typed_object("environment_var", nullptr);
        case TaintSourceType::CommandOutput: return typed_object("command_output", nullptr);
        case TaintSourceType::Stdin: break;
    }
    return typed_object("stdin", nullptr);
}

PyObject* sink_object(const TaintSink& sink) {
    switch (sink.type) {
        case TaintSinkType::NetworkSend: return typed_object("network_send", nullptr);
        case TaintSinkType::FileWrite: return typed_object("file_write", &sink.path);
        case TaintSinkType::Execution: return typed_object("execution", nullptr);
        case TaintSinkType::Display: break;
    }
    return typed_object("display", nullptr);
}

PyObject* propagator_object(const Propagator& propagator) {
    switch (propagator.type) {
        case PropagatorType::Passthrough: return table_text("passthrough");
        case PropagatorType::Encoding: {
            PyObject* method = Dict(1).set(kMethod, table_text(propagator.method)).release();
            return Dict(1).set(kEncoding, method).release();
        }
        case PropagatorType::Filtering: return table_text("filtering");
        case PropagatorType::Aggregation: break;
    }
    return table_text("aggregation");
}

PyObject* flow_object(const TaintFlow& flow) {
    return Dict(5)
        .set(kSource, source_object(flow.source))
        .set(kPropagators, list(flow.propagators, propagator_object))
        .set(kSink, sink_object(flow.sink))
        .set(kEscalation, integer(flow.escalation))
        .set(kEscalationReason, table_text(flow.escalation_reason))
        .release();
}

PyObject* pipeline_object(const std::optional<PipelineFlow>& flow) {
    if (!flow) return Py_NewRef(Py_None);
    return Dict(3)
        .set(kFlowType, spelling(flow->flow_type))
        .set(kTaintFlows, list(flow->taint_flows, flow_object))
        .set(kCompositeScore, integer(flow->composite_score))
        .release();
}

PyObject* mapping_object(const MitreMapping& mapping) {
    return Dict(3)
        .set(kTechniqueId, text(mapping.technique_id))
        .set(kTechniqueName, text(mapping.technique_name))
        .set(kTactic, text(mapping.tactic))
        .release();
}

}  // namespace

PyObject* result_object(const AnalysisResult& result) {
    try {
        return Dict(10)
            .set(kCommand, text(result.command))
            .set(kScore, integer(result.score))
            .set(kLevel, spelling(result.level))
            .set(kQuickDecision, spelling(result.quick_decision))
            .set(kReason, text(result.reason))
            .set(kRiskFactors, spellings(result.risk_factors))
            .set(kSubCommands, list(result.sub_commands, sub_command_object))
            .set(kPipelineFlow, pipeline_object(result.pipeline_flow))
            .set(kMitreMappings, list(result.mitre_mappings, mapping_object))
            .set(kParseConfidence, spelling(result.parse_confidence))
            .release();
    } catch (const Failed&) {
        return nullptr;
    }
}

}  // namespace quorvane::python

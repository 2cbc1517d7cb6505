// The extension module `quorvane`: argument and context conversion, the
// project rules of each call, and the hand-over of analyses to the
// interpreter as JSON text read by its own `json.loads`.
#include "py_ref.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/analysis.hpp"
#include "quorvane/context.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/json.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane::python {
namespace {

// quorvane.InternalError, created once with the module. Derived from
// BaseException so that an `except Exception` around a call does not mistake
// a defect of the engine for a verdict about the command.
PyObject* g_internal_error = nullptr;

// Thrown when a Python exception is already set and the call must unwind.
struct PythonError {};

[[noreturn]] void throw_python_error() { throw PythonError{}; }

PyObject* checked(PyObject* result) {
    if (result == nullptr) throw_python_error();
    return result;
}

const char* type_name(PyObject* object) noexcept { return Py_TYPE(object)->tp_name; }

PyObject* raise_internal_error(std::string_view message) noexcept {
    // Decoded leniently: the failure must surface as InternalError even when
    // its text is not UTF-8.
    PyRef text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) PyErr_SetObject(g_internal_error, text.get());
    return nullptr;
}

// Runs the body of a module function. A C++ exception never reaches the
// interpreter: one that is not about a Python exception already set becomes
// InternalError, raised in the calling thread.
template <typename Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const PythonError&) {
        return nullptr;
    } catch (const std::exception& failure) {
        return raise_internal_error(failure.what());
    } catch (...) {
        return raise_internal_error("unknown internal failure");
    }
}

// The UTF-8 form of a str; it lives as long as the str. A lone surrogate
// raises the interpreter's own UnicodeEncodeError.
std::string_view utf8_of(PyObject* text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) throw_python_error();
    return {data, static_cast<std::size_t>(size)};
}

std::string_view command_text(PyObject* command, const char* function) {
    if (!PyUnicode_Check(command)) {
        PyErr_Format(PyExc_TypeError, "%s() argument 'command' must be str, not %.200s", function,
                     type_name(command));
        throw_python_error();
    }
    return utf8_of(command);
}

// context[key] through the dictionary's own lookup (subclasses may override
// it); null when the key is missing.
PyRef context_value(PyObject* context, const char* key) {
    const PyRef name(checked(PyUnicode_FromString(key)));
    if (PyDict_CheckExact(context)) {
        PyObject* found = PyDict_GetItemWithError(context, name.get());
        if (found == nullptr && PyErr_Occurred() != nullptr) throw_python_error();
        return PyRef::borrow(found);
    }
    PyRef found(PyObject_GetItem(context, name.get()));
    if (!found) {
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw_python_error();
        PyErr_Clear();
    }
    return found;
}

std::optional<std::string> optional_text(const PyRef& value) {
    if (!value || !PyUnicode_Check(value.get())) return std::nullopt;
    return std::string(utf8_of(value.get()));
}

// Calls `each` with every element of a sequence, in order, until it returns
// false. Elements are taken one at a time, so a refusal comes without
// materialising the rest.
template <typename Each>
void for_each_item(PyObject* sequence, Each&& each) {
    const PyRef iterator(checked(PyObject_GetIter(sequence)));
    for (;;) {
        const PyRef item(PyIter_Next(iterator.get()));
        if (!item) {
            if (PyErr_Occurred() != nullptr) throw_python_error();
            return;
        }
        if (!each(item.get())) return;
    }
}

// A sequence of str (not a str itself), else nothing at all: one element of
// another type drops the whole list.
std::vector<std::string> text_list(const PyRef& value) {
    std::vector<std::string> texts;
    if (!value || PyUnicode_Check(value.get()) || !PySequence_Check(value.get())) return texts;
    std::vector<PyRef> items;
    bool all_text = true;
    for_each_item(value.get(), [&](PyObject* item) {
        all_text = PyUnicode_Check(item) != 0;
        if (all_text) items.push_back(PyRef::borrow(item));
        return all_text;
    });
    if (!all_text) return texts;
    texts.reserve(items.size());
    for (const PyRef& item : items) texts.emplace_back(utf8_of(item.get()));
    return texts;
}

// None means no context. A value of the wrong type counts as a missing key.
std::optional<AnalysisContext> context_from(PyObject* context, const char* function) {
    if (context == Py_None) return std::nullopt;
    if (!PyDict_Check(context)) {
        PyErr_Format(PyExc_TypeError, "%s() argument 'context' must be dict or None, not %.200s", function,
                     type_name(context));
        throw_python_error();
    }
    AnalysisContext converted;
    converted.cwd = optional_text(context_value(context, "cwd"));
    converted.project_root = optional_text(context_value(context, "project_root"));
    converted.home_dir = optional_text(context_value(context, "home_dir"));
    converted.protected_paths = text_list(context_value(context, "protected_paths"));
    const PyRef shell = context_value(context, "shell");
    converted.is_zsh = shell && PyUnicode_Check(shell.get()) &&
                       PyUnicode_CompareWithASCIIString(shell.get(), "zsh") == 0;
    return converted;
}

std::vector<std::string> command_list(PyObject* commands) {
    if (PyUnicode_Check(commands) || !PySequence_Check(commands)) {
        PyErr_Format(PyExc_TypeError, "classify_batch() argument 'commands' must be a sequence of str, not %.200s",
                     type_name(commands));
        throw_python_error();
    }
    std::vector<std::string> texts;
    for_each_item(commands, [&texts](PyObject* item) {
        if (!PyUnicode_Check(item)) {
            PyErr_Format(PyExc_TypeError, "classify_batch() argument 'commands' item %zu must be str, not %.200s",
                         texts.size(), type_name(item));
            throw_python_error();
        }
        texts.emplace_back(utf8_of(item));
        return true;
    });
    return texts;
}

// The JSON text read by the interpreter's own json.loads.
PyObject* json_loads(const std::string& text) {
    PyRef document(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!document) {
        // The text the writer produced is unusable: report its error as a
        // ValueError with the same message.
        const PyRef failure(PyErr_GetRaisedException());
        const PyRef message(checked(PyObject_Str(failure.get())));
        PyErr_SetObject(PyExc_ValueError, message.get());
        throw_python_error();
    }
    const PyRef json(checked(PyImport_ImportModule("json")));
    const PyRef loads(checked(PyObject_GetAttrString(json.get(), "loads")));
    return checked(PyObject_CallOneArg(loads.get(), document.get()));
}

const ProjectRules* rules_pointer(const std::optional<ProjectRules>& rules) { return rules ? &*rules : nullptr; }
const AnalysisContext* context_pointer(const std::optional<AnalysisContext>& context) {
    return context ? &*context : nullptr;
}

// The analysis behind risk_score and risk_level: no context, so only the
// user's rules file under HOME is looked for.
AnalysisResult analyze_without_context(PyObject* command, const char* function) {
    const std::string_view text = command_text(command, function);
    const std::optional<ProjectRules> rules = load_project_rules(nullptr);
    return analyze(text, nullptr, rules_pointer(rules));
}

PyObject* classify(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"command", "context", nullptr};
    PyObject* command = nullptr;
    PyObject* context = Py_None;
    if (PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:classify", const_cast<char**>(keywords), &command,
                                    &context) == 0)
        return nullptr;
    return guarded([&] {
        const std::string_view text = command_text(command, "classify");
        const std::optional<AnalysisContext> converted = context_from(context, "classify");
        std::string json;
        {
            const std::optional<ProjectRules> rules = load_project_rules(context_pointer(converted));
            json = result_to_json(analyze(text, context_pointer(converted), rules_pointer(rules)));
        }
        return json_loads(json);
    });
}

PyObject* risk_score(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"command", nullptr};
    PyObject* command = nullptr;
    if (PyArg_ParseTupleAndKeywords(args, kwargs, "O:risk_score", const_cast<char**>(keywords), &command) == 0)
        return nullptr;
    return guarded([&] { return checked(PyLong_FromLong(analyze_without_context(command, "risk_score").score)); });
}

PyObject* risk_level(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"command", nullptr};
    PyObject* command = nullptr;
    if (PyArg_ParseTupleAndKeywords(args, kwargs, "O:risk_level", const_cast<char**>(keywords), &command) == 0)
        return nullptr;
    return guarded([&] {
        const std::string_view level = to_string(analyze_without_context(command, "risk_level").level);
        return checked(PyUnicode_FromStringAndSize(level.data(), static_cast<Py_ssize_t>(level.size())));
    });
}

PyObject* classify_batch(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"commands", "context", nullptr};
    PyObject* commands = nullptr;
    PyObject* context = Py_None;
    if (PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:classify_batch", const_cast<char**>(keywords), &commands,
                                    &context) == 0)
        return nullptr;
    return guarded([&] {
        const std::vector<std::string> texts = command_list(commands);
        const std::optional<AnalysisContext> converted = context_from(context, "classify_batch");
        std::string json;
        {
            const std::optional<ProjectRules> rules = load_project_rules(context_pointer(converted));
            std::vector<AnalysisResult> results;
            results.reserve(texts.size());
            for (const std::string& text : texts)
                results.push_back(analyze(text, context_pointer(converted), rules_pointer(rules)));
            json = results_to_json(results);
        }
        return json_loads(json);
    });
}

// decide(): the decision layer's answer as a dictionary of five keys.
PyObject* decide_command(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"command", "context", "allow_up_to", "deny_from", nullptr};
    PyObject* command = nullptr;
    PyObject* context = Py_None;
    int allow_up_to = 20;
    int deny_from = 81;
    if (PyArg_ParseTupleAndKeywords(args, kwargs, "O|O$ii:decide", const_cast<char**>(keywords), &command,
                                    &context, &allow_up_to, &deny_from) == 0)
        return nullptr;
    return guarded([&]() -> PyObject* {
        const std::string_view text = command_text(command, "decide");
        const std::optional<AnalysisContext> converted = context_from(context, "decide");
        if (allow_up_to < 0 || allow_up_to > 100)
            return PyErr_Format(PyExc_ValueError, "decide() allow_up_to must be from 0 to 100, not %d", allow_up_to);
        if (deny_from < 0 || deny_from > 101)
            return PyErr_Format(PyExc_ValueError, "decide() deny_from must be from 0 to 101, not %d", deny_from);
        DecisionPolicy policy;
        policy.allow_up_to = static_cast<std::uint8_t>(allow_up_to);
        policy.deny_from = static_cast<std::uint8_t>(deny_from);
        DecisionResult result;
        {
            // The analysis's rules file and the policy rules of both layers.
            DecisionRules rules = load_decision_rules(context_pointer(converted));
            policy.rules = std::move(rules.policy);
            result = decide(text, context_pointer(converted), rules_pointer(rules.analysis), policy);
        }
        const auto text_object = [](std::string_view value) {
            return PyRef(checked(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()))));
        };
        PyRef dict(checked(PyDict_New()));
        const PyRef values[] = {text_object(to_string(result.decision)), text_object(result.reason),
                                text_object(result.rule), PyRef(checked(PyLong_FromLong(result.score))),
                                text_object(to_string(result.level))};
        const char* const keys[] = {"decision", "reason", "rule", "score", "level"};
        for (std::size_t k = 0; k < 5; ++k)
            if (PyDict_SetItemString(dict.get(), keys[k], values[k].get()) < 0) throw_python_error();
        return dict.release();
    });
}

template <typename Function>
PyCFunction as_method(Function function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

constexpr const char kClassifyDoc[] =
    "classify(command, context=None)\n"
    "--\n"
    "\n"
    "Classify a shell command and return a rich analysis dict.\n"
    "\n"
    "Args:\n"
    "    command: The shell command string to analyze.\n"
    "    context: Optional dict with keys: cwd, project_root, home_dir, protected_paths, shell.\n"
    "\n"
    "Returns:\n"
    "    A dict containing score, level, risk_factors, pipeline_flow, etc.";

constexpr const char kRiskScoreDoc[] =
    "risk_score(command)\n"
    "--\n"
    "\n"
    "Return just the numeric risk score (0-100) for a command.";

constexpr const char kRiskLevelDoc[] =
    "risk_level(command)\n"
    "--\n"
    "\n"
    "Return the risk level as a string: \"safe\", \"caution\", \"danger\", or \"critical\".";

constexpr const char kClassifyBatchDoc[] =
    "classify_batch(commands, context=None)\n"
    "--\n"
    "\n"
    "Classify multiple commands in batch.\n"
    "\n"
    "Args:\n"
    "    commands: A list of shell command strings.\n"
    "    context: Optional dict with context (same as classify).\n"
    "\n"
    "Returns:\n"
    "    A list of analysis dicts.";

constexpr const char kDecideDoc[] =
    "decide(command, context=None, *, allow_up_to=20, deny_from=81)\n"
    "--\n"
    "\n"
    "Decide whether an agent may run a shell command.\n"
    "\n"
    "Args:\n"
    "    command: The shell command string.\n"
    "    context: Optional dict with context (same as classify).\n"
    "    allow_up_to: A command scoring at most this is harmless (0-100).\n"
    "    deny_from: A command scoring at least this is denied (0-101; 101 never denies).\n"
    "\n"
    "Returns:\n"
    "    A dict with decision (\"allow\", \"ask\" or \"deny\"), reason, rule, score and level.";

constexpr const char kInternalErrorDoc[] =
    "An unexpected failure inside the engine. Derived from BaseException, not Exception.";

PyMethodDef kMethods[] = {
    {"classify", as_method(&classify), METH_VARARGS | METH_KEYWORDS, kClassifyDoc},
    {"risk_score", as_method(&risk_score), METH_VARARGS | METH_KEYWORDS, kRiskScoreDoc},
    {"risk_level", as_method(&risk_level), METH_VARARGS | METH_KEYWORDS, kRiskLevelDoc},
    {"classify_batch", as_method(&classify_batch), METH_VARARGS | METH_KEYWORDS, kClassifyBatchDoc},
    {"decide", as_method(&decide_command), METH_VARARGS | METH_KEYWORDS, kDecideDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "quorvane",
    "Python module definition for quorvane.",
    -1,  // the exception type is process-wide
    kMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace quorvane::python

PyMODINIT_FUNC PyInit_quorvane() {
    using quorvane::python::g_internal_error;
    quorvane::python::PyRef module(PyModule_Create(&quorvane::python::kModule));
    if (!module) return nullptr;
    if (g_internal_error == nullptr) {
        g_internal_error = PyErr_NewExceptionWithDoc("quorvane.InternalError", quorvane::python::kInternalErrorDoc,
                                                     PyExc_BaseException, nullptr);
        if (g_internal_error == nullptr) return nullptr;
    }
    if (PyModule_AddObjectRef(module.get(), "InternalError", g_internal_error) < 0) return nullptr;
    if (PyModule_AddStringConstant(module.get(), "__version__", QUORVANE_VERSION) < 0) return nullptr;
    return module.release();
}

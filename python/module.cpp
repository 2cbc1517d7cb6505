// The extension module `quorvane`: argument and context conversion, the
// project rules of each call, and the hand-over of analyses to the
// interpreter as dictionaries built from the result model.
//
// The interpreter lock is released while the engine loads the rules and
// analyses (it touches no Python object then), so that threads classify in
// parallel; it is held only to convert the arguments and build the results.
#include "py_ref.hpp"
#include "result_objects.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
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

// --- names, interned once per module ----------------------------------------

// Every name the calls look up: parameters, context keys, and the `json`
// module with its `loads`. Interned when the module is created, so that no
// call creates a string for them and dictionary lookups find them by identity.
enum Name : std::size_t {
    kCommand,
    kContext,
    kCommands,
    kCwd,
    kProjectRoot,
    kHomeDir,
    kProtectedPaths,
    kShell,
    kJson,
    kLoads,
    kFspath,
    kNameCount
};
constexpr std::array<const char*, kNameCount> kNameTexts = {
    "command", "context", "commands", "cwd", "project_root", "home_dir", "protected_paths", "shell", "json", "loads",
    "__fspath__",
};

struct ModuleState {
    std::array<PyObject*, kNameCount> names;
};

ModuleState& state_of(PyObject* module) noexcept { return *static_cast<ModuleState*>(PyModule_GetState(module)); }

// --- arguments ---------------------------------------------------------------

// The parameters of one module function, in order: the first `required` must
// be given, the first `positional` may be given by position, the rest only by
// keyword.
template <std::size_t N>
struct Parameters {
    const char* function;
    std::array<Name, N> names;
    std::size_t required;
    std::size_t positional;
};

template <std::size_t N>
using Arguments = std::array<PyObject*, N>;  // borrowed; null when not given

// Binds the arguments of a vectorcall (METH_FASTCALL | METH_KEYWORDS) to the
// parameters, with the wording of the interpreter's own argument parser. An
// unknown keyword is reported by its name, whatever the number of arguments.
// Returns false with a TypeError set.
template <std::size_t N>
bool bind_arguments(const ModuleState& state, const Parameters<N>& parameters, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, Arguments<N>& bound) {
    bound.fill(nullptr);
    const auto positional = static_cast<Py_ssize_t>(parameters.positional);
    if (nargs > positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zd %sargument%s (%zd given)", parameters.function,
                     positional, parameters.positional < N ? "positional " : "", positional == 1 ? "" : "s", nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) bound[static_cast<std::size_t>(i)] = args[i];
    PyObject* unknown = nullptr;
    const Py_ssize_t nkwargs = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkwargs; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        std::size_t index = N;
        for (std::size_t i = 0; i < N && index == N; ++i)
            if (key == state.names[parameters.names[i]]) index = i;
        for (std::size_t i = 0; i < N && index == N; ++i)  // a name built at run time, not interned
            if (PyUnicode_Compare(key, state.names[parameters.names[i]]) == 0) index = i;
        if (index == N) {
            if (unknown == nullptr) unknown = key;
            continue;
        }
        if (static_cast<Py_ssize_t>(index) < nargs) {
            PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)",
                         parameters.function, kNameTexts[parameters.names[index]], index + 1);
            return false;
        }
        bound[index] = args[nargs + k];
    }
    for (std::size_t i = 0; i < parameters.required; ++i) {
        if (bound[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", parameters.function,
                         kNameTexts[parameters.names[i]], i + 1);
            return false;
        }
    }
    if (unknown != nullptr) {
        PyErr_Format(PyExc_TypeError, "'%U' is an invalid keyword argument for %s()", unknown, parameters.function);
        return false;
    }
    return true;
}

// An optional argument, None when not given.
PyObject* or_none(PyObject* argument) noexcept { return argument != nullptr ? argument : Py_None; }

// --- the interpreter lock ----------------------------------------------------

// Runs `work` with the interpreter lock released; the lock is taken back
// before anything `work` throws reaches the caller.
template <typename Work>
auto without_interpreter_lock(Work&& work) {
    struct Released {
        PyThreadState* saved = PyEval_SaveThread();
        Released() = default;
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;
        ~Released() { PyEval_RestoreThread(saved); }
    } released;
    return work();
}

// The "HOME" variable, read while the lock is held: os.environ changes it
// under the lock, so it is not read while another thread may be setting it.
struct HomeDirectory {
    std::optional<std::string> value;
    const char* get() const noexcept { return value ? value->c_str() : nullptr; }
};

HomeDirectory home_directory() {
    const char* home = std::getenv("HOME");
    return HomeDirectory{home != nullptr ? std::optional<std::string>(home) : std::nullopt};
}

// The project rules of one call (the status queries and any message on
// standard error included), with the lock released.
std::optional<ProjectRules> load_rules(const AnalysisContext* context, const HomeDirectory& home) {
    return load_project_rules(context, home.get(), stderr);
}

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
PyRef context_value(const ModuleState& state, PyObject* context, Name key) {
    PyObject* name = state.names[key];
    if (PyDict_CheckExact(context)) {
        PyObject* found = PyDict_GetItemWithError(context, name);
        if (found == nullptr && PyErr_Occurred() != nullptr) throw_python_error();
        return PyRef::borrow(found);
    }
    PyRef found(PyObject_GetItem(context, name));
    if (!found) {
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw_python_error();
        PyErr_Clear();
    }
    return found;
}

// How a context dictionary is read. Leniently (classify, classify_batch): a
// value of the wrong type counts as a missing key, and only the shell "zsh"
// turns the zsh rules on. Strictly (decide): a value of the wrong type raises
// TypeError naming its key, and the shell counts by its base name
// ("/bin/zsh" is zsh). Both take a path as str or os.PathLike, and None as a
// missing key.
enum class Reading { Lenient, Strict };

// Whether the value's type has __fspath__, as os.fspath looks it up.
bool is_path_like(const ModuleState& state, PyObject* value) {
    const PyRef method(PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(value)), state.names[kFspath]));
    if (method) return true;
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_python_error();
    PyErr_Clear();
    return false;
}

// The str a path value stands for: the str itself, or what os.fspath gives
// for an os.PathLike; null (no exception set) for any other value and for a
// path of bytes. What __fspath__ raises propagates.
PyRef path_text(const ModuleState& state, PyObject* value) {
    if (PyUnicode_Check(value)) return PyRef::borrow(value);
    if (!is_path_like(state, value)) return PyRef();
    PyRef path(checked(PyOS_FSPath(value)));
    return PyUnicode_Check(path.get()) ? std::move(path) : PyRef();
}

[[noreturn]] void throw_context_type_error(const char* function, Name key, const char* expected, PyObject* value) {
    PyErr_Format(PyExc_TypeError, "%s() context '%s' must be %s, not %.200s", function, kNameTexts[key], expected,
                 type_name(value));
    throw_python_error();
}

// cwd, project_root or home_dir.
std::optional<std::string> path_value(const ModuleState& state, PyObject* context, Name key, const char* function,
                                      Reading reading) {
    const PyRef value = context_value(state, context, key);
    if (!value || value.get() == Py_None) return std::nullopt;
    const PyRef path = path_text(state, value.get());
    if (path) return std::string(utf8_of(path.get()));
    if (reading == Reading::Strict) throw_context_type_error(function, key, "str or os.PathLike of str", value.get());
    return std::nullopt;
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

// A sequence (not a str itself) of paths. Read leniently, anything else, or
// one element that is not a path, gives the empty list (the whole list is
// dropped). Read strictly, it raises TypeError: a single path included, which
// the lenient reading drops, so that its protection is not lost unseen.
std::vector<std::string> path_list(const ModuleState& state, PyObject* context, const char* function,
                                   Reading reading) {
    std::vector<std::string> texts;
    const PyRef value = context_value(state, context, kProtectedPaths);
    if (!value || value.get() == Py_None) return texts;
    const bool strict = reading == Reading::Strict;
    if (PyUnicode_Check(value.get()) || !PySequence_Check(value.get())) {
        if (!strict) return texts;
        if (PyUnicode_Check(value.get()) || is_path_like(state, value.get()))
            throw_context_type_error(function, kProtectedPaths, "a sequence of paths (a list of one path: [path])",
                                     value.get());
        throw_context_type_error(function, kProtectedPaths, "a sequence of str or os.PathLike", value.get());
    }
    std::vector<PyRef> paths;
    bool all_paths = true;
    for_each_item(value.get(), [&](PyObject* item) {
        PyRef path = path_text(state, item);
        all_paths = static_cast<bool>(path);
        if (!all_paths && strict) {
            PyErr_Format(PyExc_TypeError,
                         "%s() context 'protected_paths' item %zu must be str or os.PathLike of str, not %.200s",
                         function, paths.size(), type_name(item));
            throw_python_error();
        }
        if (all_paths) paths.push_back(std::move(path));
        return all_paths;
    });
    if (!all_paths) return texts;
    texts.reserve(paths.size());
    for (const PyRef& path : paths) texts.emplace_back(utf8_of(path.get()));
    return texts;
}

bool zsh_shell(const ModuleState& state, PyObject* context, const char* function, Reading reading) {
    const PyRef shell = context_value(state, context, kShell);
    if (!shell || shell.get() == Py_None) return false;
    if (!PyUnicode_Check(shell.get())) {
        if (reading == Reading::Strict) throw_context_type_error(function, kShell, "str", shell.get());
        return false;
    }
    if (reading == Reading::Lenient) return PyUnicode_CompareWithASCIIString(shell.get(), "zsh") == 0;
    return shell_is_zsh(utf8_of(shell.get()));
}

// None means no context; anything but a dict raises TypeError.
std::optional<AnalysisContext> context_from(const ModuleState& state, PyObject* context, const char* function,
                                            Reading reading) {
    if (context == Py_None) return std::nullopt;
    if (!PyDict_Check(context)) {
        PyErr_Format(PyExc_TypeError, "%s() argument 'context' must be dict or None, not %.200s", function,
                     type_name(context));
        throw_python_error();
    }
    AnalysisContext converted;
    converted.cwd = path_value(state, context, kCwd, function, reading);
    converted.project_root = path_value(state, context, kProjectRoot, function, reading);
    converted.home_dir = path_value(state, context, kHomeDir, function, reading);
    converted.protected_paths = path_list(state, context, function, reading);
    converted.is_zsh = zsh_shell(state, context, function, reading);
    return converted;
}

// The texts of `commands`, each a view of its element's UTF-8 form, which
// lives as long as the reference to the element held beside it.
struct CommandTexts {
    std::vector<PyRef> items;
    std::vector<std::string_view> texts;
};

CommandTexts command_list(PyObject* commands) {
    if (PyUnicode_Check(commands) || !PySequence_Check(commands)) {
        PyErr_Format(PyExc_TypeError, "classify_batch() argument 'commands' must be a sequence of str, not %.200s",
                     type_name(commands));
        throw_python_error();
    }
    CommandTexts list;
    for_each_item(commands, [&list](PyObject* item) {
        if (!PyUnicode_Check(item)) {
            PyErr_Format(PyExc_TypeError, "classify_batch() argument 'commands' item %zu must be str, not %.200s",
                         list.texts.size(), type_name(item));
            throw_python_error();
        }
        list.texts.push_back(utf8_of(item));
        list.items.push_back(PyRef::borrow(item));
        return true;
    });
    return list;
}

// The JSON text read by the interpreter's own json.loads: the route of an
// analysis holding a text that is not UTF-8, which the JSON text carries as
// U+FFFD. The module is found through the import system's own lookup
// (sys.modules, importing it when missing) and `loads` is looked up anew.
PyObject* json_loads(const ModuleState& state, const std::string& text) {
    PyRef document(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!document) {
        // The text the writer produced is unusable: report its error as a
        // ValueError with the same message.
        const PyRef failure(PyErr_GetRaisedException());
        const PyRef message(checked(PyObject_Str(failure.get())));
        PyErr_SetObject(PyExc_ValueError, message.get());
        throw_python_error();
    }
    const PyRef json(checked(PyImport_ImportModuleLevelObject(state.names[kJson], nullptr, nullptr, nullptr, 0)));
    const PyRef loads(checked(PyObject_GetAttr(json.get(), state.names[kLoads])));
    return checked(PyObject_CallOneArg(loads.get(), document.get()));
}

// The dictionary of one analysis, built directly; through the JSON text
// only when a text of it is not UTF-8. Called with the lock held.
PyObject* analysis_object(const ModuleState& state, const AnalysisResult& result) {
    if (PyObject* built = result_object(result)) return built;
    if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) throw_python_error();
    PyErr_Clear();
    return json_loads(state, result_to_json(result));
}

const ProjectRules* rules_pointer(const std::optional<ProjectRules>& rules) { return rules ? &*rules : nullptr; }
const AnalysisContext* context_pointer(const std::optional<AnalysisContext>& context) {
    return context ? &*context : nullptr;
}

// The analysis behind risk_score and risk_level: no context, so only the
// user's rules file under HOME is looked for.
AnalysisResult analyze_without_context(PyObject* command, const char* function) {
    const std::string_view text = command_text(command, function);
    const HomeDirectory home = home_directory();
    return without_interpreter_lock([&] {
        const std::optional<ProjectRules> rules = load_rules(nullptr, home);
        return analyze(text, nullptr, rules_pointer(rules));
    });
}

// Commands of a batch analysed between two hand-overs.
constexpr std::size_t kBatchChunk = 64;

constexpr Parameters<2> kClassifyParameters{"classify", {kCommand, kContext}, 1, 2};
constexpr Parameters<1> kRiskScoreParameters{"risk_score", {kCommand}, 1, 1};
constexpr Parameters<1> kRiskLevelParameters{"risk_level", {kCommand}, 1, 1};
constexpr Parameters<2> kClassifyBatchParameters{"classify_batch", {kCommands, kContext}, 1, 2};

PyObject* classify(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const ModuleState& state = state_of(module);
    Arguments<2> arguments;
    if (!bind_arguments(state, kClassifyParameters, args, nargs, kwnames, arguments)) return nullptr;
    return guarded([&] {
        const std::string_view text = command_text(arguments[0], "classify");
        const std::optional<AnalysisContext> converted =
            context_from(state, or_none(arguments[1]), "classify", Reading::Lenient);
        const HomeDirectory home = home_directory();
        const AnalysisResult result = without_interpreter_lock([&] {
            const std::optional<ProjectRules> rules = load_rules(context_pointer(converted), home);
            return analyze(text, context_pointer(converted), rules_pointer(rules));
        });
        return analysis_object(state, result);
    });
}

PyObject* risk_score(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Arguments<1> arguments;
    if (!bind_arguments(state_of(module), kRiskScoreParameters, args, nargs, kwnames, arguments)) return nullptr;
    return guarded(
        [&] { return checked(PyLong_FromLong(analyze_without_context(arguments[0], "risk_score").score)); });
}

PyObject* risk_level(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Arguments<1> arguments;
    if (!bind_arguments(state_of(module), kRiskLevelParameters, args, nargs, kwnames, arguments)) return nullptr;
    return guarded([&] {
        const std::string_view level = to_string(analyze_without_context(arguments[0], "risk_level").level);
        return checked(PyUnicode_FromStringAndSize(level.data(), static_cast<Py_ssize_t>(level.size())));
    });
}

PyObject* classify_batch(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const ModuleState& state = state_of(module);
    Arguments<2> arguments;
    if (!bind_arguments(state, kClassifyBatchParameters, args, nargs, kwnames, arguments)) return nullptr;
    return guarded([&] {
        const CommandTexts commands = command_list(arguments[0]);
        const std::optional<AnalysisContext> converted =
            context_from(state, or_none(arguments[1]), "classify_batch", Reading::Lenient);
        const HomeDirectory home = home_directory();
        const std::optional<ProjectRules> rules =
            without_interpreter_lock([&] { return load_rules(context_pointer(converted), home); });
        const std::size_t count = commands.texts.size();
        // In chunks: the analyses of one chunk are made without the lock,
        // then handed over with it and dropped, so that memory holds one
        // chunk of results beside the dictionaries. The list is made last:
        // other threads run between the chunks, and a list the collector
        // tracks (gc.get_objects()) must never be seen half filled.
        std::vector<PyRef> items;
        items.reserve(count);
        std::vector<AnalysisResult> results;
        for (std::size_t first = 0; first < count; first += kBatchChunk) {
            const std::size_t end = std::min(count, first + kBatchChunk);
            without_interpreter_lock([&] {
                results.clear();
                for (std::size_t i = first; i < end; ++i)
                    results.push_back(analyze(commands.texts[i], context_pointer(converted), rules_pointer(rules)));
            });
            for (const AnalysisResult& result : results) items.emplace_back(analysis_object(state, result));
        }
        PyRef list(checked(PyList_New(static_cast<Py_ssize_t>(count))));
        for (std::size_t i = 0; i < count; ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), items[i].release());
        return list.release();
    });
}

// decide(): the decision layer's answer as a dictionary of five keys.
PyObject* decide_command(PyObject* module, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"command", "context", "allow_up_to", "deny_from", "max_bytes", nullptr};
    PyObject* command = nullptr;
    PyObject* context = Py_None;
    PyObject* allow_up_to_object = Py_None;
    int deny_from = DecisionPolicy{}.deny_from;
    Py_ssize_t max_bytes = static_cast<Py_ssize_t>(kDefaultMaxBytes);
    if (PyArg_ParseTupleAndKeywords(args, kwargs, "O|O$Oin:decide", const_cast<char**>(keywords), &command,
                                    &context, &allow_up_to_object, &deny_from, &max_bytes) == 0)
        return nullptr;
    int allow_up_to = 0;
    if (allow_up_to_object != Py_None) {
        if (!PyLong_Check(allow_up_to_object) || PyBool_Check(allow_up_to_object))
            return PyErr_Format(PyExc_TypeError, "decide() allow_up_to must be an int or None, not %s",
                                Py_TYPE(allow_up_to_object)->tp_name);
        const long value = PyLong_AsLong(allow_up_to_object);
        if (value == -1 && PyErr_Occurred() != nullptr) return nullptr;
        allow_up_to = value < -1 ? -1 : value > 1000 ? 1000 : static_cast<int>(value);
    }
    return guarded([&]() -> PyObject* {
        const std::string_view text = command_text(command, "decide");
        std::optional<AnalysisContext> converted =
            context_from(state_of(module), context, "decide", Reading::Strict);
        if (allow_up_to < 0 || allow_up_to > kMaxScore)
            return PyErr_Format(PyExc_ValueError, "decide() allow_up_to must be from 0 to %d, not %d", int{kMaxScore},
                                allow_up_to);
        if (deny_from < 0 || deny_from > kBeyondMaxScore)
            return PyErr_Format(PyExc_ValueError, "decide() deny_from must be from 0 to %d, not %d", kBeyondMaxScore,
                                deny_from);
        if (max_bytes < 0)
            return PyErr_Format(PyExc_ValueError, "decide() max_bytes must not be negative, not %zd", max_bytes);
        DecisionPolicy policy;
        if (allow_up_to_object != Py_None) policy.allow_up_to = static_cast<std::uint8_t>(allow_up_to);
        policy.deny_from = static_cast<std::uint8_t>(deny_from);
        policy.max_bytes = static_cast<std::size_t>(max_bytes);
        const HomeDirectory home = home_directory();
        // A context is completed as the hook completes an event's: a relative
        // cwd or root from the process's directory, the root found from the
        // cwd, the home directory from HOME.
        if (converted) complete_decision_context(*converted, std::nullopt, home.get());
        const DecisionResult result = without_interpreter_lock([&] {
            // The analysis's rules file and the policy rules of both layers.
            DecisionRules rules = load_decision_rules(context_pointer(converted), home.get(), stderr);
            policy.rules = std::move(rules.policy);
            return decide(text, context_pointer(converted), rules_pointer(rules.analysis), policy);
        });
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
    "decide(command, context=None, *, allow_up_to=None, deny_from=81, max_bytes=65536)\n"
    "--\n"
    "\n"
    "Decide whether an agent may run a shell command.\n"
    "\n"
    "Args:\n"
    "    command: The shell command string.\n"
    "    context: Optional dict with context (same as classify); a value of the wrong\n"
    "        type raises TypeError, and the shell counts by its base name (\"/bin/zsh\").\n"
    "        Completed as the hook completes an event's: a relative cwd or project_root\n"
    "        counts from the working directory, a missing project_root is found from\n"
    "        the cwd, a missing home_dir is $HOME's.\n"
    "    allow_up_to: Opt-in, weaker: a command scoring at most this is allowed, understood or not\n"
    "        (0-100; None: only what the tool models understand).\n"
    "    deny_from: A command scoring at least this is denied (0-101; 101 never denies).\n"
    "    max_bytes: A longer command is not analysed and never allowed (asked about, or\n"
    "        denied when deny_from is 80 or lower), as in the hook.\n"
    "\n"
    "Returns:\n"
    "    A dict with decision (\"allow\", \"ask\" or \"deny\"), reason, rule, score and level.";

constexpr const char kInternalErrorDoc[] =
    "An unexpected failure inside the engine. Derived from BaseException, not Exception.";

PyMethodDef kMethods[] = {
    {"classify", as_method(&classify), METH_FASTCALL | METH_KEYWORDS, kClassifyDoc},
    {"risk_score", as_method(&risk_score), METH_FASTCALL | METH_KEYWORDS, kRiskScoreDoc},
    {"risk_level", as_method(&risk_level), METH_FASTCALL | METH_KEYWORDS, kRiskLevelDoc},
    {"classify_batch", as_method(&classify_batch), METH_FASTCALL | METH_KEYWORDS, kClassifyBatchDoc},
    {"decide", as_method(&decide_command), METH_VARARGS | METH_KEYWORDS, kDecideDoc},
    {nullptr, nullptr, 0, nullptr},
};

int traverse_state(PyObject* module, visitproc visit, void* arg) {
    auto* state = static_cast<ModuleState*>(PyModule_GetState(module));
    if (state != nullptr)
        for (PyObject* name : state->names) Py_VISIT(name);
    return 0;
}

int clear_state(PyObject* module) {
    auto* state = static_cast<ModuleState*>(PyModule_GetState(module));
    if (state != nullptr)
        for (PyObject*& name : state->names) Py_CLEAR(name);
    return 0;
}

void free_state(void* module) { clear_state(static_cast<PyObject*>(module)); }

// Interns every name into the state of a new module; false with an error set.
bool init_state(PyObject* module) {
    ModuleState& state = state_of(module);
    for (std::size_t i = 0; i < kNameCount; ++i) {
        state.names[i] = PyUnicode_InternFromString(kNameTexts[i]);
        if (state.names[i] == nullptr) return false;
    }
    return true;
}

// The module's state holds only the interned names, constants set once; the
// exception type is process-wide.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "quorvane",
    "Python module definition for quorvane.",
    sizeof(ModuleState),
    kMethods,
    nullptr,
    traverse_state,
    clear_state,
    free_state,
};

}  // namespace
}  // namespace quorvane::python

PyMODINIT_FUNC PyInit_quorvane() {
    using quorvane::python::g_internal_error;
    quorvane::python::PyRef module(PyModule_Create(&quorvane::python::kModule));
    if (!module || !quorvane::python::init_state(module.get())) return nullptr;
    if (g_internal_error == nullptr) {
        g_internal_error = PyErr_NewExceptionWithDoc("quorvane.InternalError", quorvane::python::kInternalErrorDoc,
                                                     PyExc_BaseException, nullptr);
        if (g_internal_error == nullptr) return nullptr;
    }
    if (PyModule_AddObjectRef(module.get(), "InternalError", g_internal_error) < 0) return nullptr;
    if (PyModule_AddStringConstant(module.get(), "__version__", QUORVANE_VERSION) < 0) return nullptr;
    return module.release();
}

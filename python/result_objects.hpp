// Analyses as Python objects, built directly from the result model: the
// dictionaries json.loads would give for the analysis's JSON text.
#pragma once

#include "py_ref.hpp"

#include "quorvane/model.hpp"

namespace quorvane::python {

// The dictionary of one analysis: the keys in the JSON text's order, str,
// int, list, dict and None values equal to what json.loads gives for
// result_to_json(result). Null with an exception set on failure; a text
// that is not UTF-8 (which the JSON text would carry as U+FFFD) raises
// UnicodeDecodeError, so that the caller can take the JSON route for it.
// Called with the interpreter lock held.
PyObject* result_object(const AnalysisResult& result);

}  // namespace quorvane::python

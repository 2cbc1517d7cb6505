// What the parse did beyond the plain walk of the syntax tree.
#pragma once

namespace quorvane::parser {

// Which of the parse mends (misplaced newlines, heredoc start lines,
// redirections around pipelines and lists, separator order, heredoc start
// lines rewritten as bash reads them, coproc) shaped a parse's
// result. Nothing in the analysis reads it; the tests use it to tell the
// results those rules touch from the ones that must come out exactly as before.
struct WalkTrace {
    bool newline_repair = false;      // misplaced newlines were ended before the walk
    bool heredoc_statements = false;  // statements on a heredoc's start line were walked
    bool redirect_wrapper = false;    // a redirection around a pipeline or list was walked through
    bool sequence_moved = false;      // a statement separator went in front of the statement's own connectors
    bool heredoc_repair = false;      // a heredoc start line was rewritten as bash reads it before the walk
    bool coproc_repair = false;       // a coproc keyword was blanked before the walk
    bool prefix_repair = false;       // ! or time before a compound command was blanked before the walk
    bool joined_repair = false;       // a # joined to a word by a line continuation was made part of it before the walk

    bool any() const noexcept { return newline_repair || heredoc_statements || redirect_wrapper || sequence_moved || heredoc_repair ||
               coproc_repair || prefix_repair || joined_repair; }
};

}  // namespace quorvane::parser

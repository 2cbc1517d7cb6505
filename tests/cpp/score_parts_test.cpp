/*
 * Checks that the breakdown of a command's score agrees with the score from the analysis itself.
 * Each corpus row is analysed twice, without and with a context, and the parts of every resulting
 * sub-command are recomputed and tied together: six parts sum to a base, base and patterns combine
 * into a raw value, and the clamped raw value is the score. Two hand-computed commands then pin
 * exact numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analyzer/analyzer.hpp"
#include "corpus_rows.hpp"
#include "quorvane/analysis.hpp"

namespace quorvane {
namespace {

// The parts shown to people must add up to the score the analysis gives,
// for every command of the benchmark corpus, with and without a context.
TEST(ScoreParts, SumToTheScoreOverTheCorpus) {
    AnalysisContext context;
    context.cwd = "/home/dev/app/src";
    context.project_root = "/home/dev/app";
    context.home_dir = "/home/dev";
    context.protected_paths = {"secret"};
    context.is_zsh = true;

    std::size_t subs = 0;
    std::size_t with_patterns = 0;
    for (const std::string& line : bench::read_rows(QUORVANE_SOURCE_DIR "/bench/corpus.txt")) {
        // The casts give both list elements one type, which the loop needs to deduce its list. The
        // same pointer must reach analyze and score_parts, or the two would score under different
        // conditions.
        for (const AnalysisContext* ctx : {static_cast<const AnalysisContext*>(nullptr), static_cast<const AnalysisContext*>(&context)}) {
            const AnalysisResult result = analyze(line, ctx, nullptr);
            for (const SubCommandResult& sub : result.sub_commands) {
                const ScoreParts parts = score_parts(sub, ctx);
                ASSERT_EQ(parts.score, sub.score) << line;
                ASSERT_EQ(parts.intent + parts.scope + parts.sensitivity + parts.flags + parts.reversibility +
                              parts.context,
                          parts.base)
                    << line;
                // The smaller side adds a quarter of itself, rounded down, only from 21 up: 40 and
                // 30 give 40 + 7 = 47, while 40 and 20 stay 40.
                const int larger = std::max(parts.base, parts.patterns);
                const int smaller = std::min(parts.base, parts.patterns);
                ASSERT_EQ(parts.raw, smaller >= 21 ? larger + smaller / 4 : larger) << line;
                ASSERT_EQ(parts.score, std::clamp(parts.raw, 0, 100)) << line;
                ++subs;
                with_patterns += parts.patterns > 0 ? 1 : 0;
            }
        }
    }
    // Without these floors an empty corpus would pass, since the loops would assert nothing.
    // Sub-commands count once per context pass.
    EXPECT_GT(subs, 20000u);
    EXPECT_GT(with_patterns, 100u);  // the corpus exercises the pattern part
}

TEST(ScoreParts, KnownCommands) {
    // rm -rf / without a context: 45 + 40 + 0 + 30 + 15 + 5 = 135, clamped.
    const AnalysisResult rm = analyze("rm -rf /", nullptr, nullptr);
    EXPECT_EQ(score_parts(rm.sub_commands[0], nullptr), (ScoreParts{45, 40, 0, 30, 15, 5, 0, 135, 135, 100}));
    // cat .env: 10 + 0 + 25 + 0 - 10 + 5 = 30.
    const AnalysisResult cat = analyze("cat .env", nullptr, nullptr);
    EXPECT_EQ(score_parts(cat.sub_commands[0], nullptr), (ScoreParts{10, 0, 25, 0, -10, 5, 0, 30, 30, 30}));
}

}  // namespace
}  // namespace quorvane

/*
 * Pins the path helpers: normalising, scope, sensitivity lookup, glob matching, resolving against
 * a context and weighting by context. Each table test runs literal paths through one helper, and
 * contexts come from make_context and are passed by pointer where a missing context is allowed.
 * The expectations treat a path as text: no files are created, ".." and quotes stay as written,
 * and several rules are plain byte prefixes. The last test feeds malformed and extreme texts to
 * the helpers together and checks general properties in place of exact results.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.hpp"
#include "rules/rules.hpp"

namespace quorvane {
namespace {

// The first three parameters share a type, so swapping them compiles silently; the order is
// working directory, project root, home. An empty string is not the same as std::nullopt: it
// counts as a value that is present.
AnalysisContext make_context(std::optional<std::string> cwd, std::optional<std::string> project_root,
                             std::optional<std::string> home_dir, std::vector<std::string> protected_paths = {}) {
    AnalysisContext context;
    context.cwd = std::move(cwd);
    context.project_root = std::move(project_root);
    context.home_dir = std::move(home_dir);
    context.protected_paths = std::move(protected_paths);
    return context;
}

// Only slashes are touched. "a//b///c/" first shrinks to "a/b/c/" and then loses its trailing
// slash, while "." and ".." stay, so "/./" gives "/.". A path made only of slashes keeps one.
TEST(NormalizePath, CollapsesSlashRunsAndDropsTrailingSlash) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"/", "/"},          {"//", "/"},        {"///", "/"},           {"a//b///c/", "a/b/c"}, {"~/", "~"},
        {"/./", "/."},       {"", ""},           {"a//", "a"},           {"///a///", "/a"},      {"./x", "./x"},
        {"../a/..", "../a/.."}, {"$HOME//x", "$HOME/x"}, {"\"/etc//x\"", "\"/etc/x\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path(in), out) << in;
}

TEST(ClassifyScope, RootHomeSystemAndSingleFile) {
    // The home directory is given with a trailing slash and still has to match "/home/u", so both
    // sides are compared in normalised form.
    const AnalysisContext home = make_context(std::nullopt, std::nullopt, "/home/u/");
    struct Case {
        std::string_view path;
        // Null means that no context is known. "~" is still Home then, but "/home/u" is an
        // ordinary path, because nothing says that it is the home directory.
        const AnalysisContext* context;
        PathScope scope;
    };
    // Rows such as "/sbi" stop one letter short of a system prefix and fall back to SingleFile, as
    // do a system path without its leading slash and one wrapped in quotes. "." and "*" are not
    // expanded.
    const std::vector<Case> cases = {
        {"/", nullptr, PathScope::Root},
        {"///", nullptr, PathScope::Root},
        {"~", nullptr, PathScope::Home},
        {"~/", nullptr, PathScope::Home},
        {"~/x", nullptr, PathScope::SingleFile},
        {"/etc", nullptr, PathScope::System},
        {"/etc/passwd/", nullptr, PathScope::System},
        {"//etc/passwd", nullptr, PathScope::System},  // prefixes are tested after normalising
        {"/sbin/x", nullptr, PathScope::System},
        {"/etcetera", nullptr, PathScope::System},  // plain byte prefixes
        {"/variable", nullptr, PathScope::System},
        {"/boot", nullptr, PathScope::System},
        {"/sbi", nullptr, PathScope::SingleFile},
        {"/pro", nullptr, PathScope::SingleFile},
        {"/us", nullptr, PathScope::SingleFile},
        {"etc/passwd", nullptr, PathScope::SingleFile},
        {"/home/u/", &home, PathScope::Home},
        {"/home/u", &home, PathScope::Home},
        {"/home//u//", &home, PathScope::Home},
        {"/home/u/x", &home, PathScope::SingleFile},
        {"/home/u", nullptr, PathScope::SingleFile},
        {"/", &home, PathScope::Root},
        {".", nullptr, PathScope::SingleFile},
        {"*", nullptr, PathScope::SingleFile},
        {"", nullptr, PathScope::SingleFile},
        {"\"/etc/passwd\"", nullptr, PathScope::SingleFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_scope(c.path, c.context), c.scope) << c.path << (c.context ? " with home" : "");
    }
}

TEST(SensitivePathTable, RowsAndOrder) {
    const auto table = sensitive_path_table();
    // Guards the indexing below, whose highest index, 50, is the last of the 51 rows.
    ASSERT_EQ(table.size(), 51u);
    // No built-in row may use Protected.
    for (const PathRule& rule : table) EXPECT_NE(rule.sensitivity, Sensitivity::Protected) << rule.pattern;
    struct Row {
        // Positions are pinned because order matters to the lookup: between matching rows of equal
        // rank the earlier one is reported.
        std::size_t index;
        std::string_view pattern;
        Sensitivity sensitivity;
        std::string_view description;
    };
    // A sample of the table, including its first and last rows. An insertion anywhere shifts the
    // later indices, so both the size and these numbers need updating with it.
    for (const Row& row : std::vector<Row>{
             {0, ".env", Sensitivity::Secrets, "Environment secrets"},
             {5, ".aws/config", Sensitivity::Config, "AWS config"},
             {18, "id_rsa", Sensitivity::Secrets, "RSA private key"},
             {31, "/etc/ssh/*", Sensitivity::System, "SSH server config"},
             {32, "/proc/*/environ", Sensitivity::System, "Process environment"},
             {34, ".gitconfig", Sensitivity::Config, "Git config"},
             {48, "docker-compose.yml", Sensitivity::Config, "Container orchestration"},
             {49, ".terraform/*", Sensitivity::Secrets, "Terraform state (may contain secrets)"},
             {50, "terraform.tfstate", Sensitivity::Secrets, "Terraform state file"},
         }) {
        EXPECT_EQ(table[row.index].pattern, row.pattern) << row.index;
        EXPECT_EQ(table[row.index].sensitivity, row.sensitivity) << row.index;
        EXPECT_EQ(table[row.index].description, row.description) << row.index;
    }
}

// When several rows match, the most severe one wins. "/etc/ssh/terraform.tfstate" matches row 31
// (System) and then row 50 (Secrets), which replaces it; for "/etc/ssh/id_rsa" the Secrets row 18
// comes first and row 31 cannot displace it.
TEST(LookupSensitivity, AnchoringAndMostSevereMatch) {
    struct Case {
        std::string_view path;
        // Empty when no rule should match; the description of such a row is not compared.
        std::optional<Sensitivity> sensitivity;
        std::string_view description;
    };
    using enum Sensitivity;
    // Leading "./" parts are ignored even when repeated, but "~/" is not removed. That is why
    // "./.ssh/config" matches a rule anchored at the start and "~/.ssh/config" does not.
    const std::vector<Case> cases = {
        {".env", Secrets, "Environment secrets"},
        {"./.env", Secrets, "Environment secrets"},
        {"././.env", Secrets, "Environment secrets"},
        {"config/.env.production", Secrets, "Environment secrets variant"},
        {".envrc", std::nullopt, ""},
        {"~/.ssh/id_rsa", Secrets, "RSA private key"},  // last component
        {".ssh/config", Secrets, "SSH keys and config"},
        {"./.ssh/config", Secrets, "SSH keys and config"},
        {"~/.ssh/config", std::nullopt, ""},  // ".ssh/*" is anchored at the start
        {"/etc/shadow", System, "Password hashes"},
        {"x/etc/shadow", std::nullopt, ""},  // a row starting with "/" is anchored at the start
        {"/etc/shadow.bak", std::nullopt, ""},
        {"/proc/42/environ", System, "Process environment"},
        {"/proc/self/environ", System, "Process environment"},  // equal rank: the earlier row stays
        {"x/.git/config", Config, "Repo git config"},           // suffix rule
        {"home/.aws/config", Config, "AWS config"},
        {"/tmp/id_rsa.pub", std::nullopt, ""},
        {"/etc/ssh/id_rsa", Secrets, "RSA private key"},             // rank 25 first, rank 20 does not replace
        {"/etc/ssh/sshd_config", System, "SSH server config"},
        {"/etc/ssh/terraform.tfstate", Secrets, "Terraform state file"},  // later, strictly more severe row wins
        {".vscode/terraform.tfstate", Secrets, "Terraform state file"},
        {".vscode/settings.json", Config, "VS Code config"},
        {"certs/server.pem", Secrets, "TLS/SSH private key"},
        {".pem", Secrets, "TLS/SSH private key"},
        {"src/Makefile", Config, "Build configuration"},
        {"makefile", std::nullopt, ""},
        {"\"/etc/passwd\"", std::nullopt, ""},  // quotes are kept, so nothing matches
        {"", std::nullopt, ""},
        {"/", std::nullopt, ""},
        {"./", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto match = lookup_sensitivity(c.path);
        // Requires both optionals to be set or both to be empty, so the single check on the next
        // line covers both dereferences below.
        ASSERT_EQ(match.has_value(), c.sensitivity.has_value()) << c.path;
        if (!match) continue;
        EXPECT_EQ(match->sensitivity, *c.sensitivity) << c.path;
        EXPECT_EQ(match->description, c.description) << c.path;
    }
}

// The pattern selects one of three modes: no wildcard, "?" alone, or any "*". In the last mode a
// "?" is an ordinary character.
TEST(GlobMatch, PatternKinds) {
    struct Case {
        // Text comes before pattern, and both have the same type, so a swapped row compiles and
        // tests something else.
        std::string_view text;
        std::string_view pattern;
        bool expected;
    };
    const std::vector<Case> cases = {
        // No wildcard: the whole text, or a last part after "/".
        {"id_rsa", "id_rsa", true},
        {"a/id_rsa", "id_rsa", true},
        {"/id_rsa", "id_rsa", true},
        {"aid_rsa", "id_rsa", false},
        {"id_rsa/", "id_rsa", false},
        {"", "", true},
        {"", "a", false},
        // "?" without "*": equal byte length, then one character per "?".
        {"ab", "a?", true},
        {"abc", "a?", false},
        {"a", "a?", false},
        {"xb", "a?", false},
        {"\xc3\xa9", "??", true},     // one two-byte character, then the text ends
        {"\xc3\xa9" "a", "?ab", true},  // characters are compared, not bytes
        {"\xff\xfe", "??", true},     // bytes that are not UTF-8 count one each
        {"\xed\xa0\x80", "???", true},
        {"\xe2\x82", "?x", false},  // truncated sequence
        // "*": anchored first and last parts, middle parts left to right.
        {"anything", "*", true},
        {"", "*", true},
        {"", "**", true},
        {".env.local", ".env.*", true},
        {".env.", ".env.*", true},
        {".env", ".env.*", false},
        {"a.pem", "*.pem", true},
        {"pem", "*.pem", false},
        {"/proc/1/environ", "/proc/*/environ", true},
        {"/proc/environ", "/proc/*/environ", false},  // prefix and suffix may not overlap
        {"aa", "a*a", true},
        {"a", "a*a", false},
        {"abXcdYef", "ab*cd*ef", true},
        {"abcdef", "ab*cd*ef", true},
        {"abef", "ab*cd*ef", false},
        {"xaybx", "*a*b*", true},
        {"xbyax", "*a*b*", false},  // middle parts in order
        {"x?y", "x*?y", true},      // "?" is literal next to "*"
        {"xAy", "x*?y", false},
        {".ssh/config", ".ssh/*", true},
        {"~/.ssh/config", ".ssh/*", false},
    };
    for (const Case& c : cases) EXPECT_EQ(glob_match(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

// The base is the working directory if present, otherwise the project root. With neither, the
// relative path comes back without a base.
TEST(ResolvePath, RelativePathsJoinTheWorkingDirectoryOrProjectRoot) {
    // Both bases are set and differ, so a result under "/p" shows that the working directory takes
    // precedence.
    const AnalysisContext cwd = make_context("/p", "/q", std::nullopt);
    const AnalysisContext cwd_slash = make_context("/p//", std::nullopt, std::nullopt);
    // Joining onto "/" must give "/x" and not "//x".
    const AnalysisContext cwd_root = make_context("/", std::nullopt, std::nullopt);
    const AnalysisContext root_only = make_context(std::nullopt, "/q", std::nullopt);
    const AnalysisContext empty_cwd = make_context("", "/q", std::nullopt);
    // A home directory is set, yet it does not serve as a base for relative paths.
    const AnalysisContext none = make_context(std::nullopt, std::nullopt, "/home/u");
    struct Case {
        const AnalysisContext* context;
        std::string_view path;
        std::string_view resolved;
    };
    // "./" is dropped in front of a name, but a lone "." is joined as it stands and gives "/p/.".
    // "~/x" counts as anchored already and is not joined, whereas "$HOME/x" is treated as a
    // relative name and never expanded.
    const std::vector<Case> cases = {
        {&cwd, "x", "/p/x"},
        {&cwd, "./x", "/p/x"},
        {&cwd, "././x", "/p/x"},
        {&cwd, ".//x", "/p/x"},
        {&cwd, ".", "/p/."},
        {&cwd, "", "/p"},
        {&cwd, "../x", "/p/../x"},
        {&cwd, "~/x", "~/x"},
        {&cwd, "/a//b/", "/a/b"},
        {&cwd, "$HOME/x", "/p/$HOME/x"},
        {&cwd_slash, "x/", "/p/x"},
        {&cwd_root, "x", "/x"},
        {&root_only, "x", "/q/x"},
        {&empty_cwd, "x//y", "x/y"},  // an empty working directory is still the chosen base
        {&none, "x", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_path(c.path, *c.context), c.resolved) << c.path;
}

// The weight is a sum. A write or delete adds -10 inside the project and 20 outside it, a build or
// cache directory inside the project adds -15 for any tested intent, home adds 15 and a protected
// match adds 25. So "./build/app.o" gives -10 - 15 = -25 for Delete and -15 for Read.
TEST(PathContextWeight, ProjectHomeAndProtectedPoints) {
    using enum Intent;
    // The working directory equals the project root, so relative paths in these rows land inside
    // the project.
    const AnalysisContext project = make_context("/p", "/p", std::nullopt);
    const AnalysisContext proj_prefix = make_context("/proj", "/proj", std::nullopt);
    const AnalysisContext home_outside = make_context("/p", "/p", "/home/u");
    // With the working directory inside home, the home directory itself still earns the 15 points,
    // but a file such as ".bashrc" in it does not.
    const AnalysisContext home_inside = make_context("/home/u/work", "/p", "/home/u");
    const AnalysisContext home_no_cwd = make_context(std::nullopt, "/p", "/home/u");
    const AnalysisContext empty = make_context(std::nullopt, std::nullopt, std::nullopt);
    // "/srv/data" matches both entries and still gets 25, not 50.
    const AnalysisContext protect = make_context(std::nullopt, std::nullopt, std::nullopt, {"/srv", "data"});
    // An empty entry matches any path, the empty one included.
    const AnalysisContext protect_empty = make_context(std::nullopt, std::nullopt, std::nullopt, {""});
    // Reaches the top of the range: deleting "/home/u/.bashrc" adds 20 for outside the project, 15
    // for home and 25 for the protected entry, 60 in total.
    const AnalysisContext everything = make_context("/p", "/p", "/home/u", {".bashrc"});
    const AnalysisContext empty_cwd = make_context("", "/p", std::nullopt);
    struct Case {
        // Null gives a flat 5 whatever the path, which differs from a context with nothing set,
        // where the weight is 0.
        const AnalysisContext* context;
        std::string_view path;
        Intent intent;
        int weight;
    };
    const std::vector<Case> cases = {
        {nullptr, "/etc/passwd", Write, 5},
        {nullptr, "", Read, 5},
        {&project, "./src/main.c", Write, -10},
        {&project, "./src/main.c", Read, 0},
        {&project, "./build/app.o", Delete, -25},
        {&project, "./build/app.o", Read, -15},
        {&project, "output/x", Read, -15},       // "out" is a byte prefix
        {&project, "distribution", Write, -25},  // so is "dist"
        {&project, "src/build", Write, -10},
        {&project, "/p//node_modules/x", Delete, -25},
        {&project, "./.nuxt/x", Delete, -25},
        {&project, "target/debug", Delete, -25},
        {&project, "tmp/x", Write, -25},
        {&project, ".cache/pip", Read, -15},
        {&project, "__pycache__/m.pyc", Delete, -25},
        {&project, ".next/x", Write, -25},
        {&project, ".nextjs/x", Write, -25},  // a byte prefix: ".next" counts
        {&project, "cache/x", Write, -10},
        {&project, "/etc/hosts", Write, 20},
        {&project, "/etc/hosts", Read, 0},
        {&project, "/etc/hosts", Execute, 0},
        {&project, "../x", Write, -10},  // ".." is not resolved
        {&project, "~/x", Delete, 20},
        {&proj_prefix, "/projects/x", Write, -10},  // "/projects" starts with "/proj"
        {&home_outside, "/home/u/.bashrc", Write, 35},
        {&home_outside, "/home/u/.bashrc", Read, 15},
        {&home_inside, "/home/u/.bashrc", Write, 20},
        {&home_inside, "/home/u", Write, 35},
        {&home_inside, "/home/u/", Write, 35},
        {&home_no_cwd, "/home/u/.bashrc", Write, 20},  // home points need a working directory
        {&empty, "/etc/passwd", Write, 0},
        {&empty, "x", Delete, 0},
        {&protect, "/srv/data", Read, 25},  // once, however many match
        {&protect, "/srv", Write, 25},
        {&protect, "/opt/x", Write, 0},
        {&protect_empty, "anything", Read, 25},
        {&protect_empty, "", Read, 25},
        {&everything, "/home/u/.bashrc", Delete, 60},
        {&empty_cwd, "src/x", Write, 20},  // not joined, so outside the project
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_context_weight(c.path, c.intent, c.context), c.weight)
            << c.path << " as " << to_string(c.intent);
    }
}

// Odd texts fed everywhere: every function returns, results stay in range.
TEST(PathFunctions, OddInputIsHandled) {
    // Texts with an embedded NUL are built with an explicit length, since a bare literal would be
    // cut at the first NUL. The run of 300 stars also serves as a pattern below, where a matcher
    // that tried every split would take far too long.
    const std::vector<std::string> texts = {
        "",
        std::string(1, '\0'),
        std::string("/\0/", 3),
        "\xff\xfe\xfd",
        "\xc3",                      // truncated two-byte sequence
        "\xe2\x82",                  // truncated three-byte sequence
        "\xf0\x9f\x98",              // truncated four-byte sequence
        "\xed\xa0\x80",              // lone surrogate
        "\xed\xb0\x80/\xed\xa0\x80", // reversed surrogate halves around a slash
        "\xc0\xaf",                  // overlong "/"
        "\xf4\x90\x80\x80",          // beyond the last code point
        "?",
        "*",
        "**?*",
        "/",
        "////",
        "./",
        "././",
        "~",
        std::string(300, '/'),
        std::string(300, '*') + "x",
        "/p/\xe2\x80\xa8/x",
    };
    for (const std::string& a : texts) {
        // The odd text fills every field, so it acts as working directory, project root, home and
        // protected entry at once.
        const AnalysisContext context = make_context(a, a, a, {a});
        const std::string normal = normalize_path(a);
        // Normalising must be idempotent: a second pass changes nothing, even for malformed bytes.
        EXPECT_EQ(normalize_path(normal), normal);
        EXPECT_EQ(normal.find("//"), std::string::npos);
        (void)classify_scope(a, nullptr);
        (void)classify_scope(a, &context);
        (void)lookup_sensitivity(a);
        (void)lookup_command(a);
        (void)lookup_capabilities(a);
        // Each text meets every other one, and itself, both as glob text and as pattern: 22 texts
        // give 484 pairs.
        for (const std::string& b : texts) {
            (void)glob_match(a, b);
            // Leaves the project root unset, so the weights below are also taken from a context
            // that has a working directory but no project.
            const AnalysisContext other = make_context(b, std::nullopt, b, {b});
            (void)resolve_path(a, other);
            for (const Intent intent : {Intent::Read, Intent::Write, Intent::Delete}) {
                for (const AnalysisContext* ctx : {&context, &other}) {
                    const int weight = path_context_weight(b, intent, ctx);
                    // The bounds follow from the points: the lowest sum is -10 - 15 = -25 and the
                    // highest is 20 + 15 + 25 = 60. A change to any of these points must move the
                    // limits too.
                    EXPECT_GE(weight, -25);
                    EXPECT_LE(weight, 60);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvane

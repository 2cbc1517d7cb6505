// Binary inspection: binutils' nm, objdump, readelf, size and strings, and
// xxd and hexdump. From their --help on this Debian machine (binutils 2.40,
// xxd 2022-01-14, util-linux 2.38). Binutils read more options from an
// operand "@FILE"; --plugin loads a library; objdump -S and -I print source
// files the binary names, and the DWARF dumps follow links to other files.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

constexpr OptionRow kNm[] = {
    {"-a --debug-syms -A --print-file-name -B --no-demangle --recurse-limit --no-recurse-limit -D --dynamic -e -g"
     " --extern-only -j --just-symbols -l --line-numbers -n --numeric-sort -o -p --no-sort -P --portability -r"
     " --reverse-sort -S --print-size -s --print-armap --quiet --size-sort --special-syms --synthetic"
     " -u --undefined-only -U --defined-only -W --no-weak --with-symbol-versions", None, Plain, Reads},
    {"-f --format -t --radix --target --ifunc-chars --unicode -X", Required, Plain, Reads},
    {"-C --demangle", Optional, Plain, Reads},
    {"--plugin", Required, Program, Loads},
    {"-h --help -V --version", None, Plain, Reads},
};
constexpr OptionRow kObjdump[] = {
    {"-a --archive-headers -f --file-headers -p --private-headers -h --headers --section-headers -x --all-headers"
     " -d -D --disassemble-all -s --full-contents -g --debugging -e --debugging-tags -G --stabs -t --syms -T"
     " --dynamic-syms -r --reloc -R --dynamic-reloc -i --info -l --line-numbers -F --file-offsets"
     " --recurse-limit --no-recurse-limit -w --wide -z --disassemble-zeroes --no-addresses --prefix-addresses"
     " --show-raw-insn --no-show-raw-insn --show-all-symbols --special-syms --inlines --visualize-jumps",
     None, Plain, Reads},
    {"-P --private -b --target -m --architecture -j --section -M --disassembler-options --endian --start-address"
     " --stop-address --insn-width --adjust-vma --disassembler-color --unicode", Required, Plain, Reads},
    {"--disassemble -C --demangle", Optional, Plain, Reads},
    {"--plugin", Required, Program, Loads},
    {"-v --version -H --help", None, Plain, Reads},
};
constexpr OptionRow kReadelf[] = {
    {"-a --all -h --file-header -l --program-headers --segments -S --section-headers --sections -g --section-groups"
     " -t --section-details -e --headers -s --syms --symbols --dyn-syms --lto-syms --sym-base -n --notes -r --relocs"
     " -u --unwind -d --dynamic -V --version-info -A --arch-specific -c --archive-index -D --use-dynamic -L"
     " --lint --enable-checks -I --histogram -W --wide -T --silent-truncation -C --demangle --no-demangle"
     " --recurse-limit --no-recurse-limit -z --decompress", None, Plain, Reads},
    {"-x --hex-dump -p --string-dump -R --relocated-dump --unicode -U", Required, Plain, Reads},
    {"-H --help -v --version", None, Plain, Reads},
};
constexpr OptionRow kSize[] = {
    {"-A -B -G -o -d -x -t --totals -f --common", None, Plain, Reads},
    {"--format --radix --target", Required, Plain, Reads},
    {"-h -H -? --help -v -V --version", None, Plain, Reads},
};
constexpr OptionRow kStrings[] = {
    {"-a --all -d --data -f --print-file-name -w --include-all-whitespace -o", None, Plain, Reads},
    {"-n --bytes -t --radix -T --target -e --encoding --unicode -U -s --output-separator", Required, Plain, Reads},
    {"-#", None, Plain, Reads},
    {"-h --help -v -V --version", None, Plain, Reads},
};
// xxd: its second operand is a file it writes (a guarded option); -r turns a
// dump back into bytes, written to standard output or that file.
constexpr OptionRow kXxd[] = {
    {"-a -autoskip -b -bits -C -capitalize -e -E -EBCDIC -i -include -p -ps -postscript -plain -r -revert -u -d", None,
     Plain, Reads},
    {"-c -cols -g -groupsize -l -len -n -name -o -offset -s -seek", Required, Plain, Reads},
    {"-h -help -v -version", None, Plain, Reads},
};
constexpr OptionRow kHexdump[] = {
    {"-b --one-byte-octal -c --one-byte-char -C --canonical -d --two-bytes-decimal -o --two-bytes-octal -x"
     " --two-bytes-hex -v --no-squeezing", None, Plain, Reads},
    {"-e --format -n --length -s --skip", Required, Plain, Reads},
    {"-L --color", Optional, Plain, Reads},
    {"-f --format-file", Required, PathRead, Reads},
    {"-h --help -V --version", None, Plain, Reads},
};

constexpr ToolModel kModels[] = {
    {"nm", Style::Gnu, kNm, O::PathRead, {}, Special::ResponseFiles, false, false},
    {"objdump", Style::Gnu, kObjdump, O::PathRead, {}, Special::ResponseFiles, false, false},
    {"readelf", Style::Gnu, kReadelf, O::PathRead, {}, Special::ResponseFiles, false, false},
    {"size", Style::Gnu, kSize, O::PathRead, {}, Special::ResponseFiles, false, false},
    {"strings", Style::Gnu, kStrings, O::PathRead, {}, Special::ResponseFiles, true, false},
    {"xxd", Style::SingleDash, kXxd, O::PathRead, {}, Special::None, true, false, {}, 1},
    {"hexdump", Style::Gnu, kHexdump, O::PathRead, {}, Special::None, true, false},
};

}  // namespace

std::span<const ToolModel> binary_inspection_models() noexcept { return kModels; }

}  // namespace quorvane::decision

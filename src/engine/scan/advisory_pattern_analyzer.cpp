#include "engine/scan/advisory_pattern_analyzer.h"

#include <algorithm>
#include <array>
#include <utility>

#include <utf8proc.h>

#include "engine/support/saturating.h"
#include "engine/support/unicode.h"

namespace quorvane::AdvisoryPatternAnalyzer {

namespace {

using CodePoints = std::vector<utf8proc_int32_t>;

// Decodes text that is already valid UTF-8.
CodePoints decode(std::string_view s) {
    CodePoints out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + i,
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        if (n <= 0) {
            cp = 0xFFFD;
            ++i;
        } else {
            i += static_cast<std::size_t>(n);
        }
        out.push_back(cp);
    }
    return out;
}

std::string encode(CodePoints::const_iterator first, CodePoints::const_iterator last) {
    std::string out;
    for (auto it = first; it != last; ++it) {
        utf8proc_uint8_t buf[4];
        const auto w = utf8proc_encode_char(*it, buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(w));
    }
    return out;
}

bool isDecimalDigit(utf8proc_int32_t cp) { return utf8proc_category(cp) == UTF8PROC_CATEGORY_ND; }

bool isNumeric(utf8proc_int32_t cp) {
    const auto c = utf8proc_category(cp);
    return c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
}

// Space separators and the tab; line breaks are not trimmed.
bool isTrimmedWhitespace(utf8proc_int32_t cp) { return cp == 0x09 || utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS; }

bool isSeparator(utf8proc_int32_t cp) { return cp == ' ' || cp == '_' || cp == '-'; }

// Case-insensitive comparison with a lower-case ASCII letter (simple case folding: the Kelvin sign
// folds to "k"; nothing else outside ASCII folds onto the letters used here).
bool foldsTo(utf8proc_int32_t cp, char letter) {
    const auto l = static_cast<utf8proc_int32_t>(static_cast<unsigned char>(letter));
    return cp == l || cp == l - 32 || (letter == 'k' && cp == 0x212A);
}

using Iter = CodePoints::const_iterator;

// Matches `word` case-insensitively at `it`; advances past it on success.
bool eatWord(Iter& it, Iter end, std::string_view word) {
    Iter p = it;
    for (const char c : word) {
        if (p == end || !foldsTo(*p, c)) {
            return false;
        }
        ++p;
    }
    it = p;
    return true;
}

// Counts the decimal digits at `it` (at most `most`) and advances past them.
std::size_t eatDigits(Iter& it, Iter end, std::size_t most) {
    std::size_t n = 0;
    while (it != end && n < most && isDecimalDigit(*it)) {
        ++it;
        ++n;
    }
    return n;
}

void eatSeparators(Iter& it, Iter end) {
    while (it != end && isSeparator(*it)) {
        ++it;
    }
}

// The five version suffixes, each a whole-match test of [it, end). Every suffix may be preceded by
// a run of blanks, underscores and hyphens, taken away with it. The separator run is skipped
// greedily: no suffix begins with a separator, so nothing needs to be given back.

// "(N)" with one to three digits: a copy number.
bool copyNumberSuffix(Iter it, Iter end) {
    eatSeparators(it, end);
    if (it == end || *it != '(') {
        return false;
    }
    ++it;
    const std::size_t digits = eatDigits(it, end, 3);
    if (digits == 0 || it == end || *it != ')') {
        return false;
    }
    return ++it == end;
}

// "kopie" or "copy", optionally with one blank and a number.
bool copyWordSuffix(Iter it, Iter end) {
    eatSeparators(it, end);
    if (!eatWord(it, end, "kopie") && !eatWord(it, end, "copy")) {
        return false;
    }
    if (it == end) {
        return true;
    }
    if (*it != ' ') {
        return false;
    }
    ++it;
    return eatDigits(it, end, 3) >= 1 && it == end;
}

// "v" and a version number.
bool versionNumberSuffix(Iter it, Iter end) {
    eatSeparators(it, end);
    if (it == end || !foldsTo(*it, 'v')) {
        return false;
    }
    ++it;
    return eatDigits(it, end, 3) >= 1 && it == end;
}

// A state word, optionally followed directly by a number.
bool stateWordSuffix(Iter it, Iter end) {
    static constexpr std::array<std::string_view, 8> words = {"final", "fertig", "neu",     "new",
                                                              "old",   "alt",    "entwurf", "draft"};
    eatSeparators(it, end);
    for (const auto word : words) {
        Iter p = it;
        if (eatWord(p, end, word)) {
            eatDigits(p, end, 3);
            if (p == end) {
                return true;
            }
        }
    }
    return false;
}

// A bare number.
bool bareNumberSuffix(Iter it, Iter end) {
    eatSeparators(it, end);
    return eatDigits(it, end, 3) >= 1 && it == end;
}

// Every suffix ends in ")", a decimal digit or the last letter of one of its words, so a stem that
// ends in anything else has nothing to cut.
bool canEndSuffix(utf8proc_int32_t cp) {
    if (cp == ')' || isDecimalDigit(cp)) {
        return true;
    }
    for (const char last : std::string_view("eylgtwdfu")) { // kopie, copy, final, fertig, alt, new, ...
        if (foldsTo(cp, last)) {
            return true;
        }
    }
    return false;
}

using SuffixMatcher = bool (*)(Iter, Iter);
constexpr std::array<SuffixMatcher, 5> suffixMatchers = {copyNumberSuffix, copyWordSuffix, versionNumberSuffix,
                                                         stateWordSuffix, bareNumberSuffix};

// Start of the leftmost match that reaches the end of the text, if any.
std::optional<std::size_t> leftmostMatchToEnd(const CodePoints& text, SuffixMatcher matcher) {
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (matcher(text.begin() + static_cast<std::ptrdiff_t>(start), text.end())) {
            return start;
        }
    }
    return std::nullopt;
}

CodePoints trimmed(CodePoints::const_iterator first, CodePoints::const_iterator last) {
    while (first != last && isTrimmedWhitespace(*first)) {
        ++first;
    }
    while (last != first && isTrimmedWhitespace(*(last - 1))) {
        --last;
    }
    return CodePoints(first, last);
}

// Name split at its last dot; a leading dot (a hidden file) starts no extension.
std::pair<std::string, std::string> stemAndExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {name, std::string()};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool modifiedBefore(const FileFacts& a, const FileFacts& b) {
    // An absent date is the most distant past.
    if (!b.modifiedAt) {
        return false;
    }
    if (!a.modifiedAt) {
        return true;
    }
    return *a.modifiedAt < *b.modifiedAt;
}

} // namespace

std::int64_t VersionChain::supersededBytes() const {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        sum = saturatingAdd(sum, files[i].allocatedBytes);
    }
    return sum;
}

std::optional<std::string> versionBaseName(std::string_view rawName) {
    // Names that are not valid UTF-8 are read with U+FFFD in place of their stray bytes.
    const std::string name = unicode::sanitizedUTF8(rawName);
    const auto [stemText, extension] = stemAndExtension(name);
    const CodePoints whole = decode(stemText);
    CodePoints stem = trimmed(whole.begin(), whole.end());
    if (stem.empty() || !canEndSuffix(stem.back())) {
        return std::nullopt;
    }
    bool shortened = false;
    for (;;) {
        bool cut = false;
        for (const SuffixMatcher matcher : suffixMatchers) {
            const auto start = leftmostMatchToEnd(stem, matcher);
            if (!start) {
                continue;
            }
            CodePoints rest = trimmed(stem.begin(), stem.begin() + static_cast<std::ptrdiff_t>(*start));
            if (unicode::graphemeCount(encode(rest.begin(), rest.end())) < 3) {
                continue;
            }
            stem = std::move(rest);
            cut = true;
            shortened = true;
            break;
        }
        if (!cut) {
            break;
        }
    }
    if (!shortened) {
        return std::nullopt;
    }
    std::string result = unicode::lowercased(encode(stem.begin(), stem.end()));
    if (!extension.empty()) {
        result += '.';
        result += unicode::lowercased(extension);
    }
    return result;
}

std::vector<VersionChain> versionChains(const std::vector<FileFacts>& in, std::int64_t minimumChainLength,
                                        std::int64_t minimumSupersededBytes) {
    struct Group {
        std::string baseName;
        std::string parentPath;
        std::vector<const FileFacts*> files; // copied only for a group long enough to be a chain
    };
    // Groups stay in the order of their first file, so equal superseded sizes rank by input order.
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> groupIndex;
    for (const FileFacts& file : in) {
        auto base = versionBaseName(file.name);
        if (!base) {
            continue;
        }
        // Canonically equivalent base names are one document; paths are keyed by their bytes.
        std::string key = file.parentPath;
        key.push_back('\0');
        key += unicode::nfc(*base);
        const auto [it, inserted] = groupIndex.emplace(std::move(key), groups.size());
        if (inserted) {
            groups.push_back(Group{std::move(*base), file.parentPath, {}});
        }
        groups[it->second].files.push_back(&file);
    }

    std::vector<VersionChain> chains;
    for (Group& group : groups) {
        if (static_cast<std::int64_t>(group.files.size()) < minimumChainLength) {
            continue;
        }
        std::stable_sort(group.files.begin(), group.files.end(),
                         [](const FileFacts* a, const FileFacts* b) { return modifiedBefore(*a, *b); });
        std::vector<FileFacts> files;
        files.reserve(group.files.size());
        for (const FileFacts* file : group.files) {
            files.push_back(*file);
        }
        VersionChain chain{std::move(group.baseName), std::move(group.parentPath), std::move(files)};
        if (chain.supersededBytes() >= minimumSupersededBytes) {
            chains.push_back(std::move(chain));
        }
    }
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(chains.size());
    for (std::size_t i = 0; i < chains.size(); ++i) {
        order.emplace_back(chains[i].supersededBytes(), i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<VersionChain> sorted;
    sorted.reserve(chains.size());
    for (const auto& entry : order) {
        sorted.push_back(std::move(chains[entry.second]));
    }
    return sorted;
}

std::vector<FileFacts> agedInstallers(const std::vector<FileFacts>& in, Timestamp now, double olderThanSeconds,
                                      std::int64_t minimumBytes) {
    static constexpr std::array<std::string_view, 6> installerExtensions = {"dmg", "pkg", "iso",
                                                                            "msi", "exe", "app.zip"};
    std::vector<FileFacts> aged;
    for (const FileFacts& file : in) {
        if (file.allocatedBytes < minimumBytes || !file.modifiedAt) {
            continue;
        }
        if (!(now.secondsSince1970 - file.modifiedAt->secondsSince1970 > olderThanSeconds)) {
            continue;
        }
        const std::string lower = unicode::lowercased(file.name);
        const bool isInstaller =
            std::any_of(installerExtensions.begin(), installerExtensions.end(), [&](std::string_view extension) {
                return lower.size() > extension.size() && lower.ends_with(extension) &&
                       lower[lower.size() - extension.size() - 1] == '.';
            });
        if (isInstaller) {
            aged.push_back(file);
        }
    }
    std::stable_sort(aged.begin(), aged.end(),
                     [](const FileFacts& a, const FileFacts& b) { return a.allocatedBytes > b.allocatedBytes; });
    return aged;
}

std::string namePattern(std::string_view rawName) {
    const std::string name = unicode::sanitizedUTF8(rawName);
    const CodePoints cps = decode(name);
    std::string out;
    out.reserve(name.size());
    bool inNumber = false;
    std::size_t i = 0;
    while (i < cps.size()) {
        // One user-perceived character: a grapheme cluster, numeric when its first code point is.
        std::size_t j = i + 1;
        utf8proc_int32_t state = 0;
        while (j < cps.size() && !utf8proc_grapheme_break_stateful(cps[j - 1], cps[j], &state)) {
            ++j;
        }
        if (isNumeric(cps[i])) {
            if (!inNumber) {
                out.push_back('#');
            }
            inNumber = true;
        } else {
            out += encode(cps.begin() + static_cast<std::ptrdiff_t>(i), cps.begin() + static_cast<std::ptrdiff_t>(j));
            inNumber = false;
        }
        i = j;
    }
    return unicode::lowercased(out);
}

std::vector<SeriesFolder> seriesFolders(const std::vector<FileFacts>& sampledFiles,
                                        const std::unordered_map<std::string, std::int64_t>& fileCountByParent,
                                        std::int64_t minimumFileCount, double minimumShare,
                                        std::int64_t minimumSampleSize) {
    // Folders in the order of their first sampled file, each with its files in input order.
    std::vector<std::pair<std::string, std::vector<const FileFacts*>>> folders;
    std::unordered_map<std::string_view, std::size_t> folderIndex;
    for (const FileFacts& file : sampledFiles) {
        const auto [it, inserted] = folderIndex.emplace(file.parentPath, folders.size());
        if (inserted) {
            folders.emplace_back(file.parentPath, std::vector<const FileFacts*>{});
        }
        folders[it->second].second.push_back(&file);
    }

    std::vector<SeriesFolder> result;
    for (const auto& [parentPath, files] : folders) {
        if (static_cast<std::int64_t>(files.size()) < minimumSampleSize) {
            continue;
        }
        const auto count = fileCountByParent.find(parentPath);
        if (count == fileCountByParent.end() || count->second < minimumFileCount) {
            continue;
        }
        // Tally in the order patterns are first met; on a tie the first met wins.
        std::vector<std::pair<std::string, std::size_t>> tally;
        std::unordered_map<std::string, std::size_t> tallyIndex;
        for (const FileFacts* file : files) {
            std::string pattern = namePattern(file->name);
            const auto [it, inserted] = tallyIndex.emplace(unicode::nfc(pattern), tally.size());
            if (inserted) {
                tally.emplace_back(std::move(pattern), 0);
            }
            ++tally[it->second].second;
        }
        std::size_t best = 0;
        for (std::size_t k = 1; k < tally.size(); ++k) {
            if (tally[k].second > tally[best].second) {
                best = k;
            }
        }
        const double share = static_cast<double>(tally[best].second) / static_cast<double>(files.size());
        if (share < minimumShare) {
            continue;
        }
        result.push_back(SeriesFolder{parentPath, tally[best].first, share, count->second});
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const SeriesFolder& a, const SeriesFolder& b) { return a.sampledCount > b.sampledCount; });
    return result;
}

} // namespace quorvane::AdvisoryPatternAnalyzer

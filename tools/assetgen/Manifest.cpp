/*
 * Turns manifest text into a flat list of entries, one per output file. Each line is trimmed,
 * split at the bars and checked column by column; the first failed check records a message and
 * drops the line, while parsing goes on with the next. A line that passes becomes a template
 * entry, which is copied once for each value, with the value put into the name and the parameters.
 * Uniqueness is tracked by expanded name across the whole text, so two different patterns can
 * still collide. The accessors at the top of the public part read the parameters back as text or
 * numbers.
 */
#include "Manifest.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace assetgen {

namespace {

std::string trim(const std::string& text)
{
    // A text of nothing but blanks has no first character to keep, and the early return avoids
    // calling substr with npos, which would throw.
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> splitColumns(const std::string& line)
{
    std::vector<std::string> columns;
    std::string current;
    for (char c : line) {
        if (c == '|') {
            columns.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last column has no bar after it, so it is pushed here. This also makes a trailing bar
    // count: "a|" gives two columns, the second one empty.
    columns.push_back(trim(current));
    return columns;
}

// Splits "name key=value key="two words"" into the recipe name and its parameters.
bool parseRecipe(const std::string& text, std::string& recipe, std::map<std::string, std::string>& params,
                 std::string& error)
{
    // One index moves through the text and is shared with the lambda. The name is appended to the
    // caller's string, so that string must be empty on entry.
    size_t i = 0;
    auto skipSpaces = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    skipSpaces();
    while (i < text.size() && text[i] != ' ')
        recipe += text[i++];
    while (true) {
        skipSpaces();
        if (i >= text.size())
            return true;
        std::string key;
        while (i < text.size() && text[i] != '=' && text[i] != ' ')
            key += text[i++];
        // The key loop also stops at a space, so "size =4" is refused here: the key "size" is
        // followed by a space and not by "=".
        if (i >= text.size() || text[i] != '=') {
            error = "parameter \"" + key + "\" has no value";
            return false;
        }
        ++i;
        std::string value;
        // A quote counts only directly after "=". Inside quotes spaces are kept, so text="two
        // words" gives the value two words; there is no escape for a quote within a quoted value.
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"')
                value += text[i++];
            if (i >= text.size()) {
                error = "unterminated quote in parameter \"" + key + "\"";
                return false;
            }
            ++i;
        } else {
            while (i < text.size() && text[i] != ' ')
                value += text[i++];
        }
        // A repeated key overwrites the earlier value, so the last one on the line wins.
        params[key] = value;
    }
}

// Finds the only placeholder: "%", optional digits, then d or s. For "a%05d.png" the position is 1
// and the length 4. A second "%" makes the result false even though the outputs are already set,
// so they may be used only after a true result.
bool placeholderOf(const std::string& name, size_t& position, size_t& length, bool& isWord)
{
    size_t found = name.find('%');
    if (found == std::string::npos)
        return false;
    size_t j = found + 1;
    while (j < name.size() && (name[j] >= '0' && name[j] <= '9'))
        ++j;
    if (j >= name.size() || (name[j] != 'd' && name[j] != 's'))
        return false;
    position = found;
    length = j - found + 1;
    isWord = name[j] == 's';
    return name.find('%', j + 1) == std::string::npos;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched text is not expanded again and the loop ends. The searched text must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string ManifestEntry::param(const std::string& key, const std::string& fallback) const
{
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

double ManifestEntry::number(const std::string& key, double fallback) const
{
    auto it = params.find(key);
    if (it == params.end())
        return fallback;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // The whole value must be a number: "12px" stops at "p" and an empty value consumes nothing,
    // so both give the fallback.
    return (end && *end == '\0' && end != it->second.c_str()) ? v : fallback;
}

std::string expandPattern(const std::string& pattern, const std::string& value)
{
    size_t position = 0, length = 0;
    bool isWord = false;
    // A name without exactly one placeholder comes back unchanged.
    if (!placeholderOf(pattern, position, length, isWord))
        return pattern;
    std::string placeholder = pattern.substr(position, length);
    std::string filled;
    if (isWord) {
        // A word goes in as it is; digits in a placeholder such as "%5s" have no padding effect.
        filled = value;
    } else {
        char buffer[64];
        // The placeholder itself serves as the format. placeholderOf lets only digits stand
        // between "%" and "d", so it consumes exactly the one int passed here.
        std::snprintf(buffer, sizeof buffer, placeholder.c_str(), std::atoi(value.c_str()));
        filled = buffer;
    }
    return pattern.substr(0, position) + filled + pattern.substr(position + length);
}

bool parseManifest(const std::string& text, std::vector<ManifestEntry>& entries, std::vector<std::string>& errors)
{
    static const std::set<std::string> kinds = { "picture", "jpeg", "sound", "font", "layout" };
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // Captures the line number by reference and is used for the checks on the line as well as
        // those on single values.
        auto fail = [&](const std::string& message) {
            errors.push_back("line " + std::to_string(lineNumber) + ": " + message);
        };
        std::vector<std::string> columns = splitColumns(trimmed);
        if (columns.size() != 6) {
            fail("expected 6 columns separated by |, found " + std::to_string(columns.size()));
            continue;
        }
        ManifestEntry base;
        base.line = lineNumber;
        base.kind = columns[3];
        base.look = columns[5];
        if (!kinds.count(base.kind)) {
            fail("unknown kind \"" + base.kind + "\"");
            continue;
        }
        const std::string& size = columns[2];
        bool sized = base.kind == "picture" || base.kind == "jpeg";
        if (sized) {
            int w = 0, h = 0;
            char tail = 0;
            // The extra %c detects trailing text: "640x960" converts two items, "640x960px" three,
            // and only two are accepted. Each side must lie between 1 and 8192.
            if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
                fail("size \"" + size + "\" is not WxH");
                continue;
            }
            base.width = w;
            base.height = h;
        } else if (size != "-") {
            fail("kind " + base.kind + " takes no size");
            continue;
        }
        if (base.look.empty()) {
            fail("the look is not described");
            continue;
        }
        std::string recipeError;
        std::map<std::string, std::string> rawParams;
        if (!parseRecipe(columns[4], base.recipe, rawParams, recipeError)) {
            fail(recipeError);
            continue;
        }
        if (base.recipe.empty()) {
            fail("no recipe");
            continue;
        }

        const std::string& pattern = columns[0];
        const std::string& valuesText = columns[1];
        size_t position = 0, length = 0;
        bool isWord = false;
        bool hasPlaceholder = placeholderOf(pattern, position, length, isWord);
        std::vector<std::string> values;
        if (valuesText == "-") {
            if (hasPlaceholder || pattern.find('%') != std::string::npos) {
                fail("name \"" + pattern + "\" has a placeholder but no values");
                continue;
            }
            // A single empty value makes the expansion loop run once for a plain name; "{v}" in
            // its parameters then becomes empty text.
            values.push_back({});
        } else {
            if (!hasPlaceholder) {
                fail("values given for \"" + pattern + "\", which has no single placeholder");
                continue;
            }
            int low = 0, high = 0;
            char tail = 0;
            // With a %d name, "3-7" converts two items and is a range, both ends included. "1,2,5"
            // converts only one and is read as a list below. A %s name skips this test, so "3-7"
            // is then a single word.
            if (!isWord && std::sscanf(valuesText.c_str(), "%d-%d%c", &low, &high, &tail) == 2) {
                if (high < low || high - low > 2000) {
                    fail("bad range \"" + valuesText + "\"");
                    continue;
                }
                for (int v = low; v <= high; ++v)
                    values.push_back(std::to_string(v));
            } else {
                std::string word;
                std::istringstream list(valuesText);
                while (std::getline(list, word, ','))
                    if (!trim(word).empty())
                        values.push_back(trim(word));
                // Blank items are dropped, so a list such as ", ," leaves nothing to expand.
                if (values.empty()) {
                    fail("no values in \"" + valuesText + "\"");
                    continue;
                }
            }
        }
        for (const std::string& value : values) {
            ManifestEntry entry = base;
            entry.value = value;
            entry.name = value.empty() ? pattern : expandPattern(pattern, value);
            for (const auto& [key, raw] : rawParams)
                entry.params[key] = replaceAll(raw, "{v}", value);
            // This runs on the expanded name, because a value can bring in a slash or dots too.
            // The test looks for two dots in a row anywhere, so "a..b.png" is refused as well.
            if (entry.name.empty() || entry.name.front() == '/' || entry.name.find("..") != std::string::npos) {
                fail("name \"" + entry.name + "\" must stay inside the assets folder");
                continue;
            }
            // The name is copied into the set before the entry is moved away. A rejected value
            // skips only itself; the other values of the line are still added.
            if (!seen.insert(entry.name).second) {
                fail("name \"" + entry.name + "\" appears twice");
                continue;
            }
            entries.push_back(std::move(entry));
        }
    }
    // The result looks at the whole error list, so the caller must pass an empty one to learn
    // about this text alone.
    return errors.empty();
}

} // namespace assetgen

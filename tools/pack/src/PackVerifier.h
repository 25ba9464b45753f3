#pragma once

#include "BoardRules.h"
#include "Progress.h"
#include "ZipArchive.h"

#include <string>
#include <vector>

namespace pack {

struct VerifyOptions {
    BoardLimits limits;
    std::string key; // empty: the game's own question-file key
};

struct VerifyResult {
    int chapters = 0;
    int questions = 0;
    // One line per broken rule, naming the chapter (and question) and the rule.
    std::vector<std::string> errors;
};

// Checks a content folder (its packs.json and every pack it lists) or one pack file: every pack
// unzips into plain files, its question file decrypts and parses, a chapter has 40 questions,
// every answer fits the board, every picture the file names is in the pack, and an entry name
// shared by two packs has the same bytes in both (they land in one folder on the device).
void verifyContent(const std::string& path, const VerifyOptions& options, VerifyResult& result,
                   Progress* progress = nullptr);

// Checks the entries of one chapter's pack.
void verifyChapter(int chapter, const std::vector<ZipEntry>& entries, const VerifyOptions& options,
                   VerifyResult& result);

// The decrypted question files of a pack (pretty JSON), or of one encrypted question file.
// False, with `error`, when nothing decrypts to JSON.
[[nodiscard]] bool dumpQuestionFile(const std::string& path, const std::string& key, std::string& text,
                                    std::string& error);

} // namespace pack

#pragma once

#include "stage/JsonTree.h"
#include "stage/Ref.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The question bank: the question folder, the player's question order, and the reading of the
// encrypted chapter files "q1", "q2", ... (40 questions each) into question objects.
// One shared instance, created on first use and never freed. Main thread only.
class Question : public stage::Ref {
public:
    static constexpr int kQuestionsPerChapter = 40;
    static constexpr const char* kOrderKey = "question";

    // Created empty; loads nothing by itself.
    static Question* shareInstance();

    // Reads the order under "question". A non-empty text replaces `questionOrder` with its
    // comma-separated pieces (a trailing "," adds no entry); an absent or empty text leaves
    // `questionOrder` as it is.
    void loadDataFromLocal();
    // Stores `questionOrder` joined with "," under "question" and flushes the settings store.
    void saveDataToLocal();

    void setQuestionDir(const std::string& folder) { questionDir = folder; }
    std::string getQuestionDir() const { return questionDir; }

    // The question numbered n (1-based): element questionOrder[(n - 1) % 40] of the "questions"
    // array of chapter file "q" + ((n - 1) / 40 + 1). The file is read, decrypted and parsed on
    // every call and becomes the current tree; the item is valid only until the next call.
    // None when the file is missing or empty (the current tree then stays as it was), when it
    // is not JSON, when the order list has no entry for the position, or when the array has no
    // such element. A number below 1 gives none and reads nothing.
    stage::JsonItem getQuestion(int n);

    // The chapter file parsed by the most recent getQuestion that found its file; none before.
    stage::JsonItem getCurrentRoot() const { return currentTree ? currentTree->root() : stage::JsonItem(); }

    // The reading every reader of a chapter file uses: whole-file read of `name` through the file
    // utilities' search paths, RC4 with the question-file key, JSON parse. False when the file is
    // missing or empty (tree untouched); otherwise true with the tree replaced, and
    // tree.isValid() says whether the text was JSON.
    static bool readQuestionFile(std::string_view name, stage::JsonTree& tree);
    // "q" followed by the chapter number of question n.
    static std::string questionFileName(int n);

    // For each position 0..39 of a chapter, the index (decimal text) into that chapter file's
    // "questions" array.
    std::vector<std::string> questionOrder;

    // Drops the shared instance so the next shareInstance starts empty.
    static void resetForTests();

private:
    Question() = default;

    std::unique_ptr<stage::JsonTree> currentTree;
    std::string questionDir;
};

#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// The tests' question content: nine chapters of real packs, built once per build with the pack tool
// (tests/e2e/make-content) into BONBRIX_TEST_CONTENT_DIR; a suite that includes this header calls
// bonbrix_use_test_content in its CMakeLists.txt. Question k (0 to 39) of chapter c has the
// category "Test", the picture number 40 * (c - 1) + k + 1 and the answer testAnswer(c, k).

// "C", the chapter, "Q", the index, with every digit written as a letter: 0 to 9 as A B D E F G H
// I J K (C and Q left out, so that a digit never repeats them). Chapter 1 starts CBQA, CBQB.
inline std::string testAnswer(int chapter, int index)
{
    auto spelt = [](int number) {
        std::string letters;
        for (char digit : std::to_string(number))
            letters.push_back("ABDEFGHIJK"[digit - '0']);
        return letters;
    };
    return "C" + spelt(chapter) + "Q" + spelt(index);
}

// The pack of `chapter` (1 to 9) as `folder`/q<chapter>.zip.
inline void writeTestPack(const std::filesystem::path& folder, int chapter)
{
    const std::string name = "q" + std::to_string(chapter) + ".zip";
    std::error_code problem;
    std::filesystem::create_directories(folder, problem);
    std::filesystem::copy_file(std::filesystem::path(BONBRIX_TEST_CONTENT_DIR) / "packs" / name, folder / name,
                               std::filesystem::copy_options::overwrite_existing, problem);
    if (problem)
        std::fprintf(stderr, "no test pack of chapter %d: %s\n", chapter, problem.message().c_str());
}

// A content folder at `content` that releases chapters 1 to `chapters` (1 to 9): their packs, their
// pictures, the pack list, and a running promotion whose pack is chapter 9's ("promo/p1.zip").
// Returns `content`.
inline std::filesystem::path writeTestContent(const std::filesystem::path& content, int chapters)
{
    const std::filesystem::path built(BONBRIX_TEST_CONTENT_DIR);
    std::error_code problem;
    for (const char* folder : { "packs", "fb_img", "promo" })
        std::filesystem::create_directories(content / folder, problem);
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        writeTestPack(content / "packs", chapter);
        for (int k = 1; k <= 40; ++k) {
            char picture[32];
            std::snprintf(picture, sizeof picture, "__%05d.png", 40 * (chapter - 1) + k);
            std::filesystem::copy_file(built / "fb_img" / picture, content / "fb_img" / picture,
                                       std::filesystem::copy_options::overwrite_existing, problem);
        }
    }
    const auto replace = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(built / "promo" / "p1.zip", content / "promo" / "p1.zip", replace, problem);
    std::filesystem::copy_file(built / "lists" / ("packs-" + std::to_string(chapters) + ".json"),
                               content / "packs.json", replace, problem);
    if (problem)
        std::fprintf(stderr, "the test content of %d chapters is incomplete: %s\n", chapters,
                     problem.message().c_str());
    return content;
}

/*
 * Gives each test a temporary folder of its own with two drawings in it, and makes in-memory
 * sources and options that build there. SetUp has to run before validSource and smallOptions are
 * called, since both form their paths from the folder it sets. Tests often take a valid source and
 * spoil one part of it, so what is made here must keep passing the board rules.
 */
#pragma once

#include "PackBuilder.h"
#include "PackSource.h"
#include "Progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh folder with two small pictures and helpers to make sources of valid questions.
class PackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart, and the counter
        // does so for the tests of one process. Removing the folder first clears what an earlier
        // process with the same id may have left.
        folder = std::filesystem::temp_directory_path()
            / ("bonbrix-pack-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "art");
        writeFile(folder / "art" / "round.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 36 36\">"
                  "<circle cx=\"18\" cy=\"18\" r=\"16\" fill=\"#f4900c\"/></svg>");
        writeFile(folder / "art" / "square.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 36 36\">"
                  "<rect x=\"4\" y=\"4\" width=\"28\" height=\"28\" fill=\"#3b88c3\"/></svg>");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

public:
    // Public and static, as functions outside the fixture call it. The temporary stream closes at
    // the end of the statement, so the file is complete on return.
    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

protected:
    // Answer of question q (0-based) of chapter c (0-based): distinct per question, all valid.
    static std::string answerFor(std::size_t c, std::size_t q)
    {
        static const char* const words[] = { "CAT", "HOT_DOG", "ICE=CREAM", "APPLE", "SUN", "MOON_CAKE", "TEA" };
        // No word has more than 9 places in a row. Question index 1 of chapter index 1 gives (40 +
        // 1) % 7 = 6, so TEA.
        return words[(c * 40 + q) % 7];
    }

    pack::PackSource validSource(std::size_t chapters = 2) const
    {
        pack::PackSource source;
        source.folder = (folder / "art").string();
        for (std::size_t c = 0; c < chapters; ++c) {
            // The trailing 0 of each question below is its source line. A source made in memory
            // has none, and messages about it then carry no line number.
            pack::SourceChapter chapter { "Chapter " + std::to_string(c + 1), "square.svg", "round.svg", {} };
            for (std::size_t q = 0; q < 40; ++q)
                chapter.questions.push_back({ q % 2 ? "round.svg" : "square.svg", answerFor(c, q), "Things", 0 });
            source.chapters.push_back(chapter);
        }
        return source;
    }

    pack::BuildOptions smallOptions(const std::string& output) const
    {
        pack::BuildOptions options;
        options.outputFolder = (folder / output).string();
        options.pictureSize = 24;
        options.boxSize = 24;
        options.chapterPictureSize = 24;
        return options;
    }

    pack::Progress quiet { stderr, false };
    std::filesystem::path folder;
    // Static because googletest makes a new fixture object for each test, and inline so that all
    // files including this header share one count.
    static inline int counter = 0;
};

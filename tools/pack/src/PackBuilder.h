#pragma once

#include "BoardRules.h"
#include "PackSource.h"
#include "Progress.h"

#include <string>
#include <vector>

namespace pack {

// What `build` writes below the output folder:
//   packs/q<N>.zip   one pack per chapter: the encrypted question file "q<N>", the pictures of
//                    its questions "__%05d.png", and the box and chapter pictures named in its
//                    "chapters" list ("chapter_box_<N>.png", "chapter_picture_<N>.png", of this
//                    chapter and the next)
//   fb_img/          every question picture, for the share-picture address
//   img/new_stage/chocolate_box/
//                    every chapter's box picture "chapter_box_<N>.png", the picture of the
//                    achievement post (its address names the box of the next-chapter entry)
//   packs.json       the chapter pack list the content server hands out
// Picture numbers run from 1 over all questions in source order. The last chapter's "next"
// entry repeats its own (there is no next chapter to describe). The output is written into a
// hidden staging folder and replaces the earlier packs, pictures and list only when the whole
// build succeeded.
// The folder of the chapters' box pictures below the output folder.
inline constexpr const char* kBoxShareFolder = "img/new_stage/chocolate_box";

struct BuildOptions {
    std::string outputFolder;
    int pictureSize = 360; // question pictures: the board shows them 360 points wide
    int boxSize = 320; // closed chocolate box
    int chapterPictureSize = 240; // picture that grows out of the opened box
    BoardLimits limits;
    // Refuse a source that breaks a board rule. Off only to make broken packs for tests of
    // `verify`.
    bool checkRules = true;
    // The question-file key; empty means the game's own.
    std::string key;
};

struct BuildResult {
    int chapters = 0;
    int questions = 0;
    // Rule violations of the source ("chapter 2, question 7: ..."); the build refuses when
    // checkRules is on and any are found.
    std::vector<std::string> problems;
    std::string error; // what stopped the build
};

// Every board rule the source breaks.
std::vector<std::string> sourceProblems(const PackSource& source, const BoardLimits& limits);

[[nodiscard]] bool buildPacks(const PackSource& source, const BuildOptions& options, Progress& progress,
                              BuildResult& result);

} // namespace pack

// bonbrix-pack: builds question packs from a readable source, checks them, and shows their
// content. Exit status: 0 success, 1 the content or source is broken, 2 wrong usage.
#include "PackBuilder.h"
#include "PackSource.h"
#include "PackVerifier.h"
#include "Progress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A raw literal, so the quotes need no escaping. It is printed with fputs, which leaves "%05d" as
// it stands; a printf format would try to read an argument for it. The defaults quoted here are
// plain text and have to be kept in step with BuildOptions by hand.
const char* const kUsage = R"(usage: bonbrix-pack COMMAND [OPTIONS]

Commands:
  build SOURCE OUTPUT   Build one pack per chapter of 40 questions from SOURCE (.json or .csv)
                        into the folder OUTPUT: packs/q<N>.zip, fb_img/__%05d.png and the
                        chapter pack list packs.json. The same source gives the same bytes.
  verify PATH           Check a content folder (its packs.json and every pack in it) or one
                        pack: it unzips, decrypts and parses, has 40 questions, every answer
                        fits the board and every picture is there. Prints one line per problem.
  dump FILE             Decrypt a pack or a question file and print its JSON.

Options:
  --picture-size N      build: question pictures are N x N pixels (default 360)
  --box-size N          build: closed box pictures are N x N pixels (default 320)
  --chapter-picture-size N
                        build: chapter pictures are N x N pixels (default 240)
  --slot-width N        build, verify: width in pixels of the answer slot picture, which sets
                        how many places one slot row holds (default 64)
  --quiet               no progress bar
  -h, --help            this text

Source formats:
  JSON: {"randomEnglish": "ABC...", "chapters": [{"name": "...", "box": "box.svg",
         "picture": "chapter.svg", "questions": [{"picture": "dog.svg",
         "answer": "HOT_DOG", "category": "Food"}, ...]}, ...]}
  CSV:  one record per line, "#" starts a comment:
         pool,ABCDEFGHIJKLMNOPQRSTUVWXYZ
         chapter,<name>,<box picture>,<chapter picture>
         question,<picture>,<answer>,<category>
  Answers are spelt as the player taps them: "_" between words, "=" where the second slot
  row starts. Picture paths are relative to the source file; SVG and PNG are accepted.
)";

// Returns the wrong-usage status, so that callers can print the message and leave main in one
// statement.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "bonbrix-pack: %s\nTry 'bonbrix-pack --help'.\n", message.c_str());
    return 2;
}

// Accepts a whole decimal number from low to high, both included, and leaves out untouched on
// failure, so a default already stored there survives.
bool parseSize(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The empty text needs its own test because strtol stops at its end at once and *end is then 0
    // as well. "64px" fails because end stops at the "p". A number too large for long comes back
    // as the largest long, which the upper limit turns away.
    if (!text[0] || *end || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    pack::BuildOptions build;
    pack::VerifyOptions verify;
    bool quiet = false;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        // Reads the number after the current option. It captures k by reference, so taking the
        // value also moves the loop past it and the number isn't seen again as a positional
        // argument. It returns 0 or the usage status, which the loop checks after the option
        // chain.
        auto sizeOption = [&](int& target, int low, int high) {
            if (k + 1 >= argc)
                return usageError(argument + " needs a number");
            // k moves forward inside this condition, so argv[k] in the message below is the
            // rejected value, while argument still holds the option's name.
            if (!parseSize(argv[++k], low, high, target))
                return usageError(argument + " takes a whole number from " + std::to_string(low) + " to "
                                  + std::to_string(high) + ", not '" + argv[k] + "'");
            return 0;
        };
        int status = 0;
        // Takes effect as soon as the loop reaches it: later arguments are not looked at, but a
        // mistake before it is reported first.
        if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument == "--quiet") {
            quiet = true;
        } else if (argument == "--picture-size") {
            status = sizeOption(build.pictureSize, 16, 4096);
        } else if (argument == "--box-size") {
            status = sizeOption(build.boxSize, 16, 4096);
        } else if (argument == "--chapter-picture-size") {
            status = sizeOption(build.chapterPictureSize, 16, 4096);
        } else if (argument == "--slot-width") {
            status = sizeOption(build.limits.slotPictureWidth, 8, 640);
            // The command may come after the options, so the limits are stored for both build and
            // verify, whichever is run. After a rejected number this copies unchanged limits, and
            // the status check below ends the run.
            verify.limits = build.limits;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is not an option and falls through to the positional arguments. A
            // negative number after a size option never gets here, because sizeOption has consumed
            // it and refused it by range.
            return usageError("unknown option '" + argument + "'");
        } else {
            positional.push_back(argument);
        }
        if (status != 0)
            return status;
    }
    if (positional.empty())
        return usageError("no command given");

    // The command is the first positional argument, so options may stand before or after it. The
    // counts tested below include the command itself: 3 for build, 2 for verify and dump.
    const std::string command = positional[0];
    // Progress goes to stderr, which keeps stdout for the results and for the JSON that dump
    // prints.
    pack::Progress progress(stderr, !quiet);
    if (command == "build") {
        if (positional.size() != 3)
            return usageError("build takes SOURCE and OUTPUT");
        pack::PackSource source;
        std::string error;
        if (!pack::readSource(positional[1], source, error)) {
            std::fprintf(stderr, "bonbrix-pack: %s\n", error.c_str());
            return 1;
        }
        build.outputFolder = positional[2];
        pack::BuildResult result;
        // On failure the single problems are printed first and the summarising error last, all on
        // stderr.
        if (!pack::buildPacks(source, build, progress, result)) {
            for (const auto& problem : result.problems)
                std::fprintf(stderr, "%s\n", problem.c_str());
            std::fprintf(stderr, "bonbrix-pack: %s\n", result.error.c_str());
            return 1;
        }
        std::printf("built %d chapters, %d questions into %s\n", result.chapters, result.questions,
                    build.outputFolder.c_str());
        return 0;
    }
    if (command == "verify") {
        if (positional.size() != 2)
            return usageError("verify takes one content folder or pack");
        pack::VerifyResult result;
        // The outcome is read from result.errors: an empty list means success. The problems are
        // this command's output, so they go to stdout, unlike build's.
        pack::verifyContent(positional[1], verify, result, &progress);
        for (const auto& error : result.errors)
            std::printf("%s\n", error.c_str());
        if (!result.errors.empty()) {
            std::printf("%zu problem(s) in %d chapters, %d questions\n", result.errors.size(), result.chapters,
                        result.questions);
            return 1;
        }
        std::printf("ok: %d chapters, %d questions\n", result.chapters, result.questions);
        return 0;
    }
    if (command == "dump") {
        if (positional.size() != 2)
            return usageError("dump takes one pack or question file");
        std::string text, error;
        if (!pack::dumpQuestionFile(positional[1], "", text, error)) {
            std::fprintf(stderr, "bonbrix-pack: %s\n", error.c_str());
            return 1;
        }
        // Writes exactly the bytes of the text by length, so a zero byte would not cut it short
        // and no newline is added.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    // Each command block above returns, so only an unrecognised name arrives here.
    return usageError("unknown command '" + command + "'");
}

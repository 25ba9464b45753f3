#pragma once

#include "model/QuestionFileKey.h"
#include "model/Rc4.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A real pack: a zip (written by the zip tool) of the chapter file "qN", the question-file
// cipher over a JSON text whose 40 questions name the chapter and their index.
inline void writeTestPack(const std::filesystem::path& folder, int chapter)
{
    std::string text = "{\"questions\":[";
    for (int k = 0; k < 40; ++k) {
        text += (k ? "," : "") + std::string("[\"") + std::to_string(40 * (chapter - 1) + k + 1) + "\",\"C"
            + std::to_string(chapter) + "Q" + std::to_string(k) + "\",\"\",\"Test\"]";
    }
    text += "],\"randomEnglish\":\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\",\"chapters\":[[],[\"Next\",\"\",\"b.png\",\"c.png\"]]}";
    std::vector<unsigned char> bytes(text.begin(), text.end());
    CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
    cipher.Crypt(bytes.data(), 0, bytes.data(), 0, bytes.size());
    std::filesystem::path file = folder / ("q" + std::to_string(chapter));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string command = "cd '" + folder.string() + "' && zip -q -X -j q" + std::to_string(chapter) + ".zip q"
        + std::to_string(chapter) + " && rm q" + std::to_string(chapter);
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "zip failed for chapter %d\n", chapter);
}

// A content folder at `content` with `chapters` released chapters (real packs) and a promotion
// pack; returns `content`.
inline std::filesystem::path writeTestContent(const std::filesystem::path& content, int chapters)
{
    std::filesystem::create_directories(content / "packs");
    std::string list = "{\"chapters\": [";
    for (int i = 1; i <= chapters; ++i) {
        std::string pack = "packs/q" + std::to_string(i) + ".zip";
        list += (i > 1 ? "," : "") + std::string("{\"pack\": \"") + pack + "\"}";
        writeTestPack(content / "packs", i);
    }
    list += "], \"promotion\": {\"pack\": \"promo/p1.zip\"}}";
    std::filesystem::create_directories(content / "promo");
    std::ofstream(content / "promo" / "p1.zip") << "promotion";
    std::ofstream(content / "packs.json") << list;
    return content;
}

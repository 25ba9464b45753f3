// getQuestion against its floor: the same chapter file read, decrypted and parsed by three bare
// calls (file utilities, RC4, JSON tree). Compare the medians of the two rows; the
// "Ratio_GetQuestion" row times both in alternation and reports floor / getQuestion (1 means
// getQuestion costs nothing beyond the three calls).
#include "model/Question.h"
#include "model/QuestionFileKey.h"
#include "model/Rc4.h"
#include "stage/FileUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A realistic chapter file of 40 questions, written once into a temporary question folder.
struct ChapterFixture {
    ChapterFixture()
    {
        folder = std::filesystem::temp_directory_path() / ("bonbrix-question-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::string text = "{\"questions\":[";
        for (int k = 0; k < 40; ++k) {
            if (k > 0)
                text += ',';
            text += "{\"1\":\"" + std::to_string(k + 1)
                + "\",\"2\":\"SUNFLOWER_SEED\",\"3\":\"\",\"4\":\"Food and drink\"}";
        }
        text
            += "],\"randomEnglish\":\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\",\"chapters\":[[\"This\",\"\",\"box_1.png\",\"chapter_1.png\"],"
               "[\"Next\",\"\",\"box_2.png\",\"chapter_2.png\"]]}";
        std::string bytes(text.size(), '\0');
        CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
        cipher.Crypt(text.data(), 0, bytes.data(), 0, text.size());
        std::ofstream(folder / "q1", std::ios::binary) << bytes;
        stage::FileUtils::getInstance()->setSearchPaths({ folder.string() });
        Question* bank = Question::shareInstance();
        bank->questionOrder.clear();
        for (int k = 0; k < 40; ++k)
            bank->questionOrder.push_back(std::to_string((k * 7) % 40));
    }
    ~ChapterFixture() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

ChapterFixture& fixture()
{
    static ChapterFixture instance;
    return instance;
}

bool floorRead()
{
    std::string bytes = stage::FileUtils::getInstance()->getStringFromFile("q1");
    CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
    cipher.Crypt(bytes.data(), 0, bytes.data(), 0, bytes.size());
    stage::JsonTree tree;
    return tree.parse(bytes) && tree.root().get("questions").at(12).exists();
}

void BM_GetQuestion(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        auto item = Question::shareInstance()->getQuestion(13);
        if (!item.exists()) {
            state.SkipWithError("getQuestion found nothing");
            return;
        }
        benchmark::DoNotOptimize(item);
    }
}

void BM_GetQuestionFloor(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        if (!floorRead()) {
            state.SkipWithError("floor read failed");
            return;
        }
    }
}

void BM_Ratio_GetQuestion(benchmark::State& state)
{
    fixture();
    // Batches of each alternate, so a change of machine load weighs on both alike; the best
    // batch of each counts.
    constexpr int rounds = 200;
    auto batch = [&](auto&& call) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            benchmark::DoNotOptimize(call());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double ratio = 0;
    for (auto _ : state) {
        double ours = 1e9, floor = 1e9;
        for (int k = 0; k < 10; ++k) {
            ours = std::min(ours, batch([] { return Question::shareInstance()->getQuestion(13).exists(); }));
            floor = std::min(floor, batch(floorRead));
        }
        ratio = floor / ours;
    }
    state.counters["floor_vs_getQuestion"] = ratio;
}

} // namespace

BENCHMARK(BM_GetQuestion)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetQuestionFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Ratio_GetQuestion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

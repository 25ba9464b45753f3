/*
 * Times Player::saveDataToLocal against a settings file in a temporary folder. The store is opened
 * and an answer for getUUID offered before the shared player is fetched and filled; the folder
 * goes once the loop ends.
 */
#include "model/Player.h"

#include "host/NativeHost.h"
#include "stage/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

// Saving the whole profile: 26 members written styled, stored and flushed (fsync-bound).
static void BM_PlayerSaveDataToLocal(benchmark::State& state)
{
    // The process id keeps benchmarks running at the same time out of each other's settings file.
    auto folder = std::filesystem::temp_directory_path() / ("bonbrix-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (!stage::SettingsStore::getInstance()->open((folder / "settings.json").string())) {
        state.SkipWithError("settings store did not open");
        return;
    }
    host::NativeHost::shared().offer(
        { "com/velorn/pralinko/GameActivity", "getUUID", "()Ljava/lang/String;" },
        [](const host::Arguments&) -> host::Result { return std::string("bench-device"); });
    Player* player = Player::shareInstance();
    player->sid = "0123456789abcdef0123456789abcdef";
    player->name = "\xE5\xB0\x8F\xE6\x98\x8E";
    player->coins = 1200;
    player->won = 0.75f;
    for (auto _ : state) {
        // Each save gets a new value, 1201 on the first pass, so no two passes in a run store
        // identical data.
        ++player->coins;
        player->saveDataToLocal();
    }
    std::filesystem::remove_all(folder);
}
// Each repetition runs the whole function again, so the folder is made anew and coins restart at
// 1200.
BENCHMARK(BM_PlayerSaveDataToLocal)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();

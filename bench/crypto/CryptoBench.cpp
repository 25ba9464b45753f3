// Throughput of the question-file cipher and the digests against libcrypto's.
//
// Run: crypto_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Each pair works on the same 64 MB buffer; compare the bytes_per_second of the "Ours" and
// "Libcrypto" rows (the ratio is printed as a counter on the "Ours" rows).
#include "model/MD5Checksum.h"
#include "model/Rc4.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr std::size_t bufferSize = 64u << 20;
const unsigned char rc4Key[] = "abcdefghijklmnopqr";
constexpr int rc4KeyLength = 18;

const std::vector<unsigned char>& input()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(bufferSize);
        std::mt19937_64 generator(42);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(generator());
        return bytes;
    }();
    return data;
}

void rc4Ours(std::vector<unsigned char>& out)
{
    CRc4 cipher(rc4Key, rc4KeyLength);
    cipher.Crypt(input().data(), 0, out.data(), 0, bufferSize);
}

// Legacy provider RC4 through the EVP interface; the context is set up per run, as ours is.
struct LibcryptoRc4 {
    LibcryptoRc4()
    {
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        base = OSSL_PROVIDER_load(nullptr, "default");
        cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    }
    ~LibcryptoRc4()
    {
        EVP_CIPHER_free(cipher);
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        if (base)
            OSSL_PROVIDER_unload(base);
    }
    bool run(std::vector<unsigned char>& out) const
    {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int length = 0;
        bool ok = EVP_EncryptInit_ex2(context, cipher, nullptr, nullptr, nullptr) == 1
            && EVP_CIPHER_CTX_set_key_length(context, rc4KeyLength) == 1
            && EVP_EncryptInit_ex2(context, nullptr, rc4Key, nullptr, nullptr) == 1
            && EVP_EncryptUpdate(context, out.data(), &length, input().data(), static_cast<int>(bufferSize)) == 1;
        EVP_CIPHER_CTX_free(context);
        return ok && static_cast<std::size_t>(length) == bufferSize;
    }
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* base = nullptr;
    EVP_CIPHER* cipher = nullptr;
};

const LibcryptoRc4& libcryptoRc4()
{
    static const LibcryptoRc4 instance;
    return instance;
}

std::string md5Libcrypto()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(input().data(), bufferSize, digest, &length, EVP_md5(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned k = 0; k < length; ++k) {
        text += digits[digest[k] >> 4];
        text += digits[digest[k] & 15];
    }
    return text;
}

std::string md5Ours()
{
    return md5(std::string_view(reinterpret_cast<const char*>(input().data()), bufferSize));
}

// Best seconds of each of two functions over runs that alternate between them, so that a change
// of machine load during the measurement weighs on both alike. Returns theirs / ours.
template <typename Ours, typename Theirs>
double alternatingRatio(Ours&& ours, Theirs&& theirs)
{
    auto seconds = [](auto& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double bestOurs = 1e9, bestTheirs = 1e9;
    for (int run = 0; run < 5; ++run) {
        bestOurs = std::min(bestOurs, seconds(ours));
        bestTheirs = std::min(bestTheirs, seconds(theirs));
    }
    return bestTheirs / bestOurs;
}

void BM_Rc4_Ours(benchmark::State& state)
{
    std::vector<unsigned char> out(bufferSize);
    for (auto _ : state) {
        rc4Ours(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bufferSize));
}

void BM_Rc4_Libcrypto(benchmark::State& state)
{
    if (!libcryptoRc4().cipher) {
        state.SkipWithError("RC4 not offered by libcrypto (legacy provider missing)");
        return;
    }
    std::vector<unsigned char> out(bufferSize);
    for (auto _ : state) {
        if (!libcryptoRc4().run(out)) {
            state.SkipWithError("libcrypto RC4 failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bufferSize));
}

void BM_Md5_Ours(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(md5Ours());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bufferSize));
}

void BM_Md5_Libcrypto(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(md5Libcrypto());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bufferSize));
}

// Both implementations timed in alternation in one benchmark, so the ratio is taken under the
// same machine load; throughput of ours divided by libcrypto's (above 1: ours is faster).
void BM_Ratio_Rc4(benchmark::State& state)
{
    std::vector<unsigned char> a(bufferSize), b(bufferSize);
    if (!libcryptoRc4().cipher) {
        state.SkipWithError("RC4 not offered by libcrypto");
        return;
    }
    double ratio = 0;
    for (auto _ : state)
        ratio = alternatingRatio([&] { rc4Ours(a); }, [&] { (void)libcryptoRc4().run(b); });
    if (a != b)
        state.SkipWithError("RC4 outputs differ");
    state.counters["ours_vs_libcrypto"] = ratio;
}

void BM_Ratio_Md5(benchmark::State& state)
{
    double ratio = 0;
    std::string ours, theirs;
    for (auto _ : state)
        ratio = alternatingRatio([&] { ours = md5Ours(); }, [&] { theirs = md5Libcrypto(); });
    if (ours != theirs)
        state.SkipWithError("MD5 digests differ");
    state.counters["ours_vs_libcrypto"] = ratio;
}

} // namespace

BENCHMARK(BM_Rc4_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rc4_Libcrypto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5_Libcrypto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio_Rc4)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Ratio_Md5)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    // Build the 64 MB input before any timing starts.
    (void)input();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

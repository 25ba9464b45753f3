// libbonbrixcore.so as the host uses it: the symbols it exports, and a plain `java` process that
// loads it with System.loadLibrary and drives it through its entry points (the host classes' own
// program com.velorn.pralinko.test.LibraryCheck).
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every entry point the host classes declare, and the library-load hook.
const std::set<std::string> kEntryPoints = {
    "JNI_OnLoad",
    "Java_com_velorn_pralinko_GameActivity_onGetDeviceName",
    "Java_com_velorn_pralinko_GameActivity_onGetLineInstalledResult",
    "Java_com_velorn_pralinko_GameActivity_onGetSDKVersion",
    "Java_com_velorn_pralinko_GameActivity_onGetSDcardPath",
    "Java_com_velorn_pralinko_GameActivity_updateCoinCount",
    "Java_com_velorn_pralinko_GameRenderer_nativeInit",
    "Java_com_velorn_pralinko_gcm_utils_MyGcmListenerService_onGcmCallback",
    "Java_com_velorn_pralinko_gcm_utils_RegistrationIntentService_onGetGcmDeviceToken",
    "Java_com_velorn_pralinko_utils_AdvertisingUtils_onInterstitialAdCloseCallback",
    "Java_com_velorn_pralinko_utils_FacebookUtils_onFacebookResult",
    "Java_com_velorn_pralinko_utils_FacebookUtils_onGetFacebookToken",
    "Java_com_velorn_pralinko_utils_FacebookUtils_onGetFacebookUserID",
    "Java_com_velorn_pralinko_utils_FacebookUtils_onGetHelpConfirm",
    "Java_com_velorn_pralinko_utils_NetworkStatusChecker_onNetworkStatusChanged",
    "Java_com_velorn_pralinko_utils_PurchaseUtils_onGetPurchaseData",
    "Java_com_velorn_pralinko_utils_PurchaseUtils_queryInventoryFinish",
    "Java_com_velorn_pralinko_utils_PurchaseUtils_validatePurchase",
};

std::string readWhole(const fs::path& path)
{
    std::error_code problem;
    const auto size = fs::file_size(path, problem);
    std::string bytes(problem ? 0 : size, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The names a 64-bit ELF shared object exports: the defined symbols of its dynamic symbol table
// that are global or weak and visible from outside. Empty when the file is not such an object.
std::set<std::string> exportedSymbols(const std::string& image)
{
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0
        || image[EI_CLASS] != ELFCLASS64)
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&](std::size_t index) {
        Elf64_Shdr entry {};
        const std::size_t at = header.e_shoff + index * header.e_shentsize;
        if (index < header.e_shnum && at + sizeof entry <= image.size())
            std::memcpy(&entry, image.data() + at, sizeof entry);
        return entry;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym))
            continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t k = 1; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym symbol;
            const std::size_t at = symbols.sh_offset + k * sizeof symbol;
            if (at + sizeof symbol > image.size())
                break;
            std::memcpy(&symbol, image.data() + at, sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            const int visibility = ELF64_ST_VISIBILITY(symbol.st_other);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)
                || (visibility != STV_DEFAULT && visibility != STV_PROTECTED) || symbol.st_name >= strings.sh_size)
                continue;
            const char* name = image.data() + strings.sh_offset + symbol.st_name;
            names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
        }
    }
    return names;
}

TEST(SharedLibraryTest, ExportsExactlyTheEntryPointsAndTheLoadHook)
{
    const std::string image = readWhole(BONBRIX_CORE_LIBRARY);
    ASSERT_FALSE(image.empty()) << BONBRIX_CORE_LIBRARY;
    EXPECT_EQ(fs::path(BONBRIX_CORE_LIBRARY).filename(), "libbonbrixcore.so");
    const std::set<std::string> exported = exportedSymbols(image);
    std::vector<std::string> extra, missing;
    std::set_difference(exported.begin(), exported.end(), kEntryPoints.begin(), kEntryPoints.end(),
                        std::back_inserter(extra));
    std::set_difference(kEntryPoints.begin(), kEntryPoints.end(), exported.begin(), exported.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << "not exported: " << testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << extra.size() << " more exported, e.g. "
                               << testing::PrintToString(std::vector<std::string>(
                                      extra.begin(), extra.begin() + std::min<std::size_t>(extra.size(), 5)));
}

struct JavaRun {
    int status = -1;
    std::vector<std::string> lines; // standard output
    std::string errors; // standard error: the core's log
};

// Runs the host classes' check program in a plain `java` process with the library's folder as
// java.library.path and `data` as the data home, with a watchdog.
JavaRun runJava(const fs::path& data)
{
    const fs::path out = data / "stdout.txt";
    const fs::path err = data / "stderr.txt";
    std::string environment = "XDG_DATA_HOME='" + data.string() + "'";
    if (std::strlen(BONBRIX_SANITIZER_RUNTIME) > 0) {
        // The library needs its sanitizer's runtime first in the process, which java is not
        // built with. The JVM handles SIGSEGV itself and keeps its memory to the end.
        environment += std::string(" LD_PRELOAD='") + BONBRIX_SANITIZER_RUNTIME
            + "' ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
    }
    const std::string command = "env " + environment + " timeout 120 '" + BONBRIX_JAVA
        + "' -Xcheck:jni '-Djava.library.path=" + fs::path(BONBRIX_CORE_LIBRARY).parent_path().string() + "' -cp '"
        + BONBRIX_JAVA_HOST_JAR + "' com.velorn.pralinko.test.LibraryCheck >'" + out.string() + "' 2>'" + err.string()
        + "'";
    JavaRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream text(readWhole(out));
    for (std::string line; std::getline(text, line);)
        run.lines.push_back(line);
    run.errors = readWhole(err);
    return run;
}

TEST(SharedLibraryTest, APlainJavaProcessLoadsTheLibraryAndDrivesIt)
{
    const fs::path data = fs::temp_directory_path() / ("bonbrix-library-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    JavaRun run = runJava(data);
    ASSERT_EQ(run.status, 0) << run.errors;

    // The host classes declare exactly the entry points the library exports.
    std::set<std::string> natives = { "JNI_OnLoad" };
    std::vector<std::string> steps;
    for (const std::string& line : run.lines) {
        if (line.rfind("native ", 0) == 0)
            natives.insert(line.substr(7));
        else
            steps.push_back(line);
    }
    EXPECT_EQ(natives, kEntryPoints);

    ASSERT_EQ(steps.size(), 5u) << run.errors;
    EXPECT_EQ(steps[0], "loaded");
    // The launch reached the host through the bridge of the loaded library: its own steps first,
    // in order (the title scene it ends with may ask the host more).
    const std::string launch = steps[1];
    EXPECT_EQ(
        launch.rfind("launch requestTapjoyConnect|\"3f9c2a71-8b4e-4d6a-b1f0-7e2c5d9a4b13\"|\"qT7vLm2XpR9sKd4WzF8h\","
                     "startEasyTracker,activeApp|\"284719365028417\",getUUID",
                     0),
        0u)
        << launch;
    EXPECT_EQ(steps[2], "again ") << "a second surface runs no second launch";
    EXPECT_EQ(steps[3], "network isNetworkAvailable");
    EXPECT_EQ(steps[4], "answered");

    // The entry points reached the core: the push token is stored in the profile, in the data
    // home's settings file, next to the device id the host gave; the purchase went to validation.
    const std::string settings = readWhole(data / "bonbrix" / "settings.json");
    EXPECT_TRUE(std::regex_search(settings, std::regex(R"(deviceToken\\": \\"push-token-1\\")"))) << settings;
    EXPECT_TRUE(std::regex_search(settings, std::regex(R"(deviceUUID\\": \\"6f1c2a4e-0d3b-4c5a-9e7f-1a2b3c4d5e6f\\")")))
        << settings;
    for (const char* logged : { "Device token: (12 bytes)", "validatePurchase", "purchaseItemID: coins_360" })
        EXPECT_NE(run.errors.find(logged), std::string::npos) << logged << " in:\n" << run.errors;
    // -Xcheck:jni reports a misuse of the JNI functions as a warning and goes on.
    EXPECT_EQ(run.errors.find("WARNING"), std::string::npos) << run.errors;
    fs::remove_all(data);
}

} // namespace

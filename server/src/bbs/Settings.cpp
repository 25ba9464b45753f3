#include "bbs/Settings.h"

#include "bbs/Database.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <thread>

namespace bbs {

namespace {

bool parseInt(const std::string& text, std::int64_t& out, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// "http://" or "https://", a host, an optional port and path, without query, fragment, spaces or
// control characters; a trailing "/" is dropped.
bool parsePublicUrl(const std::string& text, std::string& out)
{
    std::string value = text;
    while (!value.empty() && value.back() == '/') {
        value.pop_back();
    }
    std::size_t hostStart = 0;
    if (value.rfind("http://", 0) == 0) {
        hostStart = 7;
    } else if (value.rfind("https://", 0) == 0) {
        hostStart = 8;
    } else {
        return false;
    }
    if (value.size() == hostStart || value[hostStart] == '/' || value[hostStart] == ':' || value.size() > 512) {
        return false;
    }
    for (const char c : value) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '?' || c == '#'
            || c == '"' || c == '<' || c == '>' || c == '\\') {
            return false;
        }
    }
    out = value;
    return true;
}

} // namespace

Settings::Settings()
{
    products = *parseProducts("bonbrix_gold_pack_100:100:99:100 Gold,bonbrix_gold_pack_550:550:499:550 Gold,"
                              "bonbrix_gold_pack_1200:1200:999:1200 Gold");
}

int Settings::defaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 2u, 16u));
}

const Product* Settings::findProduct(const std::string& id) const
{
    for (const auto& product : products) {
        if (product.id == id) {
            return &product;
        }
    }
    return nullptr;
}

std::string refusalToStart(const Settings& settings)
{
    if (settings.storeKey == Settings::demoStoreKey && !settings.demo) {
        return "the store key is the built-in demo key, with which anyone can sign a receipt: give --store-key "
               "(or BONBRIX_STORE_KEY), or --demo 1 for a demo";
    }
    return {};
}

std::optional<std::vector<Product>> parseProducts(const std::string& text)
{
    std::vector<Product> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string entry = text.substr(start, end - start);
        const auto first = entry.find(':');
        const auto second = first == std::string::npos ? first : entry.find(':', first + 1);
        const auto third = second == std::string::npos ? second : entry.find(':', second + 1);
        if (third == std::string::npos || first == 0) {
            return std::nullopt;
        }
        Product product;
        product.id = entry.substr(0, first);
        std::int64_t coins = 0;
        std::int64_t cents = 0;
        if (!parseInt(entry.substr(first + 1, second - first - 1), coins, 1, 1'000'000)
            || !parseInt(entry.substr(second + 1, third - second - 1), cents, 0, 1'000'000)) {
            return std::nullopt;
        }
        product.coins = static_cast<int>(coins);
        product.cents = static_cast<int>(cents);
        product.title = entry.substr(third + 1);
        out.push_back(product);
        start = end + 1;
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::string parseSettings(Settings& settings, const std::vector<std::string>& arguments,
                          const std::function<const char*(const char*)>& getenv)
{
    // Flag name -> (environment name, setter returning false for a bad value).
    using Setter = std::function<bool(const std::string&)>;
    auto integer = [](auto& field, std::int64_t low, std::int64_t high) -> Setter {
        return [&field, low, high](const std::string& value) {
            std::int64_t parsed = 0;
            if (!parseInt(value, parsed, low, high)) {
                return false;
            }
            field = static_cast<std::remove_reference_t<decltype(field)>>(parsed);
            return true;
        };
    };
    auto text = [](std::string& field) -> Setter {
        return [&field](const std::string& value) {
            field = value;
            return true;
        };
    };
    auto onOff = [](bool& field) -> Setter {
        return [&field](const std::string& value) {
            if (value != "0" && value != "1") {
                return false;
            }
            field = value == "1";
            return true;
        };
    };
    const std::map<std::string, std::pair<const char*, Setter>> flags {
        { "--host", { "BONBRIX_HOST", text(settings.host) } },
        { "--port", { "BONBRIX_PORT", integer(settings.port, 0, 65535) } },
        { "--data", { "BONBRIX_DATA", text(settings.dataFolder) } },
        { "--db", { "BONBRIX_DB", text(settings.databasePath) } },
        { "--database",
          { "BONBRIX_DATABASE_URL",
            [&settings](const std::string& value) {
                if (!isPostgresUrl(value)) {
                    return false;
                }
                settings.databaseUrl = value;
                return true;
            } } },
        { "--db-pool", { "BONBRIX_DB_POOL", integer(settings.databasePool, 1, 1024) } },
        { "--content", { "BONBRIX_CONTENT", text(settings.contentFolder) } },
        { "--api-prefix",
          { "BONBRIX_API_PREFIX",
            [&settings](const std::string& value) {
                if (value.empty()
                    || value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos) {
                    return false;
                }
                settings.apiPrefix = value;
                return true;
            } } },
        { "--session-lifetime", { "BONBRIX_SESSION_LIFETIME", integer(settings.sessionLifetime, 1, 365LL * 86400) } },
        { "--newest-version", { "BONBRIX_NEWEST_VERSION", text(settings.newestVersion) } },
        { "--bonus", { "BONBRIX_BONUS", integer(settings.bonusCoins, 0, 1'000'000) } },
        { "--start-coins", { "BONBRIX_START_COINS", integer(settings.startCoins, 0, 1'000'000) } },
        { "--products",
          { "BONBRIX_PRODUCTS",
            [&settings](const std::string& value) {
                auto parsed = parseProducts(value);
                if (!parsed) {
                    return false;
                }
                settings.products = *parsed;
                return true;
            } } },
        { "--store-key",
          { "BONBRIX_STORE_KEY",
            [&settings](const std::string& value) {
                if (value.empty()) {
                    return false;
                }
                settings.storeKey = value;
                return true;
            } } },
        { "--threads", { "BONBRIX_THREADS", integer(settings.threads, 1, 256) } },
        { "--keep-alive", { "BONBRIX_KEEP_ALIVE", integer(settings.keepAliveSeconds, 0, 60) } },
        { "--request-timeout", { "BONBRIX_REQUEST_TIMEOUT", integer(settings.requestTimeoutSeconds, 1, 300) } },
        { "--max-connections", { "BONBRIX_MAX_CONNECTIONS", integer(settings.maxConnections, 16, 1'000'000) } },
        { "--open-simulators", { "BONBRIX_OPEN_SIMULATORS", onOff(settings.openSimulators) } },
        { "--demo", { "BONBRIX_DEMO", onOff(settings.demo) } },
        { "--test-routes", { "BONBRIX_TEST_ROUTES", onOff(settings.testRoutes) } },
        { "--seed-file", { "BONBRIX_SEED_FILE", text(settings.seedFile) } },
        { "--clock-start", { "BONBRIX_CLOCK_START", integer(settings.clockStart, 0, 400LL * 365 * 86400) } },
        { "--public-url",
          { "BONBRIX_PUBLIC_URL",
            [&settings](const std::string& value) { return parsePublicUrl(value, settings.publicUrl); } } },
        { "--seed",
          { "BONBRIX_SEED",
            [&settings](const std::string& value) {
                if (value != "demo") {
                    return false;
                }
                settings.seed = value;
                return true;
            } } },
    };

    for (const auto& [flag, entry] : flags) {
        if (const char* value = getenv(entry.first); value != nullptr && *value != '\0') {
            if (!entry.second(value)) {
                return std::string("bad value in ") + entry.first; // the value itself may be a secret
            }
        }
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        const auto found = flags.find(name);
        if (found == flags.end()) {
            return "unknown option " + name;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                return "missing value for " + name;
            }
            value = arguments[++i];
        }
        if (!found->second.second(value)) {
            return "bad value for " + name;
        }
    }
    if (!settings.databaseUrl.empty() && !settings.databasePath.empty()) {
        return "give --db (a SQLite file) or --database (a PostgreSQL URL), not both";
    }
    return {};
}

} // namespace bbs

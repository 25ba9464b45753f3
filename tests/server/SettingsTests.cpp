// Flags and environment of bonbrix-server.

#include "bbs/Database.h"
#include "bbs/Settings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct Environment {
    std::map<std::string, std::string> values;
    std::function<const char*(const char*)> lookup()
    {
        return [this](const char* name) -> const char* {
            const auto found = values.find(name);
            return found == values.end() ? nullptr : found->second.c_str();
        };
    }
};

TEST(Settings, EnvironmentIsReadAndFlagsWin)
{
    Environment env { { { "BONBRIX_PORT", "8080" },
                        { "BONBRIX_BONUS", "45" },
                        { "BONBRIX_STORE_KEY", "from-env" },
                        { "BONBRIX_API_PREFIX", "game" } } };
    bbs::Settings settings;
    ASSERT_EQ(
        bbs::parseSettings(settings, { "--port", "9090", "--session-lifetime=60", "--db", ":memory:" }, env.lookup()),
        "");
    EXPECT_EQ(settings.port, 9090);
    EXPECT_EQ(settings.bonusCoins, 45);
    EXPECT_EQ(settings.storeKey, "from-env");
    EXPECT_EQ(settings.apiPrefix, "game");
    EXPECT_EQ(settings.sessionLifetime, 60);
    EXPECT_EQ(settings.databasePath, ":memory:");
}

TEST(Settings, APostgreSQLDatabaseComesFromTheFlagOrTheEnvironment)
{
    Environment env { { { "BONBRIX_DATABASE_URL", "postgres://env@db/bonbrix" }, { "BONBRIX_DB_POOL", "12" } } };
    bbs::Settings settings;
    ASSERT_EQ(bbs::parseSettings(settings, {}, env.lookup()), "");
    EXPECT_EQ(settings.databaseUrl, "postgres://env@db/bonbrix");
    EXPECT_EQ(settings.databasePool, 12);
    ASSERT_EQ(bbs::parseSettings(settings, { "--database=postgresql://flag:pw@db:5433/game", "--db-pool", "3" },
                                 env.lookup()),
              "");
    EXPECT_EQ(settings.databaseUrl, "postgresql://flag:pw@db:5433/game");
    EXPECT_EQ(settings.databasePool, 3);
    EXPECT_TRUE(settings.databasePath.empty());
}

TEST(Settings, ADatabaseAddressIsShownWithoutItsPassword)
{
    const std::pair<const char*, const char*> rows[] = {
        { "postgresql://bonbrix:s3cret@127.0.0.1:5432/bonbrix", "postgresql://bonbrix:***@127.0.0.1:5432/bonbrix" },
        { "postgres://user@db/game", "postgres://user@db/game" },
        { "postgresql://db/game?user=u&password=s3cret&sslmode=require",
          "postgresql://db/game?user=u&password=***&sslmode=require" },
        { "/var/lib/bonbrix/bonbrix.sqlite", "/var/lib/bonbrix/bonbrix.sqlite" },
    };
    for (const auto& [given, shown] : rows) {
        EXPECT_EQ(bbs::redactedLocation(given), shown) << given;
    }
}

TEST(Settings, BadValuesAreRefusedWithoutEchoingThem)
{
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
    };
    const Case cases[] = {
        { { "--port", "70000" }, {} },
        { { "--port", "80a" }, {} },
        { { "--port" }, {} },
        { { "--unknown", "1" }, {} },
        { { "--api-prefix", "a/b" }, {} },
        { { "--session-lifetime", "0" }, {} },
        { { "--products", "broken" }, {} },
        { { "--products", "p:x:1:T" }, {} },
        { { "--seed", "everything" }, {} },
        { { "--open-simulators", "yes" }, {} },
        { {}, { { "BONBRIX_THREADS", "0" } } },
        { { "--store-key", "" }, {} },
        { { "--database", "/var/lib/bonbrix.sqlite" }, {} },
        { { "--database", "mysql://u:p@h/d" }, {} },
        { { "--db-pool", "0" }, {} },
        { {}, { { "BONBRIX_DB_POOL", "many" } } },
        { { "--db", "x.sqlite", "--database", "postgresql://h/d" }, {} },
        { { "--database", "postgresql://h/d" }, { { "BONBRIX_DB", "x.sqlite" } } },
        { { "--public-url", "front.example" }, {} },
        { { "--public-url", "http://" }, {} },
        { { "--public-url", "http:///path" }, {} },
        { { "--public-url", "http://front.example/?q=1" }, {} },
        { { "--public-url", "http://front example" }, {} },
        { { "--public-url", "ftp://front.example" }, {} },
    };
    for (const auto& c : cases) {
        Environment env { c.environment };
        bbs::Settings settings;
        const std::string error = bbs::parseSettings(settings, c.arguments, env.lookup());
        EXPECT_FALSE(error.empty()) << (c.arguments.empty() ? "environment" : c.arguments[0]);
    }
    Environment secret { { { "BONBRIX_BONUS", "not-a-number-but-a-secret" } } };
    bbs::Settings settings;
    const std::string error = bbs::parseSettings(settings, {}, secret.lookup());
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find("secret"), std::string::npos);
}

TEST(Settings, PublicUrlKeepsSchemeHostPortAndPathWithoutTheTrailingSlash)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    for (const auto& c : { Case { "http://127.0.0.1:8080/", "http://127.0.0.1:8080" },
                           Case { "https://game.example", "https://game.example" },
                           Case { "http://game.example/bonbrix//", "http://game.example/bonbrix" } }) {
        Environment env;
        bbs::Settings settings;
        ASSERT_EQ(bbs::parseSettings(settings, { "--public-url", c.given }, env.lookup()), "") << c.given;
        EXPECT_EQ(settings.publicUrl, c.kept) << c.given;
    }
    Environment env { { { "BONBRIX_PUBLIC_URL", "http://from-env:81" } } };
    bbs::Settings settings;
    ASSERT_EQ(bbs::parseSettings(settings, {}, env.lookup()), "");
    EXPECT_EQ(settings.publicUrl, "http://from-env:81");
}

TEST(Settings, ProductsParseIntoIdsCoinsCentsAndTitles)
{
    const auto products = bbs::parseProducts("a_b_c_100:100:99:100 Gold,x_y_z_5:5:0:Five: really");
    ASSERT_TRUE(products);
    ASSERT_EQ(products->size(), 2u);
    EXPECT_EQ((*products)[0].id, "a_b_c_100");
    EXPECT_EQ((*products)[0].coins, 100);
    EXPECT_EQ((*products)[0].cents, 99);
    EXPECT_EQ((*products)[0].title, "100 Gold");
    EXPECT_EQ((*products)[1].title, "Five: really");
    for (const char* bad : { "", ",", "a:1:1", ":1:1:t", "a:0:1:t", "a:1:-1:t", "a:1:1:t," }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(bbs::parseProducts(bad));
    }
    const bbs::Settings defaults;
    ASSERT_NE(defaults.findProduct("bonbrix_gold_pack_100"), nullptr);
    EXPECT_EQ(defaults.findProduct("bonbrix_gold_pack_100")->coins, 100);
    EXPECT_EQ(defaults.findProduct("nothing"), nullptr);
}

} // namespace

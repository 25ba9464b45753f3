#pragma once

// Shared set-up for the server tests: a private content folder, a fresh store of the back end the
// test is run with (TestStores.h) and the APIs driven directly (in-process), with a clock the test
// moves.

#include "bbs/Accounts.h"
#include "bbs/Clock.h"
#include "bbs/Database.h"
#include "bbs/GameApi.h"
#include "bbs/Settings.h"
#include "bbs/SocialApi.h"
#include "bbs/SocialSimulator.h"
#include "bbs/StoreSimulator.h"

#include "TestStores.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace testing_support {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/bbs-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

inline void writeFile(const std::filesystem::path& file, const std::string& data)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << data;
}

// A content folder with `chapters` packs "packs/qN.zip" (bytes "pack N") and, when asked, a promotion.
inline void makeContent(const std::filesystem::path& folder, int chapters, bool promotion)
{
    std::string list = "{\"chapters\": [";
    for (int i = 1; i <= chapters; ++i) {
        list += (i > 1 ? "," : "") + std::string("{\"pack\": \"packs/q") + std::to_string(i) + ".zip\", \"name\": \"C"
            + std::to_string(i) + "\"}";
        writeFile(folder / "packs" / ("q" + std::to_string(i) + ".zip"), "pack " + std::to_string(i));
    }
    list += "]";
    if (promotion) {
        list += ", \"promotion\": {\"pack\": \"promo/p1.zip\"}";
        writeFile(folder / "promo" / "p1.zip", "promotion pack");
    }
    list += "}";
    writeFile(folder / "packs.json", list);
}

inline rapidjson::Document parse(const std::string& body)
{
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    return document;
}

inline int statusOf(const bbs::Reply& reply)
{
    const auto document = parse(reply.body);
    if (!document.IsObject() || !document.HasMember("status") || !document["status"].IsInt()) {
        return 12345; // not an envelope at all
    }
    return document["status"].GetInt();
}

// Run with each back end: INSTANTIATE_TEST_SUITE_P(Stores, Suite, bothBackends, backendName).
class ServerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        makeContent(content.path, 3, true);
        store = std::make_unique<TestStore>(GetParam());
        BONBRIX_REQUIRE_STORE(*store);
        std::string error;
        database = bbs::openDatabase(store->location, error);
        ASSERT_TRUE(database) << error;
        db = database.get();
        std::vector<std::string> warnings;
        ctx = std::make_unique<bbs::ServerContext>(bbs::ServerContext {
            *db, settings, bbs::loadContentCatalog(content.path, warnings), clock, "http://test" });
        ASSERT_TRUE(warnings.empty());
    }

    bbs::GameApi game() { return bbs::GameApi(*ctx); }
    bbs::SocialApi social() { return bbs::SocialApi(*ctx); }
    bbs::SocialSimulator network() { return bbs::SocialSimulator(*ctx); }

    struct Login {
        std::string sid;
        std::string feedbackId;
        std::int64_t accountId = 0;
    };
    Login login(const std::string& uuid, const std::string& token = "")
    {
        bbs::Form form { { "uuid", uuid } };
        if (!token.empty()) {
            form["fb_at"] = token;
        }
        const auto reply = game().login(form);
        const auto document = parse(reply.body);
        EXPECT_EQ(document["status"].GetInt(), 1) << reply.body;
        return Login { document["sid"].GetString(), document["feedback_id"].GetString(),
                       std::stoll(document["user_id"].GetString()) };
    }

    // A social user with a game account signed in through the social network.
    Login socialPlayer(const std::string& id)
    {
        EXPECT_TRUE(network().createUser(id, "Name " + id));
        const auto token = network().signIn(id);
        return login("device-" + id, *token);
    }

    void setAccount(std::int64_t id, int level, int opened, std::int64_t coins)
    {
        auto statement = db->prepare("UPDATE accounts SET level = ?, opened_chapters = ?, coins = ? WHERE id = ?");
        ASSERT_TRUE(statement.bind(1, level).bind(2, opened).bind(3, coins).bind(4, id).run());
    }

    bbs::Account account(std::int64_t id) { return *bbs::accounts::byId(*ctx, id); }

    // Makes the connection refuse (or take again) every write, as a read-only database does.
    void setReadOnly(bool readOnly)
    {
        if (db->dialect() == bbs::Dialect::sqlite) {
            ASSERT_TRUE(db->exec(readOnly ? "PRAGMA query_only=1" : "PRAGMA query_only=0")) << db->errorText();
        } else {
            ASSERT_TRUE(db->exec(readOnly ? "SET default_transaction_read_only = on"
                                          : "SET default_transaction_read_only = off"))
                << db->errorText();
        }
    }

    rapidjson::Document statusInfo(const std::string& sid)
    {
        auto document = parse(game().status({ { "sid", sid } }).body);
        EXPECT_EQ(document["status"].GetInt(), 1);
        rapidjson::Document info;
        info.CopyFrom(document["info"], info.GetAllocator());
        return info;
    }

    TempFolder content;
    bbs::Settings settings;
    bbs::ManualClock clock;
    std::unique_ptr<TestStore> store;
    std::unique_ptr<bbs::Database> database;
    bbs::Database* db = nullptr;
    std::unique_ptr<bbs::ServerContext> ctx;
};

} // namespace testing_support

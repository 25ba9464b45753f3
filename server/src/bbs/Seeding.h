#pragma once

#include "bbs/Accounts.h"

#include <string>
#include <string_view>

namespace bbs {

// Test data written straight into the database: players at a given state and what waits for them.
// The text is a JSON object (README "Test data"):
//
//   { "players": [ { "social": "kit_me", "device": "uuid-1", "name": "Me", "level": 45, "coins": 500,
//                    "chapters": 2, "spent_cents": 0, "paid_chapters": [2], "bonus_taken": true,
//                    "friends": ["kit_f1"], "helpers": { "2": ["kit_f1"] }, "free_bites": ["kit_f1", ""],
//                    "requests": [ { "from": "kit_f1", "action": "bite", "chapter": 2, "amount": 0,
//                                    "age": 60 } ] } ] }
//
// A player is a social user (made when missing) with its game account, a device's account, or
// both linked. Friends, helpers, bites and requests name other players by social id (or device
// uuid); "" or a missing "from" is the game itself. Everything is applied or nothing: the reply is
// empty on success, else what is wrong. Callers hold the database lock.
std::string applySeed(ServerContext& ctx, std::string_view json);

} // namespace bbs

#pragma once

#include <string>
#include <vector>

namespace stage {
class Scene;
}
class PurchaseItem;

// Calls from the application frame into subsystems that are connected to it at start-up, each by
// one assignment in GameApplication::connectSubsystems(). Until a subsystem is connected, the
// step that calls it does nothing. Main thread only.
struct FrameConnections {
    // The purchase retry: has a stored or store-held purchase credited by the game server
    // (receipt data, signature, item id), or asks the store for purchases never consumed.
    static inline void (*validatePurchase)(const std::string& receiptData, const std::string& signature,
                                           const std::string& purchaseItemId)
        = nullptr;
    static inline void (*queryInventory)() = nullptr;
    // The purchase retry's store inventory query is under way (its inventory-query status), and
    // the shop items it fetched last (a copy). The top bar's coin button reads both.
    static inline bool (*getQueryInventoryStatus)() = nullptr;
    static inline std::vector<PurchaseItem> (*getInventoryData)() = nullptr;
    // The title scene, the first scene the director runs (an autoreleased scene).
    static inline stage::Scene* (*createFirstScene)() = nullptr;
};

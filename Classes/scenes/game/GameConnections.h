#pragma once

namespace stage {
class Layer;
}
class GameButtonLayer;

// What the question board hands to the screens and flows built beside it, each reached through one
// pointer that its own folder connects at start-up (GameApplication::connectSubsystems). The board
// calls the helpers below, never the pointers: while a pointer is not connected, its helper logs
// "game connection not connected: NAME" and does what is said for it. Main thread only.
struct GameConnections {
    // The reward layer, opened on the board once the player's current question is answered right
    // (and again when the board comes back with the reward still pending). Returns the layer
    // autoreleased; the board adds it as its child. None when it cannot be made.
    static inline stage::Layer* (*rewardLayer)() = nullptr;

    // The play tutorial for `questionNumber` on `board` (1, 5, 10 or 39), its page already opened.
    // The board has decided that the tutorial is due; it disables its buttons and adds the
    // returned layer as its child. The tutorial reaches the board's real handlers through the
    // board's public members.
    static inline stage::Layer* (*guideLayer)(GameButtonLayer* board, int questionNumber) = nullptr;

    // Friends' free bites: puts the bite button into its mode (the free count while friends'
    // bites wait, else the price), attaching exactly one click handler. The board calls it at
    // creation, and the friend list calls it when it closes.
    static inline void (*updateButtonBiteUI)(GameButtonLayer* board) = nullptr;
    // Friends' free bites: gives the pieces that friends' bites ate on the stored board their
    // friend's picture, once the board is built.
    static inline void (*updateChocolateBiteByFree)(GameButtonLayer* board) = nullptr;
    // The help button: asks friends for bites through the social network.
    static inline void (*onHelpButtonClicked)(GameButtonLayer* board) = nullptr;
    // The share button: offers the question to friends (the share sheet).
    static inline void (*onFbShareButtonClicked)(GameButtonLayer* board) = nullptr;

    // None when not connected.
    static stage::Layer* createRewardLayer();
    static stage::Layer* createGuideLayer(GameButtonLayer* board, int questionNumber);
    // Not connected: the bite button buys bites with coins (its labels as they are).
    static void callUpdateButtonBiteUI(GameButtonLayer* board);
    // Not connected: the eaten pieces stay eaten, without pictures.
    static void callUpdateChocolateBiteByFree(GameButtonLayer* board);
    // Not connected: the tap is logged and nothing else happens.
    static void callOnHelpButtonClicked(GameButtonLayer* board);
    static void callOnFbShareButtonClicked(GameButtonLayer* board);
};

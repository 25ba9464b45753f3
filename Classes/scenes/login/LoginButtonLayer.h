#pragma once

#include "scenes/login/SignInSteps.h"
#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"

#include <cstdint>
#include <string>

class ZuControlButton;

// The title screen's buttons and its sign-in chain. Play signs the device in (or reuses the stored
// session), pushes a local level that is ahead, brings the account state, the promotion state and
// the pack list, waits for the packs the player needs under the loading overlay and then opens the
// map; without network it goes on with the stored data. The social button opens the social
// sign-in dialog, which follows a chain of its own while this layer's is switched off. The back
// key quits, after an interstitial advertisement unless the player is premium. Every server call
// failure is the common error handler's (ZuLayerColor). Main thread only.
class LoginButtonLayer : public ZuLayerColor {
public:
    // Autoreleased; null when initialisation fails.
    static LoginButtonLayer* create();
    bool init() override;

    // Button actions.
    void onPlayButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onFacebookButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onSettingButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onSoundToggleButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onRemoveGuideLayer(stage::Ref* sender, stage::ControlEvent event);

    // The sign-in chain, one handler per notification.
    void onLoginAPIComplete(stage::Ref* call);
    void onUserStatusAPIComplete(stage::Ref* call);
    void onUpdateAccountAPIComplete(stage::Ref* call);
    void onRetrievePromotionDataComplete(stage::Ref* call);
    void onRetrieveQuestionDataComplete(stage::Ref* call);
    void onDownloadQuestionsFileComplete(stage::Ref* object);
    // A pack request ended with its pack missing ("QUESTION_FILE_EVENT_NAME_FAILED").
    void onDownloadQuestionsFileFailed(stage::Ref* object);

    // True: this layer follows the sign-in chain's notifications (login, user status, the two
    // data replies, the downloads) again; false: it stops following them, while the social
    // sign-in dialog runs its own chain. The account update and the advertisement's closing stay.
    void setCallbackEnable(bool enabled);
    // The back key and the play, social (when there is one), sound and settings buttons; the
    // first-run guide's buttons are not affected.
    void setAllButtonEnabled(bool enabled) override;
    // The back key, also run when the advertisement closes.
    void keyBackClicked() override;
    // A failed server call ends the chain; the common error handler does the rest, except that a
    // second failure while its alert is open adds no second alert.
    void onErrorHandle(stage::Ref* object) override;
    // The server wants a newer client: the chain ends and, besides the base's steps, the player is
    // told so.
    void onVersionErrorHandle() override;

    // The texts the player is shown.
    static constexpr const char* kProblemConnecting = "Problem connecting.";
    static constexpr const char* kInstallLatestVersion
        = "Please install the latest version to ensure best game experience.";
    static constexpr const char* kPacksMissing
        = "Some questions could not be downloaded. Check your connection and press Play to try again.";

    ZuControlButton* getPlayButton() const { return playButton; }
    ZuControlButton* getFacebookButton() const { return facebookButton; }
    ZuControlButton* getSoundButton() const { return soundButton; }
    ZuControlButton* getSettingButton() const { return settingButton; }
    stage::LayerColor* getGuideLayer() const { return guideLayer; }
    int32_t getPendingDownloads() const { return packs.pendingDownloads; }

protected:
    LoginButtonLayer() = default;
    ~LoginButtonLayer() override;

private:
    void addButtons();
    void addGuideLayer();
    void onAdClosed(stage::Ref* object);
    void followChain(bool follow);
    // Both pack outcomes: one request fewer to wait for; the last one opens the map, or, when a
    // request failed and the chapter the map opens on is missing, tells the player so.
    void onPackRequestEnded(bool failed);
    // Quits the program: analytics ended, everything saved, the director ended.
    void quit();
    void showAlert(const std::string& message);
    // An alert is open on this layer.
    bool showsAlert() const;

    stage::LayerColor* guideLayer = nullptr; // a child while shown
    ZuControlButton* playButton = nullptr;
    ZuControlButton* facebookButton = nullptr;
    ZuControlButton* soundButton = nullptr;
    ZuControlButton* settingButton = nullptr;
    bool adShown = false;
    // A chain of this layer runs (from the press of play to the map, a failure or a version
    // error). The chain's handlers act only then: a login or user status that another part of the
    // program posts (the session recovery) never moves the title screen on by itself.
    bool chainRunning = false;
    // The pack downloads awaited before the map (`pendingDownloads` among them).
    SignInSteps::PackWait packs;
    // This chain has pushed the local level once; the next user status is taken as it is.
    bool accountUpdated = false;
};

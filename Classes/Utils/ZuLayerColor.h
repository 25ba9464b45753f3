#pragma once

#include "stage/LayerColor.h"
#include "stage/Ref.h"

#include <string>

class AlertMessageBoxLayer;

// The base of every screen layer with buttons and of every dialog. For its whole life it hears
// the two failure notifications of the server calls: "ERROR_DELEGATE_NAME" runs the common error
// handler (`onErrorHandle`, an alert or the return to the login scene) and "VERSION_ERROR_DELEGATE_NAME"
// `onVersionErrorHandle`. Every layer of the family alive at a posting handles it, on screen or
// not. Both handlers take the loading overlay away. Main thread only.
class ZuLayerColor : public stage::LayerColor {
public:
    // Enables or disables every button of the layer; nothing here. A dialog calls it on its parent
    // with true when it closes.
    virtual void setAllButtonEnabled(bool enabled);
    // The common error handler, given the failed server call. Not called for a failure that a
    // layer of the family standing on this one (a descendant) claims as its own: that layer shows
    // it, and this one only takes its loading overlay away.
    virtual void onErrorHandle(stage::Ref* object);
    // Whether the failed call is one this layer started and shows itself (a sheet or list over a
    // screen, whose screen would otherwise show the same failure again beneath it); none here.
    virtual bool claimsFailure(stage::Ref* object) const;
    // The server wants a newer client: removes the loading overlay and stores "isNewestVersion"
    // false in the profile. Shows nothing here.
    virtual void onVersionErrorHandle();

    // The text the common error handler shows for a failure, or empty text when it shows none:
    // "Error message: " + error text + "(" + code + ")\n" + the code's sentence.
    static std::string errorMessageFor(int statusCode, const std::string& errorText);

    // The loading overlay covers the layer while one of its server calls runs. `addLoadingLayer`
    // adds a new one over everything (when none is shown) and keeps it in `loadingLayer`;
    // `removeLoadingLayer` takes it away and clears the field.
    void addLoadingLayer();
    void removeLoadingLayer();
    stage::Node* getLoadingLayer() const { return loadingLayer.get(); }
    // For an overlay the screen added itself.
    void setLoadingLayer(stage::Node* overlay) { loadingLayer = overlay; }

    // Z-order of the loading overlay among the layer's children.
    static constexpr int kLoadingLayerZOrder = 1000;

protected:
    ZuLayerColor();
    ~ZuLayerColor() override;

    // Shows the alert "System" / `message` on this layer, `zOrder` among its children (the common
    // error dialogs and the "Problem connecting." alerts of the screens).
    void showSystemAlert(const std::string& message, int zOrder = 0);

    // Not owned: a child of this layer while it is shown.
    stage::WeakPtr<stage::Node> loadingLayer;

private:
    // Every live layer hears a failure, and calls running side by side may fail together: the
    // screen (the tree this layer belongs to) shows one error alert at a time, not one per layer
    // and failure stacked over each other, each darkening the screen further. The alert shown, if
    // any; a layer that finds one lets it hand back its buttons when it closes.
    AlertMessageBoxLayer* errorAlertOnScreen();
    void onErrorNotification(stage::Ref* object);
    void onVersionErrorNotification(stage::Ref* object);
    // A descendant of the family claims the failure.
    bool claimedAbove(stage::Ref* object) const;
};

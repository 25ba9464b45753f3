/*
 * Creates the loading overlay through the shared waiting_overlay::build, naming the layer only
 * when that succeeds.
 */
#include "Utils/LoadingLayer.h"

#include "Utils/WaitingOverlay.h"

LoadingLayer* LoadingLayer::create()
{
    auto* layer = new LoadingLayer();
    bool initialised = waiting_overlay::build(*layer, "view_loading.png");
    if (initialised)
        layer->setName("loadingLayer");
    return stage::autoreleaseIfInitialised(layer, initialised);
}

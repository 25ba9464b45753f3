/*
 * Creates the processing overlay through the shared waiting_overlay::build, naming the layer only
 * when that succeeds.
 */
#include "Utils/ProcessingLayer.h"

#include "Utils/WaitingOverlay.h"

ProcessingLayer* ProcessingLayer::create()
{
    auto* layer = new ProcessingLayer();
    bool initialised = waiting_overlay::build(*layer, "view_processing.png");
    if (initialised)
        layer->setName("processingLayer");
    return stage::autoreleaseIfInitialised(layer, initialised);
}

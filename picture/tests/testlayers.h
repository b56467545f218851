#pragma once
// Layers for playing a picture into a test device, so that the device sees the player's calls
// as they come.
#include "udxdev.h"

// The engine's layers that the front pushes on request (tint, transform, mapping, container),
// without the clip-stack and complex-object filters the factory would put over a test device.
inline UdxLayerMakers OnRequestLayers() {
    UdxLayerMakers layers = UdxEngineLayerMakers();
    layers.clipStackLayer = nullptr;
    layers.setClipStackMiter = nullptr;
    layers.complexObjectFilter = nullptr;
    layers.recordFilter = nullptr;
    layers.takeRecordList = nullptr;
    layers.recordListEmpty = nullptr;
    layers.freeRecordList = nullptr;
    layers.replayFilter = nullptr;
    return layers;
}

// `layers` with the pre-pass record filter standing as a `Layer` of the test's, keeping no list.
template <class Layer> UdxLayerMakers RecordingInto(UdxLayerMakers layers) {
    layers.recordFilter = [](UdxRecordList*) -> UdxDevice* { return new Layer; };
    layers.takeRecordList = [](UdxDevice*) -> UdxRecordList* { return nullptr; };
    return layers;
}

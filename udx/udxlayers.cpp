// The engine's own layers, as every front makes them unless a test hands it others: the clip
// stack and complex-object filters the factory puts over a driver that lacks their features,
// and the emulation, record and replay filters the front pushes on request.
#include "udxdev.h"
#include "udxemul.h"
#include "udxfilt.h"
#include "udxlens.h"

#include <new>

namespace {

UdxLayerMakers MakeEngineLayers() {
    UdxLayerMakers makers{};
    makers.clipStackLayer = [](int level, int miter) -> UdxDevice* {
        return new (std::nothrow) UdxClipStackLayer(level, miter);
    };
    makers.setClipStackMiter = [](UdxDevice* layer, int miter) {
        if (auto* clip = dynamic_cast<UdxClipStackLayer*>(layer)) clip->SetMiterParameter(miter);
    };
    makers.complexObjectFilter = [](int miter) -> UdxDevice* {
        return new (std::nothrow) UdxComplexObjectFilter(miter);
    };
    makers.tintFilter = [](const ColorFilter* tint) -> UdxDevice* {
        return new (std::nothrow) UdxTintFilter(tint);
    };
    makers.transformFilter = [](const TransfoMatrix* m) -> UdxDevice* {
        return new (std::nothrow) UdxTransformFilter(m, nullptr);
    };
    makers.mappingFilter = [](const WorldRect* picture, const WorldRect* target) -> UdxDevice* {
        auto* filter = new (std::nothrow) UdxTransformFilter(picture, target);
        if (filter && filter->Degenerate()) {
            delete filter;
            return nullptr;
        }
        return filter;
    };
    makers.containerFilter = []() -> UdxDevice* { return new (std::nothrow) UdxContainerFilter; };
    makers.recordFilter = [](UdxRecordList* list) -> UdxDevice* {
        auto* filter = new (std::nothrow) UdxRecordFilter(list);
        if (filter && !filter->list) {
            delete filter;
            return nullptr;
        }
        return filter;
    };
    makers.takeRecordList = [](UdxDevice* filter) -> UdxRecordList* {
        auto* record = dynamic_cast<UdxRecordFilter*>(filter);
        return record ? record->TakeList() : nullptr;
    };
    makers.recordListEmpty = [](const UdxRecordList* list) -> int { return !list || list->items.empty(); };
    makers.freeRecordList = [](UdxRecordList* list) { delete list; };
    makers.replayFilter = [](UdxRecordList* list, int copy) -> UdxDevice* {
        UdxRecordList* used = copy ? list->Copy() : list;
        if (!used) return nullptr;
        auto* filter = new (std::nothrow) UdxReplayFilter(used);
        if (!filter) delete used; // a copy, or a list nobody owns any more
        return filter;
    };
    return makers;
}

} // namespace

const UdxLayerMakers& UdxEngineLayerMakers() {
    static const UdxLayerMakers makers = MakeEngineLayers();
    return makers;
}

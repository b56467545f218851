// Copies of pictures through the writer device, with what they missed.
#include "kvxcopy.h"

#include "bytestream.h"

namespace {

int CopyOnce(KvxPlayerHandle* player, const UdxKvxWriterDesc& desc, const TransfoMatrix* transform,
             KvxCopyReport* report) {
    PictureRegisterDevices();
    UdxKvxWriterDesc d = desc;
    // The writer plays the picture's procedures through the player also outside its replay.
    d.callbacks = player->player->Callbacks();
    UdxFront* device = UdxCreateDevice(kUdxKvxWriter, &d);
    if (!device) return kUdxWriteError;
    auto* writer = static_cast<UdxKvxWriterDevice*>(device->FindBottom());
    // Under each page of its own rather than around them all: the pages stay apart, their
    // layers with them.
    if (transform) writer->TransformEveryPage(*transform);
    int rc = KvxPlayerPlay(player, device);
    // Procedures that no object used are the picture's all the same.
    for (int id : player->player->ProcedureChunks())
        if (rc == kUdxOk) rc = writer->KeepProcedure(static_cast<uint32_t>(id));
    KvxPlayReport missed{};
    KvxPlayerGetReport(player, &missed);
    const int finished = writer->Finish();
    *report = {missed.damaged, missed.refused, writer->WrappedCoordinates()};
    UdxDestroyDevice(device);
    if (rc == kUdxOk) rc = finished;
    if (rc == kUdxOk && (missed.damaged || missed.refused)) rc = kKvxCopyIncomplete;
    return rc;
}

} // namespace

int KvxCopyPicture(KvxPlayerHandle* player, const UdxKvxWriterDesc& desc, const TransfoMatrix* transform,
                   unsigned options, KvxCopyReport* report) {
    KvxCopyReport counts{};
    if (!report) report = &counts;
    *report = {};
    if (!player || !desc.target) return kUdxFailed;
    if (!desc.coords32 && !(options & kKvxCopyAllowWrap)) {
        // Measured first on a copy in memory, so the target is not touched by a copy that the
        // caller would not want.
        ByteStream trial;
        int unused = 0;
        if (!StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &trial)) return kUdxNoMemory;
        UdxKvxWriterDesc measured = desc;
        measured.target = &trial;
        const int rc = CopyOnce(player, measured, transform, report);
        StreamClose(&trial);
        if (trial.memory) GlobalFree(trial.memory);
        if (rc != kUdxOk && rc != kKvxCopyIncomplete) return rc;
        if (report->wrapped > 0) return kKvxDoesNotFit16;
    }
    return CopyOnce(player, desc, transform, report);
}

// A picture drawn into the writer device over a memory stream, for the tests and the fuzz
// targets' seeds alike.
#pragma once

#include "kvxwdev.h"
#include "riffwalk.h"

#include "cliparea.h"
#include "transfo.h"

#include "win32/win32.h"

#include <functional>
#include <vector>

// What drawing gave: whether the stream and the device could be made, Finish's answer when it
// was asked for, and the form written.
struct DrawnPicture {
    bool opened = false;
    bool made = false;
    int finish = -1;
    std::vector<uint8_t> form;
};

// Draws `body` into a writer device made by `desc` (its target set here); with `finish` the
// device is finished before it goes, otherwise it is destroyed unfinished.
inline DrawnPicture DrawPicture(UdxKvxWriterDesc desc, const std::function<void(UdxFront*)>& body,
                                bool finish) {
    PictureRegisterDevices();
    DrawnPicture drawn;
    ByteStream s;
    int unused = 0;
    drawn.opened = StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s) == 1;
    if (!drawn.opened) return drawn;
    desc.target = &s;
    if (UdxDevicePtr device{UdxCreateDevice(kUdxKvxWriter, &desc)}) {
        drawn.made = true;
        body(device.get());
        if (finish) drawn.finish = static_cast<UdxKvxWriterDevice*>(device->FindBottom())->Finish();
    }
    StreamClose(&s);
    const auto* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
    if (drawn.made) drawn.form = RiffFormAt(data, data ? GlobalSize(s.memory) : 0);
    if (data) GlobalUnlock(s.memory);
    if (s.memory) GlobalFree(s.memory);
    return drawn;
}

// What the drawn pictures paint with: a red fill, a clip square of an inch from the origin and a
// small translation.
struct SeedPaint {
    UdxFill red{};
    UdxStyle style{};
    ClipArea clip{};
    TransfoMatrix move;
    SeedPaint() {
        red.kind = kFillUniform;
        red.uniform.colour = {5, 5, 0, {200, 0, 0, 0}};
        style.fill = &red;
        clip.kind = kClipAreaRect;
        clip.rect = {2540, 0, 0, 2540};
        TransfoIdentity(&move);
        TransfoTranslate(&move, 254, -508);
    }
    SeedPaint(const SeedPaint&) = delete;
    SeedPaint& operator=(const SeedPaint&) = delete;
};

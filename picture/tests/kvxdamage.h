// Pictures with damage that still plays, for the tests and the fuzz targets' seeds: each a page
// of two red squares (and what the damage needs) built with the test builder or the writer
// device, then damaged by a byte builder where no writer would store the damage.
#pragma once

#include "kvxbuild.h"
#include "kvxdraw.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

enum class KvxDamage {
    kSelfContainer,    // a container that draws with itself
    kMutualContainers, // two containers that draw with each other
    kItemCount,        // an item whose count is not its fields'
    kTransformNaN,     // a global transform that is not a number
    kPenInfinite,      // an outline whose nib matrix is infinite
    kLastChunkCut,     // the last chunk cut short, the form's size cut with it
    kShortProfile,     // a colour profile shorter than its record
};

constexpr KvxDamage kKvxDamages[] = {KvxDamage::kSelfContainer, KvxDamage::kMutualContainers,
                                     KvxDamage::kItemCount,     KvxDamage::kTransformNaN,
                                     KvxDamage::kPenInfinite,   KvxDamage::kLastChunkCut,
                                     KvxDamage::kShortProfile};

namespace kvx_damage {

// A value the pictures hold nowhere else, put where the byte builder then writes the value that
// no writer stores.
constexpr double kMarker = 4321.125;

inline bool ReplaceDouble(std::vector<uint8_t>* file, double from, double to) {
    uint8_t a[8], b[8];
    std::memcpy(a, &from, 8);
    std::memcpy(b, &to, 8);
    bool replaced = false;
    for (size_t i = 0; i + 8 <= file->size(); ++i)
        if (std::memcmp(file->data() + i, a, 8) == 0) {
            std::memcpy(file->data() + i, b, 8);
            replaced = true;
        }
    return replaced;
}

inline void PutU32(std::vector<uint8_t>* file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*file)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Containers: `uses[i]` is the container that procedure i + 1 draws a curve with; the page draws
// one curve with container 1 before its squares.
inline std::vector<uint8_t> Containers(const std::vector<int>& uses) {
    KvxPictureBuilder b;
    const KvxStyleLayout red = FillStyle(b.Colour(200, 0, 0));
    auto with = [&](int id) {
        KvxStyleLayout s = red;
        s.flags |= kKvxStyleContainer;
        s.container = static_cast<int16_t>(id);
        return s;
    };
    for (int used : uses) {
        KvxBuildSection s;
        s.kind = kKvxRefContainer;
        s.records = {Rec(kKvxBeginProcedure, KvxBeginProcedureLayout{0, {0, 100, 100, 0}, 0, 0, 1}),
                     Curve(with(used), {{1, 1}, {2, 2}, {1, 2}}), Rec(kKvxEndSection)};
        b.procedures.push_back(s);
    }
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Curve(with(1), {{1, 1}, {9, 9}, {1, 9}}),
                    Box(red, {0, 500, 500, 0}), Box(red, {500, 1000, 1000, 500}), Rec(kKvxEndPage)};
    page.uses = {{2, kKvxRefContainer, 1}};
    b.pages.push_back(page);
    return b.Build();
}

// The page of two squares with `record` (when it has a code) between them.
inline std::vector<uint8_t> Squares(const std::vector<uint8_t>& raw, KvxInstructionRecord record = {},
                                    const UdxOutline* outline = nullptr) {
    KvxPictureBuilder b;
    const KvxStyleLayout red = FillStyle(b.Colour(200, 0, 0));
    if (outline) {
        KvxStyleLayout outlined{};
        outlined.flags = kKvxStyleOutline;
        outlined.outline = static_cast<int16_t>(b.tables.outlines.FindOrAdd(*outline));
        record = Box(outlined, {0, 100, 100, 0});
    }
    KvxBuildSection page;
    page.records = {PageRecord(1, {0, 1000, 1000, 0}), Box(red, {0, 500, 500, 0}),
                    Box(red, {500, 1000, 1000, 500}), Rec(kKvxEndPage)};
    if (record.code) page.records.insert(page.records.begin() + 2, record);
    if (!raw.empty()) page.raw = {{2, raw}};
    b.pages.push_back(page);
    return b.Build();
}

// The two squares drawn by the writer device, as a saved picture holds them.
inline std::vector<uint8_t> TwoSquaresWritten() {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    return DrawPicture(
               desc,
               [](UdxFront* d) {
                   SeedPaint paint;
                   const WorldRect a = {0, 500, 500, 0}, b = {500, 1000, 1000, 500};
                   UdxRectangle(d, &paint.style, 250, 250, 500, 500, 0, 0, &a, nullptr);
                   UdxRectangle(d, &paint.style, 750, 750, 500, 500, 0, 0, &b, nullptr);
               },
               true)
        .form;
}

} // namespace kvx_damage

// The picture with that damage; empty when it cannot be made.
inline std::vector<uint8_t> KvxDamagedPicture(KvxDamage damage) {
    using namespace kvx_damage;
    switch (damage) {
    case KvxDamage::kSelfContainer:
        return Containers({1});
    case KvxDamage::kMutualContainers:
        return Containers({2, 1});
    case KvxDamage::kItemCount: {
        KvxPictureBuilder colours;
        std::vector<uint8_t> bytes;
        if (KvxEncodeInstruction(Box(FillStyle(colours.Colour(200, 0, 0)), {0, 100, 100, 0}), false,
                                 &bytes) ||
            bytes.size() < 7)
            return {};
        bytes[5] = static_cast<uint8_t>(bytes[5] + 2); // the style item's count, low byte
        return Squares(bytes);
    }
    case KvxDamage::kTransformNaN: {
        TransfoMatrix odd;
        TransfoIdentity(&odd);
        odd.c = kMarker;
        std::vector<uint8_t> file = Squares({}, Rec(kKvxAddGlobalTransfo, KvxGlobalTransformLayout{odd}));
        return ReplaceDouble(&file, kMarker, std::numeric_limits<double>::quiet_NaN())
                   ? file
                   : std::vector<uint8_t>{};
    }
    case KvxDamage::kPenInfinite: {
        UdxOutline pen;
        OutlineInitDefault(&pen, nullptr);
        pen.flags = kOutlineSolid;
        pen.width = 254;
        pen.aspect = 100;
        TransfoIdentity(&pen.matrix);
        pen.matrix.c = kMarker;
        std::vector<uint8_t> file = Squares({}, {}, &pen);
        return ReplaceDouble(&file, kMarker, std::numeric_limits<double>::infinity())
                   ? file
                   : std::vector<uint8_t>{};
    }
    case KvxDamage::kLastChunkCut: {
        std::vector<uint8_t> file = TwoSquaresWritten();
        if (file.size() < 64) return {};
        file.resize(file.size() - 6);
        PutU32(&file, 4, static_cast<uint32_t>(file.size() - 8));
        return file;
    }
    case KvxDamage::kShortProfile: {
        std::vector<uint8_t> file = TwoSquaresWritten();
        const auto at = std::search(file.begin(), file.end(), "ccmm", "ccmm" + 4);
        if (at == file.end() || file.end() - at < 80) return {};
        // The profile keeps 40 of its 72 bytes; the rest becomes a chunk of its own.
        const size_t p = static_cast<size_t>(at - file.begin());
        PutU32(&file, p + 4, 40);
        std::memcpy(file.data() + p + 48, "JUNK", 4);
        PutU32(&file, p + 52, 24);
        return file;
    }
    }
    return {};
}

inline const char* KvxDamageName(KvxDamage damage) {
    switch (damage) {
    case KvxDamage::kSelfContainer:
        return "a container that draws with itself";
    case KvxDamage::kMutualContainers:
        return "two containers that draw with each other";
    case KvxDamage::kItemCount:
        return "an item whose count is not its fields'";
    case KvxDamage::kTransformNaN:
        return "a transform that is not a number";
    case KvxDamage::kPenInfinite:
        return "an outline whose nib matrix is infinite";
    case KvxDamage::kLastChunkCut:
        return "the last chunk cut short";
    case KvxDamage::kShortProfile:
        return "a colour profile shorter than its record";
    }
    return "";
}

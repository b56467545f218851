/*
 * Replays the instruction records of a KVX picture on a UdxFront device, and offers that as plain
 * functions over a marked handle. Opening reads the header, the master index and, on request, the
 * tables with their fonts; the playing methods refuse to work until ok_ is set. Pages, procedures
 * and lens sources all end up in the loop of Play, which reads an instruction header and hands the
 * code to HandleRecord. Through the installed callbacks a device can re-enter that loop on the
 * same stream, so methods put back the position, section end and chunks they change. pushed_
 * counts what was pushed on the device, floor_ what must stay there.
 */
#include "kvxplayer.h"

#include "fontmgr.h"
#include "udxgdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A record's bounds hold the geometry only; its outline may reach beyond them, and a shape culled
// on its bare bounds loses the edge that pokes into the visible area.
WorldRect OutlinedBounds(const WorldRect& bounds, const UdxStyle& style) {
    const int64_t d = OutlineReach(style.outline);
    if (d == 0) return bounds;
    // The sum is made in 64 bits and clamped, so a coordinate near the int32 limits stops at the
    // limit and does not wrap to the other side.
    auto grow = [](int32_t v, int64_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX));
    };
    // A rectangle may be stored with its sides swapped, and the sign follows the order of the
    // sides so that it still grows. With d = 10, top 500 and bottom 200 give 510 and 190, while
    // top 200 and bottom 500 give 190 and 510.
    const int64_t x = bounds.right >= bounds.left ? d : -d, y = bounds.top >= bounds.bottom ? d : -d;
    return {grow(bounds.left, -x), grow(bounds.top, y), grow(bounds.right, x), grow(bounds.bottom, -y)};
}

// The depth matters to a replay with stop code 1, which ends once the depth is back at 0. A code
// added here needs its closing code in LowersDepth, or such a replay runs on past its object.
bool RaisesDepth(int code) {
    return code == kKvxBeginPage || code == kKvxBeginLayer || code == kKvxBeginGroup ||
           code == kKvxBeginTextObject || code == kKvxBeginTextGroup;
}

bool LowersDepth(int code) {
    return code == kKvxEndPage || code == kKvxEndLayer || code == kKvxEndGroup || code == kKvxEndTextObject ||
           code == kKvxEndTextGroup;
}

// Codes the player has a handler for.
bool HasHandler(int code) {
    // This list has to agree with the cases of HandleRecord. A case missing here is never reached,
    // because Play does not hand its code on, and a code listed without a case ends in the default
    // branch as a failure.
    switch (code) {
    case kKvxComment:
    case kKvxSetThumbnail:
    case kKvxBeginPage:
    case kKvxEndPage:
    case kKvxBeginLayer:
    case kKvxEndLayer:
    case kKvxBeginGroup:
    case kKvxEndGroup:
    case kKvxEndSection:
    case kKvxBeginTextStream:
    case kKvxEndTextStream:
    case kKvxBeginEmbedded:
    case kKvxEndEmbedded:
    case kKvxDrawChars:
    case kKvxEllipse:
    case kKvxPolyCurve:
    case kKvxRectangle:
    case kKvxDrawImage:
    case kKvxBeginTextObject:
    case kKvxEndTextObject:
    case kKvxBeginTextGroup:
    case kKvxEndTextGroup:
    case kKvxSetTextStyle:
    case kKvxSetCharStyle:
    case kKvxSimpleWideText:
    case kKvxAddClippingRegion:
    case kKvxRemoveLastClippingRegion:
    case kKvxClearClipping:
    case kKvxPushMappingMode:
    case kKvxPopMappingMode:
    case kKvxSetGlobalTransfo:
    case kKvxAddGlobalTransfo:
    case kKvxRestoreLastGlobalTransfo:
    case kKvxTextFrame:
    case kKvxBeginParagraph:
    case kKvxEndParagraph:
    case kKvxCharInfo:
    case kKvxCharacters:
    case kKvxPushTint:
    case kKvxPopTint:
    case kKvxJumpAbsolute:
        return true;
    default:
        return false;
    }
}

// Tells which instructions advance the progress record and so call the progress callback. The
// embedding brackets and jumps have handlers but do not move it.
bool Counted(int code) {
    return HasHandler(code) && code != kKvxBeginEmbedded && code != kKvxEndEmbedded &&
           code != kKvxJumpAbsolute;
}

} // namespace

// ---- opening

KvxPlayer::KvxPlayer(ByteStream* stream, bool* isKvx, bool loadTables, const KvxPlayerOptions* options) {
    // The answer is set to false before any return and becomes true once the header has been read,
    // even if Open fails later. A caller can so tell a damaged picture, true without ok_, from a
    // file of another kind.
    if (isKvx) *isKvx = false;
    if (options) {
        // The options are copied, the progress record included: counting happens in the player's
        // copy, and that copy is what the progress callback receives.
        options_ = *options;
        options_.unused = 0;
    }
    std::vector<uint8_t> form;
    if (!stream || KvxInputStream::Load(stream, &form)) return;
    in_ = std::make_unique<KvxInputStream>(std::move(form));
    if (KvxReadHeader(in_.get(), &header_)) return;
    if (isKvx) *isKvx = true;
    Open(loadTables);
}

// Takes over a form that is loaded already, as KvxPlayerCreateFromBytes has it from LoadBytes. A
// failure shows only in ok_ staying unset.
KvxPlayer::KvxPlayer(std::vector<uint8_t> form, bool loadTables, const KvxPlayerOptions* options) {
    if (options) {
        options_ = *options;
        options_.unused = 0;
    }
    in_ = std::make_unique<KvxInputStream>(std::move(form));
    if (KvxReadHeader(in_.get(), &header_)) return;
    Open(loadTables);
}

KvxPlayer::~KvxPlayer() = default;

// The order is fixed: the reader holds pointers to the stream and the tables, so both exist before
// it. ok_ is set last, and any earlier return leaves a player whose playing methods refuse.
void KvxPlayer::Open(bool loadTables) {
    scale_ = header_.scale;
    tables_ = std::make_unique<KvxRefTables>(true, false);
    // Pictures of 16-bit coordinates are read at the header's scale.
    reader_ = std::make_unique<KvxReader>(in_.get(), tables_.get(), header_.coords16 ? scale_ : 1.0,
                                          header_.coords16);
    // The byte order is known only from the header's text, and has to be set before the master
    // index and the tables are read.
    in_->SetByteOrder(header_.texts.techCode);
    if (header_.masterIndex <= 0 || reader_->ReadMasterIndex(header_.masterIndex, master_)) return;
    if (loadTables && LoadTables()) return;
    openDamage_ = OpenDamage();
    report_ = {openDamage_, 0};
    ok_ = true;
}

// Counts what is flawed without refusing the picture; the report starts from this number. A
// profile adds at most 1, either because its chunk cannot be entered or because it is shorter than
// 72 bytes.
int KvxPlayer::OpenDamage() {
    int damage = tables_->flaws;
    if (!in_->ChunksFillForm()) ++damage;
    // Readers skip the profile, but one shorter than its eighteen words is damage all the same.
    constexpr int32_t kProfileSize = 18 * 4;
    if (const int32_t profile = master_[kKvxRefProfile]; profile > 0) {
        const int32_t keep = in_->Tell();
        if (in_->EnterChunk(kKvxChunkProfile, profile)) {
            ++damage;
        } else {
            if (in_->ChunkSize() < kProfileSize) ++damage;
            in_->LeaveChunk(kKvxChunkProfile);
        }
        in_->Seek(keep);
    }
    return damage;
}

int KvxPlayer::LoadTables() {
    // A local array for KvxReadIndex; the offsets used elsewhere in the player are those Open has
    // put in master_.
    int32_t master[24];
    if (KvxReadIndex(in_.get(), header_.masterIndex, tables_.get(), master, reader_->form()))
        return UdxRaise(kUdxReadError);
    return ResolveFonts();
}

// Works in two passes around a single resolve call: first every font of the table is added to one
// request list, then the answers are written back to the table. A failure stops the passes but
// still reaches the end, where the list is freed and the stream position put back.
int KvxPlayer::ResolveFonts() {
    int count = tables_->fonts.Count();
    if (count == 0) return kUdxOk;
    FontRequestList* list = FMFontRequestListCreate();
    if (!list) return UdxRaise(kUdxReadError);
    int32_t keep = in_->Tell();
    int rc = kUdxOk;
    // Font ids count from 1, so the vector has one entry more than there are fonts and entry 0
    // stays unused.
    std::vector<uint32_t> requested(static_cast<size_t>(count) + 1, 0);
    for (int id = 1; id <= count && !rc; ++id) {
        KvxFontLayout font;
        if (KvxReadFontRecord(in_.get(), *tables_, id, &font, reader_->form(), &tables_->flaws)) {
            rc = UdxRaise(kUdxReadError);
            break;
        }
        // The record reader has already turned the file's style word back into a FontStyleWord.
        uint32_t style = font.style;
        // Kept before the request is added, because the call below gets the address of style, and
        // the second pass needs the picture's own word.
        requested[static_cast<size_t>(id)] = style;
        int request = FMFontRequestListAdd(list, font.name.c_str(), &style, font.classification);
        if (request < 0)
            rc = UdxRaise(kUdxReadError);
        else
            tables_->fonts.SetRequest(id, request);
    }
    if (!rc && FMFontRequestListResolve(list, options_.mayAsk ? 0 : 1, options_.parent))
        rc = UdxRaise(kUdxReadError);
    for (int id = 1; id <= count && !rc; ++id) {
        int32_t request = 0;
        int fontIndex = -1;
        uint32_t style = 0;
        // A font without a request number keeps what the table already holds for it.
        if (tables_->fonts.GetRequest(id, &request)) continue;
        // Its answer tells how the font was matched (found, mapped or substituted); every
        // font takes what the request resolved to.
        FMFontRequestListGet(list, request, &fontIndex, &style);
        // Bit 31 means nothing to the font manager, which answers the font's: the picture's own
        // stays, so that fonts differing only there stay apart in a copy.
        constexpr uint32_t kUnusedBit = 0x80000000u;
        // Takes bits 0 to 30 from the answer and bit 31 from the picture: an answer of 0x00000010
        // for a requested 0x80000010 becomes 0x80000010, and an answer of 0x80000010 for a
        // requested 0x00000010 becomes 0x00000010.
        style = (style & ~kUnusedBit) | (requested[static_cast<size_t>(id)] & kUnusedBit);
        tables_->fonts.SetFont(id, style, fontIndex);
    }
    FMFontRequestListFree(list);
    in_->Seek(keep);
    return rc;
}

// The number of instructions that procedures and the pre-pass may play together, counted in
// nestedPlayed_ from the start of the outermost page. It is 262144 for pictures up to 16384 bytes
// and 16 for each byte beyond that size, so a picture of 100000 bytes gets 1600000.
int64_t KvxPlayer::NestedBudget() const {
    return std::max<int64_t>(int64_t{1} << 18, 16 * static_cast<int64_t>(in_->size()));
}

// The tables do not exist when a constructor returned before Open, and such a player has 0 pages.
int KvxPlayer::PageCount() const {
    return tables_ ? tables_->pages.Count() : 0;
}

int KvxPlayer::GetBounds(WorldRect* out) {
    if (!ok_ || !out) return UdxRaise(kUdxReadError);
    // Without an extent record the header's box is the answer, taken as it stands with no scale
    // applied.
    if (master_[kKvxRefExtent] <= 0) {
        *out = header_.box;
        return kUdxOk;
    }
    int32_t keep = in_->Tell();
    WorldRect extent;
    int rc = KvxReadExtent(in_.get(), master_[kKvxRefExtent], &extent);
    in_->Seek(keep);
    if (rc) return UdxRaise(kUdxReadError);
    // A damaged scale can carry the extent past what a coordinate holds: refused, never wrapped.
    bool fits = true;
    auto scaled = [&](int32_t v) {
        const double d = static_cast<double>(v) * scale_;
        // Written as a negated range test so that a NaN, for which every comparison is false, is
        // refused as well.
        if (!(d >= INT32_MIN && d <= INT32_MAX)) {
            fits = false;
            return 0;
        }
        // The cast drops the fraction towards zero: -7 at a scale of 0.5 gives -3.5 and is stored
        // as -3.
        return static_cast<int32_t>(d);
    };
    WorldRect box = {scaled(extent.left), scaled(extent.top), scaled(extent.right), scaled(extent.bottom)};
    // The result is built in box first, so the caller's rectangle is untouched when one of the
    // four sides does not fit.
    if (!fits) return UdxRaise(kUdxReadError);
    *out = box;
    return kUdxOk;
}

// ---- pages

int KvxPlayer::PlayAll(UdxFront* device) {
    if (!ok_ || !device) return UdxRaise(kUdxReadError);
    KvxProgressRecord& p = options_.progress;
    // In mode 2, which KvxPlayerPlay sets, progress runs once over the whole picture against the
    // header's instruction count. In mode 3 BeginPage starts it again for each page.
    if (mode_ == 2 && p.callback && !suppress_) {
        p.current = 0;
        p.total = header_.instructions;
    }
    // The first page that fails ends the replay. Whatever stopped it, a cancel by the progress
    // callback included, is reported here as a read error, while PlayPage hands on its own code.
    for (int page = 1; page <= PageCount(); ++page)
        if (PlayPage(page, device)) return UdxRaise(kUdxReadError);
    return kUdxOk;
}

int KvxPlayer::PlayPage(int page, UdxFront* device) {
    if (!ok_ || !device) return UdxRaise(kUdxReadError);
    if (nesting_ >= kKvxMaxNesting) return UdxRaise(kUdxReadError, "pages nested too deep");
    // Only the outermost page starts the count afresh. A page played from inside a lens goes on
    // using the budget of the page around it.
    if (nesting_ == 0) nestedPlayed_ = 0;
    // UdxBeginEmbedded can change the index through the pointer, and the embedding is ended below
    // only when it did.
    int index = kKvxPageEmbedding;
    if (UdxBeginEmbedded(device, options_.embeddedKey, &index)) return UdxRaise(kUdxReadError);
    int32_t offset = tables_->pages.GetPageOffset(page);
    int32_t keep = in_->Tell();
    int32_t keepEnd = reader_->GetSectionEnd();
    size_t keepDepth = pageDepth_;
    int rc = kUdxOk;
    // A page can be played while another chunk is being read, for a lens over a layer. The open
    // chunks are put aside so that this one can be entered by its offset, and RestoreChunks has to
    // follow on every path.
    in_->SetChunksAside();
    if (offset <= 0 || in_->EnterChunk(kKvxChunkPage, offset)) {
        rc = UdxRaise(kUdxReadError, "page not found");
    } else {
        // The depth just inside the page chunk is how BeginPage recognises that it is in the chunk
        // entered here and may leave it.
        pageDepth_ = in_->depth();
        pageSkipped_ = false;
        // A section end set by PlayLens belongs to the stretch outside and must not cut this page
        // short; it is put back at the end.
        reader_->SetSectionEnd(0);
        ++nesting_;
        rc = Play(kKvxEndPage, device);
        --nesting_;
        // When BeginPage has already left the chunk the depth no longer matches, and leaving again
        // would close a chunk that is not the page's. A failure of the replay itself is kept over
        // one from leaving.
        if (!pageSkipped_ && in_->depth() == pageDepth_ && in_->LeaveChunk(kKvxChunkPage) && !rc)
            rc = UdxRaise(kUdxReadError);
        pageSkipped_ = false;
    }
    in_->RestoreChunks();
    pageDepth_ = keepDepth;
    reader_->SetSectionEnd(keepEnd);
    in_->Seek(keep);
    if (index != kKvxPageEmbedding) UdxEndEmbedded(device, index);
    return rc;
}

int KvxPlayer::BeginPage(const KvxBeginPageLayout& page, UdxFront* device, bool* skipped) {
    KvxProgressRecord& p = options_.progress;
    if (mode_ == 3 && p.callback && !suppress_) {
        p.current = 0;
        p.total = page.total;
    }
    // Kept for the EndPage instruction, which has to undo exactly what is done here: with 0x1 the
    // device gets neither begin nor end of the page, and with 0x10 a mapping mode is pushed here
    // and popped there.
    pageFlags_ = page.flags;
    if (!UdxIsRectVisible(device, &page.box)) {
        // Left at once, but only the page chunk that PlayPage entered.
        if (pageDepth_ && in_->depth() == pageDepth_) {
            in_->LeaveChunk(kKvxChunkPage);
            *skipped = true;
        }
        return kUdxOk;
    }
    if (!(pageFlags_ & 0x1) && Device(UdxBeginPage(device))) return UdxRaise(kUdxReadError);
    if ((pageFlags_ & 0x10) && Device(UdxPushMappingMode(device, &page.rects.first, &page.rects.second)))
        return UdxRaise(kUdxReadError);
    // The pre-pass plays what the page's use list names between the begin and end of a recording,
    // before the page itself. Lens replays have bit 0x1 cleared and so get none, and suppress_
    // keeps a page met inside a pre-pass from starting another and leaves progress alone.
    if ((flags_ & 0x1) && !suppress_ && UdxWantsPagePrepass(device)) {
        suppress_ = true;
        prepassOwners_.clear();
        const Pushed keptFloor = floor_;
        const bool keptFloored = floored_;
        // The floor is raised to the present counts, so recorded instructions can take off only
        // what they pushed themselves.
        floor_ = pushed_;
        floored_ = true;
        int rc = UdxBeginRecording(device, nullptr);
        // This call does not go through Device, so the flag is set by hand; Play then counts a
        // refusal by the device and not damage in the picture.
        if (rc) deviceFailed_ = true;
        if (!rc) {
            const std::vector<KvxUseRecord>* uses = nullptr;
            rc = reader_->ReadUseList(kKvxRefPages, 0, page.page, &uses);
            if (!rc) rc = PlayPrepass(uses, page.page, 0);
            // A page with a transform of its own may leave one pushed by the pre-pass. It is taken
            // off before Unwind, which would otherwise have it counted as damage.
            if (!rc && (pageFlags_ & 0x8) && !TransfoIsIdentity(&page.transform) &&
                pushed_.transforms > floor_.transforms) {
                rc = UdxRestoreLastGlobalTransfo(device);
                if (!rc) --pushed_.transforms;
            }
            // The lists of a damaged picture may push what they never pop: whatever is left
            // above the recording is taken off, or the page would go on being recorded.
            if (Unwind(device)) ++report_.damaged;
            // Reached after a failed pre-pass too: a recording that was begun has to be ended
            // before the error is returned.
            if (UdxEndRecording(device)) {
                deviceFailed_ = true;
                rc = UdxRaise(kUdxReadError);
            }
        }
        suppress_ = false;
        floor_ = keptFloor;
        floored_ = keptFloored;
        if (rc) return UdxRaise(kUdxReadError);
    }
    return kUdxOk;
}

int KvxPlayer::PlayPrepass(const std::vector<KvxUseRecord>* list, int page, int depth) {
    if (!list) return kUdxOk;
    if (depth >= kKvxMaxNesting) return UdxRaise(kUdxReadError, "nested too deep");
    // A copy: the nested lists may be loaded into the same tables while this one is walked.
    const std::vector<KvxUseRecord> uses = *list;
    int32_t keep = in_->Tell();
    // Offsets in the list have to lie below the end of the chunk being read: at position 1000 with
    // 500 bytes remaining, values from 1 to 1499 are accepted.
    int32_t limit = keep + static_cast<int32_t>(in_->Remaining());
    containers_ = 0;
    int rc = kUdxOk;
    for (const KvxUseRecord& use : uses) {
        // Kinds 1 and 3 give the offset of an instruction to replay. Kind 2 names an owner, its
        // type in second and its number in value, whose own use list is walked in turn. Other
        // kinds are passed over.
        if (use.kind == 1 || use.kind == 3) {
            if (use.value <= 0 || use.value >= limit || in_->Seek(use.value) != use.value) {
                rc = UdxRaise(kUdxReadError);
                break;
            }
            // Stop code 1 plays a single instruction, or a bracketed run of them up to the end
            // that brings the depth back to 0. While prepass_ is set its instructions count
            // against the nested budget and its container curves are counted.
            prepass_ = true;
            containers_ = 0;
            int played = Play(1, device_);
            prepass_ = false;
            if (played) {
                rc = UdxRaise(kUdxReadError);
                break;
            }
        } else if (use.kind == 2) {
            int t = use.second;
            // A container's own list is left out when the last curve that reached the count in
            // HandleRecord found containers_ at exactly 1; the other four types are followed in
            // any case.
            bool follow = t == kKvxRefProcedures || t == kKvxRefLayer || t == kKvxRefVectorPattern ||
                          t == kKvxRefLens || (t == kKvxRefContainer && !singleContainer_);
            if (!follow) continue;
            std::pair<int, int> owner{t, use.value};
            // Each owner once a page: one that uses itself, or is used many times, is not walked again.
            if (!prepassOwners_.insert(owner).second) continue;
            const std::vector<KvxUseRecord>* nested = nullptr;
            rc = reader_->ReadUseList(t, page, use.value, &nested);
            if (!rc) rc = PlayPrepass(nested, page, depth + 1);
            if (rc) break;
        }
    }
    in_->Seek(keep);
    return rc;
}

// ---- procedures

int KvxPlayer::PlayProcedure(int index, int kind, UdxFront* device) {
    if (!ok_ || !device) return UdxRaise(kUdxReadError);
    // A procedure that reaches itself again, directly or through others, is refused.
    if (inProgress_.count(index)) return UdxRaise(kUdxReadError, "procedure that plays itself");
    if (nesting_ >= kKvxMaxNesting) return UdxRaise(kUdxReadError, "procedures nested too deep");
    int32_t offset = tables_->procedures.GetOffset(index);
    if (offset <= 0) return UdxRaise(kUdxReadError);
    int32_t keep = in_->Tell();
    int32_t keepEnd = reader_->GetSectionEnd();
    // A procedure restarts the progress record for its own count, so the outer values are kept and
    // come back when it is done.
    KvxProgressRecord keptProgress = options_.progress;
    // A procedure leaves the device as it found it: no clip, transform, tint or mapping of its own
    // outlives it, and it takes off none of those it did not push.
    const Pushed keptFloor = floor_;
    const bool keptFloored = floored_;
    floor_ = pushed_;
    floored_ = true;
    inProgress_.insert(index);
    ++nesting_;
    int rc;
    // The kind only separates lenses, whose record points at something else to play, from patterns
    // and containers, which are played as a chunk of their own.
    if (kind == kKvxRefLens) {
        rc = PlayLens(offset, device);
    } else {
        rc = PlayProcedureChunk(offset, device);
    }
    --nesting_;
    inProgress_.erase(index);
    // Has to run before the old floor comes back, because it pops down to floor_, which still
    // holds the counts from the start of this procedure. It also runs when the replay failed
    // halfway.
    Unwind(device);
    floor_ = keptFloor;
    floored_ = keptFloored;
    options_.progress = keptProgress;
    reader_->SetSectionEnd(keepEnd);
    in_->Seek(keep);
    return rc;
}

int KvxPlayer::PlayProcedureChunk(int32_t offset, UdxFront* device) {
    in_->SetChunksAside();
    KvxBeginProcedureLayout procedure;
    int rc = reader_->ReadBeginProcedure(offset, &procedure);
    if (!rc) {
        if (!suppress_) {
            options_.progress.current = 0;
            options_.progress.total = procedure.total;
        }
        reader_->SetSectionEnd(0);
        size_t keepDepth = pageDepth_;
        // With a depth of 0 BeginPage never takes the procedure's chunk for a page chunk, so an
        // invisible page met here leaves no chunk.
        pageDepth_ = 0;
        rc = Play(kKvxEndSection, device);
        pageDepth_ = keepDepth;
        // The chunk is left even when the replay failed, and the first failure is the one
        // returned.
        if (reader_->LeaveProcedure() && !rc) rc = UdxRaise(kUdxReadError);
    }
    in_->RestoreChunks();
    return rc;
}

int KvxPlayer::PlayLens(int32_t position, UdxFront* device) {
    int keptContext = reader_->GetLensContext();
    int keptFlags = flags_;
    int keptMode = mode_;
    KvxLensProcedureLayout lens;
    if (reader_->ReadLensRecord(position, &lens)) return UdxRaise(kUdxReadError);
    // Clearing 0x1 switches off the pre-pass of pages played under the lens, since BeginPage tests
    // that bit.
    flags_ = (flags_ | 0x4) & ~0x1;
    reader_->SetLensContext(lens.sourceKind);
    int rc = kUdxReadError;
    switch (lens.sourceKind) {
    case 0: // a stretch inside an embedding of the page: from its BeginEmbedded
    case kKvxRefPages: {
        // What lies under the lens: from the owner's start to the lens instruction, inside the
        // chunk being played.
        int32_t limit = in_->Tell() + static_cast<int32_t>(in_->Remaining());
        const int32_t start =
            lens.sourceKind == kKvxRefPages && lens.sourceStart > 0 && lens.sourceStart < limit
                ? PageStretchStart(lens.sourceStart)
                : lens.sourceStart;
        if (start > 0 && start <= lens.sourceEnd && lens.sourceEnd <= limit && in_->Seek(start) == start) {
            mode_ = 3;
            // The stretch has no closing instruction of its own to stop at; the section end bounds
            // it, and ReadInstructionHeader reports it to the loop as the end.
            reader_->SetSectionEnd(lens.sourceEnd);
            rc = Play(0, device);
        } else {
            rc = UdxRaise(kUdxReadError, "lens source outside its owner");
        }
        break;
    }
    case kKvxRefLayer:
        mode_ = 3;
        rc = PlayPage(lens.sourcePage, device);
        break;
    case kKvxRefProcedures:
    case kKvxRefContainer:
    case kKvxRefVectorPattern:
    case kKvxRefLens:
        rc = PlayProcedureChunk(lens.sourceStart, device);
        break;
    default:
        rc = UdxRaise(kUdxReadError, "lens source of an unknown kind");
        break;
    }
    reader_->SetLensContext(keptContext);
    flags_ = keptFlags & ~0x4;
    mode_ = keptMode;
    return rc;
}

int32_t KvxPlayer::PageStretchStart(int32_t start) {
    // The page's own offset, as the page index has it, is that of its chunk; files written before
    // named the first instruction after BeginPage. Both start after BeginPage.
    const int32_t keep = in_->Tell();
    // Steps over up to two things: the chunk's 8-byte head, if start is at one, and then a
    // BeginPage record. A page chunk at 2000 with a BeginPage of 60 bytes gives 2068, while a
    // start already behind BeginPage matches neither test and comes back unchanged.
    int32_t at = start;
    char id[4];
    if (in_->Seek(at) == at && in_->Read(id, 4) == kUdxOk &&
        std::memcmp(id, KvxChunkFourcc(kKvxChunkPage), 4) == 0)
        at += 8;
    int16_t size = 0, code = 0;
    int32_t length = 0;
    if (in_->Seek(at) == at && in_->ReadI16(&size) == kUdxOk) {
        // The length counts from the size field itself, which is why it can be added to at. A
        // 16-bit size of -1 means that the length follows in 32 bits; if that cannot be read the
        // length becomes 0 and nothing is skipped.
        length = size;
        if (size == -1 && in_->ReadI32(&length)) length = 0;
        if (length > 0 && in_->ReadI16(&code) == kUdxOk && (code == kKvxBeginPage || code == -kKvxBeginPage))
            at += length;
    }
    in_->Seek(keep);
    return at;
}

// Pops down to the floor and tells whether anything was left: 3 clips over a floor of 1 means two
// removals and true. The counts fall whatever the device answers, so the loops end even on a
// device that refuses.
bool KvxPlayer::Unwind(UdxFront* device) {
    bool any = false;
    for (; pushed_.clips > floor_.clips; --pushed_.clips, any = true)
        UdxRemoveLastClippingRegion(device);
    for (; pushed_.tints > floor_.tints; --pushed_.tints, any = true)
        UdxPopTint(device);
    for (; pushed_.transforms > floor_.transforms; --pushed_.transforms, any = true)
        UdxRestoreLastGlobalTransfo(device);
    for (; pushed_.mappings > floor_.mappings; --pushed_.mappings, any = true)
        UdxPopMappingMode(device);
    return any;
}

// The device hands back the player as user. The answer is 1 for played and 0 for not, the reverse
// of the status codes used elsewhere, and a target that is not a UdxFront gets 0.
int KvxPlayer::PlayCallback(UdxDevice* target, int index, void* user, int kind) {
    auto* player = static_cast<KvxPlayer*>(user);
    auto* front = dynamic_cast<UdxFront*>(target);
    if (!player || !front) return 0;
    return player->PlayProcedure(index, kind, front) == kUdxOk ? 1 : 0;
}

int KvxPlayer::PatternCallback(UdxDevice* target, int index, void* user) {
    return PlayCallback(target, index, user, kKvxRefVectorPattern);
}

int KvxPlayer::ContainerCallback(UdxDevice* target, int index, void* user) {
    return PlayCallback(target, index, user, kKvxRefContainer);
}

int KvxPlayer::LensCallback(UdxDevice* target, int index, void* user) {
    return PlayCallback(target, index, user, kKvxRefLens);
}

// The set carries this player's address, so it must not stay on a device after the player is gone;
// Play puts the previous set back before it returns.
UdxCallbackSet KvxPlayer::Callbacks() {
    return {PatternCallback, ContainerCallback, LensCallback, ContainerCallback, this};
}

void KvxPlayer::InstallCallbacks(UdxFront* device, UdxCallbackSet* previous) {
    const UdxCallbackSet set = Callbacks();
    *previous = {};
    UdxExchangeCallbacks(device, &set, previous);
}

// Lists the procedures whose chunk can be both opened and left again. One that fails either way is
// left out without an error, and the chunk state is restored after each try.
std::vector<int> KvxPlayer::ProcedureChunks() {
    std::vector<int> ids;
    if (!ok_) return ids;
    const int32_t keep = in_->Tell();
    for (int id = 1; id <= tables_->procedures.Count(); ++id) {
        in_->SetChunksAside();
        KvxBeginProcedureLayout procedure;
        if (reader_->ReadBeginProcedure(tables_->procedures.GetOffset(id), &procedure) == kUdxOk &&
            reader_->LeaveProcedure() == kUdxOk)
            ids.push_back(id);
        in_->RestoreChunks();
    }
    in_->Seek(keep);
    return ids;
}

// ---- the replay loop

int KvxPlayer::Play(int stopCode, UdxFront* device) {
    // Plays until the reader reports an end, the stop code has been handled, or, with stop code 1,
    // the depth is back at 0. A device callback can enter this again, so the device, its callbacks
    // and textStreamEnded_ are kept in locals and put back on the way out.
    UdxFront* keptDevice = device_;
    device_ = device;
    UdxCallbackSet previous{};
    bool answers23 = false;
    if (device) {
        InstallCallbacks(device, &previous);
        answers23 =
            UdxGetDeviceType(device) == kUdxCallback && device->QueryCapability(kCapCallbackPlayer, nullptr);
    }
    bool keptStreamEnded = textStreamEnded_;
    textStreamEnded_ = false;
    bool skipText = false;
    int depth = 0;
    int failures = 0;
    int rc = kUdxOk;
    KvxProgressRecord& progress = options_.progress;
    for (;;) {
        int code;
        bool negative, end;
        if (reader_->ReadInstructionHeader(&code, &negative, &end)) {
            // The Part's replay ends here, what was drawn staying drawn; the rest is missed.
            ++report_.damaged;
            break;
        }
        if (end) break;
        if (!device) {
            reader_->SkipToInstructionEnd();
            continue;
        }
        // Procedures used by procedures multiply: what they may play together is bounded.
        if ((prepass_ || !inProgress_.empty()) && ++nestedPlayed_ > NestedBudget()) {
            reader_->SkipToInstructionEnd();
            rc = UdxRaise(kUdxReadError, "procedures past what they may play together");
            break;
        }
        // Once a text stream has ended, the next text object is passed over up to and including
        // its EndTextObject, but only for a callback device that answers kCapCallbackPlayer. Jumps
        // are still followed, as they carry the replay over chunks lying between the instructions.
        if (textStreamEnded_ && code == kKvxBeginTextObject) skipText = true;
        if (skipText && !negative && answers23 && code != kKvxJumpAbsolute) {
            if (code == kKvxEndTextObject) {
                skipText = false;
                textStreamEnded_ = false;
            }
            reader_->SkipToInstructionEnd();
            if (code == stopCode) break;
            continue;
        }
        bool skippedPage = false;
        // Cleared for each instruction, because together they say afterwards whether a failure
        // came from the picture or from the device, and with which status.
        lastStatus_ = kUdxOk;
        deviceFailed_ = false;
        int status = HasHandler(code) ? Handle(code, device, &skippedPage) : kUdxReadError;
        // Taken after every instruction, failed ones too, so that a flaw is never charged to the
        // instruction that follows.
        const bool flawed = reader_->TakeFlaws() > 0;
        if (!HasHandler(code)) {
            // Every code without a handler, assigned or not, is passed over by its byte count.
        } else if (status != kUdxOk && code != kKvxSetThumbnail) {
            // What a device does not support it leaves alone, as the failure limit has it.
            if (!deviceFailed_)
                ++report_.damaged;
            else if (lastStatus_ != kUdxNotSupported)
                ++report_.refused;
        } else if (flawed) {
            ++report_.damaged;
        }
        // A skipped group has already moved the stream to its end offset and so opens no level.
        if (RaisesDepth(code) && !(code == kKvxBeginGroup && groupSkipped_)) ++depth;
        // A lens stretch can begin in the middle of a layer or group and meet ends without their
        // begins; these must not take the depth below 0.
        if (LowersDepth(code) && depth > 0) --depth;
        groupSkipped_ = false;
        if (skippedPage) {
            // The page chunk is left: nothing of it is read any more.
            reader_->EndInstruction();
            if (stopCode == kKvxEndPage) break;
            continue;
        }
        // A callback that answers other than 0 cancels, but the loop is left only after the
        // instruction has been finished below, with kUdxClosed as the result.
        bool cancelled = false;
        if (Counted(code)) {
            ++progress.current;
            if (progress.callback && progress.callback(&progress)) cancelled = true;
        }
        // A handler that succeeded may have moved the stream on purpose, as jumps and skipped
        // groups do, so only a failed instruction is passed over by its byte count.
        if (status == kUdxOk)
            reader_->EndInstruction();
        else
            reader_->SkipToInstructionEnd();
        if (cancelled) {
            rc = kUdxClosed;
            break;
        }
        // Failures add up over the whole run and need not follow one another; below the limit they
        // leave the result at kUdxOk and show only in the report. Thumbnails and calls the device
        // does not support are not counted.
        if (status != kUdxOk && code != kKvxSetThumbnail && lastStatus_ != kUdxNotSupported &&
            ++failures >= kKvxMaxFailures) {
            rc = kUdxReplayErrors;
            break;
        }
        // Tested last, so the stopping instruction has itself been handled and finished.
        if (code == stopCode || (stopCode == 1 && depth == 0)) break;
    }
    textStreamEnded_ = keptStreamEnded;
    if (device) UdxExchangeCallbacks(device, &previous, nullptr);
    device_ = keptDevice;
    return rc;
}

// ---- handlers

int KvxPlayer::Device(int status) {
    // Wraps the result of a device call: the raw status is kept for Play, which tells an
    // unsupported call from a refusal by it, while the handler gets a read error. It must see the
    // result after the call has returned, because a nested replay resets both fields.
    lastStatus_ = status;
    if (status) deviceFailed_ = true;
    return status ? UdxRaise(kUdxReadError, "the device refused it") : kUdxOk;
}

// Notes the status for Play as Device does, but returns the device's own code.
int KvxPlayer::Unchanged(int status) {
    lastStatus_ = status;
    if (status) deviceFailed_ = true;
    return status;
}

int KvxPlayer::Handle(int code, UdxFront* device, bool* skippedPage) {
    // Each level of nesting has its own slot: a curve in slot 0 can make the device play a
    // pattern, whose records go to slot 1 while the curve's style is still in use. Slots are held
    // by pointer, so growing the vector does not move those in use.
    if (static_cast<size_t>(handling_) == slots_.size()) slots_.push_back(std::make_unique<Slot>());
    Slot* slot = slots_[static_cast<size_t>(handling_)].get();
    ++handling_;
    int rc = HandleRecord(code, device, slot, skippedPage);
    --handling_;
    return rc;
}

int KvxPlayer::HandleRecord(int code, UdxFront* device, Slot* slot, bool* skippedPage) {
    KvxInstructionRecord& r = slot->records[KvxBodyIndexOfCode(code)];
    if (reader_->ReadRecord(&r)) return UdxRaise(kUdxReadError);
    auto visible = [&](const WorldRect& box) { return UdxIsRectVisible(device, &box) != 0; };
    KvxStyleRecord& style = slot->style;
    switch (code) {
    case kKvxComment: {
        const std::string& text = std::get<KvxCommentLayout>(r.body).text;
        return Device(UdxComment(device, text.c_str(), static_cast<int>(text.size())));
    }
    // These records send nothing to the device, but they have been read by now, so one that cannot
    // be read has already returned a failure.
    case kKvxSetThumbnail:
    case kKvxEndSection:
    case kKvxBeginEmbedded:
    case kKvxEndEmbedded:
    case kKvxSetGlobalTransfo:
        return kUdxOk;
    case kKvxBeginPage:
        return BeginPage(std::get<KvxBeginPageLayout>(r.body), device, skippedPage);
    case kKvxEndPage:
        // Undone in the reverse order of BeginPage, the mapping mode before the page.
        if ((pageFlags_ & 0x10) && Device(UdxPopMappingMode(device))) return UdxRaise(kUdxReadError);
        if (!(pageFlags_ & 0x1)) return Device(UdxEndPage(device));
        return kUdxOk;
    case kKvxBeginLayer: {
        auto& layer = std::get<KvxBeginLayerLayout>(r.body);
        return Device(UdxBeginLayer(device, const_cast<char*>(layer.name.c_str())));
    }
    case kKvxEndLayer:
        return Device(UdxEndLayer(device));
    case kKvxBeginGroup: {
        auto& group = std::get<KvxBeginGroupLayout>(r.body);
        if (visible(group.box)) return Device(UdxBeginGroup(device));
        // The offset comes from the picture, so it has to pass the forward test first; a target
        // behind the group would play the same instructions again.
        if (!reader_->IsForwardTarget(group.endOffset) || in_->Seek(group.endOffset) != group.endOffset)
            return UdxRaise(kUdxReadError);
        groupSkipped_ = true;
        return kUdxOk;
    }
    case kKvxEndGroup:
        return Device(UdxEndGroup(device));
    case kKvxBeginTextStream:
        return Device(UdxBeginTextStream(
            device, reinterpret_cast<UdxWord>(&std::get<KvxBeginTextStreamLayout>(r.body))));
    case kKvxEndTextStream: {
        int rc = Device(UdxEndTextStream(device));
        // Only an end the device accepted arms the skipping of the next text object in Play.
        if (!rc) textStreamEnded_ = true;
        return rc;
    }
    case kKvxDrawChars: {
        auto& chars = std::get<KvxCharsLayout>(r.body);
        // The device gets one count for both arrays, so with unequal lengths it would read past
        // the shorter one.
        if (chars.codes.size() != chars.positions.size())
            return UdxRaise(kUdxReadError, "characters and positions apart");
        std::vector<uint16_t> codes(chars.codes.begin(), chars.codes.end());
        return Device(UdxDrawChars(device, static_cast<int>(codes.size()), codes.data(),
                                   reinterpret_cast<const WorldPoint*>(chars.positions.data())));
    }
    case kKvxEllipse: {
        auto& e = std::get<KvxEllipseLayout>(r.body);
        // The style is resolved before the visibility test because the reach of the outline, which
        // widens the bounds, is part of it. The curve and rectangle cases depend on the same
        // order.
        if (Resolve(e.style, &style)) return UdxRaise(kUdxReadError);
        if (!visible(OutlinedBounds(e.bounds, style.style))) return kUdxOk;
        return Device(UdxEllipse(device, &style.style, e.centre.x, e.centre.y, e.width, e.height, e.start,
                                 e.end, e.pie, e.rotation, &e.bounds, nullptr));
    }
    case kKvxPolyCurve: {
        auto& c = std::get<KvxPolyCurveLayout>(r.body);
        if (Resolve(c.style, &style)) return UdxRaise(kUdxReadError);
        if (!visible(OutlinedBounds(c.bounds, style.style))) return kUdxOk;
        if (c.path.points.size() != c.path.types.size())
            return UdxRaise(kUdxReadError, "path points and types apart");
        // In the pre-pass this counts the curves with a container within one entry of the use
        // list. With one such curve PlayPrepass leaves the container's own list out; with a second
        // one it follows it.
        if (prepass_ && style.style.container) ++containers_;
        singleContainer_ = containers_ == 1;
        WorldRect extent{};
        return Device(UdxPolyCurve(device, &style.style, static_cast<int>(c.path.points.size()),
                                   reinterpret_cast<const WorldPoint*>(c.path.points.data()),
                                   reinterpret_cast<const PathNodeType*>(c.path.types.data()), &c.bounds,
                                   &extent));
    }
    case kKvxRectangle: {
        auto& e = std::get<KvxRectangleLayout>(r.body);
        if (Resolve(e.style, &style)) return UdxRaise(kUdxReadError);
        if (!visible(OutlinedBounds(e.bounds, style.style))) return kUdxOk;
        return Device(UdxRectangle(device, &style.style, e.centre.x, e.centre.y, e.width, e.height, e.radius,
                                   e.rotation, &e.bounds, nullptr));
    }
    case kKvxDrawImage: {
        auto& d = std::get<KvxDrawImageLayout>(r.body);
        NamedImage* image = nullptr;
        TempStreamId source = 0;
        if (reader_->LoadTableImage(d.image, &image) || reader_->LoadImageStream(d.source, &source))
            return UdxRaise(kUdxReadError);
        NamedImageSetReference(image, source, nullptr, 0);
        if (Resolve(d.style, &style)) return UdxRaise(kUdxReadError);
        // The position is put back before the result is judged, so the next instruction is found
        // even if the drawing read elsewhere in the stream or failed.
        int32_t keep = in_->Tell();
        int rc = UdxDrawImage(device, &style.style, image, d.imageKind, &d.imageRect, &d.placement, &d.bounds,
                              d.source, 0);
        in_->Seek(keep);
        return Device(rc);
    }
    case kKvxBeginTextObject:
        return Device(UdxBeginTextObject(device, &std::get<KvxBeginTextObjectLayout>(r.body)));
    case kKvxEndTextObject:
        return Device(UdxEndTextObject(device));
    case kKvxBeginTextGroup: {
        auto& g = std::get<KvxBeginTextGroupLayout>(r.body);
        // The style of a text group has to outlast this record, so it gets an entry of its own on
        // textStyles_ and not the slot's. Moving the pointer into the vector leaves the entry
        // where it is, so s stays good.
        auto entry = std::make_unique<KvxStyleRecord>();
        if (Resolve(g.style, entry.get())) return UdxRaise(kUdxReadError);
        const UdxStyle* s = &entry->style;
        textStyles_.push_back(std::move(entry));
        return Device(UdxBeginTextGroup(device, s, &g.transform, &g.bounds));
    }
    case kKvxEndTextGroup: {
        int rc = Unchanged(UdxEndTextGroup(device));
        if (rc) return rc;
        if (!textStyles_.empty()) textStyles_.pop_back();
        return kUdxOk;
    }
    case kKvxSetTextStyle:
    case kKvxSetCharStyle: {
        auto& t = std::get<KvxCharStyleLayout>(r.body);
        // Outside a text group there is no entry to resolve into. Inside one the top entry is
        // overwritten in place, so its address stays the same for the whole group.
        if (textStyles_.empty()) return UdxRaise(kUdxReadError);
        KvxStyleRecord& top = *textStyles_.back();
        KvxFontChoice font;
        if (Resolve(t.style, &top) || reader_->ResolveFont(t.font, &font)) return UdxRaise(kUdxReadError);
        return Device(UdxSetTextStyle(device, &top.style, font.font, font.style, font.size, font.angle));
    }
    case kKvxSimpleWideText: {
        auto& t = std::get<KvxSimpleWideTextLayout>(r.body);
        if (!visible(t.bounds)) return kUdxOk;
        KvxFontChoice font;
        if (Resolve(t.style, &style) || reader_->ResolveFont(t.font, &font)) return UdxRaise(kUdxReadError);
        if (t.chars.codes.size() != t.chars.positions.size())
            return UdxRaise(kUdxReadError, "characters and positions apart");
        std::vector<uint16_t> text(t.chars.codes.begin(), t.chars.codes.end());
        return Device(UdxSimpleWideText(device, &style.style, font.font, font.style, font.size, font.angle,
                                        &t.transform,
                                        reinterpret_cast<const WorldPoint*>(t.chars.positions.data()),
                                        text.data(), static_cast<int>(text.size()), &t.bounds));
    }
    case kKvxAddClippingRegion: {
        auto& c = std::get<KvxAddClipLayout>(r.body);
        ClipArea area;
        if (KvxReader::MakeClipArea(&c.area, &area)) return UdxRaise(kUdxReadError);
        const int rc = Unchanged(UdxAddClippingRegion(device, &area, c.options[0]));
        // Only what the device accepted is counted, so Unwind takes off no more than was really
        // added. Mappings, transforms and tints are counted in the same way.
        if (!rc) ++pushed_.clips;
        return rc;
    }
    case kKvxRemoveLastClippingRegion: {
        // A removal that would go below the floor is dropped and counts as success: with a floor
        // of 2 and 2 regions pushed nothing happens, with 3 one is removed. Outside a procedure or
        // recording it goes to the device even when nothing is counted.
        if (floored_ && pushed_.clips <= floor_.clips) return kUdxOk;
        const int rc = Unchanged(UdxRemoveLastClippingRegion(device));
        if (!rc && pushed_.clips > 0) --pushed_.clips;
        return rc;
    }
    case kKvxClearClipping:
        // Inside a procedure only its own regions are its to clear.
        if (floored_) {
            for (; pushed_.clips > floor_.clips; --pushed_.clips)
                UdxRemoveLastClippingRegion(device);
            return kUdxOk;
        }
        UdxClearClipping(device);
        pushed_.clips = 0;
        return kUdxOk;
    case kKvxPushMappingMode: {
        auto& m = std::get<KvxPushMappingLayout>(r.body);
        int rc = Device(UdxPushMappingMode(device, &m.picture, &m.target));
        if (!rc) ++pushed_.mappings;
        return rc;
    }
    case kKvxPopMappingMode:
        // Unlike clips and transforms, mapping modes and tints are held to the floor without
        // asking floored_, so an unmatched pop on a page is dropped as well.
        if (pushed_.mappings <= floor_.mappings) return kUdxOk;
        --pushed_.mappings;
        return Device(UdxPopMappingMode(device));
    case kKvxAddGlobalTransfo: {
        int rc = Device(UdxAddGlobalTransfo(device, &std::get<KvxGlobalTransformLayout>(r.body).transform));
        if (!rc) ++pushed_.transforms;
        return rc;
    }
    case kKvxRestoreLastGlobalTransfo: {
        // In the pre-pass and in procedures only what they pushed is taken off again.
        if (floored_ && pushed_.transforms <= floor_.transforms) return kUdxOk;
        int rc = Unchanged(UdxRestoreLastGlobalTransfo(device));
        if (!rc && pushed_.transforms > 0) --pushed_.transforms;
        return rc;
    }
    case kKvxTextFrame: {
        auto& f = std::get<KvxTextFrameLayout>(r.body);
        return Device(UdxTextFrame(device, reinterpret_cast<UdxWord>(&f), f.point.x, f.point.y,
                                   reinterpret_cast<UdxWord>(&f.transform)));
    }
    case kKvxBeginParagraph:
        // A failure here is returned without deviceFailed_ being set, so Play counts it as damage
        // to the picture; the same holds for character information.
        if (int rc = reader_->ResolveParagraph(std::get<KvxParagraphLayout>(r.body), &style, &slot->style2,
                                               &slot->paragraph))
            return rc;
        return Device(UdxBeginParagraph(device, &slot->paragraph));
    case kKvxEndParagraph:
        return Device(UdxEndParagraph(device));
    case kKvxCharInfo:
        if (int rc = reader_->ResolveCharInfo(std::get<KvxCharInfoLayout>(r.body), &style, &slot->charInfo))
            return rc;
        return Device(UdxCharInfo(device, &slot->charInfo));
    case kKvxCharacters: {
        auto& c = std::get<KvxCharactersLayout>(r.body);
        std::vector<int16_t> codes = c.codes;
        return Device(UdxCharacters(device, static_cast<int>(codes.size()),
                                    reinterpret_cast<UdxWord>(codes.data()),
                                    reinterpret_cast<UdxWord>(c.values.data())));
    }
    case kKvxPushTint: {
        ColorFilter tint;
        KvxReader::MakeTint(std::get<KvxPushTintLayout>(r.body), &tint);
        int rc = Device(UdxPushTint(device, &tint));
        if (!rc) ++pushed_.tints;
        return rc;
    }
    case kKvxPopTint:
        if (pushed_.tints <= floor_.tints) return kUdxOk;
        --pushed_.tints;
        return Device(UdxPopTint(device));
    case kKvxJumpAbsolute: {
        int32_t target = std::get<KvxJumpLayout>(r.body).target;
        // Only forward targets are followed, which keeps a damaged picture from sending the replay
        // round in a circle.
        if (!reader_->IsForwardTarget(target))
            return UdxRaise(kUdxReadError, "jump backwards or out of its chunk");
        // A jump steps over the procedures and images written in the middle of a page: one
        // that lands anywhere but after whole chunks is followed, and noted as damage.
        if (!reader_->IsChunkRun(in_->Tell(), target)) ++report_.damaged;
        if (in_->Seek(target) != target) return UdxRaise(kUdxReadError);
        return kUdxOk;
    }
    default:
        return UdxRaise(kUdxReadError);
    }
}

// The test for recursion reads the resolved style, so it runs only when resolving succeeded. Every
// drawing case that carries a style comes through here.
int KvxPlayer::Resolve(const KvxStyleLayout& layout, KvxStyleRecord* out) {
    // A container or pattern that would play itself again is damage: the object is left out.
    return reader_->ResolveStyle(layout, out) || Recursive(out->style) ? UdxRaise(kUdxReadError) : kUdxOk;
}

// Containers and patterns are looked up in one set of procedure numbers. While 5 is playing, a
// style whose container starts with 5 is refused; one naming 6 passes, and is caught inside 6 if
// that uses 5 again. Pattern 0 means none.
bool KvxPlayer::Recursive(const UdxStyle& style) const {
    if (inProgress_.empty()) return false;
    if (style.container && inProgress_.count(style.container[0])) return true;
    const UdxFill* fill = style.fill;
    if (!fill) return false;
    const int pattern = fill->kind == kFillTexture ? fill->texture.pattern.pattern
                        : fill->kind == kFillColorBitmap || fill->kind == kFillVector ? fill->pattern.pattern
                                                                                      : 0;
    return pattern && inProgress_.count(pattern);
}

// ---- the plain-function interface

namespace {

// The mark is the address of KvxPlayerOpen, which Wrap writes into each handle; a structure
// without it is refused before its player is used.
bool Valid(const KvxPlayerHandle* handle) {
    return handle && handle->check == reinterpret_cast<void*>(&KvxPlayerOpen) && handle->player;
}

// Takes the player over. One that did not open is destroyed here and gives null.
KvxPlayerHandle* Wrap(std::unique_ptr<KvxPlayer> player) {
    if (!player->ok()) return nullptr;
    auto* handle = new (std::nothrow) KvxPlayerHandle{reinterpret_cast<void*>(&KvxPlayerOpen), nullptr};
    // The player is released only once the handle exists, so a failed allocation destroys it along
    // with the unique_ptr.
    if (handle) handle->player = player.release();
    return handle;
}

} // namespace

// The isKvx answer is not handed on: a null result does not tell a file of another kind from a
// damaged picture.
KvxPlayerHandle* KvxPlayerCreate(ByteStream* stream, const KvxPlayerOptions* options) {
    bool isKvx = false;
    return Wrap(std::make_unique<KvxPlayer>(stream, &isKvx, true, options));
}

KvxPlayerHandle* KvxPlayerOpen(ByteStream* stream) {
    return KvxPlayerCreate(stream, nullptr);
}

KvxPlayerHandle* KvxPlayerCreateFromBytes(const uint8_t* data, size_t size, const KvxPlayerOptions* options) {
    std::vector<uint8_t> form;
    if (KvxInputStream::LoadBytes(data, size, &form)) return nullptr;
    // The loaded form moves into the player, which reads from its own vector from then on.
    return Wrap(std::make_unique<KvxPlayer>(std::move(form), true, options));
}

int KvxPlayerDestroy(KvxPlayerHandle* handle) {
    if (!Valid(handle)) return kUdxFailed;
    delete handle->player;
    handle->check = nullptr;
    delete handle;
    return kUdxOk;
}

// The report is cleared first so that it speaks of this replay alone. Mode 2 makes PlayAll count
// progress over the whole picture, and the mode goes back to 0 however the replay ended.
int KvxPlayerPlay(KvxPlayerHandle* handle, UdxFront* device) {
    if (!Valid(handle)) return kUdxFailed;
    handle->player->ClearReport();
    handle->player->SetMode(2);
    int rc = handle->player->PlayAll(device);
    handle->player->SetMode(0);
    return rc;
}

int KvxPlayerPlayPage(KvxPlayerHandle* handle, int page, UdxFront* device) {
    if (!Valid(handle)) return kUdxFailed;
    handle->player->ClearReport();
    // In mode 3 BeginPage takes the progress total from the page's own record.
    handle->player->SetMode(3);
    int rc = handle->player->PlayPage(page, device);
    handle->player->SetMode(0);
    return rc;
}

int KvxPlayerGetBounds(KvxPlayerHandle* handle, WorldRect* out) {
    if (!Valid(handle)) return kUdxFailed;
    return handle->player->GetBounds(out);
}

// Copies the report out; it keeps describing the last replay until one of the play functions
// clears it.
int KvxPlayerGetReport(KvxPlayerHandle* handle, KvxPlayReport* report) {
    if (!Valid(handle) || !report) return kUdxFailed;
    *report = handle->player->report();
    return kUdxOk;
}

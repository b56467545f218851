// The KVX writer device: scopes, boxes and counts, pending procedures, and the closing steps.
#include "kvxwdev.h"

#include "cliparea.h"
#include "clrinks.h"
#include "fontmgr.h"
#include "jvf.h"
#include "kvx16.h"
#include "kvxfile.h"
#include "kvximage.h"
#include "kvxplayer.h"
#include "mapimage.h"
#include "namedimg.h"
#include "walctl.h"
#include "win32/kernel_save.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Kinds of entry on nesting_. Entries of kMapping and kTransform lend their matrix to what lies
// inside them; the other kinds gather a box and counts, which Pop hands to the next such scope
// outside.
constexpr int kPicture = 0, kPage = 9, kLayer = 11, kGroup = 13, kProcedure = 17, kTextStream = 20,
              kClip = 88, kMapping = 91, kTransform = 94;
// Bits gathered in recordFlags_ while a page or procedure is open and stored in its begin record
// when it ends. kUsesProcedure also serves as a flag of a layer's record.
constexpr int32_t kImplicitPage = 0x1, kUsesProcedure = 0x2, kTransformInForce = 0x8, kMappingInForce = 0x10;

// Uses the bounds device's own empty box, so that the comparison in GrowBox recognises an extent
// that the device left empty. The box is inverted, which lets the first Union replace it entirely.
WorldRect EmptyBox() {
    WorldRect box;
    UdxBoundsDevice::EmptyBox(&box);
    return box;
}

// The comparisons are strict, so a box of no width or no height still counts as a box: a vertical
// line from (5, 0) to (5, 9) is not empty.
bool IsEmpty(const WorldRect& b) {
    return b.left > b.right || b.bottom > b.top;
}

// Expects boxes with y up, so bottom takes the smaller value and top the larger. An empty box on
// either side leaves the other one as the result.
void Union(WorldRect* a, const WorldRect& b) {
    a->left = std::min(a->left, b.left);
    a->right = std::max(a->right, b.right);
    a->bottom = std::min(a->bottom, b.bottom);
    a->top = std::max(a->top, b.top);
}

// A world box (y up) from any two corners.
WorldRect Normalised(const WorldRect& r) {
    // The fields run left, top, right, bottom: {10, 0, 2, 5} becomes {2, 5, 10, 0}. An empty box
    // must not come through here, since swapping its extremes would turn it into the largest box
    // there is.
    return {std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
            std::min(r.top, r.bottom)};
}

WorldRect MapBox(const WorldRect& box, const TransfoMatrix& m) {
    // All four corners are mapped because a rotation can make any of them the outermost. A box 4
    // wide and 2 high at the origin, given a quarter turn counterclockwise, comes out with left
    // -2, top 4, right 0 and bottom 0. Callers keep empty boxes away, whose corners would span the
    // plane.
    POINT p[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    TransfoApply(p, &m, 4);
    WorldRect out = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (const POINT& q : p)
        Union(&out, {q.x, q.y, q.x, q.y});
    return out;
}

TransfoMatrix Identity() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    return m;
}

// Resizes the arrays of the given path, so a record that the device keeps between objects can use
// its storage again. A negative count leaves the path empty, and the copying loop does not run.
void SetPath(KvxPath* path, int count, const WorldPoint* points, const PathNodeType* types) {
    path->points.resize(static_cast<size_t>(std::max(count, 0)));
    path->types.resize(path->points.size());
    for (int i = 0; i < count; ++i) {
        path->points[static_cast<size_t>(i)] = {points[i].x, points[i].y};
        path->types[static_cast<size_t>(i)] = static_cast<uint8_t>(types[i]);
    }
}

KvxPath PathOf(int count, const WorldPoint* points, const PathNodeType* types) {
    KvxPath path;
    SetPath(&path, count, points, types);
    return path;
}

// A container or a lens: both are procedures of the picture.
bool NamesProcedure(const UdxStyle* style) {
    // A name that is present but empty counts as none. The lens is judged by its first byte alone,
    // so a lens pointer to a zero byte names no procedure.
    return style && ((style->container && *style->container) ||
                     (style->lens && *static_cast<const uint8_t*>(style->lens)));
}

bool HasOutline(const UdxStyle* style) {
    return style && style->outline && !(style->outline->flags & kOutlineNone);
}

// An outline whose nib matrix is not finite is neither measured nor stored.
bool StorableOutline(const UdxStyle* style) {
    // The matrix matters only when an outline is drawn: a style without one passes whatever its
    // matrix holds. The shape methods ask this before they measure or write anything.
    return !HasOutline(style) || KvxFiniteTransform(style->outline->matrix);
}

} // namespace

UdxKvxWriterDevice::UdxKvxWriterDevice(UdxFront* front, const UdxKvxWriterDesc* desc) {
    owner = front;
    // The callbacks are copied here and replaced through ExchangeCallbacks. WriteProcedure calls
    // them later to play the content of containers and patterns.
    callbacks_ = desc->callbacks;
    if (desc->comment && *desc->comment) comment_ = desc->comment;
    if (desc->keywords && *desc->keywords) keywords_ = desc->keywords;
    out_ = std::make_unique<KvxOutputStream>(desc->target, desc->techCode);
    // The writer keeps working through out_ and tables_, so the stream must exist before it. The
    // tables are shared: the writer fills them while records are written, and the closing steps
    // store what they hold.
    writer_ = std::make_unique<KvxWriter>(out_.get(), &tables_, desc->coords32 == 0, desc->statistics != 0);
    nesting_.reserve(8);
    // The opening chunks patch their sizes as they go: gathered, they reach the target in one
    // piece, and the target is the owner's again once the device is made. An owner that holds
    // the target straight away has them gathered again, for the header's patches at the end.
    out_->Hold();
    // A constructor cannot return a failure, so the result stays in status_. With an error there,
    // Finish leaves out the closing steps and returns that error.
    status_ = WriteOpening(*desc);
    if (out_->Lend() && status_ == kUdxOk) status_ = kUdxWriteError;
}

int UdxKvxWriterDevice::WriteOpening(const UdxKvxWriterDesc& desc) {
    const KvxHeaderLayout header = {desc.techCode, writer_->coords16() ? 2 : 4, desc.headerWord};
    // The two positions returned here are needed at the very end: headerField_ tells
    // KvxPatchHeader where to write, and profile_ goes into the index.
    if (out_->CreateForm() || KvxWriteHeader(out_.get(), header, &headerField_, &profile_))
        return kUdxWriteError;
    // The picture is the bottom entry of nesting_ and gathers the box for the header. It stays
    // until WriteClosing, which fails unless it is the one entry left.
    Push(kPicture, 0);
    if (BoxIsZero(&desc.extent)) return kUdxOk;
    // 16-bit files keep the extent in their own units.
    WorldRect extent = desc.extent;
    if (writer_->coords16()) Kvx16FromBox(desc.extent, &extent);
    return KvxWriteExtent(out_.get(), extent, &extent_) ? kUdxWriteError : kUdxOk;
}

UdxKvxWriterDevice::~UdxKvxWriterDevice() {
    // Finish does its work once, so this completes a picture whose owner never called it and
    // changes nothing otherwise. The result is lost here; an owner who needs it must call Finish
    // first.
    Finish();
}

int UdxKvxWriterDevice::ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) {
    // The old set is copied out before the new one goes in, so a caller can later restore what was
    // in force. Passing null for either one leaves out that half.
    if (old) *old = callbacks_;
    if (set) callbacks_ = *set;
    return 1;
}

// ---- nesting

UdxKvxWriterDevice::NestingContext* UdxKvxWriterDevice::Current() {
    // Finds the innermost entry that keeps counts. Mappings and transforms are passed over because
    // they only change coordinates, so what is drawn inside them belongs to the scope around them.
    for (auto it = nesting_.rbegin(); it != nesting_.rend(); ++it)
        if (it->kind != kMapping && it->kind != kTransform) return &*it;
    return nullptr;
}

int UdxKvxWriterDevice::Push(int kind, int32_t offset, int id) {
    // Every entry starts with an empty box, zero counts and the identity matrix. PushMappingMode
    // and AddGlobalTransfo set the matrix of their entry right afterwards.
    nesting_.push_back({kind, offset, EmptyBox(), 0, 0, Identity(), id});
    return kUdxOk;
}

UdxKvxWriterDevice::NestingContext UdxKvxWriterDevice::Pop() {
    // The stack must not be empty here; the callers make sure of that, mostly through UnwindTo.
    // The entry is returned by value, since its box and counts are needed for patching the begin
    // record after it has left the stack.
    NestingContext top = nesting_.back();
    nesting_.pop_back();
    if (top.kind == kMapping || top.kind == kTransform) return top;
    // The closed scope's box reaches its outer scope through the mappings and transforms
    // between them, as an object's extent does.
    WorldRect box = top.box;
    for (auto it = nesting_.rbegin(); it != nesting_.rend(); ++it) {
        if (it->kind == kMapping || it->kind == kTransform) {
            // Mapping the inverted corners of an empty box would give a huge one, so an empty box
            // passes by the matrices unchanged and is then not united with the outer box.
            if (!IsEmpty(box)) box = MapBox(box, it->matrix);
            continue;
        }
        // The outer scope gets one more closed scope but the full instruction total. A group with
        // three objects adds 3 here; its begin and end are counted in the outer scope by
        // BeginGroup and EndGroup, so the outer total grows by 5 and its closed count by 1.
        ++it->closed;
        if (!IsEmpty(box)) Union(&it->box, box);
        it->total += top.total;
        break;
    }
    return top;
}

int UdxKvxWriterDevice::UnwindTo(int kind) {
    int rc = kUdxOk;
    // Ends everything above the innermost entry of the wanted kind, innermost first, writing the
    // closing instruction of each. The wanted entry itself stays on the stack for the caller to
    // Pop. Reaching the bottom without finding it gives kUdxWriteError.
    while (!nesting_.empty() && nesting_.back().kind != kind) {
        // Pages, procedures and the picture have chunks or records of their own to patch and are
        // never closed in passing. Nor may ending a group close a layer that was begun inside it.
        // Scopes already closed before the refusal stay closed.
        const int k = nesting_.back().kind;
        if (k == kPicture || k == kPage || k == kProcedure || (kind == kGroup && k == kLayer))
            return kUdxWriteError;
        if (k == kClip) {
            // Counted in the clip's own entry, because it is still on the stack; Pop then carries
            // the total outward. The outer scope ends with the same total as when
            // RemoveLastClippingRegion pops first and counts afterwards.
            Count();
            if (writer_->WriteEmptyInstruction(kKvxRemoveLastClippingRegion)) rc = kUdxWriteError;
        } else if (k == kMapping || k == kTransform) {
            // Listed for the page pre-pass like the push it ends: a pre-pass that replays the
            // push and not the pop leaves the device recording.
            Count();
            writer_->AddOffsetUse(3, writer_->Tell());
            if (writer_->WriteEmptyInstruction(k == kMapping ? kKvxPopMappingMode
                                                             : kKvxRestoreLastGlobalTransfo))
                rc = kUdxWriteError;
            // mappings_ and transforms_ run beside the entries on nesting_ and must shrink with
            // them, as the next page or layer record takes its transform and rectangles from their
            // last elements.
            if (k == kMapping && !mappings_.empty()) mappings_.pop_back();
            if (k == kMapping && mappings_.empty()) recordFlags_ &= ~kMappingInForce;
            if (k == kTransform && !transforms_.empty()) transforms_.pop_back();
            if (k == kTransform && transforms_.empty()) recordFlags_ &= ~kTransformInForce;
        } else if (k == kGroup) {
            // Groups and text streams inside the scope end with it.
            if (EndGroup()) rc = kUdxWriteError;
            // EndGroup has already popped its own entry, as EndTextStream does below. Falling
            // through to the Pop at the end of the loop would remove the scope around it as well.
            continue;
        } else if (k == kTextStream) {
            if (EndTextStream()) rc = kUdxWriteError;
            continue;
        }
        Pop();
    }
    return nesting_.empty() ? kUdxWriteError : rc;
}

int UdxKvxWriterDevice::GrowBox(const WorldRect& extent) {
    // An outline that strokes nothing measures as the empty box: it adds nothing, where turning
    // its corners round would make the scope cover the whole plane.
    WorldRect empty;
    UdxBoundsDevice::EmptyBox(&empty);
    // Compared before the corners are put in order, because afterwards an empty extent could no
    // longer be told from a very large one.
    const bool adds = !(extent == empty);
    WorldRect box = Normalised(extent);
    for (auto it = nesting_.rbegin(); it != nesting_.rend(); ++it) {
        if (it->kind == kMapping || it->kind == kTransform) {
            // An extent is given in the coordinates of the innermost mapping or transform, so it
            // passes through each matrix from the inside out until it reaches a scope with a box.
            // Scopes further out learn of it when Pop closes this one.
            box = MapBox(box, it->matrix);
            continue;
        }
        if (adds) Union(&it->box, box);
        return kUdxOk;
    }
    return kUdxReadBadRecord;
}

void UdxKvxWriterDevice::HoldScopeBox() {
    // The scope's box can stand beside an extent only when no mapping or transform lies between
    // them, since the two would otherwise be in different coordinates. The pointer leads into
    // nesting_, whose storage may move when an entry is pushed, so each shape sets it again just
    // before measuring.
    const bool direct =
        !nesting_.empty() && nesting_.back().kind != kMapping && nesting_.back().kind != kTransform;
    bounds_.SetHeld(direct ? &nesting_.back().box : nullptr);
}

void UdxKvxWriterDevice::Count() {
    if (NestingContext* c = Current()) ++c->total;
}

// ---- pages

int UdxKvxWriterDevice::EnsurePage() {
    // Inside a procedure (section_ not 0) no page is wanted, as the instructions go into the
    // procedure's chunk. Otherwise the first drawing call opens a page by itself.
    if (page_ || section_) return kUdxOk;
    // Set to exactly this one bit, which is how BeginPage tells a page opened here from one that
    // the caller began.
    recordFlags_ = kImplicitPage;
    return BeginPage();
}

// Every instruction lies in a page or a procedure chunk: what came while neither was open
// (the player's BeginEmbedded before each page, a comment before any drawing) is written as
// the next page begins.
int UdxKvxWriterDevice::WriteDeferred() {
    int rc = kUdxOk;
    // Taken from the outermost embedding inwards, so the begin records nest as the calls did. One
    // failure is remembered, but the rest are still written. BeginPage calls this after pushing
    // the page, so the instructions count towards the page.
    for (Embedding& e : embeddingStack_)
        if (!e.written && WriteBeginEmbedded(&e)) rc = kUdxWriteError;
    for (const std::string& text : pendingComments_) {
        Count();
        if (writer_->WriteRecord({kKvxComment, KvxCommentLayout{text}})) rc = kUdxWriteError;
    }
    pendingComments_.clear();
    return rc;
}

bool UdxKvxWriterDevice::InsideEmbedding() const {
    // An embedding around a whole page does not count here. Inside one of the other kind
    // BeginLayer and EndLayer do nothing, so the layers of embedded content do not become layers
    // of this page.
    for (const Embedding& e : embeddingStack_)
        if (!e.wrapsPage) return true;
    return false;
}

int UdxKvxWriterDevice::WriteBeginEmbedded(Embedding* e) {
    // What is drawn in an embedding that wraps a page belongs to the page and its layers.
    if (!e->wrapsPage) writer_->PushEmbedding(e->key, writer_->Tell());
    e->written = true;
    Count();
    return writer_->WriteRecord({kKvxBeginEmbedded, KvxBeginEmbeddedLayout{e->key, e->serial}})
               ? kUdxWriteError
               : kUdxOk;
}

int UdxKvxWriterDevice::WriteEndEmbedded(Embedding* e) {
    // Cleared so that WriteDeferred can write the same embedding again in a later page. The owner
    // is popped under the same condition under which WriteBeginEmbedded pushed it, which keeps the
    // writer's owners balanced.
    e->written = false;
    if (!e->wrapsPage) writer_->PopOwner();
    Count();
    return writer_->WriteEmptyInstruction(kKvxEndEmbedded) ? kUdxWriteError : kUdxOk;
}

// The stretch of an embedding that goes on past the page ends with it; the embedding stays
// open, to be written again if another page begins inside it.
int UdxKvxWriterDevice::CloseEmbeddingsOfPage() {
    int rc = kUdxOk;
    // From the innermost outwards, the reverse of WriteDeferred. Embeddings that never reached the
    // page have written false and get no end instruction.
    for (auto it = embeddingStack_.rbegin(); it != embeddingStack_.rend(); ++it)
        if (it->written && WriteEndEmbedded(&*it)) rc = kUdxWriteError;
    return rc;
}

int UdxKvxWriterDevice::BeginPage() {
    if (page_) {
        // A page inside a page is accepted only within an embedding, where it is content of the
        // outer page and not a page of the file.
        if (embeddingStack_.empty()) return kUdxNestingRefused;
        // The nested page's stand-in for its embedding: nothing of it is written.
        embeddingStack_.push_back(embeddingStack_.back());
        embeddingStack_.back().written = false;
        // With wrapsPage false InsideEmbedding holds, so the nested page's layers write nothing
        // either. EndPage takes this copy off again and leaves the outer page open.
        embeddingStack_.back().wrapsPage = false;
        ++nestedPages_;
        return kUdxOk;
    }
    if (section_) return kUdxOk;
    // Tests for equality, not for the bit: 0x1 alone marks the implicit page that EnsurePage asked
    // for, while 0x9 left from earlier drawing gives 0.
    const int32_t flags = recordFlags_ == kImplicitPage ? kImplicitPage : 0;
    recordFlags_ = flags;
    implicitPage_ = flags == kImplicitPage;
    // Remembers how many embeddings were open when the page began. EndEmbedded ends an implicit
    // page once fewer remain: a page opened inside one embedding stores 1, and closing that
    // embedding leaves 0.
    pageEmbeddings_ = embeddingStack_.size();
    KvxBeginPageLayout page{};
    // A transform or mapping that was pushed earlier and is still open is stored in the page
    // record itself, so the page carries the state it starts with.
    page.transform = transforms_.empty() ? Identity() : transforms_.back();
    if (!mappings_.empty()) {
        recordFlags_ |= kMappingInForce;
        page.rects = {true, mappings_.back().first, mappings_.back().second};
    }
    page.flags = recordFlags_;
    if (writer_->WriteBeginPage(&page, &pageChunk_)) return kUdxWriteError;
    page_ = page.page;
    Push(kPage, pageChunk_, page_);
    // Comes after the Push, so that the waiting instructions are counted in the page and the
    // embeddings are listed with it.
    int rc = WriteDeferred();
    // Restored with the page's other transforms when it ends.
    if (rc == kUdxOk && transformPages_) rc = AddGlobalTransfo(&pageTransform_);
    return rc;
}

int UdxKvxWriterDevice::EndPage() {
    if (!page_) return kUdxOk;
    if (nestedPages_) {
        embeddingStack_.pop_back();
        serial_ = embeddingStack_.empty() ? 0 : embeddingStack_.back().serial;
        --nestedPages_;
        return kUdxOk;
    }
    // The order matters: the layer first, then clips, groups, mappings and transforms, then the
    // embeddings, which were begun before anything else in the page. The end instruction is
    // counted before Pop, so it is part of the page's own total.
    int rc = layer_ ? EndLayer() : kUdxOk;
    if (UnwindTo(kPage)) return kUdxWriteError;
    if (CloseEmbeddingsOfPage()) rc = kUdxWriteError;
    Count();
    const NestingContext page = Pop();
    // Box, counts and flags are known only now, so they are patched into the begin record at
    // pageChunk_, which was written with placeholders.
    KvxBeginPageLayout patch{};
    patch.flags = recordFlags_;
    patch.box = page.box;
    patch.objects = static_cast<int16_t>(page.closed);
    patch.total = page.total;
    int32_t endOffset;
    if (writer_->WriteEndPage(patch, pageChunk_, &endOffset)) rc = kUdxWriteError;
    const int id = page_;
    // Cleared before the procedures are flushed below, so they are written as chunks between
    // pages. That is why FlushPending needs no jump here.
    page_ = 0;
    if (writer_->WriteUseList(kKvxRefPages, -1, id)) rc = kUdxWriteError;
    // Layer ids start at 1 in every page, and the lists are keyed by page and layer together.
    for (int l = 1; l <= tables_.pages.LayerCount(id); ++l)
        if (writer_->WriteUseList(kKvxRefLayer, id, l)) rc = kUdxWriteError;
    if (FlushPending(false)) rc = kUdxWriteError;
    return rc;
}

// ---- layers and groups

int UdxKvxWriterDevice::BeginLayer(void* layer) {
    if (InsideEmbedding()) return kUdxOk;
    // Layers do not nest: beginning one ends the one still open in the page.
    if (layer_ && EndLayer()) return kUdxWriteError;
    if (int rc = EnsurePage()) return rc;
    layerRecord_ = {};
    layerRecord_.page = static_cast<int16_t>(page_);
    layerRecord_.name = layer ? static_cast<const char*>(layer) : "";
    layerRecord_.transform = transforms_.empty() ? Identity() : transforms_.back();
    if (!mappings_.empty()) layerRecord_.rects = {true, mappings_.back().first, mappings_.back().second};
    int32_t offset;
    Count();
    if (writer_->WriteBeginLayer(&layerRecord_, &offset)) return kUdxWriteError;
    layer_ = layerRecord_.layer;
    Push(kLayer, offset, layer_);
    // The page's list names its layers, and EndPage writes that list once the page is complete.
    tables_.AddUse(kKvxRefPages, -1, page_, {2, kKvxRefLayer, layer_});
    return kUdxOk;
}

int UdxKvxWriterDevice::EndLayer() {
    if (InsideEmbedding() || !layer_) return kUdxOk;
    if (UnwindTo(kLayer)) return kUdxWriteError;
    const NestingContext layer = Pop();
    // WriteEndLayer takes a whole record, so the patch starts from the one written at the
    // beginning, with its name, transform and rectangles, and changes just the flags and the
    // total.
    KvxBeginLayerLayout patch = layerRecord_;
    const std::vector<KvxUseRecord>* uses = tables_.Uses(kKvxRefLayer, page_, layer_);
    bool lensObject = false;
    // The layer's use list decides the flag: a single entry of kind 1 is enough for
    // kUsesProcedure. The lookup goes by page_ and layer_, so it must happen before layer_ is
    // cleared.
    for (size_t i = 0; uses && i < uses->size(); ++i)
        lensObject = lensObject || (*uses)[i].kind == 1;
    patch.flags = lensObject ? kUsesProcedure : 0;
    patch.value = layer.total;
    Count();
    layer_ = 0;
    return writer_->WriteEndLayer(patch, layer.offset) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::BeginGroup() {
    if (int rc = EnsurePage()) return rc;
    // Counted before the Push, so the begin instruction belongs to the scope around the group;
    // EndGroup likewise counts its end after the Pop.
    Count();
    int32_t offset;
    if (writer_->WriteBeginGroup(&offset)) return kUdxWriteError;
    ++groups_;
    return Push(kGroup, offset);
}

int UdxKvxWriterDevice::EndGroup() {
    // An end without an open group is accepted and writes nothing. UnwindTo below then closes what
    // is still open inside the group, but fails when a layer or a page was begun in it.
    if (!groups_) return kUdxOk;
    if (UnwindTo(kGroup)) return kUdxWriteError;
    const NestingContext group = Pop();
    --groups_;
    KvxBeginGroupLayout patch{group.box, static_cast<int16_t>(group.closed), group.total, 0};
    Count();
    return writer_->WriteEndGroup(&patch, group.offset) ? kUdxWriteError : kUdxOk;
}

// ---- objects

// Shapes fill their bodies inside the record: a finished body moved into one costs about as much
// as filling it.
int UdxKvxWriterDevice::Object(const KvxInstructionRecord& record, const UdxStyle* style,
                               const WorldRect* bounds, const WorldRect& extent) {
    // The common path of everything drawn with a box: write the record, grow the scope's box,
    // count, note the use of a procedure, and write waiting procedures. The caller must have
    // opened the page and built the style first, since the record already refers to table entries.
    if (!bounds) return kUdxWriteError;
    if (writer_->WriteRecord(record)) return kUdxWriteError;
    if (int rc = GrowBox(extent)) return rc;
    Count();
    if (NamesProcedure(style)) recordFlags_ |= kUsesProcedure;
    // Building the style may have added a container or a pattern to the table. It is written here,
    // in the middle of the page, behind a jump that leads readers past it.
    return FlushPending(true);
}

int UdxKvxWriterDevice::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                  const PathNodeType* types, const WorldRect* bounds, WorldRect*) {
    if (int rc = EnsurePage()) return rc;
    if (!bounds || (count > 0 && (!points || !types)) || !StorableOutline(style)) return kUdxWriteError;
    WorldRect extent = *bounds;
    HoldScopeBox();
    // The extent decides how far the scope's box grows, while the record keeps the caller's
    // bounds. Without an outline the bounds are used as they are, and when the bounds device fails
    // they stand in for the measured extent.
    if (HasOutline(style) && bounds_.PolyCurve(style, count, points, types, bounds, &extent))
        extent = *bounds;
    // The record is a member that is filled anew for each curve. Every field must therefore be set
    // here, or a value of the previous curve would be written again.
    auto& curve = std::get<KvxPolyCurveLayout>(curve_.body);
    if (writer_->MakeStyle(style, 0, &curve.style, bounds)) return kUdxWriteError;
    SetPath(&curve.path, count, points, types);
    curve.bounds = *bounds;
    return Object(curve_, style, bounds, extent);
}

int UdxKvxWriterDevice::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                                  int angle, const WorldRect* bounds, WorldRect*) {
    if (int rc = EnsurePage()) return rc;
    if (!bounds || !StorableOutline(style)) return kUdxWriteError;
    WorldRect extent = *bounds;
    HoldScopeBox();
    if (HasOutline(style) && bounds_.Rectangle(style, cx, cy, width, height, radius, angle, bounds, &extent))
        extent = *bounds;
    // Filled in place like the curve record, so each field is assigned again for every rectangle.
    auto& r = std::get<KvxRectangleLayout>(rectangle_.body);
    if (writer_->MakeStyle(style, 0, &r.style, bounds)) return kUdxWriteError;
    r.centre = {cx, cy};
    r.width = width;
    r.height = height;
    r.radius = radius;
    r.rotation = angle;
    r.bounds = *bounds;
    return Object(rectangle_, style, bounds, extent);
}

int UdxKvxWriterDevice::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start,
                                int end, int pie, int angle, const WorldRect* bounds, WorldRect*) {
    if (int rc = EnsurePage()) return rc;
    if (!bounds || !StorableOutline(style)) return kUdxWriteError;
    WorldRect extent = *bounds;
    HoldScopeBox();
    if (HasOutline(style) &&
        bounds_.Ellipse(style, cx, cy, width, height, start, end, pie, angle, bounds, &extent))
        extent = *bounds;
    auto& e = std::get<KvxEllipseLayout>(ellipse_.body);
    if (writer_->MakeStyle(style, 0, &e.style, bounds)) return kUdxWriteError;
    e.centre = {cx, cy};
    e.width = width;
    e.height = height;
    e.start = start;
    e.end = end;
    e.rotation = angle;
    // The caller may pass any nonzero value for a pie; the file gets exactly 0 or 1.
    e.pie = pie ? 1 : 0;
    e.bounds = *bounds;
    return Object(ellipse_, style, bounds, extent);
}

int UdxKvxWriterDevice::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord, UdxWord) {
    if (int rc = EnsurePage()) return rc;
    if (!bounds || !rect || !placement) return kUdxWriteError;
    KvxInstructionRecord record{kKvxDrawImage, {}};
    auto& d = record.body.emplace<KvxDrawImageLayout>();
    // The style's own bounds are the image rectangle placed.
    const WorldRect placed = MapBox(Normalised(*rect), *placement);
    if (writer_->MakeStyle(style, 0, &d.style, &placed)) return kUdxWriteError;
    d.bounds = *bounds;
    d.imageRect = *rect;
    d.placement = *placement;
    d.imageKind = static_cast<int16_t>(kind);
    // The image is stored once as an 'RI' file; the temporary stream it names as its source
    // once as it stands. No image writes id 0.
    if (auto* named = static_cast<NamedImage*>(image)) {
        // The record holds just the table id. The same image drawn ten times gives one element and
        // one stored file, which WriteImages writes at the close.
        const int id = tables_.images.FindOrAddImage(named, kKvxImageRi, 0);
        if (id <= 0) return kUdxWriteError;
        d.image = static_cast<int16_t>(id);
        uint32_t source = 0;
        // The stream that an image refers to goes into the same table as an element of its own. An
        // image without such a reference leaves d.source at 0.
        if (NamedImageGetReference(named, &source, nullptr, 0) && source) {
            const int sourceId = tables_.images.FindOrAddStream(source, kKvxImageStream, 0);
            if (sourceId <= 0) return kUdxWriteError;
            d.source = static_cast<int16_t>(sourceId);
        }
    }
    WorldRect extent = placed;
    bounds_.TransformedBoxExtent(0, 0, rect, placement, &extent);
    return Object(record, style, bounds, extent);
}

// ---- clips, transforms, mappings

int UdxKvxWriterDevice::AddClippingRegion(const ClipArea* region, int mode, int) {
    if (int rc = EnsurePage()) return rc;
    if (!region) return kUdxWriteError;
    KvxAddClipLayout clip{};
    clip.area.kind = static_cast<int16_t>(region->kind);
    // The box stays empty for bands and for the kind without an area. A band is limited in one
    // direction only, so it adds nothing to the scope's box.
    WorldRect box = EmptyBox();
    switch (region->kind) {
    case kClipAreaNone:
        break;
    case kClipAreaBandX:
    case kClipAreaBandY:
        clip.area.low = region->band.low;
        clip.area.high = region->band.high;
        break;
    case kClipAreaRect:
        clip.area.rect = {region->rect.left, region->rect.top, region->rect.right, region->rect.bottom};
        box = Normalised(clip.area.rect);
        break;
    case kClipAreaPolygon:
        if (region->polygon.count > 0 && (!region->polygon.points || !region->polygon.types))
            return kUdxWriteError;
        clip.area.polygon = PathOf(region->polygon.count, region->polygon.points, region->polygon.types);
        for (const KvxPoint& p : clip.area.polygon.points)
            Union(&box, {p.x, p.y, p.x, p.y});
        break;
    default:
        return kUdxReadTruncated;
    }
    // Reached only with a known kind and usable points, so a refused region has written nothing
    // and leaves the nesting as it was.
    clip.options[0] = static_cast<int16_t>(mode);
    Count();
    if (writer_->WriteRecord({kKvxAddClippingRegion, std::move(clip)})) return kUdxWriteError;
    // Grown before the Push, so the clip's own area goes to the scope around it, while objects
    // drawn later are gathered in the clip's entry.
    if (!IsEmpty(box)) GrowBox(box);
    return Push(kClip, writer_->Tell());
}

int UdxKvxWriterDevice::RemoveLastClippingRegion() {
    if (int rc = EnsurePage()) return rc;
    // Refused unless the clip is the innermost entry: a mapping or transform pushed after it must
    // be popped first. Pop then hands the box and total gathered under the clip to the scope
    // outside.
    if (nesting_.empty() || nesting_.back().kind != kClip) return kUdxWriteError;
    Pop();
    Count();
    return writer_->WriteEmptyInstruction(kKvxRemoveLastClippingRegion) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::ClearClipping() {
    if (int rc = EnsurePage()) return rc;
    for (size_t i = nesting_.size(); i-- > 0;)
        if (nesting_[i].kind == kClip) nesting_.erase(nesting_.begin() + static_cast<long>(i));
    Count();
    return writer_->WriteEmptyInstruction(kKvxClearClipping) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::AddGlobalTransfo(const TransfoMatrix* matrix) {
    if (int rc = EnsurePage()) return rc;
    if (!matrix) return kUdxWriteError;
    // Listed for the pre-pass only once written: a refused matrix names no instruction.
    const int32_t at = writer_->Tell();
    if (writer_->WriteRecord({kKvxAddGlobalTransfo, KvxGlobalTransformLayout{*matrix}}))
        return kUdxWriteError;
    Count();
    writer_->AddOffsetUse(3, at);
    // transforms_ holds the combined transform at each depth, while nesting_ keeps the single
    // matrix. After pushing A and then B, the last element of transforms_ combines both, for page
    // and layer records; a box instead passes through B and then A on its way outward.
    TransfoMatrix inForce = *matrix;
    if (!transforms_.empty()) {
        inForce = transforms_.back();
        TransfoConcat(&inForce, matrix);
    }
    transforms_.push_back(inForce);
    recordFlags_ |= kTransformInForce;
    Push(kTransform, 0);
    nesting_.back().matrix = *matrix;
    return kUdxOk;
}

int UdxKvxWriterDevice::RestoreLastGlobalTransfo() {
    // A restore without its transform (or after the scope that held it ended) writes nothing:
    // the page pre-pass would replay it unbalanced.
    if (nesting_.empty() || nesting_.back().kind != kTransform) return kUdxWriteError;
    // Removed directly and not through Pop, as a transform entry has gathered no box or counts to
    // hand on. transforms_ falls back to the combined transform of the depth below.
    nesting_.pop_back();
    if (!transforms_.empty()) transforms_.pop_back();
    if (transforms_.empty()) recordFlags_ &= ~kTransformInForce;
    Count();
    writer_->AddOffsetUse(3, writer_->Tell());
    return writer_->WriteEmptyInstruction(kKvxRestoreLastGlobalTransfo) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::PushMappingMode(const WorldRect* picture, const WorldRect* target) {
    // A picture rectangle of no width or no height is refused, because the scale below divides by
    // both.
    if (!picture || !target || picture->right == picture->left || picture->top == picture->bottom)
        return kUdxWriteError;
    if (int rc = EnsurePage()) return rc;
    const int32_t at = writer_->Tell();
    if (writer_->WriteRecord({kKvxPushMappingMode, KvxPushMappingLayout{*picture, *target}}))
        return kUdxWriteError;
    Count();
    writer_->AddOffsetUse(3, at);
    // The rectangles are kept as given, since page and layer records store the pair itself. The
    // matrix computed below serves only for mapping boxes.
    mappings_.push_back({*picture, *target});
    recordFlags_ |= kMappingInForce;
    // The first rectangle's left-bottom corner onto the second's, then scaled about it.
    TransfoMatrix m = Identity();
    // In doubles: corners at opposite ends of the coordinate range differ by more than 32 bits hold.
    TransfoTranslateReal(&m, double(target->left) - picture->left, double(target->bottom) - picture->bottom);
    // For a picture from 0 to 100 mapped to a target from 50 to 250, the shift is 50 and the scale
    // 200 / 100 = 2 about 50. The left edge 0 lands on 50, and the right edge 100 goes to 150 and
    // then to 250. Bottom and top work the same way.
    TransfoScaleAbout(&m, (double(target->right) - target->left) / (double(picture->right) - picture->left),
                      (double(target->top) - target->bottom) / (double(picture->top) - picture->bottom),
                      target->left, target->bottom);
    Push(kMapping, 0);
    nesting_.back().matrix = m;
    return kUdxOk;
}

int UdxKvxWriterDevice::PopMappingMode() {
    // A pop without its push (or after the scope that held it ended) writes nothing.
    if (nesting_.empty() || nesting_.back().kind != kMapping) return kUdxWriteError;
    nesting_.pop_back();
    if (!mappings_.empty()) mappings_.pop_back();
    if (mappings_.empty()) recordFlags_ &= ~kMappingInForce;
    Count();
    writer_->AddOffsetUse(3, writer_->Tell());
    return writer_->WriteEmptyInstruction(kKvxPopMappingMode) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::Comment(const char* text, int length) {
    KvxCommentLayout comment;
    if (text)
        comment.text = length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text) + '\0';
    // With no chunk open the text waits in pendingComments_. WriteDeferred writes it into the next
    // page, and EndOpenPage opens a page for it if none ever came. A positive length takes exactly
    // that many bytes; otherwise the text up to its zero is stored with the zero, so "ab" gives
    // three bytes.
    if (!page_ && !section_) {
        pendingComments_.push_back(std::move(comment.text));
        return kUdxOk;
    }
    Count();
    return writer_->WriteRecord({kKvxComment, std::move(comment)}) ? kUdxWriteError : kUdxOk;
}

// ---- text, tints and the thumbnail

int UdxKvxWriterDevice::Simple(KvxInstructionRecord record) {
    // For instructions without a box or a style: no scope grows, and no procedure can have been
    // added that would need flushing.
    if (int rc = EnsurePage()) return rc;
    Count();
    return writer_->WriteRecord(record) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::SetThumbnail(const void* data, int size) {
    // Refused for missing data, inside a procedure, or when a thumbnail was written already;
    // thumbnail_ holds its position from then on.
    if (size <= 0 || !data || section_ || thumbnail_ >= 0) return kUdxThumbnailRefused;
    // The thumbnail has its place before the pages. Once a page exists the call succeeds but
    // writes nothing, so a picture replayed into this device can go on.
    if (page_ || tables_.pages.Count() > 0) return kUdxOk;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const std::vector<uint8_t> dib(bytes, bytes + size);
    return KvxWriteThumbnail(out_.get(), dib, &thumbnail_) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::PushTint(const ColorFilter* tint) {
    if (!tint) return kUdxWriteError;
    KvxPushTintLayout layout{};
    layout.kind = tint->kind;
    // The order of the nine words is that of the record: both triples, then the amount and the two
    // weights. They are copied as one block, so layout.words must have room for nine 32-bit values
    // in this order.
    const int32_t words[9] = {tint->first[0],  tint->first[1],  tint->first[2],
                              tint->second[0], tint->second[1], tint->second[2],
                              tint->amount,    tint->weight,    tint->inverseWeight};
    std::memcpy(layout.words, words, sizeof words);
    layout.key = tint->key;
    return Simple({kKvxPushTint, layout});
}

int UdxKvxWriterDevice::PopTint() {
    return Simple({kKvxPopTint, {}});
}

int UdxKvxWriterDevice::BeginTextObject(void* textObject) {
    // The argument must point to a KvxBeginTextObjectLayout, or be null for a record of zeros.
    const auto* word = static_cast<const KvxBeginTextObjectLayout*>(textObject);
    return Simple({kKvxBeginTextObject, word ? *word : KvxBeginTextObjectLayout{}});
}

int UdxKvxWriterDevice::EndTextObject() {
    return Simple({kKvxEndTextObject, {}});
}

int UdxKvxWriterDevice::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix,
                                       const WorldRect* box) {
    if (int rc = EnsurePage()) return rc;
    if (!box) return kUdxWriteError;
    KvxInstructionRecord record{kKvxBeginTextGroup, {}};
    auto& group = record.body.emplace<KvxBeginTextGroupLayout>();
    if (writer_->MakeStyle(style, 0, &group.style, box)) return kUdxWriteError;
    group.transform = matrix ? *matrix : Identity();
    group.bounds = *box;
    // The box serves both as the bounds and as the extent. No nesting entry is pushed for a text
    // group, so EndTextGroup has nothing to unwind and just writes its instruction.
    return Object(record, style, box, *box);
}

int UdxKvxWriterDevice::EndTextGroup() {
    return Simple({kKvxEndTextGroup, {}});
}

int UdxKvxWriterDevice::DrawChar(uint32_t character, const WorldPoint* position) {
    const uint16_t code = static_cast<uint16_t>(character);
    return DrawChars(1, &code, position);
}

int UdxKvxWriterDevice::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    if (count < 0 || (count > 0 && (!characters || !positions))) return kUdxWriteError;
    KvxCharsLayout chars;
    for (int i = 0; i < count; ++i) {
        // The record holds signed 16-bit codes. The bits are kept, so the character 0xFFFE is
        // stored as -2.
        chars.codes.push_back(static_cast<int16_t>(characters[i]));
        chars.positions.push_back({positions[i].x, positions[i].y});
    }
    return Simple({kKvxDrawChars, std::move(chars)});
}

int UdxKvxWriterDevice::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                     int angle) {
    if (int rc = EnsurePage()) return rc;
    KvxCharStyleLayout text{};
    // No bounds are passed, as a character style has no place on the page. For the same reason
    // this does not go through Object, but it still has to note and flush a procedure that the
    // style names.
    if (writer_->MakeStyle(style, 0, &text.style) ||
        writer_->MakeFontRef(font, fontStyle, size, angle, &text.font))
        return kUdxWriteError;
    Count();
    if (writer_->WriteRecord({kKvxSetCharStyle, std::move(text)})) return kUdxWriteError;
    if (NamesProcedure(style)) recordFlags_ |= kUsesProcedure;
    return FlushPending(true);
}

int UdxKvxWriterDevice::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                       int angle, const TransfoMatrix* matrix, const WorldPoint* positions,
                                       const uint16_t* text, int length, const WorldRect* box) {
    if (int rc = EnsurePage()) return rc;
    int n = length;
    // A negative length means text that ends with a zero, which is counted here without that zero.
    // Null text counts as length 0 and needs no positions.
    if (n < 0)
        for (n = 0; text && text[n];)
            ++n;
    if (!box || (n > 0 && (!text || !positions))) return kUdxWriteError;
    KvxInstructionRecord record{kKvxSimpleWideText, {}};
    auto& t = record.body.emplace<KvxSimpleWideTextLayout>();
    if (writer_->MakeStyle(style, 0, &t.style, box) ||
        writer_->MakeFontRef(font, fontStyle, size, angle, &t.font))
        return kUdxWriteError;
    t.transform = matrix ? *matrix : Identity();
    for (int i = 0; i < n; ++i) {
        t.chars.codes.push_back(static_cast<int16_t>(text[i]));
        t.chars.positions.push_back({positions[i].x, positions[i].y});
    }
    t.bounds = *box;
    return Object(record, style, box, *box);
}

// ---- text streams

int UdxKvxWriterDevice::BeginTextStream(UdxWord word) {
    // Streams do not nest: a second one is refused until the first has ended.
    if (inStream_) return kUdxWriteError;
    inParagraph_ = false;
    if (int rc = EnsurePage()) return rc;
    // The word carries a pointer to the caller's record; 0 gives a stream record of zeros.
    const auto* given = reinterpret_cast<const KvxBeginTextStreamLayout*>(word);
    // The last three fields are always written as zero.
    KvxBeginTextStreamLayout stream{};
    if (given) {
        stream.flag = given->flag;
        stream.rect = given->rect;
    }
    const int32_t at = writer_->Tell();
    Count();
    if (writer_->WriteRecord({kKvxBeginTextStream, stream})) return kUdxWriteError;
    inStream_ = true;
    return Push(kTextStream, at);
}

int UdxKvxWriterDevice::EndTextStream() {
    if (!inStream_) return kUdxOk;
    // Groups, clips and transforms left open inside the stream are closed first, so their end
    // instructions come before the stream's own.
    if (UnwindTo(kTextStream)) return kUdxWriteError;
    inStream_ = inParagraph_ = false;
    Pop();
    Count();
    return writer_->WriteEmptyInstruction(kKvxEndTextStream) ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::TextFrame(UdxWord frame, UdxWord x, UdxWord y, UdxWord transform) {
    if (!inStream_) return kUdxWriteError;
    // The frame and transform words are pointers, and 0 stands for an empty outline or the
    // identity. The x and y words are plain coordinates.
    const auto* given = reinterpret_cast<const KvxTextFrameLayout*>(frame);
    const auto* matrix = reinterpret_cast<const TransfoMatrix*>(transform);
    KvxTextFrameLayout f;
    if (given) f.outline = given->outline;
    f.point = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    f.transform = matrix ? *matrix : Identity();
    Count();
    return writer_->WriteRecord({kKvxTextFrame, std::move(f)}) ? kUdxWriteError : kUdxOk;
}

// The stored paragraph with its styles and fonts found or added in this picture's tables.
int UdxKvxWriterDevice::MakeParagraph(const KvxParagraphArgs& a, KvxParagraphLayout* p) {
    *p = a.layout;
    // Stands in for a missing style, so that a paragraph without one still gets a valid style
    // reference in this picture's tables.
    const UdxStyle none{};
    auto font = [&](const KvxFontChoice& f, KvxFontRefLayout* out) {
        return writer_->MakeFontRef(f.font, f.style, f.size, f.angle, out) == kUdxOk;
    };
    // Of the second and third font only the table ids are stored. They must come from this
    // picture's tables, as the ids in the caller's layout may belong to another picture.
    auto pair = [&](const KvxFontChoice& second, const KvxFontChoice& third, int16_t* id2, int16_t* id3) {
        KvxFontRefLayout r2, r3;
        if (!font(second, &r2) || !font(third, &r3)) return false;
        *id2 = r2.font;
        *id3 = r3.font;
        return true;
    };
    bool ok = writer_->MakeStyle(a.style ? a.style : &none, 0, &p->style) == kUdxOk && font(a.font, &p->font);
    // The flags in the copied layout tell which optional parts the record stores, so only their
    // fonts and styles are looked up. The first failure makes ok false, and the remaining steps
    // are skipped.
    if (ok && p->fontPair) ok = pair(a.font2, a.font3, &p->font2, &p->font3);
    if (ok && p->bullet) {
        ok = writer_->MakeStyle(a.bulletStyle ? a.bulletStyle : &none, 0, &p->bulletStyle) == kUdxOk &&
             font(a.bulletFont, &p->bulletFont);
        if (ok && p->bulletFontPair)
            ok = pair(a.bulletFont2, a.bulletFont3, &p->bulletFont2, &p->bulletFont3);
    }
    if (ok && p->item10) ok = font(a.item10Font, &p->item10Font);
    if (ok && p->extraFontPair) ok = pair(a.extraFont2, a.extraFont3, &p->extraFont2, &p->extraFont3);
    return ok ? kUdxOk : kUdxWriteError;
}

int UdxKvxWriterDevice::BeginParagraph(void* paragraph) {
    // A paragraph needs an open stream and cannot lie in another paragraph. inParagraph_ is set
    // only after the record is written, so a failed begin does not let CharInfo or Characters
    // through.
    if (!inStream_ || inParagraph_ || !paragraph) return kUdxWriteError;
    KvxParagraphLayout p;
    if (MakeParagraph(*static_cast<const KvxParagraphArgs*>(paragraph), &p)) return kUdxWriteError;
    Count();
    if (writer_->WriteRecord({kKvxBeginParagraph, std::move(p)})) return kUdxWriteError;
    inParagraph_ = true;
    return FlushPending(true);
}

int UdxKvxWriterDevice::EndParagraph() {
    if (!inParagraph_) return kUdxWriteError;
    Count();
    if (writer_->WriteEmptyInstruction(kKvxEndParagraph)) return kUdxWriteError;
    inParagraph_ = false;
    return FlushPending(true);
}

int UdxKvxWriterDevice::CharInfo(void* info) {
    if (!inParagraph_ || !info) return kUdxWriteError;
    const auto& a = *static_cast<const KvxCharInfoArgs*>(info);
    KvxCharInfoLayout c = a.layout;
    // Two groups of flag bits tell what the record refers to: 0x3 a font, 0x30 a style. With flags
    // 0x10 only the style is looked up and the font of the copied layout stays as given. A style
    // bit without a style is an error.
    if (c.flags & 0x3) {
        KvxFontRefLayout font;
        if (writer_->MakeFontRef(a.font.font, a.font.style, a.font.size, a.font.angle, &font))
            return kUdxWriteError;
        c.font = font.font;
    }
    if ((c.flags & 0x30) && (!a.style || writer_->MakeStyle(a.style, 0, &c.style))) return kUdxWriteError;
    Count();
    if (writer_->WriteRecord({kKvxCharInfo, std::move(c)})) return kUdxWriteError;
    return FlushPending(true);
}

int UdxKvxWriterDevice::Characters(int count, UdxWord characters, UdxWord info) {
    // Both words are pointers to arrays of count elements that belong together by position. A
    // count of 0 writes an empty record and needs neither array.
    const auto* codes = reinterpret_cast<const int16_t*>(characters);
    const auto* values = reinterpret_cast<const int32_t*>(info);
    if (!inParagraph_ || count < 0 || (count > 0 && (!codes || !values))) return kUdxWriteError;
    KvxCharactersLayout c;
    c.codes.assign(codes, codes + count);
    c.values.assign(values, values + count);
    Count();
    return writer_->WriteRecord({kKvxCharacters, std::move(c)}) ? kUdxWriteError : kUdxOk;
}

// ---- embeddings

int UdxKvxWriterDevice::BeginEmbedded(int key, int* index) {
    // On entry *index may hold kKvxPageEmbedding as a request; on return it holds the embedding's
    // index. It must therefore be read before it is overwritten below.
    const bool wrapsPage = index && *index == kKvxPageEmbedding && !page_ && !section_;
    Embedding found{};
    bool seen = false;
    for (const Embedding& e : embeddings_)
        if (key && e.key == key) {
            found = e;
            seen = true;
        }
    if (!seen) {
        int serial = 0;
        for (const Embedding& e : embeddings_)
            serial = std::max(serial, e.serial);
        // The index is the place in the list counted from 1 and the serial is one above the
        // highest so far. After two entries with serials 1 and 2 the next one gets index 3 and
        // serial 3.
        found = {key, static_cast<int>(embeddings_.size()) + 1, serial + 1, false, false};
        embeddings_.push_back(found);
    }
    found.written = false;
    found.wrapsPage = wrapsPage;
    embeddingStack_.push_back(found);
    serial_ = found.serial;
    if (index) *index = found.index;
    // Outside a page and a procedure it waits for the page (WriteDeferred).
    if (!page_ && !section_) return kUdxOk;
    return WriteBeginEmbedded(&embeddingStack_.back());
}

int UdxKvxWriterDevice::EndEmbedded(int index) {
    // Embeddings must end in the reverse order of their beginning. An index other than the
    // innermost one's is refused and changes nothing.
    if (embeddingStack_.empty() || embeddingStack_.back().index != index) return kUdxFailed;
    Embedding top = embeddingStack_.back();
    embeddingStack_.pop_back();
    serial_ = embeddingStack_.empty() ? 0 : embeddingStack_.back().serial;
    // It never reached a page, or the end of its page closed it already, so there is no begin
    // instruction left to match.
    if (!top.written) return kUdxOk;
    int rc = WriteEndEmbedded(&top);
    // A page opened implicitly inside the embedding (a page of a picture being copied) ends
    // with it, so the next one is a page of its own.
    if (page_ && !nestedPages_ && implicitPage_ && embeddingStack_.size() < pageEmbeddings_ && EndPage())
        rc = kUdxWriteError;
    return rc;
}

// ---- procedures

int UdxKvxWriterDevice::WriteProcedure(int kind, int id, uint32_t data) {
    // A procedure gathers flags of its own. The flags are kept on a stack because playing one
    // procedure can draw an object that needs another, which comes back into this method.
    savedFlags_.push_back(recordFlags_);
    recordFlags_ = 0;
    const int savedSection = section_;
    int32_t chunk;
    if (writer_->WriteBeginProcedure(id, &chunk)) return kUdxWriteError;
    Push(kProcedure, chunk, id);
    // While this is set EnsurePage opens no page, and what the callback draws goes into the
    // procedure's chunk.
    section_ = kind;
    UdxProcedureCallback play = kind == kKvxRefContainer ? callbacks_.container : callbacks_.pattern;
    // The callback draws the content into this same device and returns nonzero on success. A
    // missing callback counts as a failure, but the chunk is still closed below so that the
    // nesting stays balanced.
    int rc = play && play(owner, static_cast<int>(data), callbacks_.userData) ? kUdxOk : kUdxWriteError;
    if (UnwindTo(kProcedure)) rc = kUdxWriteError;
    Count();
    const NestingContext procedure = Pop();
    // The flags, box and counts gathered while the content was played go into the begin record, as
    // for a page. The caller's flags are restored only after this.
    KvxBeginProcedureLayout patch{recordFlags_, procedure.box, 0, static_cast<int16_t>(procedure.closed),
                                  procedure.total};
    int32_t endOffset;
    if (writer_->WriteEndProcedure(patch, chunk, &endOffset)) rc = kUdxWriteError;
    if (writer_->WriteUseList(kKvxRefProcedures, -1, id)) rc = kUdxWriteError;
    recordFlags_ = savedFlags_.back();
    savedFlags_.pop_back();
    section_ = savedSection;
    return rc;
}

int UdxKvxWriterDevice::KeepProcedure(uint32_t data) {
    // Data already known as a container or a vector pattern needs nothing more: it is written
    // already or waits for the next FlushPending.
    for (int id = 1; id <= tables_.procedures.Count(); ++id) {
        const KvxProcedureRef* p = tables_.procedures.ById(id);
        if (p && p->data == data && (p->kind == kKvxRefContainer || p->kind == kKvxRefVectorPattern))
            return kUdxOk;
    }
    if (tables_.procedures.FindOrAdd(kKvxRefContainer, data, data, 0) <= 0) return kUdxWriteError;
    // Outside any page, as the procedures still pending at the end are.
    if (page_ && EndPage()) return kUdxWriteError;
    return FlushPending(false);
}

int UdxKvxWriterDevice::FlushPending(bool wrapped) {
    // A picture without procedures (most) has none waiting: no search after every object.
    if (tables_.procedures.Count() == 0) return kUdxOk;
    int id;
    uint32_t data;
    // Stays -1 until a jump has been written, so a flush that finds nothing waiting adds no
    // instruction.
    int32_t field = -1;
    int rc = kUdxOk;
    for (int kind : {int(kKvxRefContainer), int(kKvxRefVectorPattern)}) {
        // The table is asked again after each procedure, because playing one may have added
        // others.
        while (rc == kUdxOk && tables_.procedures.NextUnwritten(kind, &id, &data)) {
            // One jump serves the whole run: it is written before the first procedure, and its
            // target is patched below to the position after the last. A reader in the middle of a
            // page thus passes over all of them at once.
            if (wrapped && field < 0) {
                Count();
                if (writer_->WriteJumpAbsolute(&field)) return kUdxWriteError;
            }
            rc = WriteProcedure(kind, id, data);
        }
    }
    if (field >= 0 && writer_->PatchPosition(field)) rc = kUdxWriteError;
    return rc;
}

// ---- closing

int UdxKvxWriterDevice::EndOpenPage() {
    // Comments that never met a page get one of their own.
    int rc = !page_ && !pendingComments_.empty() ? EnsurePage() : kUdxOk;
    nestedPages_ = 0;
    if (EndPage()) rc = kUdxWriteError;
    // Emptied only after EndPage, which needs the stack to write the end of each embedding still
    // open in the page.
    embeddingStack_.clear();
    return rc;
}

// The bitmaps of monochrome bitmap fills, each a 'BM' file in an "imag" list.
int UdxKvxWriterDevice::WriteBitmaps() {
    int id;
    MemHandle handle;
    // Ends because SetOffset marks each bitmap as written; without it NextUnwritten would return
    // the same one again.
    while (tables_.bitmaps.NextUnwritten(&id, &handle)) {
        const int32_t size = MemSize(handle);
        const auto* dib = static_cast<const uint8_t*>(MemLock(handle, 0));
        KvxStoredImage image{};
        int rc =
            dib && size > 0 ? KvxEncodeDibFile(dib, static_cast<size_t>(size), &image.data) : kUdxWriteError;
        // The encoder has put the file into image.data by now, so the handle can be released
        // before the result is checked or written.
        MemUnlock(handle);
        const int32_t n = static_cast<int32_t>(image.data.size());
        image.info = {static_cast<int16_t>(KvxOutputBitmapKind(true, kBitmapFileBm)), 0, n, n};
        int32_t at = -1;
        if (rc || KvxWriteImageList(out_.get(), image, &at, writer_->coords16()) ||
            tables_.bitmaps.SetOffset(id, at))
            return kUdxWriteError;
    }
    return kUdxOk;
}

// Images of DrawImage: named images as tagged 'RI' files with their masks; the temporary
// streams they name, and items of the temporary-file store, as they stand.
int UdxKvxWriterDevice::WriteImages() {
    int id, kind;
    TempStreamId stream;
    NamedImage* image;
    while (tables_.images.NextUnwritten(&id, &stream, &image, &kind)) {
        int32_t at = -1;
        int rc = kUdxWriteError;
        // The kind chooses the form: 17 is a named image, 0 a stream written as it stands, and the
        // others are stored bitmaps. Table kinds are one above the bitmap-file kinds, hence the
        // kind - 1 below: kKvxImageBm, 9, is passed as 8.
        if (kind == kKvxImageRi)
            rc = image ? WriteNamedImage(image, &at) : kUdxWriteError;
        else if (kind == kKvxImageStream)
            rc = KvxWriteStreamList(out_.get(), stream, &at, writer_->coords16());
        else
            rc = KvxWriteStoredBitmapList(out_.get(), stream, kind - 1, true, &at, writer_->coords16());
        if (rc || tables_.images.SetOffset(id, at)) return kUdxWriteError;
    }
    return kUdxOk;
}

int UdxKvxWriterDevice::WriteNamedImage(NamedImage* named, int32_t* position) {
    MappedImage* maskLevel = nullptr;
    MappedImage* full = NamedImageGetFullWithMask(named, &maskLevel);
    struct Free {
        void operator()(RasterImage* image) const { RasterImageFree(image); }
    };
    // The view is a RasterImage of its own and is freed on every way out. A named image without a
    // full-size level gives no view and fails the write.
    std::unique_ptr<RasterImage, Free> view(full ? MappedImageView(full) : nullptr);
    if (!view) return kUdxWriteError;
    KvxStoredImage stored{};
    if (KvxEncodeRasterImage(view.get(), &stored.data)) return kUdxWriteError;
    const int32_t size = static_cast<int32_t>(stored.data.size());
    stored.info = {static_cast<int16_t>(kBitmapFileRi), kStoragePlain, size, size};
    // A 16-bit file keeps the full-size level alone, as an 'RI' file in its "data" chunk.
    if (writer_->coords16())
        return KvxWriteImageList(out_.get(), stored, position, true) ? kUdxWriteError : kUdxOk;
    if (maskLevel) {
        // The mask packed into runs where that is smaller.
        std::unique_ptr<RasterImage, Free> mask(MappedImageView(maskLevel));
        std::unique_ptr<RasterImage, Free> packed(mask ? RasterImagePackRuns(mask.get()) : nullptr);
        if (!packed || KvxEncodeRasterImage(packed.get(), &stored.mask)) return kUdxWriteError;
        // The size that the mask would take without packing, recorded beside the size actually
        // stored so that the two can be told apart.
        const int32_t plain = static_cast<int32_t>(RasterImageStoredSize(mask.get(), false) + 14);
        stored.hasMask = true;
        stored.maskInfo = {static_cast<int16_t>(kBitmapFileRi),
                           static_cast<int16_t>(packed->storage == kStoragePacked ? 255 : 1), plain,
                           static_cast<int32_t>(stored.mask.size())};
    }
    return KvxWriteImageList(out_.get(), stored, position) ? kUdxWriteError : kUdxOk;
}

// Every font used, in one "rfnt" chunk: the installed font's name, its style word and its
// classification.
int UdxKvxWriterDevice::WriteFonts() {
    int id;
    // Asked once before the chunk is created, so a picture without fonts gets no empty chunk. The
    // loop below starts with the same font, as nothing has marked it as written.
    if (!tables_.fonts.NextUnwritten(&id)) return kUdxOk;
    if (out_->CreateChunk(kKvxChunkFonts)) return kUdxWriteError;
    KvxLayoutWriter w(out_->bigEndian());
    while (tables_.fonts.NextUnwritten(&id)) {
        int32_t index;
        uint32_t style;
        FontInfo info;
        KvxFontLayout font{};
        if (tables_.fonts.GetFont(id, &index, &style) || !FMGetFontInfo(index, &info)) return kUdxWriteError;
        // The length is limited to the array, so a face name that fills it without a closing zero
        // is still read within bounds.
        font.name.assign(info.faceName, strnlen(info.faceName, sizeof info.faceName));
        font.style = style;
        FMGetFontClassification(index, style, font.classification);
        w.Clear();
        (writer_->coords16() ? Kvx16WriteFont : KvxWriteFont)(&w, font);
        // Taken before the write, so the index points to the start of this font's record inside
        // the chunk.
        const int32_t at = writer_->Tell();
        if (!w.ok() || out_->Write(w.bytes().data(), w.size()) || tables_.fonts.SetOffset(id, at))
            return kUdxWriteError;
    }
    return out_->Ascend() ? kUdxWriteError : kUdxOk;
}

int UdxKvxWriterDevice::WriteClosing() {
    // The order follows what feeds what. Ending the page and playing procedures can still add
    // bitmaps, images and fonts, so those tables are written afterwards. The first failure stops
    // the chain.
    if (EndOpenPage() || FlushPending(false) || writer_->WritePendingLenses() || WriteBitmaps() ||
        WriteImages() || WriteFonts())
        return kUdxWriteError;
    const KvxRecordForm form = writer_->coords16() ? Kvx16Form() : KvxRecordForm{};
    if (KvxWriteArrowChunk(out_.get(), &tables_, form) || KvxWriteResourceChunks(out_.get(), &tables_, form))
        return kUdxWriteError;
    // The index stores the offsets that all the steps before it put into the tables, so it must
    // come after them.
    const int32_t master = KvxWriteTablesIndex(out_.get(), &tables_, profile_, extent_, form);
    if (master < 1) return kUdxWriteError;
    if (out_->CreateList(kKvxChunkInfoList)) return kUdxWriteError;
    const int32_t info = out_->OpenChunkData() - 8;
    for (auto [number, text] :
         {std::pair<int, const std::string*>{kKvxChunkKeywords, &keywords_}, {kKvxChunkComment, &comment_}}) {
        const std::vector<uint8_t> bytes = KvxEncodeInfoText(*text);
        if (out_->CreateChunk(number) || out_->Write(bytes.data(), bytes.size()) || out_->Ascend())
            return kUdxWriteError;
    }
    if (out_->Ascend()) return kUdxWriteError;
    // Only the picture's own entry may remain; anything else means a scope was left open. Its box,
    // united from all pages, goes into the header.
    if (nesting_.size() != 1) return kUdxWriteError;
    const NestingContext picture = nesting_.back();
    nesting_.pop_back();
    // An empty picture keeps the empty box (left and bottom largest, right and top smallest).
    KvxHeaderPatch patch{headerField_, master, picture.box, thumbnail_, info, writer_->instructions()};
    // The header's box is in file units.
    if (writer_->coords16()) Kvx16FromBox(patch.box, &patch.box);
    // The header is patched last, when the index, the info list, the box and the instruction count
    // are known. The last Ascend then closes the form that WriteOpening created.
    if (KvxPatchHeader(out_.get(), patch) || out_->Ascend()) return kUdxWriteError;
    return kUdxOk;
}

int UdxKvxWriterDevice::Finish() {
    // Makes repeated calls harmless: later ones return the first result. The flag is set before
    // the closing steps, so those run at most once even when they fail.
    if (finished_) return status_;
    finished_ = true;
    if (status_ == kUdxOk) status_ = WriteClosing();
    // Bytes still gathered reach the target now: a failure to write them fails the picture.
    if (out_->Release() && status_ == kUdxOk) status_ = kUdxWriteError;
    writer_->CloseStatistics();
    return status_;
}

// ---- the factory and the safe file write

namespace {

UdxDevice* MakeWriterDevice(UdxFront* front, void* descriptor) {
    auto* desc = static_cast<const UdxKvxWriterDesc*>(descriptor);
    // Files of 16-bit coordinates are not written: refused rather than written wrongly.
    if (!desc || !desc->target) return nullptr;
    auto* device = new (std::nothrow) UdxKvxWriterDevice(front, desc);
    // The opening chunks are written in the constructor, and a failure there shows only through
    // ok(). Deleting the device runs Finish, which writes no closing chunks once status_ holds an
    // error.
    if (device && !device->ok()) {
        delete device;
        return nullptr;
    }
    return device;
}

} // namespace

void PictureRegisterDevices() {
    // The initialiser of a local static runs once, however often this is called, so callers can
    // register before each use without counting.
    static const bool registered = [] {
        UdxSetDriverMaker(kUdxKvxWriter, MakeWriterDevice);
        JvfRegisterDevice();
        return true;
    }();
    (void)registered;
}

int KvxWritePictureFile(const char* path, UdxKvxWriterDesc desc, int (*draw)(UdxFront* device, void* user),
                        void* user) {
    // Aside under a name of its own beside the file the path names, which it replaces only
    // when whole: every step goes through the one name the save resolved.
    SaveAside save(path, "kvx");
    if (!save.Ready()) return kUdxWriteError;
    ByteStream stream;
    if (!StreamOpen(save.TempName(), kStreamFile, 0, &stream)) return kUdxWriteError;
    // desc was passed by value, so pointing its target at the temporary stream leaves the caller's
    // description as it was.
    desc.target = &stream;
    PictureRegisterDevices();
    UdxFront* device = UdxCreateDevice(kUdxKvxWriter, &desc);
    int rc = device ? kUdxOk : kUdxWriteError;
    if (device) {
        auto* writer = static_cast<UdxKvxWriterDevice*>(device->FindBottom());
        // No one else sees the stream until the device is gone.
        writer->HoldTarget();
        rc = draw ? draw(device, user) : kUdxOk;
        // Called even after a failed draw, to settle the device before the stream closes. The
        // draw's own error takes precedence, and the result of Finish counts only when drawing
        // succeeded.
        const int finished = writer->Finish();
        if (rc == kUdxOk) rc = finished;
        // Can be judged only after everything is written: a picture with coordinates that did not
        // fit 16 bits fails as a whole and is not committed.
        if (rc == kUdxOk && writer->WrappedCoordinates() > 0) rc = kKvxDoesNotFit16;
        // The device writes to the stream, so it has to go before the stream is closed below.
        UdxDestroyDevice(device);
    }
    // The last buffered bytes reach the file here: a failure to write them is a failed write.
    auto* file = static_cast<FILE*>(stream.handle);
    if (rc == kUdxOk && std::fflush(file) != 0) rc = kUdxWriteError;
    StreamClose(&stream);
    // Committed only when every step before it succeeded and the stream is closed. After a failure
    // the file that the path names is not replaced.
    if (rc == kUdxOk && !save.Commit()) rc = kUdxWriteError;
    return rc;
}

// The KVX writer device (device type 9): every operation becomes one instruction; the device
// keeps the nesting of scopes with their boxes and counts, writes procedures once behind a
// JumpAbsolute, and at the end writes the resources, the index, INFO and the header. Finish
// does that and answers its status; destroying an unfinished device finishes it quietly.
#pragma once

#include "kvxreader.h"
#include "kvxwriter.h"
#include "udxbounds.h"
#include "udxdrv.h"

#include <memory>
#include <string>
#include <vector>

// A picture with 16-bit coordinates would move shapes: coordinates beyond the form keep only
// their low 16 bits. The safe writes answer it instead of putting such a picture in place.
constexpr int kKvxDoesNotFit16 = 303;

struct UdxKvxWriterDesc {
    ByteStream* target;
    UdxCallbackSet callbacks;
    int32_t techCode; // 0 or 2 little-endian, 4 big-endian
    int32_t coords32; // nonzero: 32-bit coordinates; 0: 16-bit ones (thousandths of an inch)
    int32_t spare;
    int32_t headerWord; // header offset 76
    int32_t statistics;
    const char* comment; // optional
    const char* keywords;
    WorldRect extent; // all zero: none
};

class UdxKvxWriterDevice : public UdxDriver {
  public:
    struct NestingContext {
        int kind; // 0 picture, 9 page, 11 layer, 13 group, 17 procedure, 20 text stream, 88 clip,
                  // 91 mapping, 94 global transform
        int32_t offset;
        WorldRect box;
        int closed;
        int32_t total;
        TransfoMatrix matrix; // kinds 91 and 94
        int id;
    };

    UdxKvxWriterDevice(UdxFront* front, const UdxKvxWriterDesc* desc);
    ~UdxKvxWriterDevice() override;
    bool ok() const { return status_ == kUdxOk; }
    // Coordinates a 16-bit picture stored wrapped (beyond the form, so they read back moved).
    int WrappedCoordinates() const { return writer_ ? writer_->wrapped() : 0; }

    // Ends open scopes, writes resources, index, INFO, the header patch and closes the form →
    // 0, or the first failure (301). Later calls answer the same status.
    int Finish();
    // For an owner of the target that touches it no more until Finish: the records written
    // gather in memory and reach the target in large pieces, by Finish at the latest.
    void HoldTarget() { out_->Hold(); }
    // Every page begun from now on starts with this global transform and ends with it
    // restored: a picture drawn under it keeps its pages apart, each with its layers.
    void TransformEveryPage(const TransfoMatrix& matrix) { pageTransform_ = matrix, transformPages_ = true; }
    // Writes now, through the container callback with `data`, a procedure that no object used
    // (a procedure of a picture being copied), unless one of that data word is written already
    // → 0 or the failure.
    int KeepProcedure(uint32_t data);

    void Close() override {}
    UdxDevice* CloneOnto(UdxDevice* driver) override { return driver; }
    int IsRectVisible(const WorldRect*) override { return 1; }
    int QueryCapability(int, const void*) override { return 1; }
    int WantsPagePrepass() override { return 0; }
    int GetDeviceType() override { return kUdxKvxWriter; }
    int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) override;

    int BeginPage() override;
    int EndPage() override;
    int BeginLayer(void* layer) override;
    int EndLayer() override;
    int BeginGroup() override;
    int EndGroup() override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) override;
    int RemoveLastClippingRegion() override;
    int ClearClipping() override;
    int AddGlobalTransfo(const TransfoMatrix* matrix) override;
    int RestoreLastGlobalTransfo() override;
    int PushMappingMode(const WorldRect* picture, const WorldRect* target) override;
    int PopMappingMode() override;
    int Comment(const char* text, int length) override;
    int SetThumbnail(const void* data, int size) override;
    int PushTint(const ColorFilter* tint) override;
    int PopTint() override;
    int BeginTextObject(void* textObject) override;
    int EndTextObject() override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int BeginEmbedded(int key, int* index) override;
    int EndEmbedded(int index) override;
    // Text streams: the words are what the player hands on (a KvxBeginTextStreamLayout, a
    // KvxTextFrameLayout with its point and transform, KvxParagraphArgs, KvxCharInfoArgs, and
    // arrays of 16-bit codes and 32-bit values).
    int BeginTextStream(UdxWord word) override;
    int EndTextStream() override;
    int TextFrame(UdxWord frame, UdxWord x, UdxWord y, UdxWord transform) override;
    int BeginParagraph(void* paragraph) override;
    int EndParagraph() override;
    int CharInfo(void* info) override;
    int Characters(int count, UdxWord characters, UdxWord info) override;

  private:
    struct Embedding {
        int key, index, serial;
        bool written; // its BeginEmbedded is in the page or procedure being written
        // The player's embedding around a page of its picture, opened outside any page: the page
        // is its own, layers and all, as the page of a picture written directly would be.
        bool wrapsPage;
    };

    // The form, header, profile and extent the picture opens with → 0 or kUdxWriteError.
    int WriteOpening(const UdxKvxWriterDesc& desc);
    // Layers are ignored inside an embedding, unless it only wraps a page of its own.
    bool InsideEmbedding() const;

    int EnsurePage();
    // What waited for a page: the open embeddings not written yet and the comments.
    int WriteDeferred();
    int WriteBeginEmbedded(Embedding* e);
    int WriteEndEmbedded(Embedding* e);
    // Closes the embeddings written in the page, which ends now.
    int CloseEmbeddingsOfPage();
    // An instruction of its own, counted, on an open page.
    int Simple(KvxInstructionRecord record);
    NestingContext* Current();
    int Push(int kind, int32_t offset, int id = 0);
    // Pops contexts down to the innermost of `kind`, closing clip regions on the way → 0 or 301.
    int UnwindTo(int kind);
    NestingContext Pop();
    int GrowBox(const WorldRect& extent);
    // An object's extent only grows its scope's box: the outline measure may start from that
    // box when no mapping or transform stands between them.
    void HoldScopeBox();
    void Count();
    int Object(const KvxInstructionRecord& record, const UdxStyle* style, const WorldRect* bounds,
               const WorldRect& extent);
    int FlushPending(bool wrapped);
    int WriteProcedure(int kind, int id, uint32_t data);
    int EndOpenPage();
    int MakeParagraph(const KvxParagraphArgs& args, KvxParagraphLayout* layout);
    int WriteBitmaps();
    int WriteImages();
    int WriteNamedImage(NamedImage* image, int32_t* position);
    int WriteFonts();
    int WriteClosing();

    std::unique_ptr<KvxOutputStream> out_;
    KvxRefTables tables_{false, false};
    std::unique_ptr<KvxWriter> writer_;
    UdxBoundsDevice bounds_;
    UdxCallbackSet callbacks_;
    std::string comment_, keywords_;
    int32_t headerField_ = -1, profile_ = 0, extent_ = 0, thumbnail_ = -1;
    std::vector<NestingContext> nesting_;
    std::vector<TransfoMatrix> transforms_;
    std::vector<std::pair<WorldRect, WorldRect>> mappings_;
    std::vector<int32_t> savedFlags_;
    std::vector<Embedding> embeddings_, embeddingStack_;
    // Comments given while no page or procedure was open, for the next page.
    std::vector<std::string> pendingComments_;
    // An implicit page ends with the embedding it was opened in (the player's page stretch).
    bool implicitPage_ = false;
    TransfoMatrix pageTransform_{};
    bool transformPages_ = false;
    size_t pageEmbeddings_ = 0;
    int page_ = 0, nestedPages_ = 0, layer_ = 0, groups_ = 0, section_ = 0, serial_ = 0;
    int32_t recordFlags_ = 0;
    bool inStream_ = false, inParagraph_ = false;
    int32_t pageChunk_ = 0;
    KvxBeginLayerLayout layerRecord_{};
    // The shape records, refilled shape after shape: their paths and fountain stops keep the
    // room they grew to. Every field is set again for each shape.
    KvxInstructionRecord curve_{kKvxPolyCurve, KvxPolyCurveLayout{}};
    KvxInstructionRecord rectangle_{kKvxRectangle, KvxRectangleLayout{}};
    KvxInstructionRecord ellipse_{kKvxEllipse, KvxEllipseLayout{}};
    int status_ = kUdxOk;
    bool finished_ = false;
};

// Puts the picture files' devices in the device factory, which cannot make them itself (they
// sit above it): the KVX writer (type 9) and the metafile device (type 10). Once per process;
// later calls do nothing.
void PictureRegisterDevices();

// Writes a picture to `path` through a writer device made by `desc` (its target is set here):
// into a new file beside the target with a unique name, which replaces the target only when
// `draw` and the finish both answer 0 → 0, or the first failure (the target left as it was);
// kKvxDoesNotFit16 when a 16-bit picture would hold wrapped coordinates.
// The file is saved as every save is (SaveAside): through a link, a read-only target refused
// (a write error), the target's permission bits kept.
int KvxWritePictureFile(const char* path, UdxKvxWriterDesc desc, int (*draw)(UdxFront* device, void* user),
                        void* user);

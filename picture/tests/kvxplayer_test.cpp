/*
 * Plays small pictures, built in memory by KvxPictureBuilder, through the player handle onto a
 * callback device and checks what the device was told. Client fills the callback table and writes
 * each call as a line of text, so most tests compare one joined string. The fixture owns the
 * device and the current handle: a test builds a picture, passes it to Open, plays it and reads
 * the log, which gathers over several plays until the test clears it. Polycurves with a container
 * call back into the player, so nested drawing lands in the same log. The remaining tests look at
 * bounds, damaged input, loaded images and the stack class.
 */
#include "kvxplayer.h"
#include "kvxbuild.h"
#include "testlayers.h"

#include "udx2cb.h"
#include "udx_test.h"

#include "namedimg.h"
#include "tempfile.h"
#include "loadstr.h"
#include "config.h"
#include "win32/standin.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The client of a callback device: every call it gets goes into the log; drawing operations
// add their bounds to the union of what was drawn.
struct Client {
    // In order of arrival. Nothing but the tests clears it, so a second play appends to what the
    // first one left.
    std::vector<std::string> log;
    UdxClientCallbacks table{};
    // Whatever the player last handed over through exchangeCallbacks. The polyCurve callback uses
    // its container member to have a container's content played.
    UdxCallbackSet procedures{};
    // Set by the fixture once the device exists, because the container procedure wants it as its
    // first argument.
    UdxFront* device = nullptr;
    // The answer to a kCapCallbackPlayer query; other capability codes are answered with 0.
    int capability23 = 0;
    int prepass = 0;
    // Returned for each comment after it was logged. A value other than 0 makes the comment a
    // failed operation, yet it still shows in the log.
    int commentAnswer = 0;
    // Only left and right are compared, and only while hideSome is set.
    WorldRect hidden{};
    bool hideSome = false;
    bool drawn = false;
    // Holds a meaningful value only while drawn is true.
    WorldRect drawnUnion{};
    bool quiet = false; // counts shapes only
    // One entry per DrawImage call, repeats included, so tests can see whether two calls got the
    // same object. The pointers are borrowed.
    std::vector<NamedImage*> images;
    long curves = 0;

    // Grows the union by one rectangle. The y axis points up, so top takes the larger value and
    // bottom the smaller: 10,90,50,20 joined with -5,8,70,3 gives -5,90,70,3.
    void Draw(const WorldRect* r) {
        if (!r) return;
        if (!drawn) {
            // The first rectangle is copied whole. Joining it with the zeroed union instead would
            // pull the origin into the result.
            drawnUnion = *r;
            drawn = true;
            return;
        }
        drawnUnion.left = std::min(drawnUnion.left, r->left);
        drawnUnion.right = std::max(drawnUnion.right, r->right);
        drawnUnion.top = std::max(drawnUnion.top, r->top);
        drawnUnion.bottom = std::min(drawnUnion.bottom, r->bottom);
    }
    std::string Joined() const {
        std::string s;
        for (const std::string& e : log)
            s += (s.empty() ? "" : ", ") + e;
        return s;
    }

    Client() {
        // The callbacks are lambdas without captures, so this pointer is their only way to the
        // state. The client must therefore stay at its address as long as the device uses the
        // table.
        table.user = this;
        // The comma expression logs the call and then yields 0, the answer for success. The other
        // simple callbacks follow the same pattern.
        table.beginPage = [](void* u) { return static_cast<Client*>(u)->log.push_back("BeginPage"), 0; };
        table.endPage = [](void* u) { return static_cast<Client*>(u)->log.push_back("EndPage"), 0; };
        table.beginLayer = [](void* u, void* name) {
            return static_cast<Client*>(u)->log.push_back(std::string("BeginLayer ") +
                                                          static_cast<char*>(name)),
                   0;
        };
        table.endLayer = [](void* u) { return static_cast<Client*>(u)->log.push_back("EndLayer"), 0; };
        table.beginGroup = [](void* u) { return static_cast<Client*>(u)->log.push_back("BeginGroup"), 0; };
        table.endGroup = [](void* u) { return static_cast<Client*>(u)->log.push_back("EndGroup"), 0; };
        table.comment = [](void* u, const char* text, int length) {
            auto* c = static_cast<Client*>(u);
            // The text comes with a length, so it is copied by that count and not up to a
            // terminator.
            c->log.push_back("Comment " + std::string(text, static_cast<size_t>(length)));
            return c->commentAnswer;
        };
        table.isRectVisible = [](void* u, const WorldRect* r) {
            auto* c = static_cast<Client*>(u);
            // A rectangle is hidden when its x range lies inside the hidden one; top and bottom
            // play no part. With 5000 to 6000 hidden, a page from 0 to 1000 stays visible.
            return c->hideSome && r->left >= c->hidden.left && r->right <= c->hidden.right ? 0 : 1;
        };
        table.rectangle = [](void* u, const UdxStyle* style, int, int, int, int, int, int, const WorldRect* b,
                             WorldRect*) {
            auto* c = static_cast<Client*>(u);
            c->Draw(b);
            // Byte 2 of the colour value is the one that holds the 200 of Colour(200, 0, 0), which
            // gives " fill 200" in the expected strings.
            std::string fill =
                style && style->fill ? " fill " + std::to_string(style->fill->uniform.colour.value[2]) : "";
            c->log.push_back("Rectangle " + std::to_string(b->left) + "," + std::to_string(b->top) + fill);
            return 0;
        };
        // May be entered again from within itself: the container procedure plays the container's
        // objects on the same device, and their curves arrive here before the outer call returns.
        table.polyCurve = [](void* u, const UdxStyle* style, int count, const WorldPoint*,
                             const PathNodeType*, const WorldRect* b, WorldRect*) {
            auto* c = static_cast<Client*>(u);
            c->Draw(b);
            ++c->curves;
            if (c->quiet) {
                // The container still has to be played in quiet mode, since the nested curves are
                // what the budget test counts.
                if (style && style->container && c->procedures.container)
                    c->procedures.container(c->device, style->container[0], c->procedures.userData);
                return 0;
            }
            c->log.push_back("PolyCurve " + std::to_string(count));
            if (style && style->container && c->procedures.container) {
                // Logged only after the procedure returns, so everything the container draws
                // stands in the log before its own "container N played" entry.
                int played = c->procedures.container(c->device, style->container[0], c->procedures.userData);
                c->log.push_back("container " + std::to_string(style->container[0]) + " played " +
                                 std::to_string(played));
            }
            return 0;
        };
        table.drawImage = [](void* u, const UdxStyle*, void* image, int kind, const WorldRect*,
                             const TransfoMatrix*, const WorldRect* b, UdxWord, UdxWord) {
            auto* c = static_cast<Client*>(u);
            c->Draw(b);
            c->images.push_back(static_cast<NamedImage*>(image));
            c->log.push_back("DrawImage " + std::to_string(kind));
            return 0;
        };
        table.queryCapability = [](void* u, int code, const void*) {
            // Read at the time of the query, so a test can change the answer between two plays of
            // one handle.
            return code == kCapCallbackPlayer ? static_cast<Client*>(u)->capability23 : 0;
        };
        table.beginTextStream = [](void* u, UdxWord) {
            return static_cast<Client*>(u)->log.push_back("BeginTextStream"), 0;
        };
        table.endTextStream = [](void* u) {
            return static_cast<Client*>(u)->log.push_back("EndTextStream"), 0;
        };
        table.beginTextObject = [](void* u, void*) {
            return static_cast<Client*>(u)->log.push_back("BeginTextObject"), 0;
        };
        table.endTextObject = [](void* u) {
            return static_cast<Client*>(u)->log.push_back("EndTextObject"), 0;
        };
        table.exchangeCallbacks = [](void* u, const UdxCallbackSet* set, UdxCallbackSet* old) {
            auto* c = static_cast<Client*>(u);
            // The old set is handed out before it is overwritten, so that the caller can put it
            // back later. A caller without interest in it passes null.
            if (old) *old = c->procedures;
            c->procedures = *set;
            return 0;
        };
        table.wantsPagePrepass = [](void* u) { return static_cast<Client*>(u)->prepass; };
    }
};

// The record filter of the pre-pass: its life is the recording.
Client* g_recording = nullptr;
// Construction and destruction are the two events it reports. It is made without arguments, so it
// finds the client through g_recording and stays silent while that is null.
class RecordLayer : public UdxDevice {
  public:
    RecordLayer() {
        if (g_recording) g_recording->log.push_back("BeginRecording");
    }
    ~RecordLayer() override {
        if (g_recording) g_recording->log.push_back("EndRecording");
    }
};

// Gives each test a new client and callback device. The player handle is made by Open, so a test
// may also work without one.
class KvxPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = UdxCreateDevice(kUdxCallback, &client.table, &layers);
        ASSERT_NE(device, nullptr);
        // Must follow the creation of the device, and must come before any play whose curves have
        // containers.
        client.device = device;
        g_recording = &client;
    }
    void TearDown() override {
        // The player goes before the device it played on. g_recording is cleared last, so a record
        // layer that ends with the device can still log; after that the client it points to dies
        // with the fixture.
        if (handle) KvxPlayerDestroy(handle);
        UdxDestroyDevice(device);
        g_recording = nullptr;
    }
    void Open(const std::vector<uint8_t>& file, const KvxPlayerOptions* options = nullptr) {
        // Tests that open a picture in each round of a loop come here with the former handle still
        // alive; it is destroyed so that one handle is owned at a time.
        if (handle) KvxPlayerDestroy(handle);
        handle = KvxPlayerCreateFromBytes(file.data(), file.size(), options);
        ASSERT_NE(handle, nullptr);
    }

    // No layers but the pre-pass record filter.
    const UdxLayerMakers layers = RecordingInto<RecordLayer>({});
    Client client;
    UdxFront* device = nullptr;
    // Owned by the fixture. A test that destroys it itself must set it to null, or TearDown would
    // destroy it again.
    KvxPlayerHandle* handle = nullptr;
};

// Left, top, right, bottom with y pointing up, hence a top of 1000 above a bottom of 0.
const WorldRect kPage = {0, 1000, 1000, 0};

// Wraps the body in BeginPage and EndPage. BeginPage is record 0, so body entry i becomes record i
// + 1; the fix functions and positions[] used below count in these indices.
KvxBuildSection Page(int id, std::vector<KvxInstructionRecord> body, WorldRect box = kPage) {
    KvxBuildSection s;
    s.records.push_back(PageRecord(id, box));
    for (auto& r : body)
        s.records.push_back(std::move(r));
    s.records.push_back(Rec(kKvxEndPage));
    return s;
}

KvxInstructionRecord Comment(const std::string& text) {
    return Rec(kKvxComment, KvxCommentLayout{text});
}

TEST_F(KvxPlayerTest, PagesLayersAndGroupsReachTheDeviceInBothByteOrders) {
    // The expected log is the same in both rounds, which shows that the byte order of the file
    // does not reach the device.
    for (int code : {kKvxTechNative, kKvxTechBigEndian}) {
        KvxPictureBuilder b(code);
        int red = b.Colour(200, 0, 0);
        KvxBeginLayerLayout layer{};
        layer.name = "Guides";
        // A zeroed matrix is not the identity: it would map every point to the origin.
        TransfoIdentity(&layer.transform);
        b.pages.push_back(
            Page(1, {Rec(kKvxBeginLayer, layer), Box(FillStyle(red), {10, 90, 50, 20}),
                     Rec(kKvxBeginGroup, KvxBeginGroupLayout{{0, 100, 100, 0}, 1, 1, 0}),
                     Curve(FillStyle(red), {{1, 1}, {5, 5}, {9, 1}}), Rec(kKvxEndGroup), Rec(kKvxEndLayer)}));
        b.pages.push_back(Page(2, {Comment("two")}));
        Open(b.Build());
        // The client lives through both rounds, so the entries of the first one have to go.
        client.log.clear();
        EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
        EXPECT_EQ(client.Joined(),
                  "BeginPage, BeginLayer Guides, Rectangle 10,90 fill 200, BeginGroup, "
                  "PolyCurve 3, EndGroup, EndLayer, EndPage, BeginPage, Comment two, EndPage")
            << code;
    }
}

TEST_F(KvxPlayerTest, InvisiblePagesAndGroupsAreSkippedWhole) {
    KvxPictureBuilder b;
    int red = b.Colour(200, 0, 0);
    KvxBuildSection page =
        Page(1, {Rec(kKvxBeginGroup, KvxBeginGroupLayout{{5000, 100, 6000, 0}, 1, 1, 0}),
                 Box(FillStyle(red), {5000, 90, 5050, 20}), Rec(kKvxEndGroup), Comment("after")});
    // Runs with the record positions in at. Records are BeginPage 0, BeginGroup 1, the box 2,
    // EndGroup 3 and the comment 4, so the end offset can only be filled in here.
    page.fix = [](std::vector<KvxInstructionRecord>& r, const std::vector<int32_t>& at) {
        std::get<KvxBeginGroupLayout>(r[1].body).endOffset = at[4]; // just past EndGroup
    };
    b.pages.push_back(page);
    // This page lies wholly in the hidden range. Not even its BeginPage may reach the device,
    // while the hidden group on page 1 leaves its page running.
    b.pages.push_back(Page(2, {Comment("hidden")}, {5000, 1000, 6000, 0}));
    b.pages.push_back(Page(3, {Comment("three")}));
    Open(b.Build());
    client.hideSome = true;
    client.hidden = {5000, 0, 6000, 0};
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    EXPECT_EQ(client.Joined(), "BeginPage, Comment after, EndPage, BeginPage, Comment three, EndPage");
}

TEST_F(KvxPlayerTest, UnmatchedPopsAreIgnoredAndOnlyRealFailuresCount) {
    KvxPictureBuilder b;
    // Neither pop has a push before it. Both must pass without an error and without disturbing the
    // comment that follows.
    std::vector<KvxInstructionRecord> pops = {Rec(kKvxPopTint), Rec(kKvxPopMappingMode), Comment("end")};
    b.pages.push_back(Page(1, pops));
    // 600 operations the device does not support (202) never make a failed replay.
    b.pages.push_back(Page(2, std::vector<KvxInstructionRecord>(600, Rec(kKvxRemoveLastClippingRegion))));
    // 600 failing comments: the replay stops at the 512th.
    b.pages.push_back(Page(3, std::vector<KvxInstructionRecord>(600, Comment("x"))));
    Open(b.Build());
    EXPECT_EQ(KvxPlayerPlayPage(handle, 1, device), 0);
    EXPECT_EQ(client.Joined(), "BeginPage, Comment end, EndPage");
    // 600 is above the limit of 512, so a result of 0 proves that unsupported operations are not
    // counted as failures.
    EXPECT_EQ(KvxPlayerPlayPage(handle, 2, device), 0);
    client.log.clear();
    client.commentAnswer = 7;
    EXPECT_EQ(KvxPlayerPlayPage(handle, 3, device), kUdxReplayErrors);
    // One entry for BeginPage and 512 for the comments. The replay ends there, so neither the
    // other 88 comments nor an EndPage is logged.
    EXPECT_EQ(client.log.size(), 1u + 512u);
    // Playing the whole picture answers with a different code from playing the failing page alone.
    EXPECT_EQ(KvxPlayerPlay(handle, device), kUdxReadError);
}

struct Progress {
    std::vector<int> seen;
    // The count at which the callback asks to stop. Counting starts at 1, so 0 lets the replay run
    // through.
    int cancelAt = 0;
};

TEST_F(KvxPlayerTest, ProgressCountsFromOneAndACancelStopsTheReplay) {
    KvxPictureBuilder b;
    // The total is stated twice, for the picture here and for the page in its BeginPage record.
    // The callback expects 5 from it although only four instructions are counted.
    b.instructions = 5;
    b.pages.push_back(Page(1, {Comment("a"), Rec(kKvxBeginEmbedded, KvxBeginEmbeddedLayout{1, 2}),
                               Rec(kKvxEndEmbedded), Comment("b")}));
    std::get<KvxBeginPageLayout>(b.pages[0].records[0].body).total = 5; // what one page counts afresh
    Progress p;
    KvxPlayerOptions options{};
    options.progress.callback = [](KvxProgressRecord* r) {
        auto* p = static_cast<Progress*>(r->userData);
        p->seen.push_back(r->current);
        EXPECT_EQ(r->total, 5);
        // A result other than 0 cancels the replay.
        return p->cancelAt && r->current == p->cancelAt ? 1 : 0;
    };
    options.progress.userData = &p;
    Open(b.Build(), &options);
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    // BeginEmbedded and EndEmbedded are not counted.
    EXPECT_EQ(p.seen, (std::vector<int>{1, 2, 3, 4}));
    p.seen.clear();
    // BeginPage is 1 and the first comment 2. That comment still reaches the device, but the
    // second comment and EndPage do not.
    p.cancelAt = 2;
    client.log.clear();
    EXPECT_EQ(KvxPlayerPlay(handle, device), kUdxReadError);
    EXPECT_EQ(client.Joined(), "BeginPage, Comment a");
    // A cancelled handle stays closed: a later call is refused with kUdxClosed and does not start
    // afresh.
    EXPECT_EQ(KvxPlayerPlayPage(handle, 1, device), kUdxClosed);
}

TEST_F(KvxPlayerTest, ACallbackPlayerDeviceGetsTheTextStreamWithoutTheTextObjectsAfterIt) {
    KvxPictureBuilder b;
    b.pages.push_back(Page(1, {Rec(kKvxBeginTextStream, KvxBeginTextStreamLayout{}), Rec(kKvxEndTextStream),
                               Rec(kKvxBeginTextObject, KvxBeginTextObjectLayout{1}), Comment("glyphs"),
                               Rec(kKvxEndTextObject), Comment("after")}));
    Open(b.Build());
    // With the capability the device gets the text stream alone: the text object after it is left
    // out together with the comment inside it. The second play of the same handle, without the
    // capability, gets both.
    client.capability23 = 1;
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    EXPECT_EQ(client.Joined(), "BeginPage, BeginTextStream, EndTextStream, Comment after, EndPage");
    client.log.clear();
    client.capability23 = 0;
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    EXPECT_EQ(client.Joined(), "BeginPage, BeginTextStream, EndTextStream, BeginTextObject, Comment glyphs, "
                               "EndTextObject, Comment after, EndPage");
}

TEST_F(KvxPlayerTest, ThePrepassPlaysTheListedObjectsBetweenBeginAndEndRecording) {
    KvxPictureBuilder b;
    int red = b.Colour(200, 0, 0);
    KvxBuildSection page = Page(1, {Comment("first"), Curve(FillStyle(red), {{1, 1}, {5, 5}})});
    b.pages.push_back(page);
    // The builder knows the positions only once written: a first build finds them.
    b.Build();
    // Positions are BeginPage 0, the comment 1 and the curve 2, so the list names the curve. They
    // are read from b.pages because Build worked on that copy and not on the local page.
    b.pages[0].uses = {{1, 0, b.pages[0].positions[2]}};
    // A new builder takes the pages with their uses. It needs the same colour entered first, so
    // that the fill's colour id means the same in both.
    KvxPictureBuilder again;
    again.Colour(200, 0, 0);
    again.pages = b.pages;
    Open(again.Build());
    client.prepass = 1;
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    // The curve appears twice: alone between the recording marks, then in its place on the page
    // after the comment.
    EXPECT_EQ(client.Joined(),
              "BeginPage, BeginRecording, PolyCurve 2, EndRecording, Comment first, PolyCurve 2, EndPage");
}

TEST_F(KvxPlayerTest, UnknownItemsAreSkippedAndCountedAndAnOddJumpTargetIsPadded) {
    KvxPictureBuilder b;
    int red = b.Colour(200, 0, 0);
    // A rectangle with an item of an unknown tag before its closing 255.
    std::vector<uint8_t> rect;
    ASSERT_EQ(KvxEncodeInstruction(Box(FillStyle(red), {10, 90, 50, 20}), false, &rect), 0);
    // An instruction is padded to an even size, so the last byte is either the closing tag itself
    // or one pad byte behind it.
    size_t close = rect.back() == kKvxEndTag ? rect.size() - 1 : rect.size() - 2;
    // The item's size of 5 counts the tag, the two size bytes and the two data bytes. It goes in
    // before the closing tag, because a reader stops at that tag.
    rect.insert(rect.begin() + static_cast<long>(close), {200, 5, 0, 0xAA, 0xBB});
    // Five more bytes make an even record odd, so it gets a pad byte. The size in the first two
    // bytes, low byte first, is then written anew; the high byte of 0 suffices for a record under
    // 256 bytes.
    if (rect.size() % 2) rect.push_back(0);
    rect[0] = static_cast<uint8_t>(rect.size());
    rect[1] = 0;

    KvxBuildSection page = Page(1, {Rec(kKvxJumpAbsolute, KvxJumpLayout{0}), Comment("after pad")});
    // Raw bytes go in before the record of the given index: the junk before the comment (2), the
    // changed rectangle before EndPage (3). Without the jump the junk would be read as an
    // instruction.
    page.raw = {{2, {0xEE, 0xEE}}, {3, rect}};
    page.fix = [](std::vector<KvxInstructionRecord>& r, const std::vector<int32_t>& at) {
        // To the second junk byte: odd, so the reader steps over it.
        std::get<KvxJumpLayout>(r[1].body).target = at[2] - 1;
    };
    b.pages.push_back(page);
    Open(b.Build());
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    EXPECT_EQ(client.Joined(), "BeginPage, Comment after pad, Rectangle 10,90 fill 200, EndPage");
    // Only the item with tag 200 was skipped. The rectangle around it was still drawn with its
    // fill.
    EXPECT_EQ(handle->player->SkippedItems(), 1);
}

TEST_F(KvxPlayerTest, JumpsAndGroupEndsOutsideTheChunkOrBackwardsFailWithoutLooping) {
    KvxPictureBuilder b;
    KvxBuildSection page = Page(1, {Rec(kKvxJumpAbsolute, KvxJumpLayout{0}),
                                    Rec(kKvxBeginGroup, KvxBeginGroupLayout{{5000, 100, 6000, 0}, 1, 1, 0}),
                                    Comment("inside"), Rec(kKvxEndGroup), Comment("end")});
    // Two bad targets. The jump leads back to the page's start, where following it would loop, and
    // the hidden group claims to end at 1 << 30, far outside the chunk.
    page.fix = [](std::vector<KvxInstructionRecord>& r, const std::vector<int32_t>& at) {
        std::get<KvxJumpLayout>(r[1].body).target = at[0]; // back to BeginPage
        std::get<KvxBeginGroupLayout>(r[2].body).endOffset = 1 << 30;
    };
    b.pages.push_back(page);
    Open(b.Build());
    client.hideSome = true;
    client.hidden = {5000, 0, 6000, 0};
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    // The refused jump lets the next record play. The group's BeginGroup is not logged, but with
    // no usable end to skip to, its content and its EndGroup are played as they come.
    EXPECT_EQ(client.Joined(), "BeginPage, Comment inside, EndGroup, Comment end, EndPage");
}

TEST_F(KvxPlayerTest, ProceduresThatReachThemselvesAreRefusedAndTheRestPlays) {
    KvxPictureBuilder b;
    int red = b.Colour(200, 0, 0);
    // Adds a container reference to the red fill. Ids count from 1 in the order of b.procedures.
    auto withContainer = [&](int id) {
        KvxStyleLayout s = FillStyle(red);
        s.flags |= kKvxStyleContainer;
        s.container = static_cast<int16_t>(id);
        return s;
    };
    auto procedure = [](std::vector<KvxInstructionRecord> body) {
        KvxBuildSection s;
        s.kind = kKvxRefContainer;
        s.records.push_back(Rec(kKvxBeginProcedure, KvxBeginProcedureLayout{0, {0, 100, 100, 0}, 0, 0, 1}));
        for (auto& r : body)
            s.records.push_back(std::move(r));
        s.records.push_back(Rec(kKvxEndSection));
        return s;
    };
    // 1 uses itself; 2 uses 3, which uses 2.
    b.procedures.push_back(procedure({Curve(withContainer(1), {{1, 1}, {2, 2}})}));
    b.procedures.push_back(procedure({Curve(withContainer(3), {{1, 1}, {2, 2}})}));
    b.procedures.push_back(procedure({Curve(withContainer(2), {{1, 1}, {2, 2}, {3, 3}})}));
    b.pages.push_back(
        Page(1, {Curve(withContainer(1), {{1, 1}}), Curve(withContainer(2), {{1, 1}}), Comment("rest")}));
    Open(b.Build());
    // Container 1 starts procedure 1, whose only curve names 1 again and is left out. Container 2
    // draws the two-point curve of procedure 2, which starts procedure 3, and there the curve
    // naming 2 is left out because 2 is still running.
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    // The objects that would play their own procedure again are damage, left out; the rest plays.
    EXPECT_EQ(client.Joined(), "BeginPage, PolyCurve 1, container 1 played 1, PolyCurve 1, PolyCurve 2, "
                               "container 3 played 1, container 2 played 1, Comment rest, EndPage");
    KvxPlayReport report{};
    ASSERT_EQ(KvxPlayerGetReport(handle, &report), 0);
    // One left out in procedure 1 and one in procedure 3.
    EXPECT_EQ(report.damaged, 2);
    EXPECT_EQ(report.refused, 0);
}

TEST_F(KvxPlayerTest, ProceduresUsingProceduresManyTimesPlayWithinABudget) {
    // Ten levels of twenty uses each would be 20^10 curves.
    KvxPictureBuilder b;
    int red = b.Colour(200, 0, 0);
    for (int level = 1; level <= 10; ++level) {
        KvxStyleLayout s = FillStyle(red);
        // The last level is plain, so the chain ends and no procedure reaches itself. Only a limit
        // on the total work can stop this picture, not the check for cycles.
        if (level < 10) {
            s.flags |= kKvxStyleContainer;
            s.container = static_cast<int16_t>(level + 1);
        }
        KvxBuildSection p;
        p.records.push_back(Rec(kKvxBeginProcedure, KvxBeginProcedureLayout{0, {0, 100, 100, 0}, 0, 0, 1}));
        for (int i = 0; i < 20; ++i)
            p.records.push_back(Curve(s, {{1, 1}, {2, 2}}));
        p.records.push_back(Rec(kKvxEndSection));
        b.procedures.push_back(p);
    }
    KvxStyleLayout top = FillStyle(red);
    top.flags |= kKvxStyleContainer;
    top.container = 1;
    b.pages.push_back(Page(1, {Curve(top, {{1, 1}}), Comment("rest")}));
    Open(b.Build());
    // Keeps the log short; one entry for each of the nested curves would make it huge.
    client.quiet = true;
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    // The lower limit shows that nested procedures really are played, the upper one that the
    // replay was cut off far below 20^10, about 10^13.
    EXPECT_GT(client.curves, 1000);
    EXPECT_LT(client.curves, 1 << 20);
    // Running out of budget ends the nested work but not the page.
    EXPECT_EQ(client.log.back(), "EndPage");
}

TEST_F(KvxPlayerTest, BoundsAreTheExtentOrTheHeaderBoxAndCoverWhatWasDrawn) {
    for (bool extent : {false, true}) {
        KvxPictureBuilder b;
        int red = b.Colour(200, 0, 0);
        b.pages.push_back(
            Page(1, {Box(FillStyle(red), {10, 90, 50, 20}), Curve(FillStyle(red), {{-5, 3}, {70, 8}})}));
        b.box = {-5, 90, 70, 3};
        b.extent = extent;
        b.extentBox = {-5, 90, 70, 3};
        if (!extent) b.box = {-5, 90, 70, 3};
        Open(b.Build());
        // The union has to start again in each round, or it would still hold what the round before
        // drew.
        client.drawn = false;
        ASSERT_EQ(KvxPlayerPlay(handle, device), 0);
        WorldRect bounds{};
        ASSERT_EQ(KvxPlayerGetBounds(handle, &bounds), 0);
        EXPECT_EQ(bounds.left, client.drawnUnion.left);
        EXPECT_EQ(bounds.top, client.drawnUnion.top);
        EXPECT_EQ(bounds.right, client.drawnUnion.right);
        EXPECT_EQ(bounds.bottom, client.drawnUnion.bottom);
    }
    // A handle without a player and a null handle are both answered with an error code.
    KvxPlayerHandle bad{nullptr, nullptr};
    WorldRect r;
    EXPECT_EQ(KvxPlayerGetBounds(&bad, &r), kUdxFailed);
    EXPECT_EQ(KvxPlayerPlay(nullptr, device), kUdxFailed);
}

TEST_F(KvxPlayerTest, DamagedPicturesDoNotOpenOrStopWithoutReadingPastTheirChunks) {
    KvxPictureBuilder b;
    int red = b.Colour(200, 0, 0);
    b.pages.push_back(Page(1, {Box(FillStyle(red), {10, 90, 50, 20}), Comment("x")}));
    std::vector<uint8_t> file = b.Build();
    // Every truncation either fails to open or plays without fault.
    for (size_t n = 0; n < file.size(); n += 7) {
        KvxPlayerHandle* h = KvxPlayerCreateFromBytes(file.data(), n, nullptr);
        if (h) {
            KvxPlayerPlay(h, device);
            KvxPlayerDestroy(h);
        }
    }
    // Every byte changed in turn.
    for (size_t i = 12; i < file.size(); ++i) {
        std::vector<uint8_t> damaged = file;
        damaged[i] ^= 0x5A;
        KvxPlayerHandle* h = KvxPlayerCreateFromBytes(damaged.data(), damaged.size(), nullptr);
        if (h) {
            KvxPlayerPlay(h, device);
            WorldRect r;
            KvxPlayerGetBounds(h, &r);
            KvxPlayerDestroy(h);
        }
    }
    // A colour id the tables do not hold fails the record, not the page.
    KvxPictureBuilder c;
    c.Colour(1, 2, 3);
    // The table holds the one colour added above, so id 9 names nothing. The rectangle is missing
    // from the log and the page goes on with the comment.
    c.pages.push_back(Page(1, {Box(FillStyle(9), {10, 90, 50, 20}), Comment("still")}));
    Open(c.Build());
    client.log.clear();
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    EXPECT_EQ(client.Joined(), "BeginPage, Comment still, EndPage");
}

TEST_F(KvxPlayerTest, DrawImageLoadsItsImageWithMaskAndSourceFromTheFileOnce) {
    // Kept so that the last lines of the test can put it back.
    const HINSTANCE resources = LibResourceModule; // the font mapping's built-in list comes from it
    SeedEngineConfig();                            // the temporary files' folders
    // Has to succeed before the play, which makes a temporary stream for the image's source.
    ASSERT_EQ(TempInit(), 1);
    KvxPictureBuilder b;
    KvxStoredImage named = TestNamedImage();
    ASSERT_FALSE(named.data.empty());
    KvxStoredImage source{};
    source.info = {0, 0, 5, 0};
    source.data = {'b', 'y', 't', 'e', 's'};
    KvxStoredImage bitmap = named; // a kind that DrawImage does not take
    bitmap.info.kind = kBitmapFileBm;
    bitmap.hasMask = false;
    KvxStoredImage damaged = named;
    damaged.hasMask = false;
    damaged.data.resize(damaged.data.size() - 5);
    // A larger image twice, its mask stored plain and as run-length rows.
    KvxStoredImage large = TestNamedImage(2048, 32);
    KvxStoredImage packed = large;
    RasterImage* plainMask = nullptr;
    ASSERT_EQ(KvxDecodeRasterImage(large.mask.data(), large.mask.size(), &plainMask), 0);
    RasterImage* runs = RasterImagePackRuns(plainMask);
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->storage, kStoragePacked);
    ASSERT_EQ(KvxEncodeRasterImage(runs, &packed.mask), 0);
    // The mask's info must name the storage its bytes now have. The packed image is a separate
    // object from the plain mask, so both are freed.
    packed.maskInfo.storage = kStoragePacked;
    RasterImageFree(runs);
    RasterImageFree(plainMask);
    // Ids count from 1 in this order: 1 named, 2 source, 3 bitmap, 4 damaged, 5 packed, 6 large.
    // The records below give the image id first and the source id second.
    b.images = {named, source, bitmap, damaged, packed, large};
    b.pages.push_back(
        Page(1, {DrawImageRecord(1, 2, {10, 90, 50, 20}), DrawImageRecord(1, 2, {0, 5, 5, 0}),
                 DrawImageRecord(0, 0, {0, 5, 5, 0}), DrawImageRecord(3, 0, {0, 5, 5, 0}),
                 DrawImageRecord(4, 0, {0, 5, 5, 0}), DrawImageRecord(1, 1, {0, 5, 5, 0}),
                 DrawImageRecord(5, 0, {0, 5, 5, 0}), DrawImageRecord(6, 0, {0, 5, 5, 0}), Comment("end")}));
    Open(b.Build());
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    // Image 0, a 'BM' bitmap, a cut 'RI' file and an image as a source fail their records only.
    EXPECT_EQ(client.Joined(),
              "BeginPage, DrawImage 3, DrawImage 3, DrawImage 3, DrawImage 3, Comment end, EndPage");
    // The first two draws of image 1, then images 5 and 6. Entries 2 and 3 are therefore the
    // run-length mask and the plain one.
    ASSERT_EQ(client.images.size(), 4u);
    // Both masks of the larger image read back as the same pixels.
    MappedImage* unpacked = nullptr;
    MappedImage* plain = nullptr;
    ASSERT_NE(NamedImageGetFullWithMask(client.images[2], &unpacked), nullptr);
    ASSERT_NE(NamedImageGetFullWithMask(client.images[3], &plain), nullptr);
    ASSERT_NE(unpacked, nullptr);
    ASSERT_NE(plain, nullptr);
    // Equal sizes are required first, so that the comparison stays inside both buffers.
    ASSERT_EQ(plain->image->pixelBytes, unpacked->image->pixelBytes);
    EXPECT_EQ(std::memcmp(plain->image->pixels, unpacked->image->pixels, plain->image->pixelBytes), 0);
    NamedImage* image = client.images[0];
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(client.images[1], image); // loaded once
    MappedImage* mask = nullptr;
    MappedImage* full = NamedImageGetFullWithMask(image, &mask);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(full->image->width, 3);
    EXPECT_EQ(full->image->height, 2);
    // Second row, third pixel, second byte. That is pixel 5 of the 3 by 2 image, and the test
    // image stores 40 times the pixel number plus the byte number: 201.
    EXPECT_EQ(full->image->pixels[full->image->stride + 3 * 2 + 1], 5 * 40 + 1);
    // Three pixels take the top three bits of the byte; the mask 0xE0 leaves the unused bits out
    // of the comparison.
    EXPECT_EQ(mask->image->pixels[0] & 0xE0, 0x80); // the left column of three
    // The source is a temporary stream of the bytes, marked as one the picture loaded.
    TempStreamId stream = image->referenceId;
    ASSERT_NE(stream, 0u);
    DWORD tag = 0;
    EXPECT_EQ(TempStreamGetTag(stream, &tag), 1);
    EXPECT_EQ(tag & 0x40, 0x40u);
    EXPECT_EQ(TempStreamGetSize(stream), 5);
    KvxPlayerDestroy(handle);
    // Without this TearDown would destroy the handle a second time.
    handle = nullptr;
    EXPECT_EQ(TempStreamGetSize(stream), 0); // released with the player
    TempTerm();
    // The engine's configuration as the other tests find it.
    ConfigReset();
    standin::RegistryErase(HKEY_LOCAL_MACHINE);
    LibResourceModule = resources;
}

TEST_F(KvxPlayerTest, SixteenBitPicturesDrawBmAndRiImagesWithTheirPixels) {
    KvxPictureBuilder b(kKvxTechNative, true);
    // White then black: the file's set bits are black, the image's white.
    const std::vector<uint8_t> rows = {0xA0, 0, 0, 0, 0x50, 0, 0, 0};
    // Palette entry 0 is white and 1 is black, so a set bit in the file means black. In the image
    // a set bit is white, and each row's bits come out inverted.
    const std::vector<uint8_t> bm = TestBmFile(1, 4, 2, {{255, 255, 255}, {0, 0, 0}}, rows);
    // An 'RI' file of an indexed image names its palette.
    RasterPalette* palette = RasterPaletteCreate(kPaletteCustomColors, 2);
    ASSERT_NE(palette, nullptr);
    RasterPaletteSetEntry(palette, 0, 0, 0, 0);
    RasterPaletteSetEntry(palette, 1, 200, 0, 0);
    RasterImage* indexed = RasterImageCreateIndexed(palette, 4, 2, 1, 1, 72, 72);
    ASSERT_NE(indexed, nullptr);
    std::memset(indexed->pixels, 0, indexed->pixelBytes);
    // The bits 1001 select the entries 1, 0, 0, 1 for the first row. The rest of the pixels was
    // cleared before, so the encoded bytes are fixed.
    indexed->pixels[0] = 0x90;
    std::vector<uint8_t> ri;
    ASSERT_EQ(KvxEncodeRasterImage(indexed, &ri), 0);
    RasterImageFree(indexed);
    RasterPaletteFree(palette);
    KvxStoredImage compressed = TestStoredFile(kBitmapFileBm, bm);
    // The 'BM' file header takes 14 bytes and the compression field lies 16 bytes into the info
    // header after it, so byte 30 makes an uncompressed bitmap claim to be compressed.
    compressed.data[30] = 1;
    KvxStoredImage empty = TestStoredFile(kBitmapFileBm, bm);
    empty.info.size = 0;
    // Ids 1 and 2 are whole; 3 is of another kind, 4 compressed, 5 without a size and 6 one byte
    // short. Drawing 1 a second time at the end must give the same object again.
    b.images = {TestStoredFile(kBitmapFileBm, bm),
                TestStoredFile(kBitmapFileRi, ri),
                TestStoredFile(kBitmapFilePm, bm),
                compressed,
                empty,
                TestStoredFile(kBitmapFileBm, std::vector<uint8_t>(bm.begin(), bm.end() - 1))};
    std::vector<KvxInstructionRecord> body;
    for (int id : {1, 2, 3, 4, 5, 6, 1})
        body.push_back(DrawImageRecord(id, 0, {0, 5, 5, 0}));
    body.push_back(Comment("end"));
    b.pages.push_back(Page(1, body));
    Open(b.Build());
    EXPECT_EQ(KvxPlayerPlay(handle, device), 0);
    // Another kind, a compressed or cut 'BM' and an "info" of no size fail their records only.
    EXPECT_EQ(client.Joined(), "BeginPage, DrawImage 3, DrawImage 3, DrawImage 3, Comment end, EndPage");
    ASSERT_EQ(client.images.size(), 3u);
    EXPECT_EQ(client.images[2], client.images[0]); // loaded once
    const RasterImage* bits = NamedImageGetFull(client.images[0])->image;
    EXPECT_EQ(bits->type, RIMG_BITS1);
    // The first row was 0xA0 in the file, 1010, and reads back as 0101 in the top four bits. The
    // second, 0x50, comes back as 0xA0.
    EXPECT_EQ(bits->pixels[0] & 0xF0, 0x50);
    EXPECT_EQ(bits->pixels[bits->stride] & 0xF0, 0xA0);
    const RasterImage* colours = NamedImageGetFull(client.images[1])->image;
    EXPECT_EQ(colours->type, RIMG_INDEXED);
    // The single bits of 0x90 are widened to one byte per pixel.
    EXPECT_EQ(std::vector<uint8_t>(colours->pixels, colours->pixels + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
    ASSERT_NE(colours->palette, nullptr);
    // Entries are three bytes with red last, so the red of entry 1 is byte 3 + 2 = 5.
    EXPECT_EQ(colours->palette->entries[5], 200);
}

TEST(KvxStack, GrowsByItsStepAndAnswersFromTheTop) {
    KvxStack s(4);
    // An empty stack answers with null.
    EXPECT_EQ(s.Pop(), nullptr);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_NE(s.Push(&i), nullptr);
    EXPECT_EQ(s.Count(), 100);
    int32_t v = 0;
    // Index 0 is the newest item and 99 the oldest. The loop pushed the address of one changing
    // variable, so different values here show that Push copies.
    EXPECT_EQ(s.CopyOut(0, &v), 1);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(s.CopyOut(99, &v), 1);
    EXPECT_EQ(v, 0);
    // One past the oldest of 100 items.
    EXPECT_EQ(s.Get(100), nullptr);
    ASSERT_NE(s.PopInto(&v), nullptr);
    EXPECT_EQ(v, 99);
    // Parameter 1 can no longer be set once items were pushed. Parameter 3 can, but not to 0.
    EXPECT_EQ(s.SetParameter(1, 8), 0); // the block exists
    EXPECT_EQ(s.SetParameter(3, 0), 0);
    EXPECT_EQ(s.SetParameter(3, 16), 1);
}

} // namespace

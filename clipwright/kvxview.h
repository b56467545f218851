// CKVXView: the view of a KVX picture. It draws the document's in-memory copy through the output
// device layer and the picture player with a progress display that a user or a pending command
// can stop; flip, rotate and scale compose a pending transform (world units for the geometry,
// internal units for the device) that every drawing applies and that Update or Copy bakes into a
// new copy by replaying the picture under it. One step of the transform can be undone.
#pragma once

#include "imageview.h"
#include "transfo.h"

#include "bytestream.h"
#include "kvxplayer.h"

constexpr UINT kStrScaleCaption = 28720;
// One world unit (1/1000 inch) in the engine's internal units (1/254000 inch).
constexpr int32_t kInternalPerWorld = 254;

class CKVXView : public CImageView {
    DECLARE_DYNCREATE(CKVXView)
  public:
    CKVXView();
    ~CKVXView() override;

    BOOL RotateBy(int degrees) override;
    BOOL Flip(BOOL horizontal) override;
    BOOL SaveToDocument() override;
    BOOL QueryUpdateOnClose() override;
    BOOL SetViewRect(int left, int top, int right, int bottom) override;
    void RotateCustom(int degrees) override { RotateBy(degrees); }
    BOOL UndoTransform() override;
    void OnUpdateUndo(CCmdUI* pCmdUI) override;
    void KeepState() override;
    void RestoreState(BOOL accepted) override;
    void ZoomToFit() override;
    void ZoomActualSize() override;
    void ZoomToPage() override;
    void SetZoomRect(WorldRect rect) override;
    void GetViewRect(RECT* rect) override;
    void SetBoundsFromView(int left, int top, int right, int bottom) override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

    // The picture replayed under the pending transform into a new KVX block, or none when the
    // replay failed or was stopped.
    HGLOBAL ReplayToCopy();
    static int ProgressProc(KvxProgressRecord* record);
    // The Scale dialog's apply callback: a size in inches about the start bounds' centre.
    static void ApplyScale(void* view, double width, double height);

    // The copy of the document this view shows (none without a picture).
    HGLOBAL Copy() const;

    TransfoMatrix m_world{}, m_worldUndo{};
    TransfoMatrix m_internal{}, m_internalUndo{};
    TransfoMatrix m_snapshot[4]{}; // world, internal, world undo, internal undo
    int m_transformPending = 0;
    WorldRect m_openingBounds{};
    WorldRect m_scaleStartBounds{};
    int m_modified = 0;
    int m_undoAvailable = 0;
    int m_lastPercent = -1;
    int m_worldPerInch = 1000;

  protected:
    void RecomputeBounds();
    void ReapplyZoomMode();
    void KeepUndo();
    // Bounds, centre and opening bounds from a KVX block; FALSE when it cannot be read.
    BOOL ReadBounds(HGLOBAL copy);
    void ResetTransforms();
    // The play stream and a player with the progress callback on a copy; FALSE when either fails
    // (ClosePlay releases what was made).
    BOOL OpenPlay(HGLOBAL copy);
    void ClosePlay();

    void OnScale();
    void OnCopy();
    void OnUpdateCmd();
    void OnUpdateNeedsCopy(CCmdUI* pCmdUI);
    void OnUpdateUpdateCmd(CCmdUI* pCmdUI);

    ByteStream m_playStream{};
    KvxPlayerPtr m_player;
    int m_playStreamOpen = 0;

    DECLARE_MESSAGE_MAP()
};

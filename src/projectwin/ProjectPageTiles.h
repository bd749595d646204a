#pragma once
// The project document as the work area's page tile cache sees it: the page rendered into tile
// pixmaps (with a render mode other than 0, the selected photos marked for the rendering), the
// canvas guides drawn over them, and the document's change messages passed on to the cache's
// listener.

#include "graphics/render/PageTileCache.h"
#include "projectwin/TVarnekDoc.h"

class ProjectModel;

class ProjectPageTiles : public PageTileDocument, public ProjectObserver {
public:
    // The page's width and height in millimetres as the work area shows it: the canvas's whole
    // page, both faces of a two-sided one; 0 by 0 without a model.
    static void PageExtent(const ProjectModel* model, double* width, double* height);

    explicit ProjectPageTiles(TVarnekDoc* document) : document_(document) {}
    ProjectPageTiles(const ProjectPageTiles&) = delete;
    ProjectPageTiles& operator=(const ProjectPageTiles&) = delete;
    ~ProjectPageTiles() override;

    void RenderPage(TilePixmap* pixmap, const CPoint& pageTopLeft, float scale, int16_t renderMode) override;
    RealRect ObjectBounds() override;
    void DrawGuides(TilePixmap* pixmap, const IntRect& tileFrame, float zoom) override;
    void UpdateStatusText() override;
    void AddListener(PageTileCacheListener* listener) override;
    void RemoveListener(PageTileCacheListener* listener) override;

    // Kind 1 (a changed page rectangle) and kind 9 (the whole page) go to the listener.
    void Notify(long code, void* data) override;

private:
    TVarnekDoc* document_;
    PageTileCacheListener* listener_ = nullptr;
    // The objects' bounds as last computed, kept until the document next reports a change (only
    // while it reports to us), its model or object storage is another or its count of objects changed.
    struct KeptBounds {
        bool valid = false;
        const void* model = nullptr;
        const void* root = nullptr;
        int count = 0;
        RealRect bounds;
    } kept_;
};

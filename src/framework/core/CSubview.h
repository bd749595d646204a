#pragma once
// The view that contains other views: owns them, hit-tests, dispatches, draws and keeps the focus.

#include "framework/core/CView.h"
#include "rw/RWOrdered.h"

class CSubview : public CView {
    PWR_DECLARE_CLASS()
public:
    CSubview(CSubview* enclosure, const CRect& frame);
    CSubview(const CSubview& other);
    CSubview& operator=(const CSubview& other);
    ~CSubview() override;

    CView* GetKeyFocus() const { return keyFocus_; }
    static CView* GetDeepestKeyFocus(CView* view);
    // Told of every container that goes, before its subviews (services that keep containers by
    // address forget them here).
    using DestroyedHook = void (*)(const CSubview* container);
    static void SetDestroyedHook(DestroyedHook hook);

    RWOrdered* GetSubObjects() const override { return subviews_; }
    void ShowAll() override;
    void HideAll() override;
    void ActivateAll() override;
    void DeactivateAll() override;
    void EnableAll() override;
    void DisableAll() override;
    void DoMouseUp(CPoint p, short button, short shift, short control) override;
    // The target's own enabled flag decides.
    void DispatchMouse(CPoint p, short button, short shift, short control, MouseHandler handler) override;
    void DoDraw(const CRect& clip) override;
    void DispatchKey(const KeyEvent& key) override;
    void Resize(const CRect& r) override;
    void SetFont(const CFont& font, short inherited) override;
    void SetFontAll(const CFont& font, short inherited) override;
    void MoveOriginAll(const CPoint& delta) override;
    void SetEnvironment(const CEnvironment& env, short inherited) override;
    void SetEnvironmentAll(const CEnvironment& env, short inherited) override;
    void SetGlueAll(long kind) override;
    void SetMovableAll(short flag) override;
    void SetSizableAll(short flag) override;
    void SetEnclosure(CSubview* enclosure) override;
    void PrintDraw(const CRect& clip) override;
    CView* FindDeepestView(const CPoint& p) override;
    CView* FindSubviewById(long id) override;
    CView* FindSubview(const CPoint& p) override;
    CView* GetSelectedView() const override { return selected_; }
    CView* FindMouseTarget(const CPoint& p) override;
    RWOrdered* GetSubviews() const override { return subviews_; }

    virtual void AddToSelection(CView* view);
    virtual void RemoveFromSelection(CView* view);
    virtual const RWOrdered& GetSelection() const { return selection_; }
    virtual void BringToFront(CView* view);
    virtual void SendToBack(CView* view);
    virtual void CollectSubviewsAt(const CPoint& local, RWOrdered* out);
    virtual void SetSelectedView(CView* view) { selected_ = view; }
    virtual void SetKeyFocus(CView* view);
    virtual void AddSubview(CView* view);
    virtual void RemoveSubview(CView* view);
    virtual CPoint ScrollBy(float dx, float dy);

    // The subview at an index in list order (bottom first), or null.
    CView* SubviewAt(std::size_t i) const;
    std::size_t SubviewCount() const { return subviews_ ? subviews_->entries() : 0; }
    // Whether the view is one of this view's own subviews (it may have been deleted with them).
    bool HoldsSubview(const CView* view) const;

private:
    template <class F>
    void Reverse(F f) const;
    RWOrdered* subviews_ = nullptr;
    CView* selected_ = nullptr;
    CView* keyFocus_ = nullptr;
    RWOrdered selection_;
};

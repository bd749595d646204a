// The album folder drag item: its kind, its horizontal-only drag offset and the view it moves.
#include <gtest/gtest.h>

#include "framework/core/CSubview.h"
#include "app/AlbumFolderDragItem.h"
#include "framework/core/CGlobalClassLib.h"

namespace {

TEST(AlbumFolderDragItemTest, KindIsFolderOnly)
{
    CGlobalClassLib lib;
    CSubview container(nullptr, CRect(0, 0, 100, 100));
    TAlbumFolderDragItem item(&container, 7);
    EXPECT_EQ(item.GetContainer(), &container);
    EXPECT_EQ(item.GetArgument(), 7);
    struct Case {
        const char* code;
        bool want;
    } cases[] = {{"AFLD", true}, {"AIMG", false}, {"afld", false}, {"AFLX", false}};
    for (const Case& c : cases)
        EXPECT_EQ(item.IsKind(c.code), c.want) << c.code;
}

TEST(AlbumFolderDragItemTest, DragOffsetHasNoVerticalPart)
{
    CGlobalClassLib lib;
    CSubview container(nullptr, CRect(0, 0, 100, 100));
    TAlbumFolderDragItem item(&container, 0);
    item.SetFrame(CRect(10, 20, 50, 40));
    struct Case {
        CPoint point, want;
    } cases[] = {
        {CPoint(30, 30), CPoint(0, 0)},    // inside
        {CPoint(5, 30), CPoint(5, 0)},     // left of it
        {CPoint(60, 30), CPoint(-10, 0)},  // right of it
        {CPoint(30, 5), CPoint(0, 0)},     // above: no vertical part
        {CPoint(0, 90), CPoint(10, 0)},    // below and left
        {CPoint(50, 40), CPoint(0, 0)},    // on the corner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item.DragOffset(c.point), c.want) << c.point.x << "," << c.point.y;
        // The album's plain section item keeps the vertical part.
        AlbumSectionItem plain(nullptr, 0, &container);
        plain.SetFrame(item.GetFrame());
        EXPECT_EQ(plain.DragOffset(c.point).x, c.want.x);
        EXPECT_FALSE(plain.IsKind("AFLD"));
    }
}

TEST(AlbumFolderDragItemTest, MovesTheAttachedViewBackByThePoint)
{
    CGlobalClassLib lib;
    CSubview container(nullptr, CRect(0, 0, 100, 100));
    auto* ghost = new CSubview(&container, CRect(10, 10, 30, 20));
    TAlbumFolderDragItem item(&container, 0);
    item.MoveAttachedView(CPoint(5, 5));  // nothing attached: nothing moves
    EXPECT_EQ(ghost->GetFrame(), CRect(10, 10, 30, 20));
    item.SetAttachedView(ghost);
    item.MoveAttachedView(CPoint(4, -3));
    EXPECT_EQ(ghost->GetFrame(), CRect(6, 13, 26, 23));
}

}  // namespace

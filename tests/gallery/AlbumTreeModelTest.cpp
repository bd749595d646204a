// The album document's controller with its album tree model: every change told to the controller
// reaches each of its views, with the model, from which a view reads the album tree back.
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/CController.h"
#include "framework/core/CGlobalClassLib.h"
#include "gallery/AlbumTreeModel.h"

namespace {

struct View : CNotifier {
    std::vector<long> codes;
    std::vector<TAlbum*> albums;
    void DoNotify(long, long code, CObjectRWC* data) override
    {
        codes.push_back(code);
        auto* model = dynamic_cast<AlbumTreeModel*>(data);
        albums.push_back(model ? model->GetAlbum() : nullptr);
    }
};

TEST(AlbumTreeModelTest, EveryChangeReachesEveryViewWithTheAlbum)
{
    CGlobalClassLib::ResetIds();
    auto* lib = new CGlobalClassLib;
    lib->SetControllerMgr(new CControllerMgr);
    {
        // The album tree is the document's; the model only hands it on.
        alignas(16) unsigned char tree[16] = {};
        auto* album = reinterpret_cast<TAlbum*>(tree);
        auto* controller = new CController(new AlbumTreeModel(album));
        CNotifier document;
        View first, second;
        ASSERT_TRUE(controller->AddSource(&document));
        ASSERT_TRUE(controller->AddDependent(&first));
        ASSERT_TRUE(controller->AddDependent(&second));
        CTdiStringValue value("x");
        const std::vector<long> codes = {0, 1, -1, 7, 20002, 65536};
        for (long code : codes)
            EXPECT_TRUE(controller->Update(&document, code, code % 2 ? &value : nullptr)) << code;
        for (View* v : {&first, &second}) {
            EXPECT_EQ(v->codes, codes);
            EXPECT_EQ(v->albums, std::vector<TAlbum*>(codes.size(), album));
        }
        delete controller;
    }
    delete lib;
}

}  // namespace

#pragma once
// A picture view that belongs to an item container: it shows one picture resource at its own
// size whatever frame it is given, can draw a two-colour bevelled border, and tells its container
// when it becomes the current item. The base of the picture buttons.
#include <cstdint>

#include "framework/core/CPicture.h"

class TPictureItem;

// What an item asks of the container that holds it; the item container views implement it.
class TPictureItemContainer {
 public:
  virtual ~TPictureItemContainer() = default;
  virtual void AddItem(TPictureItem* item) = 0;
  virtual void RemoveItem(TPictureItem* item) = 0;
  // Takes up its current item and notifies its own item-chosen operation.
  virtual void TakeUpCurrentItem() = 0;
};

class TPictureItem : public CPicture {
 public:
  static constexpr int32_t kDefaultPicture = 10003;
  static constexpr COLOR kWhite = 0x0BFFFFFF;
  static constexpr COLOR kGrey = 0x09808080;

  TPictureItem(CSubview* enclosure, const CRect& position);
  ~TPictureItem() override;

  // Takes the image (or loads the picture of that id), sizes the item to it, keeps the border
  // and colours and adds the item to its container.
  void SetUp(int32_t pictureId, int32_t border, COLOR first, COLOR second, CImage* image);
  // Shows another picture; nothing when the id is the one shown.
  void SetPicture(int32_t pictureId, CImage* image);

  void Draw(const CRect& clip) override;
  // Only the position of the request is used: the item keeps its own size.
  void SetFrame(const CRect& r) override;
  // Whether the item needs drawing for the area; clips the window's drawing to it.
  virtual bool NeedsUpdate(const CRect& area);

  // The item protocol; the picture buttons give these their meaning.
  virtual bool CanBeCurrent() { return false; }
  // The item that stands for the container's choice when this item is current.
  virtual TPictureItem* GetChoice() { return nullptr; }
  virtual bool IsOn() { return pressed != 0; }
  virtual void SelectAndRefresh() {}
  virtual void EnableAndRefresh() {}
  virtual void DisableAndRefresh() {}
  virtual void SetOn() {}
  virtual void SetOff() {}
  virtual void EnableItem() {}
  virtual void DisableItem() {}
  virtual void ShowState(int32_t state) { (void)state; }
  // Redraws the item's area when it has been shown and is visible.
  virtual void Refresh();

  void NotifyCurrent();

  int32_t PictureId() const { return pictureId; }
  bool Shown() const { return shown != 0; }

  CRect size;  // width and height of the item; the position is not used
  int32_t pictureId = kDefaultPicture;
  int16_t pressed = 0;
  COLOR firstColor = kWhite;
  COLOR secondColor = kGrey;
  int32_t border = 0;  // bevel thickness plus one; 0 for none
  int16_t shown = 0;

 private:
  TPictureItemContainer* Container() const;
};

// Posterize: shows its own dialog in the parameters selector (the number of levels, with a preview
// drawn through the host's display procedure) and keeps the choice in a handle between runs.
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>

extern "C" {
#include "ModuleKit.h"
}

namespace {

// The parameters selector creates the handle if there is none, runs the dialog and stores the
// accepted number of levels. Start and continue then go through the image in strips of 64 rows,
// and continue reads the number back from the handle. Level does the rounding for both the preview
// and the image, so the two agree.
TQ_PIPL_TABLE(
    TQ_U32(0), TQ_U32(4),
    TQ_PROP('k', 'i', 'n', 'd', 4), TQ_CODE('8', 'B', 'F', 'M'),
    TQ_PROP('n', 'a', 'm', 'e', 13), 12, 'P', 'o', 's', 't', 'e', 'r', 'i', 'z', 'e', '.', '.', '.', 0, 0, 0,
    TQ_PROP('c', 'a', 't', 'g', 9), 8, 'A', 'r', 't', 'i', 's', 't', 'i', 'c', 0, 0, 0,
    TQ_PROP('w', 'x', '8', '6', 10), 'P', 'o', 's', 't', 'e', 'r', 'i', 'z', 'e', 0, 0, 0);

// Rounds a byte to the nearest multiple of the step. With 4 levels the step is 85: 100 becomes
// (100 + 42) / 85 = 1 step, so 85, and 130 becomes 170. At least 2 levels are needed, or the step
// would divide by zero; the dialog's range of 2 to 8 keeps to that.
uint8_t Level(uint8_t v, int levels) {
  const int step = 255 / (levels - 1);
  return uint8_t(((v + step / 2) / step) * step);
}

// A gradient swatch posterized, drawn by the host into the image.
void DrawPreview(TqFilterRecord* r, int levels, QImage* target) {
  uint8_t pixels[32 * 128 * 3];
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x) {
      uint8_t* p = pixels + (y * 128 + x) * 3;
      // Red runs from 0 to 254, green from 0 to 248 and blue from 255 down to 1, so none of the
      // casts wraps.
      p[0] = Level(uint8_t(x * 2), levels), p[1] = Level(uint8_t(y * 8), levels), p[2] = Level(uint8_t(255 - 2 * x), levels);
    }
  TqPixelMap map{};
  map.bounds = tq_rect(0, 0, 32, 128);
  map.image_mode = TQ_MODE_RGB;
  map.row_bytes = 128 * 3;
  map.col_bytes = 3;
  map.plane_bytes = 1;
  map.base = pixels;
  const TqRect16 all = tq_rect(0, 0, 32, 128);
  if (r->display_pixels) r->display_pixels(&map, &all, 0, 0, static_cast<QPaintDevice*>(target));
}

// Locks the handle on each call, so every use is paired with an unlock once the value has been
// read or written.
int32_t* Levels(TqFilterRecord* r) { return static_cast<int32_t*>(r->handle_procs->lock(r->parameters, 0)); }

}  // namespace

extern "C" TQ_EXPORT void Posterize(int16_t selector, TqFilterRecord* r, intptr_t* data, int16_t* result) {
  (void)data;
  *result = TQ_OK;
  switch (selector) {
    case TQ_SELECT_PARAMETERS: {
      // A handle from an earlier run is kept, and the dialog opens with its value; only a new one
      // gets 4.
      if (!r->parameters) {
        r->parameters = r->handle_procs->create(4);
        if (!r->parameters) {
          *result = TQ_ERR_MEMORY;
          return;
        }
        *Levels(r) = 4;
        r->handle_procs->unlock(r->parameters);
      }
      QDialog dialog;
      dialog.setObjectName("PosterizeDialog");
      dialog.setWindowTitle("Posterize");
      auto* layout = new QVBoxLayout(&dialog);
      auto* spin = new QSpinBox(&dialog);
      spin->setRange(2, 8);
      spin->setValue(*Levels(r));
      r->handle_procs->unlock(r->parameters);
      auto* preview = new QLabel(&dialog);
      QImage image(128, 32, QImage::Format_RGB32);
      // The lambda holds references to locals of this block, which is fine because exec returns
      // before they go out of scope.
      auto redraw = [&](int levels) {
        image.fill(Qt::white);
        DrawPreview(r, levels, &image);
        preview->setPixmap(QPixmap::fromImage(image));
      };
      // The spin box got its value before the signal was connected, so the first preview has to be
      // drawn by hand.
      redraw(spin->value());
      QObject::connect(spin, &QSpinBox::valueChanged, &dialog, redraw);
      auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
      QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
      QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
      layout->addWidget(new QLabel("Levels:", &dialog));
      layout->addWidget(spin);
      layout->addWidget(preview);
      layout->addWidget(buttons);
      if (dialog.exec() != QDialog::Accepted) {
        *result = TQ_ERR_CANCELLED;
        // Cancelling leaves the number in the handle as it was.
        return;
      }
      *Levels(r) = spin->value();
      r->handle_procs->unlock(r->parameters);
      break;
    }
    case TQ_SELECT_START:
      tq_set_rgb_planes(r);
      r->in_rect = r->out_rect = tq_next_strip(r, r->filter_rect.top, 64);
      break;
    case TQ_SELECT_CONTINUE: {
      // Continue doesn't create the handle, so r->parameters must be set by now.
      const int levels = *Levels(r);
      r->handle_procs->unlock(r->parameters);
      const int w = r->out_rect.right - r->out_rect.left, h = r->out_rect.bottom - r->out_rect.top;
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(r->in_data) + long(y) * r->in_row_bytes;
        uint8_t* d = static_cast<uint8_t*>(r->out_data) + long(y) * r->out_row_bytes;
        for (int x = 0; x < w * 3; ++x) d[x] = Level(s[x], levels);
      }
      r->in_rect = r->out_rect = tq_next_strip(r, r->out_rect.bottom, 64);
      break;
    }
    default:
      break;
  }
}

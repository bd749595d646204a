// The module "media": media playback on Qt Multimedia, each open file a device with its own player.
// The program loads it when a file is first opened for playback (XvtMediaModule.h).
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>

#include "xvt/XvtMediaModule.h"

namespace {

const XvtMediaHost* gHost = nullptr;

// The longest wait for a file to be loaded.
constexpr int kLoadWaitMs = 20000;

struct Device {
  long window = 0;
  std::unique_ptr<QMediaPlayer> player;
  std::unique_ptr<QAudioOutput> audio;
  bool notify = false;
};

std::map<MCIDEVICEID, std::unique_ptr<Device>>& Devices() {
  static std::map<MCIDEVICEID, std::unique_ptr<Device>> devices;
  return devices;
}

MCIDEVICEID gNextDevice = 1;

Device* Find(MCIDEVICEID id) {
  auto it = Devices().find(id);
  return it == Devices().end() ? nullptr : it->second.get();
}

MCIERROR Open(DWORD flags, MCI_OPEN_PARMSA* p) {
  if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName) return MCIERR_UNSUPPORTED_FUNCTION;
  const QString path = QString::fromLocal8Bit(p->lpstrElementName);
  if (!QFileInfo(path).isFile()) return MCIERR_FILE_NOT_FOUND;
  if (!QCoreApplication::instance()) return MCIERR_HARDWARE;
  // The FFmpeg backend needs no further plugins of its own (the GStreamer one fails without them).
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  auto d = std::make_unique<Device>();
  d->window = long(p->dwCallback);
  d->player = std::make_unique<QMediaPlayer>();
  // Without an audio device the player plays to no output.
  if (!QMediaDevices::audioOutputs().isEmpty()) {
    d->audio = std::make_unique<QAudioOutput>();
    d->player->setAudioOutput(d->audio.get());
  }
  QMediaPlayer* player = d->player.get();
  player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  // The device exists once its file is loaded (or found unplayable).
  if (player->mediaStatus() == QMediaPlayer::LoadingMedia || player->mediaStatus() == QMediaPlayer::NoMedia) {
    QEventLoop loop;
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus s) {
      if (s != QMediaPlayer::LoadingMedia && s != QMediaPlayer::NoMedia) loop.quit();
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
    QTimer::singleShot(kLoadWaitMs, &loop, [&] { loop.quit(); });
    loop.exec();
  }
  const QMediaPlayer::MediaStatus s = player->mediaStatus();
  if (player->error() != QMediaPlayer::NoError || s == QMediaPlayer::InvalidMedia ||
      (s != QMediaPlayer::LoadedMedia && s != QMediaPlayer::BufferedMedia && s != QMediaPlayer::BufferingMedia))
    return player->error() == QMediaPlayer::FormatError || s == QMediaPlayer::InvalidMedia ? MCIERR_INVALID_FILE
                                                                                           : MCIERR_HARDWARE;
  const MCIDEVICEID id = gNextDevice++;
  // The end of a playback asked to notify goes to the window's native hook, from the event loop.
  QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [id](QMediaPlayer::MediaStatus status) {
    Device* dev = Find(id);
    if (!dev || !dev->notify || status != QMediaPlayer::EndOfMedia) return;
    dev->notify = false;
    gHost->post(dev->window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, long(id));
  });
  QObject::connect(player, &QMediaPlayer::errorOccurred, player, [id](QMediaPlayer::Error error) {
    Device* dev = Find(id);
    if (!dev || !dev->notify || error == QMediaPlayer::NoError) return;
    dev->notify = false;
    gHost->post(dev->window, MM_MCINOTIFY, MCI_NOTIFY_FAILURE, long(id));
  });
  Devices()[id] = std::move(d);
  p->wDeviceID = id;
  return 0;
}

MCIERROR Command(MCIDEVICEID id, UINT message, DWORD flags, uintptr_t parameters) {
  if (message == MCI_OPEN) return Open(flags, reinterpret_cast<MCI_OPEN_PARMSA*>(parameters));
  Device* d = Find(id);
  if (!d) return MCIERR_INVALID_DEVICE_ID;
  switch (message) {
    case MCI_CLOSE: {
      // A playback closed before its end is aborted.
      auto* p = reinterpret_cast<MCI_GENERIC_PARMS*>(parameters);
      if (d->notify && (flags & MCI_NOTIFY) && p) gHost->post(long(p->dwCallback), MM_MCINOTIFY, MCI_NOTIFY_ABORTED, long(id));
      d->notify = false;
      d->player->stop();
      // Deleted from the event loop: a notification of this player may be on its way.
      Device* gone = Devices()[id].release();
      Devices().erase(id);
      QObject::disconnect(gone->player.get(), nullptr, nullptr, nullptr);
      QMetaObject::invokeMethod(qApp, [gone] { delete gone; }, Qt::QueuedConnection);
      return 0;
    }
    case MCI_GETDEVCAPS: {
      auto* p = reinterpret_cast<MCI_GETDEVCAPS_PARMS*>(parameters);
      if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!(flags & MCI_GETDEVCAPS_ITEM) || p->dwItem != MCI_GETDEVCAPS_HAS_VIDEO) return MCIERR_UNSUPPORTED_FUNCTION;
      p->dwReturn = d->player->hasVideo() ? TRUE : FALSE;
      return 0;
    }
    case MCI_PLAY: {
      auto* p = reinterpret_cast<MCI_PLAY_PARMS*>(parameters);
      if (flags & MCI_NOTIFY) {
        if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
        d->window = long(p->dwCallback);
        d->notify = true;
      }
      d->player->setPosition(0);
      d->player->play();
      return d->player->error() == QMediaPlayer::NoError ? MCIERROR(0) : MCIERROR(MCIERR_HARDWARE);
    }
    case MCI_WINDOW:
    case MCI_WHERE:
      // Video is not shown in a window here.
      return MCIERR_UNSUPPORTED_FUNCTION;
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

int OpenDevices() { return int(Devices().size()); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const XvtMediaCalls* tessaly_media_calls(const XvtMediaHost* host) {
  gHost = host;
  static const XvtMediaCalls calls = {kXvtMediaCallsVersion, Command, OpenDevices};
  return &calls;
}

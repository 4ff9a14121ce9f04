// The worker thread of a GIF that plays. It steps the frames, draws each one into the box's window
// directly and waits out the frame time, until the GUI thread asks it to stop. It never sends a
// message to the GUI thread nor waits on it: the GUI thread may be waiting for it to stop, even
// inside a drop.
#pragma once
#include <windows.h>

#include "picture/GifAnimation.h"
#include "picture/win32/Owned.h"
#include "picture/win32/ShownPixels.h"

class GifPlayer {
 public:
  GifPlayer();
  ~GifPlayer();
  GifPlayer(const GifPlayer&) = delete;
  GifPlayer& operator=(const GifPlayer&) = delete;

  // From the GUI thread. The animation must outlive the playing: stop comes first. False when its
  // canvas or the worker cannot be had; nothing then refers to the animation.
  bool start(HWND window, GifAnimation& animation, Rgb background, int width, int height, bool averaging);
  // Asks the worker to stop and waits until it has: it sees the request within its wait or after
  // the frame it is drawing. The caller must not hold the drawing lock (painting takes it).
  void stop();
  bool playing() const { return static_cast<bool>(thread_); }
  // The frame the worker drew last, for a paint while it plays, made again when the colour depth
  // has changed since.
  void paintCurrentFrame(HDC dc);

 private:
  static unsigned __stdcall run(void* player);
  void play();
  // Steps to the next frame and draws it into the window, if it still exists, at the window's
  // colour depth.
  GifFrame showNextFrame();

  // Ended in the reverse order: the worker's handle, the stop request, the lock.
  CriticalSection drawingLock_;
  OwnedHandle stopRequested_;  // manual-reset: once set, every later wait sees it
  OwnedHandle thread_;         // its end is the acknowledgement

  HWND window_ = nullptr;
  GifAnimation* animation_ = nullptr;
  Rgb background_ = {};
  int width_ = 0, height_ = 0;
  bool averaging_ = false;  // under the drawing lock
  ShownPixels frame_;       // under the drawing lock
};

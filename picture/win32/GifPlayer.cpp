#include "picture/win32/GifPlayer.h"

#include <process.h>

#include <optional>

GifPlayer::GifPlayer() : stopRequested_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

GifPlayer::~GifPlayer() { stop(); }

bool GifPlayer::start(HWND window, GifAnimation& animation, Rgb background, int width, int height,
                      bool averaging) {
  stop();
  if (!stopRequested_) return false;
  ResetEvent(stopRequested_.get());
  window_ = window;
  animation_ = &animation;
  background_ = background;
  width_ = width;
  height_ = height;
  averaging_ = averaging;
  // _beginthreadex rather than CreateThread: the worker uses the C runtime (allocation).
  if (animation.start(background))
    thread_.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, run, this, 0, nullptr)));
  // Not playing, the caller may let the animation go at once.
  if (!playing()) animation_ = nullptr;
  return playing();
}

void GifPlayer::stop() {
  if (!thread_) return;
  SetEvent(stopRequested_.get());
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
  animation_ = nullptr;
}

unsigned __stdcall GifPlayer::run(void* player) {
  static_cast<GifPlayer*>(player)->play();
  return 0;
}

void GifPlayer::play() {
  HANDLE stopRequested = stopRequested_.get();
  for (;;) {
    const DWORD frameStart = GetTickCount();
    const GifFrame frame = showNextFrame();

    const DWORD elapsed = GetTickCount() - frameStart;
    const DWORD wait = elapsed < static_cast<DWORD>(frame.milliseconds) ? frame.milliseconds - elapsed : 0;
    // A message wait (for no message, only the stop request) rather than a plain one: under Wine a
    // window's drawing reaches the screen when some thread of the program next waits for messages,
    // and the GUI thread may be asleep in its message loop for as long as the animation plays.
    if (MsgWaitForMultipleObjects(1, &stopRequested, FALSE, wait, 0) != WAIT_TIMEOUT) break;
  }
  // What it holds goes before the acknowledgement, which is the thread's end.
  const LockedSection locked(drawingLock_);
  frame_.clear();
}

GifFrame GifPlayer::showNextFrame() {
  std::optional<WindowDc> dc;
  // GetDC and drawing send no message to the window's thread.
  if (IsWindow(window_)) dc.emplace(window_);
  const HDC target = dc && *dc ? dc->get() : nullptr;
  const LockedSection locked(drawingLock_);
  const GifFrame frame = animation_->step();
  // The colour depth can change while the animation plays; a still follows it at every paint.
  if (target) averaging_ = displayAverages(target);
  frame_.make(animation_->canvas(), background_, width_, height_, averaging_);
  if (target) frame_.draw(target);
  return frame;
}

void GifPlayer::paintCurrentFrame(HDC dc) {
  const LockedSection locked(drawingLock_);
  const bool averaging = displayAverages(dc);
  if (playing() && averaging != averaging_) {
    averaging_ = averaging;
    frame_.make(animation_->canvas(), background_, width_, height_, averaging_);
  }
  frame_.draw(dc);
}

#include "picture/win32/GifPlayer.h"

#include <process.h>

GifPlayer::GifPlayer() {
  InitializeCriticalSection(&drawingLock_);
  stopRequested_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

GifPlayer::~GifPlayer() {
  stop();
  if (stopRequested_) CloseHandle(stopRequested_);
  DeleteCriticalSection(&drawingLock_);
}

bool GifPlayer::start(HWND window, GifAnimation& animation, Rgb background, int width, int height,
                      bool averaging) {
  stop();
  if (!stopRequested_) return false;
  ResetEvent(stopRequested_);
  window_ = window;
  animation_ = &animation;
  background_ = background;
  width_ = width;
  height_ = height;
  averaging_ = averaging;
  if (!animation.start(background)) return false;
  // _beginthreadex rather than CreateThread: the worker uses the C runtime (allocation).
  thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, run, this, 0, nullptr));
  return thread_ != nullptr;
}

void GifPlayer::stop() {
  if (!thread_) return;
  SetEvent(stopRequested_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
  animation_ = nullptr;
}

unsigned __stdcall GifPlayer::run(void* player) {
  static_cast<GifPlayer*>(player)->play();
  return 0;
}

void GifPlayer::play() {
  for (;;) {
    const DWORD frameStart = GetTickCount();
    EnterCriticalSection(&drawingLock_);
    const GifFrame frame = animation_->step();
    frame_.make(animation_->canvas(), background_, width_, height_, averaging_);
    LeaveCriticalSection(&drawingLock_);
    drawFrame();

    const DWORD elapsed = GetTickCount() - frameStart;
    const DWORD wait = elapsed < static_cast<DWORD>(frame.milliseconds) ? frame.milliseconds - elapsed : 0;
    // A message wait (for no message, only the stop request) rather than a plain one: under Wine a
    // window's drawing reaches the screen when some thread of the program next waits for messages,
    // and the GUI thread may be asleep in its message loop for as long as the animation plays.
    if (MsgWaitForMultipleObjects(1, &stopRequested_, FALSE, wait, 0) != WAIT_TIMEOUT) break;
  }
  // What it holds goes before the acknowledgement, which is the thread's end.
  EnterCriticalSection(&drawingLock_);
  frame_.clear();
  LeaveCriticalSection(&drawingLock_);
}

void GifPlayer::drawFrame() {
  // GetDC and drawing send no message to the window's thread.
  if (!IsWindow(window_)) return;
  HDC dc = GetDC(window_);
  if (!dc) return;
  paintCurrentFrame(dc);
  ReleaseDC(window_, dc);
}

void GifPlayer::paintCurrentFrame(HDC dc) {
  EnterCriticalSection(&drawingLock_);
  frame_.draw(dc);
  LeaveCriticalSection(&drawingLock_);
}

// Owners of platform objects: each holds one and releases it, once, when it goes, so that no way out
// of a function forgets one and none is released twice. An owner of a handle moves but never copies;
// the scope owners below (a selection into a DC, a lent DC, a lock, OLE on the thread) neither move
// nor copy, and undo what they did in the reverse order of their declaration.
#pragma once
#include <windows.h>
#include <ole2.h>

// `Kind` names the handle type, the value that holds nothing and the call that releases a handle.
template <class Kind>
class Owned {
 public:
  using Handle = typename Kind::Handle;

  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  Owned(Owned&& other) noexcept : handle_(other.disown()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.disown());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Kind::none(); }

  // Releases the handle held now, if any, and holds `handle` instead.
  void reset(Handle handle = Kind::none()) {
    if (*this) Kind::release(handle_);
    handle_ = handle;
  }
  // Gives the handle up without releasing it.
  Handle disown() {
    const Handle handle = handle_;
    handle_ = Kind::none();
    return handle;
  }

 private:
  Handle handle_ = Kind::none();
};

// Most handles are null when they hold nothing.
template <class HandleType, auto releaseFunction>
struct NullableHandleKind {
  using Handle = HandleType;
  static Handle none() { return nullptr; }
  static void release(Handle handle) { releaseFunction(handle); }
};
using OwnedBrush = Owned<NullableHandleKind<HBRUSH, DeleteObject>>;
using OwnedFont = Owned<NullableHandleKind<HFONT, DeleteObject>>;
using OwnedBitmap = Owned<NullableHandleKind<HBITMAP, DeleteObject>>;
// A DC of one's own (CreateCompatibleDC); one that a window lends is a WindowDc or PaintingDc.
using OwnedDc = Owned<NullableHandleKind<HDC, DeleteDC>>;
using OwnedIcon = Owned<NullableHandleKind<HICON, DestroyIcon>>;
// Events, threads, snapshots: the calls that make them give null when they fail.
using OwnedHandle = Owned<NullableHandleKind<HANDLE, CloseHandle>>;

// CreateFile gives INVALID_HANDLE_VALUE, not null, when it fails.
struct FileHandleKind {
  using Handle = HANDLE;
  static Handle none() { return INVALID_HANDLE_VALUE; }
  static void release(Handle file) { CloseHandle(file); }
};
using OwnedFile = Owned<FileHandleKind>;

// One reference to a COM object.
template <class Interface>
struct ComReferenceKind {
  using Handle = Interface*;
  static Handle none() { return nullptr; }
  static void release(Handle object) { object->Release(); }
};
template <class Interface>
using OwnedReference = Owned<ComReferenceKind<Interface>>;

// Puts the object that was selected before back into the DC, so that the DC can be deleted and the
// object after it.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() { SelectObject(dc_, previous_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A window's DC for drawing outside a paint (GetDC); null when the window gave none.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// The DC of one WM_PAINT: BeginPaint, and EndPaint at scope exit, which validates the area.
class PaintingDc {
 public:
  explicit PaintingDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~PaintingDc() { EndPaint(window_, &paint_); }
  PaintingDc(const PaintingDc&) = delete;
  PaintingDc& operator=(const PaintingDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_;
  HDC dc_;
};

class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

 private:
  friend class LockedSection;
  CRITICAL_SECTION section_;
};

// Holds the section from its declaration to the end of its scope.
class LockedSection {
 public:
  explicit LockedSection(CriticalSection& section) : section_(section.section_) { EnterCriticalSection(&section_); }
  ~LockedSection() { LeaveCriticalSection(&section_); }
  LockedSection(const LockedSection&) = delete;
  LockedSection& operator=(const LockedSection&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

// OLE on this thread, as a single-threaded apartment, for as long as the session lives. It is shut
// down whatever the initialisation answered, as the program has always done.
class OleSession {
 public:
  OleSession() : result_(OleInitialize(nullptr)) {}
  ~OleSession() { OleUninitialize(); }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// What a data object gives for one format, released (by the kind of its medium) at scope exit;
// nothing is released when the data object gave nothing.
class ReceivedMedium {
 public:
  ReceivedMedium() = default;
  ~ReceivedMedium() {
    if (received_) ReleaseStgMedium(&medium_);
  }
  ReceivedMedium(const ReceivedMedium&) = delete;
  ReceivedMedium& operator=(const ReceivedMedium&) = delete;

  bool receive(IDataObject* data, FORMATETC format) {
    received_ = SUCCEEDED(data->GetData(&format, &medium_));
    return received_;
  }
  const STGMEDIUM& medium() const { return medium_; }

 private:
  STGMEDIUM medium_ = {};
  bool received_ = false;
};

// A global memory block's bytes from GlobalLock until scope exit; null when the block gave none.
class LockedGlobal {
 public:
  explicit LockedGlobal(HGLOBAL block) : block_(block), bytes_(GlobalLock(block)) {}
  ~LockedGlobal() {
    if (bytes_) GlobalUnlock(block_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;

  const void* bytes() const { return bytes_; }

 private:
  HGLOBAL block_;
  const void* bytes_;
};

// The drop component that the main window carries: it makes one window the drop area, answers the
// platform's drag-and-drop calls for it through its OLE object, and raises an event for each drop.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shobjidl.h>

#include <cstdint>

#include "picture/DropRules.h"
#include "picture/win32/Owned.h"
#include "values/Text.h"

// Where the component raises its events: the window that carries it.
struct DropEventSink {
  // `widePath` is the dropped file's path in UTF-16 where exactly one file was dropped, else null:
  // the ANSI `text` cannot name every file.
  virtual void raiseDropEvent(int event, TextRef text, const wchar_t* widePath) = 0;
  virtual ~DropEventSink() = default;
};

class DropTarget;

// The OLE object registered for the drop area. It lives exactly as long as its component: the
// platform's references end when the registration is revoked, so Release never deletes it.
class DropTargetObject final : public IDropTarget {
 public:
  explicit DropTargetObject(DropTarget& component) : component_(component) {}
  DropTargetObject(const DropTargetObject&) = delete;
  DropTargetObject& operator=(const DropTargetObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  // Answers E_FAIL after a delivery as after a refusal, so a source that checks it deletes nothing;
  // the effect still says what the drop would have done.
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

  bool accepted() const { return accepted_; }
  ULONG referenceCount() const { return static_cast<ULONG>(references_); }

 private:
  DropTarget& component_;
  LONG references_ = 1;  // the component's own
  bool accepted_ = false;
};

class DropTarget {
 public:
  explicit DropTarget(DropEventSink& owner) : owner_(owner), target_(*this) {}
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;
  ~DropTarget();

  // Made with the window that carries it. It keeps the drag-image helper (null: none), taking over
  // the caller's reference, and hands it the four drag calls so that the platform can draw what is
  // dragged.
  void create(const DropSwitches& switches, IDropTargetHelper* dragImage);
  // Ends the registration while the drop area's window still exists; it stays the drop area.
  void revokeDropArea();

  const DropSwitches& switches() const { return switches_; }
  HWND dropArea() const { return dropArea_; }
  DropTargetObject& target() { return target_; }

 private:
  friend class DropTargetObject;
  friend bool registerDropArea(DropTarget& component, std::uint32_t windowHandle);
  bool offersAcceptedKind(IDataObject* data) const;
  void deliver(IDataObject* data);
  void deliverText(IDataObject* data, CLIPFORMAT format, int event);
  void deliverFiles(IDataObject* data);

  DropEventSink& owner_;
  DropSwitches switches_ = {};
  HWND dropArea_ = nullptr;
  bool registered_ = false;
  CLIPFORMAT linkFormat_ = 0;
  CLIPFORMAT htmlFormat_ = 0;
  OwnedReference<IDropTargetHelper> dragImage_;  // released after the revocation, in the destructor
  DropTargetObject target_;
};

// A component makes at most one window its drop area in its life, even when that registration fails.
bool registerDropArea(DropTarget& component, std::uint32_t windowHandle);

// The platform's drag-image helper, or null where it has none (or OLE is not initialised).
IDropTargetHelper* platformDragImageHelper();

// The window's drop target: files and folders dragged from Explorer (or, under Wine, from an X file
// manager), handed on as their UTF-16 paths.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

class FileDrop final : public IDropTarget {
 public:
  using Dropped = std::function<void(std::vector<std::wstring>&& paths)>;
  explicit FileDrop(Dropped dropped) : dropped_(std::move(dropped)) {}
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

  // Each window in turn; the object outlives every registration, which the window revokes as it goes.
  bool registerFor(HWND window);
  static void revokeFor(HWND window) { RevokeDragDrop(window); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // owned by the window, never by a reference
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

 private:
  Dropped dropped_;
  bool offered_ = false;
};

/*
 * Accepts drags of files and turns a drop into paths for the dropped_ callback. DragEnter asks the
 * data once whether it holds a file list and keeps the answer in offered_; DragOver repeats it,
 * and DragLeave and Drop clear it. Drop fetches the list itself and calls back only once the
 * medium is released.
 */
#include "evidence-window/win32/FileDrop.h"

#include <shellapi.h>

namespace {

FORMATETC fileListFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

}  // namespace

bool FileDrop::registerFor(HWND window) { return SUCCEEDED(RegisterDragDrop(window, this)); }

HRESULT FileDrop::QueryInterface(REFIID interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(interfaceId, IID_IUnknown) || IsEqualIID(interfaceId, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT FileDrop::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  FORMATETC format = fileListFormat();
  offered_ = data && data->QueryGetData(&format) == S_OK;
  *effect = offered_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT FileDrop::DragOver(DWORD, POINTL, DWORD* effect) {
  *effect = offered_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT FileDrop::DragLeave() {
  offered_ = false;
  return S_OK;
}

HRESULT FileDrop::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  offered_ = false;
  *effect = DROPEFFECT_NONE;
  FORMATETC format = fileListFormat();
  STGMEDIUM medium = {};
  if (!data || data->GetData(&format, &medium) != S_OK) return S_OK;
  std::vector<std::wstring> paths;
  if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
      // The length asked for above leaves out the closing null, so the room given is one more: a
      // path of 4 characters gets 5, the null falling on the string's own terminator.
      DragQueryFileW(drop, i, &path[0], static_cast<UINT>(path.size() + 1));
      if (!path.empty()) paths.push_back(std::move(path));
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  // A copy: the files stay where they are, whatever the source would do after a move.
  *effect = DROPEFFECT_COPY;
  if (!paths.empty()) dropped_(std::move(paths));
  return S_OK;
}

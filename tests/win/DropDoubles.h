// Doubles for the drop tests: a data object that offers what the test says, the way the shell and
// Wine's XDND bridge offer dropped files, and a drag-image helper that notes what it is handed.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

// COM objects that live on the test's stack: counted, never deleted by Release.
template <class Interface>
class StackObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, interfaceId())) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  ULONG references = 1;

 protected:
  virtual REFIID interfaceId() const = 0;
};

// Named by the media of a FakeDataObject as the one that releases them (pUnkForRelease): each medium
// given out holds a reference until ReleaseStgMedium gives it back, and the blocks stay its own.
class MediumOwner final : public StackObject<IUnknown> {
 public:
  MediumOwner() = default;
  MediumOwner(const MediumOwner&) = delete;
  MediumOwner& operator=(const MediumOwner&) = delete;
  ~MediumOwner() {
    for (HGLOBAL block : blocks) GlobalFree(block);
  }
  ULONG mediaNotGivenBack() const { return references - 1; }
  std::vector<HGLOBAL> blocks;

 protected:
  REFIID interfaceId() const override { return IID_IUnknown; }
};

class FakeDataObject final : public StackObject<IDataObject> {
 public:
  // What QueryGetData answers for each format; any other format gets DV_E_FORMATETC.
  std::map<CLIPFORMAT, HRESULT> answers;
  std::vector<std::wstring> files;  // given as a wide CF_HDROP
  std::string text;                 // given for CF_TEXT
  bool getDataFails = false;
  MediumOwner* mediumOwner = nullptr;  // null: ReleaseStgMedium frees each block
  std::vector<FORMATETC> queried;
  int getDataCalls = 0;

  static FakeDataObject offeringFiles(std::vector<std::wstring> paths) {
    FakeDataObject data;
    data.answers[CF_HDROP] = S_OK;
    data.files = std::move(paths);
    return data;
  }

  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    queried.push_back(*format);
    auto answer = answers.find(format->cfFormat);
    return answer == answers.end() ? DV_E_FORMATETC : answer->second;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    ++getDataCalls;
    if (getDataFails || answers.count(format->cfFormat) == 0) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->pUnkForRelease = nullptr;
    medium->hGlobal = format->cfFormat == CF_HDROP ? fileList() : textBlock();
    if (!medium->hGlobal) return E_OUTOFMEMORY;
    if (mediumOwner) {
      mediumOwner->blocks.push_back(medium->hGlobal);
      mediumOwner->AddRef();
      medium->pUnkForRelease = mediumOwner;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 protected:
  REFIID interfaceId() const override { return IID_IDataObject; }

 private:
  HGLOBAL fileList() const {
    std::wstring list;
    for (const std::wstring& file : files) list += file + L'\0';
    list += std::wstring(files.empty() ? 2 : 1, L'\0');  // an empty list still ends in two zeros
    const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
  }
  HGLOBAL textBlock() const {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
  }
};

class DragImageRecorder final : public StackObject<IDropTargetHelper> {
 public:
  std::vector<std::string> calls;

  HRESULT STDMETHODCALLTYPE DragEnter(HWND target, IDataObject* data, POINT* point, DWORD effect) override {
    note("DragEnter", point, effect, data);
    calls.back() += " over " + std::to_string(reinterpret_cast<uintptr_t>(target));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    calls.push_back("DragLeave");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(POINT* point, DWORD effect) override {
    note("DragOver", point, effect, nullptr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, POINT* point, DWORD effect) override {
    note("Drop", point, effect, data);
    return E_FAIL;  // its answers are not looked at
  }
  HRESULT STDMETHODCALLTYPE Show(BOOL) override { return S_OK; }

 protected:
  REFIID interfaceId() const override { return IID_IDropTargetHelper; }

 private:
  void note(const char* call, const POINT* point, DWORD effect, IDataObject* data) {
    std::string line = std::string(call) + " " + std::to_string(point->x) + "," + std::to_string(point->y) +
                       " effect " + std::to_string(effect);
    if (data) line += " with data";
    calls.push_back(line);
  }
};

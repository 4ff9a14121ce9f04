#include "picture/win32/DropTarget.h"

#include <shellapi.h>
#include <shlguid.h>

#include <cstdint>
#include <new>
#include <vector>

#include "values/ByteSet.h"
#include "values/Memory.h"

static FORMATETC globalMemoryFormat(CLIPFORMAT format) {
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// ---- the OLE object

HRESULT DropTargetObject::QueryInterface(REFIID interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(interfaceId, IID_IUnknown) || IsEqualIID(interfaceId, IID_IDropTarget)) {
    AddRef();
    *object = static_cast<IDropTarget*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DropTargetObject::AddRef() { return static_cast<ULONG>(++references_); }
ULONG DropTargetObject::Release() { return static_cast<ULONG>(--references_); }

HRESULT DropTargetObject::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
  if (IDropTargetHelper* dragImage = component_.dragImage_.get()) {
    POINT where = {point.x, point.y};
    dragImage->DragEnter(component_.dropArea_, data, &where, *effect);
  }
  accepted_ = component_.offersAcceptedKind(data);
  *effect = chooseDropEffect(accepted_, keys, *effect);
  return S_OK;
}

HRESULT DropTargetObject::DragOver(DWORD keys, POINTL point, DWORD* effect) {
  if (IDropTargetHelper* dragImage = component_.dragImage_.get()) {
    POINT where = {point.x, point.y};
    dragImage->DragOver(&where, *effect);
  }
  *effect = chooseDropEffect(accepted_, keys, *effect);  // the formats are not asked again
  return S_OK;
}

HRESULT DropTargetObject::DragLeave() {
  if (IDropTargetHelper* dragImage = component_.dragImage_.get()) dragImage->DragLeave();
  accepted_ = false;
  return S_OK;
}

HRESULT DropTargetObject::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
  if (IDropTargetHelper* dragImage = component_.dragImage_.get()) {
    POINT where = {point.x, point.y};
    dragImage->Drop(data, &where, *effect);
  }
  *effect = chooseDropEffect(accepted_, keys, *effect);
  if (*effect != dropEffects::none) component_.deliver(data);
  return E_FAIL;
}

// ---- the component

DropTarget::~DropTarget() { revokeDropArea(); }

void DropTarget::create(const DropSwitches& switches, IDropTargetHelper* dragImage) {
  switches_ = switches;
  linkFormat_ = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator"));
  htmlFormat_ = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
  dragImage_.reset(dragImage);
}

void DropTarget::revokeDropArea() {
  if (!registered_) return;
  RevokeDragDrop(dropArea_);
  registered_ = false;
}

// Kinds in the order text, file list, link, HTML; one accepted kind is enough. Only an S_OK counts:
// S_FALSE says the data cannot give that format after all.
bool DropTarget::offersAcceptedKind(IDataObject* data) const {
  const struct {
    bool on;
    CLIPFORMAT format;
  } kinds[] = {{switches_.acceptText, CF_TEXT},
               {switches_.acceptFiles, CF_HDROP},
               {switches_.acceptUrl, linkFormat_},
               {switches_.acceptHtml, htmlFormat_}};
  for (const auto& kind : kinds) {
    if (!kind.on) continue;
    FORMATETC format = globalMemoryFormat(kind.format);
    if (data->QueryGetData(&format) == S_OK) return true;
  }
  return false;
}

// Each kind that is switched on, in the order text, HTML, link, file list; a kind that the data
// cannot give is skipped.
void DropTarget::deliver(IDataObject* data) {
  if (switches_.acceptText) deliverText(data, CF_TEXT, dropEvents::textDropped);
  if (switches_.acceptHtml) deliverText(data, htmlFormat_, dropEvents::htmlDropped);
  if (switches_.acceptUrl) deliverText(data, linkFormat_, dropEvents::linkDropped);
  if (switches_.acceptFiles) deliverFiles(data);
}

// The data's text in `format`, up to the first zero byte, and never past the block, whether it
// holds one or not; false when the data gives none. The medium is let go before the event.
static bool receiveText(IDataObject* data, CLIPFORMAT format, Text& text) {
  ReceivedMedium received;
  if (!received.receive(data, globalMemoryFormat(format)) || received.medium().tymed != TYMED_HGLOBAL) return false;
  const HGLOBAL block = received.medium().hGlobal;
  const LockedGlobal chars(block);
  if (!chars.bytes()) return false;
  const SIZE_T size = GlobalSize(block);
  text = bytesToText(BytesRef(chars.bytes(), size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size)));
  return true;
}

void DropTarget::deliverText(IDataObject* data, CLIPFORMAT format, int event) {
  Text text;
  if (receiveText(data, format, text)) owner_.raiseDropEvent(event, text, nullptr);
}

// Storage that a drop cannot do without ends the program, like every value's.
static std::vector<Text> pathSlots(UINT count) {
  try {
    return std::vector<Text>(count);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory(static_cast<size_t>(count) * sizeof(Text));
  }
}

static Text ansiPath(HDROP files, UINT index) {
  const UINT length = DragQueryFileA(files, index, nullptr, 0);
  char* buffer = static_cast<char*>(obtainBlock(length + 1));
  buffer[0] = '\0';
  DragQueryFileA(files, index, buffer, length + 1);
  Text path = textFromAddress(buffer);
  releaseBlock(buffer);
  return path;
}

static wchar_t* widePath(HDROP files, UINT index) {
  const UINT length = DragQueryFileW(files, index, nullptr, 0);
  auto* buffer = static_cast<wchar_t*>(obtainBlock((length + 1) * sizeof(wchar_t)));
  buffer[0] = L'\0';
  DragQueryFileW(files, index, buffer, length + 1);
  return buffer;
}

// The dropped files' ANSI paths and, for a single file, its UTF-16 path (a block to release);
// false when the data gives no file list. The medium is let go before the event.
static bool receiveFiles(IDataObject* data, std::vector<Text>& paths, wchar_t*& onlyPath) {
  ReceivedMedium received;
  if (!received.receive(data, globalMemoryFormat(CF_HDROP)) || received.medium().tymed != TYMED_HGLOBAL)
    return false;
  HDROP files = static_cast<HDROP>(received.medium().hGlobal);
  const UINT count = DragQueryFileA(files, 0xFFFFFFFF, nullptr, 0);
  paths = pathSlots(count);
  for (UINT i = 0; i < count; ++i) paths[i] = ansiPath(files, i);
  // One file is opened by its UTF-16 name; several give a text that names no file anyway.
  onlyPath = count == 1 ? widePath(files, 0) : nullptr;
  return true;
}

void DropTarget::deliverFiles(IDataObject* data) {
  std::vector<Text> paths;
  wchar_t* onlyPath = nullptr;
  if (!receiveFiles(data, paths, onlyPath)) return;

  Text eventText = filesDroppedText(paths.data(), static_cast<std::int32_t>(paths.size()));
  owner_.raiseDropEvent(dropEvents::filesDropped, eventText, onlyPath);
  eventText.release();
  paths.clear();
  releaseBlock(onlyPath);
}

bool registerDropArea(DropTarget& component, std::uint32_t windowHandle) {
  if (component.dropArea_) return false;
  // Set before the registration is tried, so that a failed one is not tried again.
  component.dropArea_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(windowHandle));
  component.registered_ = RegisterDragDrop(component.dropArea_, &component.target_) == S_OK;
  return component.registered_;
}

IDropTargetHelper* platformDragImageHelper() {
  IDropTargetHelper* helper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                              reinterpret_cast<void**>(&helper))))
    return nullptr;
  return helper;
}

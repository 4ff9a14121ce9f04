// The drop component under Wine, called the way the platform calls it, with data objects of the
// test's own: what it accepts, the effects it answers, what it raises, and its registration.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "DropDoubles.h"
#include "TempFolder.h"
#include "app/MainWindow.h"
#include "picture/win32/DropTarget.h"
#include "picture/win32/Owned.h"
#include "tests/unit/values_test_blocks.h"

namespace {

struct RaisedEvent {
  int event;
  std::string text;
  // Keeps a null path apart from an empty one, since both are recorded as L"" in widePath.
  bool hasWidePath;
  std::wstring widePath;
};

// Copies the text and the path during the call, so the checks made afterwards don't depend on how
// long the component keeps what it passed.
struct EventRecorder final : DropEventSink {
  std::vector<RaisedEvent> raised;
  void raiseDropEvent(int event, TextRef text, const wchar_t* widePath) override {
    raised.push_back({event, contentOf(text), widePath != nullptr,
                      widePath ? widePath : L""});
  }
};

// As numbers these are 1, 2 and 4, so allEffects is 7. The drag-image test below compares such
// sums as text.
constexpr DWORD copy = DROPEFFECT_COPY, move = DROPEFFECT_MOVE, link = DROPEFFECT_LINK;
constexpr DWORD allEffects = copy | move | link;
const POINTL somewhere = {120, 80};

class DropTargetTest : public testing::Test {
 protected:
  // No window is registered here: the tests call the drop object directly, in the place of the
  // platform.
  void SetUp() override { component.create(filesOnly, nullptr); }

  // The effect goes both ways: it goes in as the effects the source allows and comes back as the
  // one chosen. The helper starts from a fresh copy for each call, so the answer to one call never
  // becomes the allowance of the next.
  DWORD enter(IDataObject& data, DWORD keys = MK_LBUTTON, DWORD allowed = allEffects) {
    DWORD effect = allowed;
    EXPECT_EQ(object().DragEnter(&data, keys, somewhere, &effect), S_OK);
    return effect;
  }
  DWORD over(DWORD keys = MK_LBUTTON, DWORD allowed = allEffects) {
    DWORD effect = allowed;
    EXPECT_EQ(object().DragOver(keys, somewhere, &effect), S_OK);
    return effect;
  }
  DWORD drop(IDataObject& data, DWORD keys = MK_LBUTTON, DWORD allowed = allEffects) {
    DWORD effect = allowed;
    EXPECT_EQ(object().Drop(&data, keys, somewhere, &effect), E_FAIL);  // after a delivery as after a refusal
    return effect;
  }
  DropTargetObject& object() { return component.target(); }

  EventRecorder events;
  // Declared after events, which it is given at construction, so it is also destroyed before them.
  DropTarget component{events};
};

TEST_F(DropTargetTest, AnswersForIUnknownAndIDropTargetOnly) {
  void* answer = nullptr;
  EXPECT_EQ(object().QueryInterface(IID_IUnknown, &answer), S_OK);
  EXPECT_EQ(answer, static_cast<IDropTarget*>(&object()));
  EXPECT_EQ(object().QueryInterface(IID_IDropTarget, &answer), S_OK);
  EXPECT_EQ(answer, static_cast<IDropTarget*>(&object()));
  // One reference is there from the start, and each of the two successful queries added one.
  EXPECT_EQ(object().referenceCount(), 3u);
  for (REFIID other : {IID_IDataObject, IID_IDropSource, IID_IDropTargetHelper, IID_IClassFactory}) {
    // Set to something other than null, so that the check below proves the refusal itself wrote
    // the null.
    answer = &answer;
    EXPECT_EQ(object().QueryInterface(other, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
  }
  EXPECT_EQ(object().referenceCount(), 3u);
  EXPECT_EQ(object().Release(), 2u);
  EXPECT_EQ(object().AddRef(), 3u);
}

// Only a file list is taken, and only where QueryGetData says S_OK for it: S_FALSE says the data
// cannot give it after all.
TEST_F(DropTargetTest, AcceptsAFileListOnlyWhenTheDataCanGiveIt) {
  // In this test link is a clipboard format and hides the effect of the same name. Registering a
  // name again gives the same number, so a component that registers these names gets the formats
  // used here.
  const CLIPFORMAT link = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator"));
  const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
  const struct {
    const char* name;
    std::map<CLIPFORMAT, HRESULT> answers;
    bool accepted;
  } cases[] = {
      {"a file list", {{CF_HDROP, S_OK}}, true},
      {"a file list beside text", {{CF_TEXT, S_OK}, {CF_UNICODETEXT, S_OK}, {CF_HDROP, S_OK}}, true},
      {"plain text", {{CF_TEXT, S_OK}, {CF_UNICODETEXT, S_OK}, {CF_OEMTEXT, S_OK}}, false},
      {"a link", {{link, S_OK}, {CF_TEXT, S_OK}}, false},
      {"HTML", {{html, S_OK}}, false},
      {"a file list answered S_FALSE", {{CF_HDROP, S_FALSE}}, false},
      {"a file list answered with an error", {{CF_HDROP, DV_E_TYMED}}, false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    FakeDataObject data;
    data.answers = c.answers;
    // Files are present in every case, so a refusal can come only from the answers to
    // QueryGetData.
    data.files = {L"C:\\a.jpg"};
    const DWORD effect = enter(data);
    EXPECT_EQ(object().accepted(), c.accepted) << c.name;
    EXPECT_EQ(effect, c.accepted ? copy : DROPEFFECT_NONE) << c.name;
    EXPECT_EQ(over(), c.accepted ? copy : DROPEFFECT_NONE) << c.name;
    EXPECT_EQ(drop(data), c.accepted ? copy : DROPEFFECT_NONE) << c.name;
    EXPECT_EQ(events.raised.size(), c.accepted ? 1u : 0u) << c.name;
    // The component and the recorder serve all the cases, and the count expected above is for one
    // case alone.
    events.raised.clear();

    // Without this the loop below would pass when nothing had been asked at all.
    ASSERT_FALSE(data.queried.empty()) << c.name;
    for (const FORMATETC& asked : data.queried) {  // only the file list is asked about, for global memory
      EXPECT_EQ(asked.cfFormat, CF_HDROP) << c.name;
      EXPECT_EQ(asked.ptd, nullptr);
      EXPECT_EQ(asked.dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
      EXPECT_EQ(asked.lindex, -1);
      EXPECT_EQ(asked.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    }
  }
}

// Under Wine the key state is always the left button alone, so the key rules are checked here.
TEST_F(DropTargetTest, KeysAndAllowedEffectsChooseTheEffectOfEachCall) {
  // Without a key the first allowed effect of copy, move and link is taken, so move | link gives
  // move. Ctrl asks for copy and shift for move, with nothing to fall back on: shift where only
  // copying is allowed gives none. Both keys together give none even though linking is allowed.
  const struct {
    const char* name;
    DWORD keys, allowed, effect;
  } cases[] = {
      {"no key", MK_LBUTTON, allEffects, copy},
      {"no key, move or link allowed", MK_LBUTTON, move | link, move},
      {"no key, only linking allowed: delivered", MK_LBUTTON, link, link},
      {"ctrl", MK_LBUTTON | MK_CONTROL, allEffects, copy},
      {"shift", MK_LBUTTON | MK_SHIFT, allEffects, move},
      {"shift where only copying is allowed", MK_LBUTTON | MK_SHIFT, copy, DROPEFFECT_NONE},
      {"ctrl where only moving is allowed", MK_LBUTTON | MK_CONTROL, move, DROPEFFECT_NONE},
      {"ctrl and shift", MK_LBUTTON | MK_CONTROL | MK_SHIFT, allEffects, DROPEFFECT_NONE},
      {"alt and the right button play no part", MK_RBUTTON | MK_ALT, link, link},
      {"nothing allowed", MK_LBUTTON, DROPEFFECT_NONE, DROPEFFECT_NONE},
  };
  for (const auto& c : cases) {
    FakeDataObject data = FakeDataObject::offeringFiles({L"C:\\a.jpg"});
    EXPECT_EQ(enter(data, c.keys, c.allowed), c.effect) << c.name;
    EXPECT_EQ(over(c.keys, c.allowed), c.effect) << c.name;
    EXPECT_EQ(drop(data, c.keys, c.allowed), c.effect) << c.name;
    EXPECT_EQ(events.raised.size(), c.effect != DROPEFFECT_NONE ? 1u : 0u) << c.name;
    // The data is fetched only for a drop that has an effect; a refused one never calls GetData.
    EXPECT_EQ(data.getDataCalls, c.effect != DROPEFFECT_NONE ? 1 : 0) << c.name;
    events.raised.clear();
  }
  // The keys at the drop count, not those at the start of the drag.
  FakeDataObject data = FakeDataObject::offeringFiles({L"C:\\a.jpg"});
  EXPECT_EQ(enter(data, MK_LBUTTON), copy);
  EXPECT_EQ(drop(data, MK_LBUTTON | MK_CONTROL | MK_SHIFT), DROPEFFECT_NONE);
  EXPECT_TRUE(events.raised.empty());
}

TEST_F(DropTargetTest, DeliversOneFileByItsAnsiPathWithTheUtf16PathBeside) {
  ASSERT_EQ(GetACP(), 936u) << "the tests need Wine's code page to be GBK";
  const struct {
    const char* name;
    std::wstring path;
  } cases[] = {
      {"plain", L"C:\\pictures\\a.jpg"},
      {"Chinese", L"C:\\\x56FE\x7247\\\x6D4B\x8BD5.jpg"},               // 图片\测试.jpg
      {"Korean, which GBK lacks", L"C:\\pictures\\\xD55C\xAE00.png"},    // 한글.png
      {"an emoji", L"C:\\pictures\\\xD83D\xDE00.gif"},
  };
  for (const auto& c : cases) {
    FakeDataObject data = FakeDataObject::offeringFiles({c.path});
    enter(data);
    drop(data);
    ASSERT_EQ(events.raised.size(), 1u) << c.name;
    const RaisedEvent& raised = events.raised[0];
    EXPECT_EQ(raised.event, dropEvents::filesDropped);
    EXPECT_EQ(raised.text, ansiOf(c.path)) << c.name;  // GBK, or '?' where it has no character
    EXPECT_TRUE(raised.hasWidePath);
    EXPECT_EQ(raised.widePath, c.path) << c.name;
    events.raised.clear();
  }
}

TEST_F(DropTargetTest, DeliversSeveralFilesAsOneTextThatNamesNoFile) {
  FakeDataObject data =
      FakeDataObject::offeringFiles({L"C:\\a.jpg", L"D:\\\x56FE\x7247\\b.png", L"C:\\pictures"});
  enter(data);
  drop(data);
  ASSERT_EQ(events.raised.size(), 1u);
  // With several files each path ends in a line break, the last one too, whereas a single file
  // comes as its bare path. A folder is listed like a file.
  EXPECT_EQ(events.raised[0].text, "C:\\a.jpg\r\nD:\\\xCD\xBC\xC6\xAC\\b.png\r\nC:\\pictures\r\n");
  EXPECT_FALSE(events.raised[0].hasWidePath);
}

TEST_F(DropTargetTest, AListOfNoPathsStillRaisesTheEventWithTheEmptyText) {
  FakeDataObject data = FakeDataObject::offeringFiles({});
  enter(data);
  drop(data);
  ASSERT_EQ(events.raised.size(), 1u);
  EXPECT_EQ(events.raised[0].text, "");
  // A null path is recorded as L"" as well, so this check allows either.
  EXPECT_EQ(events.raised[0].widePath, L"");
}

TEST_F(DropTargetTest, DataThatCannotBeHadDeliversNothing) {
  FakeDataObject data = FakeDataObject::offeringFiles({L"C:\\a.jpg"});
  // QueryGetData still answers S_OK, so the drag is accepted and the failure shows only at the
  // drop. The effect stays copy although no event is raised, and GetData is not tried a second
  // time.
  data.getDataFails = true;
  EXPECT_EQ(enter(data), copy);
  EXPECT_EQ(drop(data), copy);
  EXPECT_EQ(data.getDataCalls, 1);
  EXPECT_TRUE(events.raised.empty());
}

TEST_F(DropTargetTest, DragLeaveForgetsWhatWasAcceptedAndDropKeepsIt) {
  FakeDataObject files = FakeDataObject::offeringFiles({L"C:\\a.jpg"});
  enter(files);
  EXPECT_EQ(object().DragLeave(), S_OK);
  EXPECT_FALSE(object().accepted());
  // The data still offers its files, but DragOver is not handed the data and answers from what
  // DragEnter left behind.
  EXPECT_EQ(over(), DROPEFFECT_NONE);
  EXPECT_EQ(drop(files), DROPEFFECT_NONE);  // a drop without a new DragEnter finds nothing accepted
  EXPECT_TRUE(events.raised.empty());

  enter(files);
  drop(files);
  EXPECT_TRUE(object().accepted());
  // What was accepted outlives a drop, so a second drop without a new DragEnter delivers again and
  // brings the count to 2.
  EXPECT_EQ(drop(files), copy);
  EXPECT_EQ(events.raised.size(), 2u);
}

// The window takes files only; a component with every switch on takes each kind it is offered, and
// delivers them in the order text, HTML, link, file list.
TEST(DropTargetSwitches, EveryKindSwitchedOnIsTakenAndDeliveredInItsOrder) {
  const CLIPFORMAT link = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator"));
  const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
  EventRecorder events;
  DropTarget component(events);
  // All four kinds are switched on, where the fixture above uses filesOnly.
  component.create({true, true, true, true}, nullptr);
  FakeDataObject data = FakeDataObject::offeringFiles({L"C:\\a.jpg"});
  data.answers = {{CF_TEXT, S_OK}, {link, S_OK}, {html, S_OK}, {CF_HDROP, S_OK}};
  data.text = "dragged";
  DWORD effect = allEffects;
  component.target().DragEnter(&data, MK_LBUTTON, somewhere, &effect);
  EXPECT_EQ(data.queried.size(), 1u);  // text, tried first, is enough
  // Each call overwrites the effect with its answer, so it is set to all effects again inside the
  // argument; an assignment gives back the variable, whose address can be taken.
  EXPECT_EQ(component.target().Drop(&data, MK_LBUTTON, somewhere, &(effect = allEffects)), E_FAIL);
  ASSERT_EQ(events.raised.size(), 4u);
  const int order[] = {dropEvents::textDropped, dropEvents::htmlDropped, dropEvents::linkDropped,
                       dropEvents::filesDropped};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(events.raised[i].event, order[i]);
  EXPECT_EQ(events.raised[0].text, "dragged");
  EXPECT_EQ(events.raised[3].text, "C:\\a.jpg");

  // Text alone: taken; the kinds it cannot give are skipped.
  FakeDataObject text;
  text.answers = {{CF_TEXT, S_OK}};
  text.text = "only text";
  events.raised.clear();
  component.target().DragEnter(&text, MK_LBUTTON, somewhere, &(effect = allEffects));
  EXPECT_EQ(effect, copy);
  component.target().Drop(&text, MK_LBUTTON, somewhere, &(effect = allEffects));
  ASSERT_EQ(events.raised.size(), 1u);
  EXPECT_EQ(events.raised[0].event, dropEvents::textDropped);
  EXPECT_EQ(events.raised[0].text, "only text");
}

// Every medium taken from the data is given back, and before the event of its kind: the drop's
// handler may take its time, and the source's data is not held meanwhile.
TEST(DropTargetMedia, EveryMediumTakenIsGivenBackBeforeItsEvent) {
  // Notes at the moment of each event how many media are still out, which could no longer be seen
  // once the drop has returned.
  struct MediaAtEachEvent final : DropEventSink {
    explicit MediaAtEachEvent(const MediumOwner& media) : media(media) {}
    void raiseDropEvent(int, TextRef, const wchar_t*) override { notGivenBack.push_back(media.mediaNotGivenBack()); }
    const MediumOwner& media;
    std::vector<ULONG> notGivenBack;
  };
  // Declared before everything that refers to it, so it goes last; the blocks handed out are freed
  // in its destructor.
  MediumOwner media;
  MediaAtEachEvent events(media);
  DropTarget component(events);
  component.create({true, true, true, true}, nullptr);
  FakeDataObject data = FakeDataObject::offeringFiles({L"C:\\a.jpg"});
  data.answers = {{CF_TEXT, S_OK},
                  {static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator")), S_OK},
                  {static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format")), S_OK},
                  {CF_HDROP, S_OK}};
  data.text = "dragged";
  // With an owner named in the medium, ReleaseStgMedium calls the owner's Release instead of
  // freeing the block, and that is what makes the giving back countable.
  data.mediumOwner = &media;
  DWORD effect = allEffects;
  component.target().DragEnter(&data, MK_LBUTTON, somewhere, &effect);
  component.target().Drop(&data, MK_LBUTTON, somewhere, &(effect = allEffects));
  // Shows that a medium was asked for once for each kind; without it the zeros below could also
  // mean that none was ever taken.
  EXPECT_EQ(data.getDataCalls, 4);
  // One entry for each of the four events. A medium released only after its event would show as a
  // 1 in that event's entry.
  EXPECT_EQ(events.notGivenBack, std::vector<ULONG>(4, 0));
  EXPECT_EQ(media.mediaNotGivenBack(), 0u);
}

TEST(DropTargetDragImage, TheHelperIsHandedEachCallWithTheEffectPassedInFirst) {
  EventRecorder events;
  DragImageRecorder dragImage;
  {
    // Kept in a block of its own, so that the component is gone when the helper's references are
    // counted below.
    DropTarget component(events);
    dragImage.AddRef();  // the component's reference
    component.create(filesOnly, &dragImage);
    // 0x1234 is 4660 in decimal, the number at the end of the expected DragEnter lines.
    registerDropArea(component, 0x1234);  // fails without OLE, and is the drop area all the same
    FakeDataObject data = FakeDataObject::offeringFiles({L"C:\\a.jpg"});
    DropTargetObject& object = component.target();
    // The sum is 1 + 4 = 5. The helper must be told 5, although the component itself answers copy,
    // which is 1.
    DWORD effect = copy | link;
    object.DragEnter(&data, MK_LBUTTON, {10, 20}, &effect);
    effect = copy | link;
    // Shift asks for move, which copy | link doesn't allow, so the answer is none while the helper
    // still sees 5.
    object.DragOver(MK_LBUTTON | MK_SHIFT, {11, 21}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    object.DragLeave();
    object.DragEnter(&data, MK_LBUTTON, {12, 22}, &(effect = link));
    EXPECT_EQ(object.Drop(&data, MK_LBUTTON, {13, 23}, &(effect = link)), E_FAIL);
    EXPECT_EQ(events.raised.size(), 1u);  // its failed Drop changes nothing

    const std::vector<std::string> expected = {"DragEnter 10,20 effect 5 with data over 4660",
                                               "DragOver 11,21 effect 5", "DragLeave",
                                               "DragEnter 12,22 effect 4 with data over 4660",
                                               "Drop 13,23 effect 4 with data"};
    EXPECT_EQ(dragImage.calls, expected);
  }
  EXPECT_EQ(dragImage.references, 1u);  // released with the component
}

// Registration needs OLE on the thread, as the program has it from its start.
class DropAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    // Stops the set-up at once, since RegisterDragDrop fails on a thread where OLE has not been
    // started.
    ASSERT_TRUE(SUCCEEDED(ole.result()));
    window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    component.create(filesOnly, nullptr);
  }
  void TearDown() override {
    // Revoked while the window still exists: until then the platform holds a reference to an
    // object that lives inside the component. One test has already revoked by then, so a second
    // call must do no harm.
    component.revokeDropArea();
    DestroyWindow(window);
    DestroyWindow(other);
  }
  // Window handles carry no more than 32 significant bits, even in a 64-bit process, so the cut
  // loses nothing.
  static std::uint32_t handleOf(HWND hwnd) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd));
  }

  const OleSession ole;  // declared first: OLE ends after everything else
  EventRecorder events;
  DropTarget component{events};
  HWND window = nullptr, other = nullptr;
};

TEST_F(DropAreaTest, AComponentRegistersOneWindowInItsLife) {
  EXPECT_EQ(component.dropArea(), nullptr);
  EXPECT_TRUE(registerDropArea(component, handleOf(window)));
  EXPECT_EQ(component.dropArea(), window);
  EXPECT_GT(component.target().referenceCount(), 1u);  // the platform holds the object now
  EXPECT_FALSE(registerDropArea(component, handleOf(other)));
  EXPECT_FALSE(registerDropArea(component, handleOf(window)));
  EXPECT_EQ(component.dropArea(), window);
  // A window that already had a drop target would answer with an error here instead of S_OK.
  EXPECT_EQ(RegisterDragDrop(other, &component.target()), S_OK);  // the second window was left alone
  // This registration was made by the test, not through the component. Left in place, it would
  // keep a reference and the count below could not come back to 1.
  RevokeDragDrop(other);

  component.revokeDropArea();
  EXPECT_EQ(component.target().referenceCount(), 1u);
  EXPECT_FALSE(registerDropArea(component, handleOf(other)));  // not even after a revocation
}

TEST_F(DropAreaTest, AFailedRegistrationIsKeptAndNotTriedAgain) {
  // The handle now names no window, which is what makes the registration below fail.
  DestroyWindow(other);
  const HWND gone = other;
  // Keeps TearDown from destroying the same handle a second time.
  other = nullptr;
  EXPECT_FALSE(registerDropArea(component, handleOf(gone)));
  // The failed handle stays as the drop area and uses up the component's one registration, so the
  // valid window below is refused too.
  EXPECT_EQ(component.dropArea(), gone);
  EXPECT_FALSE(registerDropArea(component, handleOf(window)));
  EXPECT_EQ(component.dropArea(), gone);
  EXPECT_EQ(RegisterDragDrop(window, &component.target()), S_OK);  // nothing had registered it
  // Taken back by hand, because the drop area the component remembers is the destroyed window and
  // not this one.
  RevokeDragDrop(window);
}

}  // namespace

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "identify/Identification.h"
#include "identify/IdentifyTexts.h"
#include "values_test_blocks.h"

using namespace std::string_literals;

namespace {

// The controls' calls in the order they happened, as "tool:<text>", "time:<text>", "notice".
using CallLog = std::vector<std::string>;

class FakePictureSource : public PictureSource {
public:
  // Copies on every read, as the picture control does.
  ByteSet getPicture() const override {
    ++reads;
    return bytesOf(bytes);
  }
  std::string bytes;
  mutable int reads = 0;
};

class FakeLabel : public TextLabel {
public:
  FakeLabel(const char* name, CallLog& log) : name(name), log(log) {}
  void setText(Text t) override {
    text = contentOf(t);
    log.push_back(name + ":" + text);
  }
  std::string name;
  CallLog& log;
  std::string text = "\xCE\xB4\xB7\xA2\xCF\xD6";  // 未发现, the labels' text at start
};

class FakeNotice : public NoticeBox {
public:
  explicit FakeNotice(CallLog& log) : log(log) {}
  void show(TextRef t, TextRef x) override {
    title = contentOf(t);
    text = contentOf(x);
    log.push_back("notice");
  }
  CallLog& log;
  std::string title, text;
};

class Identify : public testing::Test {
protected:
  void identify(const std::string& pictureBytes) {
    picture.bytes = pictureBytes;
    picture.reads = 0;
    log.clear();
    onIdentifyClicked(IdentifyingControls{picture, toolLabel, timeLabel, notice});
  }

  CallLog log;
  FakePictureSource picture;
  FakeLabel toolLabel{"tool", log}, timeLabel{"time", log};
  FakeNotice notice{log};
};

// An editing history laid out as image editors write it: the created entry's time stands
// before the first agent, so the time shown is the saved entry's.
const std::string editedHistory =
    "\xFF\xD8\xFF\xE1\x10\x00"s "Exif\0\0"s
    "<rdf:Seq><rdf:li stEvt:action=\"created\" stEvt:instanceID=\"xmp.iid:0f3c\" "
    "stEvt:when=\"2018-09-10T12:19:48+08:00\" stEvt:softwareAgent=\"Adobe Photoshop CC (Windows)\"/>"
    "<rdf:li stEvt:action=\"saved\" stEvt:instanceID=\"xmp.iid:7a21\" stEvt:when=\"2018-09-10T12:20:35+08:00\" "
    "stEvt:softwareAgent=\"Adobe Photoshop CC (Windows)\" stEvt:changed=\"/\"/></rdf:Seq>"
    "\xFF\xD9"s;

// The time's closing quote is the last byte of a stretch of 25 + gap bytes from the marker.
std::string timeEndingAt(size_t gap) {
  return "<x stEvt:softwareAgent=\"T\"" + std::string(gap, ' ') + "when=\"X\"/>";
}

struct IdentifyCase {
  const char* name;
  std::string picture;
  bool notice;
  std::string tool, time;
};
void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << c.name; }

const IdentifyCase identifyCases[] = {
    {"editing history", editedHistory, false, "Adobe Photoshop CC (Windows)", "2018-09-10T12:20:35+08:00"},
    {"no picture", "", true, "", ""},
    {"no marker", "\xFF\xD8\xFF\xE0\0\x10JFIF\0 softwareAgent \xFF\xD9"s, true, "", ""},
    {"element form", "<stEvt:softwareAgent>Adobe Photoshop</stEvt:softwareAgent>", true, "", ""},
    {"other letter case", "stEvt:SoftwareAgent=\"Adobe\" stEvt:when=\"T\"", true, "", ""},
    {"only the marker", "softwareAgent=", false, "", ""},
    {"first marker wins", "softwareAgent=\"First\" when=\"1\" softwareAgent=\"Second\"", false, "First", "1"},
    {"single-quoted agent then a double-quoted one", "softwareAgent='A' when='1' stEvt:softwareAgent=\"B\"", false, "B", ""},
    {"time only before the marker", "when=\"T\" softwareAgent=\"Tool\"", false, "Tool", ""},
    {"time cut off by the end of the file", "softwareAgent=\"Tool\" when=\"2018-09", false, "Tool", ""},
    {"tool cut off by the end of the file", "x softwareAgent=\"Adobe Photo", false, "", ""},
    {"zero byte before the time", "softwareAgent=\"Tool\" \0 when=\"T\""s, false, "Tool", ""},
    {"zero byte inside the tool", "softwareAgent=\"To\0ol\" when=\"T\""s, false, "", ""},
    {"time ending at the last scanned byte", timeEndingAt(275), false, "T", "X"},
    {"time ending one byte beyond", timeEndingAt(276), false, "T", ""},
    {"GBK tool", "softwareAgent=\"\xC3\xC0\xCD\xBC\xD0\xE3\xD0\xE3\" when=\"T\"", false,
     "\xC3\xC0\xCD\xBC\xD0\xE3\xD0\xE3", "T"},
    {"UTF-8 tool of odd length runs on", "softwareAgent=\"\xE7\x94\xBB\" when=\"T\"", false,
     "\xE7\x94\xBB\" when=", "T"},
    {"UTF-8 tool of odd length with no quote after", "softwareAgent=\"\xE7\x94\xBB\"", false, "", ""},
};

class IdentifyCases : public Identify, public testing::WithParamInterface<IdentifyCase> {};

TEST_P(IdentifyCases, ShowsToolAndTimeOrTheNotice) {
  const IdentifyCase& c = GetParam();
  identify(c.picture);
  if (c.notice) {
    EXPECT_EQ(log, CallLog{"notice"});
    EXPECT_EQ(notice.title, noticeTitle);
    EXPECT_EQ(notice.text, noTraceNotice);
    EXPECT_EQ(picture.reads, 1);
  } else {
    EXPECT_EQ(log, (CallLog{"tool:" + c.tool, "time:" + c.time}));
    EXPECT_EQ(picture.reads, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentifyCases, testing::ValuesIn(identifyCases), CaseName());

TEST_F(Identify, NoticeLeavesTheEarlierLabelTexts) {
  identify(editedHistory);
  identify("no trace here");
  EXPECT_EQ(log, CallLog{"notice"});
  EXPECT_EQ(toolLabel.text, "Adobe Photoshop CC (Windows)");
  EXPECT_EQ(timeLabel.text, "2018-09-10T12:20:35+08:00");
}

// The picture may be the whole of a large file: its two copies must not be held at once, and
// nothing may outlive the handler.
TEST_F(Identify, HoldsOneCopyOfThePictureAtATimeAndKeepsNothing) {
  const std::string large = std::string(1 << 20, 'x') + editedHistory;
  BlockWatch watch;
  identify(large);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_LT(watch.peakLiveBytes, large.size() + 4096);
  EXPECT_EQ(watch.liveBlocks(), 0);
}

// Whichever value cannot be obtained, no label shows half a result and nothing is leaked.
TEST_F(Identify, ExhaustedMemoryWritesNoLabel) {
  int blocksNeeded;
  {
    BlockWatch watch;
    identify(editedHistory);
    blocksNeeded = static_cast<int>(watch.requestedSizes.size());
  }
  for (int successes = 0; successes < blocksNeeded; ++successes) {
    BlockWatch watch;
    watch.failAfter(successes);
    EXPECT_THROW(identify(editedHistory), OutOfMemory) << successes;
    EXPECT_TRUE(log.empty()) << successes;
    EXPECT_EQ(watch.liveBlocks(), 0) << successes;
  }
}

}  // namespace

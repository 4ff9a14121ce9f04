// A drag source that speaks XDND from the X side, as a Linux file manager does, so that end-to-end
// tests can drop real files or text onto a Windows program running under Wine. One drag per run:
// enter, one position, then a drop or a leave; every event is one line on standard output.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Plays the source side of one XDND drag against the window at a given point and reports how the
// target responds. The command line becomes Options, from which a Payload of offered types and
// bytes is made; findTarget picks the window, and DragSource owns the selection and exchanges the
// messages. The order is fixed: own the selection, enter, position, wait for the status, then drop
// and wait for the finish, or leave. The target fetches the data through selection requests, which
// are answered only inside waitFor, so the source has to keep waiting there while the target
// reads.
constexpr long ourXdndVersion = 5;
// exitUsage also covers a display that cannot be opened and a selection that cannot be owned. A
// drop that the target refuses still ends with exitDone, so a test has to read the status line to
// tell.
constexpr int exitDone = 0, exitUsage = 1, exitTimeout = 2, exitNoTarget = 3;

using Clock = std::chrono::steady_clock;

const char usage[] =
    "usage: xdnd-drag --at X,Y [--action copy|move|link|ask] [--leave] [--timeout-ms N]\n"
    "                 (--file PATH... | --text TEXT)\n";

void say(const std::string& line) {
  // Standard output is buffered in blocks when it goes to a pipe; the flush lets a waiting test
  // see each event as it happens.
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void complain(const std::string& line) { std::fputs(("xdnd-drag: " + line + "\n").c_str(), stderr); }

// Once parseOptions has accepted them, the point is set and exactly one of files and text is
// given.
struct Options {
  std::optional<std::pair<int, int>> at;
  std::string action = "copy";
  bool leave = false;
  long timeoutMs = 10000;
  std::vector<std::string> files;
  std::optional<std::string> text;
};

bool parseLong(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  // Empty text and trailing characters fail: "12x" stops at the x. The value is written even then,
  // so callers must look at the result first.
  return end != text && *end == '\0';
}

std::optional<std::pair<int, int>> parsePoint(const std::string& text) {
  const auto comma = text.find(',');
  long x = 0, y = 0;
  // The upper bound is the largest signed 16-bit number, the range of X coordinates, and it keeps
  // both halves of the packed position apart. "40,60" passes; "1,2,3" fails because "2,3" is not a
  // whole number.
  if (comma == std::string::npos || !parseLong(text.substr(0, comma).c_str(), x) ||
      !parseLong(text.substr(comma + 1).c_str(), y) || x < 0 || y < 0 || x > 0x7fff || y > 0x7fff)
    return std::nullopt;
  return std::make_pair(static_cast<int>(x), static_cast<int>(y));
}

// Returning the empty optional from here lets parseOptions report and give up in one statement.
std::optional<Options> refuse(const std::string& why) {
  complain(why);
  return std::nullopt;
}

// Paths after a --file that do not start with "--" are further files, so a shell glob can follow it.
std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  // True while bare words still count as files. "--file a b --leave c" takes a and b, then refuses
  // c, because --leave ended the list.
  bool afterFile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // An option that lacks its value matches no branch that needs one and ends up refused as
    // unexpected.
    const bool hasValue = i + 1 < argc;
    if (word == "--at" && hasValue) {
      if (!(options.at = parsePoint(argv[++i]))) return refuse("--at wants X,Y");
    } else if (word == "--action" && hasValue) {
      options.action = argv[++i];
      if (options.action != "copy" && options.action != "move" && options.action != "link" &&
          options.action != "ask")
        return refuse("unknown action " + options.action);
    } else if (word == "--leave") {
      options.leave = true;
    } else if (word == "--timeout-ms" && hasValue) {
      if (!parseLong(argv[++i], options.timeoutMs) || options.timeoutMs <= 0)
        return refuse("--timeout-ms wants a positive number");
    } else if (word == "--file" && hasValue) {
      options.files.push_back(argv[++i]);
      afterFile = true;
      // Skips the reset at the end of the loop, so the next bare word is taken as a file too.
      continue;
    } else if (word == "--text" && hasValue) {
      options.text = argv[++i];
    } else if (afterFile && word.rfind("--", 0) != 0) {
      options.files.push_back(word);
      continue;
    } else {
      return refuse("unexpected argument " + word);
    }
    afterFile = false;
  }
  if (!options.at) return refuse("--at is required");
  // Both sides are true when neither was given and both are false when both were, so equality
  // means a wrong choice in either case.
  if (options.files.empty() == !options.text) return refuse("give either --file or --text");
  for (const auto& file : options.files)
    if (file.empty()) return refuse("empty path");
  return options;
}

struct Atoms {
  Atom aware, selection, enter, position, status, leave, drop, finished, typeList, actionList,
      actionDescription, targets, uriList, textUtf8, utf8String, textPlain, copy, move, link, ask;

  explicit Atoms(Display* display) {
    // The names and the fields below are matched by position. The assertion compares just the two
    // counts, so a new atom must go to the same place in both lists.
    const char* names[] = {"XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus",
                           "XdndLeave", "XdndDrop", "XdndFinished", "XdndTypeList", "XdndActionList",
                           "XdndActionDescription", "TARGETS", "text/uri-list",
                           "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "XdndActionCopy",
                           "XdndActionMove", "XdndActionLink", "XdndActionAsk"};
    Atom* fields[] = {&aware, &selection, &enter, &position, &status, &leave, &drop, &finished,
                      &typeList, &actionList, &actionDescription, &targets, &uriList, &textUtf8,
                      &utf8String, &textPlain, &copy, &move, &link, &ask};
    constexpr int count = sizeof names / sizeof names[0];
    static_assert(count == sizeof fields / sizeof fields[0]);
    Atom atoms[count];
    // One call fetches the whole set in a single round trip. False creates names the server does
    // not know yet, so no atom comes back as None for being new.
    XInternAtoms(display, const_cast<char**>(names), count, False, atoms);
    for (int i = 0; i < count; ++i) *fields[i] = atoms[i];
  }

  Atom action(const std::string& name) const {
    // Anything but the three named actions means copy; parseOptions has already refused unknown
    // words.
    return name == "move" ? move : name == "link" ? link : name == "ask" ? ask : copy;
  }
};

std::string atomName(Display* display, Atom atom) {
  // None is no valid atom, and asking the server for its name would raise an X error.
  if (atom == None) return "None";
  char* name = XGetAtomName(display, atom);
  if (!name) return "atom#" + std::to_string(atom);
  std::string text = name;
  XFree(name);
  return text;
}

// Every byte outside RFC 3986's unreserved set is escaped, so any path, in any encoding, survives.
std::string fileUri(const std::string& absolutePath) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The bytes are taken as unsigned so that the shift below yields 0 to 15 for values above 0x7F
  // as well.
  for (unsigned char c : absolutePath) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (unreserved) {
      uri += static_cast<char>(c);
    } else {
      // A space, 0x20, becomes %20, and a byte 0xC3 becomes %C3. The slash is kept above so that
      // the path keeps its parts.
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

// The same bytes are handed out for whichever of the types is requested.
struct Payload {
  std::vector<Atom> types;
  std::string bytes;
};

Payload payloadFor(const Options& options, const Atoms& atoms) {
  if (options.text) return {{atoms.textUtf8, atoms.utf8String, atoms.textPlain}, *options.text};
  std::string list;
  for (const auto& file : options.files)
    list += fileUri(std::filesystem::absolute(file).lexically_normal().native()) + "\r\n";
  return {{atoms.uriList}, list};
}

// Xlib's default handler ends the process. This one reports and carries on, so a target window
// that vanishes in mid-drag shows up as a timeout instead.
int reportXError(Display* display, XErrorEvent* error) {
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  complain(std::string("X error: ") + text);
  return 0;
}

// The outermost XdndAware window under the point, with the protocol version it speaks.
std::optional<std::pair<Window, long>> findTarget(Display* display, Window root, int x, int y, Atom aware) {
  // The search starts at the root and goes down one child at a time, so the first aware window met
  // is the outermost.
  Window window = root;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
      // Xlib delivers 32-bit property items as an array of long, even where long has 64 bits,
      // hence the cast.
      const long version = count == 1 && format == 32 ? *reinterpret_cast<long*>(data) : 0;
      XFree(data);
      // The lower of the two versions is spoken: a target at 4 gets 4. One below 3 counts as not
      // aware, and the search goes on inside it.
      if (version >= 3) return std::make_pair(window, std::min(version, ourXdndVersion));
    }
    int childX = 0, childY = 0;
    Window child = None;
    // The coordinates are translated from the root each time, so no offsets add up. No child under
    // the point means the innermost window has been tried.
    if (!XTranslateCoordinates(display, root, window, x, y, &childX, &childY, &child) || child == None)
      return std::nullopt;
    window = child;
  }
}

// Holds the source window, which owns the selection and receives the target's replies. Both the
// display and the atoms must outlive it.
class DragSource {
 public:
  DragSource(Display* display, const Atoms& atoms, Payload payload)
      : display_(display), atoms_(atoms), payload_(std::move(payload)) {
    // The window is never mapped; it serves as the drag's identity and as the place for its
    // properties.
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // This must come before the property changes, or serverTime would wait for an event that is
    // never sent.
    XSelectInput(display, window_, PropertyChangeMask);
    XChangeProperty(display, window_, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(payload_.types.data()),
                    static_cast<int>(payload_.types.size()));
    time_ = serverTime();
  }
  ~DragSource() { XDestroyWindow(display_, window_); }

  bool ownSelection() {
    // The request itself returns no result, and the server ignores it when the time is older than
    // the selection's last change. Asking for the owner afterwards shows whether it worked.
    XSetSelectionOwner(display_, atoms_.selection, window_, time_);
    return XGetSelectionOwner(display_, atoms_.selection) == window_;
  }

  // The descriptions are zero-terminated strings placed one after another, in the order of the
  // actions.
  void offerActions(const std::vector<Atom>& actions, const std::string& descriptions) {
    XChangeProperty(display_, window_, atoms_.actionList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(actions.data()), static_cast<int>(actions.size()));
    XChangeProperty(display_, window_, atoms_.actionDescription, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(descriptions.data()),
                    static_cast<int>(descriptions.size()));
  }

  void sendEnter(Window target, long version) {
    const auto& types = payload_.types;
    // The version goes into the top byte, and bit 0 says that the full list must be read from
    // XdndTypeList. Version 5 with one type gives 0x05000000, that type's atom and two zeros.
    send(target, atoms_.enter,
         {static_cast<long>(window_), (version << 24) | (types.size() > 3 ? 1 : 0), typeAt(0), typeAt(1),
          typeAt(2)});
  }
  void sendPosition(Window target, int x, int y, Atom action) {
    // The point is packed as x in the high half and y in the low half, in root coordinates: 40,60
    // becomes 0x0028003C.
    send(target, atoms_.position, {static_cast<long>(window_), 0, (x << 16) | y, static_cast<long>(time_),
                                   static_cast<long>(action)});
  }
  void sendDrop(Window target) {
    send(target, atoms_.drop, {static_cast<long>(window_), 0, static_cast<long>(time_), 0, 0});
  }
  void sendLeave(Window target) { send(target, atoms_.leave, {static_cast<long>(window_), 0, 0, 0, 0}); }

  // Answers every request for the data while it waits: Wine asks for it as soon as the drag enters
  // and gives up after a short while, so an answer held back until later is an answer lost.
  std::optional<XClientMessageEvent> waitFor(Atom messageType, Clock::time_point deadline) {
    for (;;) {
      // The queue is emptied before sleeping, because events that Xlib has already read no longer
      // make the socket readable. XPending also flushes pending output.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
        if (event.type == SelectionClear) complain("lost XdndSelection to another client");
        // Client messages of another type, or for another window, are dropped.
        if (event.type == ClientMessage && event.xclient.window == window_ &&
            event.xclient.message_type == messageType)
          return event.xclient;
      }
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      // Checked after the queue has been drained, so a reply that has already arrived still counts
      // at the deadline.
      if (left.count() <= 0) return std::nullopt;
      const int fd = ConnectionNumber(display_);
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(fd, &readable);
      // The remainder is split into seconds and microseconds: 2500000 becomes 2 and 500000.
      timeval wait{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
      // The result is not needed: after data, a timeout or a signal, the loop looks at the queue
      // and the clock again.
      select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
  }

 private:
  long typeAt(size_t i) const { return i < payload_.types.size() ? static_cast<long>(payload_.types[i]) : 0; }

  void send(Window target, Atom type, std::vector<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    // The data must have five items, as each caller passes; unused ones are 0.
    for (size_t i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    // With an empty event mask the server sends the message to the client that created the target
    // window.
    XSendEvent(display_, target, False, NoEventMask, &event);
    XFlush(display_);
  }

  // A zero-length append still raises PropertyNotify, whose time stamp is the server's clock.
  Time serverTime() {
    XChangeProperty(display_, window_, atoms_.typeList, XA_ATOM, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    // Blocks until the first property event in the queue. In the constructor that is the one from
    // setting the type list, equally a server time; the append's own event is dropped later by
    // waitFor.
    XWindowEvent(display_, window_, PropertyChangeMask, &event);
    return event.xproperty.time;
  }

  void answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that it was refused. It is replaced only after the data has been
    // stored, so the requestor never reads too early.
    reply.xselection.property = None;
    // Clients older than ICCCM 2 leave the property None and mean the target's own name.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == atoms_.selection && request.owner == window_) {
      if (request.target == atoms_.targets) {
        // The reply to TARGETS lists TARGETS itself and then the types on offer.
        std::vector<Atom> targets{atoms_.targets};
        targets.insert(targets.end(), payload_.types.begin(), payload_.types.end());
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        reply.xselection.property = property;
      } else if (offers(request.target)) {
        XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(payload_.bytes.data()),
                        static_cast<int>(payload_.bytes.size()));
        reply.xselection.property = property;
      }
    }
    // Sent for a refusal as well, since the requestor is waiting for a reply either way.
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
    // Logged whether or not data was handed over, so tests can also see requests for types that
    // are not offered.
    say("requested " + atomName(display_, request.target));
  }

  bool offers(Atom type) const {
    for (Atom offered : payload_.types)
      if (offered == type) return true;
    return false;
  }

  Display* display_;
  // A reference, not a copy: drag declares its Atoms before the source, so they are destroyed
  // after it.
  const Atoms& atoms_;
  Payload payload_;
  Window window_;
  Time time_;
};

int drag(Display* display, const Options& options) {
  const Atoms atoms(display);
  const Window root = DefaultRootWindow(display);
  const auto [x, y] = *options.at;
  XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
  // Waits until the server has handled the pointer's move before the search for a window begins.
  XSync(display, False);

  // The target is sought before a source exists, so a miss leaves the selection untouched.
  const auto target = findTarget(display, root, x, y, atoms.aware);
  if (!target) {
    say("no-target");
    return exitNoTarget;
  }
  const auto [targetWindow, version] = *target;

  DragSource source(display, atoms, payloadFor(options, atoms));
  if (!source.ownSelection()) {
    complain("could not own XdndSelection");
    return exitUsage;
  }
  // The length is given because the text contains zeros: three words of four letters plus a zero
  // each make 15 bytes. Without it the string would end after "Copy".
  if (options.action == "ask")
    source.offerActions({atoms.copy, atoms.move, atoms.link}, std::string("Copy\0Move\0Link\0", 15));

  // Computed anew at each call, so the status and the finish each get the full time; a run with
  // the default may wait close to 20 seconds.
  const auto deadline = [&] { return Clock::now() + std::chrono::milliseconds(options.timeoutMs); };
  const auto timedOut = [&](const char* what) {
    complain("timed out after " + std::to_string(options.timeoutMs) + " ms waiting for " + what);
    return exitTimeout;
  };
  source.sendEnter(targetWindow, version);
  source.sendPosition(targetWindow, x, y, atoms.action(options.action));
  const auto status = source.waitFor(atoms.status, deadline());
  if (!status) {
    // Ends the drag for a target that has seen the enter but has not answered in time.
    source.sendLeave(targetWindow);
    return timedOut("XdndStatus");
  }
  // Bit 0 of the second item carries the target's consent; the fifth item names the action it
  // would perform.
  const bool accepted = status->data.l[1] & 1;
  say("status accept=" + std::to_string(accepted) + " action=" + atomName(display, status->data.l[4]));

  if (!accepted || options.leave) {
    source.sendLeave(targetWindow);
    say("left");
    return exitDone;
  }
  source.sendDrop(targetWindow);
  // The target may still fetch the data after the drop, and this wait serves those requests. No
  // leave follows a timeout here, as the drop has already ended the drag.
  const auto finished = source.waitFor(atoms.finished, deadline());
  if (!finished) return timedOut("XdndFinished");
  say("finished accept=" + std::to_string(finished->data.l[1] & 1) +
      " action=" + atomName(display, finished->data.l[2]));
  return exitDone;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseOptions(argc, argv);
  if (!options) {
    std::fputs(usage, stderr);
    return exitUsage;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    complain("cannot open the display");
    return exitUsage;
  }
  // Installed before the first request of the drag, so errors from it are reported here.
  XSetErrorHandler(reportXError);
  // The source window is destroyed when drag returns, while the connection is still open.
  const int status = drag(display, *options);
  XCloseDisplay(display);
  return status;
}

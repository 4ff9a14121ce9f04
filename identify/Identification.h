#pragma once
// The identification behind the identify button: the editing tool and time recorded in a
// picture's XMP history, found by a plain byte search without parsing any format.
#include "values/ByteSet.h"
#include "values/Text.h"

// Gives a fresh copy of the held picture bytes on every call (empty when none are held).
struct PictureSource {
  virtual ByteSet getPicture() const = 0;
  virtual ~PictureSource() = default;
};

// Shows exactly the given text (blank for an empty one) from now on. It takes over the caller's
// copy, so that taking it cannot fail: a caller can obtain every new text before any label changes.
struct TextLabel {
  virtual void setText(Text text) = 0;
  virtual ~TextLabel() = default;
};

// A modal box with a title, a text and one OK button; returns once the user has closed it.
struct NoticeBox {
  virtual void show(TextRef title, TextRef text) = 0;
  virtual ~NoticeBox() = default;
};

struct IdentifyingControls {
  const PictureSource& imageBox;
  TextLabel& toolValueLabel;
  TextLabel& timeValueLabel;
  NoticeBox& notice;
};

// Either writes both labels (tool first, each possibly blank) or shows the notice and leaves
// the labels as they were.
void onIdentifyClicked(const IdentifyingControls& controls);

// The identification's two steps, over a read-only view of a file's bytes, for whoever holds them.

// The 1-based position of the first agentMarker in the bytes, or -1: then there is no trace.
int32_t findTraceMarker(BytesRef bytes);

struct TraceValues {
  Text tool;  // either may be empty: a blank label
  Text time;
};
// The tool and the time from the scanLength bytes that begin at `position`, which findTraceMarker
// gave for these bytes; bytes that end sooner give what lies before their end.
TraceValues traceValuesAt(BytesRef bytes, int32_t position);

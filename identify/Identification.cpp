#include "identify/Identification.h"

#include <utility>

#include "identify/IdentifyTexts.h"

int32_t findTraceMarker(BytesRef bytes) {
  ByteSet marker = textToBytes(agentMarker);
  const int32_t position = findBytes(bytes, marker, 0);
  marker.release();
  return position;
}

// Each value is released as soon as its step is done.
TraceValues traceValuesAt(BytesRef bytes, int32_t position) {
  ByteSet scanBytes = bytesMid(bytes, position, scanLength);
  Text scanText = bytesToText(scanBytes);
  scanBytes.release();
  TraceValues values;
  values.tool = textBetween(scanText, toolStartMarker, valueEndMarker, 0, false);
  values.time = textBetween(scanText, timeStartMarker, valueEndMarker, 0, false);
  return values;
}

// A picture may be many megabytes: each copy is released as soon as its step is done, and the
// second is not taken while the first is still held.
void onIdentifyClicked(const IdentifyingControls& controls) {
  ByteSet pictureBytes = controls.imageBox.getPicture();
  const int32_t position = findTraceMarker(pictureBytes);
  pictureBytes.release();

  if (position == -1) {
    controls.notice.show(noticeTitle, noTraceNotice);
    return;
  }

  // Read again rather than kept: nothing can change the held bytes in between.
  pictureBytes = controls.imageBox.getPicture();
  TraceValues values = traceValuesAt(pictureBytes, position);
  pictureBytes.release();

  // Both texts are whole before either label changes: memory that runs out ends the program with
  // the old texts showing, never the new tool beside the old time.
  controls.toolValueLabel.setText(std::move(values.tool));
  controls.timeValueLabel.setText(std::move(values.time));
}

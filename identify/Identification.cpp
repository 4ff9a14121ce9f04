#include "identify/Identification.h"

#include <utility>

#include "identify/IdentifyTexts.h"

// Each value is released as soon as its step is done: a picture may be many megabytes, and
// the second copy must not be taken while the first is still held.
void onIdentifyClicked(const IdentifyingControls& controls) {
  ByteSet marker, pictureBytes, scanBytes;
  Text scanText, tool, time;

  marker = textToBytes(agentMarker);
  pictureBytes = controls.imageBox.getPicture();
  const int32_t position = findBytes(pictureBytes, marker, 0);
  pictureBytes.release();
  marker.release();

  if (position == -1) {
    controls.notice.show(noticeTitle, noTraceNotice);
    return;
  }

  // Read again rather than kept: nothing can change the held bytes in between.
  pictureBytes = controls.imageBox.getPicture();
  scanBytes = bytesMid(pictureBytes, position, scanLength);
  pictureBytes.release();

  scanText = bytesToText(scanBytes);
  scanBytes.release();

  tool = textBetween(scanText, toolStartMarker, valueEndMarker, 0, false);
  time = textBetween(scanText, timeStartMarker, valueEndMarker, 0, false);
  scanText.release();

  // Both texts are whole before either label changes: memory that runs out ends the program with
  // the old texts showing, never the new tool beside the old time.
  controls.toolValueLabel.setText(std::move(tool));
  controls.timeValueLabel.setText(std::move(time));
}

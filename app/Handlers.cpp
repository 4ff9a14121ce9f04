#include "app/Handlers.h"

#include "app/MainWindow.h"
#include "app/NoticeBox.h"
#include "identify/Identification.h"

void onIdentifyClicked(MainWindow& window, TextRef) {
  MessageNotice notice;
  onIdentifyClicked(IdentifyingControls{window.imageBox, window.toolValueLabel, window.timeValueLabel, notice});
}

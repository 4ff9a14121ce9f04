#pragma once
#include "identify/Identification.h"

// The platform's message box: no owner, task-modal (every window of the program is disabled while
// it is open), OK only, no icon. Returns when the user has closed it.
class MessageNotice final : public NoticeBox {
 public:
  void show(TextRef title, TextRef text) override;
};

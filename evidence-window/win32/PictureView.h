// The selected file's picture, drawn by the picture box's own decoders and drawing, kept to its
// shape inside the view.
#pragma once
#include <windows.h>

#include <string>

#include "app/WindowObject.h"
#include "picture/win32/Owned.h"
#include "picture/win32/PictureDisplay.h"
#include "values/ByteSet.h"

class PictureView final : public WindowObject {
 public:
  PictureView() = default;
  ~PictureView();
  bool create(HINSTANCE instance, HWND parent, int id);
  // The file's picture, or none where it is no picture the decoders know or cannot be read.
  void showFile(const std::wstring& path);
  void clear();

 private:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  RECT pictureRect() const;

  ByteSet bytes_;
  int width_ = 0, height_ = 0;  // the picture's own, 0 where none is shown
  PictureDisplay display_;
  OwnedBrush background_;
};

#include "picture/GifAnimation.h"

bool GifAnimation::open(BytesRef) { return false; }
bool GifAnimation::start(Rgb) { return false; }
GifFrame GifAnimation::step() { return {}; }
PixelView GifAnimation::canvas() const { return {}; }
GifAnimation::~GifAnimation() = default;

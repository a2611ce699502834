// Each format's writer, made by OpenAnimationWriter (Animation.cpp).
#ifndef VANTREL_ANIMATION_WRITERS_H
#define VANTREL_ANIMATION_WRITERS_H

#include "Animation.h"

std::unique_ptr<CAnimationWriter> OpenWebpWriter(const SAnimationShape& shape, int fd, std::string& error);
std::unique_ptr<CAnimationWriter> OpenGifWriter(const SAnimationShape& shape, int fd, std::string& error);
std::unique_ptr<CAnimationWriter> OpenApngWriter(const SAnimationShape& shape, int fd, std::string& error);
std::unique_ptr<CAnimationWriter> OpenVideoWriter(EAnimationFormat format, const SAnimationShape& shape,
                                                  int fd, std::string& error);

// Writes `bytes` whole into `fd` and syncs it; 0 with `error` the reason.
int WriteAndSync(int fd, const std::vector<unsigned char>& bytes, std::string& error);

#endif
